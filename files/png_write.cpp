// PNG writing through libpng, tuned for speed: the headless runner may save every frame of a run,
// so a 480 x 272 frame has to cost a few milliseconds.
#include "files/png_write.h"

#include <png.h>

#include <cstddef>
#include <cstdio>

namespace {

// Deflate level 1, every row filtered by "up". Measured on 480 x 272 frames: the library's defaults
// (level 6, a filter chosen per row) took five to ten times as long. Without a filter, flat game
// frames saved about as fast, but a photo background took twice the time and made files 60% larger;
// the other filters cost more and saved little.
constexpr int kCompressionLevel = 1;

void ignoreWarning(png_structp, png_const_charp) {}

[[noreturn]] void failWrite(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng reports errors with longjmp back to the setjmp below: no object with a destructor may be
// alive in this function, and nothing set after setjmp is read on the error path.
bool writeRows(std::FILE* file, const uint32_t* pixels, int32_t width, int32_t height, bool opaque) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failWrite, ignoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // Colour words are red, green, blue, alpha in memory: the alpha byte is a filler to drop.
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int32_t row = 0; row < height; ++row) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(row) * width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writeFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height, bool opaque) {
  if (!name || !pixels || width <= 0 || height <= 0) return false;
  std::FILE* file = std::fopen(name, "wb");
  if (!file) return false;
  bool ok = writeRows(file, pixels, width, height, opaque);
  if (std::fclose(file) != 0) ok = false;
  if (!ok) std::remove(name);
  return ok;
}

}  // namespace

bool writePngFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
  return writeFile(name, pixels, width, height, false);
}

bool writeOpaquePngFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
  return writeFile(name, pixels, width, height, true);
}
