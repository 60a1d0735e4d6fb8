// Blitting: clipping a request against its target, the copy paths, and drawBlit, which picks the
// path for a target.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "draw/surface.h"

struct BlitRequest {
  int32_t sx = 0, sy = 0, w = 0, h = 0;  // source rectangle
  int32_t dx = 0, dy = 0;                // destination corner
};

// The two clips are inline: they run for every sprite, and in the caller the request stays in
// registers.

// Adjusts the request in place against a target of targetWidth x targetHeight; false refuses it.
// The moved source corner is compared with the target's width (and height), not the source's:
// scripts depend on it.
inline bool clipBlit(BlitRequest* request, int32_t targetWidth, int32_t targetHeight) {
  if (request->w <= 0 || request->h <= 0 || request->sx < 0 || request->sy < 0) return false;
  int64_t sx = request->sx, sy = request->sy, w = request->w, h = request->h;
  int64_t dx = request->dx, dy = request->dy;
  if (dx < 0) {
    w += dx;
    if (w <= 0) return false;
    sx -= dx;
    dx = 0;
    if (sx >= targetWidth) return false;
  }
  if (dy < 0) {
    h += dy;
    if (h <= 0) return false;
    sy -= dy;
    dy = 0;
    if (sy >= targetHeight) return false;
  }
  if (dx + w > targetWidth) {
    w = targetWidth - dx;
    if (w <= 0) return false;
  }
  if (dy + h > targetHeight) {
    h = targetHeight - dy;
    if (h <= 0) return false;
  }
  request->sx = static_cast<int32_t>(sx);
  request->sy = static_cast<int32_t>(sy);
  request->w = static_cast<int32_t>(w);
  request->h = static_cast<int32_t>(h);
  request->dx = static_cast<int32_t>(dx);
  request->dy = static_cast<int32_t>(dy);
  return true;
}

// Cuts an accepted request further so that it never reads outside the source; false when
// nothing of the source is left.
inline bool clipBlitToSource(BlitRequest* request, const Surface* source) {
  if (request->sx >= source->width || request->sy >= source->height) return false;
  request->w = static_cast<int32_t>(std::min<int64_t>(request->w, static_cast<int64_t>(source->width) - request->sx));
  request->h = static_cast<int32_t>(std::min<int64_t>(request->h, static_cast<int64_t>(source->height) - request->sy));
  return true;
}

// The first word a request reads and the first it writes.
inline const ColorWord* sourceRow(const Surface* source, const BlitRequest& request) {
  return source->pixels + static_cast<ptrdiff_t>(request.sy) * source->stride + request.sx;
}
inline ColorWord* targetRow(ColorWord* target, int32_t targetStride, const BlitRequest& request) {
  return target + static_cast<ptrdiff_t>(request.dy) * targetStride + request.dx;
}

// True when no word the request reads is a word it writes, given the first rows of both sides,
// so the processing order cannot matter.
inline bool spansApart(const ColorWord* source, int32_t sourceStride, const ColorWord* target, int32_t targetStride,
                       const BlitRequest& request) {
  const ptrdiff_t lastRow = request.h - 1;
  const uintptr_t sourceBegin = reinterpret_cast<uintptr_t>(source);
  const uintptr_t sourceEnd = reinterpret_cast<uintptr_t>(source + lastRow * sourceStride + request.w);
  const uintptr_t targetBegin = reinterpret_cast<uintptr_t>(target);
  const uintptr_t targetEnd = reinterpret_cast<uintptr_t>(target + lastRow * targetStride + request.w);
  return sourceEnd <= targetBegin || targetEnd <= sourceBegin;
}

// The keyed copy's rule for one word: any alpha at all replaces the target.
inline ColorWord keyedWord(ColorWord source, ColorWord target) { return source >= 0x01000000u ? source : target; }

// The request must have passed both clips. Source and target may share pixels: each source word
// is read when it is processed, after earlier writes of the same blit.
void copyRect(const Surface* source, ColorWord* target, int32_t targetStride, const BlitRequest& request);
void blendRect(const Surface* source, Surface* target, const BlitRequest& request);

// A blend with a global alpha factor, for fades: each source pixel's alpha is first scaled by
// factor / 255 (rounded to nearest), and a pixel whose scaled alpha is 0 leaves the target as it
// is; the rest blend by blendRect's rule. The compatibility mode's screen takes
// blendRectOntoScreen (draw/compat_blend.h) instead. The request must have passed both clips;
// source and target may share pixels. Nothing happens when either side has no pixels.
void blendRectScaled(Surface* target, const Surface* source, const BlitRequest& request, uint32_t factor);

// copyRectKeyed from kKeyedVectorMinColumns columns up, given the first rows of both sides.
void copyRectKeyedWide(const ColorWord* from, int32_t sourceStride, ColorWord* to, int32_t targetStride,
                       const BlitRequest& request);

// Below a few columns the vector set-up costs more than the plain loop, and one-pixel sprites
// (particles, stars) are common, so the narrow case is inline. It reads each word as it is
// processed, in the order of the shared-pixel path, so it is right for shared pixels too.
constexpr int32_t kKeyedVectorMinColumns = 4;

inline void copyRectKeyed(const Surface* source, ColorWord* target, int32_t targetStride,
                          const BlitRequest& request) {
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target, targetStride, request);
  if (request.w >= kKeyedVectorMinColumns) {
    copyRectKeyedWide(from, source->stride, to, targetStride, request);
    return;
  }
  for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += targetStride) {
    for (int32_t i = 0; i < request.w; ++i) to[i] = keyedWord(from[i], to[i]);
  }
}

// Copies an accepted request (both clips passed) from source onto target. Without alpha every
// word is copied; with alpha the screen's draw frame takes the keyed copy (any alpha replaces
// the pixel) and an image the blend. Nothing happens when either side has no pixels (a screen
// that is not ready).
inline void drawBlit(Surface* target, const Surface* source, const BlitRequest& request, bool alpha,
                     bool targetIsScreenFrame) {
  if (!target->pixels || !source->pixels) return;
  if (!alpha) {
    copyRect(source, target->pixels, target->stride, request);
  } else if (targetIsScreenFrame) {
    copyRectKeyed(source, target->pixels, target->stride, request);
  } else {
    blendRect(source, target, request);
  }
}
