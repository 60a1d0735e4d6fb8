#!/usr/bin/env bash
# Builds the browser player into build-web/site/ (index.html, morvane.js, morvane.wasm, the fonts,
# the example games zipped) and serves it on this machine, printing the address.
#   scripts/web.sh            build, then serve on 127.0.0.1 (Ctrl+C stops the server)
#   scripts/web.sh --build    build only
# The libraries come from scripts/web-deps.sh (Debian's sources built with Debian's emscripten,
# cached). The site is static: any plain file host serves it, with no special headers.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1
case "${1:-}" in
  --build) serve= ;;
  "") ;;
  -h | --help)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "web.sh: unknown option $1 (try --help)" >&2
    exit 64
    ;;
esac

# emcc's JavaScript optimiser finds Debian's acorn only through this.
export NODE_PATH=/usr/share/nodejs
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$PWD")} CCACHE_NOHASHDIR=1

scripts/web-deps.sh
build=build-web/build
if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target morvane-site -j"$(nproc)"

echo "site in build-web/site:"
(cd build-web/site && for file in morvane.js morvane.wasm; do
  printf '  %-14s %8d bytes, %8d gzipped\n' "$file" "$(stat -c %s "$file")" "$(gzip -9c "$file" | wc -c)"
done)

if [ -z "$serve" ]; then exit 0; fi
# A free port, chosen by the system.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
echo "http://127.0.0.1:$port/"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
