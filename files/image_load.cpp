// Image files into Surfaces: PNG through libpng (its simplified reader up to 8 bits a sample),
// JPEG through the program's own decoder (and, in the compatibility mode, a second one for the
// kinds it refuses). Both read the whole file into memory first, so files and strings share one
// path.
#include "files/image_load.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/file_signatures.h"
#include "files/jpeg_decoder.h"
#include "files/whole_file.h"

namespace {

// Beyond the stored size of the largest picture the loaders accept (2^28 pixels of 16-bit RGBA
// stored without compression take 2 GiB); a larger file is refused without being read to its end.
constexpr size_t kMaxImageFileBytes = static_cast<size_t>(std::min<uint64_t>(uint64_t{1} << 32, SIZE_MAX));

// The simplified reader takes 16-bit samples as linear light and gamma-encodes them on the way to
// 8 bits (0x8080 becomes 186), and misplaces the pixels of interlaced ones. A 16-bit picture must
// look like its samples' high bytes, so those files go through the full interface instead.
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

// Silent like the simplified reader: the caller reports a file that does not load.
[[noreturn]] void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// Plain C data only between setjmp and the library calls: a libpng error is a longjmp.
Surface* loadPng16(const uint8_t* bytes, size_t size) {
  MemoryInput in{bytes, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  Surface* volatile surface = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    freeSurface(surface);
    return nullptr;
  }
  png_set_read_fn(png, &in, readFromMemory);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!imageSizeAllowed(width, height)) png_error(png, "too large");
  // No gamma handling is asked for, so stripping keeps the high byte unchanged. The transparent
  // colour of a tRNS chunk is matched before stripping, against all 16 bits.
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "not RGBA");
  surface = createSurface(static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (!surface) png_error(png, "out of memory");
  // Each pass fills in only its own pixels of a row, so the rows of the Surface serve every pass.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(surface->pixels + size_t{y} * width), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return surface;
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
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    png_image_free(&image);
    return nullptr;
  }
  // The header reads as linear exactly when its samples have 16 bits.
  if (image.format & PNG_FORMAT_FLAG_LINEAR) {
    png_image_free(&image);
    return loadPng16(bytes, size);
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

// Files and strings share one path per format: the file's bytes are read, then decoded from memory.
static Surface* loadFileWith(const char* name, Surface* (*decode)(const uint8_t*, size_t)) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!readWholeFile(name, kMaxImageFileBytes, &bytes, &size)) return nullptr;
  Surface* surface = decode(bytes, size);
  std::free(bytes);
  return surface;
}

Surface* loadPngFile(const char* name) { return loadFileWith(name, loadPngFromMemory); }

JpegFallbackDecoder gJpegFallback = nullptr;

Surface* loadJpegFromMemory(const uint8_t* bytes, size_t size) {
  JpegDecoder* decoder = new (std::nothrow) JpegDecoder();
  if (!decoder) return nullptr;
  decoder->file.bytes = bytes;
  decoder->file.size = bytes ? size : 0;
  const bool failed = decodeJpeg(decoder) != 0;
  Surface* own = decoder->output;
  delete decoder;
  if (!failed || !gJpegFallback || !bytes) return own;
  // The own decoder stops at what it does not read (another coding, other components, restart
  // markers), sometimes after a part of the picture. The second decoder's picture replaces that
  // part only when it read the whole file soundly: on a file damaged for both, the loaders agree.
  JpegFallbackReport report;
  Surface* other = gJpegFallback(bytes, size, &report);
  if (!other) return own;
  if (own && report.warnings > 0) {
    freeSurface(other);
    return own;
  }
  freeSurface(own);
  return other;
}

Surface* loadJpegFile(const char* name) { return loadFileWith(name, loadJpegFromMemory); }

Surface* loadImageFile(const char* name) {
  return isJpegName(name) ? loadJpegFile(name) : loadPngFile(name);
}

Surface* loadImageFromMemory(const uint8_t* bytes, size_t size) {
  if (!bytes) return nullptr;
  if (hasPngSignature(bytes, size)) return loadPngFromMemory(bytes, size);
  if (hasJpegSignature(bytes, size)) return loadJpegFromMemory(bytes, size);
  return nullptr;
}
