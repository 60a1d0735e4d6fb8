// Encoding glyphs into the bitmap font format: the header, the index and one bit-packed record per
// glyph, each in whichever encoding and field width make it smallest.
#include "files/font_writer.h"

#include <cstdarg>
#include <cstdio>

#include "files/font_file.h"

namespace {

constexpr uint32_t kMaxCodePoint = (1u << 21) - 1;
constexpr uint64_t kMaxRecordOffset = (1u << 19) - 1;
constexpr size_t kHeaderSize = 11;
constexpr size_t kIndexEntrySize = 5;
constexpr int kMaxFieldWidth = 8;
constexpr uint8_t kFullCoverage = 13;
constexpr uint32_t kZeroRunCode = 14;
constexpr uint32_t kFullRunCode = 15;
constexpr int kShortestRun = 3;
constexpr int kLongestRun = 10;
// Bits of the kind and field-width fields that open every record.
constexpr uint64_t kRecordLeadBits = 5;

__attribute__((format(printf, 2, 3))) void setError(std::string* error, const char* format, ...) {
  if (!error) return;
  char line[160];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  *error = line;
}

// Appends the low n bits of value, least significant first, continuing at bit *position.
void putBits(std::vector<uint8_t>* bytes, uint64_t* position, uint32_t value, int n) {
  for (int i = 0; i < n; ++i, ++*position) {
    size_t byte = static_cast<size_t>(*position / 8);
    if (byte >= bytes->size()) bytes->push_back(0);
    if ((value >> i) & 1u) (*bytes)[byte] |= static_cast<uint8_t>(1u << (*position % 8));
  }
}

bool fitsUnsigned(int32_t value, int n) { return value >= 0 && value < (1 << n); }
bool fitsSigned(int32_t value, int n) {
  return value >= -(1 << (n - 1)) && value < (1 << (n - 1));
}

// Smallest n that holds every field, or 0 when even 8 bits do not.
int fieldWidthFor(const FontGlyphSource& g) {
  for (int n = 1; n <= kMaxFieldWidth; ++n) {
    if (fitsUnsigned(g.width, n) && fitsUnsigned(g.height, n) && fitsSigned(g.xOffset, n) &&
        fitsSigned(g.yOffset, n) && fitsSigned(g.advance, n))
      return n;
  }
  return 0;
}

// Names the first field that 8 bits cannot hold, for the error line.
bool describeOversizedField(const FontGlyphSource& g, std::string* error) {
  struct Field { const char* name; int32_t value; bool isSigned; };
  const Field fields[] = {{"width", g.width, false},      {"height", g.height, false},
                          {"x offset", g.xOffset, true},  {"y offset", g.yOffset, true},
                          {"advance", g.advance, true}};
  for (const Field& f : fields) {
    bool fits = f.isSigned ? fitsSigned(f.value, kMaxFieldWidth) : fitsUnsigned(f.value, kMaxFieldWidth);
    if (fits) continue;
    setError(error, "glyph U+%04X: %s %d does not fit in 8 bits (%s)", g.codePoint, f.name,
             f.value, f.isSigned ? "-128..127" : "0..255");
    return true;
  }
  return false;
}

// Cheapest kind-1 coding of every suffix, so that runs are split where it saves bits rather than
// greedily (a run of 12 costs 14 bits as 9 + 3, but 15 as 10 plus two single codes).
// runLength[i] is 0 for a single code at pixel i, else the pixels the run starting there covers.
uint64_t planRuns(const uint8_t* coverage, size_t pixels, std::vector<uint8_t>* runLength) {
  std::vector<uint64_t> cost(pixels + 1, 0);
  std::vector<uint8_t> same(pixels + 1, 0);  // equal values from i on, capped at the longest run
  runLength->assign(pixels, 0);
  for (size_t i = pixels; i-- > 0;) {
    uint8_t c = coverage[i];
    same[i] = 1;
    if (i + 1 < pixels && coverage[i + 1] == c)
      same[i] = static_cast<uint8_t>(same[i + 1] < kLongestRun ? same[i + 1] + 1 : kLongestRun);
    cost[i] = 4 + cost[i + 1];
    if (c != 0 && c != kFullCoverage) continue;
    for (int j = kShortestRun; j <= same[i]; ++j) {
      if (7 + cost[i + j] < cost[i]) {
        cost[i] = 7 + cost[i + j];
        (*runLength)[i] = static_cast<uint8_t>(j);
      }
    }
    // A run may claim more pixels than remain: the reader stops it at the glyph's last pixel.
    if (same[i] < kShortestRun && i + same[i] == pixels && 7 < cost[i]) {
      cost[i] = 7;
      (*runLength)[i] = same[i];
    }
  }
  return cost[0];
}

}  // namespace

bool encodeGlyphRecord(const FontGlyphSource& glyph, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  if (glyph.width < 0 || glyph.height < 0) {
    setError(error, "glyph U+%04X: negative size", glyph.codePoint);
    return false;
  }
  int n = fieldWidthFor(glyph);
  if (n == 0) {
    describeOversizedField(glyph, error);
    return false;
  }
  size_t pixels = static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height);
  if (pixels > 0 && !glyph.coverage) {
    setError(error, "glyph U+%04X: no coverage data", glyph.codePoint);
    return false;
  }
  bool onlyEmptyOrFull = true;
  for (size_t i = 0; i < pixels; ++i) {
    if (glyph.coverage[i] > kFullCoverage) {
      setError(error, "glyph U+%04X: coverage value %d above 13", glyph.codePoint,
               glyph.coverage[i]);
      return false;
    }
    if (glyph.coverage[i] != 0 && glyph.coverage[i] != kFullCoverage) onlyEmptyOrFull = false;
  }

  std::vector<uint8_t> runLength;
  uint64_t leadBits = kRecordLeadBits + 5u * static_cast<uint64_t>(n);
  uint64_t bitmapBytes = (leadBits + pixels + 7) / 8;
  uint64_t runBytes = (leadBits + planRuns(glyph.coverage, pixels, &runLength) + 7) / 8;
  bool bitmap = onlyEmptyOrFull && bitmapBytes <= runBytes;

  uint64_t position = 0;
  putBits(out, &position, bitmap ? 0 : 1, 2);
  putBits(out, &position, static_cast<uint32_t>(n - 1), 3);
  const int32_t fields[] = {glyph.width, glyph.height, glyph.xOffset, glyph.yOffset, glyph.advance};
  for (int32_t field : fields) putBits(out, &position, static_cast<uint32_t>(field), n);
  if (bitmap) {
    for (size_t i = 0; i < pixels; ++i) putBits(out, &position, glyph.coverage[i] ? 1 : 0, 1);
  } else {
    for (size_t i = 0; i < pixels;) {
      uint8_t run = runLength[i];
      if (run == 0) {
        putBits(out, &position, glyph.coverage[i], 4);
        ++i;
        continue;
      }
      putBits(out, &position, glyph.coverage[i] ? kFullRunCode : kZeroRunCode, 4);
      putBits(out, &position, static_cast<uint32_t>((run < kShortestRun ? kShortestRun : run) - kShortestRun), 3);
      i += run;
    }
  }
  return true;
}

bool encodeFontFile(const FontGlyphSource* glyphs, size_t count, int8_t ascent, int8_t negatedDescent,
                    std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  uint64_t recordStart = kHeaderSize + kIndexEntrySize * static_cast<uint64_t>(count);
  if (recordStart > kMaxRecordOffset) {
    setError(error, "%zu glyphs: the index alone passes the 19-bit record offset limit", count);
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (glyphs[i].codePoint > kMaxCodePoint) {
      setError(error, "code point U+%04X does not fit in 21 bits", glyphs[i].codePoint);
      return false;
    }
    // Lookups are a binary search: an index out of order or with twins would lose glyphs.
    if (i > 0 && glyphs[i].codePoint <= glyphs[i - 1].codePoint) {
      setError(error, "code point U+%04X out of ascending order or repeated", glyphs[i].codePoint);
      return false;
    }
  }

  out->resize(static_cast<size_t>(recordStart), 0);
  uint8_t* header = out->data();
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(kFontMagic >> (8 * i));
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(static_cast<uint64_t>(count) >> (8 * i));
  header[8] = static_cast<uint8_t>(ascent);
  header[9] = static_cast<uint8_t>(negatedDescent);

  std::vector<uint8_t> record;
  for (size_t i = 0; i < count; ++i) {
    uint64_t offset = out->size();
    if (offset > kMaxRecordOffset) {
      setError(error, "glyph U+%04X: record offset %llu passes the 19-bit limit (font too large)",
               glyphs[i].codePoint, static_cast<unsigned long long>(offset));
      out->clear();
      return false;
    }
    if (!encodeGlyphRecord(glyphs[i], &record, error)) {
      out->clear();
      return false;
    }
    uint64_t entry = glyphs[i].codePoint | (offset << 21);
    for (size_t b = 0; b < kIndexEntrySize; ++b)
      (*out)[kHeaderSize + kIndexEntrySize * i + b] = static_cast<uint8_t>(entry >> (8 * b));
    out->insert(out->end(), record.begin(), record.end());
  }
  return true;
}
