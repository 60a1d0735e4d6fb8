// The compatibility mode's bitmap-font text onto the screen with a translucent colour.
#pragma once
#include <cstdint>

#include "draw/surface.h"
#include "files/font_file.h"

// The pixels drawGlyph draws, each blended by screenBlendWord with the colour at its alpha
// scaled by the pixel's coverage: a glyph's edge is as translucent as the colour and its coverage
// together.
void blendGlyphOntoScreen(Surface* target, const Glyph* glyph, int32_t x, int32_t y, ColorWord colour);
