# F5 against scripts that stand in its way. A game's own xpcall message handler never sees the
# restart: one that logs its error does not log "game restarting", and one that waits for Start
# does not hold the game; both restart in the same run (the old state's finaliser runs), also
# from a loop that spends its frames waiting and runs few instructions. Where the restart cannot
# reach the script (a long call into C, a finaliser that never returns), the whole program starts
# again after a second: the same arguments and working directory, the first run's unflushed lines
# on disk, its files not open in the new run.
source "$(dirname "$0")/lib.sh"
write_config SCR_PSP

# Each start appends a line to starts.txt.
count_starts() { wc -l < "$game_dir/$1/starts.txt" 2>/dev/null || echo 0; }
wait_starts() {
  local folder=$1 count=$2
  for _ in $(seq 100); do [ "$(count_starts "$folder")" -ge "$count" ] && return 0; sleep 0.1; done
  fail "$folder: the game did not start again after F5 ($(count_starts "$folder") starts)"
}

for handler in logs waits; do
  : > "$out"; : > "$err"
  rm -f "$game_dir/starts.txt" "$game_dir/handler.txt"
  case $handler in
    # It also reports the game's own errors, which it must keep doing.
    logs) body='local log = io.open("handler.txt", "a") log:write(tostring(message), "\n") log:close()
      screen:clear(Color.new(255, 0, 0)) screen.flip()' ;;
    waits) body='while not Controls.read():start() do screen.waitVblankStart() end' ;;
  esac
  cat > "$game_dir/main.lua" <<LUA
local starts = io.open("starts.txt", "a") starts:write("start\n") starts:close()
local witness = newproxy(true)
getmetatable(witness).__gc = function() print("released") end
local function onError(message)
  $body
  return message
end
if "$handler" == "logs" then xpcall(function() error("own error", 0) end, onError) end
local function play()
  print("playing")
  while true do screen.waitVblankStart() end
end
print(xpcall(play, onError))
LUA
  launch_game playing
  press_key F5 ' special () 0x5.'
  wait_starts . 2
  for _ in $(seq 50); do [ "$(grep -c '^playing$' "$out")" -ge 2 ] && break; sleep 0.1; done
  [ "$(cat "$out")" = "$(printf 'playing\nreleased\nplaying')" ] || fail "$handler: not restarted in the same run"
  if [ "$handler" = logs ]; then
    [ "$(cat "$game_dir/handler.txt")" = "$(printf 'own error\nown error')" ] ||
      fail "the handler saw: $(cat "$game_dir/handler.txt")"
  fi
  kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null
done

# Started from the folder above with the game's folder as a relative argument: the new run finds
# it only from the folder the program started in.
mkdir "$game_dir/game"
cp "$game_dir/morvane.lua" "$game_dir/game/"
for blocker in sleep finaliser; do
  : > "$out"; : > "$err"
  rm -f "$game_dir/game/starts.txt" "$game_dir/game/held.txt"
  case $blocker in
    sleep) block='System.sleep(60000)' ;;
    # Finalisers run with hooks off: this one holds the closing of the old state for good.
    finaliser) block='local stuck = newproxy(true) getmetatable(stuck).__gc = function() while true do end end' ;;
  esac
  cat > "$game_dir/game/main.lua" <<LUA
local starts = io.open("starts.txt", "a") starts:write("start\n") starts:close()
local count = 0
for _ in io.lines("starts.txt") do count = count + 1 end
print("start " .. count)
if count == 1 then
  held = io.open("held.txt", "w")
  held:write("first run's line\n")
  $block
end
while true do screen.waitVblankStart() end
LUA
  start_game game
  wait_window
  wait_output "start 1"
  press_key F5 ' special () 0x5.'
  wait_starts game 2
  wait_output "start 2"
  grep -q "^error" "$out" && fail "$blocker: the restart was reported as an error"
  [ "$(cat "$game_dir/game/held.txt")" = "first run's line" ] || fail "$blocker: the first run's line was lost"
  ls -l "/proc/$game_pid/fd" 2>/dev/null | grep -q "held.txt" && fail "$blocker: the first run's file is open in the new run"
  # The old window went with its connection; the new run's window ends the game as ever.
  wait_window
  press_key Escape ' keyboard () 0x1b.'
  wait_exit
  [ "$EXIT_CODE" -eq 0 ] || fail "$blocker: the new run ended with $EXIT_CODE"
  [ "$(count_starts game)" -eq 2 ] || fail "$blocker: $(count_starts game) starts, expected 2"
done
echo ok
