// Test fixtures for the JPEG decoder: a tiny hand encoder for exact cases, and the real encoder
// and reference decoder (cjpeg, djpeg) for whole pictures.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace jpegtest {

inline std::string word16(int v) { return std::string{static_cast<char>(v >> 8 & 255), static_cast<char>(v & 255)}; }

// A marker segment: the marker, a length counting itself, the body.
inline std::string segment(int marker, const std::string& body) {
  return std::string{'\xFF', static_cast<char>(marker)} + word16(static_cast<int>(body.size()) + 2) + body;
}

inline const std::string kSoi = "\xFF\xD8";
inline const std::string kEoi = "\xFF\xD9";

// One quantisation table segment, every entry the same.
inline std::string dqt(int number, int value = 1) {
  return segment(0xDB, std::string(1, static_cast<char>(number)) + std::string(64, static_cast<char>(value)));
}

// A Huffman table in which every symbol 0..254 is its own 8-bit code: with it the hand encoder
// writes any symbol as one byte.
inline std::string byteCodeTableBody(int tableClass, int number) {
  std::string body(1, static_cast<char>(tableClass << 4 | number));
  std::string counts(16, '\0');
  counts[7] = static_cast<char>(255);
  body += counts;
  for (int v = 0; v < 255; ++v) body += static_cast<char>(v);
  return body;
}
inline std::string dhtByteCodes(int tableClass, int number) {
  return segment(0xC4, byteCodeTableBody(tableClass, number));
}

// Baseline frame header with three components; chroma 1x1, luma h x v.
inline std::string sof(int width, int height, int h = 1, int v = 1, int precision = 8) {
  std::string body{static_cast<char>(precision)};
  body += word16(height) + word16(width) + "\x03";
  body += std::string{1, static_cast<char>(h << 4 | v), 0};
  body += std::string{2, 0x11, 0} + std::string{3, 0x11, 0};
  return segment(0xC0, body);
}

// Scan header: every component uses DC table 0 and AC table 0.
inline std::string sos() { return segment(0xDA, std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10)); }

// Entropy-coded bits with 0xFF stuffing.
struct BitWriter {
  std::string bytes;
  uint32_t pending = 0;
  int count = 0;
  void put(uint32_t bits, int n) {
    for (int i = n - 1; i >= 0; --i) {
      pending = pending << 1 | (bits >> i & 1);
      if (++count == 8) {
        bytes += static_cast<char>(pending);
        if (pending == 0xFF) bytes += '\0';
        pending = 0;
        count = 0;
      }
    }
  }
  // Pads the last byte with 1 bits, as encoders do before a marker.
  void flush() {
    while (count != 0) put(1, 1);
  }
};

inline int category(int v) {
  int magnitude = v < 0 ? -v : v;
  int s = 0;
  while (magnitude) {
    ++s;
    magnitude >>= 1;
  }
  return s;
}

inline void putValue(BitWriter& w, int v, int s) {
  if (s) w.put(static_cast<uint32_t>(v < 0 ? v + (1 << s) - 1 : v), s);
}

// One block with the byte-code tables: DC difference, then (run, value) pairs, then end of block.
inline void putBlock(BitWriter& w, int dcDiff, const std::vector<std::pair<int, int>>& ac = {}) {
  int s = category(dcDiff);
  w.put(static_cast<uint32_t>(s), 8);
  putValue(w, dcDiff, s);
  for (auto [run, value] : ac) {
    int size = category(value);
    w.put(static_cast<uint32_t>(run << 4 | size), 8);
    putValue(w, value, size);
  }
  w.put(0, 8);
}

// DC value (quantiser 1) whose block decodes to the flat sample level.
inline int dcForLevel(int level) { return (level - 128) * 8; }

// The tables and headers every hand-made file shares, up to and including the scan header.
inline std::string header(int width, int height, int h = 1, int v = 1) {
  return kSoi + dqt(0) + sof(width, height, h, v) + dhtByteCodes(0, 0) + dhtByteCodes(1, 0) + sos();
}

inline bool haveTool(const char* name) {
  std::string command = std::string("command -v ") + name + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::string readFile(const std::string& name) {
  std::string bytes;
  if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// A deterministic test photograph: gradients, hard edges and a little noise, so every part of the
// transform and both chroma channels matter.
inline RgbPicture makePicture(int width, int height) {
  RgbPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      int noise = static_cast<int>(seed >> 28) - 8;
      uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      bool square = ((x / 12) + (y / 12)) % 2 == 0;
      px[0] = static_cast<uint8_t>(std::clamp(x * 255 / std::max(width - 1, 1) + noise, 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(y * 255 / std::max(height - 1, 1) - noise, 0, 255));
      px[2] = static_cast<uint8_t>(square ? 220 : 30);
    }
  return p;
}

inline void writePpm(const std::string& name, const RgbPicture& p) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
  std::fclose(f);
}

inline RgbPicture readPpm(const std::string& name) {
  RgbPicture p;
  std::string bytes = readFile(name);
  int maxValue = 0;
  int offset = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &offset) != 3) return {};
  ++offset;  // the one white-space byte after the maximum value
  size_t size = static_cast<size_t>(p.width) * p.height * 3;
  if (bytes.size() < offset + size) return {};
  p.rgb.assign(bytes.begin() + offset, bytes.begin() + offset + static_cast<long>(size));
  return p;
}

inline int run(const std::string& command) { return std::system((command + " 2> /dev/null").c_str()); }

}  // namespace jpegtest
