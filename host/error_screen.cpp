// The error screen: dims the picture the player last saw and writes the error over it on solid
// panels, so that the text reads the same whatever the game drew beneath.
#include "host/error_screen.h"

#include "host/game_restart.h"

#include <algorithm>
#include <cstring>

#include "draw/display_rows.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "draw/text8.h"
#include "shared/clock.h"
#include "shared/input_state.h"
#include "shared/presentation.h"

namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kCell = 8;
constexpr int32_t kLineStep = 10;
// The panels reach this far past the text on every side, inside the margin.
constexpr int32_t kPanelPadding = 4;
// Colour words are R, G, B, A from the lowest byte.
constexpr ColorWord kMessageColour = 0xFFFFFFFFu;
constexpr ColorWord kTracebackColour = 0xFFB0B0B0u;
constexpr ColorWord kLeaveColour = 0xFF40FFFFu;
// Solid, so that no frame however bright or busy shows between the letters; the edge sets the
// panel apart from a frame that is dark itself.
constexpr ColorWord kPanelColour = 0xFF201414u;
constexpr ColorWord kPanelEdgeColour = 0xFF605050u;

// Half the brightness: the game stays recognisable around the panels, and is plainly stopped.
ColorWord dim(ColorWord pixel) {
  ColorWord out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((pixel >> shift & 0xFFu) / 2) << shift;
  return out;
}

// A panel behind lines of text of at most columns characters whose first cell starts at (x, top)
// and whose last line starts at lastTop; clipped to the picture.
void drawPanel(Surface* picture, int32_t x, int32_t top, int32_t lastTop, size_t columns) {
  const int64_t left = std::max<int64_t>(x - kPanelPadding, 0);
  const int64_t upper = std::max<int64_t>(top - kPanelPadding, 0);
  const int64_t right = std::min<int64_t>(x + static_cast<int64_t>(columns) * kCell + kPanelPadding, picture->width);
  const int64_t lower = std::min<int64_t>(lastTop + kCell + kPanelPadding, picture->height);
  if (left >= right || upper >= lower) return;
  const auto w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(lower - upper);
  fillRectangle(picture, static_cast<int32_t>(left), static_cast<int32_t>(upper), w, h, kPanelEdgeColour);
  if (w > 2 && h > 2) {
    fillRectangle(picture, static_cast<int32_t>(left) + 1, static_cast<int32_t>(upper) + 1, w - 2, h - 2, kPanelColour);
  }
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
      const uint32_t* from = bottomFirstRow(display.data(), width, height, row);
      ColorWord* to = picture->pixels + static_cast<size_t>(row) * picture->stride;
      for (int32_t x = 0; x < width; ++x) to[x] = dim(from[x]);
    }
    const size_t columns = static_cast<size_t>(std::max((width - 2 * kMargin) / kCell, 0));
    // The last line belongs to the way out; the text takes the lines above it that fit.
    const int32_t leaveTop = height - kMargin - kCell;
    struct Line {
      std::string text;
      ColorWord colour;
    };
    std::vector<Line> lines;
    int32_t lastTop = kMargin - kLineStep;
    // A blank line parts the message from the traceback, when a line of the traceback follows.
    auto addLines = [&](const char* text, ColorWord colour, bool blankBefore) {
      for (std::string& line : wrapErrorText(text, columns)) {
        if (lastTop + (blankBefore ? 3 : 2) * kLineStep > leaveTop) return;
        if (blankBefore) lines.push_back({"", colour});
        lastTop += (blankBefore ? 2 : 1) * kLineStep;
        blankBefore = false;
        lines.push_back({std::move(line), colour});
      }
    };
    addLines(message, kMessageColour, false);
    addLines(traceback, kTracebackColour, true);
    size_t widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.text.size());
    if (!lines.empty()) drawPanel(picture, kMargin, kMargin, lastTop, widest);
    int32_t top = kMargin;
    for (const Line& line : lines) {
      drawText8(picture, kMargin, top, line.text.c_str(), line.colour);
      top += kLineStep;
    }
    if (leaveTop >= 0) {
      // drawText8 writes the cells that fit the picture, into the right margin too.
      const auto cellsThatFit = static_cast<size_t>(std::max((width - kMargin) / kCell, 0));
      drawPanel(picture, kMargin, leaveTop, leaveTop, std::min(std::strlen(howToLeave), cellsThatFit));
      drawText8(picture, kMargin, leaveTop, howToLeave, kLeaveColour);
    }
    copyRowsFlipped(display.data(), width, picture->pixels, picture->stride, width, height, 0, height);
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
