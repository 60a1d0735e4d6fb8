# The compatibility mode's dialogs in the window with real key presses: a yes/no message box
# drawn over the game's picture and answered with circle, then the text entry typed with Shift
# and Backspace and accepted with Enter.
source "$(dirname "$0")/lib.sh"
printf 'screen_res = SCREEN.SCR_PSP\nindex = "main.lua"\ncompat = true\n' > "$game_dir/morvane.lua"
cat > "$game_dir/main.lua" <<'LUA'
screen:clear(Color.new(0, 80, 0))
screen.flip()
screen.waitVblankStart()
print("ready")
print("message " .. tostring(System.message("Save?", true)))
print("osk " .. System.startOSK("", "Name"))
LUA
start_game
wait_window
wait_output ready
# The box is centred: 192 x 44 pixels from (144, 114), dark blue inside a white border; around it
# the game's green, dimmed.
for _ in $(seq 100); do [ "$(pixel 146 116)" = "16 48 96" ] && break; sleep 0.1; done
[ "$(pixel 146 116)" = "16 48 96" ] || fail "no message box: $(pixel 146 116) inside it"
[ "$(pixel 144 114)" = "255 255 255" ] || fail "no border: $(pixel 144 114)"
[ "$(pixel 10 10)" = "0 40 0" ] || fail "the game's picture is not dimmed around the box: $(pixel 10 10)"
press_key f ' keyboard () 0x66.'
wait_output "message false"
sleep 0.2
press_key H ' keyboard () 0x48.'
press_key i ' keyboard () 0x69.'
press_key x ' keyboard () 0x78.'
press_key BackSpace ' keyboard () 0x8.'
press_key exclam ' keyboard () 0x21.'
press_key Return ' keyboard () 0xd.'
wait_output "osk Hi!"
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "the game ended with code $EXIT_CODE"
echo ok
