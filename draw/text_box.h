// Boxes of text in the built-in 8 x 8 font: the compatibility mode's dialogs and frame counter.
#pragma once
#include <cstdint>

#include "draw/surface.h"

struct TextLine {
  int32_t start = 0;   // byte offset into the text
  int32_t length = 0;  // bytes, at most the columns asked for
};

// Splits text into lines of at most columns characters: at each line end, else after the last
// space that fits, else in the middle of a word too long for a line. Fills at most maxLines lines
// and returns how many; text beyond them is dropped.
int32_t wrapText8(const char* text, int32_t length, int32_t columns, TextLine* lines, int32_t maxLines);

// A box filled with fill inside a one-pixel border. The caller keeps it wholly inside the target.
void drawFramedBox(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord fill, ColorWord border);

// Draws length bytes of text from (x, y) as drawText8 does; zero bytes draw as spaces, and at
// most 255 bytes are drawn.
void drawText8Span(Surface* target, int32_t x, int32_t y, const char* text, int32_t length, ColorWord colour);
