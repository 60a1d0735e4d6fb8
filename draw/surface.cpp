// Surfaces and the screen's frame store.
#include "draw/surface.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

ScreenState gScreen;

namespace {

// A photograph's pixels are written once, soon after allocation, and on a virtual machine the
// first touch of every 4 KiB page is expensive: a 4000 x 3000 picture spent most of its decode in
// page faults. Large blocks are offered transparent huge pages before anything touches them. It
// is advice only: the contents are unchanged, and a system without huge pages ignores it.
void adviseHugePages(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (bytes < 2 * kHugePage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

Surface* createSurface(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  Surface* surface = static_cast<Surface*>(std::calloc(1, sizeof(Surface)));
  if (!surface) return nullptr;
  surface->pixels = static_cast<ColorWord*>(
      std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(ColorWord)));
  if (!surface->pixels) {
    std::free(surface);
    return nullptr;
  }
  adviseHugePages(surface->pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(ColorWord));
  surface->stride = width;
  surface->rows = height;
  surface->width = width;
  surface->height = height;
  return surface;
}

void freeSurface(Surface* surface) {
  if (!surface) return;
  std::free(surface->pixels);
  std::free(surface);
}

bool initScreenState(int32_t width, int32_t height) {
  std::free(gScreen.frameStore);
  std::free(gScreen.displayBuffer);
  gScreen = ScreenState{};
  size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
  gScreen.frameStore = static_cast<ColorWord*>(std::calloc(2 * words, sizeof(ColorWord)));
  gScreen.displayBuffer = static_cast<ColorWord*>(std::calloc(words, sizeof(ColorWord)));
  if (!gScreen.frameStore || !gScreen.displayBuffer) return false;
  gScreen.width = width;
  gScreen.height = height;
  gScreen.stride = width;
  gScreen.drawFrameSelector = 0;
  gScreen.ready = 1;
  return true;
}

ColorWord* shownFrame() {
  size_t frameWords = static_cast<size_t>(gScreen.stride) * static_cast<size_t>(gScreen.height);
  return gScreen.drawFrameSelector == 1 ? gScreen.frameStore + frameWords : gScreen.frameStore;
}
