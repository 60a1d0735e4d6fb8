# The error screen, seen in the real window: after a script error the window shows the last frame
# dimmed with the message, the traceback and how to leave on solid panels, which a bright, busy
# frame does not show through. In the compatibility mode it stays until a key in the window, Esc,
# or the window closed; in the default mode it is up while the console key wait runs (a terminal
# given by script(1)) and the game ends at once without a terminal. F5 starts the game again from
# either. The window program prints the traceback, and why a load failed, on standard error too.
# The pictures are whole screenshots compared with tests/expected/error_screen_*.png.
source "$(dirname "$0")/lib.sh"
expected_dir=$(realpath "$(dirname "$0")/../expected")

# $1: morvane.lua's extra line; $2: two lines drawing the frame before the error (orange with a
# white bar unless given).
write_game() {
  printf 'screen_res = SCREEN.SCR_PSP\nindex = "main.lua"\n%s\n' "$1" > "$game_dir/morvane.lua"
  printf '%s\n' "${2:-screen:clear(Color.new(200, 120, 40))
screen:fillRect(100, 100, 200, 50, Color.new(255, 255, 255))}" \
    > "$game_dir/main.lua"
  cat >> "$game_dir/main.lua" <<'LUA'
screen.flip()
screen.waitVblankStart() pcall(Image.load, "Missing.png")
local function deep(n)
  if n == 0 then error("something went wrong, in a message long enough to be wrapped onto a second line") end
  deep(n - 1)
end
deep(2)
LUA
}

# Waits until the window shows the stored picture; keeps the last grab next to the test on failure.
expect_picture() {
  local name=$1
  for _ in $(seq 50); do
    "$XGRAB" --window "$WID" --png "$game_dir/shot.png"
    cmp -s "$game_dir/shot.png" "$expected_dir/$name.png" && return 0
    sleep 0.1
  done
  cp "$game_dir/shot.png" "$PWD/$name.actual.png"
  fail "the window never showed $name.png (last grab: $PWD/$name.actual.png)"
}

expect_traceback() {
  expect_debug_lines 'morvane: Image.load: cannot load "Missing.png": no such file'
  expect_debug_lines "stack traceback:" "$(printf '\tmain.lua:6: in function '"'"'deep'"'"'')" \
    "$(printf '\tmain.lua:9: in main chunk')"
}

for ending in key esc close restart; do
  rm -f "$out" "$err"
  write_game "compat = true"
  launch_game "error: main.lua:6: something went wrong"
  expect_picture error_screen_compat
  expect_traceback
  sleep 1
  kill -0 "$game_pid" 2>/dev/null || fail "$ending: the game ended before anything was pressed"
  case $ending in
    key) press_key x ' keyboard () 0x78.' ;;
    esc) press_key Escape ' keyboard () 0x1b.' ;;
    close) "$XCLOSE" --delete "$WID" ;;
    restart)
      # The window's own keys are not the key that leaves: F12 keeps a picture of the screen, and
      # F5 plays the game again from it (which fails again, so the screen comes back).
      press_key F12 ' special () 0xc.'
      sleep 0.5
      kill -0 "$game_pid" 2>/dev/null || fail "F12 left the error screen"
      press_key F5 ' special () 0x5.'
      for _ in $(seq 50); do [ "$(grep -c '^error: main.lua:6' "$out")" -ge 2 ] && break; sleep 0.1; done
      [ "$(grep -c '^error: main.lua:6' "$out")" -ge 2 ] || fail "F5 did not start the game again from the error screen"
      expect_picture error_screen_compat
      press_key Escape ' keyboard () 0x1b.' ;;
  esac
  wait_exit
  [ "$EXIT_CODE" -eq 0 ] || fail "$ending: exit code $EXIT_CODE, expected 0"
done

# White and yellow stripes crossed by black lines: the text still stands on its panels.
rm -f "$out" "$err"
write_game "compat = true" 'screen:clear(Color.new(255, 255, 255))
for x = 0, 479, 6 do screen:fillRect(x, 0, 3, 272, Color.new(255, 230, 0)) end for y = 0, 271, 8 do screen:fillRect(0, y, 480, 2, Color.new(0, 0, 0)) end'
launch_game "error: main.lua:6: something went wrong"
expect_picture error_screen_bright
press_key Escape ' keyboard () 0x1b.'
wait_exit

# The default mode without a terminal: the error line, then the end at once.
rm -f "$out" "$err"
write_game ""
start_game
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "no terminal: exit code $EXIT_CODE, expected 0"
grep -qF "error: main.lua:6: something went wrong" "$out" || fail "no terminal: no error line"
expect_traceback

# The default mode with a terminal: the screen stays up until a key in the terminal, and F5 plays
# the game again from it.
command -v script >/dev/null || { echo "ok (no script(1): the terminal case was skipped)"; exit 0; }
rm -f "$out" "$err"
mkfifo "$game_dir/keys"
earlier_windows=$(morvane_windows)
(cd "$game_dir" && exec script -qfec "exec '$MORVANE' 2>'$err'" /dev/null <"$game_dir/keys" >"$out") &
game_pid=$!
exec 3>"$game_dir/keys"
wait_window
wait_output "error: main.lua:6: something went wrong"
expect_picture error_screen_default
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "terminal: the game ended before a key in the terminal"
press_key F5 ' special () 0x5.'
for _ in $(seq 50); do [ "$(grep -c 'error: main.lua:6' "$out")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c 'error: main.lua:6' "$out")" -ge 2 ] || fail "terminal: F5 did not start the game again from the error screen"
expect_picture error_screen_default
kill -0 "$game_pid" 2>/dev/null || fail "terminal: the game ended after F5"
printf x >&3
wait_exit
exec 3>&-
[ "$EXIT_CODE" -eq 0 ] || fail "terminal: exit code $EXIT_CODE, expected 0"
echo ok
