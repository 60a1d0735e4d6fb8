// The built-in 8 x 8 font and the drawing of whole character cells with it.
#pragma once
#include <cstdint>
#include "draw/surface.h"

// 256 glyphs x 8 rows, top row first, bit 7 the leftmost pixel.
extern const uint8_t builtinGlyphs[256 * 8];

// Draws the leading characters of text (up to its first zero byte) whose whole 8 x 8 cell lies
// inside the target, stopping at the first that does not. Nothing when the screen is not ready.
void drawText8(Surface* target, int32_t x, int32_t y, const char* text, ColorWord colour);
