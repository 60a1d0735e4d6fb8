// The blend of one source word over a target word, in the scalar form and the vector forms that
// give the same words; shared by the image blend and the compatibility mode's screen blend.
#pragma once
#include <cstdint>

#include "draw/cpu_features.h"
#include "draw/surface.h"

#if MORVANE_X86_VECTORS
#include <immintrin.h>
#endif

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

#if MORVANE_X86_VECTORS
// The vector forms work on 16-bit lanes: a colour lane's product is at most 255 * 255, so it
// fits; the alpha lane is multiplied by 256 instead, so that after the shift it carries the alpha
// bytes through, and one saturating byte add then yields both min(255, ...) sums of the rule at
// once.
__attribute__((target("avx2"))) inline __m256i blend8Avx2(__m256i source, __m256i target) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLaneTo256 = _mm256_set1_epi64x(0x0100000000000000);
  const __m256i keepBase = _mm256_set1_epi64x(0x020000FF00FF00FF);  // 255, 255, 255, 512
  __m256i kept[2], added[2];
  for (int half = 0; half < 2; ++half) {
    const __m256i s = half ? _mm256_unpackhi_epi8(source, zero) : _mm256_unpacklo_epi8(source, zero);
    const __m256i d = half ? _mm256_unpackhi_epi8(target, zero) : _mm256_unpacklo_epi8(target, zero);
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    a = _mm256_blend_epi16(a, alphaLaneTo256, 0x88);
    kept[half] = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(keepBase, a)), 8);
    added[half] = _mm256_srli_epi16(_mm256_mullo_epi16(s, a), 8);
  }
  const __m256i mixed =
      _mm256_adds_epu8(_mm256_packus_epi16(kept[0], kept[1]), _mm256_packus_epi16(added[0], added[1]));
  const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(source, 24), _mm256_set1_epi32(255));
  return _mm256_blendv_epi8(mixed, source, opaque);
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
#endif
