// Presentation of the shown frame and the pacing of screen.waitVblankStart.
#include "shared/presentation.h"

#include <cstring>

#include "draw/display_rows.h"
#include "draw/surface.h"
#include "shared/clock.h"
#include "shared/compat_screen.h"
#include "shared/front_end.h"
#include "shared/mode_rules.h"

std::mutex gDisplayLock;

// gScreen.copiedFrame: a frame stops being the shown one only at a flip, which presents it first,
// so while it is still the shown frame nothing has drawn on it, and presenting it again (the flip
// right after the wait's presentation) would copy the same pixels. Whatever else writes the frames
// or the display buffer forgets it.
void forgetPresentedFrame() { gScreen.copiedFrame = nullptr; }

// Seconds of the last wait step, single precision as the pacing has always used.
static float gPresentationStamp = 0.0f;

void presentShownFrame() {
  const ColorWord* shown = shownFrame();
  const int32_t width = gScreen.width;
  const int32_t height = gScreen.height;
  bool changed = shown != gScreen.copiedFrame;
  {
    std::lock_guard<std::mutex> guard(gDisplayLock);
    if (changed) copyRowsFlipped(gScreen.displayBuffer, width, shown, gScreen.stride, width, height, 0, height);
    gScreen.copiedFrame = shown;
    // Hook: the compatibility mode counts frames here and draws its counter, after which the
    // display buffer is no longer the frame's copy; nothing in the default mode.
    if (drawFrameCounter(gScreen.displayBuffer, width, height)) {
      gScreen.copiedFrame = nullptr;
      changed = true;
    }
  }
  if (changed && gFrontEnd.pictureChanged) gFrontEnd.pictureChanged();
  if (gFrontEnd.presented) gFrontEnd.presented();
}

void flipScreen() {
  if (!gScreen.ready) return;
  presentShownFrame();
  gScreen.drawFrameSelector ^= 1;
}

// The compatibility mode's pacing, the console display's 60 Hz: frame boundaries lie every 1/60 s
// from the first step, and each step sleeps until the first boundary after the previous step's that
// is not already past, so a pass that overruns a frame waits for the following one, as on the
// console. Boundaries are counted, not added up, so nothing drifts. Script thread only.
static bool gPacingStarted = false;
static int64_t gPacingOrigin = 0;  // microseconds
static int64_t gPacingFrames = 0;  // boundaries from the origin to the previous step's

static void paceToDisplayRate() {
  constexpr int64_t kMicroseconds = 1000000, kRate = 60;
  const int64_t now = clockMicroseconds();
  if (!gPacingStarted) {
    gPacingStarted = true;
    gPacingOrigin = now;
    gPacingFrames = 0;
  }
  // The first boundary at or after now, and at least the one after the previous step's.
  const int64_t reached = ((now - gPacingOrigin) * kRate + kMicroseconds - 1) / kMicroseconds;
  gPacingFrames = reached > gPacingFrames ? reached : gPacingFrames + 1;
  sleepUntilMicroseconds(gPacingOrigin + gPacingFrames * kMicroseconds / kRate);
}

void waitVblankStep() {
  presentShownFrame();
  // Hook: the compatibility mode paces to 60 Hz here instead of the 100 ms pause below.
  if (gModeRules.paceToDisplayRate) return paceToDisplayRate();
  float now = static_cast<float>(clockMilliseconds()) * 0.001f;
  if (static_cast<double>(now - gPresentationStamp) < 0.016666666666666666) sleepMilliseconds(100);
  gPresentationStamp = static_cast<float>(clockMilliseconds()) * 0.001f;
}

void copyDisplayBuffer(uint32_t* out) {
  size_t words = static_cast<size_t>(gScreen.width) * static_cast<size_t>(gScreen.height);
  std::lock_guard<std::mutex> guard(gDisplayLock);
  std::memcpy(out, gScreen.displayBuffer, words * sizeof(uint32_t));
}

void updateFromDisplayBuffer(uint32_t* out, int32_t* first, int32_t* end) {
  const size_t rowWords = static_cast<size_t>(gScreen.width);
  const size_t rowBytes = rowWords * sizeof(uint32_t);
  int32_t low = gScreen.height, high = 0;
  std::lock_guard<std::mutex> guard(gDisplayLock);
  for (int32_t row = 0; row < gScreen.height; ++row) {
    uint32_t* copy = out + static_cast<size_t>(row) * rowWords;
    const uint32_t* shown = gScreen.displayBuffer + static_cast<size_t>(row) * rowWords;
    if (std::memcmp(copy, shown, rowBytes) == 0) continue;
    std::memcpy(copy, shown, rowBytes);
    if (row < low) low = row;
    high = row + 1;
  }
  *first = low < high ? low : 0;
  *end = low < high ? high : 0;
}

void writeDisplayBuffer(const uint32_t* in) {
  size_t words = static_cast<size_t>(gScreen.width) * static_cast<size_t>(gScreen.height);
  forgetPresentedFrame();
  {
    std::lock_guard<std::mutex> guard(gDisplayLock);
    std::memcpy(gScreen.displayBuffer, in, words * sizeof(uint32_t));
  }
  // The window draws only what it is told is new.
  if (gFrontEnd.pictureChanged) gFrontEnd.pictureChanged();
}
