// Lossless OXQ encoding: the block predictions, the search for the channel
// operation and arrangement, and the coded layout.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_encoder.h"
#include "common/codec/oxmir_image_lossless.h"

namespace OXMIR {

namespace {

// Candidates of the channel operation: all nine, or those that change two
// channels at once for the shorter searches.
constexpr uint8_t kAllChannelOperations[] = {5, 6, 7, 9, 10, 11, 13, 14, 15};
// Both target bits are set in these codes: 7 subtracts channel 0 from 1 and 2, 11 channel 1 from 0
// and 2, 15 channel 2 from 0 and 1.
constexpr uint8_t kPairChannelOperations[] = {7, 11, 15};

// Candidates are ranked by estimated gamma code length even when another coder writes the bytes. A
// poor estimate costs size, not correctness, because the operation byte records the choice.
uint64_t LosslessCost(const uint8_t* pBytes, unsigned nCount) {
  return ZGLGammaEncodeContext::EstimateCodeLength(pBytes, nCount);
}

void ArrangeBytes(uint8_t* pCoded, const uint8_t* pBlock, const uint32_t* pTable, unsigned nUnit) {
  for (unsigned i = 0; i < nUnit; ++i) {
    // The table must map block positions to coded ones (bBlockToCoded). With three channels and B
    // = 8, arrangement 2 sends block byte 64, the first sample of channel 1, to coded byte 1.
    pCoded[pTable[i]] = pBlock[i];
  }
}

}  // namespace

int ZGLImageEncoder::WriteLosslessHeader(ZGLEncodeBitStream& bitStream) {
  switch (m_info.nArchitecture) {
    case kImageOXMIR:
      m_pByteWriter = &m_oxmir;
      bitStream.PutNBits(kLosslessHeaderOXMIR, 32);
      // PrepareLosslessCoder refuses the image unless this separator bit is 0. It directly follows
      // the header because the options announce no operation table.
      bitStream.PutNBits(0, 1);
      m_model[0].Initialize();
      m_oxmir.PrepareToEncode();
      break;
    case kImageHuffman:
      m_pByteWriter = &m_huffman;
      bitStream.PutNBits(kLosslessHeaderHuffman, 32);
      bitStream.PutNBits(0, 1);
      m_tree[0].Initialize();
      m_huffman.PrepareToEncode(kLosslessHuffmanMode);
      break;
    default:
      m_pByteWriter = &m_gamma;
      bitStream.PutNBits(kLosslessHeaderGamma, 32);
      bitStream.PutNBits(0, 1);
      break;
  }
  return bitStream.IsFailed() ? 1 : 0;
}

// The block's visible part; samples past the image's edge are 0.
void ZGLImageEncoder::FetchBlock(const ImagePlacement& source, ZGLFetchProc fetch, unsigned nBlockRow,
                                 unsigned nBlockColumn) {
  const ImageGeometry& g = m_geometry;
  const unsigned B = g.nEdge;
  uint8_t* pBlock = m_block.GetData();
  std::memset(pBlock, 0, m_block.GetLength());
  uint8_t* planes[4];
  for (unsigned c = 0; c < 4; ++c) {
    planes[c] = pBlock + size_t{c} * g.nArea;
  }
  // At the right edge a width of 20 with B = 8 gives the third block min(8, 20 - 16) = 4 columns.
  // The block indices must lie inside the grid, or the unsigned subtraction wraps.
  const unsigned nColumns = std::min(B, g.nWidth - nBlockColumn * B);
  const unsigned nRows = std::min(B, g.nHeight - nBlockRow * B);
  // The row number is made signed before the multiplication because the pitch is negative when the
  // rows are placed in reverse.
  const uint8_t* pSource = source.pFirst + source.nPitch * static_cast<ptrdiff_t>(nBlockRow * B) +
                           size_t{nBlockColumn} * B * source.nBytesPerPixel;
  fetch(planes, B, pSource, source.nPitch, nColumns, nRows);
}

// Each sample less the one above it (the first row less the last row of the
// block above, kept in the upper row), which then takes this block's last
// row as it was.
void ZGLImageEncoder::PredictVertically(unsigned nBlockColumn) {
  const ImageGeometry& g = m_geometry;
  const unsigned B = g.nEdge;
  uint8_t* pUpper = m_upperRow.GetData() + size_t{nBlockColumn} * g.nChannels * B;
  for (unsigned c = 0; c < g.nChannels; ++c) {
    uint8_t* pPlane = m_block.GetData() + size_t{c} * g.nArea;
    uint8_t* pAbove = pUpper + size_t{c} * B;
    uint8_t lastRow[1u << 8];
    // The differences below overwrite this row, but the block underneath needs its original
    // samples. The buffer's 256 bytes limit the block degree to 8.
    std::memcpy(lastRow, pPlane + size_t{B - 1} * B, B);
    // Going from the bottom up keeps the row above unchanged until it has been used. A column 10,
    // 12, 15 under an upper entry of 8 becomes 2, 2, 3; top down, later rows would subtract
    // differences instead.
    for (unsigned y = B; y-- > 0;) {
      uint8_t* pRow = pPlane + size_t{y} * B;
      const uint8_t* pPrevious = y == 0 ? pAbove : pRow - B;
      for (unsigned x = 0; x < B; ++x) {
        pRow[x] = static_cast<uint8_t>(pRow[x] - pPrevious[x]);
      }
    }
    std::memcpy(pAbove, lastRow, B);
  }
}

// Each sample of the C * B rows less its left neighbour (the first less the
// left column's entry, which then takes the row's last sample as it was).
void ZGLImageEncoder::PredictHorizontally() {
  const ImageGeometry& g = m_geometry;
  const unsigned B = g.nEdge;
  uint8_t* pLeft = m_leftColumn.GetData();
  for (unsigned r = 0; r < g.nChannels * B; ++r) {
    uint8_t* pRow = m_block.GetData() + size_t{r} * B;
    const uint8_t nLast = pRow[B - 1];
    // Right to left for the same reason: pRow[x - 1] must still hold its value from before this
    // prediction. In ChooseOperation and for grey images that value is already a vertical
    // difference, so the decoder undoes the horizontal step first.
    for (unsigned x = B - 1; x > 0; --x) {
      pRow[x] = static_cast<uint8_t>(pRow[x] - pRow[x - 1]);
    }
    pRow[0] = static_cast<uint8_t>(pRow[0] - pLeft[r]);
    pLeft[r] = nLast;
  }
}

// Applies the cheapest channel operation to the block.
uint32_t ZGLImageEncoder::ChooseChannelOperation(uint32_t nFlags) {
  const ImageGeometry& g = m_geometry;
  const bool bAll = (nFlags & (kImageSearchNarrow | kImageSearchFixed)) == 0;
  const uint8_t* pCandidates = bAll ? kAllChannelOperations : kPairChannelOperations;
  const size_t nCandidates = bAll ? std::size(kAllChannelOperations) : std::size(kPairChannelOperations);
  // The unchanged block, code 0, sets the cost to beat. The strict comparison below lets it win
  // ties, and among candidates the earlier one.
  uint64_t nBestCost = LosslessCost(m_block.GetData(), g.nUnit);
  uint32_t dwBest = 0;
  for (size_t k = 0; k < nCandidates; ++k) {
    ApplyChannelOperation(m_work.GetData(), m_block.GetData(), g.nArea, g.nChannels, pCandidates[k]);
    const uint64_t nCost = LosslessCost(m_work.GetData(), g.nUnit);
    if (nCost < nBestCost) {
      nBestCost = nCost;
      dwBest = pCandidates[k];
      // The swap keeps the winner without copying. m_work then holds the previous best, which the
      // next trial overwrites.
      m_best.Swap(m_work);
    }
  }
  if (dwBest != 0) {
    // The arrangement search and the final copy both read m_block, so the winner has to return
    // there.
    std::memcpy(m_block.GetData(), m_best.GetData(), g.nUnit);
  }
  return dwBest;
}

// Any arrangement but 0 overwrites m_work, so nothing still needed may be left there when this is
// called.
uint64_t ZGLImageEncoder::ArrangedCost(unsigned nArrangement) {
  const unsigned nUnit = m_geometry.nUnit;
  if (nArrangement == 0) {
    return LosslessCost(m_block.GetData(), nUnit);
  }
  ArrangeBytes(m_work.GetData(), m_block.GetData(), m_arrangements.GetData() + size_t{nArrangement} * nUnit, nUnit);
  return LosslessCost(m_work.GetData(), nUnit);
}

// The cheapest order of the block's bytes, the first of equal ones winning.
// The narrow search tries 2 and then 3 when 2 beat the block order, else 1.
unsigned ZGLImageEncoder::ChooseArrangement(uint32_t nFlags) {
  unsigned order[3] = {1, 2, 3};
  uint64_t nBestCost = ArrangedCost(0);
  unsigned nBest = 0;
  if ((nFlags & (kImageSearchNarrow | kImageSearchFixed)) == kImageSearchNarrow) {
    const uint64_t nCost2 = ArrangedCost(2);
    order[0] = 2;
    order[1] = nCost2 < nBestCost ? 3 : 1;
    if (nCost2 < nBestCost) {
      nBestCost = nCost2;
      nBest = 2;
    }
    // If orders 0 and 2 cost 900 and 850, order 3 is tried and must come below 850 to replace 2.
    // If order 2 costs 950, order 1 is tried against 900.
    const uint64_t nCost = ArrangedCost(order[1]);
    return nCost < nBestCost ? order[1] : nBest;
  }
  for (unsigned nArrangement : order) {
    const uint64_t nCost = ArrangedCost(nArrangement);
    if (nCost < nBestCost) {
      nBestCost = nCost;
      nBest = nArrangement;
    }
  }
  return nBest;
}

// Predicts the block, applies the chosen channel operation and leaves the
// coded bytes in m_best; returns the operation byte.
uint32_t ZGLImageEncoder::ChooseOperation(uint32_t nFlags, unsigned nBlockColumn) {
  const unsigned nUnit = m_geometry.nUnit;
  // Gamma operations have four coded bits, and the decoder sets both prediction bits itself.
  // Vertical-only prediction or another arrangement could not be signalled, so that coder takes
  // the fixed path.
  const bool bFixed = (nFlags & kImageSearchFixed) != 0 || m_info.nArchitecture == kImageGamma;
  PredictVertically(nBlockColumn);
  uint32_t dwPrediction = kOperationPredicted;
  if (bFixed) {
    PredictHorizontally();
    // With both flags set the channel search is skipped too: no cost is estimated, and channel
    // code 0 is sent.
    if ((nFlags & (kImageSearchNarrow | kImageSearchFixed)) == (kImageSearchNarrow | kImageSearchFixed)) {
      std::memcpy(m_best.GetData(), m_block.GetData(), nUnit);
      return kOperationPredicted;
    }
  } else {
    const uint64_t nVerticalCost = LosslessCost(m_block.GetData(), nUnit);
    std::memcpy(m_work.GetData(), m_block.GetData(), nUnit);
    // This runs even if the vertical-only form wins, because it also updates the left column. The
    // decoder stores each row's last sample there with or without horizontal prediction, and the
    // two sides must agree for the next block.
    PredictHorizontally();
    // A tie goes to vertical prediction alone, whose bytes were saved in m_work because the
    // horizontal step works in place.
    if (LosslessCost(m_block.GetData(), nUnit) >= nVerticalCost) {
      std::memcpy(m_block.GetData(), m_work.GetData(), nUnit);
      dwPrediction = kOperationVertical;
    }
  }
  const uint32_t dwChannel = ChooseChannelOperation(nFlags);
  const unsigned nArrangement = bFixed ? 0 : ChooseArrangement(nFlags);
  if (nArrangement == 0) {
    // The copy is needed even without rearrangement: m_best may hold a stale block, and
    // EncodeLossless writes from it.
    std::memcpy(m_best.GetData(), m_block.GetData(), nUnit);
  } else {
    ArrangeBytes(m_best.GetData(), m_block.GetData(), m_arrangements.GetData() + size_t{nArrangement} * nUnit,
                 nUnit);
  }
  // The shift binds before the OR. Channel code 7, both predictions and arrangement 2 give 0x07 |
  // 0xC0 | 0x20 = 0xE7.
  return dwChannel | dwPrediction | nArrangement << kOperationArrangementShift;
}

int ZGLImageEncoder::WriteOperation(ZGLEncodeBitStream& bitStream, uint32_t dwOperation) {
  switch (m_info.nArchitecture) {
    case kImageOXMIR:
      m_oxmir.EncodeSymbolValue(m_model.GetData(), static_cast<int>(dwOperation));
      return 0;
    case kImageHuffman:
      return m_huffman.EncodeSymbol(m_tree.GetData(), static_cast<uint8_t>(dwOperation));
    default:
      // The shift moves the channel code into the top four bits and drops the rest: 0xC7 becomes
      // 0x70000000. The decoder adds the prediction bits back.
      return bitStream.PutNBits(dwOperation << 28, 4);
  }
}

int ZGLImageEncoder::EncodeLossless(const ImagePlacement& source, ZGLFetchProc fetch, ZGLEncodeBitStream& bitStream,
                                    uint32_t nFlags) {
  const ImageGeometry& g = m_geometry;
  m_gamma.AttachBitStream(&bitStream);
  m_huffman.AttachBitStream(&bitStream);
  m_oxmir.AttachBitStream(&bitStream);
  if (WriteLosslessHeader(bitStream) != 0) {
    return 1;
  }
  // Zero is the row above the image, as in the decoder. Afterwards the upper row carries over from
  // one block row to the next, while the left column restarts at zero for each.
  std::memset(m_upperRow.GetData(), 0, m_upperRow.GetLength());
  for (unsigned by = 0; by < g.nBlocksDown; ++by) {
    std::memset(m_leftColumn.GetData(), 0, m_leftColumn.GetLength());
    for (unsigned bx = 0; bx < g.nBlocksAcross; ++bx) {
      FetchBlock(source, fetch, by, bx);
      const uint8_t* pCoded = m_block.GetData();
      if (g.nChannels >= 3) {
        // The operation must be chosen and written before the block's bytes, since the decoder
        // reads it first to know how to rebuild them.
        const uint32_t dwOperation = ChooseOperation(nFlags, bx);
        if (WriteOperation(bitStream, dwOperation) != 0) {
          return 1;
        }
        pCoded = m_best.GetData();
      } else if (g.bGrey) {
        // No operation is written for fewer than three channels. The decoder assumes both
        // predictions for grey and none otherwise, so these steps are fixed and their order
        // matters.
        PredictVertically(bx);
        PredictHorizontally();
      }
      if (m_pByteWriter->Write(pCoded, g.nUnit) != g.nUnit) {
        return 1;
      }
      // A nonzero result stops the encoding and reaches the caller unchanged, before the final
      // flush.
      if (int nResult = OnEncodedBlock(by, bx); nResult != 0) {
        return nResult;
      }
    }
  }
  return m_pByteWriter->Flush() != 0 ? 1 : 0;
}

}  // namespace OXMIR
