#!/usr/bin/env bash
# The browser page in headless chromium against the native headless runner (tests/web/browser/cases.mjs
# says which cases). Builds the site (scripts/web.sh --build) and the native morvane-headless when
# needed, serves a copy of the site on 127.0.0.1 at a free port, runs the cases and exits non-zero
# when one fails; pictures of a failure are left in build-web/browser-test/work/failures.
#   tests/web/browser_test.sh [NATIVE_BUILD_DIR] [-- CASE_REGEX]
# NATIVE_BUILD_DIR defaults to BUILD_DIR or build. Chromium and puppeteer-core come from
# scripts/web-test-setup.sh.
set -uo pipefail
cd "$(dirname "$0")/../.."
native_build=${BUILD_DIR:-build}
only=
while (($#)); do
  case $1 in
    --) only=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    *) native_build=$1; shift ;;
  esac
done
headless=$native_build/morvane-headless
root=build-web/browser-test

for need in /usr/bin/chromium build-web/node/node_modules/puppeteer-core/package.json; do
  if [ ! -e "$need" ]; then
    echo "browser_test: no $need: run scripts/web-test-setup.sh" >&2
    exit 1
  fi
done

mkdir -p build-web
echo "== building the site (scripts/web.sh --build)"
if ! scripts/web.sh --build >"$root.build.log" 2>&1; then
  tail -n 30 "$root.build.log" >&2
  echo "browser_test: scripts/web.sh --build failed (whole log: $root.build.log)" >&2
  exit 1
fi
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$native_build" --target morvane-headless -j"$(nproc)" >/dev/null || exit 1

# The cases add their games and input files beside the page, in the served copy.
. tests/web/serve.sh
serve_site build-web/site "$root" || exit 1
mkdir -p "$root/work"
echo "== the page at http://127.0.0.1:$port/ in $(/usr/bin/chromium --version 2>/dev/null)"

# Bounded: a page that hangs must not hold up the suite.
timeout 900 node tests/web/browser/cases.mjs --url "http://127.0.0.1:$port/" --www "$root/www" \
  --headless "$headless" --work "$root/work" --node build-web/node ${only:+--only "$only"}
status=$?
if [ "$status" -eq 124 ]; then echo "browser_test: the cases took longer than 15 minutes" >&2; fi
exit "$status"
