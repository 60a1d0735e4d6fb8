# Shared helpers for window tests. Each test is run as: bash TEST MORVANE HEADLESS XGRAB
# with DISPLAY set to an X server (scripts/test.sh starts Xvfb); the headless runner's tests need
# none.
#   game_dir            a fresh temporary folder for the game; removed at exit
#   $out, $err          files in it for the game's standard output and standard error
#   write_config MODE   writes morvane.lua for main.lua in SCREEN.MODE (SCR_PSP, SCR_640, ...)
#   start_game [ARG...] runs MORVANE [ARG...] in $game_dir (stdin from /dev/null: no console key wait)
#   wait_window         sets WID to the game's window id
#   wait_output TEXT    waits until the game's standard output holds TEXT
#   launch_game TEXT    start_game, wait_window, then wait_output TEXT
#   show_picture        ends main.lua by showing what it drew and holding it, runs the game and
#                       waits until the picture is in the window
#   lua_eq              prints a Lua function eq(actual, expected, what) for script checks
#   expect_debug_lines LINE...  fails unless each LINE is a whole line of $err
#   press_key KEY LINE  presses and releases KEY until the window's debug output shows LINE
#   pixel X Y           prints "r g b" of window pixel (X, Y)
#   $XCLOSE --delete ID | --kill ID   closes a window as a window manager or xkill does
#   fail MESSAGE        ends the test as failed
set -u
MORVANE=$(realpath "$1")
HEADLESS=$(realpath "$2")
XGRAB=$(realpath "$3")
XCLOSE=$(dirname "$XGRAB")/xclose
game_dir=$(mktemp -d)
# The tests were written for one window pixel per screen pixel; the compatibility mode would
# otherwise open its window at the largest scale that fits the display. The scaling tests set
# their own.
export MORVANE_SCALE=1
# press_key and the checks of events read the window's line for each event, which the
# compatibility mode writes only on request.
export MORVANE_DEBUG=1
game_pid=
out="$game_dir/stdout.txt"
err="$game_dir/stderr.txt"

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -9 "$game_pid" 2>/dev/null; fi
  rm -rf "$game_dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- game stdout:"; cat "$out" 2>/dev/null
  echo "--- game stderr (last lines):"; tail -n 20 "$err" 2>/dev/null
  exit 1
}

write_config() { printf 'screen_res = SCREEN.%s\nindex = "main.lua"\n' "$1" > "$game_dir/morvane.lua"; }

expect_debug_lines() {
  local line
  for line in "$@"; do
    grep -qxF -- "$line" "$err" || fail "no debug line '$line' on standard error"
  done
}

# The compatibility mode's title names the game's folder before the program's name.
morvane_windows() { xdotool search --onlyvisible --name '^(Morvane|.* - Morvane)$' 2>/dev/null | sort; }

start_game() {
  [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: window tests need an X server"; exit 1; }
  # A window of an earlier test may still be closing. The X server hands a new client the slot
  # of the one that just left, so the new game's window can get the very same id: wait for the
  # old one to go first, and only set aside windows that outlive that wait (live clients, whose
  # ids cannot come back).
  for _ in $(seq 100); do
    [ -z "$(morvane_windows)" ] && break
    sleep 0.1
  done
  earlier_windows=$(morvane_windows)
  (cd "$game_dir" && exec "$MORVANE" "$@" </dev/null >"$out" 2>"$err") &
  game_pid=$!
}

# The game's window is the visible Morvane window that was not there before start_game. It gets
# the keyboard focus, so xdotool's key events reach it as real (XTEST) events.
wait_window() {
  WID=
  for _ in $(seq 200); do
    WID=$(comm -13 <(echo "$earlier_windows") <(morvane_windows) | head -n 1)
    [ -n "$WID" ] && break
    sleep 0.1
  done
  [ -n "$WID" ] || fail "no window appeared"
  xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID" 2>/dev/null || true
}

launch_game() {
  start_game
  wait_window
  wait_output "$1"
}

show_picture() {
  cat >> "$game_dir/main.lua" <<'LUA'
-- The flip makes this picture the shown frame; each wait step presents it.
screen.flip()
print("drawn")
while true do screen.waitVblankStart() end
LUA
  launch_game drawn
  sleep 0.5
}

lua_eq() {
  cat <<'LUA'
local function eq(actual, expected, what)
  if actual ~= expected then
    error(what .. ": expected " .. tostring(expected) .. ", got " .. tostring(actual), 2)
  end
end
LUA
}

wait_output() {
  for _ in $(seq 200); do
    grep -qF -- "$1" "$out" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the game never printed: $1"
}

# A CI run once logged Esc's release on standard error without its press: the press was lost
# between xdotool, the X server and the toolkit, before any of our code ran. Only when the key
# callback's own debug line is missing is the key sent again; everything after that callback
# (latches, buttons, the script's output) is still checked for the first delivered press.
press_key() {
  local key=$1 line=$2 before
  for _ in 1 2 3; do
    before=$(grep -cxF -- "$line" "$err" 2>/dev/null)
    xdotool key --window "$WID" "$key"
    for _ in $(seq 30); do
      [ "$(grep -cxF -- "$line" "$err" 2>/dev/null)" -gt "${before:-0}" ] && return 0
      kill -0 "$game_pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  fail "the key callback never logged '$line' for $key"
}

# Waits for the game to end; sets EXIT_CODE, or fails after 20 seconds.
wait_exit() {
  for _ in $(seq 200); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"; EXIT_CODE=$?; return 0
    fi
    sleep 0.1
  done
  fail "the game did not end"
}

pixel() { "$XGRAB" --window "$WID" "$1" "$2"; }
