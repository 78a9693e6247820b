// Lossy OXQ decoding: the header, tables, scale codes and side information;
// macroblock rows dequantised, inverse-transformed and stored in planes;
// bands of 16 pixel rows predicted (difference frames), converted to
// pixels and written; sequentially or on line workers.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_lossy.h"
#include "common/codec/oxmir_image_motion.h"
#include "common/codec/oxmir_int_dct.h"
#include "common/codec/oxmir_lot.h"
#include "common/system/s_parallel_procedure.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace OXMIR {

namespace {

constexpr unsigned kBandRows = 16;
// Plane rows kept: two bands, since a lapped macroblock row reaches 8
// rows into the band above it.
constexpr unsigned kRingRows = 32;
constexpr unsigned kPlanes = 4;
constexpr unsigned kChroma1 = 1;
constexpr unsigned kChroma2 = 2;
constexpr unsigned kAlpha = 3;
constexpr uint32_t kFormatTypeMask = 0xFFFF;
constexpr uint32_t kRedFirst = 3;

}  // namespace

// Where one of a macroblock's blocks belongs (a member's type of the
// decoder's lossy state, so outside the file's anonymous namespace).
struct LossyBlockPlace {
  unsigned nChannel;
  unsigned nRow;     // within the macroblock, in blocks
  unsigned nColumn;
  bool bHalf;        // a half-resolution colour block covering the macroblock
};

// The work of one macroblock row; worker 0 also serves sequential decoding.
struct ZGLImageDecoder::LossyWorker {
  SSystem::SArray<uint8_t> coefficients;  // one macroblock row of coefficient bytes
  SSystem::SArray<uint8_t> planes;        // kPlanes planes of kRingRows rows
  SSystem::SArray<uint8_t> output;        // kBandRows rows of 32-bit pixels
  SSystem::SArray<int16_t> blocks;        // N blocks of 64 values
  unsigned nRow = 0;
};

// Everything Initialize sizes for lossy images.
struct ZGLImageDecoder::LossyDecoding {
  unsigned nPlaneWidth = 0;  // macroblocks across * 16
  unsigned nAcross = 0;      // macroblocks of the image itself (side information)
  unsigned nDown = 0;
  LossyBlockPlace places[16] = {};
  uint8_t tables[128] = {};
  SSystem::SArray<uint8_t> codes;     // two per macroblock
  SSystem::SArray<uint8_t> modes;     // one per image macroblock
  SSystem::SArray<uint8_t> vectors;   // four per image macroblock
  SSystem::SArray<int16_t> horizontalStates;  // per channel, two block rows of 64
  SSystem::SArray<int16_t> verticalStates;    // per channel, two block columns of 64 per macroblock column
  SSystem::SArray<uint8_t> reference;  // the destination as it was, for difference frames
  SSystem::SArray<uint8_t> opaqueRow;  // nPlaneWidth bytes of 255
  SSystem::SArray<uint8_t> zeroRow;    // nPlaneWidth bytes of 0
  std::vector<LossyWorker> workers;
};

// One DecodeImage call of a lossy image.
struct ZGLImageDecoder::LossyFrame {
  ImagePlacement placement;
  ZGLLossyStoreProc store = nullptr;
  uint32_t dwTransformation = 0;
  bool bDifference = false;
  bool bGreyDestination = false;  // 8-bit pixels receive the luminance
  MotionView forward;
  MotionView backward;
};

uint8_t* ZGLImageDecoder::PlaneRow(LossyWorker& worker, unsigned nPlaneWidth, unsigned nPlane, int64_t y) {
  return worker.planes.GetData() + (size_t{nPlane} * kRingRows + static_cast<size_t>(y % kRingRows)) * nPlaneWidth;
}

int ZGLImageDecoder::InitializeLossy() {
  const ImageGeometry& g = m_geometry;
  m_pLossy = new LossyDecoding;
  LossyDecoding& lossy = *m_pLossy;
  lossy.nPlaneWidth = g.nMacroblocksAcross * 16;
  lossy.nAcross = (g.nWidth + 15) >> 4;
  lossy.nDown = (g.nHeight + 15) >> 4;
  unsigned b = 0;
  for (unsigned c = 0; c < g.nChannels; ++c) {
    const bool bHalf = g.bHalfChroma && (c == kChroma1 || c == kChroma2);
    for (unsigned k = 0; k < (bHalf ? 1u : 4u); ++k) {
      lossy.places[b++] = {c, k / 2, k % 2, bHalf};
    }
  }
  const size_t nMacroblocks = size_t{g.nMacroblocksAcross} * g.nMacroblocksDown;
  const size_t nImageMacroblocks = size_t{lossy.nAcross} * lossy.nDown;
  lossy.codes.SetLength(static_cast<unsigned>(2 * nMacroblocks));
  lossy.modes.SetLength(static_cast<unsigned>(nImageMacroblocks));
  lossy.vectors.SetLength(static_cast<unsigned>(4 * nImageMacroblocks));
  lossy.horizontalStates.SetLength(kPlanes * 2 * 64);
  lossy.verticalStates.SetLength(kPlanes * 2 * g.nMacroblocksAcross * 64);
  lossy.opaqueRow.SetLength(lossy.nPlaneWidth);
  std::memset(lossy.opaqueRow.GetData(), 255, lossy.nPlaneWidth);
  lossy.zeroRow.SetLength(lossy.nPlaneWidth);
  std::memset(lossy.zeroRow.GetData(), 0, lossy.nPlaneWidth);
  const unsigned nProcessors = SSystem::GetLogicalProcessorCount();
  unsigned nWorkers = 1;
  if (m_nLineWorkerLimit != 0) {
    nWorkers = std::min(m_nLineWorkerLimit, g.nMacroblocksDown);
  } else if (g.nMacroblocksDown >= 3 && nProcessors >= 2) {
    nWorkers = std::min(nProcessors, g.nMacroblocksDown);
  }
  nWorkers = std::min<unsigned>(nWorkers, SSystem::SParallelProcedure::MAX_THREADS);
  lossy.workers.resize(nWorkers);
  for (LossyWorker& worker : lossy.workers) {
    worker.coefficients.SetLength(g.nMacroblocksAcross * g.nBlocksPerMacroblock * 64);
    worker.planes.SetLength(kPlanes * kRingRows * lossy.nPlaneWidth);
    worker.output.SetLength(kBandRows * lossy.nPlaneWidth * 4);
    worker.blocks.SetLength(g.nBlocksPerMacroblock * 64);
  }
  m_tree.SetLength(1);
  return 0;
}

void ZGLImageDecoder::ReleaseLossy() {
  delete m_pLossy;
  m_pLossy = nullptr;
}

unsigned ZGLImageDecoder::GetLineWorkerCount() const {
  return m_pLossy != nullptr ? static_cast<unsigned>(m_pLossy->workers.size()) : 0;
}

// The header, the tables, the scale codes and the side information.
int ZGLImageDecoder::ReadLossyPrelude(ZGLDecodeBitStream& bitStream, LossyFrame& frame, uint32_t nFlags) {
  LossyDecoding& lossy = *m_pLossy;
  const uint32_t dwHeader = bitStream.GetNBits(32);
  if (bitStream.HasEnded() || (dwHeader >> 24) != kLossyHeaderKind || bitStream.GetBit() != 0) {
    return 1;
  }
  const uint32_t dwOptions = (dwHeader >> 16) & 0xFF;
  frame.dwTransformation = ((dwHeader >> 8) & 0xFF) == 1 ? kImageDCT : m_info.dwTransformation;
  m_tree[0].Initialize();
  m_huffman.PrepareToDecode(0);
  for (uint8_t& nEntry : lossy.tables) {
    nEntry = static_cast<uint8_t>(m_huffman.DecodeSymbol(m_tree.GetData()));
  }
  if (bitStream.HasEnded()) {
    return 1;
  }
  auto readBlock = [&](SSystem::SArray<uint8_t>& bytes) {
    m_gamma.PrepareToDecode();
    return m_gamma.Read(bytes.GetData(), bytes.GetLength()) == bytes.GetLength() && !bitStream.HasEnded();
  };
  if (!readBlock(lossy.codes)) {
    return 1;
  }
  if ((dwOptions & kLossyOptionSideInformation) != 0) {
    if (!readBlock(lossy.modes) || !readBlock(lossy.vectors)) {
      return 1;
    }
    RestoreVectors(lossy.vectors.GetData(), lossy.nAcross, lossy.nDown);
  } else if ((nFlags & kImageDifference) != 0) {
    std::memset(lossy.modes.GetData(), static_cast<uint8_t>(kModeForward), lossy.modes.GetLength());
    std::memset(lossy.vectors.GetData(), 0, lossy.vectors.GetLength());
  }
  return 0;
}

bool ZGLImageDecoder::ReadCoefficientRow(LossyWorker& worker) {
  const unsigned nCount = worker.coefficients.GetLength();
  return m_huffman.Read(worker.coefficients.GetData(), nCount) == nCount && !m_huffman.GetBitStream()->HasEnded();
}

// Dequantises, inverse-transforms and stores the macroblocks of row n in
// the worker's planes.
void ZGLImageDecoder::DecodeMacroblockRow(LossyWorker& worker, unsigned n, const LossyFrame& frame) {
  const ImageGeometry& g = m_geometry;
  LossyDecoding& lossy = *m_pLossy;
  const unsigned N = g.nBlocksPerMacroblock;
  const bool bLapped = frame.dwTransformation == kImageLappedTransform;
  // A lapped block comes out one block up and to the left; with half-
  // resolution colour every channel is delayed by the colour block's 16.
  const int64_t nDelay = !bLapped ? 0 : g.bHalfChroma ? 16 : 8;
  if (bLapped) {
    std::memset(lossy.horizontalStates.GetData(), 0, lossy.horizontalStates.GetLength() * sizeof(int16_t));
  }
  // Neighbouring macroblocks mostly share their codes: the steps are
  // computed again only when a code changes.
  DequantisationSteps steps[2];
  int lastCodes[2] = {INT_MIN, INT_MIN};
  for (unsigned j = 0; j < g.nMacroblocksAcross; ++j) {
    uint8_t* pCoefficients = worker.coefficients.GetData() + size_t{j} * N * 64;
    const size_t nMacroblock = size_t{n} * g.nMacroblocksAcross + j;
    for (unsigned t = 0; t < 2; ++t) {
      const int8_t nCode = static_cast<int8_t>(lossy.codes[2 * nMacroblock + t]);
      if (nCode != lastCodes[t]) {
        ComputeDequantisationSteps(lossy.tables + 64 * t, nCode, steps[t]);
        lastCodes[t] = nCode;
      }
    }
    if (!bLapped) {
      // DC bytes of the second to fourth block of each group of four were
      // sent as differences from the first's.
      for (unsigned b = 0; b + 3 < N; ++b) {
        if (lossy.places[b].bHalf || lossy.places[b].nRow != 0 || lossy.places[b].nColumn != 0) {
          continue;
        }
        for (unsigned k = 1; k < 4; ++k) {
          pCoefficients[b + k] = static_cast<uint8_t>(pCoefficients[b + k] + pCoefficients[b]);
        }
      }
    }
    for (unsigned b = 0; b < N; ++b) {
      const LossyBlockPlace& place = lossy.places[b];
      const bool bChroma = place.nChannel == kChroma1 || place.nChannel == kChroma2;
      int16_t* pBlock = worker.blocks.GetData() + size_t{b} * 64;
      DequantiseBlock(pBlock, reinterpret_cast<const int8_t*>(pCoefficients + b), N, steps[bChroma ? 1 : 0]);
      if (bLapped) {
        const unsigned nColumn = place.bHalf ? j : 2 * j + place.nColumn;
        int16_t* pHorizontal = lossy.horizontalStates.GetData() + (place.nChannel * 2 + place.nRow) * 64;
        int16_t* pVertical =
            lossy.verticalStates.GetData() + (size_t{place.nChannel} * 2 * g.nMacroblocksAcross + nColumn) * 64;
        InverseIntLOT8x8(pBlock, pHorizontal, pVertical);
      } else {
        InverseIntDCT8x8(pBlock);
      }
      const int64_t x = int64_t{16} * j + 8 * place.nColumn - nDelay;
      const int64_t y = int64_t{16} * n + 8 * place.nRow - nDelay;
      if (x < 0 || y < 0) {
        continue;
      }
      const bool bUnsigned = !frame.bDifference && !bChroma;
      StoreBlockToPlane(PlaneRow(worker, lossy.nPlaneWidth, place.nChannel, y) + x, lossy.nPlaneWidth, pBlock,
                        bUnsigned, place.bHalf);
    }
  }
}

// The prediction of the band's macroblocks into the worker's output rows.
void ZGLImageDecoder::PredictBand(LossyWorker& worker, unsigned nBand, const LossyFrame& frame) {
  LossyDecoding& lossy = *m_pLossy;
  const size_t nPitch = size_t{lossy.nPlaneWidth} * 4;
  uint8_t* pOutput = worker.output.GetData();
  for (unsigned j = 0; j < lossy.nAcross; ++j) {
    const size_t nIndex = size_t{nBand} * lossy.nAcross + j;
    const int8_t nMode = static_cast<int8_t>(lossy.modes[nIndex]);
    const int8_t* pVector = reinterpret_cast<const int8_t*>(lossy.vectors.GetData()) + 4 * nIndex;
    const bool bForward = (nMode == kModeForward || nMode == kModeBidirectional) && frame.forward.pFirst != nullptr;
    const bool bBackward =
        (nMode == kModeBackward || nMode == kModeBidirectional) && frame.backward.pFirst != nullptr;
    uint8_t* pBlock = pOutput + size_t{j} * 16 * 4;
    const int64_t x = int64_t{16} * j;
    const int64_t y = int64_t{16} * nBand;
    if (!bForward && !bBackward) {
      for (unsigned row = 0; row < 16; ++row) {
        std::memset(pBlock + row * nPitch, 0, 64);
      }
      continue;
    }
    if (bForward) {
      PredictBlock(pBlock, nPitch, frame.forward, x, y, pVector[0], pVector[1]);
    }
    if (!bBackward) {
      continue;
    }
    if (!bForward) {
      PredictBlock(pBlock, nPitch, frame.backward, x, y, pVector[2], pVector[3]);
      continue;
    }
    uint8_t backward[16 * 64];
    PredictBlock(backward, 64, frame.backward, x, y, pVector[2], pVector[3]);
    for (unsigned row = 0; row < 16; ++row) {
      uint8_t* p = pBlock + row * nPitch;
      for (unsigned k = 0; k < 64; ++k) {
        p[k] = static_cast<uint8_t>((p[k] + backward[64 * row + k]) >> 1);
      }
    }
  }
}

// Predicts, converts and writes band b (16 pixel rows); the rows written.
unsigned ZGLImageDecoder::FinishBand(LossyWorker& worker, unsigned nBand, const LossyFrame& frame) {
  const ImageGeometry& g = m_geometry;
  LossyDecoding& lossy = *m_pLossy;
  const int64_t nLeft = int64_t{g.nHeight} - int64_t{16} * nBand;
  const unsigned nRows = static_cast<unsigned>(std::clamp<int64_t>(nLeft, 0, kBandRows));
  if (nRows == 0) {
    return 0;
  }
  if (frame.bDifference) {
    PredictBand(worker, nBand, frame);
  }
  const size_t nPitch = size_t{lossy.nPlaneWidth} * 4;
  const uint8_t* pZero = lossy.zeroRow.GetData();
  for (unsigned row = 0; row < nRows; ++row) {
    const int64_t y = int64_t{16} * nBand + row;
    const uint8_t* pY = PlaneRow(worker, lossy.nPlaneWidth, 0, y);
    const bool bColour = g.nChannels >= 3 && !frame.bGreyDestination;
    const uint8_t* pU = bColour ? PlaneRow(worker, lossy.nPlaneWidth, kChroma1, y) : pZero;
    const uint8_t* pV = bColour ? PlaneRow(worker, lossy.nPlaneWidth, kChroma2, y) : pZero;
    const uint8_t* pA = g.nChannels == 4         ? PlaneRow(worker, lossy.nPlaneWidth, kAlpha, y)
                        : frame.bDifference      ? pZero
                                                 : lossy.opaqueRow.GetData();
    ConvertPlaneRow(worker.output.GetData() + row * nPitch, pY, pU, pV, pA, g.nWidth, frame.bDifference);
  }
  uint8_t* pDestination = frame.placement.pFirst + frame.placement.nPitch * static_cast<ptrdiff_t>(16 * nBand);
  frame.store(pDestination, frame.placement.nPitch, worker.output.GetData(), nPitch, g.nWidth, nRows);
  return nRows;
}

// The reference views of a difference frame: the caller's, or a copy of
// the destination as it is before this frame.
int ZGLImageDecoder::PrepareReferences(const ZorvikGL::ZGLImageInfo& destination, LossyFrame& frame, bool bReverse) {
  const ImageGeometry& g = m_geometry;
  auto view = [&](const ZorvikGL::ZGLImageBuffer* pRecord, MotionView& out) {
    ImagePlacement placement;
    if (pRecord->depth != 32 ||
        PlaceImage(*pRecord, pRecord->pPixels, g.nWidth, g.nHeight, bReverse, placement) != 0) {
      return 1;
    }
    out = {placement.pFirst, placement.nPitch, g.nWidth, g.nHeight, (pRecord->format & kFormatTypeMask) == kRedFirst};
    return 0;
  };
  if (m_pBackwardReference != nullptr && view(m_pBackwardReference, frame.backward) != 0) {
    return 1;
  }
  if (m_pForwardReference != nullptr) {
    if (view(m_pForwardReference, frame.forward) != 0) {
      return 1;
    }
    // A reference that is the destination itself would be overwritten while
    // it is read: it is copied like the destination.
    if (frame.forward.pFirst != frame.placement.pFirst) {
      return 0;
    }
  }
  SSystem::SArray<uint8_t>& copy = m_pLossy->reference;
  const size_t nRowBytes = size_t{g.nWidth} * 4;
  copy.SetLength(static_cast<unsigned>(nRowBytes * g.nHeight));
  for (uint32_t y = 0; y < g.nHeight; ++y) {
    const uint8_t* pRow = frame.placement.pFirst + frame.placement.nPitch * static_cast<ptrdiff_t>(y);
    std::memcpy(copy.GetData() + y * nRowBytes, pRow, nRowBytes);
  }
  frame.forward = {copy.GetData(), static_cast<ptrdiff_t>(nRowBytes), g.nWidth, g.nHeight,
                   (destination.format & kFormatTypeMask) == kRedFirst};
  return 0;
}

int ZGLImageDecoder::DecodeLossy(const ZorvikGL::ZGLImageInfo& destination, const ImagePlacement& placement,
                                 ZGLLossyStoreProc store, ZGLDecodeBitStream& bitStream, uint32_t nFlags) {
  const bool bDifference = (nFlags & kImageDifference) != 0;
  // Difference frames add to 32-bit pixels only.
  if (bDifference && destination.depth != 32) {
    return 1;
  }
  LossyFrame frame;
  frame.placement = placement;
  frame.store = store;
  frame.bDifference = bDifference;
  frame.bGreyDestination = destination.depth == 8;
  const bool bReverse = (m_info.nHeight < 0) != ((nFlags & kImageReverseRows) != 0);
  if (bDifference && PrepareReferences(destination, frame, bReverse) != 0) {
    return 1;
  }
  m_gamma.AttachBitStream(&bitStream);
  m_huffman.AttachBitStream(&bitStream);
  if (ReadLossyPrelude(bitStream, frame, nFlags) != 0) {
    return 1;
  }
  if (frame.dwTransformation == kImageDCT && m_pLossy->workers.size() > 1) {
    return DecodeLossyInParallel(frame);
  }
  return DecodeLossySequentially(frame);
}

int ZGLImageDecoder::DecodeLossySequentially(const LossyFrame& frame) {
  const ImageGeometry& g = m_geometry;
  LossyDecoding& lossy = *m_pLossy;
  LossyWorker& worker = lossy.workers[0];
  const bool bLapped = frame.dwTransformation == kImageLappedTransform;
  if (bLapped) {
    std::memset(lossy.verticalStates.GetData(), 0, lossy.verticalStates.GetLength() * sizeof(int16_t));
  }
  for (unsigned n = 0; n < g.nMacroblocksDown; ++n) {
    if (!ReadCoefficientRow(worker)) {
      return 1;
    }
    DecodeMacroblockRow(worker, n, frame);
    // A lapped row completes the band above it.
    if (bLapped && n == 0) {
      continue;
    }
    const unsigned nBand = bLapped ? n - 1 : n;
    const unsigned nRows = FinishBand(worker, nBand, frame);
    if (nRows == 0) {
      continue;
    }
    const ZorvikGL::ZGLImageRect rect = {0, static_cast<int32_t>(16 * nBand), static_cast<int32_t>(g.nWidth),
                                         static_cast<int32_t>(nRows)};
    if (int nResult = OnDecodedBlock(rect); nResult != 0) {
      return nResult;
    }
  }
  return 0;
}

// Macroblock rows are read one at a time, in order, under the procedure's
// lock; each is transformed, converted and written by the worker that read
// it. The calling thread reports the rows finished so far, in order.
class ZGLImageDecoder::DecodeLossyLineProc : public SSystem::SParallelProcedure {
 public:
  DecodeLossyLineProc(ZGLImageDecoder& decoder, const LossyFrame& frame)
      : m_decoder(decoder), m_frame(frame), m_finished(decoder.m_geometry.nMacroblocksDown, 0) {}

  bool HasNext(int param) override {
    const unsigned nRows = m_decoder.m_geometry.nMacroblocksDown;
    if (m_bCancelled || m_bFailed || m_nNext >= nRows) {
      return false;
    }
    LossyWorker& worker = m_decoder.m_pLossy->workers[static_cast<size_t>(param)];
    if (!m_decoder.ReadCoefficientRow(worker)) {
      m_bFailed = true;
      return false;
    }
    worker.nRow = m_nNext++;
    return true;
  }

  void Process(int param) override {
    LossyWorker& worker = m_decoder.m_pLossy->workers[static_cast<size_t>(param)];
    m_decoder.DecodeMacroblockRow(worker, worker.nRow, m_frame);
    const unsigned nRows = m_decoder.FinishBand(worker, worker.nRow, m_frame);
    m_lock.Lock();
    m_finished[worker.nRow] = static_cast<uint8_t>(nRows + 1);
    m_lock.Unlock();
    if (param == 0) {
      ReportFinishedRows();
    }
  }

  // Reports every finished row that follows the last one reported; called
  // on the calling thread only.
  void ReportFinishedRows() {
    for (;;) {
      m_lock.Lock();
      const bool bReady = !m_bCancelled && m_nReported < m_finished.size() && m_finished[m_nReported] != 0;
      const unsigned nRow = m_nReported;
      const unsigned nRows = bReady ? m_finished[nRow] - 1u : 0u;
      m_lock.Unlock();
      if (!bReady) {
        return;
      }
      ++m_nReported;
      if (nRows == 0) {
        continue;
      }
      const ZorvikGL::ZGLImageRect rect = {0, static_cast<int32_t>(16 * nRow),
                                           static_cast<int32_t>(m_decoder.m_geometry.nWidth),
                                           static_cast<int32_t>(nRows)};
      if (int nResult = m_decoder.OnDecodedBlock(rect); nResult != 0) {
        m_lock.Lock();
        m_nResult = nResult;
        m_bCancelled = true;
        m_lock.Unlock();
        return;
      }
    }
  }

  int Result() const { return m_nResult != 0 ? m_nResult : m_bFailed ? 1 : 0; }

 private:
  ZGLImageDecoder& m_decoder;
  const LossyFrame& m_frame;
  std::vector<uint8_t> m_finished;  // per row: 0 not yet, else 1 + the pixel rows written
  unsigned m_nNext = 0;
  unsigned m_nReported = 0;
  bool m_bCancelled = false;  // OnDecodedBlock asked to end
  bool m_bFailed = false;     // a coefficient row was short
  int m_nResult = 0;
};

int ZGLImageDecoder::DecodeLossyInParallel(const LossyFrame& frame) {
  const unsigned nWorkers = static_cast<unsigned>(m_pLossy->workers.size());
  int params[SSystem::SParallelProcedure::MAX_THREADS];
  for (unsigned k = 0; k < nWorkers; ++k) {
    params[k] = static_cast<int>(k);
  }
  DecodeLossyLineProc procedure(*this, frame);
  procedure.Execute(params, nWorkers);
  procedure.ReportFinishedRows();
  return procedure.Result();
}

void ZGLImageDecoder::SetReferences(const ZorvikGL::ZGLImageBuffer* pForward,
                                    const ZorvikGL::ZGLImageBuffer* pBackward) {
  m_pForwardReference = pForward;
  m_pBackwardReference = pBackward;
}

}  // namespace OXMIR
