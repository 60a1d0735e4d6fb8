#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan, libFuzzer) into build-fuzz, writes their seed
# corpora into build-fuzz/corpus/<target> and runs each target for a bounded time on its corpus.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 20 seconds, every target)
# Exits non-zero when a target finds a crash, a leak, undefined behaviour or a timeout; the input
# that did it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(fuzz_jpeg fuzz_png fuzz_font fuzz_truetype fuzz_utf8 fuzz_script_api fuzz_sound fuzz_zip); fi
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=address \
  -DMORVANE_BUILD_FUZZ=ON -DMORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_targets
"$build/fuzz/fuzz_corpus" "$build/corpus"
mkdir -p "$build/artifacts" "$build/logs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
printf '%-18s %12s %10s %8s %10s\n' target executions exec/s seconds peak_MB
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  status=0
  # The sound seeds are WAV files of a few hundred kilobytes, as games ship them: let inputs be
  # as long, and a little longer, and keep the seeds although they reach no branch of ours that a
  # tiny WAV does not (the library is not instrumented), or libFuzzer would drop them and mutate
  # only small files. The other targets take libFuzzer's choice from their seeds.
  limits=()
  if [ "$target" = fuzz_sound ]; then limits=(-max_len=327680 -keep_seed=1); fi
  # -timeout: one input may take at most 10 s; -rss_limit_mb: the largest picture the loaders
  # accept (2^28 pixels, 1 GiB) plus the sanitizer's own overhead.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    "${limits[@]}" -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
  printf '%-18s %12s %10s %8s %10s\n' "$target" "${runs:-?}" "${speed:-?}" "$seconds" "${peak:-?}"
  if ((status != 0)); then
    failed+=("$target")
    echo "!! $target failed (exit $status); log: $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" | head -20 || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]}"
  exit 1
fi
echo "no crash, leak, undefined behaviour or timeout in ${#targets[@]} targets"
