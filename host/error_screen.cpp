// The error screen: dims the picture the player last saw and writes the error over it.
#include "host/error_screen.h"

#include "host/game_restart.h"

#include <cstring>

#include "draw/surface.h"
#include "draw/text8.h"
#include "shared/clock.h"
#include "shared/input_state.h"
#include "shared/presentation.h"

namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kCell = 8;
constexpr int32_t kLineStep = 10;
// Colour words are R, G, B, A from the lowest byte.
constexpr ColorWord kMessageColour = 0xFFFFFFFFu;
constexpr ColorWord kTracebackColour = 0xFFB0B0B0u;
constexpr ColorWord kLeaveColour = 0xFF40FFFFu;

// A third of the brightness: the game stays recognisable, white text stays readable on white.
ColorWord dim(ColorWord pixel) {
  ColorWord out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((pixel >> shift & 0xFFu) / 3) << shift;
  return out;
}

}  // namespace

std::vector<std::string> wrapErrorText(const char* text, size_t columns) {
  std::vector<std::string> lines;
  if (columns == 0) return lines;
  std::string line;
  auto finishLine = [&] {
    while (line.size() > columns) {
      size_t cut = line.rfind(' ', columns);
      if (cut == std::string::npos || cut < columns / 2) {
        lines.push_back(line.substr(0, columns));
        line.erase(0, columns);
      } else {
        lines.push_back(line.substr(0, cut));
        line.erase(0, cut + 1);
      }
    }
    lines.push_back(line);
    line.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      finishLine();
    } else if (*p == '\t') {
      line += "  ";
    } else {
      line += *p;
    }
  }
  finishLine();
  return lines;
}

void showErrorScreen(const char* message, const char* traceback, const char* howToLeave) {
  if (!gScreen.ready) return;
  const int32_t width = gScreen.width, height = gScreen.height;
  Surface* picture = createSurface(width, height);
  if (!picture) return;
  try {
    std::vector<uint32_t> display(static_cast<size_t>(width) * static_cast<size_t>(height));
    copyDisplayBuffer(display.data());
    // The display buffer holds the bottom row first; text is drawn the right way up.
    for (int32_t row = 0; row < height; ++row) {
      const uint32_t* from = &display[static_cast<size_t>(height - 1 - row) * width];
      ColorWord* to = picture->pixels + static_cast<size_t>(row) * picture->stride;
      for (int32_t x = 0; x < width; ++x) to[x] = dim(from[x]);
    }
    const size_t columns = static_cast<size_t>((width - 2 * kMargin) / kCell);
    // The last line belongs to the way out; the text takes the lines above it that fit.
    const int32_t leaveTop = height - kMargin - kCell;
    int32_t top = kMargin;
    auto drawLines = [&](const char* text, ColorWord colour) {
      for (const std::string& line : wrapErrorText(text, columns)) {
        if (top + kLineStep > leaveTop) return;
        drawText8(picture, kMargin, top, line.c_str(), colour);
        top += kLineStep;
      }
    };
    drawLines(message, kMessageColour);
    top += kLineStep;
    drawLines(traceback, kTracebackColour);
    drawText8(picture, kMargin, leaveTop, howToLeave, kLeaveColour);
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(&display[static_cast<size_t>(height - 1 - row) * width],
                  picture->pixels + static_cast<size_t>(row) * picture->stride, sizeof(uint32_t) * width);
    }
    writeDisplayBuffer(display.data());
  } catch (...) {
    // Short of memory: the window keeps the last frame; the terminal has the error.
  }
  freeSurface(picture);
}

void waitForWindowKey() {
  const uint32_t before = gWindowKeyPresses.load();
  while (gWindowKeyPresses.load() == before && !gameRestartPending()) sleepMilliseconds(20);
}
