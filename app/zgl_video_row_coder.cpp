// Block rows of a video frame coded in parallel.
#include "app/zgl_video_row_coder.h"

#include <algorithm>
#include <cstring>

#include "app/zgl_streaming_byte_output.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/system/s_parallel_procedure.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

namespace {

using RowInstance = ZGLMediaStreamingServer::Instance;

// The bit writer's buffer for one row.
constexpr unsigned kRowBitBuffer = 4096;
// Zero bytes after a row's bits, so that 8 bytes can be read from any of
// its bytes.
constexpr size_t kRowReadMargin = 8;

// 32 bits from bit position at of bytes (most significant first).
uint32_t RowBitsAt(const uint8_t* bytes, uint64_t at) {
  const uint8_t* p = bytes + at / 8;
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) {
    word = word << 8 | p[i];
  }
  return static_cast<uint32_t>((word << (at % 8)) >> 32);
}

// Whether the block of picture at (x, y) has the bytes of previous.
bool SameBlockPixels(const ZGLImageBuffer* picture, int x, int y, const ZGLCaptureLayer::BlockPixels& previous) {
  const int64_t columns = std::min<int64_t>(RowInstance::kBlockSide, picture->width - x);
  const int64_t rows = std::min<int64_t>(RowInstance::kBlockSide, picture->height - y);
  const size_t bytes = static_cast<size_t>(columns * 4);
  for (int64_t row = 0; row < rows; ++row) {
    const uint8_t* pa = picture->pPixels + (y + row) * picture->pitchLine + int64_t{x} * 4;
    if (std::memcmp(pa, previous.pixels + row * previous.pitch, bytes) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Hands out the rows of a frame to the threads.
class ZGLVideoRowCoder::Procedure : public SSystem::SParallelProcedure {
 public:
  Procedure(ZGLVideoRowCoder& coder, const Frame& frame) : m_coder(coder), m_frame(frame) {}
  bool HasNext(int param) override {
    if (m_nNext >= m_coder.m_rows.size()) {
      return false;
    }
    m_nClaimed[param] = m_nNext++;
    return true;
  }
  void Process(int param) override { m_coder.CodeRow(m_frame, m_nClaimed[param]); }

 private:
  ZGLVideoRowCoder& m_coder;
  const Frame& m_frame;
  unsigned m_nNext = 0;
  unsigned m_nClaimed[MAX_THREADS] = {};
};

ZGLVideoRowCoder::BlockMode ZGLVideoRowCoder::CompareBlock(int16_t* difference, const int16_t* cur,
                                                           const int16_t* prev, const Limits& limits) {
  uint64_t sum = 0;
  uint32_t peak = 0;
  for (unsigned i = 0; i < RowInstance::kBlockSamples; ++i) {
    const int32_t d = int32_t{cur[i]} - prev[i];
    difference[i] = static_cast<int16_t>(d);
    const auto square = static_cast<uint32_t>(d * d);
    sum += square;
    peak = std::max(peak, square);
  }
  if (sum <= uint64_t{12} * limits.difference) {
    return blockSkip;
  }
  if (peak > limits.peak || sum >= uint64_t{12} * limits.intra) {
    return blockIntra;
  }
  return blockDifference;
}

void ZGLVideoRowCoder::CodeRow(const Frame& frame, unsigned row) {
  Row& out = m_rows[row];
  out.bytes.SetLength(0);
  out.ends.clear();
  out.modes.clear();
  ZGLStreamingByteOutput output(out.bytes);
  OXMIR::ZGLEncodeBitStream bits(kRowBitBuffer);
  bits.AttachOutputStream(&output);
  OXMIR::ZGLGammaEncodeContext gamma(&bits);
  alignas(16) int16_t cur[RowInstance::kBlockSamples];
  alignas(16) int16_t prev[RowInstance::kBlockSamples];
  alignas(16) int16_t difference[RowInstance::kBlockSamples];
  alignas(16) int16_t values[RowInstance::kBlockValues];
  const int y = RowInstance::kBlockSide * static_cast<int>(row);
  const int rows = std::min(RowInstance::kBlockSide, frame.current->height - y);
  ZGLVideoClientPicture* client = frame.client;
  for (unsigned column = 0; column < m_nAcross; ++column) {
    const unsigned block = row * m_nAcross + column;
    const int x = RowInstance::kBlockSide * static_cast<int>(column);
    const int columns = std::min(RowInstance::kBlockSide, frame.current->width - x);
    uint8_t& counter = frame.counters[block];
    const ZGLCaptureLayer::BlockPixels& previous = frame.previous[block];
    BlockMode mode = blockIntra;
    bool compared = false;
    if (!frame.full && counter < kForceIntraAfter) {
      if (block < frame.requestCount && frame.requests[block] != 0) {
        frame.requests[block] = 0;
      } else if (previous.pixels == nullptr || SameBlockPixels(frame.current, x, y, previous)) {
        mode = blockSkip;
      } else {
        RowInstance::ExtractBlock(cur, frame.current, x, y);
        RowInstance::ExtractBlockPixels(prev, previous.pixels, previous.pitch, columns, rows);
        mode = CompareBlock(difference, cur, prev, frame.limits);
        compared = true;
      }
    }
    bits.PutNBits(static_cast<uint32_t>(mode) << 30, 2);
    if (mode == blockIntra) {
      counter = 0;
      RowInstance::ExtractBlock(cur, frame.current, x, y);
    } else if (mode == blockDifference) {
      ++counter;
    }
    if (mode != blockSkip) {
      // The client's block stays as it is when it shows these pixels coded
      // intra at this shift already.
      const bool shown = mode == blockIntra && client != nullptr && previous.pixels == nullptr &&
                         client->ShowsIntra(block, frame.shift);
      CodeBlock(frame, gamma, block, mode, cur, prev, difference, values, columns, rows, !shown);
    } else if (client != nullptr && compared) {
      // Skipped though its pixels changed: the client keeps showing the
      // pixels compared with while the captured ones move on.
      client->ForgetIntra(block);
      if (!client->Holds(block)) {
        client->Set(block, prev, cur);
      }
    }
    out.ends.push_back(uint64_t{out.bytes.GetLength() + bits.GetFillLength()} * 8 +
                       static_cast<uint64_t>(bits.GetBitCount()));
    out.modes.push_back(static_cast<uint8_t>(mode));
  }
  bits.Flush();
  out.bytes.SetLength(out.bytes.GetLength() + kRowReadMargin);
}

void ZGLVideoRowCoder::CodeBlock(const Frame& frame, OXMIR::ZGLGammaEncodeContext& gamma, unsigned block,
                                 BlockMode mode, const int16_t* cur, int16_t* prev, int16_t* difference,
                                 int16_t* values, int columns, int rows, bool rebuild) {
  ZGLVideoClientPicture* client = frame.client;
  if (mode == blockIntra) {
    std::copy(cur, cur + RowInstance::kBlockSamples, difference);
  } else if (client != nullptr && client->Holds(block)) {
    // The difference to what the client shows.
    client->Read(block, prev);
    for (unsigned i = 0; i < RowInstance::kBlockSamples; ++i) {
      difference[i] = static_cast<int16_t>(cur[i] - prev[i]);
    }
  }
  RowInstance::TransformColor(difference);
  RowInstance::SubsampleChroma(values, difference);
  const int table = mode == blockIntra ? 0 : 2;
  RowInstance::EncodeBlock(gamma, values, frame.shift, table, *frame.quantizer);
  if (client == nullptr || !rebuild) {
    return;
  }
  RowInstance::RebuildBlock(prev, values, frame.shift, table, *frame.quantizer, columns, rows,
                            mode == blockDifference);
  client->Set(block, prev, cur);
  if (mode == blockIntra) {
    client->NoteIntra(block, frame.shift);
  } else {
    client->ForgetIntra(block);
  }
}

void ZGLVideoRowCoder::Code(const Frame& frame, unsigned threads) {
  const ZGLImageBuffer* picture = frame.current;
  m_nAcross = static_cast<unsigned>((picture->width + RowInstance::kBlockSide - 1) / RowInstance::kBlockSide);
  m_rows.resize(static_cast<size_t>((picture->height + RowInstance::kBlockSide - 1) / RowInstance::kBlockSide));
  if (threads == 0) {
    // As many as the engine can give now; Execute takes no more.
    threads = SSystem::SParallelProcedure::MAX_THREADS;
  }
  threads = std::min({threads, static_cast<unsigned>(m_rows.size()), SSystem::SParallelProcedure::MAX_THREADS});
  if (threads <= 1) {
    for (unsigned row = 0; row < m_rows.size(); ++row) {
      CodeRow(frame, row);
    }
    return;
  }
  int params[SSystem::SParallelProcedure::MAX_THREADS];
  for (unsigned i = 0; i < threads; ++i) {
    params[i] = static_cast<int>(i);
  }
  Procedure procedure(*this, frame);
  procedure.Execute(params, threads);
}

ZGLVideoRowCoder::BlockMode ZGLVideoRowCoder::GetMode(unsigned block) const {
  return static_cast<BlockMode>(m_rows[block / m_nAcross].modes[block % m_nAcross]);
}

int ZGLVideoRowCoder::AppendBlock(OXMIR::ZGLEncodeBitStream& bits, unsigned block) const {
  const Row& row = m_rows[block / m_nAcross];
  const unsigned column = block % m_nAcross;
  uint64_t at = column == 0 ? 0 : row.ends[column - 1];
  const uint64_t end = row.ends[column];
  const uint8_t* bytes = row.bytes.GetData();
  int failed = 0;
  for (; end - at >= 32; at += 32) {
    failed |= bits.PutNBits(RowBitsAt(bytes, at), 32);
  }
  if (end > at) {
    failed |= bits.PutNBits(RowBitsAt(bytes, at), static_cast<int>(end - at));
  }
  return failed;
}

}  // namespace ZorvikGL
