// The audio benchmarks' peer: libavformat and libavcodec (one thread)
// demuxing and decoding a sound file in the benchmark's own process, each
// decoded block handed over as interleaved 16-bit PCM; decoders that give
// planar samples are interleaved by libswresample, as the engine's decoders
// hand out interleaved blocks.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "libav_decode_loop.h"

namespace LibavBench {

class AudioPeer {
 public:
  explicit AudioPeer(const std::string& path) {
    // The WAV demuxer hands IMA ADPCM over several blocks to a packet, which
    // the decoder takes one block at a time and warns about.
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_open_input(&m_pFormat, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(m_pFormat, nullptr) < 0) {
      return;
    }
    const AVCodec* codec = nullptr;
    m_nStream = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_nStream < 0 || codec == nullptr) {
      return;
    }
    m_pCodec = avcodec_alloc_context3(codec);
    if (m_pCodec == nullptr || avcodec_parameters_to_context(m_pCodec, m_pFormat->streams[m_nStream]->codecpar) < 0) {
      return;
    }
    m_pCodec->thread_count = 1;
    if (avcodec_open2(m_pCodec, codec, nullptr) < 0) {
      return;
    }
    m_nChannels = m_pCodec->ch_layout.nb_channels;
    if (m_pCodec->sample_fmt != AV_SAMPLE_FMT_S16 &&
        swr_alloc_set_opts2(&m_pResampler, &m_pCodec->ch_layout, AV_SAMPLE_FMT_S16, m_pCodec->sample_rate,
                            &m_pCodec->ch_layout, m_pCodec->sample_fmt, m_pCodec->sample_rate, 0, nullptr) < 0) {
      return;
    }
    if (m_pResampler != nullptr && swr_init(m_pResampler) < 0) {
      return;
    }
    m_pPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    m_bOpen = m_pPacket != nullptr && m_pFrame != nullptr;
  }
  ~AudioPeer() {
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    swr_free(&m_pResampler);
    avcodec_free_context(&m_pCodec);
    avformat_close_input(&m_pFormat);
  }
  AudioPeer(const AudioPeer&) = delete;
  AudioPeer& operator=(const AudioPeer&) = delete;

  bool IsOpen() const { return m_bOpen; }

  // Back to the first sample.
  void Rewind() {
    av_seek_frame(m_pFormat, m_nStream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m_pCodec);
  }

  // Decodes from where the file stands to its end, handing each block to
  // sink(const uint8_t* pcm, size_t bytes); the PCM's bytes in all.
  template <class Sink>
  uint64_t DecodeAll(Sink&& sink) {
    uint64_t bytes = 0;
    DecodeToEnd(m_pFormat, m_pCodec, m_nStream, m_pPacket, m_pFrame, [&](const AVFrame*) { bytes += Hand(sink); });
    avcodec_flush_buffers(m_pCodec);
    return bytes;
  }

 private:
  template <class Sink>
  size_t Hand(Sink& sink) {
    const size_t bytes = size_t(m_pFrame->nb_samples) * size_t(m_nChannels) * 2;
    if (m_pResampler == nullptr) {
      sink(m_pFrame->data[0], bytes);
      return bytes;
    }
    if (m_interleaved.size() < bytes) {
      m_interleaved.resize(bytes);
    }
    uint8_t* out[1] = {m_interleaved.data()};
    const int samples = swr_convert(m_pResampler, out, m_pFrame->nb_samples,
                                    const_cast<const uint8_t**>(m_pFrame->extended_data), m_pFrame->nb_samples);
    const size_t converted = samples > 0 ? size_t(samples) * size_t(m_nChannels) * 2 : 0;
    sink(m_interleaved.data(), converted);
    return converted;
  }

  AVFormatContext* m_pFormat = nullptr;
  AVCodecContext* m_pCodec = nullptr;
  SwrContext* m_pResampler = nullptr;
  AVPacket* m_pPacket = nullptr;
  AVFrame* m_pFrame = nullptr;
  std::vector<uint8_t> m_interleaved;
  int m_nStream = -1;
  int m_nChannels = 0;
  bool m_bOpen = false;
};

// A running digest of PCM blocks (FNV-1a over 64-bit words and the tail's
// bytes), so two decoders' outputs compare without holding either; the
// digest does not depend on where the blocks split.
class PcmDigest {
 public:
  void Add(const uint8_t* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
      m_word |= uint64_t{data[i]} << (8 * m_nFill);
      if (++m_nFill == 8) {
        Mix();
      }
    }
    m_nBytes += bytes;
  }
  uint64_t Value() {
    if (m_nFill != 0) {
      Mix();
    }
    return m_nHash ^ m_nBytes;
  }
  uint64_t Bytes() const { return m_nBytes; }

 private:
  void Mix() {
    m_nHash = (m_nHash ^ m_word) * 0x100000001b3ull;
    m_word = 0;
    m_nFill = 0;
  }
  uint64_t m_nHash = 0xcbf29ce484222325ull;
  uint64_t m_word = 0;
  uint64_t m_nBytes = 0;
  unsigned m_nFill = 0;
};

}  // namespace LibavBench
