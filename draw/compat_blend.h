// The compatibility mode's drawing onto the screen: games drew on a screen that blends, so a
// translucent pixel or colour mixes source over by its alpha, as it does onto an image, and the
// screen stays opaque. Clear and pixel still store the colour as given.
#pragma once
#include <cstdint>

#include "draw/blend_word.h"
#include "draw/blit.h"
#include "draw/surface.h"

// Alpha 0 leaves the pixel as it is and 255 replaces it; between, the colour channels mix as
// blendWord mixes them and the pixel becomes opaque.
inline ColorWord screenBlendWord(ColorWord source, ColorWord under) {
  if (source < 0x01000000u) return under;
  return blendWord(source, under) | 0xFF000000u;
}

// An accepted blit request (both clips passed) blended onto the screen's frame, each source
// pixel's alpha first scaled by factor / 255 (rounded to nearest) when factor is below 255;
// factor 0 draws nothing. Source and target may share pixels: then rows go top to bottom and
// columns left to right, each source word read when it is processed. Nothing happens when either
// side has no pixels.
void blendRectOntoScreen(Surface* target, const Surface* source, const BlitRequest& request, uint32_t factor);

// The same primitives as fillRectangle, rasterLine and drawText8, with the same requirements
// and pixels, each touched pixel blended with the colour by screenBlendWord.
void blendFillOntoScreen(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord colour);
void blendLineOntoScreen(Surface* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour);
void blendText8OntoScreen(Surface* target, int32_t x, int32_t y, const char* text, ColorWord colour);
