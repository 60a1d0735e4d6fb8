#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root) and builds into build/ (or BUILD_DIR).
#   scripts/setup.sh             everything: the programs, tests, benchmarks and their tools
#   scripts/setup.sh --tests     the programs and what the release build's tests need (no benchmark,
#                                sanitizer, fuzzing or leak-check tools), and the whole tree
#   scripts/setup.sh --programs  only what the programs and the example games need, and only them
# Every form configures the build directory the same way, so each reuses what another built there.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=all
case "${1:-}" in
  --programs) kind=programs ;;
  --tests) kind=tests ;;
esac

# The runtime, the headless runner, the font compiler and the example games (cjpeg draws the
# demo's background); SDL2 brings the compatibility mode's sound and gamepads, DejaVu its faces,
# libjpeg the JPEG kinds its own decoder refuses, libzip games played from zip archives.
packages=(build-essential cmake pkg-config liblua5.1-0-dev freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev
  libx11-dev libpng-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libjpeg-turbo-progs
  libsdl2-dev libsdl2-mixer-dev libjpeg62-turbo-dev libzip-dev)
if [ "$kind" != programs ]; then
  # Tests (Xvfb and xdotool drive the real window; python3 zips a game for it); a compiler cache
  # for the several builds.
  packages+=(libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils ccache python3)
fi
if [ "$kind" = all ]; then
  # Benchmarks with their peer libraries, sanitizers, fuzzing and the leak check.
  packages+=(libbenchmark-dev libstb-dev libpixman-1-dev clang libclang-rt-14-dev valgrind)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
if [ "$kind" = programs ]; then
  cmake --build "$build_dir" -j"$(nproc)" --target morvane morvane-headless morvane-examples
else
  cmake --build "$build_dir" -j"$(nproc)"
fi
