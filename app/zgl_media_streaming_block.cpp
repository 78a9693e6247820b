// The video block coder: one 16 x 16 block of a picture (or of the
// differences between two pictures) from pixels to a gamma-coded block of
// quantised DCT coefficients. Clients reverse every step, so each is fixed to
// the bit: the edge packing, the integer colour weights, the rounding of the
// chroma means, the luma DC prediction, the quantiser's rounding and the
// zig-zag order.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/zgl_media_streaming_instance.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_int_dct.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

namespace {

constexpr int kBlockPlaneSamples = 256;
constexpr int kSubBlockSide = 8;
constexpr int kSubBlockSamples = 64;

// The standard zig-zag sequence: the natural index (8 × row + column) of
// each position along it.
constexpr int kZigZagSequence[kSubBlockSamples] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Where natural position k goes in the zig-zag sequence.
struct BlockZigZagPositions {
  int at[kSubBlockSamples];
  constexpr BlockZigZagPositions() : at() {
    for (int i = 0; i < kSubBlockSamples; ++i) {
      at[kZigZagSequence[i]] = i;
    }
  }
};
constexpr BlockZigZagPositions kZigZagPosition;

// The entry of block row y, column x (0 to 15) in its plane.
constexpr int BlockSampleIndex(int y, int x) {
  return kSubBlockSamples * (2 * (y >= kSubBlockSide) + (x >= kSubBlockSide)) + kSubBlockSide * (y % kSubBlockSide) +
         x % kSubBlockSide;
}

// Eight 32-bit pixels into the blue, green and red planes at index.
inline void ExtractEightPixels(int16_t* samples, const uint8_t* pixels, int index) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
  const __m128i mask = _mm_set1_epi32(0xFF);
  for (int plane = 0; plane < 3; ++plane) {
    const __m128i a = _mm_and_si128(_mm_srli_epi32(low, 8 * plane), mask);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(high, 8 * plane), mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + plane * kBlockPlaneSamples + index), _mm_packs_epi32(a, b));
  }
}

// A block wholly inside the image.
void ExtractWholeBlock(int16_t* samples, const uint8_t* origin, int64_t pitch) {
  for (int y = 0; y < ZGLMediaStreamingServer::Instance::kBlockSide; ++y) {
    const uint8_t* row = origin + y * pitch;
    ExtractEightPixels(samples, row, BlockSampleIndex(y, 0));
    ExtractEightPixels(samples, row + 4 * kSubBlockSide, BlockSampleIndex(y, kSubBlockSide));
  }
}

// A block that reaches past the image (columns × rows of its pixels lie in
// it, from origin): each sub-block's pixels inside it, row after row
// without padding.
void ExtractCutBlock(int16_t* samples, const uint8_t* origin, int64_t pitch, int64_t pixelBytes, int64_t columns,
                     int64_t rows) {
  std::memset(samples, 0, ZGLMediaStreamingServer::Instance::kBlockSamples * sizeof(int16_t));
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int64_t left = kSubBlockSide * (quarter & 1), top = kSubBlockSide * (quarter >> 1);
    const int64_t width = std::max<int64_t>(0, std::min<int64_t>(kSubBlockSide, columns - left));
    const int64_t height = std::max<int64_t>(0, std::min<int64_t>(kSubBlockSide, rows - top));
    int at = kSubBlockSamples * quarter;
    for (int64_t row = 0; row < height; ++row) {
      const uint8_t* pixel = origin + (top + row) * pitch + left * pixelBytes;
      for (int64_t column = 0; column < width; ++column, ++at, pixel += pixelBytes) {
        for (int plane = 0; plane < 3; ++plane) {
          samples[plane * kBlockPlaneSamples + at] = pixel[plane];
        }
      }
    }
  }
}

// The three weighted sums of one colour transform on eight positions:
// (w0 a + w1 b + w2 c + rounding) >> 8 from the pairs (a, b) and (c, 1).
inline __m128i WeighColours(__m128i abLow, __m128i abHigh, __m128i cLow, __m128i cHigh, __m128i weightsAB,
                            __m128i weightsC) {
  const __m128i low = _mm_add_epi32(_mm_madd_epi16(abLow, weightsAB), _mm_madd_epi16(cLow, weightsC));
  const __m128i high = _mm_add_epi32(_mm_madd_epi16(abHigh, weightsAB), _mm_madd_epi16(cHigh, weightsC));
  return _mm_packs_epi32(_mm_srai_epi32(low, 8), _mm_srai_epi32(high, 8));
}

// Two 16-bit weights as the pair of lanes _mm_madd_epi16 multiplies.
inline __m128i WeightPair(int16_t first, int16_t second) {
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first) | uint32_t{static_cast<uint16_t>(second)} << 16));
}

// The rounded mean of the 2 x 2 squares of one chroma plane: each pair of
// rows of a pair of sub-blocks gives one row of means, the left sub-block's
// four and the right one's, summed in 32 bits.
void HalveChromaPlane(int16_t* values, const int16_t* plane) {
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i half = _mm_set1_epi32(1);
  for (int i = 0; i < kSubBlockSide; ++i) {
    const auto* top = reinterpret_cast<const __m128i*>(plane + BlockSampleIndex(2 * i, 0));
    const auto* bottom = reinterpret_cast<const __m128i*>(plane + BlockSampleIndex(2 * i + 1, 0));
    constexpr int kRight = kSubBlockSamples / 8;
    const __m128i left = _mm_add_epi32(_mm_madd_epi16(_mm_loadu_si128(top), ones),
                                       _mm_madd_epi16(_mm_loadu_si128(bottom), ones));
    const __m128i right = _mm_add_epi32(_mm_madd_epi16(_mm_loadu_si128(top + kRight), ones),
                                        _mm_madd_epi16(_mm_loadu_si128(bottom + kRight), ones));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + kSubBlockSide * i),
                     _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(left, half), 2),
                                     _mm_srai_epi32(_mm_add_epi32(right, half), 2)));
  }
}

// (c × m + 2^(shift + 7)) >> (shift + 8) for the 64 coefficients in natural
// order, the low 16 bits kept. Products and sums stay within 2^30 + 2^9.
void QuantiseBlock(int16_t* out, const int16_t* in, const int16_t* multipliers, int shift) {
  const __m128i rounding = _mm_set1_epi32(int32_t{1} << (shift + 7));
  const __m128i down = _mm_cvtsi32_si128(shift + 8);
  for (int k = 0; k < kSubBlockSamples; k += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + k));
    const __m128i low = _mm_mullo_epi16(c, m), high = _mm_mulhi_epi16(c, m);
    __m128i first = _mm_sra_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), rounding), down);
    __m128i second = _mm_sra_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), rounding), down);
    // The low 16 bits of each, sign-extended, so that the pack keeps them.
    first = _mm_srai_epi32(_mm_slli_epi32(first, 16), 16);
    second = _mm_srai_epi32(_mm_slli_epi32(second, 16), 16);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(first, second));
  }
}

// Whether the 64 values (16-byte aligned) are 0 but the first.
bool OnlyFirstValue(const int16_t* values) {
  const auto* v = reinterpret_cast<const __m128i*>(values);
  __m128i any = _mm_and_si128(_mm_load_si128(v), _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
  for (int i = 1; i < kSubBlockSamples / 8; ++i) {
    any = _mm_or_si128(any, _mm_load_si128(v + i));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// v × 2^(shift + 8) / m rounded half away from zero (0 for m = 0), within
// 16 bits: how clients scale a coded value back.
int16_t DequantiseValue(int16_t v, int16_t m, int shift) {
  // Most coded values are 0, which stay 0: no division for them.
  if (v == 0 || m == 0) {
    return 0;
  }
  const int64_t numerator = int64_t{v} * (int64_t{1} << (shift + 8));
  const int64_t magnitude = (2 * std::abs(numerator) + std::abs(int64_t{m})) / (2 * std::abs(int64_t{m}));
  const int64_t value = (numerator < 0) != (m < 0) ? -magnitude : magnitude;
  return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
}

// The inverse of the colour weights, as clients take it (each weight the
// cofactor over the determinant, times 256 for the weights' scale), in
// integers: the determinant is -256 × 14585, and every luma weight comes to
// exactly 1, so blue, green and red are the luma plus the chroma's share
// (u × first + v × second) / 14585, rounded. The share depends on the
// chroma alone: it is worked out once for each of the 64 chroma positions,
// not for each pixel. Rounding the exact quotient agrees with rounding the
// floating-point sum clients form: an odd divisor never gives a half, and
// the nearest half is 1/29170 away, far beyond the sum's error.
constexpr int32_t kInverseChromaDivisor = 14585;
constexpr int32_t kInverseChromaWeights[3][2] = {{25529, 32}, {-5447, -10976}, {-71, 21792}};

// u × first + v × second over the divisor, rounded half away from zero
// (|u|, |v| ≤ 32768 keep the sum within 32 bits).
int32_t InverseChromaShare(int plane, int32_t u, int32_t v) {
  const int32_t sum = kInverseChromaWeights[plane][0] * u + kInverseChromaWeights[plane][1] * v;
  const int32_t half = kInverseChromaDivisor / 2;
  return sum >= 0 ? (sum + half) / kInverseChromaDivisor : -((half - sum) / kInverseChromaDivisor);
}

}  // namespace

void ZGLMediaStreamingServer::Instance::ExtractBlock(int16_t* samples, const ZGLImageBuffer* image, int x, int y) {
  if (int64_t{x} + kBlockSide <= image->width && int64_t{y} + kBlockSide <= image->height && image->pitchPixel == 4) {
    ExtractWholeBlock(samples, image->pPixels + int64_t{y} * image->pitchLine + int64_t{x} * 4, image->pitchLine);
    return;
  }
  ExtractCutBlock(samples, image->pPixels + int64_t{y} * image->pitchLine + int64_t{x} * image->pitchPixel,
                  image->pitchLine, image->pitchPixel, int64_t{image->width} - x, int64_t{image->height} - y);
}

void ZGLMediaStreamingServer::Instance::ExtractBlockPixels(int16_t* samples, const uint8_t* origin, int64_t pitch,
                                                           int columns, int rows) {
  if (columns >= kBlockSide && rows >= kBlockSide) {
    ExtractWholeBlock(samples, origin, pitch);
    return;
  }
  ExtractCutBlock(samples, origin, pitch, 4, columns, rows);
}

void ZGLMediaStreamingServer::Instance::TransformColorPlain(int16_t* samples) {
  for (int i = 0; i < kBlockPlaneSamples; ++i) {
    const int32_t b = samples[i];
    const int32_t g = samples[kBlockPlaneSamples + i];
    const int32_t r = samples[2 * kBlockPlaneSamples + i];
    samples[i] = static_cast<int16_t>((32 * b + 149 * g + 75 * r + 128) >> 8);
    samples[kBlockPlaneSamples + i] = static_cast<int16_t>((128 * b - 85 * g - 43 * r + 127) >> 8);
    samples[2 * kBlockPlaneSamples + i] = static_cast<int16_t>((121 * r - 100 * g - 21 * b + 127) >> 8);
  }
}

void ZGLMediaStreamingServer::Instance::TransformColorSSE2(int16_t* samples) {
  // Every weighted sum fits 32 bits and every result 16 bits (each row's
  // weights add up to at most 256 in magnitude), so the multiply-adds and
  // the saturating packs give exactly the plain form's values.
  const __m128i one = _mm_set1_epi16(1);
  const __m128i lumaBG = WeightPair(32, 149), lumaR = WeightPair(75, 128);
  const __m128i blueBG = WeightPair(128, -85), blueR = WeightPair(-43, 127);
  const __m128i redBG = WeightPair(-21, -100), redR = WeightPair(121, 127);
  auto* planeB = reinterpret_cast<__m128i*>(samples);
  auto* planeG = reinterpret_cast<__m128i*>(samples + kBlockPlaneSamples);
  auto* planeR = reinterpret_cast<__m128i*>(samples + 2 * kBlockPlaneSamples);
  for (int i = 0; i < kBlockPlaneSamples / 8; ++i) {
    const __m128i b = _mm_loadu_si128(planeB + i);
    const __m128i g = _mm_loadu_si128(planeG + i);
    const __m128i r = _mm_loadu_si128(planeR + i);
    const __m128i bgLow = _mm_unpacklo_epi16(b, g), bgHigh = _mm_unpackhi_epi16(b, g);
    const __m128i rLow = _mm_unpacklo_epi16(r, one), rHigh = _mm_unpackhi_epi16(r, one);
    _mm_storeu_si128(planeB + i, WeighColours(bgLow, bgHigh, rLow, rHigh, lumaBG, lumaR));
    _mm_storeu_si128(planeG + i, WeighColours(bgLow, bgHigh, rLow, rHigh, blueBG, blueR));
    _mm_storeu_si128(planeR + i, WeighColours(bgLow, bgHigh, rLow, rHigh, redBG, redR));
  }
}

void ZGLMediaStreamingServer::Instance::TransformColor(int16_t* samples) {
  if (OXMIR::g_bUseSSE2) {
    TransformColorSSE2(samples);
  } else {
    TransformColorPlain(samples);
  }
}

void ZGLMediaStreamingServer::Instance::SubsampleChroma(int16_t* values, const int16_t* samples) {
  std::memcpy(values, samples, kBlockPlaneSamples * sizeof(int16_t));
  HalveChromaPlane(values + kBlockPlaneSamples, samples + kBlockPlaneSamples);
  HalveChromaPlane(values + kBlockPlaneSamples + kSubBlockSamples, samples + 2 * kBlockPlaneSamples);
}

void ZGLMediaStreamingServer::Instance::QuantiseValues(int16_t* values, int shift, int table,
                                                       const QuantizerTables& quantizer) {
  constexpr int kBlocks = kBlockValues / kSubBlockSamples;
  for (int block = 0; block < kBlocks; ++block) {
    OXMIR::ForwardIntDCT8x8(values + kSubBlockSamples * block);
  }
  // Each luma DC value from its neighbours' values before this step, in
  // 16-bit arithmetic.
  const int16_t topLeft = values[0], topRight = values[64], bottomLeft = values[128], bottomRight = values[192];
  values[64] = static_cast<int16_t>(topRight - topLeft);
  values[128] = static_cast<int16_t>(bottomLeft - topLeft);
  values[192] = static_cast<int16_t>(bottomRight - topRight - bottomLeft + topLeft);

  alignas(16) int16_t quantised[kSubBlockSamples];
  for (int block = 0; block < kBlocks; ++block) {
    int16_t* set = values + kSubBlockSamples * block;
    QuantiseBlock(quantised, set, quantizer[block < 4 ? table : table + 1], shift);
    // Most sets of a smooth block or a small difference keep no value but
    // the first, which stays first in zig-zag order.
    if (OnlyFirstValue(quantised)) {
      std::memset(set, 0, sizeof(quantised));
      set[0] = quantised[0];
      continue;
    }
    for (int k = 0; k < kSubBlockSamples; ++k) {
      set[kZigZagPosition.at[k]] = quantised[k];
    }
  }
}

unsigned ZGLMediaStreamingServer::Instance::EncodeBlock(OXMIR::ZGLGammaEncodeContext& gamma, int16_t* values,
                                                        int shift, int table, const QuantizerTables& quantizer) {
  QuantiseValues(values, shift, table, quantizer);
  return gamma.EncodeSymbols16(values, kBlockValues);
}

void ZGLMediaStreamingServer::Instance::PlanesToValues(int16_t* values, const uint8_t* planes) {
  for (int i = 0; i < kBlockPlaneSamples; ++i) {
    values[i] = planes[i];
  }
  for (unsigned i = kBlockPlaneSamples; i < kBlockValues; ++i) {
    values[i] = static_cast<int8_t>(planes[i]);
  }
}

void ZGLMediaStreamingServer::Instance::SamplesToPlanes(uint8_t* planes, int16_t* samples) {
  alignas(16) int16_t values[kBlockValues];
  TransformColor(samples);
  SubsampleChroma(values, samples);
  // Luma lies within 0 to 255 and chroma within -128 to 127 for samples of
  // 0 to 255: the weights of each row add up to at most 256 in magnitude.
  for (unsigned i = 0; i < kBlockValues; ++i) {
    planes[i] = static_cast<uint8_t>(values[i]);
  }
}

namespace {

using ChromaShares = int32_t[3][kSubBlockSamples];

// The client's pixels of a whole block (its samples) from the decoded
// values natural (the inverse DCT's) and each colour's chroma share, moving
// the pixels the planes give back for a difference: eight samples of a row
// at a time, each pair of them on one chroma position, in 16 bits, which
// hold every sum of values and shares within kFastRebuildLimit.
constexpr int32_t kFastRebuildLimit = 16384;
void RebuildWholeSamples(int16_t* samples, const int16_t* natural, const uint8_t* planes, const ChromaShares& shares,
                         const ChromaShares& before, bool difference) {
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int left = kSubBlockSide * (quarter & 1), upper = kSubBlockSide * (quarter >> 1);
    for (int row = 0; row < kSubBlockSide; ++row) {
      const int at = kSubBlockSamples * quarter + kSubBlockSide * row;
      const int chroma = kSubBlockSide * ((upper + row) / 2) + left / 2;
      const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + at));
      __m128i shown = zero;
      if (difference) {
        shown = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(planes + at)), zero);
      }
      for (int plane = 0; plane < 3; ++plane) {
        const int32_t* share = shares[plane] + chroma;
        const __m128i pair = _mm_setr_epi16(
            static_cast<int16_t>(share[0]), static_cast<int16_t>(share[0]), static_cast<int16_t>(share[1]),
            static_cast<int16_t>(share[1]), static_cast<int16_t>(share[2]), static_cast<int16_t>(share[2]),
            static_cast<int16_t>(share[3]), static_cast<int16_t>(share[3]));
        __m128i base = zero;
        if (difference) {
          const int32_t* was = before[plane] + chroma;
          const __m128i wasPair = _mm_setr_epi16(
              static_cast<int16_t>(was[0]), static_cast<int16_t>(was[0]), static_cast<int16_t>(was[1]),
              static_cast<int16_t>(was[1]), static_cast<int16_t>(was[2]), static_cast<int16_t>(was[2]),
              static_cast<int16_t>(was[3]), static_cast<int16_t>(was[3]));
          base = _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(shown, wasPair), zero), top);
        }
        const __m128i pixel = _mm_adds_epi16(_mm_adds_epi16(base, luma), pair);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + plane * kBlockPlaneSamples + at),
                         _mm_min_epi16(_mm_max_epi16(pixel, zero), top));
      }
    }
  }
}

// Whether the luma values and every share lie within kFastRebuildLimit.
bool WithinFastRebuild(const int16_t* natural, const ChromaShares& shares) {
  const __m128i high = _mm_set1_epi16(kFastRebuildLimit - 1), low = _mm_set1_epi16(1 - kFastRebuildLimit);
  __m128i outside = _mm_setzero_si128();
  for (int i = 0; i < kBlockPlaneSamples; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + i));
    outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi16(v, high), _mm_cmplt_epi16(v, low)));
  }
  if (_mm_movemask_epi8(outside) != 0) {
    return false;
  }
  for (const auto& plane : shares) {
    for (int32_t share : plane) {
      if (share <= -kFastRebuildLimit || share >= kFastRebuildLimit) {
        return false;
      }
    }
  }
  return true;
}

// The same sample by sample, for any block (one cut by the picture's edge
// has each sub-block's samples packed row after row; those outside the
// picture are 0) and any values.
void RebuildCutSamples(int16_t* samples, const int16_t* natural, const uint8_t* planes, const ChromaShares& shares,
                       const ChromaShares& before, bool difference, int columns, int rows) {
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int left = kSubBlockSide * (quarter & 1), top = kSubBlockSide * (quarter >> 1);
    const int count = std::clamp(columns - left, 0, kSubBlockSide) * std::clamp(rows - top, 0, kSubBlockSide);
    for (int n = 0; n < kSubBlockSamples; ++n) {
      const int at = kSubBlockSamples * quarter + n;
      if (n >= count) {
        samples[at] = samples[kBlockPlaneSamples + at] = samples[2 * kBlockPlaneSamples + at] = 0;
        continue;
      }
      // Chroma by the place the sample has in a whole block, also where a
      // cut block packs its pixels.
      const int chroma = kSubBlockSide * ((top + n / kSubBlockSide) / 2) + (left + n % kSubBlockSide) / 2;
      for (int plane = 0; plane < 3; ++plane) {
        // The client's pixel before: its planes' colour, which it shows
        // clamped.
        const int32_t base = difference ? std::clamp<int32_t>(planes[at] + before[plane][chroma], 0, 255) : 0;
        samples[plane * kBlockPlaneSamples + at] =
            static_cast<int16_t>(std::clamp<int32_t>(base + natural[at] + shares[plane][chroma], 0, 255));
      }
    }
  }
}

}  // namespace

void ZGLMediaStreamingServer::Instance::RebuildPlanes(uint8_t* planes, const int16_t* coded, int shift, int table,
                                                      const QuantizerTables& quantizer, int columns, int rows,
                                                      bool difference) {
  constexpr int kBlocks = kBlockValues / kSubBlockSamples;
  alignas(16) int16_t natural[kBlockValues];
  for (int block = 0; block < kBlocks; ++block) {
    const int16_t* multipliers = quantizer[block < 4 ? table : table + 1];
    for (int k = 0; k < kSubBlockSamples; ++k) {
      natural[kSubBlockSamples * block + k] =
          DequantiseValue(coded[kSubBlockSamples * block + kZigZagPosition.at[k]], multipliers[k], shift);
    }
  }
  const int16_t topLeft = natural[0];
  const auto topRight = static_cast<int16_t>(natural[64] + topLeft);
  const auto bottomLeft = static_cast<int16_t>(natural[128] + topLeft);
  natural[192] = static_cast<int16_t>(natural[192] + topRight + bottomLeft - topLeft);
  natural[64] = topRight;
  natural[128] = bottomLeft;
  for (int block = 0; block < kBlocks; ++block) {
    OXMIR::InverseIntDCT8x8(natural + kSubBlockSamples * block);
  }
  // Each colour's chroma share at each chroma position: of the decoded
  // values, and of the planes the client had before a difference.
  const int16_t* blueChroma = natural + kBlockPlaneSamples;
  const int16_t* redChroma = blueChroma + kSubBlockSamples;
  int32_t shares[3][kSubBlockSamples];
  int32_t before[3][kSubBlockSamples] = {};
  for (int chroma = 0; chroma < kSubBlockSamples; ++chroma) {
    for (int plane = 0; plane < 3; ++plane) {
      shares[plane][chroma] = InverseChromaShare(plane, blueChroma[chroma], redChroma[chroma]);
      if (difference) {
        before[plane][chroma] = InverseChromaShare(plane, static_cast<int8_t>(planes[kBlockPlaneSamples + chroma]),
                                                   static_cast<int8_t>(planes[kBlockPlaneSamples + kSubBlockSamples + chroma]));
      }
    }
  }
  alignas(16) int16_t samples[kBlockSamples];
  if (columns >= kBlockSide && rows >= kBlockSide && WithinFastRebuild(natural, shares)) {
    RebuildWholeSamples(samples, natural, planes, shares, before, difference);
  } else {
    RebuildCutSamples(samples, natural, planes, shares, before, difference, columns, rows);
  }
  SamplesToPlanes(planes, samples);
}

}  // namespace ZorvikGL
