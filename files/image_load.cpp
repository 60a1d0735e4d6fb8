// Image files into Surfaces: PNG through libpng's simplified reader, JPEG through the program's own
// decoder. Both read the whole file into memory first, so files and strings share one path.
#include "files/image_load.h"

#include <png.h>
#include <zlib.h>

#include <climits>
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

// libpng's simplified reader (1.6.39 at least) puts the pixels of interlaced 16-bit images in the
// wrong places when it scales them to 8 bits. Such a file is rewritten in memory without
// interlacing: the same chunks and samples, one new IDAT. Returns a malloc'd copy or nullptr.
bool isInterlaced16Bit(const uint8_t* bytes, size_t size) {
  return size >= 29 && std::memcmp(bytes + 12, "IHDR", 4) == 0 && bytes[24] == 16 && bytes[28] == 1;
}

struct MemoryInput {
  const uint8_t* bytes;
  size_t size;
  size_t position;
};

void readFromMemory(png_structp png, png_bytep destination, size_t length) {
  MemoryInput* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->position) png_error(png, "read past the end");
  std::memcpy(destination, in->bytes + in->position, length);
  in->position += length;
}

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void appendChunk(uint8_t* out, size_t* used, const char* type, const uint8_t* data, uint32_t length) {
  uint8_t* p = out + *used;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  std::memcpy(p + 4, type, 4);
  if (length) std::memcpy(p + 8, data, length);
  uLong crc = crc32(0, p + 4, 4 + length);
  for (int i = 0; i < 4; ++i) p[8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  *used += 12 + static_cast<size_t>(length);
}

// Plain C data only between setjmp and the library calls: a libpng error is a longjmp.
uint8_t* deinterlacedCopy(const uint8_t* bytes, size_t size, size_t* copySize) {
  MemoryInput in{bytes, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  uint8_t* volatile filtered = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(filtered);
    std::free(rows);
    return nullptr;
  }
  png_set_read_fn(png, &in, readFromMemory);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!imageSizeAllowed(width, height)) png_error(png, "too large");
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  size_t filteredSize = (rowBytes + 1) * height;
  filtered = static_cast<uint8_t*>(std::calloc(filteredSize, 1));
  rows = static_cast<png_bytep*>(std::malloc(height * sizeof(png_bytep)));
  if (!filtered || !rows) png_error(png, "out of memory");
  // Each row follows its filter-type byte 0 (none).
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = filtered + y * (rowBytes + 1) + 1;
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);

  uLongf compressedSize = compressBound(static_cast<uLong>(filteredSize));
  uint8_t* out = compressedSize <= 0x7FFFFFFF ? static_cast<uint8_t*>(std::malloc(size + compressedSize + 12)) : nullptr;
  uint8_t* compressed = out ? static_cast<uint8_t*>(std::malloc(compressedSize)) : nullptr;
  bool ok = compressed && compress(compressed, &compressedSize, filtered, static_cast<uLong>(filteredSize)) == Z_OK;
  std::free(filtered);
  size_t used = 8;
  if (ok) std::memcpy(out, bytes, 8);
  bool dataWritten = false;
  for (size_t p = 8; ok && p + 12 <= size;) {
    uint32_t length = bigEndian32(bytes + p);
    if (length > size - p - 12) break;
    const char* type = reinterpret_cast<const char*>(bytes + p + 4);
    const uint8_t* data = bytes + p + 8;
    if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
      uint8_t header[13];
      std::memcpy(header, data, 13);
      header[12] = 0;
      appendChunk(out, &used, "IHDR", header, 13);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!dataWritten) appendChunk(out, &used, "IDAT", compressed, static_cast<uint32_t>(compressedSize));
      dataWritten = true;
    } else {
      std::memcpy(out + used, bytes + p, 12 + static_cast<size_t>(length));
      used += 12 + static_cast<size_t>(length);
    }
    p += 12 + static_cast<size_t>(length);
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  std::free(compressed);
  if (!ok || !dataWritten) {
    std::free(out);
    return nullptr;
  }
  *copySize = used;
  return out;
}

}  // namespace

bool imageSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX && width * height <= kMaxImagePixels;
}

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
  if (isInterlaced16Bit(bytes, size)) {
    size_t copySize = 0;
    uint8_t* copy = deinterlacedCopy(bytes, size, &copySize);
    if (!copy) return nullptr;
    Surface* surface = loadPngFromMemory(copy, copySize);
    std::free(copy);
    return surface;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  Surface* surface = nullptr;
  if (imageSizeAllowed(image.width, image.height))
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
