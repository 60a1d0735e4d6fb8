#!/usr/bin/env bash
# The performance table in one command: builds a Release build in build-bench (BENCH_BUILD_DIR),
# writes the benchmark inputs (photo-like pictures; the JPEGs made by cjpeg), runs every benchmark
# with ours and the peers interleaved in one run, then the script-level sprite count and the demo's
# peak memory, and prints one table. Ratios only mean something within one run.
#   BENCH_REPETITIONS   timed batches per benchmark (default 9); each figure is their median
#   BENCH_MIN_TIME      seconds per batch (default 0.05)
#   BENCH_FILTER        regular expression: run only matching benchmarks
# Extra arguments go to the benchmark program (Google Benchmark options).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD_DIR:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
repetitions=${BENCH_REPETITIONS:-9}
min_time=${BENCH_MIN_TIME:-0.05}

packages=(cmake libbenchmark-dev libpixman-1-dev libsdl2-dev libjpeg62-turbo-dev libstb-dev libpng-dev
  libjpeg-turbo-progs time)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# Two cores are shared by everyone here: build with two jobs at most.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCH=ON >/dev/null
targets=(morvane-bench morvane-bench-inputs morvane-headless)
available=$(cmake --build "$build" --target help)
for optional in morvane-fonts morvane-examples; do
  if grep -q "$optional" <<<"$available"; then targets+=("$optional"); fi
done
cmake --build "$build" -j2 --target "${targets[@]}"

inputs=$build/bench-inputs
if [ ! -f "$inputs/photo-4000x3000-444.jpg" ] || [ ! -f "$inputs/photo-1024x768-rgba.png" ]; then
  echo "== writing benchmark inputs into $inputs"
  mkdir -p "$inputs"
  "$build/bench/morvane-bench-inputs" "$inputs"
  for size in 480x272 1024x768 4000x3000; do
    for sampling in 420:2x2 422:2x1 444:1x1; do
      cjpeg -quality 90 -sample "${sampling#*:}" -outfile "$inputs/photo-$size-${sampling%%:*}.jpg" \
        "$inputs/photo-$size.ppm"
    done
  done
fi

echo "== benchmarks ($repetitions batches each, interleaved)"
filter=()
if [ -n "${BENCH_FILTER:-}" ]; then filter=(--benchmark_filter="$BENCH_FILTER"); fi
"$build/bench/morvane-bench" --inputs "$inputs" --table "$build/bench-table.md" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time="$min_time" --benchmark_report_aggregates_only=true "${filter[@]}" "$@" \
  >"$build/bench-output.txt"

echo "== script level: sprites per 60 fps frame"
sprites=$(cd "$build" && ./morvane-headless --mode 1 --main "$root/bench/sprites.lua" --virtual-clock --timeout 900)

echo "== peak memory of the demo game"
# The demo as the build stages it, playing its recorded game when the recording exists.
peak=unknown
demo_status=not-run
if [ -f "$build/demo/main.lua" ]; then
  demo_input=()
  if [ -f tests/examples/demo_win.input ]; then demo_input=(--input "$root/tests/examples/demo_win.input"); fi
  demo_status=0
  (cd "$build/demo" && /usr/bin/time -v -o "$build/demo-time.txt" ../morvane-headless --virtual-clock \
    --frames 1100 --timeout 300 "${demo_input[@]}" </dev/null >/dev/null 2>&1) || demo_status=$?
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$build/demo-time.txt")
fi

echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB"
echo
cat "$build/bench-table.md"
echo
echo "Script level (bench/sprites.lua, 480x272, clear + N sprites 32x32 with alpha + a text line + flip): $sprites"
echo "Peak resident memory of morvane-headless playing examples/demo for 1100 frames: ${peak:-unknown} KiB" \
  "(runner exit status $demo_status)"
