// Fill, line and pixel writes on Surfaces, the screen's draw frame among them. Callers have clipped;
// every touched word receives the colour unchanged, alpha included.
#include "draw/primitives.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>

#include "draw/cpu_features.h"

#if MORVANE_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

ColorWord* wordAt(ColorWord* pixels, int32_t stride, int32_t x, int32_t y) {
  return pixels + static_cast<ptrdiff_t>(y) * stride + x;
}

// Where wchar_t is a 32-bit word, the C library's wmemset is a fill of colour words tuned to the
// processor at run time (the widest vector stores, string stores for large blocks): as fast as
// memset, which a compiled loop is not.
void fillWords(ColorWord* words, size_t count, ColorWord colour) {
#if MORVANE_X86_VECTORS
  // Blocks larger than the second-level cache (a 1024 x 768 frame) fill faster with the string
  // store, as memset's own large-size path does; smaller ones stay faster with vector stores.
  constexpr size_t kStringFillWords = size_t{1} << 18;
  if (count >= kStringFillWords) {
    asm volatile("rep stosl" : "+D"(words), "+c"(count) : "a"(colour) : "memory");
    return;
  }
#endif
  if constexpr (sizeof(wchar_t) == sizeof(ColorWord)) {
    std::wmemset(reinterpret_cast<wchar_t*>(words), static_cast<wchar_t>(colour), count);
  } else {
    std::fill_n(words, count, colour);
  }
}

#if MORVANE_X86_VECTORS
// Rows up to this many words are filled by vector stores in the loop: a library call per short
// row costs more than the stores themselves. Longer rows go to wmemset, which was as fast at 480
// words (docs/PERFORMANCE.md).
constexpr int32_t kInlineFillWords = 64;

__attribute__((target("avx512f"))) void fillRowsAvx512(ColorWord* row, int32_t stride, ColorWord colour, int32_t w,
                                                       int32_t h) {
  const __m512i words = _mm512_set1_epi32(static_cast<int>(colour));
  const __mmask16 tail = static_cast<__mmask16>((1u << (w & 15)) - 1);
  for (int32_t i = 0; i < h; ++i, row += stride) {
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) _mm512_storeu_si512(row + x, words);
    if (tail) _mm512_mask_storeu_epi32(row + x, tail, words);
  }
}
#endif

void fillRows(ColorWord* pixels, int32_t stride, ColorWord colour, int32_t x, int32_t y, int32_t w, int32_t h) {
  ColorWord* row = wordAt(pixels, stride, x, y);
#if MORVANE_X86_VECTORS
  if (w <= kInlineFillWords && vectorLevel() == VectorLevel::kAvx512) {
    fillRowsAvx512(row, stride, colour, w, h);
    return;
  }
#endif
  for (int32_t i = 0; i < h; ++i, row += stride) fillWords(row, static_cast<size_t>(w), colour);
}

}  // namespace

void clearSurface(Surface* target, ColorWord colour) {
  int64_t words = static_cast<int64_t>(target->stride) * target->rows;
  if (words <= 0 || !target->pixels) return;
  fillWords(target->pixels, static_cast<size_t>(words), colour);
}

void fillRectangle(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord colour) {
  if (!target->pixels) return;
  fillRows(target->pixels, target->stride, colour, x, y, w, h);
}

void rasterLine(Surface* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour) {
  if (!target->pixels) return;
  walkLine(target->pixels, target->stride, x0, y0, x1, y1, [colour](ColorWord* word) { *word = colour; });
}

void putPixel(Surface* target, int32_t x, int32_t y, ColorWord colour) {
  if (target->pixels) *wordAt(target->pixels, target->stride, x, y) = colour;
}

ColorWord readPixel(const Surface* target, int32_t x, int32_t y) {
  return target->pixels ? *wordAt(target->pixels, target->stride, x, y) : 0;
}
