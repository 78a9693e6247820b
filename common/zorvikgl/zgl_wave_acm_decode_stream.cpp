// ZorvikGL::ZGLWaveACMDecodeStream.
#include "common/zorvikgl/zgl_wave_acm_decode_stream.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "common/system/s_limits.h"

namespace ZorvikGL {

// Turns coded wave data into interleaved 16-bit PCM with libavcodec and libswresample. Open picks
// and sets up the codec from the format bytes. Convert then queues input and cuts it into whole
// blocks, DecodeBlock feeds these to the codec, and ConvertFrame appends each decoded frame to the
// output queue, from which the caller reads. Flush belongs after the last Convert, and Reset goes
// between unrelated stretches of input. A decoding failure is remembered, so later calls keep
// failing until Reset, Close or a new Open.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWaveACMDecodeStream, "ZorvikGL::ZGLWaveACMDecodeStream", VKLObject)

namespace {

constexpr uint16_t kWaveTagExtensible = 0xFFFE;
// Coded bytes handed to the codec at once: whole blocks, about this many.
constexpr unsigned kWaveCodedPacketBytes = 16384;

// Assembles little-endian values byte by byte, so neither the pointer's alignment nor the host's
// byte order matters.
uint16_t ReadWaveU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadWaveU32(const uint8_t* p) {
  // The top byte is widened to unsigned first, because shifting 0x80 or more by 24 as an int would
  // reach the sign bit. Bytes 44 AC 00 00 give 44100.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The format tag, the sub-format's for an extensible format.
uint16_t GetWaveCodecTag(const uint8_t* format, uint32_t formatBytes) {
  uint16_t tag = ReadWaveU16(format);
  // The sub-format's tag occupies bytes 24 and 25, so at least 26 bytes are needed; a shorter
  // format keeps the extensible tag.
  if (tag == kWaveTagExtensible && formatBytes >= 26) {
    return ReadWaveU16(format + 24);
  }
  return tag;
}

}  // namespace

ZGLWaveACMDecodeStream::~ZGLWaveACMDecodeStream() { Close(); }

void ZGLWaveACMDecodeStream::Close() {
  // The libav free functions accept null and set the pointer to null, so this also cleans up after
  // a partly finished Open. The codec goes before Reset, which then has nothing to flush.
  avcodec_free_context(&m_pCodec);
  avcodec_parameters_free(&m_pParameters);
  swr_free(&m_pResampler);
  av_frame_free(&m_pFrame);
  av_packet_free(&m_pPacket);
  m_nChannels = 0;
  m_nBlockAlign = 0;
  m_nFramesPerBlock = 0;
  Reset();
}

int ZGLWaveACMDecodeStream::Open(const uint8_t* format, uint32_t formatBytes) {
  Close();
  if (formatBytes < 16) {
    return 1;
  }
  uint32_t channels = ReadWaveU16(format + 2);
  uint32_t frequency = ReadWaveU32(format + 4);
  uint32_t blockAlign = ReadWaveU16(format + 12);
  uint32_t bits = ReadWaveU16(format + 14);
  // A zero block alignment must be refused here because Convert divides by it.
  if (channels == 0 || channels > 64 || frequency == 0 || frequency > 1000000 || blockAlign == 0 ||
      blockAlign > SSystem::kMaxWaveBlockBytes) {
    return 1;
  }
  // av_codec_get_id expects a list of tag tables ended by null.
  const AVCodecTag* const riffTags[] = {avformat_get_riff_audio_tags(), nullptr};
  AVCodecID id = av_codec_get_id(riffTags, GetWaveCodecTag(format, formatBytes));
  const AVCodec* codec = id != AV_CODEC_ID_NONE ? avcodec_find_decoder(id) : nullptr;
  // From here on m_pCodec is set and IsOpen answers true, so each later failure has to call Close.
  if (codec == nullptr || (m_pCodec = avcodec_alloc_context3(codec)) == nullptr) {
    return 1;
  }
  m_pCodec->sample_rate = static_cast<int>(frequency);
  av_channel_layout_default(&m_pCodec->ch_layout, static_cast<int>(channels));
  m_pCodec->block_align = static_cast<int>(blockAlign);
  m_pCodec->bits_per_coded_sample = static_cast<int>(bits);
  m_pCodec->bit_rate = static_cast<int64_t>(ReadWaveU32(format + 8)) * 8;
  uint32_t extraBytes = formatBytes >= 18 ? ReadWaveU16(format + 16) : 0;
  // Cuts a declared size that runs past the format: 40 declared extra bytes in a 50-byte format
  // become 32. For 16 or 17 bytes the subtraction wraps to a huge number, but extraBytes is
  // already 0 and the test fails.
  if (extraBytes > formatBytes - 18) {
    extraBytes = formatBytes >= 18 ? formatBytes - 18 : 0;
  }
  if (extraBytes != 0) {
    // libavcodec may read past the end of extradata, hence the zeroed padding. The codec context
    // owns this memory and frees it. It has to be filled before avcodec_open2.
    m_pCodec->extradata = static_cast<uint8_t*>(av_mallocz(extraBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (m_pCodec->extradata == nullptr) {
      Close();
      return 1;
    }
    std::memcpy(m_pCodec->extradata, format + 18, extraBytes);
    m_pCodec->extradata_size = static_cast<int>(extraBytes);
  }
  m_pFrame = av_frame_alloc();
  m_pPacket = av_packet_alloc();
  if (m_pFrame == nullptr || m_pPacket == nullptr || avcodec_open2(m_pCodec, codec, nullptr) < 0) {
    Close();
    return 1;
  }
  m_nChannels = channels;
  m_nBlockAlign = blockAlign;
  m_pParameters = avcodec_parameters_alloc();
  if (m_pParameters != nullptr && avcodec_parameters_from_context(m_pParameters, m_pCodec) >= 0) {
    int frames = av_get_audio_frame_duration2(m_pParameters, static_cast<int>(blockAlign));
    m_nFramesPerBlock = frames > 0 && static_cast<uint32_t>(frames) <= SSystem::kMaxSoundBlockSamples ? frames : 0;
  }
  // A codec whose block duration cannot be determined is refused, since GetFrameCount relies on
  // it. The value is also still 0 from Close when the parameters could not be made.
  if (m_nFramesPerBlock == 0) {
    Close();
    return 1;
  }
  return 0;
}

// Keeps the codec, its parameters and the resampler, so decoding can go on without another Open.
// Bytes of an unfinished block are dropped too.
void ZGLWaveACMDecodeStream::Reset() {
  m_queueInput.RemoveBlocks(0, m_queueInput.GetBlockCount());
  m_queueOutput.RemoveBlocks(0, m_queueOutput.GetBlockCount());
  m_bFirstConversion = true;
  m_bFailed = false;
  if (m_pCodec != nullptr) {
    avcodec_flush_buffers(m_pCodec);
  }
}

int ZGLWaveACMDecodeStream::Convert(const void* bytes, unsigned count) {
  if (m_pCodec == nullptr) {
    unsigned char* tail = count != 0 ? m_queueOutput.AllocateWrite(count) : nullptr;
    if (tail != nullptr) {
      std::memcpy(tail, bytes, count);
      m_queueOutput.CommitWrite(count);
    }
    return 0;
  }
  if (m_bFailed) {
    return 1;
  }
  m_bFirstConversion = false;
  if (count != 0 && m_queueInput.Write(bytes, count) != count) {
    m_bFailed = true;
    return 1;
  }
  // The largest multiple of the block size within 16384, but at least one block: blocks of 1152
  // bytes give 14 * 1152 = 16128, blocks of 20000 give 20000.
  unsigned packetBytes = std::max(kWaveCodedPacketBytes / m_nBlockAlign, 1u) * m_nBlockAlign;
  while (m_queueInput.GetQueuedLength() >= m_nBlockAlign) {
    // With 5000 bytes queued and blocks of 1024, 4096 are decoded and 904 wait for the next call.
    unsigned size = std::min(m_queueInput.GetQueuedLength() / m_nBlockAlign * m_nBlockAlign, packetBytes);
    const unsigned char* blocks = m_queueInput.LockReadBuffer(size);
    int status = blocks != nullptr ? DecodeBlock(blocks, size) : 1;
    // DecodeBlock has copied the bytes by now, so the locked pointer is no longer needed, whether
    // decoding worked or not.
    m_queueInput.UnlockReadBuffer(static_cast<int>(size));
    if (status != 0) {
      m_bFailed = true;
      m_queueOutput.RemoveBlocks(0, m_queueOutput.GetBlockCount());
      return 1;
    }
  }
  return 0;
}

int ZGLWaveACMDecodeStream::Flush() {
  if (m_pCodec == nullptr || m_bFailed) {
    return m_bFailed ? 1 : 0;
  }
  // After a successful Convert less than one block is left here; it goes to the codec as a single
  // short packet.
  unsigned size = m_queueInput.GetQueuedLength();
  if (size == 0) {
    return 0;
  }
  const unsigned char* rest = m_queueInput.LockReadBuffer(size);
  int status = rest != nullptr ? DecodeBlock(rest, size) : 1;
  m_queueInput.UnlockReadBuffer(-1);
  if (status != 0) {
    m_bFailed = true;
    m_queueOutput.RemoveBlocks(0, m_queueOutput.GetBlockCount());
  }
  return status;
}

uint64_t ZGLWaveACMDecodeStream::GetFrameCount(uint64_t bytes) const {
  if (m_nBlockAlign == 0) {
    return 0;
  }
  // Dividing first counts whole blocks only. With blocks of 1024 bytes, 5000 bytes count as four
  // blocks plus whatever the codec's duration rule gives for the other 904.
  uint64_t frames = bytes / m_nBlockAlign * m_nFramesPerBlock;
  uint64_t rest = bytes % m_nBlockAlign;
  if (rest != 0 && m_pParameters != nullptr) {
    int partial = av_get_audio_frame_duration2(m_pParameters, static_cast<int>(rest));
    frames += partial > 0 ? static_cast<uint64_t>(partial) : 0;
  }
  return frames;
}

int ZGLWaveACMDecodeStream::DecodeBlock(const uint8_t* blocks, unsigned size) {
  // The packet gets its own buffer because libavcodec wants padding behind the data, which queue
  // memory does not promise.
  if (av_new_packet(m_pPacket, static_cast<int>(size)) < 0) {
    return 1;
  }
  std::memcpy(m_pPacket->data, blocks, size);
  int sent = avcodec_send_packet(m_pCodec, m_pPacket);
  // The codec holds its own reference to what it still needs, so the packet can be released and
  // reused at once.
  av_packet_unref(m_pPacket);
  if (sent < 0) {
    return 1;
  }
  for (;;) {
    int received = avcodec_receive_frame(m_pCodec, m_pFrame);
    // One packet may yield no frame, one or several. Reading until the codec asks for more input
    // matters, as a full codec would reject the next packet and that would count as a failure.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
      return 0;
    }
    if (received < 0) {
      return 1;
    }
    int status = ConvertFrame();
    av_frame_unref(m_pFrame);
    if (status != 0) {
      return 1;
    }
  }
}

int ZGLWaveACMDecodeStream::ConvertFrame() {
  // The output size is computed from m_nChannels, so a frame with another channel count must not
  // get through.
  if (m_pFrame->ch_layout.nb_channels != static_cast<int>(m_nChannels) || m_pFrame->nb_samples <= 0 ||
      static_cast<uint32_t>(m_pFrame->nb_samples) > SSystem::kMaxSoundBlockSamples) {
    return 1;
  }
  // Made from the first decoded frame, which shows the codec's actual sample format, and kept
  // until Close. Layout and rate are equal on both sides, so only the sample format changes.
  if (m_pResampler == nullptr) {
    if (swr_alloc_set_opts2(&m_pResampler, &m_pFrame->ch_layout, AV_SAMPLE_FMT_S16, m_pFrame->sample_rate,
                            &m_pFrame->ch_layout, static_cast<AVSampleFormat>(m_pFrame->format),
                            m_pFrame->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_pResampler) < 0) {
      return 1;
    }
  }
  // Two bytes per sample: 1024 sample frames in stereo reserve 4096 bytes.
  unsigned bytes = static_cast<unsigned>(m_pFrame->nb_samples) * m_nChannels * 2;
  uint8_t* tail = m_queueOutput.AllocateWrite(bytes);
  if (tail == nullptr) {
    return 1;
  }
  // Interleaved output has a single plane, so the address of tail serves as the plane list.
  int frames = swr_convert(m_pResampler, &tail, m_pFrame->nb_samples,
                           const_cast<const uint8_t**>(m_pFrame->extended_data), m_pFrame->nb_samples);
  if (frames < 0) {
    m_queueOutput.CommitWrite(0);
    return 1;
  }
  // Commits what was actually converted, which may be less than was reserved.
  m_queueOutput.CommitWrite(static_cast<unsigned>(frames) * m_nChannels * 2);
  return 0;
}

}  // namespace ZorvikGL
