# The handheld mode's window keys: F12 saves what the window shows as a PNG in the game's folder
# with one line on standard error, F3 shows the frame rate at the top-right corner, and F5 starts
# the game again in a fresh state (the old state's objects released) even from a loop that never
# calls the host. In a desktop mode the same keys are the script's.
source "$(dirname "$0")/lib.sh"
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

press_key F12 ' special () 0xc.'
for _ in $(seq 50); do grep -q "^morvane: screenshot saved as " "$err" && break; sleep 0.1; done
line=$(grep "^morvane: screenshot saved as " "$err")
[ -n "$line" ] || fail "no screenshot line on standard error"
shot=${line#morvane: screenshot saved as }
case "$(basename "$shot")" in
  screenshot-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].png) ;;
  *) fail "the screenshot's name is $(basename "$shot")" ;;
esac
[ "$(dirname "$shot")" = "$(cd "$game_dir" && pwd -P)" ] || fail "the screenshot is not in the game's folder: $shot"
# The PNG's own header: 480 x 272, with the window's pixels.
"$XGRAB" --window "$WID" --png "$game_dir/window.png"
cmp -s <(od -An -tx1 -j16 -N8 "$shot") <(printf ' 00 00 01 e0 00 00 01 10\n') || fail "the screenshot is not 480 x 272"
python3 - "$shot" "$game_dir/window.png" <<'PY' || fail "the screenshot differs from the window"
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

# F3: a black box with green figures at the top-right corner; F3 again takes it away.
press_key F3 ' special () 0x3.'
for _ in $(seq 30); do [ "$(pixel 479 0)" = "0 0 0" ] && break; sleep 0.1; done
[ "$(pixel 479 0)" = "0 0 0" ] || fail "no frame-rate box at the top-right corner: $(pixel 479 0)"
points=$(for x in $(seq 424 479); do for y in 1 2 3 4 5 6 7 8; do echo "$x $y"; done; done)
# shellcheck disable=SC2086
green=$("$XGRAB" --window "$WID" $points | grep -cx "0 255 0")
[ "$green" -gt 10 ] || fail "the frame-rate box holds no figures ($green green pixels)"
[ "$(pixel 2 0)" = "0 0 255" ] || fail "the frame-rate display covered the game's picture at the left"
press_key F3 ' special () 0x3.'
for _ in $(seq 30); do [ "$(pixel 479 0)" = "0 0 255" ] && break; sleep 0.1; done
[ "$(pixel 479 0)" = "0 0 255" ] || fail "the frame-rate box stayed: $(pixel 479 0)"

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
