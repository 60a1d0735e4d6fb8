#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, script and window tests (Xvfb), then the whole suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded tests under
# ThreadSanitizer, the leak check and a short run of every fuzz target; last the browser page in
# headless chromium (tests/web/browser_test.sh). MORVANE_QUICK=1 skips the sanitizer builds, the
# leak check and the fuzzing; MORVANE_NO_BROWSER=1 skips the browser tests. BUILD_DIR names the main build (default build;
# the sanitizer builds go beside it as BUILD_DIR-asan and BUILD_DIR-tsan). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
# Said first, since it is what takes the time after scripts/demo.sh: the demo installs and builds
# only the programs. The quick suite configures $build exactly as the demo does, so what the demo
# built there is reused, not built again.
if [ -n "${MORVANE_QUICK:-}" ]; then
  echo "== scripts/test.sh: installs what the tests need beyond scripts/demo.sh's packages (GoogleTest, Xvfb, xdotool, ccache) when missing, then builds the whole tree in $build, reusing what scripts/demo.sh built there"
  BUILD_DIR=$build scripts/setup.sh --tests
else
  echo "== scripts/test.sh: installs what the tests, benchmarks, sanitizers and fuzzing need beyond scripts/demo.sh's packages when missing, then builds the whole tree four times ($build, $build-asan, $build-tsan, build-fuzz)"
  BUILD_DIR=$build scripts/setup.sh
fi

# Window tests need a display: start a private Xvfb unless one is given.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  display=
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  # -noreset: otherwise the server resets whenever its last client leaves (between two window
  # tests), and a game that connects during the reset fails to open the display.
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

# Which vector levels the level-parameterised tests ran at, from ctest's log of the run just
# made: a level the processor lacks is skipped (with its reason), not run on a narrower path.
report_vector_levels() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  echo "== vector levels of the vector tests ($1)"
  awk '
    /^[0-9]+\/[0-9]+ Test: / { level = "" }
    / Test: [^ ]*VectorLevel/ { level = $3; sub(/.*\//, "", level) }
    /^Skip regular expression found/ && level != "" { count[level ",skipped"]++; levels[level] = 1; level = "" }
    /^Test Passed/ && level != "" { count[level ",passed"]++; levels[level] = 1; level = "" }
    /^Test Failed/ && level != "" { count[level ",failed"]++; levels[level] = 1; level = "" }
    /not reached: this processor/ && !seen[$0]++ { reasons[++n] = $0 }
    END {
      if (length(levels) == 0) { print "no vector-level tests in this run"; exit }
      for (l in levels)
        printf "%s: %d passed, %d failed, %d skipped\n", l, count[l ",passed"], count[l ",failed"],
               count[l ",skipped"]
      for (i = 1; i <= n; ++i) print "skipped: " reasons[i]
    }' "$log" | sort
}

jobs=$(nproc)
# The tests where two threads meet: display buffer sharing, input while a script polls, Esc, and
# the script thread's sound calls while the audio thread mixes.
threaded_tests="^(Threads|SdlLifetime|ScriptInput|InputCapture|HeadlessRunner|EndingSignals|lua\\.(stress\\.)?compat_sound_test)"
echo "== tests (release build)"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
report_vector_levels "$build"

if [ -z "${MORVANE_QUICK:-}" ]; then
  echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  cmake -S . -B "$build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=address -DMORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build-asan" -j"$jobs"
  # The suppressions name leaks of libraries outside the project only (tests/lsan.supp says which).
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp" \
    ctest --test-dir "$build-asan" --output-on-failure -j"$jobs" "$@"
  report_vector_levels "$build-asan"

  echo "== threaded tests under ThreadSanitizer"
  cmake -S . -B "$build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=thread -DMORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build-tsan" -j"$jobs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(pwd)/tests/tsan.supp" \
    ctest --test-dir "$build-tsan" --output-on-failure -j"$jobs" -R "$threaded_tests" "$@"

  echo "== leak check (plain, LeakSanitizer, valgrind)"
  tests/leak/run_leak_check.sh "$build/morvane-headless" "$build-asan/morvane-headless"

  # A short bounded run of every fuzz target on its seed corpus; longer runs: scripts/fuzz.sh SECONDS.
  echo "== fuzz targets, ${MORVANE_FUZZ_SECONDS:-10} s each"
  scripts/fuzz.sh "${MORVANE_FUZZ_SECONDS:-10}"
fi

# After the desktop suite: the browser build (its libraries come from Debian's source packages,
# cached for the machine by scripts/web-deps.sh) and its page in Debian's chromium, driven by
# puppeteer-core from npm. Without chromium, which its set-up installs when it can, they are left out.
if [ -z "${MORVANE_NO_BROWSER:-}" ]; then
  echo "== browser tests: installs Debian's chromium and emscripten and npm's puppeteer-core when missing, builds the site in build-web (scripts/web.sh --build), plays it in headless chromium"
  if ! scripts/web-test-setup.sh; then
    echo "browser test set-up failed (above)"
  fi
  if [ -x /usr/bin/chromium ] && [ -f build-web/node/node_modules/puppeteer-core/package.json ]; then
    tests/web/browser_test.sh "$build"
    echo "== the page's sound in headless chromium"
    tests/web/sound_test.sh
    echo "== the rooms beneath the host under node, against the native runner"
    tests/web/smoke_test.sh build-web/build "$build"
  else
    echo "browser tests left out: no chromium or puppeteer-core (scripts/web-test-setup.sh installs them)"
  fi
fi
