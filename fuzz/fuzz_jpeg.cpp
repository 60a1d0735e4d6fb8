// Fuzz target: the JPEG decoder, from memory and from a file with a JPEG name. A decoded picture
// must have the header's size and be fully opaque; anything else may only fail the load.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/image_load.h"
#include "files/jpeg_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

void checkPicture(const Surface* surface) {
  if (!surface) return;
  checkPictureSize(surface);
  size_t words = static_cast<size_t>(surface->width) * static_cast<size_t>(surface->height);
  for (size_t i = 0; i < words; ++i) {
    if (surface->pixels[i] >> 24 != 0xFF) {
      std::fprintf(stderr, "JPEG pixel %zu is not opaque\n", i);
      std::abort();
    }
  }
}

// The largest picture the loader accepts (2^28 pixels) costs seconds just to allocate and paint
// black, whatever the file holds; that cost is measured apart. Here inputs claiming more than 2^22
// pixels in any frame header are passed over, so the fuzzer spends its time on the decoding paths,
// which are the same for every size.
bool claimsHugePicture(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 8 < size; ++i) {
    if (data[i] != 0xFF || data[i + 1] != 0xC0) continue;
    int64_t height = data[i + 5] << 8 | data[i + 6];
    int64_t width = data[i + 7] << 8 | data[i + 8];
    if (width * height > (int64_t{1} << 22)) return true;
  }
  return false;
}

const std::string& fileName() {
  static const std::string name = "/tmp/morvane-fuzz-jpeg-" + std::to_string(getpid()) + ".jpg";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (claimsHugePicture(data, size)) return 0;
  // One picture alive at a time: a damaged header may claim the largest size the loader allows.
  Surface* fromMemory = decodeJpegBytes(data, size);
  checkPicture(fromMemory);
  bool memoryOk = fromMemory != nullptr;
  freeSurface(fromMemory);

  checkFileLoadAgrees(fileName(), data, size, memoryOk, checkPicture);
  return 0;
}
