// The decoded pictures of a media file, one frame at a time.
#include "linux/zorvikgl/zgl_ds_video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "linux/zorvikgl/zgl_ds_demuxed_stream.h"

namespace ZorvikGL {

namespace {

// Ticks per second given to the demuxer's time conversions, so each time in this code is in
// milliseconds.
constexpr int kVideoStreamMs = 1000;
constexpr int64_t kVideoStreamDefaultFrameMs = 40;
constexpr size_t kVideoStreamPadding = 256;

// The frame sink's layouts and the decoder formats that hold them.
struct VideoStreamLayout {
  AVPixelFormat pixelFormat;
  uint32_t format;
  uint32_t depth;
};

constexpr VideoStreamLayout kVideoStreamLayouts[] = {
    {AV_PIX_FMT_BGR24, formatRGB, 24},   {AV_PIX_FMT_BGR0, formatRGB, 32},   {AV_PIX_FMT_BGRA, formatARGB, 32},
    {AV_PIX_FMT_YUYV422, 0x204, 16},     {AV_PIX_FMT_YVYU422, 0x304, 16},    {AV_PIX_FMT_UYVY422, 0x404, 16},
};

// A linear search of the table above. The result points into static storage, so it needs no
// release; null means the sink has no such layout and the frame has to go through libswscale.
const VideoStreamLayout* FindVideoStreamLayout(int pixelFormat) {
  for (const VideoStreamLayout& layout : kVideoStreamLayouts) {
    if (layout.pixelFormat == pixelFormat) {
      return &layout;
    }
  }
  return nullptr;
}

}  // namespace

struct ZGLDSVideoStream::State {
  ZGLDSDemuxedStream demux{"media video"};
  SwsContext* sws = nullptr;
  int64_t frameMs = kVideoStreamDefaultFrameMs;
  // Frames that end at or before this time are decoded but not handed out. Open sets it to 0 and
  // Seek to its target.
  int64_t dropUntilMs = 0;
  // The end of the last frame read (the seek target after a seek).
  int64_t lastEndMs = 0;
  // True until Open succeeds, so ReadFrame on an unopened or closed stream returns false without
  // touching the demuxer.
  bool ended = true;
  // The stream's layout, from its first frame on: whether frames come as
  // they are (the sink's layouts) or converted.
  bool layoutKnown = false;
  // Fixed by the first decoded frame and cleared only by Open. A seek keeps it, so the layout rule
  // holds for the whole file.
  bool direct = false;
  bool layoutError = false;

  void Free();
  // false: a layout the stream refuses.
  bool CheckLayout(const AVFrame* frame);
  bool Copy(const AVFrame* frame, const VideoStreamLayout& layout, Frame& out);
  bool Convert(const AVFrame* frame, Frame& out);
};

// The first frame is accepted whatever its layout, and only settles direct. After that a converted
// stream takes any layout, since Convert passes it all through libswscale, while a direct stream
// takes only layouts in the table.
bool ZGLDSVideoStream::State::CheckLayout(const AVFrame* frame) {
  const bool sinkLayout = FindVideoStreamLayout(frame->format) != nullptr;
  if (!layoutKnown) {
    layoutKnown = true;
    direct = sinkLayout;
    return true;
  }
  return !direct || sinkLayout;
}

// Packs the lines without the decoder's line padding. Five pixels give 15 bytes at 24 bits, but 12
// in a 4:2:2 layout, where the width is rounded up to 6.
bool ZGLDSVideoStream::State::Copy(const AVFrame* frame, const VideoStreamLayout& layout, Frame& out) {
  const int w = frame->width;
  const int h = frame->height;
  // Packed 4:2:2 pixels come in pairs: an odd line ends in a whole pair.
  const size_t lineBytes = layout.depth == 16 ? size_t(w + (w & 1)) * 2 : size_t(w) * layout.depth / 8;
  // linesize may be negative for a picture stored bottom up, hence the absolute value. The signed
  // stride in the loop still walks from the top line down, so the copy has the top line first and
  // a positive pitch.
  if (frame->data[0] == nullptr || size_t(std::abs(frame->linesize[0])) < lineBytes) {
    return false;
  }
  out.pixels.resize(lineBytes * size_t(h) + kVideoStreamPadding);
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.pixels.data() + lineBytes * size_t(y), frame->data[0] + ptrdiff_t(y) * frame->linesize[0],
                lineBytes);
  }
  out.pitch = static_cast<int>(lineBytes);
  out.format = layout.format;
  out.depth = layout.depth;
  return true;
}

void ZGLDSVideoStream::State::Free() {
  sws_freeContext(sws);
  sws = nullptr;
  demux.Close();
  ended = true;
}

// The size test comes first because the buffer size and the pitch are computed from it: at 16384 a
// side the pitch is 65536 and the pixels take 1 GiB, computed in size_t.
bool ZGLDSVideoStream::State::Convert(const AVFrame* frame, Frame& out) {
  const int w = frame->width;
  const int h = frame->height;
  if (w <= 0 || h <= 0 || w > maxFrameSide || h > maxFrameSide) {
    return false;
  }
  out.width = w;
  out.height = h;
  if (const VideoStreamLayout* layout = direct ? FindVideoStreamLayout(frame->format) : nullptr) {
    return Copy(frame, *layout, out);
  }
  // The call keeps the context while size and layout stay the same and otherwise frees it and
  // makes another, so its result must replace sws even when it is null.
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
  out.pitch = w * 4;
  out.format = formatRGB;
  out.depth = 32;
  return true;
}

// The record borrows the pixels: it holds good only while this frame lives and its vector is not
// resized, as the next ReadFrame into the same frame may do.
void ZGLDSVideoStream::Frame::Describe(ZGLImageBuffer& buffer) const {
  buffer.InitFromInfo(ZGLImageInfo{format, depth, width, height, {0, 0}, 0, static_cast<int32_t>(depth / 8), pitch, 0});
  buffer.pPixels = const_cast<uint8_t*>(pixels.data());
}

ZGLDSVideoStream::ZGLDSVideoStream() : m_pState(new State) {}

ZGLDSVideoStream::~ZGLDSVideoStream() {
  Close();
  delete m_pState;
}

// The previous stream is closed before the new one is tried, so a failed Open leaves the object
// closed and ended.
int ZGLDSVideoStream::Open(ZGLDSFileSource* source) {
  Close();
  State& st = *m_pState;
  if (st.demux.Open(source, AVMEDIA_TYPE_VIDEO) != 0) {
    return 1;
  }
  const AVStream* stream = st.demux.GetStream();
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  // One frame at the nominal rate, rounded to whole milliseconds: 25/1 gives 40 and 30000/1001
  // gives 33. The floor of 1 covers rates so high that the result rounds to 0.
  st.frameMs = rate.num > 0 && rate.den > 0
                   ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), AVRational{1, kVideoStreamMs}))
                   : kVideoStreamDefaultFrameMs;
  st.dropUntilMs = st.lastEndMs = 0;
  st.ended = false;
  st.layoutKnown = st.direct = st.layoutError = false;
  return 0;
}

void ZGLDSVideoStream::Close() { m_pState->Free(); }

bool ZGLDSVideoStream::HasLayoutError() const { return m_pState->layoutError; }

bool ZGLDSVideoStream::IsOpen() const { return m_pState->demux.IsOpen(); }

int64_t ZGLDSVideoStream::GetDurationMs() const { return m_pState->demux.GetDuration(kVideoStreamMs); }

int64_t ZGLDSVideoStream::GetFrameDurationMs() const { return m_pState->frameMs; }

// Loops until a frame is good enough to return or the stream ends. Frames before the seek target
// and frames that fail to convert go round again.
bool ZGLDSVideoStream::ReadFrame(Frame& out) {
  State& st = *m_pState;
  while (!st.ended) {
    if (st.demux.Receive(INT32_MAX) != ZGLDSDemuxedStream::Next::frame) {
      st.ended = true;
      break;
    }
    AVFrame* frame = st.demux.GetFrame();
    const int64_t pts = frame->best_effort_timestamp;
    int64_t startMs = pts == AV_NOPTS_VALUE ? 0 : st.demux.ToTime(pts, kVideoStreamMs);
    int64_t durationMs = std::max<int64_t>(
        frame->pkt_duration > 0 ? st.demux.DurationToTime(frame->pkt_duration, kVideoStreamMs) : st.frameMs, 1);
    if (durationMs > maxTimeLeapMs) {
      durationMs = st.frameMs;
    }
    // With the last end at 4000, a start of 20000 is past 14000 and becomes 4000. The next frame,
    // at 20040, is then measured against 4040 and is pulled back as well, so playback goes on
    // without a gap.
    if (startMs > st.lastEndMs + maxTimeLeapMs) {
      startMs = st.lastEndMs;
    }
    // Checked before the drop test, so a frame left out after a seek can still settle the stream's
    // layout or end the stream.
    if (!st.CheckLayout(frame)) {
      SSystem::Trace("media video: a frame in a layout the stream refuses; the pictures end here\n");
      av_frame_unref(frame);
      st.layoutError = st.ended = true;
      break;
    }
    // For a target of 1000, a frame from 960 to 1000 is dropped and one from 980 to 1020 is kept,
    // as it is on screen at 1000. lastEndMs stays at the target meanwhile.
    if (startMs + durationMs <= st.dropUntilMs) {
      av_frame_unref(frame);
      continue;
    }
    const bool converted = st.Convert(frame, out);
    // Convert reads the decoder's own buffers, so the reference is released only after it, whether
    // or not it worked.
    av_frame_unref(frame);
    if (!converted) {
      // Fail's result decides whether this failure ends the stream; if not, the loop tries the
      // next frame.
      st.ended = st.demux.Fail("unconvertible frame");
      continue;
    }
    st.demux.Succeeded();
    st.lastEndMs = startMs + durationMs;
    out.startMs = startMs;
    out.durationMs = durationMs;
    return true;
  }
  return false;
}

// The setting is kept in the codec context alone, so a call made while there is no codec has no
// later effect.
void ZGLDSVideoStream::SetSkipNonReference(bool skip) {
  if (AVCodecContext* codec = m_pState->demux.GetCodec()) {
    codec->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  }
}

// Clearing ended lets reading resume after the end of the file or a refused layout. Setting
// lastEndMs to the target keeps the first frame there from being taken for a leap in time.
void ZGLDSVideoStream::Seek(int64_t ms) {
  State& st = *m_pState;
  if (!IsOpen()) {
    return;
  }
  ms = std::max<int64_t>(ms, 0);
  st.demux.Seek(ms, kVideoStreamMs);
  st.dropUntilMs = st.lastEndMs = ms;
  st.ended = st.layoutError = false;
}

}  // namespace ZorvikGL
