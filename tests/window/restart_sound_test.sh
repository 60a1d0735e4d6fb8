# F5 in a game with sound: the old state's sounds go with it and the device closes, and the
# restarted game's sounds and music play again (through SDL's disk driver, which writes what the
# device would play into a file; a new file shows the device opened again).
source "$(dirname "$0")/lib.sh"
printf 'screen_res = SCREEN.SCR_PSP\nindex = "main.lua"\ncompat = true\n' > "$game_dir/morvane.lua"
# Two seconds of a constant level, 16-bit mono at 44100 a second.
python3 - "$game_dir" <<'PY'
import struct, sys
for name, level in (("beep.wav", 3000), ("tune.wav", 2000)):
    data = struct.pack("<h", level) * 88200
    head = b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", len(data))
    open(sys.argv[1] + "/" + name, "wb").write(b"RIFF" + struct.pack("<I", 4 + len(head) - 4 + 4 + len(data)) + head + data)
PY
cat > "$game_dir/main.lua" <<'LUA'
local beep = Sound.load("beep.wav", true)
local voice = beep:play()
Music.playFile("tune.wav", true)
print("start " .. tostring(voice:playing()) .. " " .. tostring(Music.playing()))
screen:clear(Color.new(0, 0, 80))
screen.flip()
while true do screen.waitVblankStart() end
LUA
heard="$game_dir/heard.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$heard"
# Samples of the device's output (16-bit) louder than either sound alone.
loud_samples() { od -An -v -t d2 "$heard" 2>/dev/null | awk '{ for (i = 1; i <= NF; i++) if ($i > 4000) n++ } END { print n + 0 }'; }

launch_game "start "
[ "$(cat "$out")" = "start true true" ] || fail "the first run's sound did not play: $(cat "$out")"
for _ in $(seq 50); do [ "$(loud_samples)" -gt 0 ] && break; sleep 0.1; done
[ "$(loud_samples)" -gt 0 ] || fail "the first run was not heard"
rm -f "$heard"
press_key F5 ' special () 0x5.'
for _ in $(seq 50); do [ "$(grep -c '^start' "$out")" -ge 2 ] && break; sleep 0.1; done
[ "$(cat "$out")" = "$(printf 'start true true\nstart true true')" ] || fail "after F5 the game's sound is off"
for _ in $(seq 50); do [ "$(loud_samples)" -gt 0 ] && break; sleep 0.1; done
[ "$(loud_samples)" -gt 0 ] || fail "after F5 nothing was heard"
kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null
echo ok
