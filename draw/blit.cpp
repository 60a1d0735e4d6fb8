// Blit clipping and the copy paths. Source and target can be the same pixels (an image onto
// itself, the screen onto the screen); then every source word must be read at the moment it is
// processed, after the earlier writes of the same blit, so each path keeps a literal ordered loop
// for that case and a fast loop for the usual case of separate pixels.
#include "draw/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr ColorWord kAlphaMask = 0xFF000000u;
// Keyed copy walks the rectangle in strips of this many columns; with shared pixels the order
// is visible, so it is part of the result.
constexpr int32_t kKeyedStripColumns = 64;
// Fixed-size groups let the compiler vectorise the fast loops without a runtime length.
constexpr int32_t kGroup = 8;

const ColorWord* sourceRow(const Surface* source, const BlitRequest& request) {
  return source->pixels + static_cast<ptrdiff_t>(request.sy) * source->stride + request.sx;
}

ColorWord* targetRow(ColorWord* target, int32_t targetStride, const BlitRequest& request) {
  return target + static_cast<ptrdiff_t>(request.dy) * targetStride + request.dx;
}

uintptr_t address(const ColorWord* word) { return reinterpret_cast<uintptr_t>(word); }

// True when no word the blit reads is a word it writes, so the processing order cannot matter.
bool spansApart(const ColorWord* source, int32_t sourceStride, const ColorWord* target, int32_t targetStride,
                const BlitRequest& request) {
  const ptrdiff_t lastRow = request.h - 1;
  const uintptr_t sourceBegin = address(source);
  const uintptr_t sourceEnd = address(source + lastRow * sourceStride + request.w);
  const uintptr_t targetBegin = address(target);
  const uintptr_t targetEnd = address(target + lastRow * targetStride + request.w);
  return sourceEnd <= targetBegin || targetEnd <= sourceBegin;
}

inline ColorWord keyedWord(ColorWord source, ColorWord target) { return source >= 0x01000000u ? source : target; }

// Each product is divided separately before the sum; alpha adds up and saturates; an opaque
// source replaces the target outright. A colour channel needs no cap: the two quotients add up to
// at most 255 * 255 / 256, below 255, and leaving the cap out lets the loop vectorise.
inline ColorWord blendWord(ColorWord source, ColorWord target) {
  const uint32_t a = source >> 24;
  const uint32_t keep = 255 - a;
  const uint32_t r = (((target & 0xFF) * keep) >> 8) + (((source & 0xFF) * a) >> 8);
  const uint32_t g = ((((target >> 8) & 0xFF) * keep) >> 8) + ((((source >> 8) & 0xFF) * a) >> 8);
  const uint32_t b = ((((target >> 16) & 0xFF) * keep) >> 8) + ((((source >> 16) & 0xFF) * a) >> 8);
  uint32_t alpha = a + (target >> 24);
  alpha = alpha > 255 ? 255 : alpha;
  const ColorWord mixed = r | (g << 8) | (b << 16) | (alpha << 24);
  return a == 255 ? source : mixed;
}

// One row in the order of a word-by-word copy from the left.
void copyRow(ColorWord* target, const ColorWord* source, int32_t count) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(ColorWord);
  if (address(target + count) <= address(source) || address(source + count) <= address(target)) {
    std::memcpy(target, source, bytes);
  } else if (address(target) < address(source)) {
    // Writes stay behind the reads, so the left-to-right copy sees only original words.
    std::memmove(target, source, bytes);
  } else if (address(target) > address(source)) {
    // Writes land ahead of later reads: the row repeats its first (target - source) words.
    for (int32_t i = 0; i < count; ++i) target[i] = source[i];
  }
}

void keyedRowApart(ColorWord* __restrict target, const ColorWord* __restrict source, int32_t count) {
  int32_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    for (int32_t k = 0; k < kGroup; ++k) target[i + k] = keyedWord(source[i + k], target[i + k]);
  }
  for (; i < count; ++i) target[i] = keyedWord(source[i], target[i]);
}

void blendRowApart(ColorWord* __restrict target, const ColorWord* __restrict source, int32_t count) {
  int32_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    for (int32_t k = 0; k < kGroup; ++k) target[i + k] = blendWord(source[i + k], target[i + k]);
  }
  for (; i < count; ++i) target[i] = blendWord(source[i], target[i]);
}

}  // namespace

bool clipBlit(BlitRequest* request, int32_t targetWidth, int32_t targetHeight) {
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

bool clipBlitToSource(BlitRequest* request, const Surface* source) {
  if (request->sx >= source->width || request->sy >= source->height) return false;
  request->w = static_cast<int32_t>(std::min<int64_t>(request->w, static_cast<int64_t>(source->width) - request->sx));
  request->h = static_cast<int32_t>(std::min<int64_t>(request->h, static_cast<int64_t>(source->height) - request->sy));
  return true;
}

void copyRect(const Surface* source, ColorWord* target, int32_t targetStride, const BlitRequest& request) {
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target, targetStride, request);
  // Rows go top to bottom, so a row that overlaps an earlier row's target reads what was written.
  for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += targetStride) {
    copyRow(to, from, request.w);
  }
}

void copyRectKeyed(const Surface* source, ColorWord* target, int32_t targetStride, const BlitRequest& request) {
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target, targetStride, request);
  if (spansApart(from, source->stride, to, targetStride, request)) {
    for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += targetStride) {
      keyedRowApart(to, from, request.w);
    }
    return;
  }
  for (int32_t left = 0; left < request.w; left += kKeyedStripColumns) {
    const int32_t columns = std::min(kKeyedStripColumns, request.w - left);
    const ColorWord* stripFrom = from + left;
    ColorWord* stripTo = to + left;
    for (int32_t row = 0; row < request.h; ++row, stripFrom += source->stride, stripTo += targetStride) {
      for (int32_t i = 0; i < columns; ++i) {
        const ColorWord word = stripFrom[i];
        if (word & kAlphaMask) stripTo[i] = word;
      }
    }
  }
}

void blendRect(const Surface* source, Surface* target, const BlitRequest& request) {
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target->pixels, target->stride, request);
  const bool apart = spansApart(from, source->stride, to, target->stride, request);
  for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += target->stride) {
    if (apart) {
      blendRowApart(to, from, request.w);
    } else {
      for (int32_t i = 0; i < request.w; ++i) to[i] = blendWord(from[i], to[i]);
    }
  }
}
