# The handheld mode's window keys: F12 saves what the window shows as a PNG in the game's folder
# with one line on standard error (in the pictures folder when the game's folder cannot be
# written), F3 shows the frame rate in a see-through box at the bottom-right corner (in the
# screenshot only while it is shown), and F5 starts the game again in a fresh state (the old
# state's objects released) even from a loop that never calls the host. In a desktop mode the same
# keys are the script's.
source "$(dirname "$0")/lib.sh"
# Succeeds when the PNG file $1 holds the pixels the window shows now.
same_as_window() {
  "$XGRAB" --window "$WID" --png "$game_dir/window.png"
  python3 - "$1" "$game_dir/window.png" <<'PY'
import struct, sys, zlib
def pixels(name):
    data = open(name, "rb").read()
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", dict(chunks)[b"IHDR"][:10])
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    step = {6: 4, 2: 3}[colour]
    rows, previous, at = [], bytearray(width * step), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + width * step])
        at += 1 + width * step
        for i in range(len(line)):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1: line[i] = (line[i] + left) & 255
            elif kind == 2: line[i] = (line[i] + up) & 255
            elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return rows
shot, window = pixels(sys.argv[1]), pixels(sys.argv[2])
sys.exit(0 if shot == window else 1)
PY
}

# The line F12 writes, and the file it names; fails without one.
take_screenshot() {
  local before
  before=$(grep -c "^morvane: screenshot saved as " "$err")
  press_key F12 ' special () 0xc.'
  for _ in $(seq 50); do [ "$(grep -c "^morvane: screenshot saved as " "$err")" -gt "$before" ] && break; sleep 0.1; done
  line=$(grep "^morvane: screenshot saved as " "$err" | tail -n 1)
  [ "$(grep -c "^morvane: screenshot saved as " "$err")" -gt "$before" ] || fail "no screenshot line on standard error"
  shot=${line#morvane: screenshot saved as }
}

write_config SCR_PSP
cat > "$game_dir/main.lua" <<'LUA'
-- Released with its state: a restart must close the old state, not leave it behind.
local witness = newproxy(true)
getmetatable(witness).__gc = function() print("released") end
screen:clear(Color.new(0, 0, 255))
screen:fillRect(0, 0, 2, 1, Color.new(255, 255, 255))
screen.flip()
screen.waitVblankStart()
starts = (starts or 0) + 1
print("start " .. starts)
local n = 0
while true do n = n + 1 end
LUA
launch_game "start 1"
sleep 0.3
[ "$(pixel 0 0)" = "255 255 255" ] && [ "$(pixel 2 0)" = "0 0 255" ] || fail "the picture is not shown: $(pixel 0 0) / $(pixel 2 0)"

# F12 with the frame rate hidden: the picture alone.
take_screenshot
case "$(basename "$shot")" in
  screenshot-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].png) ;;
  *) fail "the screenshot's name is $(basename "$shot")" ;;
esac
[ "$(dirname "$shot")" = "$(cd "$game_dir" && pwd -P)" ] || fail "the screenshot is not in the game's folder: $shot"
# The PNG's own header: 480 x 272, with the window's pixels.
cmp -s <(od -An -tx1 -j16 -N8 "$shot") <(printf ' 00 00 01 e0 00 00 01 10\n') || fail "the screenshot is not 480 x 272"
same_as_window "$shot" || fail "the screenshot differs from the window"

# F3: green figures at the bottom-right corner, clear of a score or lives along the top, on a
# black that lets 95/255 of the picture through; F3 again takes it away.
box_corner() { pixel 479 271; }
press_key F3 ' special () 0x3.'
for _ in $(seq 30); do [ "$(box_corner)" = "0 0 95" ] && break; sleep 0.1; done
[ "$(box_corner)" = "0 0 95" ] || fail "no see-through frame-rate box at the bottom-right corner: $(box_corner)"
points=$(for x in $(seq 424 479); do for y in 263 264 265 266 267 268 269 270; do echo "$x $y"; done; done)
# shellcheck disable=SC2086
green=$("$XGRAB" --window "$WID" $points | grep -cx "0 255 0")
[ "$green" -gt 10 ] || fail "the frame-rate box holds no figures ($green green pixels)"
[ "$(pixel 479 0)" = "0 0 255" ] || fail "the frame-rate display covered the top-right corner: $(pixel 479 0)"
[ "$(pixel 2 271)" = "0 0 255" ] || fail "the frame-rate display covered the game's picture at the left"
# Shown, it is in the screenshot as in the window (once the figure has settled: the game shows no
# new pictures, so after its first seconds it stays 0).
sleep 1
take_screenshot
same_as_window "$shot" || fail "the screenshot taken with the frame rate shown differs from the window"
press_key F3 ' special () 0x3.'
for _ in $(seq 30); do [ "$(box_corner)" = "0 0 255" ] && break; sleep 0.1; done
[ "$(box_corner)" = "0 0 255" ] || fail "the frame-rate box stayed: $(box_corner)"

# F5 from inside the endless loop: the old state's objects go, the script starts afresh (its
# globals gone too, so it counts 1 again).
press_key F5 ' special () 0x5.'
for _ in $(seq 50); do [ "$(grep -c '^start 1$' "$out")" -ge 2 ] && break; sleep 0.1; done
[ "$(cat "$out")" = "$(printf 'start 1\nreleased\nstart 1')" ] || fail "F5 did not restart the game in a fresh state"
grep -q "^error" "$out" && fail "the restart was reported as an error"
press_key F5 ' special () 0x5.'
for _ in $(seq 50); do [ "$(grep -c '^start 1$' "$out")" -ge 3 ] && break; sleep 0.1; done
[ "$(grep -c '^start 1$' "$out")" -eq 3 ] || fail "a second F5 did not restart the game"
kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null

# F12 in a game folder that cannot be written (an installed game, a read-only card copy): the
# picture goes to a Morvane folder, made when missing, in XDG_PICTURES_DIR or else in ~/Pictures,
# and standard error says why and where. Root writes anywhere with CAP_DAC_OVERRIDE: the game runs
# without it, as a user would.
mkdir "$game_dir/installed"
cp "$game_dir/morvane.lua" "$game_dir/main.lua" "$game_dir/installed/"
chmod 555 "$game_dir/installed"
installed=$(cd "$game_dir/installed" && pwd -P)
for place in xdg home; do
  : > "$out"; : > "$err"
  case $place in
    xdg) settings="XDG_PICTURES_DIR=$game_dir/my-pictures HOME=$game_dir/nobody"; folder=$game_dir/my-pictures/Morvane ;;
    home) settings="-u XDG_PICTURES_DIR HOME=$game_dir/home"; folder=$game_dir/home/Pictures/Morvane ;;
  esac
  drop=
  [ "$(id -u)" -eq 0 ] && drop="setpriv --bounding-set=-dac_override,-dac_read_search --"
  printf '#!/bin/sh\nexec env %s %s "%s" "$@"\n' "$settings" "$drop" "$MORVANE" > "$game_dir/as-user"
  chmod +x "$game_dir/as-user"
  windowed=$MORVANE
  MORVANE=$game_dir/as-user
  start_game installed
  MORVANE=$windowed
  wait_window
  wait_output "start 1"
  take_screenshot
  [ "$(dirname "$shot")" = "$folder" ] || fail "$place: the screenshot is not in $folder: $shot"
  grep -qx "morvane: cannot write $installed/screenshot-[0-9-]*\.png: Permission denied" "$err" ||
    fail "$place: no line saying why the game's folder was not used"
  cmp -s <(od -An -tx1 -j16 -N8 "$shot") <(printf ' 00 00 01 e0 00 00 01 10\n') || fail "$place: the screenshot is not 480 x 272"
  same_as_window "$shot" || fail "$place: the screenshot differs from the window"
  [ "$(ls "$installed")" = "$(printf 'main.lua\nmorvane.lua')" ] || fail "$place: the game's folder changed: $(ls "$installed")"
  kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null
done
chmod 755 "$game_dir/installed"

# A desktop mode: F5 and F12 reach the script as keys and do nothing else.
: > "$out"; : > "$err"
write_config SCR_640
cat > "$game_dir/main.lua" <<'LUA'
print("ready")
while true do
  if Input.checkkey() then print("key " .. table.concat({Input.getkey()}, " ")) end
  System.sleep(10)
end
LUA
rm -f "$game_dir"/screenshot-*.png
launch_game ready
press_key F5 ' special () 0x5.'
wait_output "key 5 0"
press_key F12 ' special () 0xc.'
wait_output "key 12 0"
sleep 0.3
[ "$(grep -c '^ready$' "$out")" -eq 1 ] || fail "F5 restarted a desktop-mode game"
ls "$game_dir"/screenshot-*.png >/dev/null 2>&1 && fail "F12 saved a screenshot in a desktop mode"
echo ok
