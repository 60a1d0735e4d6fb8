// Reading bitmap font files: header and index validation, glyph record decoding, code point lookup.
#include "files/font_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/truetype_font.h"
#include "files/whole_file.h"

namespace {

constexpr uint32_t kHeaderSize = 11;
constexpr uint32_t kIndexEntrySize = 5;
constexpr uint8_t kFullCoverage = 13;
// The densest encoding (runs of 10 in 7 bits) gives under 12 pixels per byte, so no sound file holds
// more coverage than this many bytes per file byte, plus one largest glyph for a short last record.
constexpr uint64_t kCoveragePerFileByte = 12;
constexpr uint64_t kLargestGlyphPixels = 255 * 255;

uint32_t readLittle32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// budget: coverage bytes the font may still allocate. Missing record bits read as 0, so a record of
// three bytes can claim a 255 x 255 glyph; without the budget a 500 KB file could ask for gigabytes.
// *outOfMemory tells a failed allocation from a damaged record.
bool decodeGlyph(Glyph* glyph, uint64_t* budget, bool* outOfMemory) {
  const uint8_t* bytes = glyph->record;
  uint32_t size = glyph->recordSize;
  uint64_t position = 0;
  uint32_t kind = readBits(bytes, size, &position, 2);
  int n = static_cast<int>(readBits(bytes, size, &position, 3)) + 1;
  if (kind > 1) return false;
  glyph->width = static_cast<int32_t>(readBits(bytes, size, &position, n));
  glyph->height = static_cast<int32_t>(readBits(bytes, size, &position, n));
  glyph->xOffset = readSignedBits(bytes, size, &position, n);
  glyph->yOffset = readSignedBits(bytes, size, &position, n);
  glyph->advance = readSignedBits(bytes, size, &position, n);

  // Both sizes are at most 255, so the map is at most 65025 bytes whatever the record claims.
  size_t total = static_cast<size_t>(glyph->width) * static_cast<size_t>(glyph->height);
  if (total > *budget) return false;
  *budget -= total;
  if (total > 0) {
    glyph->coverage = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!glyph->coverage) {
      *outOfMemory = true;
      return false;
    }
  }
  size_t pixel = 0;
  if (kind == 0) {
    for (; pixel < total; ++pixel) {
      glyph->coverage[pixel] = readBits(bytes, size, &position, 1) ? kFullCoverage : 0;
    }
  } else {
    while (pixel < total) {
      uint32_t code = readBits(bytes, size, &position, 4);
      if (code <= kFullCoverage) {
        glyph->coverage[pixel++] = static_cast<uint8_t>(code);
        continue;
      }
      uint8_t value = code == 14 ? 0 : kFullCoverage;
      uint32_t run = readBits(bytes, size, &position, 3) + 3;
      for (uint32_t j = 0; j < run && pixel < total; ++j) glyph->coverage[pixel++] = value;
    }
  }
  glyph->flags |= 1u;
  return true;
}

// Validates and decodes font->fileBytes / fileSize; any failure leaves the rest for freeLoadedFont.
bool parseFont(LoadedFont* font) {
  const uint8_t* bytes = font->fileBytes;
  uint32_t fileSize = font->fileSize;
  if (fileSize <= 10) return false;
  if (readLittle32(bytes) != kFontMagic) return false;
  uint32_t count = readLittle32(bytes + 4);
  // Checked in 64 bits so a header claiming millions of glyphs is refused before anything is
  // allocated for them: every entry must be present in the file.
  if (static_cast<uint64_t>(fileSize) < kHeaderSize + uint64_t{kIndexEntrySize} * count) {
    font->damagedAt = fileSize;
    return false;
  }
  font->ascent = static_cast<int8_t>(bytes[8]);
  font->descent = -static_cast<int32_t>(static_cast<int8_t>(bytes[9]));

  if (count > 0) {
    font->glyphIndex = new (std::nothrow) GlyphIndexEntry[count];
    if (!font->glyphIndex) return false;
  }
  const uint8_t* index = bytes + kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    Glyph* glyph = new (std::nothrow) Glyph();
    if (!glyph) return false;
    if (font->lastGlyph) {
      font->lastGlyph->next = glyph;
    } else {
      font->firstGlyph = glyph;
    }
    font->lastGlyph = glyph;

    uint64_t position = 0;
    const uint8_t* entry = index + static_cast<size_t>(i) * kIndexEntrySize;
    glyph->codePoint = readBits(entry, kIndexEntrySize, &position, 21);
    uint32_t start = readBits(entry, kIndexEntrySize, &position, 19);
    uint32_t end = fileSize;
    if (i + 1 < count) {
      position = 21;
      end = readBits(entry + kIndexEntrySize, kIndexEntrySize, &position, 19);
    }
    if (end < start || end > fileSize) {
      font->damagedAt = kHeaderSize + int64_t{i} * kIndexEntrySize;
      return false;
    }
    glyph->record = bytes + start;
    glyph->recordSize = end - start;
    font->glyphIndex[i].codePoint = glyph->codePoint;
    font->glyphIndex[i].glyph = glyph;
  }

  uint64_t coverageBudget = uint64_t{fileSize} * kCoveragePerFileByte + kLargestGlyphPixels;
  for (Glyph* glyph = font->firstGlyph; glyph; glyph = glyph->next) {
    bool outOfMemory = false;
    if (!decodeGlyph(glyph, &coverageBudget, &outOfMemory)) {
      if (!outOfMemory) font->damagedAt = glyph->record - bytes;
      return false;
    }
    font->glyphCount += 1;
  }
  return true;
}

}  // namespace

uint32_t readBits(const uint8_t* bytes, uint32_t size, uint64_t* bitPosition, int n) {
  uint64_t limit = uint64_t{size} * 8;
  uint32_t value = 0;
  for (int bit = 0; bit < n; ++bit) {
    uint64_t p = *bitPosition + static_cast<uint64_t>(bit);
    if (p < limit && (bytes[p >> 3] >> (p & 7)) & 1u) value |= 1u << bit;
  }
  *bitPosition += static_cast<uint64_t>(n);
  return value;
}

int32_t readSignedBits(const uint8_t* bytes, uint32_t size, uint64_t* bitPosition, int n) {
  uint32_t value = readBits(bytes, size, bitPosition, n);
  if (n <= 0 || n >= 32) return static_cast<int32_t>(value);
  if (value & (1u << (n - 1))) return static_cast<int32_t>(static_cast<int64_t>(value) - (int64_t{1} << n));
  return static_cast<int32_t>(value);
}

LoadedFont* allocLoadedFont() { return new (std::nothrow) LoadedFont(); }

void freeLoadedFont(LoadedFont* font) {
  if (!font) return;
  Glyph* glyph = font->firstGlyph;
  while (glyph) {
    Glyph* next = glyph->next;
    std::free(glyph->coverage);
    delete glyph;
    glyph = next;
  }
  delete[] font->glyphIndex;
  freeTrueTypeFont(font->outline);
  std::free(font->fileBytes);
  std::free(font->fileName);
  delete font;
}

bool loadFontFile(const char* name, LoadedFont* font) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  // fileSize has 32 bits, so no larger file can be a font.
  if (!readWholeFile(name, UINT32_MAX, &bytes, &size)) return false;
  font->fileBytes = bytes;
  font->fileSize = static_cast<uint32_t>(size);
  return parseFont(font);
}

bool loadFontBytes(const uint8_t* bytes, size_t size, LoadedFont* font) {
  if (size > UINT32_MAX) return false;
  font->fileSize = static_cast<uint32_t>(size);
  font->fileBytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (!font->fileBytes) return false;
  if (size > 0) std::memcpy(font->fileBytes, bytes, size);
  return parseFont(font);
}

const Glyph* findGlyph(const LoadedFont* font, uint32_t codePoint) {
  if (!font || !font->glyphIndex) return nullptr;
  // Signed 64-bit bounds: hi starts at -1 for an empty font instead of wrapping, and the midpoints
  // are those of the plain inclusive search, so duplicates resolve the same way.
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(font->glyphCount) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    uint32_t found = font->glyphIndex[mid].codePoint;
    if (found < codePoint) {
      lo = mid + 1;
    } else if (found == codePoint) {
      return font->glyphIndex[mid].glyph;
    } else {
      hi = mid - 1;
    }
  }
  return nullptr;
}
