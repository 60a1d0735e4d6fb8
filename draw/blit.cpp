// Blit clipping and the copy paths. Source and target can be the same pixels (an image onto
// itself, the screen onto the screen); then every source word must be read at the moment it is
// processed, after the earlier writes of the same blit, so each path keeps a literal ordered loop
// for that case and a fast loop for the usual case of separate pixels.
#include "draw/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "draw/blend_word.h"
#include "draw/cpu_features.h"

namespace {

constexpr ColorWord kAlphaMask = 0xFF000000u;
// Keyed copy walks the rectangle in strips of this many columns; with shared pixels the order
// is visible, so it is part of the result.
constexpr int32_t kKeyedStripColumns = 64;
// Fixed-size groups let the compiler vectorise the fast loops without a runtime length.
constexpr int32_t kGroup = 8;

uintptr_t address(const ColorWord* word) { return reinterpret_cast<uintptr_t>(word); }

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

#if MORVANE_X86_VECTORS
// Each path's vector forms follow its scalar loop. They are for separate pixels only and give
// exactly the scalar loop's words; a form is kept only where it is 15 % faster than the next
// narrower one (docs/PERFORMANCE.md). The copy's scalar form is memcpy per row, in copyRect.

// Rows up to this many words are copied by vector moves in the loop, which beats a memcpy call
// per row; from 64 words up memcpy was as fast.
constexpr int32_t kInlineCopyWords = 32;

__attribute__((target("avx512f,avx512bw"))) void copyRowsAvx512(ColorWord* target, int32_t targetStride,
                                                                 const ColorWord* source, int32_t sourceStride,
                                                                 int32_t w, int32_t h) {
  const __mmask16 tail = static_cast<__mmask16>((1u << (w & 15)) - 1);
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 16 <= w; i += 16) _mm512_storeu_si512(target + i, _mm512_loadu_si512(source + i));
    if (tail) _mm512_mask_storeu_epi32(target + i, tail, _mm512_maskz_loadu_epi32(tail, source + i));
  }
}
#endif

void keyedRowApart(ColorWord* __restrict target, const ColorWord* __restrict source, int32_t count) {
  int32_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    for (int32_t k = 0; k < kGroup; ++k) target[i + k] = keyedWord(source[i + k], target[i + k]);
  }
  for (; i < count; ++i) target[i] = keyedWord(source[i], target[i]);
}

#if MORVANE_X86_VECTORS
__attribute__((target("avx2"))) void keyedRowsAvx2(ColorWord* target, int32_t targetStride, const ColorWord* source,
                                                   int32_t sourceStride, int32_t w, int32_t h) {
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
      const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
      const __m256i hidden = _mm256_cmpeq_epi32(_mm256_srli_epi32(words, 24), zero);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_blendv_epi8(words, under, hidden));
    }
    for (; i < w; ++i) target[i] = keyedWord(source[i], target[i]);
  }
}

__attribute__((target("avx512f,avx512bw"))) void keyedRowsAvx512(ColorWord* target, int32_t targetStride,
                                                                  const ColorWord* source, int32_t sourceStride,
                                                                  int32_t w, int32_t h) {
  const __m512i visible = _mm512_set1_epi32(0x01000000);
  const __mmask16 tail = static_cast<__mmask16>((1u << (w & 15)) - 1);
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 16 <= w; i += 16) {
      const __m512i words = _mm512_loadu_si512(source + i);
      _mm512_mask_storeu_epi32(target + i, _mm512_cmpge_epu32_mask(words, visible), words);
    }
    if (tail) {
      const __m512i words = _mm512_maskz_loadu_epi32(tail, source + i);
      _mm512_mask_storeu_epi32(target + i, _mm512_mask_cmpge_epu32_mask(tail, words, visible), words);
    }
  }
}
#endif

void blendRowApart(ColorWord* __restrict target, const ColorWord* __restrict source, int32_t count) {
  int32_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    for (int32_t k = 0; k < kGroup; ++k) target[i + k] = blendWord(source[i + k], target[i + k]);
  }
  for (; i < count; ++i) target[i] = blendWord(source[i], target[i]);
}

#if MORVANE_X86_VECTORS
__attribute__((target("avx2"))) void blendRowsAvx2(ColorWord* target, int32_t targetStride, const ColorWord* source,
                                                   int32_t sourceStride, int32_t w, int32_t h) {
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
      const __m256i sourceWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
      const __m256i targetWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), blend8Avx2(sourceWords, targetWords));
    }
    for (; i < w; ++i) target[i] = blendWord(source[i], target[i]);
  }
}

__attribute__((target("avx512f,avx512bw"))) void blendRowsAvx512(ColorWord* target, int32_t targetStride,
                                                                  const ColorWord* source, int32_t sourceStride,
                                                                  int32_t w, int32_t h) {
  const __mmask16 tail = static_cast<__mmask16>((1u << (w & 15)) - 1);
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 16 <= w; i += 16) {
      _mm512_storeu_si512(target + i, blend16Avx512(_mm512_loadu_si512(source + i), _mm512_loadu_si512(target + i)));
    }
    if (tail) {
      const __m512i mixed =
          blend16Avx512(_mm512_maskz_loadu_epi32(tail, source + i), _mm512_maskz_loadu_epi32(tail, target + i));
      _mm512_mask_storeu_epi32(target + i, tail, mixed);
    }
  }
}
#endif

}  // namespace

void copyRect(const Surface* source, ColorWord* target, int32_t targetStride, const BlitRequest& request) {
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target, targetStride, request);
  if (spansApart(from, source->stride, to, targetStride, request)) {
#if MORVANE_X86_VECTORS
    if (request.w <= kInlineCopyWords && vectorLevel() == VectorLevel::kAvx512) {
      copyRowsAvx512(to, targetStride, from, source->stride, request.w, request.h);
      return;
    }
#endif
    const size_t rowBytes = static_cast<size_t>(request.w) * sizeof(ColorWord);
    for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += targetStride) {
      std::memcpy(to, from, rowBytes);
    }
    return;
  }
  // Rows go top to bottom, so a row that overlaps an earlier row's target reads what was written.
  for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += targetStride) {
    copyRow(to, from, request.w);
  }
}

void copyRectKeyedWide(const ColorWord* from, int32_t sourceStride, ColorWord* to, int32_t targetStride,
                       const BlitRequest& request) {
  if (spansApart(from, sourceStride, to, targetStride, request)) {
#if MORVANE_X86_VECTORS
    switch (vectorLevel()) {
      case VectorLevel::kAvx512:
        keyedRowsAvx512(to, targetStride, from, sourceStride, request.w, request.h);
        return;
      case VectorLevel::kAvx2:
        keyedRowsAvx2(to, targetStride, from, sourceStride, request.w, request.h);
        return;
      case VectorLevel::kScalar:
        break;
    }
#endif
    for (int32_t row = 0; row < request.h; ++row, from += sourceStride, to += targetStride) {
      keyedRowApart(to, from, request.w);
    }
    return;
  }
  for (int32_t left = 0; left < request.w; left += kKeyedStripColumns) {
    const int32_t columns = std::min(kKeyedStripColumns, request.w - left);
    const ColorWord* stripFrom = from + left;
    ColorWord* stripTo = to + left;
    for (int32_t row = 0; row < request.h; ++row, stripFrom += sourceStride, stripTo += targetStride) {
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
#if MORVANE_X86_VECTORS
  if (apart) {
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
  }
#endif
  for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += target->stride) {
    if (apart) {
      blendRowApart(to, from, request.w);
    } else {
      for (int32_t i = 0; i < request.w; ++i) to[i] = blendWord(from[i], to[i]);
    }
  }
}

// One plain loop in the processing order, which is the order of shared pixels too: fades draw one
// picture a frame, so no vector form pays for itself.
void blendRectScaled(Surface* target, const Surface* source, const BlitRequest& request, uint32_t factor) {
  if (!target->pixels || !source->pixels) return;
  const ColorWord* from = sourceRow(source, request);
  ColorWord* to = targetRow(target->pixels, target->stride, request);
  for (int32_t row = 0; row < request.h; ++row, from += source->stride, to += target->stride) {
    for (int32_t i = 0; i < request.w; ++i) {
      const ColorWord word = from[i];
      const uint32_t alpha = ((word >> 24) * factor + 127) / 255;
      if (alpha != 0) to[i] = blendWord((word & ~kAlphaMask) | alpha << 24, to[i]);
    }
  }
}
