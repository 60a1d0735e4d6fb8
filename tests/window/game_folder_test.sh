# morvane DIR: a game folder named on the command line, beside GLUT's own options; one copied
# from a memory card (no morvane.lua) runs handheld, with standard error kept free of the
# per-event lines, and one with morvane.lua runs that.
source "$(dirname "$0")/lib.sh"

card="$game_dir/Card Game"
mkdir "$card"
cat > "$card/Main.Lua" <<'LUA'
screen:clear(Color.new(0, 0, 255))
screen.flip()
print("drawn", screen:width(), screen:height(), Controls ~= nil, Input)
repeat screen.waitVblankStart() until Controls.read():cross()
print("cross")
while true do screen.waitVblankStart() end
LUA
MORVANE_DEBUG= start_game -display "$DISPLAY" "$card"
wait_window
wait_output "drawn	480	272	true	nil"
sleep 0.5
geometry=$(xdotool getwindowgeometry "$WID" | grep Geometry | awk '{print $2}')
[ "$geometry" = "480x272" ] || fail "window size $geometry, expected 480x272"
[ "$(pixel 240 136)" = "0 0 255" ] || fail "the middle is $(pixel 240 136), expected blue"
[ "$(grep -c . "$err")" -ge 1 ] && [ "$(head -n 1 "$err")" = \
  "morvane: no morvane.lua in $card: running Main.Lua in the handheld mode with compat on" ] ||
  fail "standard error does not begin with the line that says what runs"
xdotool keydown --window "$WID" c
wait_output cross
xdotool keyup --window "$WID" c
# Without the debug lines to show that a key arrived, Esc is sent again until the game ends.
for _ in 1 2 3; do
  xdotool key --window "$WID" Escape 2>/dev/null
  for _ in $(seq 30); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game_pid" 2>/dev/null || break
done
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "Esc ended the card game with code $EXIT_CODE, expected 0"
[ "$(cat "$err")" = "morvane: no morvane.lua in $card: running Main.Lua in the handheld mode with compat on" ] ||
  fail "standard error holds more than the line that says what runs"

configured="$game_dir/configured"
mkdir "$configured"
printf 'screen_res = 2\nindex = "game.lua"\n' > "$configured/morvane.lua"
printf 'from the folder\n' > "$configured/data.txt"
printf 'print("main.lua")\n' > "$configured/main.lua"
cat > "$configured/game.lua" <<'LUA'
print(screen:width(), screen:height(), io.open("data.txt"):read("*l"))
LUA
start_game "$configured" -sync
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "the configured game ended with code $EXIT_CODE, expected 0"
[ "$(cat "$out")" = "640	480	from the folder" ] || fail "the configured game printed: $(cat "$out")"
grep -q "morvane.lua in" "$err" && fail "a folder with morvane.lua was taken for a card copy"
echo "ok"
