// The 8x8 integer DCT, plain and SSE2.
#include "common/codec/oxmir_int_dct.h"

#include <emmintrin.h>

namespace OXMIR {

namespace {

// Forward coefficients F[u][x]: row 0 is 2^13, the others
// round(2^14 * cos((2x + 1) * u * pi / 16)).
alignas(16) const int16_t kForward[64] = {
    8192,  8192,   8192,   8192,   8192,   8192,   8192,   8192,
    16069, 13623,  9102,   3196,   -3196,  -9102,  -13623, -16069,
    15137, 6270,   -6270,  -15137, -15137, -6270,  6270,   15137,
    13623, -3196,  -16069, -9102,  9102,   16069,  3196,   -13623,
    11585, -11585, -11585, 11585,  11585,  -11585, -11585, 11585,
    9102,  -16069, 3196,   13623,  -13623, -3196,  16069,  -9102,
    6270,  -15137, 15137,  -6270,  -6270,  15137,  -15137, 6270,
    3196,  -9102,  13623,  -16069, 16069,  -13623, 9102,   -3196,
};

// Inverse coefficients G[x][u]. They are not the transpose of kForward: the
// DC column is 16385 and the positive entries for 5, 6 and 7 pi/16 are one
// larger than the negative ones, as the decoders on the other side expect.
alignas(16) const int16_t kInverse[64] = {
    16385, 16069,  15137,  13623,  11585,  9103,   6271,   3197,
    16385, 13623,  6271,   -3196,  -11585, -16069, -15137, -9102,
    16385, 9103,   -6270,  -16069, -11585, 3197,   15137,  13623,
    16385, 3197,   -15137, -9102,  11585,  13623,  -6270,  -16069,
    16385, -3196,  -15137, 9103,   11585,  -13623, -6270,  16069,
    16385, -9102,  -6270,  16069,  -11585, -3196,  15137,  -13623,
    16385, -13623, 6271,   3197,   -11585, 16069,  -15137, 9103,
    16385, -16069, 15137,  -13623, 11585,  -9102,  6271,   -3196,
};

int16_t Saturate16(int32_t n) {
  return static_cast<int16_t>(n < -32768 ? -32768 : n > 32767 ? 32767 : n);
}

// Sums are formed in unsigned arithmetic so that they wrap modulo 2^32
// exactly as the vector multiply-adds do; grouping the products differently
// then gives the same sums.
uint32_t Wide(int16_t n) { return static_cast<uint32_t>(int32_t{n}); }

template <int Shift>
int16_t Store(uint32_t nSum) {
  return Saturate16(static_cast<int32_t>(nSum) >> Shift);
}

// One forward pass over the rows of in, written transposed into out: the
// even frequencies from the sums of mirrored samples, the odd ones from their
// differences.
template <int Shift>
void ForwardPassPlain(const int16_t* in, int16_t* out) {
  for (int r = 0; r < 8; ++r) {
    const int16_t* x = in + 8 * r;
    uint32_t s0 = Wide(x[0]) + Wide(x[7]);
    uint32_t s1 = Wide(x[1]) + Wide(x[6]);
    uint32_t s2 = Wide(x[2]) + Wide(x[5]);
    uint32_t s3 = Wide(x[3]) + Wide(x[4]);
    uint32_t d0 = Wide(x[0]) - Wide(x[7]);
    uint32_t d1 = Wide(x[1]) - Wide(x[6]);
    uint32_t d2 = Wide(x[2]) - Wide(x[5]);
    uint32_t d3 = Wide(x[3]) - Wide(x[4]);
    out[r] = Store<Shift>((s0 + s1 + s2 + s3) << 13);
    out[8 + r] = Store<Shift>(16069 * d0 + 13623 * d1 + 9102 * d2 + 3196 * d3);
    out[16 + r] = Store<Shift>(15137 * (s0 - s3) + 6270 * (s1 - s2));
    out[24 + r] = Store<Shift>(13623 * d0 - 3196 * d1 - 16069 * d2 - 9102 * d3);
    out[32 + r] = Store<Shift>(11585 * (s0 - s1 - s2 + s3));
    out[40 + r] = Store<Shift>(9102 * d0 - 16069 * d1 + 3196 * d2 + 13623 * d3);
    out[48 + r] = Store<Shift>(6270 * (s0 - s3) - 15137 * (s1 - s2));
    out[56 + r] = Store<Shift>(3196 * d0 - 9102 * d1 + 13623 * d2 - 16069 * d3);
  }
}

// One inverse pass: out[x][r] = sum_u G[x][u] * in[r][u]. The inverse
// coefficients are not mirror-symmetric, so each sum is taken whole.
template <int Shift>
void InversePassPlain(const int16_t* in, int16_t* out) {
  for (int r = 0; r < 8; ++r) {
    uint32_t c[8];
    for (int u = 0; u < 8; ++u) {
      c[u] = Wide(in[8 * r + u]);
    }
    for (int x = 0; x < 8; ++x) {
      const int16_t* g = kInverse + 8 * x;
      uint32_t nSum = Wide(g[0]) * c[0] + Wide(g[1]) * c[1] + Wide(g[2]) * c[2] + Wide(g[3]) * c[3] +
                      Wide(g[4]) * c[4] + Wide(g[5]) * c[5] + Wide(g[6]) * c[6] + Wide(g[7]) * c[7];
      out[8 * x + r] = Store<Shift>(nSum);
    }
  }
}

// Sums of the four 32-bit lanes of a, b, c and d, in that order.
inline __m128i SumLanes(__m128i a, __m128i b, __m128i c, __m128i d) {
  __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// One pass: out[c][r] = sat((sum_k coef[c][k] * in[r][k]) >> Shift). The
// first pass of a transform writes its result transposed and the second
// transposes back, so the same pass serves rows and columns. Each input row
// meets one coefficient row in multiply-adds, four rows at a time; packing
// saturates the stores.
template <int Shift>
void PassSSE2(const int16_t* in, int16_t* out, const int16_t* coef) {
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) {
    rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * r));
  }
  for (int c = 0; c < 8; ++c) {
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(coef + 8 * c));
    __m128i sumLow = SumLanes(_mm_madd_epi16(rows[0], k), _mm_madd_epi16(rows[1], k),
                              _mm_madd_epi16(rows[2], k), _mm_madd_epi16(rows[3], k));
    __m128i sumHigh = SumLanes(_mm_madd_epi16(rows[4], k), _mm_madd_epi16(rows[5], k),
                               _mm_madd_epi16(rows[6], k), _mm_madd_epi16(rows[7], k));
    __m128i packed = _mm_packs_epi32(_mm_srai_epi32(sumLow, Shift), _mm_srai_epi32(sumHigh, Shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * c), packed);
  }
}

}  // namespace

// x86-64 always has SSE2.
bool g_bUseSSE2 = true;

void ForwardIntDCT8x8Plain(int16_t* block) {
  int16_t t[64];
  ForwardPassPlain<14>(block, t);
  ForwardPassPlain<16>(t, block);
}

void InverseIntDCT8x8Plain(int16_t* block) {
  int16_t t[64];
  InversePassPlain<14>(block, t);
  InversePassPlain<16>(t, block);
}

void ForwardIntDCT8x8SSE2(int16_t* block) {
  alignas(16) int16_t t[64];
  PassSSE2<14>(block, t, kForward);
  PassSSE2<16>(t, block, kForward);
}

void InverseIntDCT8x8SSE2(int16_t* block) {
  alignas(16) int16_t t[64];
  PassSSE2<14>(block, t, kInverse);
  PassSSE2<16>(t, block, kInverse);
}

void ForwardIntDCT8x8(int16_t* block) {
  if (g_bUseSSE2) {
    ForwardIntDCT8x8SSE2(block);
  } else {
    ForwardIntDCT8x8Plain(block);
  }
}

void InverseIntDCT8x8(int16_t* block) {
  if (g_bUseSSE2) {
    InverseIntDCT8x8SSE2(block);
  } else {
    InverseIntDCT8x8Plain(block);
  }
}

}  // namespace OXMIR
