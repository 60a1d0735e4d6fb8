// Surfaces and the screen's frame store.
#include "draw/surface.h"

#include <cstdlib>
#include <cstring>

ScreenState gScreen;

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
