// Text in the built-in 8 x 8 font: whole cells only, ink pixels only, the colour stored as given.
#include "draw/text8.h"

void drawText8(Surface* target, int32_t x, int32_t y, const char* text, ColorWord colour) {
  forEachText8Ink(target, x, y, text, [colour](ColorWord* word) { *word = colour; });
}
