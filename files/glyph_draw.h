// Drawing one decoded glyph's coverage map onto pixels, clipped pixel by pixel.
#pragma once
#include "draw/surface.h"
#include "files/font_file.h"

void drawGlyph(const Glyph* glyph, int32_t x, int32_t y, ColorWord colour,
               ColorWord* pixels, int32_t width, int32_t height, int32_t stride);
void drawGlyphOnSurface(const Glyph* glyph, int32_t x, int32_t y, ColorWord colour, Surface* surface);
void drawGlyphOnScreen(const Glyph* glyph, int32_t x, int32_t y, ColorWord colour);
