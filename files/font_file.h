// The bitmap font file format (magic 0xD2828E06): loading, glyph decoding and lookup.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kFontMagic = 0xD2828E06u;

struct Glyph {
  Glyph* next = nullptr;
  uint32_t flags = 0;          // bit 0: decoded
  uint32_t codePoint = 0;
  int32_t advance = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  uint8_t* coverage = nullptr; // width * height values 0..13, owned; what drawing reads
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* record = nullptr;  // the packed record within the font's fileBytes, not a copy
  uint32_t recordSize = 0;
};

struct TrueTypeFont;

struct GlyphIndexEntry {
  uint32_t codePoint = 0;
  Glyph* glyph = nullptr;
};

struct LoadedFont {
  char* fileName = nullptr;    // owned, malloc'd; set by the script binding after a load
  uint32_t fileSize = 0;
  uint8_t* fileBytes = nullptr;  // owned; the only copy of the file, which the glyph records point into
  // Pixels from the top of a line to the baseline and from the baseline to the bottom. The file
  // stores the ascent in byte 8 and the descent negated in byte 9.
  int32_t ascent = 0;
  int32_t descent = 0;
  Glyph* firstGlyph = nullptr;
  Glyph* lastGlyph = nullptr;
  uint32_t glyphCount = 0;
  GlyphIndexEntry* glyphIndex = nullptr;  // owned
  // After a load that failed on damaged data: the byte where the damage was found; -1 otherwise
  // (not a font file at all, or memory ran short). Only the failure diagnosis reads it.
  int64_t damagedAt = -1;
  // Owned; set instead of the bitmap data for an outline font, which only the compatibility mode
  // loads and draws.
  TrueTypeFont* outline = nullptr;
};

// font must be all zero. On failure the caller releases it with freeLoadedFont.
bool loadFontFile(const char* name, LoadedFont* font);
// The same from bytes already in memory (copied once, into fileBytes).
bool loadFontBytes(const uint8_t* bytes, size_t size, LoadedFont* font);
// An all-zero font, or nullptr when memory is short.
LoadedFont* allocLoadedFont();
// Releases everything the font owns and the record itself; accepts a partly loaded font and nullptr.
void freeLoadedFont(LoadedFont* font);
// Binary search over the index; nullptr when absent or the font has no glyphs.
const Glyph* findGlyph(const LoadedFont* font, uint32_t codePoint);

// The unsigned n-bit field (n <= 32) at *bitPosition, least significant bit first; advances the
// position by n. Bits at or beyond size bytes read as 0, so a short record never reads past its end.
uint32_t readBits(const uint8_t* bytes, uint32_t size, uint64_t* bitPosition, int n);
// The same field as an n-bit two's complement value.
int32_t readSignedBits(const uint8_t* bytes, uint32_t size, uint64_t* bitPosition, int n);
