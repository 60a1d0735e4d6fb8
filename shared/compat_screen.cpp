// The compatibility mode's frame counter and dialog pictures, on the display buffer.
#include "shared/compat_screen.h"

#include <mutex>

#include "draw/display_rows.h"
#include "draw/frame_rate_box.h"
#include "shared/front_end.h"
#include "shared/presentation.h"

namespace {

// Read and written on the script thread only: presentations run there.
bool gCounterInstalled = false;
// Counts presentations made while the counter is installed, drawn on or not, so the figure
// measures frames shown rather than requests.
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
bool frameCounterInstalled() { return gCounterInstalled; }
void removeFrameCounter() { gCounterInstalled = false; }

bool drawFrameCounter(uint32_t* displayBuffer, int32_t width, int32_t height) {
  if (!gCounterInstalled) return false;
  ++gPresentations;
  if (!gCounterWanted) return false;
  // One request pays for one drawing, so a script that wants the counter on each frame has to ask
  // before each.
  gCounterWanted = false;
  drawFrameRateBox(displayBuffer, width, height, 0, 0, gFigure, kCounterInk, kCounterBack);
  return true;
}

void requestFrameCounter(int64_t nowMilliseconds) {
  gCounterWanted = true;
  // The first request only sets the starting point of the measurement, so the figure stays 0 until
  // a later one.
  if (!gMeasured) {
    gMeasured = true;
  } else if (nowMilliseconds - gSampleTime >= 1000) {
    const int64_t frames = gPresentations - gSamplePresentations;
    // Adding half the interval rounds to nearest: 119 presentations in 2000 ms give (119000 +
    // 1000) / 2000 = 60, where plain division would give 59.
    gFigure = static_cast<int32_t>((frames * 1000 + (nowMilliseconds - gSampleTime) / 2) / (nowMilliseconds - gSampleTime));
  } else {
    // Leaving the sample alone lets the interval grow to a full second; moving it here would keep
    // frequent requests from ever finishing a measurement.
    return;
  }
  gSampleTime = nowMilliseconds;
  gSamplePresentations = gPresentations;
}

int32_t frameCounterFigure() { return gFigure; }

void readPresentedPicture(Surface* out) {
  const int32_t width = gScreen.width, height = gScreen.height;
  std::lock_guard<std::mutex> guard(gDisplayLock);
  copyRowsFlipped(out->pixels, out->stride, gScreen.displayBuffer, width, width, height, 0, height);
}

void presentPicture(const Surface* picture) {
  const int32_t width = gScreen.width, height = gScreen.height;
  // Without this, presentShownFrame could take the game's frame for already copied and leave the
  // dialog's picture up.
  forgetPresentedFrame();
  {
    std::lock_guard<std::mutex> guard(gDisplayLock);
    copyRowsFlipped(gScreen.displayBuffer, width, picture->pixels, picture->stride, width, height, 0, height);
  }
  // Called after the lock is released, since the thread this wakes takes gDisplayLock to fetch the
  // picture.
  if (gFrontEnd.pictureChanged) gFrontEnd.pictureChanged();
  if (gFrontEnd.presented) gFrontEnd.presented();
}
