#!/usr/bin/env bash
# Runs leak_check.lua through the headless runner: under a plain build it checks that memory stays
# flat and, when valgrind is installed, that memcheck finds no leak; under an AddressSanitizer build
# LeakSanitizer checks the whole run when main returns.
# Usage: run_leak_check.sh PLAIN_HEADLESS [ASAN_HEADLESS]
# The files it loads (picture.png, picture.jpg, font.mfont) were written by
# build-fuzz/fuzz/fuzz_corpus --leak-fixtures tests/leak.
set -euo pipefail
plain=$(realpath "$1")
asan=${2:+$(realpath "$2")}
cd "$(dirname "$0")"
run=(--mode 1 --main leak_check.lua --virtual-clock --timeout 600)

echo "== leak check: plain build, resident size must stay flat"
/usr/bin/time -f "   %e s, peak resident %M kB" "$plain" "${run[@]}"

if [ -n "$asan" ]; then
  echo "== leak check: AddressSanitizer build, LeakSanitizer at exit"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 MORVANE_LEAK_RSS_SLACK_KB=off \
    /usr/bin/time -f "   %e s, peak resident %M kB" "$asan" "${run[@]}"
fi

if command -v valgrind >/dev/null; then
  echo "== leak check: valgrind memcheck"
  # Under valgrind the resident size is valgrind's own; only its leak verdict counts.
  MORVANE_LEAK_RSS_SLACK_KB=off valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect --error-exitcode=99 "$plain" "${run[@]}"
else
  echo "== valgrind not installed: memcheck skipped"
fi
echo "leak check passed"
