// ZorvikGL::ZGLWaveACMDecodeStream: converts the coded blocks of a wave file
// to interleaved 16-bit PCM as they arrive in pieces of any size.
#pragma once

#include <cstdint>

#include "common/system/s_queue_buffer.h"
#include "common/system/vkl_object.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace ZorvikGL {

// A libav codec chosen by the wave format tag decodes whole blocks (block
// alignment bytes each); what is left of a block waits in the input queue
// for the next piece. Without a codec the stream passes bytes through.
class ZORVIK_API ZGLWaveACMDecodeStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWaveACMDecodeStream, VKLObject)

 public:
  ZGLWaveACMDecodeStream() = default;
  ~ZGLWaveACMDecodeStream() override;
  ZGLWaveACMDecodeStream(const ZGLWaveACMDecodeStream&) = delete;
  ZGLWaveACMDecodeStream& operator=(const ZGLWaveACMDecodeStream&) = delete;

  // Opens a codec for the "fmt " chunk format (its first 16 bytes and the
  // extra bytes behind them); 0, or 1 when no codec decodes it.
  int Open(const uint8_t* format, uint32_t formatBytes);
  void Close();
  bool IsOpen() const { return m_pCodec != nullptr; }
  // Sample frames one coded block decodes to (0 when unknown).
  uint32_t GetFramesPerBlock() const { return m_nFramesPerBlock; }
  uint32_t GetBlockAlign() const { return m_nBlockAlign; }

  // Decodes the whole blocks of what is queued with bytes; the PCM goes to
  // the output queue. 0, or 1 when decoding failed: the output queue is
  // emptied and the stream stays failed until Reset.
  int Convert(const void* bytes, unsigned count);
  // Decodes what is left of a last block cut short.
  int Flush();
  // Sample frames that bytes of coded data decode to.
  uint64_t GetFrameCount(uint64_t bytes) const;
  // Empties both queues and restarts the codec (after a seek).
  void Reset();

  SSystem::SQueueBuffer& GetOutputQueue() { return m_queueOutput; }

 private:
  int DecodeBlock(const uint8_t* block, unsigned size);
  int ConvertFrame();

  AVCodecContext* m_pCodec = nullptr;
  AVCodecParameters* m_pParameters = nullptr;
  SwrContext* m_pResampler = nullptr;
  AVFrame* m_pFrame = nullptr;
  AVPacket* m_pPacket = nullptr;
  uint32_t m_nChannels = 0;
  uint32_t m_nBlockAlign = 0;
  uint32_t m_nFramesPerBlock = 0;
  SSystem::SQueueBuffer m_queueInput;
  SSystem::SQueueBuffer m_queueOutput;
  bool m_bFirstConversion = true;
  bool m_bFailed = false;
};

}  // namespace ZorvikGL
