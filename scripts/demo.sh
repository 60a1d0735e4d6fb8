#!/usr/bin/env bash
# Sets up, builds and runs the demo game: in a window when a display exists, otherwise headless
# with a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd examples/demo
if [ -n "${DISPLAY:-}" ]; then
  exec ../../build/morvane
fi
shot=$(pwd)/../../build/demo-shot.png
../../build/morvane-headless --virtual-clock --frames 300 --shot "$shot" --timeout 60
echo "No display: ran the demo headless for 300 frames; screenshot written to $(realpath "$shot")"
