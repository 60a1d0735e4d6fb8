#!/usr/bin/env bash
# The browser page's figures: the site's size, the time from navigation to the first picture, the
# demo's rate in headless chromium and its CPU time per presentation against the native headless
# runner (a Release build in build-bench, as scripts/bench.sh makes it). Builds what is missing.
#   WEB_BENCH_LOADS     page loads timed for the first picture (default 5); the median is printed
#   WEB_BENCH_SECONDS   seconds of the demo on the real clock (default 5)
#   WEB_BENCH_RUNS      runs of each side for the CPU time (default 5); the median is printed
# Figures, not tests: the machine is shared, so compare runs of one sitting only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
root=build-web/bench

scripts/web-test-setup.sh
mkdir -p build-web
echo "== building the site (scripts/web.sh --build) and the native runner ($build, Release)"
if ! scripts/web.sh --build >build-web/bench.build.log 2>&1; then
  tail -n 30 build-web/bench.build.log >&2
  exit 1
fi
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCH=ON &&
  cmake --build "$build" -j2 --target morvane-headless morvane-examples; } >build-web/bench.native.log 2>&1; then
  tail -n 30 build-web/bench.native.log >&2
  exit 1
fi

site=build-web/site
wasm=$(find "$site" -maxdepth 1 -name '*.wasm')
js=$(find "$site" -maxdepth 1 -name '*.js')
size() { stat -c %s "$@" | awk '{ total += $1 } END { print total }'; }
gzipped() { cat "$@" | gzip -9 -c | wc -c; }
gzipped_each() { local total=0 file; for file in "$@"; do total=$((total + $(gzip -9 -c "$file" | wc -c))); done; echo "$total"; }
kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1024 }'; }
echo "== site size (build-web/site)"
# Each file compressed on its own, as a server sends it.
printf '  %-30s %12s %12s\n' file raw "gzip -9"
for file in $wasm $js; do
  printf '  %-30s %12s %12s\n' "${file##*/}" "$(kb "$(size "$file")")" "$(kb "$(gzipped "$file")")"
done
# shellcheck disable=SC2086
printf '  %-30s %12s %12s\n' "wasm + js" "$(kb "$(size $wasm $js)")" "$(kb "$(gzipped_each $wasm $js)")"
others=$(find "$site" -type f ! -name '*.wasm' ! -name '*.js')
# shellcheck disable=SC2086
printf '  %-30s %12s\n' "the rest (page, fonts, zips)" "$(kb "$(size $others)")"

. tests/web/serve.sh
serve_site "$site" "$root"
echo "== in $(/usr/bin/chromium --version 2>/dev/null) headless, against $build/morvane-headless"
node tests/web/browser/bench.mjs --url "http://127.0.0.1:$port/" --www "$root/www" --headless "$build/morvane-headless" \
  --game "$build/demo" --node build-web/node --loads "${WEB_BENCH_LOADS:-5}" --seconds "${WEB_BENCH_SECONDS:-5}" \
  --runs "${WEB_BENCH_RUNS:-5}" --json "$root/figures.json"
