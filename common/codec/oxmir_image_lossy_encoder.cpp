// Lossy OXQ encoding: each macroblock's neighbourhood fetched and converted
// to luminance and colour differences, transformed (float DCT or lapped
// transform) and quantised with a per-macroblock scale code; rate control
// by a second quantisation; the layout that the decoder reads. Also the
// motion search of difference frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_encoder.h"
#include "common/codec/oxmir_image_lossy.h"
#include "common/codec/oxmir_image_motion.h"
#include "common/codec/oxmir_lot.h"
#include "common/codec/oxmir_transform.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace OXMIR {

namespace {

constexpr unsigned kTileEdge = 8;
constexpr unsigned kArea = 24;  // the 3 x 3 tiles around a macroblock
constexpr unsigned kMaxChannels = 4;
// Index of the second half of each 128-entry table. Entries from 64 * t belong to table t, so
// channels 1 and 2 read from 64 on, while channel 0 and a fourth channel read from 0.
constexpr unsigned kChromaTable = 1;

// The tiles of the 3 x 3 neighbourhood, numbered row by row, that stand in
// for a tile outside the image, in the order they are tried.
constexpr uint8_t kSubstitutes[9][7] = {
    {1, 3, 0, 0, 2, 6, 4}, {1, 4, 0, 1, 2, 7, 4}, {1, 5, 0, 2, 2, 8, 4},
    {4, 3, 3, 0, 5, 6, 4}, {4, 4, 3, 1, 5, 7, 4}, {4, 5, 3, 2, 5, 8, 4},
    {7, 3, 6, 0, 8, 6, 4}, {7, 4, 6, 1, 8, 7, 4}, {7, 5, 6, 2, 8, 8, 4},
};

// One block's statistics for the quantisation rules.
struct BlockRule {
  // Number of leading scan positions kept: 64 keeps the whole block, 0 clears even the DC.
  int nLimit;
  // Multiplier for the zeroing limit at scan positions 3 to 7; 0 switches that zeroing off.
  int nThreshold;
};

}  // namespace

// What Initialize sizes for lossy images.
struct ZGLImageEncoder::LossyEncoding {
  struct Place {
    unsigned nChannel;
    unsigned nRow;
    unsigned nColumn;
    // Set for a channel that gives one block per macroblock, averaged from 2 x 2 squares, instead
    // of four blocks.
    bool bHalf;
  };
  // Blocks in coding order, which is also the interleaving order of the quantised bytes. Four
  // full-resolution channels fill all 16 places; three channels with half-resolution colour use 4
  // + 1 + 1 = 6.
  Place places[16] = {};
  uint8_t tableBytes[128] = {};
  float reciprocals[128] = {};
  SSystem::SArray<float> coefficients;   // per macroblock N blocks of 64, in scan order
  SSystem::SArray<uint8_t> quantised;    // per macroblock N * 64 interleaved bytes
  SSystem::SArray<uint8_t> codes;        // two per macroblock
  SSystem::SArray<float> horizontalStates;  // per channel, two block rows of 64
  SSystem::SArray<float> verticalStates;    // per channel, two block columns of 64 per macroblock column
  float samples[kMaxChannels][kArea * kArea] = {};  // the neighbourhood, converted
};

// Returns 1 before allocating anything when the architecture is not the gamma one. The object made
// here is owned through m_pLossy until ReleaseLossy deletes it.
int ZGLImageEncoder::InitializeLossy() {
  const ImageGeometry& g = m_geometry;
  if (m_info.nArchitecture != kImageGamma) {
    return 1;
  }
  // The float transforms read the cosine tables (filled once per process).
  InitializeTransformTables();
  m_pLossy = new LossyEncoding;
  LossyEncoding& lossy = *m_pLossy;
  unsigned b = 0;
  // The four blocks of a full-resolution channel stay adjacent, top row first. The DC differencing
  // in QuantiseMacroblock counts on this, since it reaches the other three as b + 1 to b + 3.
  for (unsigned c = 0; c < g.nChannels; ++c) {
    const bool bHalf = g.bHalfChroma && (c == 1 || c == 2);
    for (unsigned k = 0; k < (bHalf ? 1u : 4u); ++k) {
      lossy.places[b++] = {c, k / 2, k % 2, bHalf};
    }
  }
  const size_t nMacroblocks = size_t{g.nMacroblocksAcross} * g.nMacroblocksDown;
  const size_t nValues = nMacroblocks * g.nBlocksPerMacroblock * 64;
  lossy.coefficients.SetLength(static_cast<unsigned>(nValues));
  lossy.quantised.SetLength(static_cast<unsigned>(nValues));
  lossy.codes.SetLength(static_cast<unsigned>(2 * nMacroblocks));
  lossy.horizontalStates.SetLength(kMaxChannels * 2 * 64);
  lossy.verticalStates.SetLength(kMaxChannels * 2 * g.nMacroblocksAcross * 64);
  m_tree.SetLength(1);
  // The motion arrays follow the image's own 16 x 16 grid, rounded up (a width of 17 gives 2
  // columns), and not the coded grid of the geometry. IsIntraMacroblock and SearchMotion must use
  // the same rounding.
  const size_t nImageMacroblocks = size_t{(g.nWidth + 15) >> 4} * ((g.nHeight + 15) >> 4);
  m_motionModes.SetLength(static_cast<unsigned>(nImageMacroblocks));
  m_motionVectors.SetLength(static_cast<unsigned>(4 * nImageMacroblocks));
  return 0;
}

// Motion flags go together with the arrays they describe, so no later test can index an emptied
// mode array. The pointer is reset, so a second call deletes nothing.
void ZGLImageEncoder::ReleaseLossy() {
  delete m_pLossy;
  m_pLossy = nullptr;
  m_motionModes.RemoveAll();
  m_motionVectors.RemoveAll();
  m_bMotionKept = false;
  m_bMotionBidirectional = false;
}

// The 24 x 24 pixels from 8 above and to the left of macroblock (i, j),
// as floats: tiles outside the image 0, a tile cut by the image's right or
// bottom edge completed with its last column and row; lapped images fill
// the tiles outside with the mean of a tile inside.
void ZGLImageEncoder::FetchNeighbourhood(const ImagePlacement& source, ZGLFetchProc fetch, unsigned i, unsigned j,
                                         bool bSigned) {
  const ImageGeometry& g = m_geometry;
  LossyEncoding& lossy = *m_pLossy;
  uint8_t bytes[kMaxChannels][kArea * kArea] = {};
  const int64_t x0 = int64_t{16} * j - 8;
  const int64_t y0 = int64_t{16} * i - 8;
  const int64_t xStart = std::max<int64_t>(x0, 0);
  const int64_t yStart = std::max<int64_t>(y0, 0);
  const int64_t xEnd = std::min<int64_t>(x0 + kArea, g.nWidth);
  const int64_t yEnd = std::min<int64_t>(y0 + kArea, g.nHeight);
  bool inside[9] = {};
  // A macroblock of the coded grid can lie wholly beyond the image; then nothing is fetched, and
  // the zeroed bytes stand.
  if (xStart < xEnd && yStart < yEnd) {
    uint8_t* planes[kMaxChannels];
    for (unsigned c = 0; c < kMaxChannels; ++c) {
      // Shifts the destination by the part of the area cut off above and to the left. For
      // macroblock (0, 0) that is 8 rows and 8 columns, 8 * 24 + 8 = 200.
      planes[c] = bytes[c] + (yStart - y0) * kArea + (xStart - x0);
    }
    const uint8_t* pSource = source.pFirst + source.nPitch * static_cast<ptrdiff_t>(yStart) +
                             static_cast<ptrdiff_t>(xStart) * source.nBytesPerPixel;
    fetch(planes, kArea, pSource, source.nPitch, static_cast<unsigned>(xEnd - xStart),
          static_cast<unsigned>(yEnd - yStart));
  }
  for (unsigned t = 0; t < 9; ++t) {
    const int64_t tx = x0 + kTileEdge * (t % 3);
    const int64_t ty = y0 + kTileEdge * (t / 3);
    inside[t] = tx >= 0 && ty >= 0 && tx < g.nWidth && ty < g.nHeight;
    if (!inside[t]) {
      continue;
    }
    // A tile cut by the right or bottom edge repeats its last column and row.
    const unsigned nColumns = static_cast<unsigned>(std::min<int64_t>(kTileEdge, g.nWidth - tx));
    const unsigned nRows = static_cast<unsigned>(std::min<int64_t>(kTileEdge, g.nHeight - ty));
    for (unsigned c = 0; c < kMaxChannels; ++c) {
      uint8_t* pTile = bytes[c] + (t / 3) * kTileEdge * kArea + (t % 3) * kTileEdge;
      for (unsigned y = 0; y < kTileEdge; ++y) {
        uint8_t* pRow = pTile + y * kArea;
        if (y >= nRows) {
          // Rows run downwards, so the last real row has already been completed to the right when
          // it is copied. Reversing the loop would copy unfinished pixels.
          std::memcpy(pRow, pTile + (nRows - 1) * kArea, kTileEdge);
          continue;
        }
        std::fill(pRow + nColumns, pRow + kTileEdge, pRow[nColumns - 1]);
      }
    }
  }
  for (unsigned c = 0; c < g.nChannels; ++c) {
    float* pSamples = lossy.samples[c];
    for (unsigned k = 0; k < kArea * kArea; ++k) {
      // Difference frames hold signed bytes: 0xFF is read as -1 there and as 255 in an ordinary
      // image.
      pSamples[k] = bSigned ? static_cast<float>(static_cast<int8_t>(bytes[c][k])) : static_cast<float>(bytes[c][k]);
    }
  }
  if (m_info.dwTransformation == kImageLappedTransform) {
    FillOutsideTiles(inside);
  }
}

// Each tile outside the image takes the mean of the first tile inside
// among its substitutes (then tile 0 or 8, then 2 or 6, when exactly one of
// the pair is inside); the means are of the tiles as fetched.
void ZGLImageEncoder::FillOutsideTiles(const bool* pInside) {
  LossyEncoding& lossy = *m_pLossy;
  for (unsigned c = 0; c < m_geometry.nChannels; ++c) {
    float* pSamples = lossy.samples[c];
    // All means are taken before any tile is overwritten, so a filled tile can't influence another
    // one. Tiles outside have a mean too, but it is never chosen.
    float means[9];
    for (unsigned t = 0; t < 9; ++t) {
      float fSum = 0;
      const float* pTile = pSamples + (t / 3) * kTileEdge * kArea + (t % 3) * kTileEdge;
      for (unsigned k = 0; k < 64; ++k) {
        fSum += pTile[(k / 8) * kArea + k % 8];
      }
      means[t] = fSum / 64;
    }
    for (unsigned t = 0; t < 9; ++t) {
      if (pInside[t]) {
        continue;
      }
      int nSource = -1;
      for (uint8_t nCandidate : kSubstitutes[t]) {
        if (pInside[nCandidate]) {
          nSource = nCandidate;
          break;
        }
      }
      // Reached when the tile's own row and column and the centre are all outside. For macroblock
      // (1, 1) of a 16 x 16 image only tile 0 is inside, so tile 4 finds no substitute in its list
      // and takes tile 0 here.
      if (nSource < 0 && pInside[0] != pInside[8]) {
        nSource = pInside[0] ? 0 : 8;
      } else if (nSource < 0 && pInside[2] != pInside[6]) {
        nSource = pInside[2] ? 2 : 6;
      }
      if (nSource < 0) {
        // No usable tile at all: the samples keep the zeros they were fetched with.
        continue;
      }
      float* pTile = pSamples + (t / 3) * kTileEdge * kArea + (t % 3) * kTileEdge;
      for (unsigned k = 0; k < 64; ++k) {
        pTile[(k / 8) * kArea + k % 8] = means[nSource];
      }
    }
  }
}

// Luminance and colour differences of the neighbourhood's colour channels.
void ZGLImageEncoder::ConvertNeighbourhood() {
  if (m_geometry.nChannels < 3) {
    return;
  }
  float(&samples)[kMaxChannels][kArea * kArea] = m_pLossy->samples;
  TransformColourPlanes(samples[0], samples[1], samples[2], kArea * kArea);
}

// Transforms the blocks of macroblock (i, j) into its coefficients (scan
// order, a quarter of the float transform's scale).
void ZGLImageEncoder::TransformMacroblock(unsigned i, unsigned j) {
  const ImageGeometry& g = m_geometry;
  LossyEncoding& lossy = *m_pLossy;
  const bool bLapped = m_info.dwTransformation == kImageLappedTransform;
  float* pCoefficients =
      lossy.coefficients.GetData() + (size_t{i} * g.nMacroblocksAcross + j) * g.nBlocksPerMacroblock * 64;
  for (unsigned b = 0; b < g.nBlocksPerMacroblock; ++b) {
    const LossyEncoding::Place& place = lossy.places[b];
    const float* pSamples = lossy.samples[place.nChannel];
    float block[64];
    if (place.bHalf) {
      // The mean of each 2 x 2 square of the macroblock's own 16 x 16 pixels.
      for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 8; ++x) {
          const float* p = pSamples + (8 + 2 * y) * kArea + 8 + 2 * x;
          block[8 * y + x] = (p[0] + p[1] + p[kArea] + p[kArea + 1]) * 0.25f;
        }
      }
    } else {
      // Lapped images with half-resolution colour start every channel one
      // tile up and to the left, as the decoder delays them all alike.
      const unsigned nOffset = bLapped && g.bHalfChroma ? 0 : kTileEdge;
      const float* pFirst = pSamples + (nOffset + 8 * place.nRow) * kArea + nOffset + 8 * place.nColumn;
      for (unsigned y = 0; y < 8; ++y) {
        std::memcpy(block + 8 * y, pFirst + y * kArea, 8 * sizeof(float));
      }
    }
    if (bLapped) {
      const unsigned nColumn = place.bHalf ? j : 2 * j + place.nColumn;
      // The horizontal state is chosen by channel and block row, the vertical one by channel and
      // block column over the whole image width. A half-resolution channel has one block column
      // per macroblock, hence j instead of 2 * j + column.
      ForwardLOT8x8(block, lossy.horizontalStates.GetData() + (place.nChannel * 2 + place.nRow) * 64,
                    lossy.verticalStates.GetData() +
                        (size_t{place.nChannel} * 2 * g.nMacroblocksAcross + nColumn) * 64);
    } else {
      ForwardDCT8x8(block);
    }
    ScaleFloatArray(block, 64, 0.25f);
    float* pOut = pCoefficients + size_t{b} * 64;
    for (unsigned k = 0; k < 64; ++k) {
      pOut[k] = block[kZigZagOrder[k]];
    }
  }
}

// Quantises macroblock (i, j) from its coefficients with the current
// tables. bDifference: a difference frame's macroblock that is not intra;
// bIntra: an intra macroblock of a difference frame.
void ZGLImageEncoder::QuantiseMacroblock(unsigned i, unsigned j, bool bDifference, bool bIntra) {
  const ImageGeometry& g = m_geometry;
  LossyEncoding& lossy = *m_pLossy;
  const unsigned N = g.nBlocksPerMacroblock;
  const size_t nMacroblock = size_t{i} * g.nMacroblocksAcross + j;
  const float* pCoefficients = lossy.coefficients.GetData() + nMacroblock * N * 64;
  uint8_t* pBytes = lossy.quantised.GetData() + nMacroblock * N * 64;
  const bool bDCT = m_info.dwTransformation == kImageDCT;
  const IMAGE_ENCODER_PARAMETER& p = m_parameters;
  BlockRule rules[16];
  int counters[2] = {0, 0};
  for (unsigned b = 0; b < N; ++b) {
    const unsigned t = lossy.places[b].nChannel == 1 || lossy.places[b].nChannel == 2 ? kChromaTable : 0;
    const float* f = pCoefficients + size_t{b} * 64;
    BlockRule& rule = rules[b];
    rule.nLimit = t == 0 ? p.nLuminanceCoefficientLimit : p.nChromaCoefficientLimit;
    rule.nThreshold = t == 0 ? p.nLuminanceZeroThreshold : p.nChromaZeroThreshold;
    float fLow = 0;
    float fHigh = 0;
    for (unsigned k = 1; k < 28; ++k) {
      fLow += std::fabs(f[k]);
    }
    for (unsigned k = 28; k < 64; ++k) {
      fHigh += std::fabs(f[k]);
    }
    // s is the mean magnitude of the 27 lower AC positions, h that of the 36 higher ones, and d
    // the magnitude of the DC.
    const float s = fLow / 27;
    const float h = fHigh / 36;
    const float d = std::fabs(f[0]);
    // Smooth block: energy falls off steeply and the DC dominates. An all-zero block also lands
    // here, since 0 >= 0 holds in both tests. Blocks matching neither this case nor the next keep
    // the parameters' rule.
    if (s >= 4 * h && d >= 64 * s) {
      if (bDCT && rule.nThreshold > 0) {
        --rule.nThreshold;
      }
    } else if (s < 2 * h) {
      if (bDifference) {
        if (d < 3 * s) {
          rule.nThreshold /= 2;
          rule.nLimit = (rule.nLimit + 64) / 2;
        }
      } else {
        const float m = (std::fabs(f[1]) + std::fabs(f[2])) / 2;
        // Busy block with a weak DC: keep every position and ask for a different scale code. With
        // s = 10 and h = 6, a DC of 70 (below 80) counts -2; a DC of 150 (below 160) normally
        // takes the milder branch and counts -1.
        if (d < 8 * s || (d <= 8 * m && m < 3 * s)) {
          rule.nLimit = 64;
          rule.nThreshold /= 2;
          counters[t] -= 2;
        } else if (d < 16 * s || (d <= 16 * m && m < 3 * s)) {
          if (rule.nThreshold > 0) {
            --rule.nThreshold;
          }
          rule.nLimit = (rule.nLimit + 64) / 2;
          counters[t] -= 1;
        }
      }
    }
  }
  int levels[2];
  float scales[2];
  for (unsigned t = 0; t < 2; ++t) {
    // A single -1 leaves the code at 0, a -2 gives -1, and -5 or less stops at -4. Difference
    // macroblocks never touch the counters and so start from 0, while intra ones start from -3
    // whatever their content.
    levels[t] = bIntra ? -3 : counters[t] < 0 ? std::max(counters[t] + 1, -4) : 0;
    float fMax = 0;
    for (unsigned b = 0; b < N; ++b) {
      const bool bChroma = lossy.places[b].nChannel == 1 || lossy.places[b].nChannel == 2;
      if ((t == kChromaTable) != bChroma) {
        continue;
      }
      const float fScale = LevelScale(levels[t]);
      for (unsigned k = 0; k < 64; ++k) {
        fMax = std::max(fMax, std::fabs(pCoefficients[64 * b + k] * lossy.reciprocals[64 * t + k] * fScale));
      }
    }
    // RaiseLevel sees the largest scaled magnitude of the table's blocks, and the scale is taken
    // again from the level it returns. The stored code and the scale used below must come from
    // that same level. A table without blocks passes 0 and still stores its code, which keeps two
    // codes per macroblock.
    levels[t] = RaiseLevel(levels[t], fMax);
    scales[t] = LevelScale(levels[t]);
    lossy.codes[2 * nMacroblock + t] = static_cast<uint8_t>(static_cast<int8_t>(levels[t]));
  }
  for (unsigned b = 0; b < N; ++b) {
    const unsigned t = lossy.places[b].nChannel == 1 || lossy.places[b].nChannel == 2 ? kChromaTable : 0;
    const float* f = pCoefficients + size_t{b} * 64;
    float scaled[64];
    int values[64];
    for (unsigned k = 0; k < 64; ++k) {
      scaled[k] = f[k] * lossy.reciprocals[64 * t + k] * scales[t];
      // Rounds before clamping to the signed byte range. The zeroing rules below compare the
      // unrounded values in scaled.
      values[k] = static_cast<int>(std::clamp(std::nearbyint(scaled[k]), -128.0f, 127.0f));
    }
    const int nThreshold = rules[b].nThreshold;
    if (nThreshold != 0) {
      float fLimit = 0.6f * nThreshold;
      if (bDifference) {
        // Clears at most one of the first three positions, the first one below 0.7, and makes the
        // limit for positions 3 to 7 stricter by 0.6. Without this a value such as 0.65 would
        // round to 1.
        for (unsigned k = 0; k < 3; ++k) {
          if (std::fabs(scaled[k]) < 0.7f) {
            values[k] = 0;
            fLimit += 0.6f;
            break;
          }
        }
      }
      // With a threshold of 2 outside difference macroblocks, the limit starts at 1.2 and grows by
      // 0.025 per position. A value of 1.21 therefore survives at position 3 but is cleared at
      // position 4, where the limit is 1.225.
      for (unsigned k = 3; k < 8; ++k) {
        if (std::fabs(scaled[k]) < fLimit) {
          values[k] = 0;
        }
        fLimit += 0.8f * nThreshold / 64;
      }
    }
    for (unsigned k = static_cast<unsigned>(std::clamp(rules[b].nLimit, 0, 64)); k < 64; ++k) {
      values[k] = 0;
    }
    for (unsigned k = 0; k < 64; ++k) {
      // Groups the bytes by scan position: first the N DCs, then position 1 of each block, and so
      // on. With N = 6, position 1 of block 2 goes to byte 8. Positions cut off by the limits thus
      // form long runs of zeros at the end.
      pBytes[k * N + b] = static_cast<uint8_t>(static_cast<int8_t>(values[k]));
    }
  }
  if (bDCT) {
    // The second to fourth DC of each group of four full-resolution blocks
    // as differences from the first's.
    for (unsigned b = 0; b + 3 < N; ++b) {
      const LossyEncoding::Place& place = lossy.places[b];
      if (place.bHalf || place.nRow != 0 || place.nColumn != 0) {
        continue;
      }
      for (unsigned k = 1; k < 4; ++k) {
        // The subtraction wraps modulo 256, so no range is lost: with a first DC of 100 and a
        // second of -100 the byte is 56, and 56 + 100 gives 156, the byte for -100. The first DC
        // itself stays unchanged.
        pBytes[b + k] = static_cast<uint8_t>(pBytes[b + k] - pBytes[b]);
      }
    }
  }
}

// True only while motion data is kept. Coded macroblocks beyond the image's own grid have no mode
// entry, so the bounds are tested before the array is read.
bool ZGLImageEncoder::IsIntraMacroblock(unsigned i, unsigned j) const {
  const unsigned nAcross = (m_geometry.nWidth + 15) >> 4;
  const unsigned nDown = (m_geometry.nHeight + 15) >> 4;
  return m_bMotionKept && i < nDown && j < nAcross &&
         m_motionModes[static_cast<unsigned>(size_t{i} * nAcross + j)] == static_cast<uint8_t>(kModeIntra);
}

// Second quantisation from the stored coefficients, overwriting both bytes and scale codes. The
// difference and intra flags must be derived just as in EncodeLossy's first pass.
void ZGLImageEncoder::QuantiseAll(bool bDifference) {
  const ImageGeometry& g = m_geometry;
  for (unsigned i = 0; i < g.nMacroblocksDown; ++i) {
    for (unsigned j = 0; j < g.nMacroblocksAcross; ++j) {
      const bool bIntra = bDifference && IsIntraMacroblock(i, j);
      QuantiseMacroblock(i, j, bDifference && !bIntra, bIntra);
    }
  }
}

// Quantises the whole image once at scale 1, estimates its size, requantises at most once, and
// only then writes. For a difference frame with motion, SearchMotion has to run first, since its
// modes decide which macroblocks are intra.
int ZGLImageEncoder::EncodeLossy(const ImagePlacement& source, ZGLFetchProc fetch, ZGLEncodeBitStream& bitStream,
                                 uint32_t nFlags) {
  const ImageGeometry& g = m_geometry;
  LossyEncoding& lossy = *m_pLossy;
  const bool bDifference = (nFlags & kImageDifference) != 0;
  const bool bLapped = m_info.dwTransformation == kImageLappedTransform;
  BuildQuantisationTables(m_parameters, 1.0f, bLapped, lossy.tableBytes, lossy.reciprocals);
  // Vertical states start at zero once per image because they link block rows; the horizontal ones
  // are cleared for each macroblock row, so the right edge of one row does not leak into the left
  // edge of the next.
  std::fill(lossy.verticalStates.GetData(), lossy.verticalStates.GetData() + lossy.verticalStates.GetLength(), 0.0f);
  for (unsigned i = 0; i < g.nMacroblocksDown; ++i) {
    std::fill(lossy.horizontalStates.GetData(),
              lossy.horizontalStates.GetData() + lossy.horizontalStates.GetLength(), 0.0f);
    for (unsigned j = 0; j < g.nMacroblocksAcross; ++j) {
      FetchNeighbourhood(source, fetch, i, j, bDifference);
      ConvertNeighbourhood();
      TransformMacroblock(i, j);
      const bool bIntra = bDifference && IsIntraMacroblock(i, j);
      QuantiseMacroblock(i, j, bDifference && !bIntra, bIntra);
      // A nonzero result stops the encoding and is handed to the caller; nothing has been put into
      // the bit stream yet.
      if (int nResult = OnEncodedBlock(i, j); nResult != 0) {
        return nResult;
      }
    }
  }
  // The estimate covers the quantised bytes alone, not the header, tables, scale codes or motion
  // data. Negative byte targets are passed on as 0.
  const uint64_t nEstimate =
      ZGLGammaEncodeContext::EstimateCodeLength(lossy.quantised.GetData(), lossy.quantised.GetLength()) / 8;
  const float fScale = RateControlScale(static_cast<uint32_t>(std::max(m_parameters.nLowerByteTarget, 0)),
                                        static_cast<uint32_t>(std::max(m_parameters.nUpperByteTarget, 0)), nEstimate);
  // A scale of 0 means that the first quantisation stands. Otherwise the table bytes are rebuilt
  // along with the reciprocals, so the tables written match the values they quantised.
  if (fScale != 0.0f) {
    BuildQuantisationTables(m_parameters, fScale, bLapped, lossy.tableBytes, lossy.reciprocals);
    QuantiseAll(bDifference);
  }
  return WriteLossy(bitStream);
}

// Order in the stream: header word, a zero bit, the 128 table bytes, the scale codes, the modes
// and vectors if kept, and the quantised bytes. Both coders are attached to the same bit stream,
// so the order of the calls is the layout.
int ZGLImageEncoder::WriteLossy(ZGLEncodeBitStream& bitStream) {
  LossyEncoding& lossy = *m_pLossy;
  uint32_t dwHeader = kLossyHeaderKind << 24 | kLossyHeaderSymbolBits;
  if (m_info.dwTransformation == kImageDCT) {
    dwHeader |= 0x100;
  }
  if ((m_parameters.dwFlags & 1) != 0) {
    dwHeader |= kLossyOptionParameterFlag << 16;
  }
  const bool bSide = m_bMotionKept;
  if (bSide) {
    dwHeader |= kLossyOptionSideInformation << 16;
    if (m_bMotionBidirectional) {
      dwHeader |= kLossyOptionBidirectional << 16;
    }
  }
  bitStream.PutNBits(dwHeader, 32);
  bitStream.PutNBits(0, 1);
  m_tree[0].Initialize();
  m_huffman.AttachBitStream(&bitStream);
  m_gamma.AttachBitStream(&bitStream);
  m_huffman.PrepareToEncode(0);
  for (uint8_t nEntry : lossy.tableBytes) {
    m_huffman.EncodeSymbol(m_tree.GetData(), nEntry);
  }
  auto writeBlock = [&](const uint8_t* pBytes, unsigned nCount) { return m_gamma.Write(pBytes, nCount) == nCount; };
  bool bWritten = writeBlock(lossy.codes.GetData(), lossy.codes.GetLength());
  if (bSide) {
    bWritten = bWritten && writeBlock(m_motionModes.GetData(), m_motionModes.GetLength()) &&
               writeBlock(m_motionVectors.GetData(), m_motionVectors.GetLength());
    // The motion data serves one frame only. Left set, the flag would make the next difference
    // frame reuse old modes and write old vectors.
    m_bMotionKept = false;
    m_bMotionBidirectional = false;
  }
  bWritten = bWritten && m_huffman.Write(lossy.quantised.GetData(), lossy.quantised.GetLength()) ==
                             lossy.quantised.GetLength();
  // After a failed write the remaining blocks are skipped, but the stream is still flushed; either
  // failure gives 1.
  return bitStream.Flush() != 0 || !bWritten ? 1 : 0;
}

void ZGLImageEncoder::ClearMotion() {
  m_bMotionKept = false;
  m_bMotionBidirectional = false;
}

// Fills the modes and vectors that the next EncodeLossy uses. Every early return leaves the kept
// flags and nRoughness untouched, so data from an earlier search stays in force until ClearMotion
// or a write drops it.
int ZGLImageEncoder::SearchMotion(ZorvikGL::ZGLImageBuffer& current, const ZorvikGL::ZGLImageBuffer& previous,
                                  const ZorvikGL::ZGLImageBuffer* pNext, uint32_t& nRoughness) {
  const ImageGeometry& g = m_geometry;
  if (!m_bInitialized || m_pLossy == nullptr) {
    return 1;
  }
  auto sameImage = [&](const ZorvikGL::ZGLImageBuffer& image) {
    return image.width == current.width && image.height == current.height && image.depth == current.depth &&
           image.pPixels != nullptr;
  };
  // Difference frames are formed of 32-bit pixels only.
  if (current.depth != 32 || !sameImage(previous) || (pNext != nullptr && !sameImage(*pNext)) ||
      static_cast<uint32_t>(current.width) != g.nWidth || static_cast<uint32_t>(current.height) != g.nHeight) {
    return 1;
  }
  // Local records of the three images whose rows run in coded order.
  const bool bReverse = m_info.nHeight < 0;
  auto view = [&](const ZorvikGL::ZGLImageBuffer& image, MotionView& out) {
    ZorvikGL::ZGLImageBuffer copy;
    copy.CopyFrom(image);
    if (bReverse) {
      // Starts at the last row and steps backwards: with 480 rows the pointer moves 479 pitches
      // and the pitch changes sign. All views are turned alike, so the vectors refer to coded row
      // order.
      copy.pPixels += static_cast<ptrdiff_t>(copy.pitchLine) * (copy.height - 1);
      copy.pitchLine = -copy.pitchLine;
    }
    if (copy.pitchPixel != 4) {
      return false;
    }
    // The view outlives copy, so its pointer must refer to memory that copy does not own.
    out = {copy.pPixels, copy.pitchLine, g.nWidth, g.nHeight, false};
    return true;
  };
  MotionView views[3];
  if (!view(current, views[0]) || !view(previous, views[1]) || (pNext != nullptr && !view(*pNext, views[2]))) {
    return 1;
  }
  const bool bAlpha = (current.format & ZorvikGL::formatFlagAlpha) != 0;
  const MotionResult result = OXMIR::SearchMotion(views[0], views[1], pNext != nullptr ? &views[2] : nullptr, bAlpha,
                                                  reinterpret_cast<int8_t*>(m_motionModes.GetData()),
                                                  reinterpret_cast<int8_t*>(m_motionVectors.GetData()));
  // Replaces the vectors in place with differences, so from here on the array holds the form that
  // is written and no longer the found vectors. The flags are set only after this step.
  DifferenceVectors(m_motionVectors.GetData(), (g.nWidth + 15) >> 4, (g.nHeight + 15) >> 4);
  m_bMotionKept = true;
  m_bMotionBidirectional = pNext != nullptr;
  nRoughness = result.nRoughness;
  return 0;
}

}  // namespace OXMIR
