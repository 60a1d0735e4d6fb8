// Fuzz target: the PNG path (libpng's simplified reader into a Surface), from memory through the
// format sniffing of loadImageFromMemory and from a file with a PNG name.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/image_load.h"
#include "fuzz/fuzz_support.h"

namespace {

void checkPicture(const Surface* surface) {
  if (!surface) return;
  checkPictureSize(surface);
  // Touch every word, so a Surface shorter than its size claims shows up under ASan.
  volatile uint32_t sum = 0;
  size_t words = static_cast<size_t>(surface->width) * static_cast<size_t>(surface->height);
  for (size_t i = 0; i < words; ++i) sum = sum + surface->pixels[i];
}

const std::string& fileName() {
  static const std::string name = "/tmp/morvane-fuzz-png-" + std::to_string(getpid()) + ".png";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One picture alive at a time: a damaged header may claim the largest size the loader allows.
  Surface* direct = loadPngFromMemory(data, size);
  checkPicture(direct);
  bool directOk = direct != nullptr;
  freeSurface(direct);
  Surface* sniffed = loadImageFromMemory(data, size);
  checkPicture(sniffed);
  freeSurface(sniffed);

  checkFileLoadAgrees(fileName(), data, size, directOk, checkPicture);
  return 0;
}
