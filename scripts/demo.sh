#!/usr/bin/env bash
# Sets up, builds and runs the demo game from build/demo, where the build assembles it with its
# pictures and fonts: in a window when a display exists, otherwise headless with a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --programs
root=$(pwd)
build_dir=${BUILD_DIR:-build}
case $build_dir in /*) build=$build_dir ;; *) build=$root/$build_dir ;; esac
cd "$build/demo"
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/morvane"
fi
# With no display, play the recorded winning game and keep a picture from the middle of it.
shot=$build/demo-shot.png
"$build/morvane-headless" --virtual-clock --reading-step 0 --frames 1100 --shot "$shot" --timeout 60 \
  --input "$root/tests/examples/demo_win.input" 2>/dev/null
echo "No display: played the demo headless for 1100 frames; screenshot written to $shot"
