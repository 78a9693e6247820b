// SSE2 pixel kernels. The formulas need no special cases: over() of a zero
// or opaque pixel, an addition of zero and a product with 0xFF give exactly
// what the plain path's shortcuts give.
#include <emmintrin.h>

#include <cstring>

#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikGL {
namespace {

inline __m128i Sse2Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Sse2Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// floor((a + b) / 2) per byte: the rounded-up mean less the lost low bit.
inline __m128i Sse2FloorMean(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Each pixel's alpha in all four 16-bit lanes of two unpacked pixels.
inline __m128i Sse2SpreadAlpha(__m128i unpacked) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(unpacked, 0xFF), 0xFF);
}

// over(a, b) on two unpacked pixels: colour a + (b * (256 - a.a) >> 8),
// alpha 255 - ((255 - b.a) * (256 - a.a) >> 8). The alpha lane of b is
// complemented first (x ^ 0xFF), and the product, at most 255, complemented
// back the same way.
inline __m128i Sse2Over16(__m128i a, __m128i b) {
  const __m128i alphaLane = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
  const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), Sse2SpreadAlpha(a));
  const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(_mm_xor_si128(b, alphaLane), inverse), 8);
  return _mm_add_epi16(_mm_andnot_si128(_mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0), a),
                       _mm_xor_si128(product, alphaLane));
}

inline __m128i Sse2Over(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = Sse2Over16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i high = Sse2Over16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_packus_epi16(low, high);
}

void Sse2Halve32(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, top += 32, bottom += 32) {
    const __m128 t0 = _mm_castsi128_ps(Sse2Load(top)), t1 = _mm_castsi128_ps(Sse2Load(top + 16));
    const __m128 b0 = _mm_castsi128_ps(Sse2Load(bottom)), b1 = _mm_castsi128_ps(Sse2Load(bottom + 16));
    const __m128i upper = Sse2FloorMean(_mm_castps_si128(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0))),
                                        _mm_castps_si128(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i lower = Sse2FloorMean(_mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0))),
                                        _mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1))));
    Sse2Store(dst, Sse2FloorMean(upper, lower));
  }
  g_pixelKernelsPlain.halve32(dst, top, bottom, count - i);
}

// Sums of horizontal byte pairs as eight 16-bit lanes.
inline __m128i Sse2PairSums(__m128i v) {
  return _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), _mm_srli_epi16(v, 8));
}

void Sse2Halve8(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16, dst += 16, top += 32, bottom += 32) {
    const __m128i low = _mm_add_epi16(Sse2PairSums(Sse2Load(top)), Sse2PairSums(Sse2Load(bottom)));
    const __m128i high = _mm_add_epi16(Sse2PairSums(Sse2Load(top + 16)), Sse2PairSums(Sse2Load(bottom + 16)));
    Sse2Store(dst, _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2)));
  }
  g_pixelKernelsPlain.halve8(dst, top, bottom, count - i);
}

void Sse2Blend(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    Sse2Store(dst, Sse2Over(Sse2Load(src), Sse2Load(dst)));
  }
  g_pixelKernelsPlain.blend(dst, src, count - i);
}

void Sse2BlendBack(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    Sse2Store(dst, Sse2Over(Sse2Load(dst), Sse2Load(src)));
  }
  g_pixelKernelsPlain.blendBack(dst, src, count - i);
}

void Sse2BlendAdditional(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    Sse2Store(dst, _mm_adds_epu8(Sse2Load(dst), Sse2Load(src)));
  }
  g_pixelKernelsPlain.blendAdditional(dst, src, count - i);
}

inline __m128i Sse2Multiply16(__m128i d, __m128i s) {
  return _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(d, _mm_set1_epi16(1)), s), 8);
}

void Sse2BlendMultiplier(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    const __m128i d = Sse2Load(dst), s = Sse2Load(src);
    const __m128i low = Sse2Multiply16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i high = Sse2Multiply16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
    Sse2Store(dst, _mm_packus_epi16(low, high));
  }
  g_pixelKernelsPlain.blendMultiplier(dst, src, count - i);
}

void Sse2SetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    Sse2Store(dst, _mm_or_si128(Sse2Load(src), alpha));
  }
  g_pixelKernelsPlain.setAlpha(dst, src, count - i);
}

inline __m128i Sse2SwapRedBlue(__m128i v) {
  const __m128i greenAlpha = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
  const __m128i low = _mm_set1_epi32(0xFF);
  return _mm_or_si128(greenAlpha, _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                               _mm_slli_epi32(_mm_and_si128(v, low), 16)));
}

void Sse2SwapRedBlueKernel(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    Sse2Store(dst, Sse2SwapRedBlue(Sse2Load(src)));
  }
  g_pixelKernelsPlain.swapRedBlue(dst, src, count - i);
}

void Sse2SwapRedBlueSetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    Sse2Store(dst, _mm_or_si128(Sse2SwapRedBlue(Sse2Load(src)), alpha));
  }
  g_pixelKernelsPlain.swapRedBlueSetAlpha(dst, src, count - i);
}

// Colours times (alpha + 1) >> 8; the alpha lane is multiplied by 256, which
// keeps it.
inline __m128i Sse2Premultiply16(__m128i v) {
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i factor = _mm_add_epi16(Sse2SpreadAlpha(v), _mm_set1_epi16(1));
  const __m128i multiplier =
      _mm_or_si128(_mm_andnot_si128(alphaLane, factor), _mm_and_si128(alphaLane, _mm_set1_epi16(256)));
  return _mm_srli_epi16(_mm_mullo_epi16(v, multiplier), 8);
}

void Sse2Premultiply(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    const __m128i v = Sse2Load(src);
    Sse2Store(dst, _mm_packus_epi16(Sse2Premultiply16(_mm_unpacklo_epi8(v, zero)),
                                    Sse2Premultiply16(_mm_unpackhi_epi8(v, zero))));
  }
  g_pixelKernelsPlain.premultiply(dst, src, count - i);
}

// One 4-byte load per pixel; the last pixel is read by bytes so that no byte
// past the line is touched.
void Sse2Unpack24(uint8_t* dst, const uint8_t* src, size_t count) {
  if (count == 0) {
    return;
  }
  for (size_t i = 0; i + 1 < count; ++i, dst += 4, src += 3) {
    uint32_t value;
    std::memcpy(&value, src, 4);
    value |= 0xFF000000u;
    std::memcpy(dst, &value, 4);
  }
  g_pixelKernelsPlain.unpack24(dst, src, 1);
}

// One 4-byte store per pixel, whose fourth byte the next pixel overwrites;
// the last pixel is written by bytes.
void Sse2Pack24(uint8_t* dst, const uint8_t* src, size_t count) {
  if (count == 0) {
    return;
  }
  for (size_t i = 0; i + 1 < count; ++i, dst += 3, src += 4) {
    std::memcpy(dst, src, 4);
  }
  g_pixelKernelsPlain.pack24(dst, src, 1);
}

}  // namespace

const ZGLPixelKernels g_pixelKernelsSSE2 = {
    Sse2Halve32,          Sse2Halve8,          Sse2Blend,    Sse2BlendBack,
    Sse2BlendAdditional,  Sse2BlendMultiplier, Sse2SetAlpha, Sse2SwapRedBlueKernel,
    Sse2SwapRedBlueSetAlpha, Sse2Premultiply,  Sse2Unpack24, Sse2Pack24,
    MoveImageBytes,
};

}  // namespace ZorvikGL
