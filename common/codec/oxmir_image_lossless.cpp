// Arrangements and channel operations of lossless OXQ blocks.
#include "common/codec/oxmir_image_lossless.h"

#include <emmintrin.h>

#include <cstring>

#include "common/codec/oxmir_int_dct.h"

namespace OXMIR {

namespace {

// A channel operation: the source channel and the channels it changes.
struct ChannelOperation {
  unsigned nSource;
  unsigned nTargets;
  unsigned targets[2];
};

// Codes 5-7 take channel 0, 9-11 channel 1, 13-15 channel 2 as source; the
// low two bits name the first and the second of the other two channels.
bool DescribeChannelOperation(unsigned nOperation, ChannelOperation& operation) {
  const unsigned nSourceCode = (nOperation >> 2) & 3;
  const unsigned nTargetBits = nOperation & 3;
  if (nSourceCode == 0 || nTargetBits == 0) {
    return false;
  }
  operation.nSource = nSourceCode - 1;
  const unsigned others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  operation.nTargets = 0;
  for (unsigned k = 0; k < 2; ++k) {
    if ((nTargetBits & (1u << k)) != 0) {
      operation.targets[operation.nTargets++] = others[operation.nSource][k];
    }
  }
  return true;
}

// The operation's target channels plus (kSign 1) or less (-1) its source
// channel, modulo 256; the source channel is never a target, so the block
// is changed in place.
template <int kSign>
void CombineChannels(uint8_t* pBlock, unsigned nArea, unsigned nOperation) {
  ChannelOperation operation;
  if (!DescribeChannelOperation(nOperation & kOperationChannelMask, operation)) {
    return;
  }
  const uint8_t* pSource = pBlock + size_t{operation.nSource} * nArea;
  for (unsigned t = 0; t < operation.nTargets; ++t) {
    uint8_t* pTarget = pBlock + size_t{operation.targets[t]} * nArea;
    for (unsigned i = 0; i < nArea; ++i) {
      pTarget[i] = static_cast<uint8_t>(pTarget[i] + kSign * pSource[i]);
    }
  }
}

// The bytes of an 8-byte row repeated in both halves of a register.
__m128i BroadcastRow(const uint8_t* pRow) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow)));
}

// 8 x 8 blocks, two sample rows per register: running sums across each
// 8-byte row in three shift-and-add steps, then down the rows.
void UndoPredictions8x8SSE2(uint8_t* pBlock, unsigned nChannels, bool bHorizontal, uint8_t* pLeft,
                            uint8_t* pUpper) {
  for (unsigned c = 0; c < nChannels; ++c) {
    uint8_t* pPlane = pBlock + size_t{c} * 64;
    uint8_t* pChannelLeft = pLeft + size_t{c} * 8;
    uint8_t* pChannelUpper = pUpper + size_t{c} * 8;
    __m128i above = BroadcastRow(pChannelUpper);
    for (unsigned y = 0; y < 8; y += 2) {
      __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pPlane + 8 * y));
      if (bHorizontal) {
        rows = _mm_add_epi8(rows, _mm_slli_epi64(rows, 8));
        rows = _mm_add_epi8(rows, _mm_slli_epi64(rows, 16));
        rows = _mm_add_epi8(rows, _mm_slli_epi64(rows, 32));
        const __m128i left = _mm_set_epi64x(static_cast<int64_t>(pChannelLeft[y + 1] * 0x0101010101010101ull),
                                            static_cast<int64_t>(pChannelLeft[y] * 0x0101010101010101ull));
        rows = _mm_add_epi8(rows, left);
      }
      // Bytes 7 and 15: the rows' last samples.
      pChannelLeft[y] = static_cast<uint8_t>(_mm_extract_epi16(rows, 3) >> 8);
      pChannelLeft[y + 1] = static_cast<uint8_t>(_mm_extract_epi16(rows, 7) >> 8);
      // Row y + 1 adds row y, then both add the row above the pair.
      rows = _mm_add_epi8(rows, _mm_slli_si128(rows, 8));
      rows = _mm_add_epi8(rows, above);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pPlane + 8 * y), rows);
      above = _mm_unpackhi_epi64(rows, rows);
    }
    std::memcpy(pChannelUpper, pPlane + 56, 8);
  }
}

}  // namespace

void UndoPredictionsPlain(uint8_t* pBlock, unsigned nChannels, unsigned nDegree, bool bHorizontal, uint8_t* pLeft,
                          uint8_t* pUpper) {
  const unsigned B = 1u << nDegree;
  const unsigned nArea = B * B;
  for (unsigned r = 0; r < nChannels * B; ++r) {
    uint8_t* pRow = pBlock + size_t{r} * B;
    if (bHorizontal) {
      uint8_t s = pLeft[r];
      for (unsigned x = 0; x < B; ++x) {
        s = static_cast<uint8_t>(s + pRow[x]);
        pRow[x] = s;
      }
    }
    pLeft[r] = pRow[B - 1];
  }
  for (unsigned c = 0; c < nChannels; ++c) {
    uint8_t* pPlane = pBlock + size_t{c} * nArea;
    const uint8_t* pAbove = pUpper + size_t{c} * B;
    for (unsigned y = 0; y < B; ++y) {
      uint8_t* pRow = pPlane + size_t{y} * B;
      for (unsigned x = 0; x < B; ++x) {
        pRow[x] = static_cast<uint8_t>(pRow[x] + pAbove[x]);
      }
      pAbove = pRow;
    }
    std::memcpy(pUpper + size_t{c} * B, pPlane + size_t{B - 1} * B, B);
  }
}

void UndoPredictions(uint8_t* pBlock, unsigned nChannels, unsigned nDegree, bool bHorizontal, uint8_t* pLeft,
                     uint8_t* pUpper) {
  if (nDegree == 3 && g_bUseSSE2) {
    UndoPredictions8x8SSE2(pBlock, nChannels, bHorizontal, pLeft, pUpper);
  } else {
    UndoPredictionsPlain(pBlock, nChannels, nDegree, bHorizontal, pLeft, pUpper);
  }
}

void BuildArrangementTables(uint32_t* pTables, unsigned nChannels, unsigned nDegree, bool bBlockToCoded) {
  const unsigned B = 1u << nDegree;
  const unsigned nArea = B * B;
  const unsigned nUnit = nChannels * nArea;
  for (unsigned c = 0; c < nChannels; ++c) {
    for (unsigned y = 0; y < B; ++y) {
      for (unsigned x = 0; x < B; ++x) {
        const uint32_t nBlock = c * nArea + y * B + x;
        const uint32_t coded[kLosslessArrangements] = {nBlock, c * nArea + x * B + y, (y * B + x) * nChannels + c,
                                                       (x * B + y) * nChannels + c};
        for (unsigned k = 0; k < kLosslessArrangements; ++k) {
          uint32_t* pTable = pTables + size_t{k} * nUnit;
          if (bBlockToCoded) {
            pTable[nBlock] = coded[k];
          } else {
            pTable[coded[k]] = nBlock;
          }
        }
      }
    }
  }
}

void UndoChannelOperation(uint8_t* pBlock, unsigned nArea, unsigned nOperation) {
  CombineChannels<+1>(pBlock, nArea, nOperation);
}

void ApplyChannelOperation(uint8_t* pOut, const uint8_t* pIn, unsigned nArea, unsigned nChannels,
                           unsigned nOperation) {
  std::memcpy(pOut, pIn, size_t{nChannels} * nArea);
  CombineChannels<-1>(pOut, nArea, nOperation);
}

}  // namespace OXMIR
