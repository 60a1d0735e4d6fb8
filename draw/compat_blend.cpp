// The compatibility mode's blends onto the screen. A fade or a translucent bar covers the whole
// screen every frame, so the blit has vector forms like the image blend's, built on the same
// kernels; the rest are plain loops over the default primitives' walks.
#include "draw/compat_blend.h"

#include <cstddef>

#include "draw/cpu_features.h"
#include "draw/primitives.h"
#include "draw/text8.h"

namespace {

// Blends pixels onto a target surface by the screenBlendWord rule, word by word or through the
// vector kernels. The rectangle blit picks its path by factor first, then by whether source and
// target spans may overlap, then by vector level, so the vector rows run only at full factor on
// separate pixels. Fill, line and text apply the same word rule with one fixed colour. The blit
// and the fill do no clipping of their own, so their rectangles must already lie inside the
// surfaces.
constexpr ColorWord kOpaque = 0xFF000000u;

// The __restrict pointers promise that no written word is also read as source, so call this only
// after spansApart has returned true.
void blendRowsScalar(ColorWord* __restrict target, int32_t targetStride, const ColorWord* __restrict source,
                     int32_t sourceStride, int32_t w, int32_t h) {
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    for (int32_t i = 0; i < w; ++i) target[i] = screenBlendWord(source[i], target[i]);
  }
}

#if MORVANE_X86_VECTORS
// The image blend's words, made opaque; where the source is fully transparent the target word
// is kept.
__attribute__((target("avx2"))) void blendRowsAvx2(ColorWord* target, int32_t targetStride, const ColorWord* source,
                                                   int32_t sourceStride, int32_t w, int32_t h) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
      const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
      // The OR overrides only the alpha byte. A source red of 200 at alpha 128 over a target red
      // of 100 gives 49 + 100 = 149, and alpha becomes 255.
      const __m256i mixed = _mm256_or_si256(blend8Avx2(words, under), opaque);
      // Without this mask an alpha of 0 would still darken the target, since the kernel turns a
      // channel of 255 into 255 * 255 >> 8 = 254.
      const __m256i hidden = _mm256_cmpeq_epi32(_mm256_srli_epi32(words, 24), zero);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_blendv_epi8(mixed, under, hidden));
    }
    for (; i < w; ++i) target[i] = screenBlendWord(source[i], target[i]);
  }
}

// Fully transparent source words are left out of the store.
__attribute__((target("avx512f,avx512bw"))) void blendRowsAvx512(ColorWord* target, int32_t targetStride,
                                                                  const ColorWord* source, int32_t sourceStride,
                                                                  int32_t w, int32_t h) {
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(kOpaque));
  // As an unsigned comparison, word >= 0x01000000 holds exactly when alpha is not 0: 0x00FFFFFF
  // fails.
  const __m512i visible = _mm512_set1_epi32(0x01000000);
  // One bit per leftover column: w = 21 gives 21 & 15 = 5 and the mask 0x1F; a multiple of 16
  // gives 0 and skips the tail.
  const __mmask16 tail = static_cast<__mmask16>((1u << (w & 15)) - 1);
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 16 <= w; i += 16) {
      const __m512i words = _mm512_loadu_si512(source + i);
      const __m512i mixed = _mm512_or_si512(blend16Avx512(words, _mm512_loadu_si512(target + i)), opaque);
      _mm512_mask_storeu_epi32(target + i, _mm512_cmpge_epu32_mask(words, visible), mixed);
    }
    if (tail) {
      // The masked loads touch no memory past the row's end.
      const __m512i words = _mm512_maskz_loadu_epi32(tail, source + i);
      const __m512i mixed =
          _mm512_or_si512(blend16Avx512(words, _mm512_maskz_loadu_epi32(tail, target + i)), opaque);
      _mm512_mask_storeu_epi32(target + i, _mm512_mask_cmpge_epu32_mask(tail, words, visible), mixed);
    }
  }
}
#endif

// Fades draw one picture a frame: one plain loop in the processing order serves them, shared
// pixels included.
void blendRowsScaled(ColorWord* target, int32_t targetStride, const ColorWord* source, int32_t sourceStride,
                     int32_t w, int32_t h, uint32_t factor) {
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    for (int32_t i = 0; i < w; ++i) {
      const ColorWord word = source[i];
      // Rounds to nearest: alpha 1 with factor 127 gives 254 / 255 = 0, with factor 128 it gives
      // 255 / 255 = 1.
      const uint32_t alpha = ((word >> 24) * factor + 127) / 255;
      target[i] = screenBlendWord((word & ~kOpaque) | alpha << 24, target[i]);
    }
  }
}

}  // namespace

void blendRectOntoScreen(Surface* target, const Surface* source, const BlitRequest& request, uint32_t factor) {
  // A factor of 0 would scale every alpha to 0, so nothing could show.
  if (!target->pixels || !source->pixels || factor == 0) return;
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target->pixels, target->stride, request);
  // Scaling by 255 returns each alpha unchanged, so full factor can take the faster paths.
  if (factor < 255) {
    blendRowsScaled(to, target->stride, from, source->stride, request.w, request.h, factor);
    return;
  }
  // Shared pixels need the word-by-word order: a vector step loads 8 or 16 words before storing
  // any, and would miss writes made within that group.
  if (!spansApart(from, source->stride, to, target->stride, request)) {
    for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += target->stride) {
      for (int32_t i = 0; i < request.w; ++i) to[i] = screenBlendWord(from[i], to[i]);
    }
    return;
  }
#if MORVANE_X86_VECTORS
  switch (vectorLevel()) {
    case VectorLevel::kAvx512:
      blendRowsAvx512(to, target->stride, from, source->stride, request.w, request.h);
      return;
    case VectorLevel::kAvx2:
      blendRowsAvx2(to, target->stride, from, source->stride, request.w, request.h);
      return;
    case VectorLevel::kScalar:
      break;
  }
#endif
  blendRowsScalar(to, target->stride, from, source->stride, request.w, request.h);
}

// A width or height of 0 or less draws nothing.
void blendFillOntoScreen(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord colour) {
  if (!target->pixels) return;
  ColorWord* row = target->pixels + static_cast<ptrdiff_t>(y) * target->stride + x;
  for (int32_t j = 0; j < h; ++j, row += target->stride) {
    for (int32_t i = 0; i < w; ++i) row[i] = screenBlendWord(colour, row[i]);
  }
}

void blendLineOntoScreen(Surface* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour) {
  if (!target->pixels) return;
  // Blending reads the word back, so a word visited twice would be blended twice.
  walkLine(target->pixels, target->stride, x0, y0, x1, y1,
           [colour](ColorWord* word) { *word = screenBlendWord(colour, *word); });
}

void blendText8OntoScreen(Surface* target, int32_t x, int32_t y, const char* text, ColorWord colour) {
  forEachText8Ink(target, x, y, text, [colour](ColorWord* word) { *word = screenBlendWord(colour, *word); });
}
