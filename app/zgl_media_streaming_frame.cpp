// The video frame coder of one client: the captured picture (halved at
// scale 1) compared with the previous one block by block, the blocks coded
// on several threads, strung together in order and cut into kind-2
// datagrams; the quantisation level that follows the byte budget.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_video_bit_writer.h"
#include "app/zgl_video_row_coder.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

namespace {

void PutVideoHeaderWord(unsigned char* header, unsigned offset, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    header[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

}  // namespace

void ZGLMediaStreamingServer::Instance::ReleaseVideoCoder() {
  delete m_pRowCoder;
  m_pRowCoder = nullptr;
}

bool ZGLMediaStreamingServer::Instance::CodeCapturedFrame() {
  ZGLCaptureLayer* layer;
  {
    std::unique_lock<std::shared_mutex> lock(m_capture.GetLock());
    layer = m_capture.PrepareLayer(m_nVideoScale == 1);
    if (layer != nullptr) {
      layer->AdoptIntraTables(m_quantizer[0], m_quantizer[1]);
    }
  }
  if (layer == nullptr) {
    return false;
  }
  std::shared_lock<std::shared_mutex> lock(m_capture.GetLock());
  return CodeLayer(*layer);
}

void ZGLMediaStreamingServer::Instance::CodeVideoFrame(ZGLImageBuffer* picture, const ZGLImageRect* changes,
                                                       unsigned count) {
  if (!m_capture.Feed(picture, changes, count)) {
    return;
  }
  ZGLCaptureLayer* layer;
  {
    std::unique_lock<std::shared_mutex> lock(m_capture.GetLock());
    layer = m_capture.PrepareLayer(false);
  }
  std::shared_lock<std::shared_mutex> lock(m_capture.GetLock());
  CodeLayer(*layer);
}

bool ZGLMediaStreamingServer::Instance::PrepareClientPicture(ZGLCaptureLayer& layer, bool resized) {
  const unsigned blocks = layer.GetBlockCount();
  if (resized) {
    m_arrayDiffCounts.SetLength(blocks);
    m_clientPicture.SetIntraTables(m_quantizer[0], m_quantizer[1]);
    return m_clientPicture.Reset(blocks);
  }
  if (m_clientPicture.HasIntraTables(m_quantizer[0], m_quantizer[1])) {
    return true;
  }
  // Other intra tables from now on: the blocks that show an intra coding
  // with the tables before get their planes first, from the pixels coded.
  QuantizerTables before;
  std::copy(&m_quantizer[0][0], &m_quantizer[0][0] + kQuantizerTables * kQuantizerEntries, &before[0][0]);
  std::copy(m_clientPicture.GetIntraTable(0), m_clientPicture.GetIntraTable(0) + kQuantizerEntries, before[0]);
  std::copy(m_clientPicture.GetIntraTable(1), m_clientPicture.GetIntraTable(1) + kQuantizerEntries, before[1]);
  const ZGLImageBuffer* picture = layer.GetPicture();
  for (unsigned block = 0; block < blocks; ++block) {
    if (!m_clientPicture.IsNoted(block)) {
      continue;
    }
    const int x = kBlockSide * static_cast<int>(block % layer.GetBlocksAcross());
    const int y = kBlockSide * static_cast<int>(block / layer.GetBlocksAcross());
    const ZGLCaptureLayer::BlockPixels& previous = m_previousBlocks[block];
    const uint8_t* pixels =
        previous.pixels != nullptr ? previous.pixels : picture->pPixels + int64_t{y} * picture->pitchLine + x * 4;
    const int64_t pitch = previous.pixels != nullptr ? previous.pitch : picture->pitchLine;
    ZGLVideoRowCoder::MakePlanes(m_clientPicture, block, pixels, pitch, std::min(kBlockSide, picture->width - x),
                                 std::min(kBlockSide, picture->height - y), before);
  }
  m_clientPicture.SetIntraTables(m_quantizer[0], m_quantizer[1]);
  return true;
}

bool ZGLMediaStreamingServer::Instance::CodeLayer(ZGLCaptureLayer& layer) {
  const ZGLImageBuffer* picture = layer.GetPicture();
  const int width = picture->width, height = picture->height;
  const unsigned blocks = layer.GetBlockCount();
  ZGLCaptureLayer::Viewer& viewer = m_capture.GetViewer();
  const bool resized = viewer.GetCodedWidth() != width || viewer.GetCodedHeight() != height ||
                       m_clientPicture.GetBlockCount() != blocks;
  m_previousBlocks.resize(blocks);
  const unsigned changed = layer.GetPreviousBlocks(viewer, m_previousBlocks.data());
  if (!PrepareClientPicture(layer, resized)) {
    return false;
  }
  bool full = resized;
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
  const unsigned requests = std::min(m_nIntraRequestCount, blocks);
  ZGLVideoRowCoder::Frame frame{picture,
                                m_previousBlocks.data(),
                                &layer,
                                layer.SharesIntra(m_quantizer[0], m_quantizer[1]),
                                full,
                                shift,
                                &m_quantizer,
                                {__atomic_load_n(&m_nLimDiffBlock, __ATOMIC_RELAXED),
                                 __atomic_load_n(&m_nLimIBlock, __ATOMIC_RELAXED),
                                 __atomic_load_n(&m_nThresholdIBlock, __ATOMIC_RELAXED)},
                                m_arrayDiffCounts.GetData(),
                                m_arrayIntraRequests.GetData(),
                                requests,
                                &m_clientPicture};
  // A round of few changed blocks is coded on this thread: waking the
  // workers would cost more than they save.
  m_pRowCoder->Code(frame, full || changed + requests >= kParallelBlocks ? m_nCoderThreads : 1);
  // Requests apply to one coded frame.
  m_nIntraRequestCount = 0;
  const uint32_t total = EmitFrame(width, height, full, shift);
  m_pRowCoder->RememberIntra();
  m_pRowCoder->Trim();
  m_nLastFrameBytes = total;
  if (total > kRateFloor) {
    __atomic_store_n(&m_nRateFloor, total, __ATOMIC_RELAXED);
  }
  layer.SetCoded(viewer);
  // Blocks due for their forced intra coding get it in the next round,
  // whether or not anything else changes.
  m_bIntraOwed = std::any_of(m_arrayDiffCounts.begin(), m_arrayDiffCounts.end(),
                             [](uint8_t count) { return count >= ZGLVideoRowCoder::kForceIntraAfter; });
  ++m_nFrameNumber;
  m_bLastFrameFull = full;
  if (full) {
    AdaptQuantization(total);
  }
  return true;
}

uint32_t ZGLMediaStreamingServer::Instance::EmitFrame(int width, int height, bool full, int shift) {
  unsigned char header[kVideoHeaderBytes] = {};
  PutVideoHeaderWord(header, 0, static_cast<uint32_t>(width));
  PutVideoHeaderWord(header, 4, static_cast<uint32_t>(height));
  PutVideoHeaderWord(header, 16, full ? 0 : 1);
  header[20] = static_cast<unsigned char>(shift);
  const unsigned blocks = m_pRowCoder->GetBlockCount();
  ZGLVideoBitWriter bits(m_arrayPiece);
  uint32_t total = 0;
  unsigned first = 0;
  auto emit = [&](unsigned end) {
    bits.Finish();
    total += m_arrayPiece.GetLength();
    PutVideoHeaderWord(header, 8, first);
    PutVideoHeaderWord(header, 12, end - first);
    EmitVideoDatagram(header, m_arrayPiece.GetData(), m_arrayPiece.GetLength());
    bits.Restart();
    first = end;
  };
  constexpr uint64_t kPieceBits = uint64_t{kVideoBitBuffer} * 8;
  for (unsigned block = 0; block < blocks; ++block) {
    m_pRowCoder->AppendBlock(bits, block);
    if (bits.GetBitCount() >= kPieceBits) {
      emit(block + 1);
    }
  }
  if (first < blocks) {
    emit(blocks);
  }
  return total;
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
