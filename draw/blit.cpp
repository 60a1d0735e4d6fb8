// Blit clipping and the copy paths. Source and target can be the same pixels (an image onto
// itself, the screen onto the screen); then every source word must be read at the moment it is
// processed, after the earlier writes of the same blit, so each path keeps a literal ordered loop
// for that case and a fast loop for the usual case of separate pixels.
#include "draw/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "draw/cpu_features.h"

#if MORVANE_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

constexpr ColorWord kAlphaMask = 0xFF000000u;
// Keyed copy walks the rectangle in strips of this many columns; with shared pixels the order
// is visible, so it is part of the result.
constexpr int32_t kKeyedStripColumns = 64;
// Fixed-size groups let the compiler vectorise the fast loops without a runtime length.
constexpr int32_t kGroup = 8;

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
// The blend works on 16-bit lanes: a colour lane's product is at most 255 * 255, so it fits; the
// alpha lane is multiplied by 256 instead, so that after the shift it carries the alpha bytes
// through, and one saturating byte add then yields both min(255, ...) sums of the rule at once.
__attribute__((target("avx2"))) void blendRowsAvx2(ColorWord* target, int32_t targetStride, const ColorWord* source,
                                                   int32_t sourceStride, int32_t w, int32_t h) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLaneTo256 = _mm256_set1_epi64x(0x0100000000000000);
  const __m256i keepBase = _mm256_set1_epi64x(0x020000FF00FF00FF);  // 255, 255, 255, 512
  const __m256i opaqueAlpha = _mm256_set1_epi32(255);
  for (int32_t row = 0; row < h; ++row, source += sourceStride, target += targetStride) {
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
      const __m256i sourceWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
      const __m256i targetWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
      __m256i kept[2], added[2];
      for (int half = 0; half < 2; ++half) {
        const __m256i s = half ? _mm256_unpackhi_epi8(sourceWords, zero) : _mm256_unpacklo_epi8(sourceWords, zero);
        const __m256i d = half ? _mm256_unpackhi_epi8(targetWords, zero) : _mm256_unpacklo_epi8(targetWords, zero);
        __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
        a = _mm256_blend_epi16(a, alphaLaneTo256, 0x88);
        kept[half] = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(keepBase, a)), 8);
        added[half] = _mm256_srli_epi16(_mm256_mullo_epi16(s, a), 8);
      }
      const __m256i mixed =
          _mm256_adds_epu8(_mm256_packus_epi16(kept[0], kept[1]), _mm256_packus_epi16(added[0], added[1]));
      const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(sourceWords, 24), opaqueAlpha);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_blendv_epi8(mixed, sourceWords, opaque));
    }
    for (; i < w; ++i) target[i] = blendWord(source[i], target[i]);
  }
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i blend16Avx512(__m512i source, __m512i target) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i alphaLaneTo256 = _mm512_set1_epi64(0x0100000000000000);
  const __m512i keepBase = _mm512_set1_epi64(0x020000FF00FF00FF);  // 255, 255, 255, 512
  constexpr __mmask32 kAlphaLanes = 0x88888888u;
  __m512i kept[2], added[2];
  for (int half = 0; half < 2; ++half) {
    const __m512i s = half ? _mm512_unpackhi_epi8(source, zero) : _mm512_unpacklo_epi8(source, zero);
    const __m512i d = half ? _mm512_unpackhi_epi8(target, zero) : _mm512_unpacklo_epi8(target, zero);
    __m512i a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s, 0xFF), 0xFF);
    a = _mm512_mask_mov_epi16(a, kAlphaLanes, alphaLaneTo256);
    kept[half] = _mm512_srli_epi16(_mm512_mullo_epi16(d, _mm512_sub_epi16(keepBase, a)), 8);
    added[half] = _mm512_srli_epi16(_mm512_mullo_epi16(s, a), 8);
  }
  // Packing the low and high halves back together restores the pixel order in every 128-bit lane.
  const __m512i mixed =
      _mm512_adds_epu8(_mm512_packus_epi16(kept[0], kept[1]), _mm512_packus_epi16(added[0], added[1]));
  const __mmask16 opaque = _mm512_cmpge_epu32_mask(source, _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
  return _mm512_mask_mov_epi32(mixed, opaque, source);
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
