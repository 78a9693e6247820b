// Lossless OXQ decoding: the header, the block operations and the
// rebuilding of each block from its coded bytes.
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_lossless.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace OXMIR {

namespace {

// A read that met the end of the data has no trustworthy bits.
bool ReadLosslessBits(ZGLDecodeBitStream& bitStream, int nCount, uint32_t& dwValue) {
  dwValue = bitStream.GetNBits(nCount);
  return !bitStream.HasEnded();
}

// The operation of a block without a coded one: grey images are predicted
// both ways, palette images stored as they came.
uint32_t ImpliedOperation(const ImageGeometry& geometry) {
  return geometry.bGrey ? kOperationPredicted : 0;
}

}  // namespace

int ZGLImageDecoder::ReadLosslessHeader(ZGLDecodeBitStream& bitStream, uint32_t& dwOptions) {
  uint32_t dwHeader;
  if (!ReadLosslessBits(bitStream, 32, dwHeader)) {
    return 1;
  }
  const uint32_t nKind = dwHeader >> 24;
  const uint32_t nZero = (dwHeader >> 16) & 0xFF;
  const uint32_t nSymbolBits = dwHeader & 0xFF;
  dwOptions = (dwHeader >> 8) & 0xFF;
  const bool bValid = (nKind == 1 && nSymbolBits == 0) || (nKind == 8 && nSymbolBits == 8) ||
                      (nKind == 16 && nSymbolBits == 8 && dwOptions == 0);
  if (!bValid || nZero != 0 || (dwOptions & ~kLosslessOperationTable) != 0) {
    return 1;
  }
  if (m_info.nArchitecture == kImageHuffman) {
    m_tree[0].Initialize();
  } else if (m_info.nArchitecture == kImageOXMIR) {
    m_model[0].Initialize();
  }
  return 0;
}

// The operations of every block sent before the blocks. The encoders never
// write it; with the OXMIR coder it cannot be read (no model codes it).
int ZGLImageDecoder::ReadOperationTable(ZGLDecodeBitStream& bitStream) {
  if (m_info.nArchitecture == kImageOXMIR) {
    return 1;
  }
  if (m_info.nArchitecture == kImageHuffman) {
    m_huffman.PrepareToDecode(kLosslessHuffmanMode);
  }
  for (uint8_t& nOperation : m_operations) {
    if (m_info.nArchitecture == kImageGamma) {
      uint32_t dwBits;
      if (!ReadLosslessBits(bitStream, 4, dwBits)) {
        return 1;
      }
      nOperation = static_cast<uint8_t>(dwBits | kOperationPredicted);
    } else {
      nOperation = static_cast<uint8_t>(m_huffman.DecodeSymbol(m_tree.GetData()));
    }
  }
  return bitStream.HasEnded() ? 1 : 0;
}

int ZGLImageDecoder::PrepareLosslessCoder(ZGLDecodeBitStream& bitStream, uint32_t dwOptions) {
  uint32_t dwSeparator;
  if (!ReadLosslessBits(bitStream, 1, dwSeparator) || dwSeparator != 0) {
    return 1;
  }
  switch (m_info.nArchitecture) {
    case kImageGamma:
      m_pByteReader = &m_gamma;
      if ((dwOptions & kLosslessOperationTable) != 0) {
        m_gamma.PrepareToDecode();
      }
      break;
    case kImageHuffman:
      m_pByteReader = &m_huffman;
      m_huffman.PrepareToDecode(kLosslessHuffmanMode);
      break;
    default:
      m_pByteReader = &m_oxmir;
      m_oxmir.PrepareToDecode();
      break;
  }
  return 0;
}

uint32_t ZGLImageDecoder::NextOperation(ZGLDecodeBitStream& bitStream, uint32_t dwOptions, unsigned nBlock) {
  const bool bTable = (dwOptions & kLosslessOperationTable) != 0;
  const bool bGamma = m_info.nArchitecture == kImageGamma;
  if (m_geometry.nChannels < 3) {
    if (bGamma && !bTable) {
      m_gamma.PrepareToDecode();
    }
    return ImpliedOperation(m_geometry);
  }
  if (bTable) {
    return m_operations[nBlock];
  }
  if (bGamma) {
    // A read past the end comes back short: the block's bytes fail next.
    const uint32_t dwOperation = bitStream.GetNBits(4) | kOperationPredicted;
    m_gamma.PrepareToDecode();
    return dwOperation;
  }
  if (m_info.nArchitecture == kImageHuffman) {
    return m_huffman.DecodeSymbol(m_tree.GetData()) & 0xFF;
  }
  int nSymbol;
  return m_oxmir.DecodeSymbolValue(m_model.GetData(), nSymbol) ? static_cast<uint32_t>(nSymbol) & 0xFF : 0xFF;
}

bool ZGLImageDecoder::ReadBlockBytes(ZGLDecodeBitStream& bitStream) {
  if (m_pByteReader->Read(m_decoded.GetData(), m_geometry.nUnit) != m_geometry.nUnit) {
    return false;
  }
  // The range decoder supplies zero bits past the end of the data; needing
  // them means the data was cut short.
  if (m_pByteReader == &m_oxmir) {
    return m_oxmir.GetPostBits() == 0;
  }
  return !bitStream.HasEnded();
}

// Undoes the arrangement, the channel operation and both predictions; the
// left column and the upper row of this block column take the block's edge.
const uint8_t* ZGLImageDecoder::RebuildBlock(uint32_t dwOperation, unsigned nBlockColumn) {
  const ImageGeometry& g = m_geometry;
  uint8_t* pBlock = m_decoded.GetData();
  if (dwOperation == 0) {
    return pBlock;
  }
  const unsigned nArrangement = (dwOperation >> kOperationArrangementShift) & 3;
  if (nArrangement != 0) {
    pBlock = m_block.GetData();
    const uint8_t* pDecoded = m_decoded.GetData();
    const uint32_t* pTable = m_arrangements.GetData() + size_t{nArrangement} * g.nUnit;
    for (unsigned i = 0; i < g.nUnit; ++i) {
      pBlock[pTable[i]] = pDecoded[i];
    }
  }
  if (g.nChannels >= 3) {
    UndoChannelOperation(pBlock, g.nArea, dwOperation);
  }
  UndoPredictions(pBlock, g.nChannels, g.nDegree, (dwOperation & kOperationHorizontal) != 0,
                  m_leftColumn.GetData(), m_upperRow.GetData() + size_t{nBlockColumn} * g.nChannels * g.nEdge);
  return pBlock;
}

int ZGLImageDecoder::DecodeLossless(const ImagePlacement& placement, ZGLLosslessStoreProc store,
                                    ZGLDecodeBitStream& bitStream, uint32_t nFlags) {
  const ImageGeometry& g = m_geometry;
  m_gamma.AttachBitStream(&bitStream);
  m_huffman.AttachBitStream(&bitStream);
  m_oxmir.AttachBitStream(&bitStream);
  uint32_t dwOptions;
  if (ReadLosslessHeader(bitStream, dwOptions) != 0) {
    return 1;
  }
  if ((dwOptions & kLosslessOperationTable) != 0 && g.nChannels >= 3 && ReadOperationTable(bitStream) != 0) {
    return 1;
  }
  if (PrepareLosslessCoder(bitStream, dwOptions) != 0) {
    return 1;
  }
  const bool bReduced = (nFlags & kImageReduced) != 0;
  // An image without alpha stores an opaque alpha channel, and adds none.
  if (m_alphaPlane.GetLength() != 0) {
    std::memset(m_alphaPlane.GetData(), (nFlags & kImageDifference) != 0 ? 0 : 255, m_alphaPlane.GetLength());
  }
  const unsigned B = g.nEdge;
  const unsigned nStep = bReduced ? 1 : B;
  std::memset(m_upperRow.GetData(), 0, m_upperRow.GetLength());
  for (unsigned by = 0; by < g.nBlocksDown; ++by) {
    std::memset(m_leftColumn.GetData(), 0, m_leftColumn.GetLength());
    uint8_t* pRow = placement.pFirst + placement.nPitch * static_cast<ptrdiff_t>(by) * nStep;
    const unsigned nRows = bReduced ? 1 : std::min(B, g.nHeight - by * B);
    for (unsigned bx = 0; bx < g.nBlocksAcross; ++bx) {
      const uint32_t dwOperation = NextOperation(bitStream, dwOptions, by * g.nBlocksAcross + bx);
      if (!ReadBlockBytes(bitStream)) {
        return 1;
      }
      const uint8_t* pBlock = RebuildBlock(dwOperation, bx);
      const uint8_t* planes[4];
      for (unsigned c = 0; c < 4; ++c) {
        planes[c] = c < g.nChannels ? pBlock + size_t{c} * g.nArea
                    : c < 3         ? pBlock
                                    : m_alphaPlane.GetData();
      }
      const unsigned nColumns = bReduced ? 1 : std::min(B, g.nWidth - bx * B);
      uint8_t* pTarget = pRow + size_t{bx} * nStep * placement.nBytesPerPixel;
      // The rows of a block lie a pitch apart: fetching the lines of the
      // blocks ahead lets the stores find them in cache.
      for (unsigned y = 0; y < nRows; ++y) {
        _mm_prefetch(reinterpret_cast<const char*>(pTarget + placement.nPitch * static_cast<ptrdiff_t>(y)) + 128,
                     _MM_HINT_T0);
      }
      store(pTarget, placement.nPitch, planes, B, nColumns, nRows);
      const ZorvikGL::ZGLImageRect rect = {static_cast<int32_t>(bx * nStep), static_cast<int32_t>(by * nStep),
                                           static_cast<int32_t>(nColumns), static_cast<int32_t>(nRows)};
      if (int nResult = OnDecodedBlock(rect); nResult != 0) {
        return nResult;
      }
    }
  }
  return 0;
}

}  // namespace OXMIR
