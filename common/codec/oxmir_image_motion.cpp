// Motion compensation of OXQ difference frames.
#include "common/codec/oxmir_image_motion.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OXMIR {

namespace {

// Finds motion for the encoder and forms the predictions that encoder and decoder share.
// SearchMotion walks the image in 16 x 16 blocks: SearchReference picks a vector, PredictBlock
// builds the prediction from it, and the sums of CompareBlock decide the mode. The block's pixels
// are then overwritten with the residual, so every measurement of a block has to come before that
// step. DifferenceVectors and RestoreVectors work in place on the finished vector bytes and are
// exact inverses, which depends on the direction in which each of their loops runs.
constexpr unsigned kBlockEdge = 16;
// Stepping by 2 from an odd start gives 18 offsets per axis, 324 squares in all. Offset 0 is not
// among them, so the unmoved block is measured separately.
constexpr int kSearchReach = 17;       // offsets -17, -15, ..., 17
// Limits on BlockSums::nError for a whole block: 0x180000 over 256 pixels is 6144 per pixel, the
// three colours together. They are not scaled down for the smaller blocks at the right and bottom
// edges.
constexpr uint64_t kPoorError = 0x180000;
constexpr uint64_t kFairError = 0xC0000;
// Keeps a vector component within int8_t. The search reaches at most 2 * 17 + 1 = 35, so a longer
// kSearchReach is what would bring this limit into play.
constexpr int kMaxVector = 127;

uint8_t Average(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) >> 1); }

// The sums that compare a block with its prediction over the visible
// columns and rows: absolute differences of the colour bytes (and alpha),
// and the squared differences of the colour bytes less each channel's mean
// difference.
struct BlockSums {
  // Alpha can enter this sum but not nError, which covers the three colours whatever bAlpha says.
  uint64_t nAbsolute = 0;
  uint64_t nError = 0;
};

BlockSums CompareBlock(const uint8_t* pBlock, ptrdiff_t nPitch, const uint8_t* pPrediction, ptrdiff_t nPredictionPitch,
                       unsigned nColumns, unsigned nRows, bool bAlpha) {
  int64_t sums[4] = {};
  int64_t squares[4] = {};
  BlockSums result;
  for (unsigned y = 0; y < nRows; ++y) {
    const uint8_t* p = pBlock + y * nPitch;
    const uint8_t* q = pPrediction + y * nPredictionPitch;
    for (unsigned x = 0; x < 4 * nColumns; ++x) {
      const int d = p[x] - q[x];
      const unsigned c = x % 4;
      sums[c] += d;
      squares[c] += d * d;
      if (c < 3 || bAlpha) {
        result.nAbsolute += static_cast<uint64_t>(d < 0 ? -d : d);
      }
    }
  }
  const int64_t nCount = int64_t{nColumns} * nRows;
  for (unsigned c = 0; c < 3 && nCount != 0; ++c) {
    // Sum of squares less the square of the sum over the count. Differences 4 and 6 give 52 - 100
    // / 2 = 2, while a uniform change of 5 gives 0, so an even shift in brightness costs nothing
    // here though it counts in nAbsolute. The result cannot be negative, which makes the cast to
    // unsigned valid.
    result.nError += static_cast<uint64_t>(squares[c] - sums[c] * sums[c] / nCount);
  }
  return result;
}

// The block's own squared deviation from its channel means.
uint64_t BlockVariance(const uint8_t* pBlock, ptrdiff_t nPitch, unsigned nColumns, unsigned nRows) {
  // One row of zeros is enough because the prediction pitch passed below is 0, so each row of the
  // block is compared with this same row.
  static const uint8_t kZeros[kBlockEdge * 4] = {};
  return CompareBlock(pBlock, nPitch, kZeros, 0, nColumns, nRows, false).nError;
}

// Sum of absolute differences of a whole 16 x 16 block against the
// reference square at (x, y), inside the image.
uint32_t SquareAbsoluteSum(const MotionView& current, int64_t x0, int64_t y0, const MotionView& reference, int64_t x,
                           int64_t y, __m128i mask) {
  __m128i total = _mm_setzero_si128();
  for (unsigned row = 0; row < kBlockEdge; ++row) {
    const uint8_t* p = current.Pixel(x0, y0 + row);
    const uint8_t* q = reference.Pixel(x, y + row);
    for (unsigned k = 0; k < 4; ++k) {
      // Masking both sides alike makes an ignored alpha byte contribute a difference of 0.
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), mask);
      const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k)), mask);
      total = _mm_add_epi64(total, _mm_sad_epu8(a, b));
    }
  }
  // Each 64-bit half of total holds the sum of its own eight byte columns. The whole sum is at
  // most 1024 * 255 = 261120, so the low 32 bits of each half suffice.
  return static_cast<uint32_t>(_mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
}

bool SquareInside(const MotionView& view, int64_t x, int64_t y) {
  // A square may touch the far edge: in an image 32 wide x = 16 passes and x = 17 fails.
  return x >= 0 && y >= 0 && x + kBlockEdge <= view.nWidth && y + kBlockEdge <= view.nHeight;
}

// The vector of one macroblock against one reference, in half pixels.
struct Vector {
  int x = 0;
  int y = 0;
};

// Coarse search on the grid of odd offsets, a check against standing still, then a half-pixel step
// towards the best adjacent square. The block must be a whole 16 x 16 one, since SquareAbsoluteSum
// reads all of it.
Vector SearchReference(const MotionView& current, const MotionView& reference, int64_t x, int64_t y, bool bAlpha) {
  const __m128i mask = bAlpha ? _mm_set1_epi32(-1) : _mm_set1_epi32(0x00FFFFFF);
  uint8_t* pBlock = current.Pixel(x, y);
  // The reference is read at the block's own position without a SquareInside test, so it must
  // cover that square.
  const uint32_t nStill = SquareAbsoluteSum(current, x, y, reference, x, y, mask);
  uint32_t nBest = nStill;
  int bestX = 0;
  int bestY = 0;
  for (int dy = -kSearchReach; dy <= kSearchReach; dy += 2) {
    for (int dx = -kSearchReach; dx <= kSearchReach; dx += 2) {
      if (!SquareInside(reference, x + dx, y + dy)) {
        continue;
      }
      const uint32_t nSum = SquareAbsoluteSum(current, x, y, reference, x + dx, y + dy, mask);
      // The strict comparison keeps the unmoved block, or the earlier offset, when sums are equal.
      if (nSum < nBest) {
        nBest = nSum;
        bestX = dx;
        bestY = dy;
      }
    }
  }
  // The grid was ranked by absolute sums. The winner must also not be worse than the unmoved block
  // in nError, which disregards a uniform change of level.
  if (bestX != 0 || bestY != 0) {
    const uint64_t nStillError =
        CompareBlock(pBlock, current.nPitch, reference.Pixel(x, y), reference.nPitch, 16, 16, bAlpha).nError;
    const uint64_t nMovedError = CompareBlock(pBlock, current.nPitch, reference.Pixel(x + bestX, y + bestY),
                                              reference.nPitch, 16, 16, bAlpha)
                                     .nError;
    if (nMovedError > nStillError) {
      // nBest has to go back together with the offset, as the neighbour test below measures
      // against it.
      nBest = nStill;
      bestX = bestY = 0;
    }
  }
  // A neighbour nearly as good puts the vector half way towards it.
  uint32_t nNeighbour = UINT32_MAX;
  Vector step;
  for (int oy = -1; oy <= 1; ++oy) {
    for (int ox = -1; ox <= 1; ++ox) {
      if ((ox == 0 && oy == 0) || !SquareInside(reference, x + bestX + ox, y + bestY + oy)) {
        continue;
      }
      const uint32_t nSum = SquareAbsoluteSum(current, x, y, reference, x + bestX + ox, y + bestY + oy, mask);
      if (nSum < nNeighbour) {
        nNeighbour = nSum;
        step = {ox, oy};
      }
    }
  }
  Vector vector = {2 * bestX, 2 * bestY};
  // With nBest 400 a neighbour of 499 qualifies and one of 500 does not; with nBest 0 none can, so
  // an exact match keeps its whole-pixel vector. Offset -3 with a step of +1 becomes -6 + 1 = -5,
  // which PredictBlock reads as column -3 averaged with column -2. Even a neighbour better than
  // nBest moves the vector by just half a pixel.
  if (nNeighbour < static_cast<uint32_t>(5 * uint64_t{nBest} / 4)) {
    vector.x += step.x;
    vector.y += step.y;
  }
  vector.x = std::clamp(vector.x, -kMaxVector, kMaxVector);
  vector.y = std::clamp(vector.y, -kMaxVector, kMaxVector);
  return vector;
}

// The largest change between consecutive differences of one channel, along
// the rows and on from each row's end to the next row's start.
uint32_t Roughness(const uint8_t* pBlock, ptrdiff_t nPitch, const uint8_t* pPrediction, unsigned nColumns,
                   unsigned nRows, bool bAlpha) {
  uint32_t nRoughness = 0;
  for (unsigned c = 0; c < (bAlpha ? 4u : 3u); ++c) {
    // Starting from 0 makes each channel's first difference count as a change. Differences 3, 5,
    // -2 give changes 3, 2, 7 and so a roughness of 7.
    int nPrevious = 0;
    for (unsigned y = 0; y < nRows; ++y) {
      for (unsigned x = 0; x < nColumns; ++x) {
        // The prediction is expected in rows of 64 bytes without gaps, as SearchMotion lays out
        // its buffers.
        const int d = pBlock[y * nPitch + 4 * x + c] - pPrediction[y * kBlockEdge * 4 + 4 * x + c];
        nRoughness = std::max(nRoughness, static_cast<uint32_t>(std::abs(d - nPrevious)));
        nPrevious = d;
      }
    }
  }
  return nRoughness;
}

}  // namespace

void PredictBlock(uint8_t* pOut, size_t nOutPitch, const MotionView& reference, int64_t x, int64_t y, int vx, int vy) {
  // The shift rounds towards minus infinity, so the odd half always points right or down: -5
  // becomes -3 plus a half.
  int64_t sx = x + (vx >> 1);
  int64_t sy = y + (vy >> 1);
  if (!SquareInside(reference, sx, sy)) {
    // Only the position falls back. The odd bits of vx and vy still cause averaging below.
    sx = x;
    sy = y;
  }
  // The 17 x 17 pixels the averages may read, each taken from the nearest
  // pixel of the image.
  uint8_t area[17][17][4];
  // The reference needs at least one pixel in each direction, or the clamp would have an empty
  // range. Clamping matters for the 17th row and column and for blocks that overhang the right or
  // bottom edge.
  const int64_t nLastX = int64_t{reference.nWidth} - 1;
  const int64_t nLastY = int64_t{reference.nHeight} - 1;
  for (unsigned row = 0; row < 17; ++row) {
    const int64_t ry = std::clamp<int64_t>(sy + row, 0, nLastY);
    for (unsigned column = 0; column < 17; ++column) {
      const uint8_t* p = reference.Pixel(std::clamp<int64_t>(sx + column, 0, nLastX), ry);
      uint8_t* q = area[row][column];
      std::memcpy(q, p, 4);
      if (reference.bSwap) {
        std::swap(q[0], q[2]);
      }
    }
  }
  const bool bHalfX = (vx & 1) != 0;
  const bool bHalfY = (vy & 1) != 0;
  for (unsigned row = 0; row < kBlockEdge; ++row) {
    uint8_t* pRow = pOut + row * nOutPitch;
    for (unsigned column = 0; column < kBlockEdge; ++column) {
      for (unsigned k = 0; k < 4; ++k) {
        const uint8_t a = area[row][column][k];
        uint8_t value = a;
        if (bHalfX && bHalfY) {
          // The order of averaging is part of the result, because each step rounds down. With 0
          // and 1 in the left column and 1 and 2 in the right, the columns give 0 and 1 and the
          // value is 0, whereas one average of all four would give 1.
          value = Average(Average(a, area[row + 1][column][k]),
                          Average(area[row][column + 1][k], area[row + 1][column + 1][k]));
        } else if (bHalfX) {
          value = Average(a, area[row][column + 1][k]);
        } else if (bHalfY) {
          value = Average(a, area[row + 1][column][k]);
        }
        pRow[4 * column + k] = value;
      }
    }
  }
}

void DifferenceVectors(uint8_t* pVectors, unsigned nAcross, unsigned nDown) {
  const size_t nRowBytes = size_t{nAcross} * 4;
  for (unsigned i = 0; i < nDown; ++i) {
    uint8_t* pRow = pVectors + i * nRowBytes;
    // Running from the end keeps pRow[k - 4], the same component of the left macroblock, unchanged
    // until it has been used. Components 10, 12, 15 become 10, 2, 3. The first macroblock's four
    // bytes stay as they are.
    for (size_t k = nRowBytes; k-- > 4;) {
      pRow[k] = static_cast<uint8_t>(pRow[k] - pRow[k - 4]);
    }
  }
  // Bottom row first, so that the row above has not yet had its own upper neighbour subtracted.
  // Row 0 is left alone.
  for (unsigned i = nDown; i-- > 1;) {
    uint8_t* pRow = pVectors + i * nRowBytes;
    const uint8_t* pAbove = pRow - nRowBytes;
    for (size_t k = 0; k < nRowBytes; ++k) {
      pRow[k] = static_cast<uint8_t>(pRow[k] - pAbove[k]);
    }
  }
}

void RestoreVectors(uint8_t* pVectors, unsigned nAcross, unsigned nDown) {
  const size_t nRowBytes = size_t{nAcross} * 4;
  // Top row first, since each row needs the one above already summed.
  for (unsigned i = 1; i < nDown; ++i) {
    uint8_t* pRow = pVectors + i * nRowBytes;
    const uint8_t* pAbove = pRow - nRowBytes;
    for (size_t k = 0; k < nRowBytes; ++k) {
      pRow[k] = static_cast<uint8_t>(pRow[k] + pAbove[k]);
    }
  }
  for (unsigned i = 0; i < nDown; ++i) {
    uint8_t* pRow = pVectors + i * nRowBytes;
    // Ascending order makes this a running sum: 10, 2, 3 becomes 10, 12, 15. A step from 120 to
    // -120 travels as 16, and 120 + 16 wraps back to -120.
    for (size_t k = 4; k < nRowBytes; ++k) {
      pRow[k] = static_cast<uint8_t>(pRow[k] + pRow[k - 4]);
    }
  }
}

MotionResult SearchMotion(const MotionView& current, const MotionView& previous, const MotionView* pNext,
                          bool bAlpha, int8_t* pModes, int8_t* pVectors) {
  MotionResult result;
  // Rounds up, so a width of 33 gives three macroblocks, the last one a single column wide.
  const unsigned nAcross = (current.nWidth + kBlockEdge - 1) / kBlockEdge;
  const unsigned nDown = (current.nHeight + kBlockEdge - 1) / kBlockEdge;
  constexpr size_t kPitch = kBlockEdge * 4;
  uint8_t forward[kBlockEdge * kPitch];
  uint8_t backward[kBlockEdge * kPitch];
  uint8_t both[kBlockEdge * kPitch];
  for (unsigned i = 0; i < nDown; ++i) {
    for (unsigned j = 0; j < nAcross; ++j) {
      const int64_t x = int64_t{j} * kBlockEdge;
      const int64_t y = int64_t{i} * kBlockEdge;
      const unsigned nColumns = std::min<unsigned>(kBlockEdge, current.nWidth - static_cast<uint32_t>(x));
      const unsigned nRows = std::min<unsigned>(kBlockEdge, current.nHeight - static_cast<uint32_t>(y));
      const bool bWhole = nColumns == kBlockEdge && nRows == kBlockEdge;
      uint8_t* pBlock = current.Pixel(x, y);
      const size_t nIndex = size_t{i} * nAcross + j;
      int8_t* pVector = pVectors + 4 * nIndex;
      // A partial block keeps the zero vector, because the search would read past the image.
      const Vector forwardVector = bWhole ? SearchReference(current, previous, x, y, bAlpha) : Vector{};
      PredictBlock(forward, kPitch, previous, x, y, forwardVector.x, forwardVector.y);
      const uint64_t nVariance = BlockVariance(pBlock, current.nPitch, nColumns, nRows);
      const BlockSums forwardSums = CompareBlock(pBlock, current.nPitch, forward, kPitch, nColumns, nRows, bAlpha);
      // Above kPoorError a forward prediction is poor outright. Between the two limits it is poor
      // if it does no better than the block's own variance: an error of 0x100000 is poor against a
      // variance of 0x80000 but not against 0x200000.
      const bool bPoor = forwardSums.nError > kPoorError || (forwardSums.nError >= nVariance &&
                                                             forwardSums.nError > kFairError);
      int8_t nMode = kModeForward;
      Vector backwardVector;
      const uint8_t* pPrediction = forward;
      if (pNext != nullptr) {
        backwardVector = bWhole ? SearchReference(current, *pNext, x, y, bAlpha) : Vector{};
        PredictBlock(backward, kPitch, *pNext, x, y, backwardVector.x, backwardVector.y);
        for (size_t k = 0; k < sizeof(both); ++k) {
          both[k] = Average(forward[k], backward[k]);
        }
        const BlockSums bothSums = CompareBlock(pBlock, current.nPitch, both, kPitch, nColumns, nRows, bAlpha);
        const uint64_t nBackward =
            CompareBlock(pBlock, current.nPitch, backward, kPitch, nColumns, nRows, bAlpha).nAbsolute;
        const uint64_t nForward = forwardSums.nAbsolute;
        // Absolute sums of forward 1000, backward 300 and both 280 choose the bidirectional mode
        // if the error limits hold. With backward 400, 3 * 400 is not below 1000, and the block
        // becomes backward. Equal forward and backward sums stay forward.
        if (bothSums.nError <= kPoorError && (bothSums.nError < nVariance || bothSums.nError <= kFairError) &&
            nForward >= bothSums.nAbsolute && nBackward >= bothSums.nAbsolute && 3 * nBackward < nForward) {
          nMode = kModeBidirectional;
          pPrediction = both;
        } else if (nBackward < nForward) {
          nMode = kModeBackward;
          pPrediction = backward;
        }
      } else if (bPoor) {
        nMode = kModeIntra;
      }
      pModes[nIndex] = nMode;
      const bool bForward = nMode == kModeForward || nMode == kModeBidirectional;
      const bool bBackward = nMode == kModeBackward || nMode == kModeBidirectional;
      // A direction the mode does not use gets a zero vector, whatever the search found.
      pVector[0] = static_cast<int8_t>(bForward ? forwardVector.x : 0);
      pVector[1] = static_cast<int8_t>(bForward ? forwardVector.y : 0);
      pVector[2] = static_cast<int8_t>(bBackward ? backwardVector.x : 0);
      pVector[3] = static_cast<int8_t>(bBackward ? backwardVector.y : 0);
      if (nMode == kModeIntra) {
        for (unsigned row = 0; row < nRows; ++row) {
          uint8_t* p = pBlock + row * current.nPitch;
          for (unsigned k = 0; k < 4 * nColumns; ++k) {
            // Halving puts intra bytes in 0 to 127. All four bytes are halved, alpha included,
            // regardless of bAlpha.
            p[k] = static_cast<uint8_t>(p[k] >> 1);
          }
        }
        continue;
      }
      result.bAllIntra = false;
      // Must run before the loop below, which overwrites the pixels it reads.
      result.nRoughness = std::max(
          result.nRoughness, Roughness(pBlock, current.nPitch, pPrediction, nColumns, nRows, bAlpha));
      for (unsigned row = 0; row < nRows; ++row) {
        uint8_t* p = pBlock + row * current.nPitch;
        const uint8_t* q = pPrediction + row * kPitch;
        for (unsigned k = 0; k < 4 * nColumns; ++k) {
          // Division truncates towards zero, so -5 becomes -2 and is stored as 254. The halves lie
          // in -127 to 127 and fit a signed byte.
          p[k] = static_cast<uint8_t>((p[k] - q[k]) / 2);
        }
      }
    }
  }
  // Also true for an image without macroblocks, as bAllIntra starts out true.
  if (result.bAllIntra) {
    result.nRoughness = 0x7FFFFFFF;
  }
  return result;
}

}  // namespace OXMIR
