// Building bitmap font files bit by bit in tests, so exact patterns, bad offsets and short records
// can be crafted directly.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace fontbits {

// Appends fields least significant bit first, with no gaps, as the font format packs them.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t bitCount = 0;

  BitWriter& put(int64_t value, int n) {
    for (int bit = 0; bit < n; ++bit) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      if ((static_cast<uint64_t>(value) >> bit) & 1u) bytes.back() |= static_cast<uint8_t>(1u << (bitCount % 8));
      ++bitCount;
    }
    return *this;
  }
};

// Kind, field width code and the five fields of a record header, each field n bits wide.
inline BitWriter recordHeader(int kind, int n, int width, int height, int xOffset, int yOffset, int advance) {
  BitWriter writer;
  writer.put(kind, 2).put(n - 1, 3).put(width, n).put(height, n).put(xOffset, n).put(yOffset, n).put(advance, n);
  return writer;
}

// A kind-0 record: any non-zero value in coverage is one set bit.
inline std::vector<uint8_t> bitmapRecord(int n, int width, int height, int xOffset, int yOffset, int advance,
                                         const std::vector<int>& coverage) {
  BitWriter writer = recordHeader(0, n, width, height, xOffset, yOffset, advance);
  for (int value : coverage) writer.put(value ? 1 : 0, 1);
  return writer.bytes;
}

// A kind-1 record with one 4-bit code per pixel, no runs.
inline std::vector<uint8_t> levelRecord(int n, int width, int height, int xOffset, int yOffset, int advance,
                                        const std::vector<int>& coverage) {
  BitWriter writer = recordHeader(1, n, width, height, xOffset, yOffset, advance);
  for (int value : coverage) writer.put(value, 4);
  return writer.bytes;
}

inline void putIndexEntry(std::vector<uint8_t>* out, uint32_t codePoint, uint32_t offset) {
  uint64_t entry = (codePoint & 0x1FFFFFu) | static_cast<uint64_t>(offset & 0x7FFFFu) << 21;
  for (int i = 0; i < 5; ++i) out->push_back(static_cast<uint8_t>(entry >> (8 * i)));
}

inline void putHeader(std::vector<uint8_t>* out, uint32_t glyphCount, uint8_t ascentByte, uint8_t negatedDescentByte) {
  for (uint8_t b : {0x06, 0x8E, 0x82, 0xD2}) out->push_back(b);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(glyphCount >> (8 * i)));
  out->push_back(ascentByte);
  out->push_back(negatedDescentByte);
  out->push_back(0);
}

struct TestGlyph {
  uint32_t codePoint = 0;
  std::vector<uint8_t> record;
};

// A whole, valid font file: header, index and the records packed one after another.
inline std::vector<uint8_t> fontFile(uint8_t ascentByte, uint8_t negatedDescentByte, const std::vector<TestGlyph>& glyphs) {
  std::vector<uint8_t> out;
  putHeader(&out, static_cast<uint32_t>(glyphs.size()), ascentByte, negatedDescentByte);
  uint32_t offset = 11 + 5 * static_cast<uint32_t>(glyphs.size());
  for (const TestGlyph& glyph : glyphs) {
    putIndexEntry(&out, glyph.codePoint, offset);
    offset += static_cast<uint32_t>(glyph.record.size());
  }
  for (const TestGlyph& glyph : glyphs) out.insert(out.end(), glyph.record.begin(), glyph.record.end());
  return out;
}

// Writes bytes to a new file under the temporary directory and returns its path ("" on failure).
inline std::string writeTempFile(const std::vector<uint8_t>& bytes) {
  char path[] = "/tmp/morvane-font-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  close(fd);
  return done == bytes.size() ? std::string(path) : std::string();
}

}  // namespace fontbits
