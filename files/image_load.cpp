// Image files into Surfaces: PNG through libpng's simplified reader, JPEG through the program's own
// decoder. Both read the whole file into memory first, so files and strings share one path.
#include "files/image_load.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/jpeg_decoder.h"

namespace {

// The file's bytes in a malloc'd block (one spare byte, so an empty file still has a block), or
// false. Read in growing chunks, so names that are not regular files fail instead of misreporting
// their size.
bool readWholeFile(const char* name, uint8_t** bytes, size_t* size) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) return false;
  size_t capacity = 1 << 16;
  size_t used = 0;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity));
  bool ok = block != nullptr;
  while (ok) {
    if (used == capacity) {
      uint8_t* larger = capacity <= SIZE_MAX / 2 ? static_cast<uint8_t*>(std::realloc(block, capacity * 2)) : nullptr;
      if (!larger) {
        ok = false;
        break;
      }
      block = larger;
      capacity *= 2;
    }
    size_t got = std::fread(block + used, 1, capacity - used, file);
    used += got;
    if (got == 0) {
      ok = !std::ferror(file);
      break;
    }
  }
  std::fclose(file);
  if (!ok) {
    std::free(block);
    return false;
  }
  *bytes = block;
  *size = used;
  return true;
}

bool startsWith(const uint8_t* bytes, size_t size, const uint8_t* prefix, size_t prefixSize) {
  return size >= prefixSize && std::memcmp(bytes, prefix, prefixSize) == 0;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegStart[2] = {0xFF, 0xD8};

}  // namespace

bool isJpegName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  auto equalsIgnoringCase = [](const char* text, const char* lower) {
    for (; *text && *lower; ++text, ++lower) {
      char c = *text;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != *lower) return false;
    }
    return *text == 0 && *lower == 0;
  };
  return equalsIgnoringCase(dot, ".jpg") || equalsIgnoringCase(dot, ".jpeg");
}

Surface* loadPngFromMemory(const uint8_t* bytes, size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  int64_t pixels = static_cast<int64_t>(image.width) * static_cast<int64_t>(image.height);
  Surface* surface = nullptr;
  if (pixels > 0 && pixels <= kMaxImagePixels)
    surface = createSurface(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  if (!surface) {
    png_image_free(&image);
    return nullptr;
  }
  // The library's RGBA bytes are exactly colour words, so it writes them straight into the
  // Surface: one copy of each pixel.
  if (!png_image_finish_read(&image, nullptr, surface->pixels, 0, nullptr)) {
    png_image_free(&image);
    freeSurface(surface);
    return nullptr;
  }
  png_image_free(&image);
  return surface;
}

Surface* loadPngFile(const char* name) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!readWholeFile(name, &bytes, &size)) return nullptr;
  Surface* surface = loadPngFromMemory(bytes, size);
  std::free(bytes);
  return surface;
}

Surface* loadJpegFile(const char* name) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!readWholeFile(name, &bytes, &size)) return nullptr;
  Surface* surface = decodeJpegBytes(bytes, size);
  std::free(bytes);
  return surface;
}

Surface* loadImageFile(const char* name) {
  return isJpegName(name) ? loadJpegFile(name) : loadPngFile(name);
}

Surface* loadImageFromMemory(const uint8_t* bytes, size_t size) {
  if (!bytes) return nullptr;
  if (startsWith(bytes, size, kPngSignature, sizeof kPngSignature)) return loadPngFromMemory(bytes, size);
  if (startsWith(bytes, size, kJpegStart, sizeof kJpegStart)) return decodeJpegBytes(bytes, size);
  return nullptr;
}
