// Fuzz target: the bitmap font loader, from memory and from a file, then every glyph looked up and
// drawn onto a small surface at positions around its edges, as fontPrint would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/font_file.h"
#include "files/glyph_draw.h"
#include "fuzz/fuzz_support.h"

namespace {

// Loads each input twice, from memory and then through a temporary file, and aborts when one load
// succeeds and the other fails. Only the font loaded from memory is walked and drawn; the one from
// the file is just compared for success and freed. The process id in the file name keeps parallel
// runs apart.
const std::string& fileName() {
  static const std::string name = "/tmp/morvane-fuzz-font-" + std::to_string(getpid()) + ".mfont";
  return name;
}

void exercise(const LoadedFont* font, Surface* target) {
  uint32_t decoded = 0;
  for (const Glyph* glyph = font->firstGlyph; glyph; glyph = glyph->next) {
    // Skipped before the count, so the final comparison holds glyphCount to the glyphs with bit 0
    // set.
    if (!(glyph->flags & 1u)) continue;
    ++decoded;
    // Must precede the multiplication: a negative size cast to size_t would become huge and send
    // the loop far past coverage.
    if (glyph->width < 0 || glyph->height < 0 || glyph->width > 255 || glyph->height > 255) {
      std::fprintf(stderr, "glyph with an impossible size %d x %d\n", glyph->width, glyph->height);
      std::abort();
    }
    size_t pixels = static_cast<size_t>(glyph->width) * static_cast<size_t>(glyph->height);
    for (size_t i = 0; i < pixels; ++i) {
      if (glyph->coverage[i] > 13) std::abort();
    }
    const Glyph* found = findGlyph(font, glyph->codePoint);
    if (found) {
      drawGlyph(target, found, found->xOffset, found->yOffset, 0x80FF00FFu);
      drawGlyph(target, found, target->width - 1, target->height - 1, 0xFFFFFFFFu);
      // An 8 x 8 glyph goes to (-7, -7), leaving one pixel of overlap at the top left corner.
      drawGlyph(target, found, -found->width + 1, -found->height + 1, 0x01020304u);
    }
  }
  if (decoded != font->glyphCount) std::abort();
  findGlyph(font, 0);
  findGlyph(font, 0xFFFFFFFFu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept across inputs; no check reads its pixels.
  static Surface* target = createSurface(24, 17);
  LoadedFont* fromMemory = allocLoadedFont();
  if (!fromMemory) return 0;
  bool memoryOk = loadFontBytes(data, size, fromMemory);
  if (memoryOk) exercise(fromMemory, target);
  freeLoadedFont(fromMemory);

  if (!writeWholeFile(fileName(), data, size)) return 0;
  LoadedFont* fromFile = allocLoadedFont();
  if (!fromFile) return 0;
  bool fileOk = loadFontFile(fileName().c_str(), fromFile);
  if (fileOk != memoryOk) {
    std::fprintf(stderr, "file and memory loads disagree\n");
    std::abort();
  }
  freeLoadedFont(fromFile);
  return 0;
}
