# Scripted input through the headless runner in a desktop mode: Input reports each latched key and
# mouse event once, releases latch nothing, and Esc is an ordinary key.
source "$(dirname "$0")/lib.sh"
cd "$game_dir"

cat > events.txt <<'EVENTS'
1 key a
2 keyup a
2 special 100
3 key d
4 key x
4 key y
5 mousedown 0 10 20
6 mouseup 0 30 40
6 keyup y
6 specialup 100
7 motion 25 20
8 motion 30 35
9 mousedown 2 5 5
9 motion 6 6
10 key esc
11 drag 50 60
11 entry 1
EVENTS

lua_eq > main.lua
cat >> main.lua <<'LUA'
local function all(...) return table.concat({...}, " ") end
screen.flip()
eq(Input.checkkey(), true, "a latched")
eq(Input.checkkey(), false, "reported once")
eq(all(Input.getkey()), "97 0", "getkey a")
eq(all(Input.getkey()), "97 0", "getkey keeps its value")
screen.flip()
eq(Input.checkkey(), true, "left arrow latched")
eq(all(Input.getkey()), "100 0", "left arrow")
screen.flip()
eq(Input.checkkey(), true, "d latched")
eq(all(Input.getkey()), "100 0", "d")
screen.flip()
eq(all(Input.getkey()), "121 0", "the second of two keys")
Input.checkkey()
screen.flip()
eq(Input.checkmouse(), true, "click latched")
eq(Input.checkmouse(), false, "click reported once")
eq(all(Input.getmouse()), "1 10 20", "click")
eq(all(Input.getmouse()), "0 10 20", "pressed cleared")
screen.flip()
eq(Input.checkmouse(), false, "button release")
eq(Input.checkkey(), false, "key releases")
eq(all(Input.getmouse()), "0 10 20", "after releases")
screen.flip()
eq(Input.checkmouse(), false, "a move along one axis")
screen.flip()
eq(Input.checkmouse(), true, "a diagonal move")
eq(all(Input.getmouse()), "0 30 35", "move")
screen.flip()
eq(Input.checkmouse(), true, "click then move")
eq(all(Input.getmouse()), "0 6 6", "the move cleared pressed")
screen.flip()
eq(Input.checkkey(), true, "Esc is a key")
eq(all(Input.getkey()), "27 0", "Esc")
screen.flip()
eq(Input.checkmouse(), false, "drags and entries")
eq(all(Input.getmouse()), "0 6 6", "after drag")
print("checked")
LUA

"$HEADLESS" --mode 2 --main main.lua --input events.txt --virtual-clock --timeout 20 >"$out" 2>"$err"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
grep -qx checked "$out" || fail "the script did not get through its checks"
expect_debug_lines ' keyboard () 0x61.' ' keyboardUp () 0x61.' ' special () 0x64.' ' specialUp () 0x64.' \
    ' processMouse (0, 1, 30, 40). ' ' processMouse (2, 0, 5, 5). ' \
    ' processMousePassiveMotion (25, 20). ' ' processMouseActiveMotion (50, 60). ' \
    ' processMouseEntry (1). ' ' keyboard () 0x1b.'
echo ok
