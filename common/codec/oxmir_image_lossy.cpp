// Kernels of lossy OXQ images shared by the decoder and the encoder.
#include "common/codec/oxmir_image_lossy.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_int_dct.h"

namespace OXMIR {

// Turns quantised coefficient bytes back into pixels, and supplies the encoder with matching step
// tables and scales. On the decoding path a block is dequantised into row-major order, clamped
// into a channel plane after its inverse transform, and later merged row by row with the other
// planes into 32-bit pixels. Each of these three stages chooses its plain or SSE2 form from
// g_bUseSSE2, so a change to the arithmetic of one form has to be made in the other too. On the
// encoding path curve values become integer steps, while level codes and a rate scale adjust how
// coarse the result is.
const uint8_t kZigZagOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// The largest defined shift of a 32-bit value. Code -128 would otherwise ask for 64; at 31 only
// the sign remains, 0 or -1.
constexpr unsigned kMaxRightShift = 31;

int ClampSample(int nValue, bool bUnsigned) {
  return bUnsigned ? std::clamp(nValue, 0, 255) : std::clamp(nValue, -128, 127);
}

// The bytes gathered, multiplied eight at a time with the whole 32-bit
// products shifted and their low 16 bits kept, and put in block order.
void DequantiseBlockSSE2(int16_t* pBlock, const int8_t* pCoefficients, unsigned nStride,
                         const DequantisationSteps& steps) {
  // The aligned loads and stores below need 16-byte alignment. Gathering comes first because the
  // coefficients of one block lie nStride bytes apart.
  alignas(16) int16_t values[64];
  for (unsigned k = 0; k < 64; ++k) {
    values[k] = pCoefficients[size_t{k} * nStride];
  }
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(steps.nShift));
  alignas(16) int16_t results[64];
  for (unsigned k = 0; k < 64; k += 8) {
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(values + k));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.steps + k));
    // The low and high product halves are interleaved below into full 32-bit products, so no bits
    // are lost before the shift.
    const __m128i low = _mm_mullo_epi16(c, s);
    const __m128i high = _mm_mulhi_epi16(c, s);
    __m128i first = _mm_sra_epi32(_mm_unpacklo_epi16(low, high), shift);
    __m128i second = _mm_sra_epi32(_mm_unpackhi_epi16(low, high), shift);
    // Sign-extends the low 16 bits so that the saturating pack cannot change them. With c = 100,
    // step 400 and shift 0 the product 40000 becomes -25536, as the cast in the plain form gives;
    // packed directly it would become 32767.
    first = _mm_srai_epi32(_mm_slli_epi32(first, 16), 16);
    second = _mm_srai_epi32(_mm_slli_epi32(second, 16), 16);
    _mm_store_si128(reinterpret_cast<__m128i*>(results + k), _mm_packs_epi32(first, second));
  }
  for (unsigned k = 0; k < 64; ++k) {
    pBlock[kZigZagOrder[k]] = results[k];
  }
}

// The saturating packs do the clamping: packus to 0 .. 255, packs to -128 .. 127. Packing a row
// with itself merely fills the unused upper half.
void StoreBlockToPlaneSSE2(uint8_t* pPlane, size_t nPlaneStride, const int16_t* pBlock, bool bUnsigned,
                           bool bDouble) {
  for (unsigned y = 0; y < 8; ++y) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock + 8 * y));
    const __m128i bytes = bUnsigned ? _mm_packus_epi16(row, row) : _mm_packs_epi16(row, row);
    if (!bDouble) {
      // Writes just 8 bytes, which leaves the neighbouring block's samples in the plane untouched.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pPlane + y * nPlaneStride), bytes);
      continue;
    }
    // Interleaving the bytes with themselves repeats each sample horizontally; storing the result
    // on two rows repeats it vertically.
    const __m128i doubled = _mm_unpacklo_epi8(bytes, bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pPlane + 2 * y * nPlaneStride), doubled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pPlane + (2 * y + 1) * nPlaneStride), doubled);
  }
}

// Eight signed bytes as 16-bit values.
__m128i LoadSigned8(const uint8_t* p) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  // Each byte fills both halves of its 16-bit lane, and the arithmetic shift then extends the
  // sign: 0x80 becomes 0x8080, then 0xFF80, which is -128.
  return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
}

__m128i LoadUnsigned8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

__m128i Times(__m128i v, int16_t nFactor) { return _mm_mullo_epi16(v, _mm_set1_epi16(nFactor)); }

// Eight pixels of an ordinary image.
void ConvertOrdinary8(uint8_t* pOut, const uint8_t* pY, const uint8_t* pU, const uint8_t* pV, const uint8_t* pA) {
  const __m128i y = LoadUnsigned8(pY);
  const __m128i u = LoadSigned8(pU);
  const __m128i v = LoadSigned8(pV);
  const __m128i b = _mm_add_epi16(y, _mm_srai_epi16(Times(u, 7), 2));
  // The weighted sum is formed before the single shift, since shifting the terms separately would
  // round differently. With u = v = 1, 9 >> 3 is 1, but 3 >> 3 plus 6 >> 3 is 0.
  const __m128i g = _mm_sub_epi16(y, _mm_srai_epi16(_mm_add_epi16(Times(u, 3), Times(v, 6)), 3));
  const __m128i r = _mm_add_epi16(y, _mm_srai_epi16(Times(v, 3), 1));
  // Interleaving bytes gives blue-green and red-alpha pairs; interleaving those as 16-bit units
  // gives the pixel order blue, green, red, alpha.
  const __m128i blueGreen = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
  const __m128i redAlpha =
      _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pA)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_unpacklo_epi16(blueGreen, redAlpha));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
}

// Eight pixels of a difference frame added to the prediction in pOut.
void ConvertDifference8(uint8_t* pOut, const uint8_t* pY, const uint8_t* pU, const uint8_t* pV,
                        const uint8_t* pA) {
  const __m128i y2 = _mm_slli_epi16(LoadSigned8(pY), 1);
  const __m128i u = LoadSigned8(pU);
  const __m128i v = LoadSigned8(pV);
  // Not the same as doubling the ordinary term: for u = 1, 14 >> 2 is 3, while twice 7 >> 2 is 2.
  const __m128i b = _mm_add_epi16(y2, _mm_srai_epi16(Times(u, 14), 2));
  const __m128i g = _mm_sub_epi16(y2, _mm_srai_epi16(_mm_add_epi16(Times(u, 6), Times(v, 12)), 3));
  const __m128i r = _mm_add_epi16(y2, _mm_srai_epi16(Times(v, 6), 1));
  const __m128i a = _mm_slli_epi16(LoadSigned8(pA), 1);
  // The residual of two pixels in each register, in pixel byte order.
  const __m128i blueGreenLow = _mm_unpacklo_epi16(b, g);
  const __m128i redAlphaLow = _mm_unpacklo_epi16(r, a);
  const __m128i blueGreenHigh = _mm_unpackhi_epi16(b, g);
  const __m128i redAlphaHigh = _mm_unpackhi_epi16(r, a);
  const __m128i residual[4] = {
      _mm_unpacklo_epi32(blueGreenLow, redAlphaLow), _mm_unpackhi_epi32(blueGreenLow, redAlphaLow),
      _mm_unpacklo_epi32(blueGreenHigh, redAlphaHigh), _mm_unpackhi_epi32(blueGreenHigh, redAlphaHigh)};
  const __m128i zero = _mm_setzero_si128();
  for (unsigned h = 0; h < 2; ++h) {
    __m128i* p = reinterpret_cast<__m128i*>(pOut + 16 * h);
    const __m128i prediction = _mm_loadu_si128(p);
    // Prediction and residual are added at 16 bits, where their sum cannot overflow, and clamped
    // once by the pack below.
    const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(prediction, zero), residual[2 * h]);
    const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(prediction, zero), residual[2 * h + 1]);
    _mm_storeu_si128(p, _mm_packus_epi16(first, second));
  }
}

// The curve value A of scan position k (r, c from k itself).
float CurveValue(float x, float y, float z, unsigned k) {
  const unsigned r = k / 8;
  const unsigned c = k % 8;
  const unsigned i = r + c;
  // Position 0 takes the low curve value directly, and this also keeps the divisions by i below
  // from dividing by zero.
  if (i == 0) {
    return x;
  }
  const double dc = static_cast<double>(c) / i;
  const double dr = static_cast<double>(r) / i;
  // 1 along the first row and column, falling to 0.5 where r equals c, so diagonal positions get
  // smaller values and hence coarser steps.
  const double dShape = dc * dc + dr * dr;
  if (i <= 6) {
    return static_cast<float>((x + (y - x) * std::pow(i * 0.16666667, 0.7)) * dShape);
  }
  // Linear in i, reaching z at i = 8 and extrapolating beyond it: at i = 14 the factor is 1.75.
  const float fStep = static_cast<float>(i) * 0.125f;
  return static_cast<float>((y + static_cast<double>(z - y) * fStep) * dShape);
}

}  // namespace

// The effective multiplier is (table + 1) * 2^s, times 1.5 when e is set; the 1.5 is made from a
// factor of 3 and one extra right shift. For a table byte of 9, code 3 gives step 60 and shift 1,
// an effective 30; code -1 gives step 30 and shift 2, an effective 7.5. LevelScale is the
// reciprocal of the code's part.
void ComputeDequantisationSteps(const uint8_t* pTable, int8_t nCode, DequantisationSteps& steps) {
  const int s = nCode >> 1;
  const int e = nCode & 1;
  const int nFactor = e != 0 ? 3 : 1;
  for (unsigned k = 0; k < 64; ++k) {
    const uint32_t nStep = static_cast<uint32_t>((pTable[k] + 1) * nFactor);
    // From a shift of 16 on, the low 16 bits are zero anyway, and testing first avoids shifts of
    // 32 or more, which are undefined.
    const uint32_t nShifted = s >= 16 ? 0 : nStep << std::max(s, 0);
    steps.steps[k] = static_cast<int16_t>(static_cast<uint16_t>(nShifted));
  }
  steps.nShift = std::min<unsigned>(static_cast<unsigned>(s < 0 ? e - s : e), kMaxRightShift);
}

void DequantiseBlockPlain(int16_t* pBlock, const int8_t* pCoefficients, unsigned nStride,
                          const DequantisationSteps& steps) {
  for (unsigned k = 0; k < 64; ++k) {
    // Magnitudes of at most 128 and 32768 keep the product well inside 32 bits.
    const int32_t nProduct = int32_t{pCoefficients[size_t{k} * nStride]} * steps.steps[k];
    pBlock[kZigZagOrder[k]] = static_cast<int16_t>(nProduct >> steps.nShift);
  }
}

void DequantiseBlock(int16_t* pBlock, const int8_t* pCoefficients, unsigned nStride,
                     const DequantisationSteps& steps) {
  if (g_bUseSSE2) {
    DequantiseBlockSSE2(pBlock, pCoefficients, nStride, steps);
  } else {
    DequantiseBlockPlain(pBlock, pCoefficients, nStride, steps);
  }
}

void StoreBlockToPlanePlain(uint8_t* pPlane, size_t nPlaneStride, const int16_t* pBlock, bool bUnsigned,
                            bool bDouble) {
  const unsigned nScale = bDouble ? 2 : 1;
  for (unsigned y = 0; y < 8 * nScale; ++y) {
    uint8_t* pRow = pPlane + y * nPlaneStride;
    for (unsigned x = 0; x < 8 * nScale; ++x) {
      // Integer division repeats samples: with bDouble, rows 6 and 7 both read block row 3. A
      // signed sample is stored as its bit pattern, -1 as 255, and the colour conversion casts it
      // back.
      pRow[x] = static_cast<uint8_t>(ClampSample(pBlock[8 * (y / nScale) + x / nScale], bUnsigned));
    }
  }
}

void StoreBlockToPlane(uint8_t* pPlane, size_t nPlaneStride, const int16_t* pBlock, bool bUnsigned, bool bDouble) {
  if (g_bUseSSE2) {
    StoreBlockToPlaneSSE2(pPlane, nPlaneStride, pBlock, bUnsigned, bDouble);
  } else {
    StoreBlockToPlanePlain(pPlane, nPlaneStride, pBlock, bUnsigned, bDouble);
  }
}

void ConvertPlaneRowPlain(uint8_t* pOut, const uint8_t* pY, const uint8_t* pU, const uint8_t* pV, const uint8_t* pA,
                          unsigned nPixels, bool bDifference) {
  for (unsigned x = 0; x < nPixels; ++x, pOut += 4) {
    const int u = static_cast<int8_t>(pU[x]);
    const int v = static_cast<int8_t>(pV[x]);
    if (bDifference) {
      const int y2 = 2 * static_cast<int8_t>(pY[x]);
      // In a difference frame pOut is input as well as output, so the prediction must be there
      // before the call, and converting a row twice would add the residual twice.
      pOut[0] = static_cast<uint8_t>(std::clamp(pOut[0] + y2 + ((14 * u) >> 2), 0, 255));
      pOut[1] = static_cast<uint8_t>(std::clamp(pOut[1] + y2 - ((6 * u + 12 * v) >> 3), 0, 255));
      pOut[2] = static_cast<uint8_t>(std::clamp(pOut[2] + y2 + ((6 * v) >> 1), 0, 255));
      pOut[3] = static_cast<uint8_t>(std::clamp(pOut[3] + 2 * static_cast<int8_t>(pA[x]), 0, 255));
      continue;
    }
    const int y = pY[x];
    pOut[0] = static_cast<uint8_t>(std::clamp(y + ((7 * u) >> 2), 0, 255));
    pOut[1] = static_cast<uint8_t>(std::clamp(y - ((3 * u + 6 * v) >> 3), 0, 255));
    pOut[2] = static_cast<uint8_t>(std::clamp(y + ((3 * v) >> 1), 0, 255));
    pOut[3] = pA[x];
  }
}

void ConvertPlaneRow(uint8_t* pOut, const uint8_t* pY, const uint8_t* pU, const uint8_t* pV, const uint8_t* pA,
                     unsigned nPixels, bool bDifference) {
  unsigned x = 0;
  if (g_bUseSSE2) {
    for (; x + 8 <= nPixels; x += 8) {
      if (bDifference) {
        ConvertDifference8(pOut + 4 * x, pY + x, pU + x, pV + x, pA + x);
      } else {
        ConvertOrdinary8(pOut + 4 * x, pY + x, pU + x, pV + x, pA + x);
      }
    }
  }
  // Finishes what the groups of eight leave: of 21 pixels, 16 are done above and 5 here, so
  // nothing past nPixels is read or written. Without SSE2, x is still 0 and the whole row is
  // converted here.
  ConvertPlaneRowPlain(pOut + 4 * x, pY + x, pU + x, pV + x, pA + x, nPixels - x, bDifference);
}

unsigned QuantisationStep(float fValue) {
  // The negated comparison also sends NaN to the coarsest step.
  if (!(fValue > 0.0001f)) {
    return 256;
  }
  return static_cast<unsigned>(std::clamp(std::nearbyint(1.0f / fValue), 1.0f, 256.0f));
}

void BuildQuantisationTables(const IMAGE_ENCODER_PARAMETER& parameters, float fScale, bool bLapped,
                             uint8_t* pBytes, float* pReciprocals) {
  const float curves[2][3] = {
      {parameters.fLuminanceLow * fScale, parameters.fLuminanceMid * fScale, parameters.fLuminanceHigh * fScale},
      {parameters.fChromaLow * fScale, parameters.fChromaMid * fScale, parameters.fChromaHigh * fScale}};
  uint8_t scanOf[64];
  for (unsigned k = 0; k < 64; ++k) {
    // The inverse scan. Values are held by scan position, but the lapped adjustment below selects
    // by block row and column.
    scanOf[kZigZagOrder[k]] = static_cast<uint8_t>(k);
  }
  for (unsigned t = 0; t < 2; ++t) {
    float values[64];
    for (unsigned k = 0; k < 64; ++k) {
      values[k] = CurveValue(curves[t][0], curves[t][1], curves[t][2], k);
    }
    if (bLapped) {
      // The lapping spreads the odd block rows: they get finer steps.
      for (unsigned row = 1; row < 8; row += 2) {
        for (unsigned column = 0; column < 8; ++column) {
          // A larger value means a smaller step: 0.1 gives step 10, 0.14 gives 7 and 0.175 gives
          // 6.
          values[scanOf[8 * row + column]] *= column % 2 != 0 ? 1.75f : 1.4f;
        }
      }
    }
    for (unsigned k = 0; k < 64; ++k) {
      const unsigned nStep = QuantisationStep(values[k]);
      // Storing the step less 1 fits 1 .. 256 into a byte; ComputeDequantisationSteps adds the 1
      // back.
      pBytes[64 * t + k] = static_cast<uint8_t>(nStep - 1);
      // Taken from the rounded step, not from the curve value, so that it matches the step the
      // decoder multiplies by.
      pReciprocals[64 * t + k] = 1.0f / static_cast<float>(nStep);
    }
  }
}

float LevelScale(int nLevel) {
  const float fPower = std::ldexp(1.0f, nLevel >> 1);
  return 1.0f / (fPower * ((nLevel & 1) != 0 ? 1.5f : 1.0f));
}

int RaiseLevel(int nLevel, float fMax) {
  if (fMax <= 128.0f) {
    return nLevel;
  }
  if (fMax <= 192.0f) {
    return nLevel + 1;
  }
  // Starting from level 0, 200 halves once to 100 and gives level 2. 300 halves twice to 75, which
  // is below 96, so level 4 drops to 3, whose scale of 1/3 brings 300 to 100.
  while (fMax > 128.0f) {
    fMax *= 0.5f;
    nLevel += 2;
  }
  return fMax < 96.0f ? nLevel - 1 : nLevel;
}

// The result multiplies the curves, so above 1 it makes steps finer and below 1 coarser; 0 is a
// signal, not a usable scale. An estimate of half nLower gives about 1.80, and one of twice nUpper
// about 0.57.
float RateControlScale(uint32_t nLower, uint32_t nUpper, uint64_t nEstimate) {
  if (nLower >= nUpper) {
    return 0.0f;
  }
  if (nEstimate < nLower) {
    // Avoids dividing by zero and returns the upper cap directly.
    if (nEstimate == 0) {
      return 32.0f;
    }
    return std::min(32.0f, static_cast<float>(std::pow(static_cast<double>(nLower) / nEstimate, 0.85)));
  }
  if (nEstimate > nUpper) {
    return std::max(0.125f, static_cast<float>(std::pow(static_cast<double>(nUpper) / nEstimate, 0.8)));
  }
  return 0.0f;
}

}  // namespace OXMIR
