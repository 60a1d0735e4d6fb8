#!/usr/bin/env bash
# morvane-font's command line: compiling, describing and previewing, and every refusal ending with
# one line, a non-zero exit code and no file left behind.
# Usage: bash font_compiler_test.sh MORVANE_FONT MORVANE_HEADLESS
set -u
compiler=$1
source_font=${MORVANE_SOURCE_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

problem() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run ARGS...: sets $out (stdout and stderr) and $rc
run() {
  out=$("$compiler" "$@" 2>&1)
  rc=$?
}

# The glyph count and one glyph's fields from --info: "U+0041 A width height xOffset yOffset advance".
info_glyph() {
  "$compiler" --info "$1" | awk -v cp="$2" '$1 == cp { print $1, $2, $3, $4, $5, $6, $7 }'
}

if [ ! -r "$source_font" ]; then
  echo "no $source_font (Debian package fonts-dejavu-core)"
  exit 1
fi

# --- help
run --help
[ "$rc" -eq 0 ] || problem "--help exit code $rc"
grep -q "^usage: morvane-font" <<<"$out" || problem "--help has no usage line"
grep -q "yOffset = descent + bitmap_top - rows" <<<"$out" || problem "--help does not give the metrics"

# --- a range, described by --info
run --size 16 --range 0x41-0x43,U+0067 "$source_font" "$work/abc.mfont"
[ "$rc" -eq 0 ] || problem "compiling a range: exit code $rc: $out"
"$compiler" --info "$work/abc.mfont" | grep -q "^$work/abc.mfont: 4 glyphs" || problem "--info glyph count"
"$compiler" --info "$work/abc.mfont" | grep -q "metrics: ascent 15 (header byte 8), descent 4 (header byte 9, stored as -4); on the screen the line is 19 pixels high" ||
  problem "--info metrics: $("$compiler" --info "$work/abc.mfont" | sed -n 2p)"
for cp in U+0041 U+0042 U+0043 U+0067; do
  [ -n "$(info_glyph "$work/abc.mfont" $cp)" ] || problem "--info lists no $cp"
done

# --- the characters of a text file: line breaks, tabs and a byte order mark are not glyphs
printf '\xef\xbb\xbfh\xc3\xa9llo\tl\r\n' >"$work/chars.txt"
run --size 12 --text "$work/chars.txt" "$source_font" "$work/text.mfont"
[ "$rc" -eq 0 ] || problem "compiling a text file: exit code $rc: $out"
listed=$("$compiler" --info "$work/text.mfont" | awk '$1 ~ /^U\+/ { print $1 }' | tr '\n' ' ')
[ "$listed" = "U+0068 U+006C U+006F U+00E9 " ] || problem "text file glyphs: $listed"

# --- previews, after compiling and of an existing file
run --size 12 --mono "$source_font" "$work/mono.mfont" --preview "$work/mono.png"
[ "$rc" -eq 0 ] || problem "compiling with a preview: exit code $rc: $out"
run --info "$work/abc.mfont" --preview "$work/abc.png" --sample "CAB gab"
[ "$rc" -eq 0 ] || problem "--info with a preview: exit code $rc: $out"
for picture in mono abc; do
  magic=$(head -c 8 "$work/$picture.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "$magic" = "89504e470d0a1a0a" ] || problem "$picture.png is not a PNG ($magic)"
done

# --- sample characters the font lacks: named once each, in the order met, on one line; a preview
# is still drawn from the rest
dropped="morvane-font: left out of the preview's sample, not in the font:"
preview_case() {
  local name=$1 expected=$2
  shift 2
  rm -f "$work/case.png"
  out=$("$compiler" "$@" --preview "$work/case.png" 2>&1 >/dev/null)
  rc=$?
  [ "$rc" -eq 0 ] || problem "$name: exit code $rc: $out"
  [ "$out" = "$expected" ] || problem "$name: standard error \"$out\", expected \"$expected\""
  [ -s "$work/case.png" ] || problem "$name: no preview written"
}
preview_case "every sample character in the font" "" --info "$work/abc.mfont" --sample "gABC"
preview_case "a space and letters outside the range" "$dropped U+0020, U+0061 a, U+0062 b" \
  --info "$work/abc.mfont" --sample "CAB gab"
preview_case "characters beyond ASCII, while compiling" "$dropped U+0062 b, U+00C4 Ä, U+20AC €" \
  --size 12 --range 0x41-0x43 "$source_font" "$work/narrow.mfont" --sample "AbÄ€bA€"

# --- refusals: one line naming the cause, the exit code, and nothing written
printf 'not a font\n' >"$work/plain.txt"
printf 'h\xc3llo' >"$work/broken.txt"
printf 'old contents' >"$work/keep.mfont"
expect_refusal() {
  local name=$1 code=$2 part=$3
  shift 3
  run "$@"
  [ "$rc" -eq "$code" ] || problem "$name: exit code $rc, expected $code: $out"
  grep -qF -- "$part" <<<"$out" || problem "$name: expected \"$part\" in: $out"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || problem "$name: more than one line: $out"
  [ ! -e "$work/out.mfont" ] || problem "$name: left out.mfont behind"
  [ "$(cat "$work/keep.mfont")" = "old contents" ] || problem "$name: changed keep.mfont"
  ls "$work" | grep -q "\.tmp-" && problem "$name: left a temporary file: $(ls "$work")"
  rm -f "$work"/*.tmp-*
}
expect_refusal "missing font" 1 "cannot open $work/none.ttf: No such file or directory" \
  --size 12 "$work/none.ttf" "$work/out.mfont"
expect_refusal "not a font" 1 "cannot read $work/plain.txt as a font" \
  --size 12 "$work/plain.txt" "$work/out.mfont"
expect_refusal "unknown option" 2 "unknown option --bold" \
  --size 12 --bold "$source_font" "$work/out.mfont"
expect_refusal "option without its value" 2 "option --range needs a value" \
  --size 12 "$source_font" "$work/out.mfont" --range
expect_refusal "no size" 2 "--size is required" "$source_font" "$work/out.mfont"
expect_refusal "bad size" 2 "bad pixel size \"0\"" --size 0 "$source_font" "$work/out.mfont"
expect_refusal "no output" 2 "expected a font and an output file" --size 12 "$source_font"
expect_refusal "code point beyond 21 bits" 1 "code point 0x200000 does not fit in 21 bits" \
  --size 12 --range 0x41,0x1FFFF0-0x200000 "$source_font" "$work/out.mfont"
expect_refusal "reversed range" 1 "range \"0x7E-0x20\" ends before it starts" \
  --size 12 --range 0x7E-0x20 "$source_font" "$work/out.mfont"
expect_refusal "junk range" 1 "bad code point range \"0x4G\"" \
  --size 12 --range 0x41,0x4G "$source_font" "$work/out.mfont"
expect_refusal "nothing the font maps" 1 "maps none of the requested code points" \
  --size 12 --range 0x378 "$source_font" "$work/out.mfont"
expect_refusal "invalid UTF-8 text" 1 "$work/broken.txt: invalid UTF-8 at byte 1" \
  --size 12 --text "$work/broken.txt" "$source_font" "$work/out.mfont"
expect_refusal "glyph beyond the fields" 1 "glyph U+0057: advance" \
  --size 130 --range 0x57 "$source_font" "$work/out.mfont"
expect_refusal "glyph beyond the fields over an old file" 1 "does not fit in 8 bits" \
  --size 130 --range 0x57 "$source_font" "$work/keep.mfont"
expect_refusal "file beyond the record offsets" 1 "passes the 19-bit limit" \
  --size 90 --range 0x20-0x7E,0x370-0x52F,0x1E00-0x1FFF "$source_font" "$work/out.mfont"
expect_refusal "missing output folder" 1 "cannot write $work/none/out.mfont" \
  --size 12 "$source_font" "$work/none/out.mfont"
expect_refusal "--info of a missing file" 1 "cannot open $work/none.mfont" --info "$work/none.mfont"
expect_refusal "--info of a file that is not a font" 1 "$work/plain.txt is not a valid font file" \
  --info "$work/plain.txt"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo ok
