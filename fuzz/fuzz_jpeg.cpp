// Fuzz target: the JPEG decoder, from memory and from a file with a JPEG name, then the same with
// the compatibility mode's second decoder (libjpeg) behind it, and that decoder alone. A decoded
// picture must have the header's size and be fully opaque; anything else may only fail the load.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/compat_jpeg_fallback.h"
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
// pixels in any frame header (of every coding process, since libjpeg reads them all) are passed
// over, so the fuzzer spends its time on the decoding paths, which are the same for every size.
bool claimsHugePicture(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 8 < size; ++i) {
    const uint8_t marker = data[i + 1];
    if (data[i] != 0xFF || marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC)
      continue;
    int64_t height = data[i + 5] << 8 | data[i + 6];
    int64_t width = data[i + 7] << 8 | data[i + 8];
    if (width * height > (int64_t{1} << 22)) return true;
  }
  return false;
}

// The second decoder's report agrees with its result.
void checkFallback(const uint8_t* data, size_t size) {
  JpegFallbackReport report;
  Surface* picture = compatJpegFallback()(data, size, &report);
  checkPicture(picture);
  const bool failed = report.failure != JpegFallbackFailure::kNone;
  if (picture ? failed || picture->width != report.width || picture->height != report.height : !failed) {
    std::fprintf(stderr, "the second decoder's report disagrees with its picture\n");
    std::abort();
  }
  if (report.failure == JpegFallbackFailure::kDamaged && report.stoppedAt > size) {
    std::fprintf(stderr, "damage reported past the end\n");
    std::abort();
  }
  freeSurface(picture);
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

  if (!compatJpegFallback()) return 0;
  checkFallback(data, size);
  gJpegFallback = compatJpegFallback();
  Surface* compat = loadJpegFromMemory(data, size);
  checkPicture(compat);
  // The compatibility mode loads at least what the default mode loads.
  if (memoryOk && !compat) {
    std::fprintf(stderr, "the compatibility mode lost a picture the own decoder gave\n");
    std::abort();
  }
  const bool compatOk = compat != nullptr;
  freeSurface(compat);
  checkFileLoadAgrees(fileName(), data, size, compatOk, checkPicture);
  gJpegFallback = nullptr;
  return 0;
}
