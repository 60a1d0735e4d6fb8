// Outline font files for tests and benchmarks: a bundled face read whole, and a damaged copy of it
// whose glyphs are many times larger than their advances, as a broken or hostile font can make them.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/truetype_font.h"
#include "files/whole_file.h"

namespace outlineface {

// The bytes of a bundled face; empty when the faces are not beside the program.
inline std::vector<uint8_t> bundledBytes(BundledFace face) {
  const std::string path = bundledFacesFolder() + "/" + bundledFaceFile(face);
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (bundledFacesFolder().empty() || !readWholeFile(path.c_str(), kMaxTrueTypeFileBytes, &bytes, &size)) return {};
  std::vector<uint8_t> copy(bytes, bytes + size);
  std::free(bytes);
  return copy;
}

// A font on a malloc'd copy of the first size bytes, as openTrueTypeBytes takes them.
inline TrueTypeFont* open(const std::vector<uint8_t>& bytes, size_t size) {
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (!block) return nullptr;
  if (size > 0) std::memcpy(block, bytes.data(), size);
  return openTrueTypeBytes(block, size);
}
inline TrueTypeFont* open(const std::vector<uint8_t>& bytes) { return open(bytes, bytes.size()); }

inline uint32_t read32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
inline uint16_t read16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
inline void write16(std::vector<uint8_t>* b, size_t at, uint16_t value) {
  (*b)[at] = static_cast<uint8_t>(value >> 8);
  (*b)[at + 1] = static_cast<uint8_t>(value);
}

// Where the table tag starts and how long it is; false when the file has no such table in bounds.
inline bool findTable(const std::vector<uint8_t>& b, const char* tag, size_t* offset, size_t* length) {
  if (b.size() < 12) return false;
  const size_t tables = read16(b, 4);
  for (size_t i = 0; i < tables && 12 + 16 * i + 16 <= b.size(); ++i) {
    const size_t record = 12 + 16 * i;
    if (std::memcmp(&b[record], tag, 4) != 0) continue;
    *offset = read32(b, record + 8);
    *length = read32(b, record + 12);
    return *offset <= b.size() && *length <= b.size() - *offset;
  }
  return false;
}

// The face with its em made factor times smaller and every advance with it: the pen moves as
// before, but every outline is drawn factor times larger, so at 60 pixels a letter of a healthy
// face becomes over a thousand pixels tall. Empty when the tables it changes are missing.
inline std::vector<uint8_t> inflateGlyphs(std::vector<uint8_t> bytes, int factor) {
  size_t head = 0, headLength = 0, hhea = 0, hheaLength = 0, hmtx = 0, hmtxLength = 0;
  if (!findTable(bytes, "head", &head, &headLength) || headLength < 20 ||
      !findTable(bytes, "hhea", &hhea, &hheaLength) || hheaLength < 36 ||
      !findTable(bytes, "hmtx", &hmtx, &hmtxLength)) {
    return {};
  }
  write16(&bytes, head + 18, static_cast<uint16_t>(read16(bytes, head + 18) / factor));
  const size_t metrics = read16(bytes, hhea + 34);
  for (size_t i = 0; i < metrics && 4 * i + 2 <= hmtxLength; ++i) {
    write16(&bytes, hmtx + 4 * i, static_cast<uint16_t>(read16(bytes, hmtx + 4 * i) / factor));
  }
  return bytes;
}

}  // namespace outlineface
