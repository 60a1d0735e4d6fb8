# Every way the windowed game can end while its script runs keeps what the script wrote to files
# (1,000 lines through io.open, never closed, and one through io.output/io.write) and ends with the
# right code: os.exit(3), Esc, the close button (WM_DELETE_WINDOW), the window destroyed by another
# client (within 1 s), the connection cut by xkill, and SIGTERM, SIGHUP and SIGINT (by that signal).
source "$(dirname "$0")/lib.sh"
# ThreadSanitizer sleeps a second at every exit by default, which the 1 s bound would count.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} atexit_sleep_ms=0"
write_config SCR_PSP
kill_client() {
  if command -v xkill >/dev/null; then xkill -id "$1" >/dev/null; else "$XCLOSE" --kill "$1"; fi
}
# A background job of this shell would start with SIGINT ignored, and the game keeps a signal
# ignored from the start (as under nohup).
start_game_with_signals() {
  local morvane=$MORVANE
  MORVANE=env
  start_game --default-signal=INT "$morvane"
  MORVANE=$morvane
}
for ending in os.exit esc close destroy xkill TERM HUP INT; do
  rm -f "$game_dir/data.txt" "$game_dir/log.txt" "$out" "$err"
  ending_line='while true do screen.flip() System.sleep(10) end'
  expected=0
  if [ "$ending" = os.exit ]; then ending_line='os.exit(3)'; expected=3; fi
  cat > "$game_dir/main.lua" <<LUA
local file = io.open("data.txt", "w")
for i = 1, 1000 do file:write("saved line ", i, "\n") end
io.output("log.txt")
io.write("written line\n")
print("ready")
$ending_line
LUA
  case $ending in
    TERM | HUP | INT) start_game_with_signals; expected=$((128 + $(kill -l "$ending"))) ;;
    *) start_game ;;
  esac
  if [ "$ending" != os.exit ]; then
    wait_window
    wait_output ready
    case $ending in
      esc) press_key Escape ' keyboard () 0x1b.' ;;
      close) "$XCLOSE" --delete "$WID" ;;
      destroy)
        xdotool windowclose "$WID"
        for _ in $(seq 20); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$game_pid" 2>/dev/null && fail "still running 1 s after its window was destroyed"
        ;;
      xkill) kill_client "$WID" ;;
      *) kill -s "$ending" "$game_pid" ;;
    esac
  fi
  wait_exit
  [ "$EXIT_CODE" -eq "$expected" ] || fail "$ending: exit code $EXIT_CODE, expected $expected"
  lines=$(wc -l < "$game_dir/data.txt" 2>/dev/null)
  [ "${lines:-0}" -eq 1000 ] && [ "$(tail -n 1 "$game_dir/data.txt")" = "saved line 1000" ] ||
    fail "$ending: data.txt holds ${lines:-no} lines of 1000"
  [ "$(cat "$game_dir/log.txt" 2>/dev/null)" = "written line" ] || fail "$ending: log.txt lost its line"
  grep -qx ready "$out" || fail "$ending: standard output lost its line"
done
echo ok
