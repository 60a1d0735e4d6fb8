// Pixel stores: the Surface behind every Image, and the screen's two frames and display buffer.
#pragma once
#include <cstddef>
#include <cstdint>

// A colour word: bytes in memory red, green, blue, alpha; as an integer a<<24 | b<<16 | g<<8 | r.
using ColorWord = uint32_t;

struct Surface {
  int32_t stride = 0;           // words from one row to the next
  int32_t rows = 0;             // rows in pixels; only sizes the block
  int32_t width = 0;
  int32_t height = 0;
  ColorWord* pixels = nullptr;  // owned, stride * rows words
};

// Written once by start-up before the script thread exists; the frames and the selector
// belong to the script thread afterwards. The display buffer is shared with the window
// thread only through host/presentation.
struct ScreenState {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  ColorWord* frameStore = nullptr;     // two frames of stride * height words
  int32_t drawFrameSelector = 0;       // 0: draw into frame 1, 1: draw into frame 0
  ColorWord* displayBuffer = nullptr;  // width * height words, bottom row first
  int32_t ready = 0;
  // The frame whose pixels the display buffer holds, untouched since they were copied; null when
  // unknown. The presentation's to keep; a new screen starts with none.
  const ColorWord* copiedFrame = nullptr;
};

extern ScreenState gScreen;

// Returns a zero-filled surface, or nullptr (nothing kept) when memory is short.
Surface* createSurface(int32_t width, int32_t height);
void freeSurface(Surface* surface);

// Allocates both frames and the display buffer for width x height, zero-filled, and sets ready.
// Returns false when memory is short.
bool initScreenState(int32_t width, int32_t height);

// Both read the selector at the moment of the call; never keep the address across a flip.
inline ColorWord* drawFrame() {
  const size_t frameWords = static_cast<size_t>(gScreen.stride) * static_cast<size_t>(gScreen.height);
  return gScreen.drawFrameSelector == 0 ? gScreen.frameStore + frameWords : gScreen.frameStore;
}
ColorWord* shownFrame();

// The screen's draw frame as a Surface view: it owns nothing and is valid until the next flip, so
// take it per call, never keep it. A screen that is not ready has no frame to draw into: the
// view then has no pixels, and every drawing operation does nothing on it.
inline Surface drawFrameView() {
  Surface view;
  view.stride = gScreen.stride;
  view.rows = gScreen.height;
  view.width = gScreen.width;
  view.height = gScreen.height;
  view.pixels = gScreen.ready && gScreen.frameStore ? drawFrame() : nullptr;
  return view;
}
