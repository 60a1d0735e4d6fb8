// Drawing one decoded glyph's coverage map onto a Surface (an image's or the screen's draw frame),
// clipped pixel by pixel.
#pragma once
#include "draw/surface.h"
#include "files/font_file.h"

void drawGlyph(Surface* target, const Glyph* glyph, int32_t x, int32_t y, ColorWord colour);
