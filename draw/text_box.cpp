// Wrapping and boxing text in the built-in font.
#include "draw/text_box.h"

#include "draw/primitives.h"
#include "draw/text8.h"

int32_t wrapText8(const char* text, int32_t length, int32_t columns, TextLine* lines, int32_t maxLines) {
  if (columns <= 0) return 0;
  int32_t count = 0;
  int32_t pos = 0;
  while (pos < length && count < maxLines) {
    int32_t end = pos;
    int32_t lastSpace = -1;
    while (end < length && text[end] != '\n' && end - pos < columns) {
      if (text[end] == ' ') lastSpace = end;
      ++end;
    }
    TextLine& line = lines[count++];
    line.start = pos;
    if (end < length && text[end] != '\n') {
      // The line is full and the text goes on: break at the space that ends it, the last space in
      // it, or, for one long word, where the line ends.
      if (text[end] == ' ') {
        line.length = end - pos;
        pos = end + 1;
      } else if (lastSpace > pos) {
        line.length = lastSpace - pos;
        pos = lastSpace + 1;
      } else {
        line.length = end - pos;
        pos = end;
      }
    } else {
      line.length = end - pos;
      pos = end < length ? end + 1 : end;
    }
  }
  return count;
}

void drawFramedBox(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord fill, ColorWord border) {
  if (w < 2 || h < 2) return;
  fillRectangle(target, x, y, w, h, border);
  fillRectangle(target, x + 1, y + 1, w - 2, h - 2, fill);
}

void drawText8Span(Surface* target, int32_t x, int32_t y, const char* text, int32_t length, ColorWord colour) {
  char piece[256];
  const int32_t count = length < 0 ? 0 : length > 255 ? 255 : length;
  for (int32_t i = 0; i < count; ++i) piece[i] = text[i] == '\0' ? ' ' : text[i];
  piece[count] = '\0';
  drawText8(target, x, y, piece, colour);
}
