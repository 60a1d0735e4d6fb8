// Small surfaces for drawing tests: owned storage, an optional padded stride whose extra words
// hold a sentinel nothing may touch, and a text picture of the contents for whole-surface checks.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "draw/surface.h"

namespace drawtest {

constexpr ColorWord kPadding = 0xDEADBEEFu;

struct TestSurface {
  std::vector<ColorWord> words;
  Surface surface;

  TestSurface(int32_t width, int32_t height, int32_t stride = 0, ColorWord fill = 0) {
    if (stride == 0) stride = width;
    words.assign(static_cast<size_t>(stride) * height, kPadding);
    surface.stride = stride;
    surface.rows = height;
    surface.width = width;
    surface.height = height;
    surface.pixels = words.data();
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) at(x, y) = fill;
  }
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;

  ColorWord& at(int32_t x, int32_t y) { return words[static_cast<size_t>(y) * surface.stride + x]; }
  ColorWord at(int32_t x, int32_t y) const { return words[static_cast<size_t>(y) * surface.stride + x]; }

  // Every visible word distinct and opaque, so a misplaced copy shows.
  void fillNumbered(ColorWord base = 0xFF000000u) {
    for (int32_t y = 0; y < surface.height; ++y)
      for (int32_t x = 0; x < surface.width; ++x) at(x, y) = base | static_cast<ColorWord>(y << 12 | x);
  }

  bool paddingIntact() const {
    for (int32_t y = 0; y < surface.height; ++y)
      for (int32_t x = surface.width; x < surface.stride; ++x)
        if (at(x, y) != kPadding) return false;
    return true;
  }
};

// One character per pixel, rows separated by newlines; words missing from the legend show as '?'.
inline std::string picture(const ColorWord* pixels, int32_t stride, int32_t width, int32_t height,
                           const std::map<ColorWord, char>& legend) {
  std::string out;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      auto found = legend.find(pixels[static_cast<size_t>(y) * stride + x]);
      out += found == legend.end() ? '?' : found->second;
    }
    out += '\n';
  }
  return out;
}

inline std::string picture(const TestSurface& s, const std::map<ColorWord, char>& legend) {
  return picture(s.surface.pixels, s.surface.stride, s.surface.width, s.surface.height, legend);
}

// Joins picture rows written one per string in a test table.
inline std::string rows(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) (out += line) += '\n';
  return out;
}

// The blend as stated: each product divided by 256 and truncated before the sum; alpha adds.
inline ColorWord referenceBlend(ColorWord s, ColorWord d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  ColorWord out = std::min<uint32_t>(255, a + (d >> 24)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, dc * (255 - a) / 256 + sc * a / 256) << shift;
  }
  return out;
}

// The screen blend of the compatibility mode: alpha 0 keeps the target, otherwise the blend above
// with the alpha made opaque.
inline ColorWord referenceScreenBlend(ColorWord s, ColorWord d) {
  if ((s >> 24) == 0) return d;
  return referenceBlend(s, d) | 0xFF000000u;
}

}  // namespace drawtest
