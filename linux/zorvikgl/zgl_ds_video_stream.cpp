// The decoded pictures of a media file, one frame at a time.
#include "linux/zorvikgl/zgl_ds_video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "linux/zorvikgl/zgl_ds_demuxed_stream.h"

namespace ZorvikGL {

namespace {

constexpr int kVideoStreamMs = 1000;
constexpr int64_t kVideoStreamDefaultFrameMs = 40;
constexpr size_t kVideoStreamPadding = 256;

}  // namespace

struct ZGLDSVideoStream::State {
  ZGLDSDemuxedStream demux{"media video"};
  SwsContext* sws = nullptr;
  int64_t frameMs = kVideoStreamDefaultFrameMs;
  int64_t dropUntilMs = 0;
  bool ended = true;

  void Free();
  bool Convert(const AVFrame* frame, Frame& out);
};

void ZGLDSVideoStream::State::Free() {
  sws_freeContext(sws);
  sws = nullptr;
  demux.Close();
  ended = true;
}

bool ZGLDSVideoStream::State::Convert(const AVFrame* frame, Frame& out) {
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
  if (st.demux.Open(source, AVMEDIA_TYPE_VIDEO) != 0) {
    return 1;
  }
  const AVStream* stream = st.demux.GetStream();
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  st.frameMs = rate.num > 0 && rate.den > 0
                   ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), AVRational{1, kVideoStreamMs}))
                   : kVideoStreamDefaultFrameMs;
  st.dropUntilMs = 0;
  st.ended = false;
  return 0;
}

void ZGLDSVideoStream::Close() { m_pState->Free(); }

bool ZGLDSVideoStream::IsOpen() const { return m_pState->demux.IsOpen(); }

int64_t ZGLDSVideoStream::GetDurationMs() const { return m_pState->demux.GetDuration(kVideoStreamMs); }

int64_t ZGLDSVideoStream::GetFrameDurationMs() const { return m_pState->frameMs; }

bool ZGLDSVideoStream::ReadFrame(Frame& out) {
  State& st = *m_pState;
  while (!st.ended) {
    if (st.demux.Receive(INT32_MAX) != ZGLDSDemuxedStream::Next::frame) {
      st.ended = true;
      break;
    }
    AVFrame* frame = st.demux.GetFrame();
    const int64_t pts = frame->best_effort_timestamp;
    const int64_t startMs = pts == AV_NOPTS_VALUE ? 0 : st.demux.ToTime(pts, kVideoStreamMs);
    const int64_t durationMs = std::max<int64_t>(
        frame->pkt_duration > 0 ? st.demux.DurationToTime(frame->pkt_duration, kVideoStreamMs) : st.frameMs, 1);
    if (startMs + durationMs <= st.dropUntilMs) {
      av_frame_unref(frame);
      continue;
    }
    const bool converted = st.Convert(frame, out);
    av_frame_unref(frame);
    if (!converted) {
      st.ended = st.demux.Fail("unconvertible frame");
      continue;
    }
    st.demux.Succeeded();
    out.startMs = startMs;
    out.durationMs = durationMs;
    return true;
  }
  return false;
}

void ZGLDSVideoStream::SetSkipNonReference(bool skip) {
  if (AVCodecContext* codec = m_pState->demux.GetCodec()) {
    codec->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  }
}

void ZGLDSVideoStream::Seek(int64_t ms) {
  State& st = *m_pState;
  if (!IsOpen()) {
    return;
  }
  ms = std::max<int64_t>(ms, 0);
  st.demux.Seek(ms, kVideoStreamMs);
  st.dropUntilMs = ms;
  st.ended = false;
}

}  // namespace ZorvikGL
