// What the lossy OXQ decoder and encoder share: the stream's header word,
// the zig-zag scan, the dequantisation of coefficient bytes, the plane
// stores of inverse-transformed blocks and the colour conversion of plane
// rows into 32-bit pixels (blue, green, red, alpha), each with a plain and
// an SSE2 form (g_bUseSSE2) that give the same bytes; and the quantisation
// tables, scale codes and rate control of the encoder.
//
// Planes: one byte per sample, one plane per channel (Y, U, V, A), rows
// nPlaneStride bytes apart. Luminance and alpha are unsigned in ordinary
// images; colour differences, and every channel of a difference frame, are
// signed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OXMIR {

struct IMAGE_ENCODER_PARAMETER;

// The first 32 bits of a lossy image: 40, options, transformation
// override, 8; then one bit 0.
inline constexpr uint32_t kLossyHeaderKind = 40;
inline constexpr uint32_t kLossyHeaderSymbolBits = 8;
inline constexpr uint32_t kLossyOptionSideInformation = 0x1;  // modes and vectors follow
inline constexpr uint32_t kLossyOptionBidirectional = 0x2;
inline constexpr uint32_t kLossyOptionParameterFlag = 0x4;    // the parameter flag word's bit 0

// Scan position k -> row-major position 8 * row + column of an 8x8 block
// (the zig-zag order of ITU-T T.81).
extern const uint8_t kZigZagOrder[64];

// Steps of one quantisation table under a macroblock's code byte: a
// coefficient c at scan position k becomes (c * steps[k]) >> nShift.
struct DequantisationSteps {
  int16_t steps[64];
  unsigned nShift;
};

// d = code, s = d >> 1, e = d & 1: steps[k] = ((table[k] + 1) * (3 when e,
// else 1)) << max(s, 0) kept in 16 bits (0 from a shift of 16 on), shift =
// e - s for s < 0, else e, at most 31.
void ComputeDequantisationSteps(const uint8_t* pTable, int8_t nCode, DequantisationSteps& steps);

// Dequantises the 64 coefficient bytes of one block, nStride bytes apart in
// scan order, into the row-major block: (c * step) as a 32-bit product
// shifted arithmetically and kept in 16 bits.
void DequantiseBlock(int16_t* pBlock, const int8_t* pCoefficients, unsigned nStride,
                     const DequantisationSteps& steps);
void DequantiseBlockPlain(int16_t* pBlock, const int8_t* pCoefficients, unsigned nStride,
                          const DequantisationSteps& steps);

// Stores a row-major block clamped to 0 .. 255 (bUnsigned) or -128 .. 127
// at pPlane: 8 x 8 samples, or with bDouble 16 x 16, each sample repeated
// in a 2 x 2 square (a half-resolution colour block).
void StoreBlockToPlane(uint8_t* pPlane, size_t nPlaneStride, const int16_t* pBlock, bool bUnsigned, bool bDouble);
void StoreBlockToPlanePlain(uint8_t* pPlane, size_t nPlaneStride, const int16_t* pBlock, bool bUnsigned,
                            bool bDouble);

// One row of nPixels from the Y, U, V and A planes into 32-bit pixels,
// 16-bit arithmetic, arithmetic shifts, each result clamped to 0 .. 255:
// ordinary images: B = Y + ((7U) >> 2), G = Y - ((3U + 6V) >> 3),
// R = Y + ((3V) >> 1), A as stored; difference frames add to the
// prediction already in pOut: B = PB + 2Y + ((14U) >> 2),
// G = PG + 2Y - ((6U + 12V) >> 3), R = PR + 2Y + ((6V) >> 1), A = PA + 2A.
void ConvertPlaneRow(uint8_t* pOut, const uint8_t* pY, const uint8_t* pU, const uint8_t* pV, const uint8_t* pA,
                     unsigned nPixels, bool bDifference);
void ConvertPlaneRowPlain(uint8_t* pOut, const uint8_t* pY, const uint8_t* pU, const uint8_t* pV, const uint8_t* pA,
                          unsigned nPixels, bool bDifference);

// Encoder: the two quantisation tables (luminance, chroma) of the
// parameters' curves times fScale: pBytes receives b - 1 and pReciprocals
// 1 / b for each scan position, 64 of each per table; lapped images divide
// the positions of block rows 1, 3, 5 and 7 again.
void BuildQuantisationTables(const IMAGE_ENCODER_PARAMETER& parameters, float fScale, bool bLapped,
                             uint8_t* pBytes, float* pReciprocals);

// The step b of one curve value A: 1 / A rounded to the nearest integer
// (ties to even) and clamped to 1 .. 256, or 256 when A is 0.0001 or less.
unsigned QuantisationStep(float fValue);

// The scale of code byte v: 1 / (2^(v >> 1) * (1.5 when v is odd)).
float LevelScale(int nLevel);

// Raises code v for a table whose largest scaled value is fMax: by 1 when
// fMax is above 128 and at most 192; above 192 by 2 for each halving until
// it is at most 128, and then 1 less when it ended below 96.
int RaiseLevel(int nLevel, float fMax);

// Rate control: the table scale for coefficients estimated at nEstimate
// bytes, or 0 when they lie within the targets (or the targets are not a
// range): below nLower min(32, (nLower / nEstimate)^0.85), above nUpper
// max(0.125, (nUpper / nEstimate)^0.8).
float RateControlScale(uint32_t nLower, uint32_t nUpper, uint64_t nEstimate);

}  // namespace OXMIR
