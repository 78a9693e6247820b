// Motion compensation of OXQ difference frames: the macroblock modes, the
// vector bytes as the stream carries them, the prediction of a 16 x 16
// block from a reference image that the decoder forms (and the encoder's
// search forms the same way), and the search of the encoder.
//
// Images here are 32-bit pixels (blue, green, red, alpha) in coded row
// order; vectors are in half pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OXMIR {

// Mode bytes of a macroblock.
inline constexpr int8_t kModeIntra = 0;
inline constexpr int8_t kModeForward = 1;
inline constexpr int8_t kModeBidirectional = 2;
inline constexpr int8_t kModeBackward = -1;

// The pixels of an image: row r at pFirst + r * nPitch; with bSwap the
// first and third byte of each pixel are exchanged when read (a red-first
// image read as blue-first).
struct MotionView {
  uint8_t* pFirst = nullptr;
  ptrdiff_t nPitch = 0;
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  bool bSwap = false;

  uint8_t* Pixel(int64_t x, int64_t y) const { return pFirst + y * nPitch + x * 4; }
};

// The prediction of the 16 x 16 block at (x, y) with vector (vx, vy): the
// reference square at (x + (vx >> 1), y + (vy >> 1)), or at (x, y) when that
// square leaves the image; an odd vx averages each pixel with the next
// column, an odd vy with the next row, both the averages of the two rows in
// each of the two columns, all rounding down. Reads beyond the image take
// its nearest edge pixel. pOut receives 16 rows of 16 pixels, nOutPitch
// bytes apart, blue first.
void PredictBlock(uint8_t* pOut, size_t nOutPitch, const MotionView& reference, int64_t x, int64_t y, int vx, int vy);

// The vector bytes (four per macroblock, nAcross x nDown macroblocks) as
// the stream sends them: each byte less its left neighbour's, each row then
// less the row above; RestoreVectors undoes it with running sums (down the
// rows first, then across). 8-bit wrap-around.
void DifferenceVectors(uint8_t* pVectors, unsigned nAcross, unsigned nDown);
void RestoreVectors(uint8_t* pVectors, unsigned nAcross, unsigned nDown);

// What the encoder's search decides for a frame.
struct MotionResult {
  uint32_t nRoughness = 0;  // 0x7FFFFFFF when every macroblock is intra
  bool bAllIntra = true;
};

// Searches every macroblock of current against previous (and next, when
// not null; then no macroblock becomes intra), writes the mode and the
// forward and backward vectors of each into pModes and pVectors (not yet as
// differences) and replaces current's pixels by the residual: half the
// difference to the prediction, or half the pixel for intra blocks. bAlpha:
// the alpha byte takes part in the sums and the roughness.
MotionResult SearchMotion(const MotionView& current, const MotionView& previous, const MotionView* pNext,
                          bool bAlpha, int8_t* pModes, int8_t* pVectors);

}  // namespace OXMIR
