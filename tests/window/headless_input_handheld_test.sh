# Scripted input through the headless runner in the handheld mode: keys reach Controls between
# presentations, a release that comes in upper case (Shift held) still lets its button go, the
# debug lines appear on standard error, and Esc ends a looping script with 0.
source "$(dirname "$0")/lib.sh"
cd "$game_dir"

cat > events.txt <<'EVENTS'
1 key c
1 special 101
2 keyup c
2 specialup 101
2 key space
3 keyup space
3 key A
4 key a
4 key c
5 keyup A
6 keyup a
6 keyup C
7 mousedown 0 10 20
7 motion 30 40
7 special 1
8 key esc
EVENTS

lua_eq > main.lua
cat >> main.lua <<'LUA'
eq(Controls.read():buttons(), 0, "before any key")
screen.flip()
local held = Controls.read()
eq(held:cross(), true, "c is cross")
eq(held:up(), true, "up arrow is up")
eq(held:circle(), false, "circle")
eq(held:buttons(), 16400, "cross and up")
eq(tostring(held), "Controls (16400)", "tostring")
screen.flip()
local space = Controls.read()
eq(space:home() and space:hold() and space:note(), true, "space is home, hold and note")
eq(space:buttons(), 8585216, "space mask")
eq(held:buttons(), 16400, "an older snapshot keeps its buttons")
eq(space == Controls.read(), true, "snapshots of the same buttons")
screen.flip()
eq(Controls.read():buttons(), 0, "upper-case A presses nothing")
screen.flip()
eq(Controls.read():buttons(), 16385, "a is select, c is cross")
screen.flip()
eq(Controls.read():buttons(), 16384, "releasing A (Shift held) lets select go")
screen.flip()
eq(Controls.read():buttons(), 0, "releasing C (Shift held) lets cross go")
screen.flip()
eq(Controls.read():buttons(), 0, "mouse and F1 press nothing")
print("checked")
while true do screen.flip() end
LUA

"$HEADLESS" --mode 1 --main main.lua --input events.txt --virtual-clock --timeout 20 >"$out" 2>"$err"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, expected 0 from Esc"
grep -qx checked "$out" || fail "the script did not get through its checks"
expect_debug_lines ' keyboard () 0x63.' ' special () 0x65.' ' keyboardUp () 0x63.' ' specialUp () 0x65.' \
    ' keyboard () 0x20.' ' keyboard () 0x41.' ' keyboardUp () 0x41.' ' keyboardUp () 0x43.' ' processMouse (0, 0, 10, 20). ' \
    ' processMousePassiveMotion (30, 40). ' ' special () 0x1.' ' keyboard () 0x1b.'
echo ok
