#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, script tests, and window tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Window tests need a display: start a private Xvfb unless one is given.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 91 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=":$n"; break; fi
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

cd build
ctest --output-on-failure -j"$(nproc)" "$@"
