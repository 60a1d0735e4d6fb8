#!/usr/bin/env bash
# The page's sound in headless chromium (tests/web/sound_test.mjs): builds the site and the sound
# probe with scripts/web.sh's build, then runs the cases.
#   tests/web/sound_test.sh
# Needs scripts/web-test-setup.sh's chromium and puppeteer-core (build-web/node).
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=/usr/share/nodejs
scripts/web.sh --build >/dev/null
cmake --build build-web/build --target morvane-web-sound-probe -j"$(nproc)" >/dev/null
exec node tests/web/sound_test.mjs --build build-web/build --site build-web/site --node build-web/node
