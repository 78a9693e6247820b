// The OXQ image encoder: set-up and the dispatch to the two families.
#include "common/codec/oxmir_image_encoder.h"

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_lossless.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace OXMIR {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageEncoder, "OXMIR::ZGLImageEncoder", VKLObject)

ZGLImageEncoder::ZGLImageEncoder() { SetDefaultImageParameters(m_parameters); }

ZGLImageEncoder::~ZGLImageEncoder() { Release(); }

int ZGLImageEncoder::Initialize(const IMAGE_INFORMATION& info) {
  Release();
  m_info = info;
  if (ComputeImageGeometry(info, m_geometry) != 0) {
    return 1;
  }
  const int nResult = info.dwTransformation == kImageLossless ? InitializeLossless() : InitializeLossy();
  if (nResult != 0) {
    Release();
    return 1;
  }
  m_bInitialized = true;
  return 0;
}

int ZGLImageEncoder::InitializeLossless() {
  if (!IsLosslessVersionCodable(m_info)) {
    return 1;
  }
  const ImageGeometry& g = m_geometry;
  m_leftColumn.SetLength(g.nChannels * g.nEdge);
  m_upperRow.SetLength(g.nBlocksAcross * g.nChannels * g.nEdge);
  m_block.SetLength(4 * g.nArea);
  m_work.SetLength(g.nUnit);
  m_best.SetLength(g.nUnit);
  m_arrangements.SetLength(kLosslessArrangements * g.nUnit);
  BuildArrangementTables(m_arrangements.GetData(), g.nChannels, g.nDegree, true);
  if (m_info.nArchitecture == kImageHuffman) {
    m_tree.SetLength(1);
  } else if (m_info.nArchitecture == kImageOXMIR) {
    m_model.SetLength(1);
  }
  return 0;
}

void ZGLImageEncoder::Release() {
  m_bInitialized = false;
  m_geometry = ImageGeometry{};
  m_leftColumn.RemoveAll();
  m_upperRow.RemoveAll();
  m_block.RemoveAll();
  m_work.RemoveAll();
  m_best.RemoveAll();
  m_arrangements.RemoveAll();
  m_tree.RemoveAll();
  m_model.RemoveAll();
  m_pByteWriter = nullptr;
  ReleaseLossy();
}

int ZGLImageEncoder::EncodeImage(const ZorvikGL::ZGLImageInfo& source, const void* pBase,
                                 ZGLEncodeBitStream& bitStream, uint32_t nFlags) {
  if (!m_bInitialized) {
    return 1;
  }
  const bool bLossless = m_info.dwTransformation == kImageLossless;
  ZGLFetchProc fetch = bLossless ? LosslessFetchProc(source, nFlags)
                                 : GetLossyFetchProc(m_info.dwFormatType, source.depth, nFlags);
  // Rows are coded in the order the height's sign gives, as the decoder
  // stores them.
  ImagePlacement placement;
  if (fetch == nullptr || PlaceImage(source, const_cast<void*>(pBase), m_geometry.nWidth, m_geometry.nHeight,
                                     m_info.nHeight < 0, placement) != 0) {
    return 1;
  }
  return bLossless ? EncodeLossless(placement, fetch, bitStream, nFlags)
                   : EncodeLossy(placement, fetch, bitStream, nFlags);
}

int ZGLImageEncoder::OnEncodedBlock(unsigned, unsigned) { return 0; }

// A lossless frame holds the channels in the order its format type names,
// and the decoder's store exchanges red and blue for a destination of the
// other order: a source of the other order has them exchanged on the way
// in, so that the frame reads back as its source was.
ZGLFetchProc ZGLImageEncoder::LosslessFetchProc(const ZorvikGL::ZGLImageInfo& source, uint32_t nFlags) {
  constexpr uint32_t kTypeMask = 0xFFFF;
  constexpr uint32_t kBlueFirst = 1;
  constexpr uint32_t kRedFirst = 3;
  const uint32_t nType = source.format & kTypeMask;
  const bool bFrameRedFirst = (m_info.dwFormatType & kTypeMask) == kRedFirst;
  if ((nType != kBlueFirst && nType != kRedFirst) || (nType == kRedFirst) == bFrameRedFirst) {
    return GetFetchProc(m_info.dwFormatType, source.depth, nFlags);
  }
  return SelectFetchProc(source.depth, true);
}

ZGLFetchProc ZGLImageEncoder::GetFetchProc(uint32_t, uint32_t nBitsPerPixel, uint32_t) {
  return SelectFetchProc(nBitsPerPixel);
}

ZGLFetchProc ZGLImageEncoder::GetLossyFetchProc(uint32_t nFormat, uint32_t nBitsPerPixel, uint32_t nFlags) {
  return GetFetchProc(nFormat, nBitsPerPixel, nFlags);
}

}  // namespace OXMIR
