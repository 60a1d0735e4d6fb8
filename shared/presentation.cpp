// Presentation of the shown frame and the pacing of screen.waitVblankStart.
#include "shared/presentation.h"

#include <cstring>

#include "draw/surface.h"
#include "shared/clock.h"

std::mutex gDisplayLock;
void (*gPresentHook)() = nullptr;
void (*gPresentOverlay)(uint32_t* displayBuffer, int32_t width, int32_t height) = nullptr;

// Seconds of the last wait step, single precision as the pacing has always used.
static float gPresentationStamp = 0.0f;

void presentShownFrame() {
  const ColorWord* shown = shownFrame();
  const int32_t width = gScreen.width;
  const int32_t height = gScreen.height;
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(ColorWord);
  {
    std::lock_guard<std::mutex> guard(gDisplayLock);
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(gScreen.displayBuffer + static_cast<size_t>(row) * width,
                  shown + static_cast<size_t>(height - 1 - row) * gScreen.stride, rowBytes);
    }
    // Null in the default mode; the compatibility mode counts frames here and draws its counter.
    if (gPresentOverlay) gPresentOverlay(gScreen.displayBuffer, width, height);
  }
  if (gPresentHook) gPresentHook();
}

void flipScreen() {
  if (!gScreen.ready) return;
  presentShownFrame();
  gScreen.drawFrameSelector ^= 1;
}

void waitVblankStep() {
  presentShownFrame();
  float now = static_cast<float>(clockMilliseconds()) * 0.001f;
  if (static_cast<double>(now - gPresentationStamp) < 0.016666666666666666) sleepMilliseconds(100);
  gPresentationStamp = static_cast<float>(clockMilliseconds()) * 0.001f;
}

void copyDisplayBuffer(uint32_t* out) {
  size_t words = static_cast<size_t>(gScreen.width) * static_cast<size_t>(gScreen.height);
  std::lock_guard<std::mutex> guard(gDisplayLock);
  std::memcpy(out, gScreen.displayBuffer, words * sizeof(uint32_t));
}
