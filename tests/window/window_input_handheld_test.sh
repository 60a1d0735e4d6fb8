# Real key presses in the handheld mode: c is cross, and released with Shift held (as C) it lets go;
# space is home, hold and note; every event has its debug line; and Esc ends a script that never
# stops with exit code 0.
source "$(dirname "$0")/lib.sh"
write_config SCR_PSP
cat > "$game_dir/main.lua" <<'LUA'
local last = -1
print("ready")
while true do
  local c = Controls.read()
  local buttons = c:buttons()
  if buttons ~= last then
    print("buttons " .. buttons .. " cross " .. tostring(c:cross()))
    last = buttons
  end
  System.sleep(10)
end
LUA
launch_game ready
xdotool keydown --window "$WID" c
wait_output "buttons 16384 cross true"
xdotool keyup --window "$WID" c
# Wait for the release itself (the script printed "buttons 0" at start already), and let time move
# on: a press with the release's timestamp reads as a key repeat, and the toolkit drops both.
for _ in $(seq 100); do grep -qxF ' keyboardUp () 0x63.' "$err" && break; sleep 0.1; done
sleep 0.1
# Hold c, press Shift, release c: the release arrives as C and must still let cross go.
xdotool keydown --window "$WID" c
for _ in $(seq 100); do [ "$(grep -c "buttons 16384 cross true" "$out")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c "buttons 16384 cross true" "$out")" -ge 2 ] || fail "the second press of c never held cross"
grep -c "buttons 0 cross false" "$out" > "$game_dir/released_before"
xdotool keydown --window "$WID" shift
xdotool keyup --window "$WID" c
for _ in $(seq 100); do
  [ "$(grep -c "buttons 0 cross false" "$out")" -gt "$(cat "$game_dir/released_before")" ] && break
  sleep 0.1
done
xdotool keyup --window "$WID" shift
grep -qxF ' keyboardUp () 0x43.' "$err" || fail "the release with Shift held did not arrive as C"
[ "$(grep -c "buttons 0 cross false" "$out")" -gt "$(cat "$game_dir/released_before")" ] ||
  fail "cross stayed held after c was released with Shift held"
xdotool keydown --window "$WID" space
wait_output "buttons 8585216 cross false"
xdotool keyup --window "$WID" space
press_key Escape ' keyboard () 0x1b.'
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "Esc ended the game with code $EXIT_CODE, expected 0"
expect_debug_lines ' keyboard () 0x63.' ' keyboardUp () 0x63.' ' keyboard () 0x20.' ' keyboardUp () 0x20.' \
    ' keyboard () 0x1b.'
if grep -q "keyboard" "$out"; then fail "debug lines reached standard output"; fi
echo ok
