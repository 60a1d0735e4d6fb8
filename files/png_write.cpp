// PNG writing through libpng's simplified interface.
#include "files/png_write.h"

#include <png.h>

#include <cstring>

bool writePngFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
  if (!name || !pixels || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  int ok = png_image_write_to_file(&image, name, 0, pixels, 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}
