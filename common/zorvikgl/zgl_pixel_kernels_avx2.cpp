// AVX2 pixel kernels (24-bit lines with SSSE3 shuffles), chosen at run time
// when the processor has AVX2. Each function carries its own target, so the
// rest of the library stays runnable on plain x86-64.
#include <immintrin.h>

#include "common/zorvikgl/zgl_pixel_kernels.h"

// Vector versions of the row kernels, working on 8 pixels of 32 bits (or 32 output bytes when
// halving 8-bit rows) per step. Each pixel kernel runs while whole steps fit, then passes the
// advanced pointers and the remaining count, which may be 0, to the same entry of the SSE2 table.
// The arithmetic has to match the plain kernels bit for bit, so changes to rounding belong in
// every level. Most of these instructions work within each 128-bit lane, which is why some results
// need a permutation across lanes before they are stored. The macro goes on the helpers too, since
// the intrinsics need a caller compiled for AVX2.
#define ZGL_AVX2 __attribute__((target("avx2")))

namespace ZorvikGL {
namespace {

ZGL_AVX2 inline __m256i Avx2Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ZGL_AVX2 inline void Avx2Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The averaging instruction rounds up, so 1 is taken off where the lowest bits differ: for 3 and 4
// it gives 4, and 4 - 1 = 3 is the floor. This also avoids widening to 16 bits.
ZGL_AVX2 inline __m256i Avx2FloorMean(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

// Expects bytes widened to 16-bit words, four to a pixel with alpha last. Selector 0xFF picks word
// 3 of each group of four, so every channel's word ends up holding its own pixel's alpha.
ZGL_AVX2 inline __m256i Avx2SpreadAlpha(__m256i unpacked) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(unpacked, 0xFF), 0xFF);
}

// The arguments run from the highest word down, so the set words are 3, 7, 11 and 15, the alpha of
// each widened pixel.
ZGL_AVX2 inline __m256i Avx2AlphaLanes() {
  return _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
}

// See the SSE2 kernels: the same arithmetic on twice the pixels.
ZGL_AVX2 inline __m256i Avx2Over16(__m256i a, __m256i b) {
  // XOR with 255 in the alpha words alone turns b's alpha into 255 - alpha and leaves the colours
  // as they are, so one multiplication serves all four channels.
  const __m256i alphaByte = _mm256_and_si256(Avx2AlphaLanes(), _mm256_set1_epi16(0xFF));
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), Avx2SpreadAlpha(a));
  // The largest product, 255 * 256 = 65280, still fits 16 unsigned bits, so the low half of the
  // multiplication is exact and the shift must be the logical one.
  const __m256i product = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_xor_si256(b, alphaByte), inverse), 8);
  // a's alpha is masked out of the sum and the second XOR undoes the first. With alpha 128 over
  // alpha 55: 55 ^ 255 = 200, 200 * 128 >> 8 = 100, 100 ^ 255 = 155. Colour sums may pass 255
  // here; the packing in Avx2Over clamps them.
  return _mm256_add_epi16(_mm256_andnot_si256(Avx2AlphaLanes(), a), _mm256_xor_si256(product, alphaByte));
}

// Unpacking and packing both work lane by lane, so the pixels come back in their original order
// without a permutation.
ZGL_AVX2 inline __m256i Avx2Over(__m256i a, __m256i b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = Avx2Over16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
  const __m256i high = Avx2Over16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
  return _mm256_packus_epi16(low, high);
}

// Even and odd pixels of 16 come out of the in-lane shuffles as outputs
// 0 1 4 5 | 2 3 6 7; one 64-bit permutation puts them in order.
ZGL_AVX2 void Avx2Halve32(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, top += 64, bottom += 64) {
    const __m256 t0 = _mm256_castsi256_ps(Avx2Load(top)), t1 = _mm256_castsi256_ps(Avx2Load(top + 32));
    const __m256 b0 = _mm256_castsi256_ps(Avx2Load(bottom)), b1 = _mm256_castsi256_ps(Avx2Load(bottom + 32));
    // The float shuffle only moves 32-bit units, and the casts change no bits: the first shuffle
    // gathers the even pixels, the second the odd ones. Averaging across the row first and between
    // the rows afterwards keeps the rounding order of PlainHalve32.
    const __m256i upper =
        Avx2FloorMean(_mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0))),
                      _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m256i lower =
        Avx2FloorMean(_mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0))),
                      _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1))));
    Avx2Store(dst, _mm256_permute4x64_epi64(Avx2FloorMean(upper, lower), _MM_SHUFFLE(3, 1, 2, 0)));
  }
  g_pixelKernelsSSE2.halve32(dst, top, bottom, count - i);
}

// Each 16-bit word holds two neighbouring bytes; adding its low and high byte gives their sum, at
// most 510, with no widening step.
ZGL_AVX2 inline __m256i Avx2PairSums(__m256i v) {
  return _mm256_add_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), _mm256_srli_epi16(v, 8));
}

ZGL_AVX2 void Avx2Halve8(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32, dst += 32, top += 64, bottom += 64) {
    // Four bytes add up to at most 1020, and the shift by 2 comes only after the full sum, so the
    // result is rounded down once, as in PlainHalve8.
    const __m256i low = _mm256_add_epi16(Avx2PairSums(Avx2Load(top)), Avx2PairSums(Avx2Load(bottom)));
    const __m256i high =
        _mm256_add_epi16(Avx2PairSums(Avx2Load(top + 32)), Avx2PairSums(Avx2Load(bottom + 32)));
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, 2), _mm256_srli_epi16(high, 2));
    // Packing leaves the 8-byte groups in the order low, high, low, high; exchanging the middle
    // two restores the row.
    Avx2Store(dst, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  g_pixelKernelsSSE2.halve8(dst, top, bottom, count - i);
}

ZGL_AVX2 void Avx2Blend(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    // No test for zero or opaque sources is needed. A zero source multiplies dst by 256 / 256 and
    // adds nothing; with alpha 255 the factor is 1 and 255 * 1 >> 8 is 0, so only the source
    // colour remains.
    Avx2Store(dst, Avx2Over(Avx2Load(src), Avx2Load(dst)));
  }
  g_pixelKernelsSSE2.blend(dst, src, count - i);
}

ZGL_AVX2 void Avx2BlendBack(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    // The operands trade places compared with Avx2Blend: what dst already holds stays on top and
    // src shows through behind it.
    Avx2Store(dst, Avx2Over(Avx2Load(dst), Avx2Load(src)));
  }
  g_pixelKernelsSSE2.blendBack(dst, src, count - i);
}

ZGL_AVX2 void Avx2BlendAdditional(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    // The saturating add clamps every byte at 255, alpha included.
    Avx2Store(dst, _mm256_adds_epu8(Avx2Load(dst), Avx2Load(src)));
  }
  g_pixelKernelsSSE2.blendAdditional(dst, src, count - i);
}

// d + 1 is at most 256, so the product stays within 65280 and fits the word. A white source gives
// d back, so it needs no special case.
ZGL_AVX2 inline __m256i Avx2Multiply16(__m256i d, __m256i s) {
  return _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_add_epi16(d, _mm256_set1_epi16(1)), s), 8);
}

ZGL_AVX2 void Avx2BlendMultiplier(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    const __m256i d = Avx2Load(dst), s = Avx2Load(src);
    const __m256i low = Avx2Multiply16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
    const __m256i high = Avx2Multiply16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
    Avx2Store(dst, _mm256_packus_epi16(low, high));
  }
  g_pixelKernelsSSE2.blendMultiplier(dst, src, count - i);
}

ZGL_AVX2 void Avx2SetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    Avx2Store(dst, _mm256_or_si256(Avx2Load(src), alpha));
  }
  g_pixelKernelsSSE2.setAlpha(dst, src, count - i);
}

// The byte shuffle indexes within its own lane, so the same 16 positions are listed twice.
ZGL_AVX2 inline __m256i Avx2SwapMask() {
  return _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8,
                          11, 14, 13, 12, 15);
}

ZGL_AVX2 void Avx2SwapRedBlue(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    // All 32 bytes are loaded before the store, so the conversion works in place.
    Avx2Store(dst, _mm256_shuffle_epi8(Avx2Load(src), Avx2SwapMask()));
  }
  g_pixelKernelsSSE2.swapRedBlue(dst, src, count - i);
}

ZGL_AVX2 void Avx2SwapRedBlueSetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    Avx2Store(dst, _mm256_or_si256(_mm256_shuffle_epi8(Avx2Load(src), Avx2SwapMask()), alpha));
  }
  g_pixelKernelsSSE2.swapRedBlueSetAlpha(dst, src, count - i);
}

ZGL_AVX2 inline __m256i Avx2Premultiply16(__m256i v) {
  const __m256i factor = _mm256_add_epi16(Avx2SpreadAlpha(v), _mm256_set1_epi16(1));
  // Colours are multiplied by alpha + 1, but the alpha word by 256, which the shift by 8 cancels,
  // so alpha comes through unchanged.
  const __m256i multiplier = _mm256_or_si256(_mm256_andnot_si256(Avx2AlphaLanes(), factor),
                                             _mm256_and_si256(Avx2AlphaLanes(), _mm256_set1_epi16(256)));
  return _mm256_srli_epi16(_mm256_mullo_epi16(v, multiplier), 8);
}

ZGL_AVX2 void Avx2Premultiply(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
    const __m256i v = Avx2Load(src);
    Avx2Store(dst, _mm256_packus_epi16(Avx2Premultiply16(_mm256_unpacklo_epi8(v, zero)),
                                       Avx2Premultiply16(_mm256_unpackhi_epi8(v, zero))));
  }
  g_pixelKernelsSSE2.premultiply(dst, src, count - i);
}

ZGL_AVX2 inline __m128i Avx2Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZGL_AVX2 inline void Avx2Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 8 pixels from 24 bytes: one 32-byte load, the second lane moved to start
// at byte 12, then a shuffle in each lane. The load reads 8 bytes past the
// 24, so the loop stops while 32 bytes remain; the rest takes 16 pixels at a
// time from 48 bytes in four 12-byte loads, and the last few go one by one.
ZGL_AVX2 void Avx2Unpack24(uint8_t* dst, const uint8_t* src, size_t count) {
  // In 32-bit units: the second lane starts again at unit 3, byte 12, where pixel 4 begins.
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  // An index of -1 writes a zero byte, which the OR with alpha then fills with 255.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                          5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  // 11 pixels are 33 bytes and cover the 32-byte load; 10 would be only 30. With 16 pixels one
  // step runs, as the next would need 19.
  for (; i + 11 <= count; i += 8, dst += 32, src += 24) {
    const __m256i v = _mm256_permutevar8x32_epi32(Avx2Load(src), lanes);
    Avx2Store(dst, _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alpha));
  }
  const __m128i spread4 = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha4 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 16 <= count; i += 16, dst += 64, src += 48) {
    Avx2Store128(dst, _mm_or_si128(_mm_shuffle_epi8(Avx2Load128(src), spread4), alpha4));
    Avx2Store128(dst + 16, _mm_or_si128(_mm_shuffle_epi8(Avx2Load128(src + 12), spread4), alpha4));
    Avx2Store128(dst + 32, _mm_or_si128(_mm_shuffle_epi8(Avx2Load128(src + 24), spread4), alpha4));
    Avx2Store128(dst + 48,
                 _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(Avx2Load128(src + 32), 4), spread4), alpha4));
  }
  g_pixelKernelsSSE2.unpack24(dst, src, count - i);
}

// 8 pixels to 24 bytes: a shuffle packs each lane's four pixels into its
// low 12 bytes, a permutation joins the two. The 32-byte store writes 8
// bytes that the next pixels overwrite, so the loop stops while 32 bytes
// remain; the rest goes by the SSE2 path.
ZGL_AVX2 void Avx2Pack24(uint8_t* dst, const uint8_t* src, size_t count) {
  // Leaves out every fourth byte, the alpha, and zeroes the top 4 bytes of each lane.
  const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                           8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // Units 0 to 2 and 4 to 6 carry the 24 packed bytes; unit 7 is zero and fills the tail of the
  // store.
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t i = 0;
  // Eleven output pixels take 33 bytes, so the 32-byte store stays inside the row. At least 3
  // pixels, 9 bytes, are left after each step, enough to cover the 8 zero bytes it wrote too far.
  for (; i + 11 <= count; i += 8, dst += 24, src += 32) {
    Avx2Store(dst, _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Avx2Load(src), squeeze), lanes));
  }
  g_pixelKernelsSSE2.pack24(dst, src, count - i);
}

// Long moves between separate lines go 128 bytes at a time, which beats the
// C library's move on lines of a frame; short or overlapping ones use it.
ZGL_AVX2 void Avx2CopyBytes(uint8_t* dst, const uint8_t* src, size_t count) {
  // Ranges that only touch count as apart. Any shared byte, dst == src included, goes to
  // MoveImageBytes, because the forward loop could overwrite source bytes before reading them.
  const bool apart = dst + count <= src || src + count <= dst;
  if (count < 256 || !apart) {
    MoveImageBytes(dst, src, count);
    return;
  }
  size_t i = 0;
  for (; i + 128 <= count; i += 128) {
    const __m256i a = Avx2Load(src + i);
    const __m256i b = Avx2Load(src + i + 32);
    const __m256i c = Avx2Load(src + i + 64);
    const __m256i d = Avx2Load(src + i + 96);
    Avx2Store(dst + i, a);
    Avx2Store(dst + i + 32, b);
    Avx2Store(dst + i + 64, c);
    Avx2Store(dst + i + 96, d);
  }
  // Up to 127 bytes are left, possibly none.
  MoveImageBytes(dst + i, src + i, count - i);
}

}  // namespace

// Positional like the plain table, in the field order of ZGLPixelKernels. The processor must be
// known to have AVX2 before an entry is called; SetPixelKernelLevel lowers the level for that
// reason.
const ZGLPixelKernels g_pixelKernelsAVX2 = {
    Avx2Halve32,          Avx2Halve8,          Avx2Blend,    Avx2BlendBack,
    Avx2BlendAdditional,  Avx2BlendMultiplier, Avx2SetAlpha, Avx2SwapRedBlue,
    Avx2SwapRedBlueSetAlpha, Avx2Premultiply,  Avx2Unpack24, Avx2Pack24,
    Avx2CopyBytes,
};

}  // namespace ZorvikGL
