# Real keys and clicks in a desktop mode reach Input: a is 97, a click at (10, 20) is 1, 10, 20,
# Esc is an ordinary key, and each event has its debug line on standard error.
source "$(dirname "$0")/lib.sh"
write_config SCR_640
cat > "$game_dir/main.lua" <<'LUA'
print("ready")
while true do
  if Input.checkkey() then print("key " .. table.concat({Input.getkey()}, " ")) end
  if Input.checkmouse() then print("mouse " .. table.concat({Input.getmouse()}, " ")) end
  System.sleep(10)
end
LUA
launch_game ready
press_key a ' keyboard () 0x61.'
wait_output "key 97 0"
xdotool mousemove --window "$WID" 10 20
sleep 0.3
xdotool click --window "$WID" 1
wait_output "mouse 1 10 20"
press_key Escape ' keyboard () 0x1b.'
wait_output "key 27 0"
sleep 0.3
kill -0 "$game_pid" 2>/dev/null || fail "Esc ended the game in a desktop mode"
expect_debug_lines ' keyboard () 0x61.' ' keyboardUp () 0x61.' ' processMouse (0, 0, 10, 20). ' \
    ' processMouse (0, 1, 10, 20). ' ' keyboard () 0x1b.'
echo ok
