#!/usr/bin/env bash
# The rooms beneath the host, built for the browser and run under node, against the native headless
# runner: each script gives the same picture, or the same error, in both.
#   tests/web/smoke_test.sh [WEB_BUILD_DIR] [NATIVE_BUILD_DIR]
# WEB_BUILD_DIR (default build-web/build) is configured with emcmake and its smoke program built
# when needed, against the libraries of scripts/web-deps.sh; NATIVE_BUILD_DIR (default build) must
# hold a built morvane-headless.
set -uo pipefail
cd "$(dirname "$0")/../.."
source_root=$PWD
web_build=$(realpath -m "${1:-build-web/build}")
headless=$(realpath -m "${2:-build}")/morvane-headless
export NODE_PATH=/usr/share/nodejs

for tool in emcmake node; do
  if ! command -v "$tool" >/dev/null; then
    echo "smoke_test: $tool missing: run scripts/web-deps.sh" >&2
    exit 1
  fi
done
if [ ! -x "$headless" ]; then
  echo "smoke_test: no $headless: build the native morvane-headless first" >&2
  exit 1
fi
if [ ! -f "$web_build/CMakeCache.txt" ]; then
  emcmake cmake -S "$source_root" -B "$web_build" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
cmake --build "$web_build" --target morvane-web-smoke -j"$(nproc)" >/dev/null || exit 1
smoke=$web_build/morvane-web-smoke.js

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case's folder holds a hinted face and one without hinting code, which FreeType hints with
# its auto-hinter instead: a face of that kind is made from one that has no glyph programs by
# leaving out its font-wide hinting tables (fpgm, prep, cvt).
fonts=/usr/share/fonts/truetype/dejavu
for face in DejaVuSans.ttf DejaVuSans-ExtraLight.ttf; do
  if [ ! -f "$fonts/$face" ]; then
    echo "smoke_test: no $fonts/$face (Debian packages fonts-dejavu-core, fonts-dejavu-extra)" >&2
    exit 1
  fi
done
unhinted_face() {
  python3 - "$fonts/DejaVuSans-ExtraLight.ttf" "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
count = struct.unpack('>H', data[4:6])[0]
tables = []
for i in range(count):
    tag, checksum, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    if tag not in (b'fpgm', b'prep', b'cvt '):
        tables.append((tag, checksum, data[offset:offset + length]))
directory, body = b'', b''
start = 12 + 16 * len(tables)
for tag, checksum, blob in tables:
    directory += struct.pack('>4sIII', tag, checksum, start + len(body), len(blob))
    body += blob + b'\0' * (-len(blob) % 4)
open(sys.argv[2], 'wb').write(data[:4] + struct.pack('>HHHH', len(tables), 0, 0, 0) + directory + body)
PY
}

# name | mode (default or compat) | script lines (separated by ';;') | the exit code both give
cases=(
  "rectangle and text|default|screen:fillRect(40, 30, 200, 100, Color.new(255, 128, 0));;screen:print(50, 60, \"Morvane in a browser\", Color.new(0, 0, 255));;screen.flip() screen.waitVblankStart()|0"
  "error caught by pcall|default|local ok = pcall(Color.new, 1, 2);;screen:fillRect(0, 0, 100, 50, ok and Color.new(255, 0, 0) or Color.new(0, 255, 0));;screen.flip() screen.waitVblankStart()|0"
  "error from a module function|default|screen:fillRect(0, 0, 10, 10, Color.new(255, 0, 0));;local c = Color.new(1, 2)|2"
  "error thrown by the script|default|error(\"from the script\")|2"
  "random numbers as the desktop draws them|default|math.randomseed(1987);;for i = 1, 60 do screen:fillRect(math.random(0, 460), math.random(0, 250), 20, 20, Color.new(math.random(0, 255), math.random(0, 255), math.floor(math.random() * 255))) end;;screen.flip() screen.waitVblankStart()|0"
  "outline font through FreeType|compat|local f = Font.load(\"DejaVuSans.ttf\") f:setPixelSizes(0, 24);;screen:fontPrint(f, 20, 60, \"Outline text, g and j\", Color.new(255, 255, 0));;screen.flip() screen.waitVblankStart()|0"
  "outline font through the auto-hinter|compat|local f = Font.load(\"Unhinted.ttf\") f:setPixelSizes(0, 24);;screen:fontPrint(f, 20, 60, \"Outline text, g and j\", Color.new(255, 255, 0));;screen.flip() screen.waitVblankStart()|0"
)

passed=0
failed=0
fail() {
  echo "FAIL $1: $2"
  failed=$((failed + 1))
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name mode script expected <<<"$entry"
  dir=$work/case$((passed + failed))
  mkdir -p "$dir"
  cp "$fonts/DejaVuSans.ttf" "$dir/"
  unhinted_face "$dir/Unhinted.ttf" || exit 1
  printf '%s\n' "${script//;;/$'\n'}" >"$dir/smoke.lua"
  compat=()
  if [ "$mode" = compat ]; then compat=(--compat); fi
  (cd "$dir" && "$headless" --main smoke.lua --mode 1 "${compat[@]}" --shot reference.png >native.out 2>native.err)
  native_code=$?
  if [ "$native_code" -ne "$expected" ]; then
    fail "$name" "native runner exited $native_code, not $expected: $(head -c 300 "$dir/native.out")"
    continue
  fi
  reference=
  if [ "$expected" -eq 0 ]; then reference=reference.png; fi
  (cd "$dir" && node "$smoke" "${compat[@]}" smoke.lua $reference >web.out 2>web.err)
  web_code=$?
  if [ "$web_code" -ne "$expected" ]; then
    fail "$name" "browser build exited $web_code, not $expected: $(head -c 300 "$dir/web.out" "$dir/web.err")"
    continue
  fi
  if [ "$expected" -eq 0 ]; then
    if ! grep -qx "matches the reference" "$dir/web.out"; then
      fail "$name" "picture differs: $(cat "$dir/web.out")"
      continue
    fi
    # A blank screen in both would match too: the script drew a background and at least one colour.
    colours=$(sed -n 's/^screen checksum [0-9a-f]*, \([0-9]*\) colours$/\1/p' "$dir/web.out")
    if [ -z "$colours" ] || [ "$colours" -lt 2 ]; then
      fail "$name" "the picture shows nothing the script drew: $(cat "$dir/web.out")"
      continue
    fi
  else
    native_error=$(grep -m1 '^error: ' "$dir/native.out")
    web_error=$(grep -m1 '^error: ' "$dir/web.out")
    if [ -z "$native_error" ] || [ "$native_error" != "$web_error" ]; then
      fail "$name" "native '$native_error', browser build '$web_error'"
      continue
    fi
  fi
  echo "ok   $name"
  passed=$((passed + 1))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
