// The OXQ image decoder: set-up, the dispatch to the two families and the
// store procedures.
#include "common/codec/oxmir_image_decoder.h"

#include <cstring>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_lossless.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace OXMIR {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageDecoder, "OXMIR::ZGLImageDecoder", VKLObject)

ZGLImageDecoder::ZGLImageDecoder() = default;

// Inside a destructor the virtual call resolves to this class's Release; an override in a derived
// class is not reached from here.
ZGLImageDecoder::~ZGLImageDecoder() { Release(); }

// The references are dropped here and not in Release, so a plain Release keeps both pointers.
// Release comes first because the geometry and buffers of the previous record must be gone before
// new ones are sized.
int ZGLImageDecoder::Initialize(const IMAGE_INFORMATION& info) {
  Release();
  m_pForwardReference = m_pBackwardReference = nullptr;
  m_info = info;
  if (ComputeImageGeometry(info, m_geometry) != 0) {
    return 1;
  }
  const int nResult = info.dwTransformation == kImageLossless ? InitializeLossless() : InitializeLossy();
  // A set-up that stopped halfway may have sized some buffers; they are freed here, and
  // m_bInitialized stays false so that DecodeImage refuses to run.
  if (nResult != 0) {
    Release();
    return 1;
  }
  m_bInitialized = true;
  return 0;
}

int ZGLImageDecoder::InitializeLossless() {
  if (!IsLosslessVersionCodable(m_info)) {
    return 1;
  }
  const ImageGeometry& g = m_geometry;
  // Sizes follow from the geometry computed just before. For a width of 100, three channels and an
  // edge of 16 there are 7 blocks across, so m_leftColumn gets 48 bytes and m_upperRow 7 * 48 =
  // 336.
  m_operations.SetLength(g.nBlocksAcross * g.nBlocksDown);
  m_leftColumn.SetLength(g.nChannels * g.nEdge);
  m_upperRow.SetLength(g.nBlocksAcross * g.nChannels * g.nEdge);
  m_decoded.SetLength(g.nUnit);
  m_block.SetLength(g.nUnit);
  // Only four-channel images carry alpha samples of their own; the others need one block's area as
  // a substitute.
  if (g.nChannels < 4) {
    m_alphaPlane.SetLength(g.nArea);
  }
  m_arrangements.SetLength(kLosslessArrangements * g.nUnit);
  // The last argument picks the direction of the tables: false here, true in the encoder, whose
  // tables map the opposite way.
  BuildArrangementTables(m_arrangements.GetData(), g.nChannels, g.nDegree, false);
  if (m_info.nArchitecture == kImageHuffman) {
    m_tree.SetLength(1);
  } else if (m_info.nArchitecture == kImageOXMIR) {
    m_model.SetLength(1);
  }
  return 0;
}

// May be called repeatedly and on a decoder that was never initialised. m_info keeps the last
// record, but the cleared flag makes DecodeImage return 1 until Initialize succeeds again.
void ZGLImageDecoder::Release() {
  m_bInitialized = false;
  m_geometry = ImageGeometry{};
  m_operations.RemoveAll();
  m_leftColumn.RemoveAll();
  m_upperRow.RemoveAll();
  m_decoded.RemoveAll();
  m_block.RemoveAll();
  m_alphaPlane.RemoveAll();
  m_arrangements.RemoveAll();
  m_tree.RemoveAll();
  m_model.RemoveAll();
  m_pByteReader = nullptr;
  ReleaseLossy();
}

// A lossless frame holds the bytes of the image it was coded from, in the
// channel order its format type names: the store swaps red and blue only
// where the destination's order differs from the frame's. (Lossy frames are
// coded from blue-first pixels whatever the type says, so their store goes
// by the destination alone.)
uint32_t ZGLImageDecoder::LosslessStoreFormat(uint32_t nDestinationFormat) const {
  constexpr uint32_t kTypeMask = 0xFFFF;
  constexpr uint32_t kBlueFirst = 1;
  constexpr uint32_t kRedFirst = 3;
  const uint32_t nType = nDestinationFormat & kTypeMask;
  // Frames of another type, and destinations of neither order, keep the destination's format as it
  // is.
  if ((m_info.dwFormatType & kTypeMask) != kRedFirst || (nType != kBlueFirst && nType != kRedFirst)) {
    return nDestinationFormat;
  }
  // Only the low 16 bits change; the flags above them survive. For a red-first frame, destination
  // type 3 is looked up as 1 and type 1 as 3.
  return (nDestinationFormat & ~kTypeMask) | (nType == kRedFirst ? kBlueFirst : kRedFirst);
}

int ZGLImageDecoder::DecodeImage(const ZorvikGL::ZGLImageInfo& destination, void* pBase,
                                 ZGLDecodeBitStream& bitStream, uint32_t nFlags) {
  if (!m_bInitialized) {
    return 1;
  }
  // Two reversals cancel: a height of -480 reverses the rows with the flag clear and leaves them
  // in order with it set.
  const bool bReverse = (m_info.nHeight < 0) != ((nFlags & kImageReverseRows) != 0);
  ImagePlacement placement;
  if (m_info.dwTransformation != kImageLossless) {
    ZGLLossyStoreProc store = GetLossyStoreProc(destination.format, destination.depth, nFlags);
    // The store and the placement are settled before the bit stream is touched, so a refusal here
    // consumes no input.
    if (store == nullptr ||
        PlaceImage(destination, pBase, m_geometry.nWidth, m_geometry.nHeight, bReverse, placement) != 0) {
      return 1;
    }
    return DecodeLossy(destination, placement, store, bitStream, nFlags);
  }
  ZGLLosslessStoreProc store = GetLosslessStoreProc(LosslessStoreFormat(destination.format), destination.depth, nFlags);
  const bool bReduced = (nFlags & kImageReduced) != 0;
  // A reduced image needs room for one pixel per block only: 100 x 50 with an edge of 8 fits a 13
  // x 7 destination.
  const uint32_t nWidth = bReduced ? m_geometry.nBlocksAcross : m_geometry.nWidth;
  const uint32_t nHeight = bReduced ? m_geometry.nBlocksDown : m_geometry.nHeight;
  if (store == nullptr || PlaceImage(destination, pBase, nWidth, nHeight, bReverse, placement) != 0) {
    return 1;
  }
  return DecodeLossless(placement, store, bitStream, nFlags);
}

int ZGLImageDecoder::OnDecodedBlock(const ZorvikGL::ZGLImageRect&) { return 0; }

ZGLLosslessStoreProc ZGLImageDecoder::GetLosslessStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel,
                                                           uint32_t nFlags) {
  // The difference bit is the only flag that influences the choice of store.
  return SelectLosslessStoreProc(nFormat, nBitsPerPixel, (nFlags & kImageDifference) != 0);
}

ZGLLossyStoreProc ZGLImageDecoder::GetLossyStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel, uint32_t) {
  return SelectLossyStoreProc(nFormat, nBitsPerPixel);
}

}  // namespace OXMIR
