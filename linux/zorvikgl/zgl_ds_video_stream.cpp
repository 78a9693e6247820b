// The decoded pictures of a media file, one frame at a time.
#include "linux/zorvikgl/zgl_ds_video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_ds_file_source.h"

namespace ZorvikGL {

namespace {

constexpr AVRational kVideoStreamMs{1, 1000};
constexpr int64_t kVideoStreamDefaultFrameMs = 40;
constexpr size_t kVideoStreamPadding = 256;

}  // namespace

struct ZGLDSVideoStream::State {
  ZGLDSFileSource* source = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  AVRational timeBase{1, 1};
  int64_t startTime = 0;
  int64_t durationMs = 0;
  int64_t frameMs = kVideoStreamDefaultFrameMs;
  int64_t dropUntilMs = 0;
  unsigned failures = 0;
  bool inputEnded = false;
  bool ended = false;

  void Free();
  // A failure counted; true when the run of them ends the stream.
  bool Fail(const char* what);
  // The next decoded frame in `frame`; false at the end.
  bool NextDecoded();
  bool Convert(Frame& out);
};

void ZGLDSVideoStream::State::Free() {
  sws_freeContext(sws);
  sws = nullptr;
  avcodec_free_context(&codec);
  if (format != nullptr) {
    avformat_close_input(&format);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  delete source;
  source = nullptr;
  streamIndex = -1;
  durationMs = 0;
  ended = true;
}

bool ZGLDSVideoStream::State::Fail(const char* what) {
  if (++failures < maxFailedPackets) {
    return false;
  }
  SSystem::Trace("media video: %u failures in a row (%s); the pictures end here\n", failures, what);
  return true;
}

bool ZGLDSVideoStream::State::NextDecoded() {
  for (;;) {
    const int received = avcodec_receive_frame(codec, frame);
    if (received == 0) {
      return true;
    }
    if (received == AVERROR_EOF || inputEnded) {
      return false;
    }
    if (received != AVERROR(EAGAIN) && Fail("undecodable frame")) {
      return false;
    }
    const int read = av_read_frame(format, packet);
    if (read < 0) {
      // The end, or a demuxer that cannot go on: what the decoder holds
      // still comes out, then the stream ends.
      if (read != AVERROR_EOF && !avio_feof(format->pb)) {
        SSystem::Trace("media video: the file cannot be read on; the pictures end here\n");
      }
      inputEnded = true;
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (packet->stream_index == streamIndex) {
      const int sent = avcodec_send_packet(codec, packet);
      if (sent < 0 && sent != AVERROR(EAGAIN) && Fail("damaged packet")) {
        av_packet_unref(packet);
        return false;
      }
    }
    av_packet_unref(packet);
  }
}

bool ZGLDSVideoStream::State::Convert(Frame& out) {
  const int w = frame->width;
  const int h = frame->height;
  if (w <= 0 || h <= 0 || w > maxFrameSide || h > maxFrameSide) {
    return false;
  }
  sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws == nullptr) {
    return false;
  }
  // The converter's vector code may write a little past the end of a line;
  // each line's excess is overwritten by the next, the last one's lands in
  // the padding.
  out.pixels.resize(size_t(w) * size_t(h) * 4 + kVideoStreamPadding);
  uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {w * 4, 0, 0, 0};
  if (sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides) != h) {
    return false;
  }
  out.width = w;
  out.height = h;
  return true;
}

ZGLDSVideoStream::ZGLDSVideoStream() : m_pState(new State) {}

ZGLDSVideoStream::~ZGLDSVideoStream() {
  Close();
  delete m_pState;
}

int ZGLDSVideoStream::Open(ZGLDSFileSource* source) {
  Close();
  State& st = *m_pState;
  st.format = source != nullptr ? source->OpenFormat(nullptr) : nullptr;
  if (st.format == nullptr) {
    return 1;
  }
  st.codec = zglOpenBestStreamDecoder(st.format, AVMEDIA_TYPE_VIDEO, &st.streamIndex);
  st.packet = av_packet_alloc();
  st.frame = av_frame_alloc();
  if (st.codec == nullptr || st.packet == nullptr || st.frame == nullptr) {
    avformat_close_input(&st.format);  // the source stays the caller's
    st.Free();
    return 1;
  }
  const AVStream* stream = st.format->streams[st.streamIndex];
  st.source = source;
  st.timeBase = stream->time_base;
  st.startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  st.durationMs = 0;
  if (st.format->duration != AV_NOPTS_VALUE && st.format->duration > 0) {
    st.durationMs = av_rescale_q(st.format->duration, AV_TIME_BASE_Q, kVideoStreamMs);
  } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    st.durationMs = av_rescale_q(stream->duration, st.timeBase, kVideoStreamMs);
  }
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  st.frameMs = rate.num > 0 && rate.den > 0 ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), kVideoStreamMs))
                                            : kVideoStreamDefaultFrameMs;
  st.dropUntilMs = 0;
  st.failures = 0;
  st.inputEnded = st.ended = false;
  return 0;
}

void ZGLDSVideoStream::Close() { m_pState->Free(); }

bool ZGLDSVideoStream::IsOpen() const { return m_pState->codec != nullptr; }

int64_t ZGLDSVideoStream::GetDurationMs() const { return m_pState->durationMs; }

int64_t ZGLDSVideoStream::GetFrameDurationMs() const { return m_pState->frameMs; }

bool ZGLDSVideoStream::ReadFrame(Frame& out) {
  State& st = *m_pState;
  while (!st.ended) {
    if (!st.NextDecoded()) {
      st.ended = true;
      break;
    }
    const int64_t pts = st.frame->best_effort_timestamp;
    const int64_t startMs = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts - st.startTime, st.timeBase, kVideoStreamMs);
    const int64_t durationMs =
        st.frame->pkt_duration > 0 ? av_rescale_q(st.frame->pkt_duration, st.timeBase, kVideoStreamMs) : st.frameMs;
    if (startMs + std::max<int64_t>(durationMs, 1) <= st.dropUntilMs) {
      av_frame_unref(st.frame);
      continue;
    }
    const bool converted = st.Convert(out);
    av_frame_unref(st.frame);
    if (!converted) {
      st.ended = st.Fail("unconvertible frame");
      continue;
    }
    st.failures = 0;
    out.startMs = startMs;
    out.durationMs = std::max<int64_t>(durationMs, 1);
    return true;
  }
  return false;
}

void ZGLDSVideoStream::Seek(int64_t ms) {
  State& st = *m_pState;
  if (!IsOpen()) {
    return;
  }
  ms = std::max<int64_t>(ms, 0);
  const int64_t ts = av_rescale_q(ms, kVideoStreamMs, st.timeBase) + st.startTime;
  // A key frame at or before the time; failing that, the nearest one.
  if (avformat_seek_file(st.format, st.streamIndex, INT64_MIN, ts, ts, 0) < 0 &&
      avformat_seek_file(st.format, st.streamIndex, INT64_MIN, ts, INT64_MAX, 0) < 0) {
    SSystem::Trace("media video: cannot seek to %lld ms\n", static_cast<long long>(ms));
  }
  avcodec_flush_buffers(st.codec);
  st.dropUntilMs = ms;
  st.failures = 0;
  st.inputEnded = st.ended = false;
}

}  // namespace ZorvikGL
