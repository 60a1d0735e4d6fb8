# The window's scale: morvane.lua's scale = 2 doubles the window with sharp pixels and leaves the
# mouse in screen pixels; the compatibility mode without one opens at the largest scale that fits
# 80 % of the display, under a title that names the game's folder; F11 and Alt+Enter toggle
# fullscreen, the picture at the largest scale that fits, centred on black.
source "$(dirname "$0")/lib.sh"

geometry() { xdotool getwindowgeometry "$WID" | grep Geometry | awk '{print $2}'; }
wait_geometry() {
  for _ in $(seq 100); do [ "$(geometry)" = "$1" ] && return 0; sleep 0.1; done
  fail "window size $(geometry), expected $1"
}
# Expects each "X Y r g b" of the window.
expect_pixels() {
  local x y r g b
  while read -r x y r g b; do
    [ -z "$x" ] && continue
    [ "$(pixel "$x" "$y")" = "$r $g $b" ] || fail "pixel ($x, $y) is $(pixel "$x" "$y"), expected $r $g $b ($1)"
  done
}

# A red screen, white top row, one white pixel at (10, 10); the window's pixels are squares of 2.
printf 'screen_res = SCREEN.SCR_640\nindex = "main.lua"\nscale = 2\n' > "$game_dir/morvane.lua"
cat > "$game_dir/main.lua" <<'LUA'
screen:clear(Color.new(255, 0, 0))
screen:fillRect(0, 0, 640, 1, Color.new(255, 255, 255))
screen:pixel(10, 10, Color.new(255, 255, 255))
screen.flip()
screen.waitVblankStart()
print("ready")
while true do
  if Input.checkmouse() then print("mouse " .. table.concat({Input.getmouse()}, " ")) end
  System.sleep(10)
end
LUA
launch_game ready
wait_geometry 1280x960
# Opened at (50, 50), the window's foot is off the display, where it cannot be read back.
xdotool windowmove --sync "$WID" 0 0 2>/dev/null || xdotool windowmove "$WID" 0 0
sleep 0.3
expect_pixels "scale 2" <<'PIXELS'
0 0 255 255 255
1279 1 255 255 255
0 2 255 0 0
20 20 255 255 255
21 21 255 255 255
22 20 255 0 0
19 21 255 0 0
20 22 255 0 0
1279 959 255 0 0
PIXELS
xdotool mousemove --window "$WID" 201 101
sleep 0.3
xdotool click --window "$WID" 1
wait_output "mouse 1 100 50"
kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null

# The compatibility mode's own choice: 1280 x 1024 display, 80 % is 1024 x 819, so 2 for 480 x 272.
unset MORVANE_SCALE
folder="$game_dir/Blue Game"
mkdir "$folder"
cat > "$folder/index.lua" <<'LUA'
screen:clear(Color.new(0, 0, 255))
screen:fillRect(0, 0, 1, 1, Color.new(255, 255, 0))
screen.flip()
print("ready")
while true do screen.waitVblankStart() end
LUA
display_size=$(xdotool getdisplaygeometry)
[ "$display_size" = "1280 1024" ] || { echo "skipped: the display is $display_size, this test expects 1280 1024"; exit 0; }
start_game "$folder"
wait_window
wait_output ready
wait_geometry 960x544
title=$(xdotool getwindowname "$WID")
[ "$title" = "Blue Game - Morvane" ] || fail "the title is '$title'"
sleep 0.3
expect_pixels "compat scale" <<'PIXELS'
0 0 255 255 0
1 1 255 255 0
2 0 0 0 255
959 543 0 0 255
PIXELS

# Fullscreen: 1280 / 480 and 1024 / 272 allow 2, so 960 x 544 at (160, 240), black around it.
press_key F11 ' special () 0xb.'
wait_geometry 1280x1024
sleep 0.5
expect_pixels "fullscreen" <<'PIXELS'
0 0 0 0 0
159 240 0 0 0
160 239 0 0 0
160 240 255 255 0
161 241 255 255 0
162 240 0 0 255
1119 783 0 0 255
1120 783 0 0 0
1119 784 0 0 0
1279 1023 0 0 0
PIXELS
press_key F11 ' special () 0xb.'
wait_geometry 960x544
sleep 0.3
expect_pixels "back from fullscreen" <<'PIXELS'
0 0 255 255 0
959 543 0 0 255
PIXELS
press_key alt+Return ' keyboard () 0xd.'
wait_geometry 1280x1024
sleep 0.3
[ "$(pixel 160 240)" = "255 255 0" ] || fail "Alt+Enter's fullscreen shows $(pixel 160 240) at the picture's corner"
press_key alt+Return ' keyboard () 0xd.'
wait_geometry 960x544
press_key Escape ' keyboard () 0x1b.'
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "Esc ended the game with code $EXIT_CODE"
echo ok
