# morvane GAME.zip: a card copy zipped as its folder is installed into the card folder and played
# in the window under the archive's name; what it writes stays on the card, and the archive is
# left as it was.
source "$(dirname "$0")/lib.sh"

export XDG_DATA_HOME="$game_dir/data"
mkdir "$game_dir/src" "$game_dir/src/Stars"
cat > "$game_dir/src/Stars/index.lua" <<'LUA'
screen:clear(Color.new(0, 0, 255))
screen.flip()
local f = assert(io.open("ms0:/stars.txt", "w")) f:write("saved") f:close()
print("drawn", screen:width(), screen:height())
while true do screen.waitVblankStart() end
LUA
zip="$game_dir/Stars.zip"
(cd "$game_dir/src" && python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.write("Stars/")
    z.write("Stars/index.lua")
' "$zip") || fail "python3 could not write the archive"
before=$(sha256sum < "$zip")
installed="$XDG_DATA_HOME/morvane/card/PSP/GAME/Stars"

start_game -display "$DISPLAY" "$zip"
wait_window
wait_output "drawn	480	272"
sleep 0.5
[ "$(xdotool getwindowname "$WID")" = "Stars - Morvane" ] || fail "the title is $(xdotool getwindowname "$WID")"
[ "$(pixel 240 136)" = "0 0 255" ] || fail "the middle is $(pixel 240 136), expected blue"
[ "$(head -n 1 "$err")" = "morvane: installed $zip into $installed" ] ||
  fail "standard error does not begin with the line that says where the game went"
[ "$(sed -n 2p "$err")" = "morvane: no morvane.lua in $zip: running index.lua in the handheld mode with compat on" ] ||
  fail "the second line does not say what runs"
for _ in 1 2 3; do
  kill -0 "$game_pid" 2>/dev/null || break
  xdotool key --window "$WID" Escape 2>/dev/null
  sleep 0.5
done
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "Esc ended the game with code $EXIT_CODE, expected 0"
[ "$(cat "$XDG_DATA_HOME/morvane/card/stars.txt")" = "saved" ] || fail "the game's save is not on the card"
[ -f "$installed/index.lua" ] || fail "the game is not in $installed"
[ "$(sha256sum < "$zip")" = "$before" ] || fail "the archive changed"
echo "ok"
