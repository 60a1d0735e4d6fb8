// Owns one LoadedFont for the length of a test, whatever the load returned.
#pragma once
#include <cstdint>
#include <vector>

#include "files/font_file.h"

struct FontHolder {
  LoadedFont* font = allocLoadedFont();
  bool loaded = false;
  explicit FontHolder(const std::vector<uint8_t>& bytes) { loaded = loadFontBytes(bytes.data(), bytes.size(), font); }
  ~FontHolder() { freeLoadedFont(font); }
  FontHolder(const FontHolder&) = delete;
  FontHolder& operator=(const FontHolder&) = delete;
};
