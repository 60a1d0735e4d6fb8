// The window's state, all of it in one record. The window thread is the main thread once start-up
// is done: it runs GLUT's loop, and it alone writes the record, except where a member says so.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "front/window/picture_layout.h"

// Channel positions of a 32-bit pixel: the X server's, or colour words' for a PNG.
struct PixelLayout {
  int red = 0, green = 8, blue = 16;
  uint32_t fixed = 0xFF000000u;  // opaque alpha for colour words; nothing for the X server
};

// Software OpenGL (a display without a graphics driver, such as a virtual one) spends several times
// the game's own work on each picture; there the picture goes to the window as an X image instead,
// shared with the server where it can be.
struct XPicture {
  bool on = false;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo shared{};
  bool usesShared = false;
  PixelLayout pixels;
  bool bordersDrawn = false;
};

struct WindowState {
  // Set by startWindowView before the script thread starts; read-only after.
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t openingScale = 1;  // the scale the window opened at, and returns to
  std::string folder;        // where screenshots go
  int wakeFd = -1;           // the script thread writes to it to wake this one
  const char* swapControl = "none";  // how swaps wait for the refresh, for the statistics

  int width = 0, height = 0;  // the window's size
  PictureLayout layout;
  bool fullscreen = false;
  int savedX = 0, savedY = 0;  // where the window was before it covered the display itself

  // Bottom row first, as the display buffer: the picture on screen.
  std::vector<uint32_t> shown;
  // Screen rows (top first) that changed since the picture was last drawn; none when first >= end.
  int32_t changedFirst = 0, changedEnd = 0;
  // Scratch: the picture with the frame-rate display over it, and one converted screen row.
  std::vector<uint32_t> composed, converted;

  bool showRate = false;
  bool screenshotWanted = false;
  int64_t rateSampleTime = 0;
  int64_t rateSampleCount = 0;
  int32_t rateFigure = 0;

  XPicture x;
  // The OpenGL way: the picture's texture, the picture it holds, and whether the rate was over it.
  unsigned int texture = 0;
  int64_t uploaded = -1;
  bool rateShown = false;

  // A second connection to the display that only listens for the end of the game's window.
  Display* watch = nullptr;
  Window watched = 0;

  // Read at the end of the process, possibly from the script thread.
  std::atomic<int64_t> distinctPictures{0};
  std::atomic<int64_t> firstPictureTime{0};  // microseconds
  std::atomic<int64_t> lastPictureTime{0};
};

extern WindowState gWindow;
