// A line of text: the compatibility mode's outline font (glyphs cached after the first line)
// against the bundled 16-pixel bitmap font drawn as fontPrint draws it, at the same size; and a
// long line at 60 pixels in the outline face and in a damaged copy of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "draw/surface.h"
#include "files/font_file.h"
#include "files/glyph_draw.h"
#include "files/truetype_font.h"
#include "tests/support/outline_face.h"

namespace {

const char kLine[] = "Score 0012340  Lives 3  Time 0:42  Go!!!";  // 40 characters
static_assert(sizeof kLine - 1 == 40);
constexpr ColorWord kInk = 0xFFFFFFFFu;

Surface* target() {
  static Surface* surface = createSurface(480, 272);
  return surface;
}

void outlineLine(benchmark::State& state) {
  TrueTypeFont* font = openBundledFace(BundledFace::Sans);
  if (!font || !setTrueTypePixelSizes(font, 0, 16)) {
    state.SkipWithError("no bundled outline face (build the morvane-faces target)");
    freeTrueTypeFont(font);
    return;
  }
  Surface* surface = target();
  for (auto _ : state) {
    int64_t end = drawTrueTypeText(surface, font, 20, 100, kLine, sizeof kLine - 1, TextForm::Utf8, kInk, INT64_MIN,
                                   INT64_MAX);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  freeTrueTypeFont(font);
}

// The 94 printable ASCII characters at 60 pixels, in the bundled face and in a damaged copy whose
// outlines are 32 times larger than their advances (each letter over a thousand pixels tall, all of
// them overlapping the target). The glyph cache must keep the damaged copy from costing a full
// rendering of every glyph on every line.
void largeLine(benchmark::State& state, bool damaged) {
  std::vector<uint8_t> bytes = outlineface::bundledBytes(BundledFace::Sans);
  if (damaged) bytes = outlineface::inflateGlyphs(bytes, 32);
  TrueTypeFont* font = bytes.empty() ? nullptr : outlineface::open(bytes);
  if (!font || !setTrueTypePixelSizes(font, 0, 60)) {
    state.SkipWithError("no bundled outline face (build the morvane-faces target)");
    freeTrueTypeFont(font);
    return;
  }
  char line[95];
  for (int i = 0; i < 94; ++i) line[i] = static_cast<char>('!' + i);
  Surface* surface = target();
  for (auto _ : state) {
    int64_t end = drawTrueTypeText(surface, font, 0, 200, line, 94, TextForm::Utf8, kInk, INT64_MIN, INT64_MAX);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  freeTrueTypeFont(font);
}

void bitmapLine(benchmark::State& state) {
  LoadedFont* font = allocLoadedFont();
  const std::string path = bundledFacesFolder() + "/dejavu-sans-16.mfont";
  if (!font || !loadFontFile(path.c_str(), font)) {
    state.SkipWithError("no bundled bitmap font (build the morvane-fonts target)");
    freeLoadedFont(font);
    return;
  }
  // The code points as L makes them, once: fontPrint is given them ready.
  uint32_t codePoints[sizeof kLine - 1];
  for (size_t i = 0; i < sizeof kLine - 1; ++i) codePoints[i] = static_cast<unsigned char>(kLine[i]);
  Surface* surface = target();
  for (auto _ : state) {
    int64_t pen = 20;
    for (uint32_t codePoint : codePoints) {
      const Glyph* glyph = findGlyph(font, codePoint);
      if (!glyph) continue;
      drawGlyph(surface, glyph, static_cast<int32_t>(pen + glyph->xOffset),
                100 + font->ascent + font->descent - glyph->height - glyph->yOffset, kInk);
      pen += glyph->advance;
    }
    benchmark::DoNotOptimize(pen);
    benchmark::ClobberMemory();
  }
  freeLoadedFont(font);
}

}  // namespace

void registerTextBenchmarks() {
  benchmark::RegisterBenchmark("textLine/40chars/outline", outlineLine);
  benchmark::RegisterBenchmark("textLine/40chars/bitmap", bitmapLine);
  benchmark::RegisterBenchmark("textLine/94chars/60px/outline", largeLine, false);
  benchmark::RegisterBenchmark("textLine/94chars/60px/damaged-outline", largeLine, true);
  comparisons().push_back({"40-character text line, outline font", "16 px", "textLine/40chars/outline",
                           "textLine/40chars/bitmap", "bundled bitmap font", RatioKind::kTime, 2.0});
  // Each line renders again the pieces of the damaged glyphs that reach the target, about ten
  // screen-sized pieces here; before those glyphs were kept out of the cache it was every glyph whole.
  comparisons().push_back({"94-character text line, damaged outline font", "60 px",
                           "textLine/94chars/60px/damaged-outline", "textLine/94chars/60px/outline",
                           "the healthy face", RatioKind::kTime, 100.0});
}
