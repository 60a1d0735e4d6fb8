// The compatibility mode's frame counter and dialog pictures, on the display buffer.
#include "shared/compat_screen.h"

#include <cstring>
#include <mutex>

#include "draw/frame_rate_box.h"
#include "shared/front_end.h"
#include "shared/presentation.h"

namespace {

// Read and written on the script thread only: presentations run there.
bool gCounterInstalled = false;
int64_t gPresentations = 0;
bool gCounterWanted = false;
bool gMeasured = false;
int64_t gSampleTime = 0;
int64_t gSamplePresentations = 0;
int32_t gFigure = 0;

constexpr ColorWord kCounterBack = 0xFF000000;
constexpr ColorWord kCounterInk = 0xFF00FFFF;  // yellow

}  // namespace

void installFrameCounter() { gCounterInstalled = true; }

bool drawFrameCounter(uint32_t* displayBuffer, int32_t width, int32_t height) {
  if (!gCounterInstalled) return false;
  ++gPresentations;
  if (!gCounterWanted) return false;
  gCounterWanted = false;
  drawFrameRateBox(displayBuffer, width, height, 0, 0, gFigure, kCounterInk, kCounterBack);
  return true;
}

void requestFrameCounter(int64_t nowMilliseconds) {
  gCounterWanted = true;
  if (!gMeasured) {
    gMeasured = true;
  } else if (nowMilliseconds - gSampleTime >= 1000) {
    const int64_t frames = gPresentations - gSamplePresentations;
    gFigure = static_cast<int32_t>((frames * 1000 + (nowMilliseconds - gSampleTime) / 2) / (nowMilliseconds - gSampleTime));
  } else {
    return;
  }
  gSampleTime = nowMilliseconds;
  gSamplePresentations = gPresentations;
}

int32_t frameCounterFigure() { return gFigure; }

void readPresentedPicture(Surface* out) {
  const int32_t width = gScreen.width, height = gScreen.height;
  std::lock_guard<std::mutex> guard(gDisplayLock);
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(out->pixels + static_cast<size_t>(row) * out->stride,
                gScreen.displayBuffer + static_cast<size_t>(height - 1 - row) * width,
                static_cast<size_t>(width) * sizeof(ColorWord));
  }
}

void presentPicture(const Surface* picture) {
  const int32_t width = gScreen.width, height = gScreen.height;
  forgetPresentedFrame();
  {
    std::lock_guard<std::mutex> guard(gDisplayLock);
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(gScreen.displayBuffer + static_cast<size_t>(row) * width,
                  picture->pixels + static_cast<size_t>(height - 1 - row) * picture->stride,
                  static_cast<size_t>(width) * sizeof(ColorWord));
    }
  }
  if (gFrontEnd.pictureChanged) gFrontEnd.pictureChanged();
  if (gFrontEnd.presented) gFrontEnd.presented();
}
