// The video frame coder of one client: the captured picture (halved at
// scale 1) compared with the previous one block by block, the blocks coded
// on several threads, strung together in order and cut into kind-2
// datagrams; the quantisation level that follows the byte budget.
#include <algorithm>
#include <cstring>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_byte_output.h"
#include "app/zgl_video_row_coder.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace ZorvikGL {

namespace {

void PutVideoHeaderWord(unsigned char* header, unsigned offset, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    header[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// Makes image a 32-bit formatRGB picture of width × height, rows packed
// from the top, unless it is one already: false when it cannot be made.
bool PrepareVideoImage(ZGLImage& image, int width, int height) {
  const ZGLSize size = image.GetSize();
  if (size.w == width && size.h == height && image.GetImageBuffer() != nullptr) {
    return true;
  }
  const ZGLImageInfo info = ZGLScreenCapture::GetPictureInfo(width, height);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, recordFlagExactPitch);
  if (record == nullptr) {
    image.ReleaseBuffer();
    return false;
  }
  std::memset(record->pPixels, 0, static_cast<size_t>(record->pitchLine) * record->height);
  image.SetImageObject(new ZGLSmartImage(record, true), true);
  return true;
}

}  // namespace

void ZGLMediaStreamingServer::Instance::ReleaseVideoCoder() {
  delete m_pRowCoder;
  m_pRowCoder = nullptr;
}

bool ZGLMediaStreamingServer::Instance::CodeCapturedFrame() {
  ZGLImage& captured = m_capture.m_image;
  ZGLImageInfo info{};
  if (captured.LockBuffer(&info, lockRead, nullptr) == nullptr) {
    return false;
  }
  ZGLImageBuffer* picture = captured.GetImageBuffer();
  bool coded = picture != nullptr;
  if (coded && m_nVideoScale == 1) {
    const int width = info.width / 2, height = info.height / 2;
    coded = width > 0 && height > 0 && PrepareVideoImage(m_imageHalf, width, height) &&
            zglEnlargeHalfImageBuffer(m_imageHalf.GetImageBuffer(), picture) == 0;
    captured.UnlockBuffer(lockRead);
    if (!coded) {
      return false;
    }
    m_imageHalf.LockBuffer(&info, lockRead, nullptr);
    CodeVideoFrame(m_imageHalf.GetImageBuffer());
    m_imageHalf.UnlockBuffer(lockRead);
    return true;
  }
  if (coded) {
    CodeVideoFrame(picture);
  }
  captured.UnlockBuffer(lockRead);
  return coded;
}

void ZGLMediaStreamingServer::Instance::CodeVideoFrame(ZGLImageBuffer* picture) {
  const int width = picture->width, height = picture->height;
  const unsigned blocks = static_cast<unsigned>(((width + kBlockSide - 1) / kBlockSide) * ((height + kBlockSide - 1) / kBlockSide));
  bool full = false;
  const ZGLSize size = m_imagePrevious.GetSize();
  if (size.w != width || size.h != height || m_imagePrevious.GetImageBuffer() == nullptr) {
    if (!PrepareVideoImage(m_imagePrevious, width, height)) {
      return;
    }
    m_arrayDiffCounts.SetLength(blocks);
    full = true;
  }
  ZGLImageInfo info{};
  m_imagePrevious.LockBuffer(&info, lockReadWrite, nullptr);
  ZGLImageBuffer* previous = m_imagePrevious.GetImageBuffer();
  if (m_swRefresh.GetMilliSec() >= __atomic_load_n(&m_nRefreshInterval, __ATOMIC_RELAXED)) {
    full = true;
  }
  if (full) {
    m_arrayPending.RemoveAll();
    m_swRefresh.Start();
    std::fill(m_arrayDiffCounts.begin(), m_arrayDiffCounts.end(), 0);
    m_swWindow.Start();
    m_nWindowBytes = 0;
  }
  m_swFrame.Start();
  const int shift = full ? m_nQuantLevel : m_nQuantLevel / 2;

  if (m_pRowCoder == nullptr) {
    m_pRowCoder = new ZGLVideoRowCoder;
  }
  ZGLVideoRowCoder::Frame frame{picture, previous, full, shift, &m_quantizer,
                                {__atomic_load_n(&m_nLimDiffBlock, __ATOMIC_RELAXED),
                                 __atomic_load_n(&m_nLimIBlock, __ATOMIC_RELAXED),
                                 __atomic_load_n(&m_nThresholdIBlock, __ATOMIC_RELAXED)},
                                m_arrayDiffCounts.GetData(), m_arrayIntraRequests.GetData(),
                                std::min(m_nIntraRequestCount, blocks)};
  m_pRowCoder->Code(frame, m_nCoderThreads);
  // Requests apply to one coded frame.
  m_nIntraRequestCount = 0;

  unsigned char header[kVideoHeaderBytes] = {};
  PutVideoHeaderWord(header, 0, static_cast<uint32_t>(width));
  PutVideoHeaderWord(header, 4, static_cast<uint32_t>(height));
  PutVideoHeaderWord(header, 16, full ? 0 : 1);
  header[20] = static_cast<unsigned char>(shift);
  m_arrayPiece.SetLength(0);
  ZGLStreamingByteOutput output(m_arrayPiece);
  OXMIR::ZGLEncodeBitStream bits(kVideoBitBuffer);
  bits.AttachOutputStream(&output);
  uint32_t total = 0;
  unsigned first = 0;
  auto emit = [&](unsigned end) {
    bits.Flush();
    total += m_arrayPiece.GetLength();
    PutVideoHeaderWord(header, 8, first);
    PutVideoHeaderWord(header, 12, end - first);
    EmitVideoDatagram(header, m_arrayPiece.GetData(), m_arrayPiece.GetLength());
    m_arrayPiece.SetLength(0);
    first = end;
  };
  for (unsigned block = 0; block < blocks; ++block) {
    m_pRowCoder->AppendBlock(bits, block);
    if (m_arrayPiece.GetLength() >= kVideoPieceBytes) {
      emit(block + 1);
    }
  }
  if (first < blocks) {
    emit(blocks);
  }
  m_nLastFrameBytes = total;
  if (total > kRateFloor) {
    __atomic_store_n(&m_nRateFloor, total, __ATOMIC_RELAXED);
  }
  m_imagePrevious.UnlockBuffer(lockReadWrite);
  ++m_nFrameNumber;
  m_bLastFrameFull = full;
  if (full) {
    AdaptQuantization(total);
  }
}

void ZGLMediaStreamingServer::Instance::AdaptQuantization(uint32_t total) {
  m_nLastRefreshBytes = total;
  if (total < __atomic_load_n(&m_nByteBudget, __ATOMIC_RELAXED)) {
    m_nOverBudget = 0;
    if (m_nQuantLevel != 0) {
      --m_nQuantLevel;
    }
    return;
  }
  if (++m_nQuantLevel < 2) {
    return;
  }
  m_nQuantLevel = 2;
  if (++m_nOverBudget >= 10) {
    m_nQuantLevel = 1;
    __atomic_store_n(&m_nByteBudget, __atomic_load_n(&m_nByteBudget, __ATOMIC_RELAXED) * 2, __ATOMIC_RELAXED);
    m_nOverBudget = 0;
  }
}

}  // namespace ZorvikGL
