// Writing font files of the system's bitmap format, for the font compiler and for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FontGlyphSource {
  uint32_t codePoint = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  int32_t advance = 0;
  const uint8_t* coverage = nullptr;  // width * height values 0..13, rows from the top
};

// Encodes glyphs (ascending code points) into a whole font file: each glyph in the smaller of the
// two encodings with the smallest field width that holds its fields. The header stores ascent
// and negatedDescent as given (a loaded font's descent is the negation of the second). Returns
// false, with a one-line reason in *error, when something does not fit the format.
bool encodeFontFile(const FontGlyphSource* glyphs, size_t count, int8_t ascent, int8_t negatedDescent,
                    std::vector<uint8_t>* out, std::string* error);

// Encodes one glyph record (kind, field width, fields, coverage data), replacing *out. Returns
// false, with a one-line reason in *error, when a field or a coverage value does not fit.
bool encodeGlyphRecord(const FontGlyphSource& glyph, std::vector<uint8_t>* out, std::string* error);
