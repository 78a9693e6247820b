// One stream of a media file, demultiplexed and decoded by libav.
#include "linux/zorvikgl/zgl_ds_demuxed_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_ds_file_source.h"

namespace ZorvikGL {

int ZGLDSDemuxedStream::Open(ZGLDSFileSource* source, int mediaType) {
  Close();
  m_pFormat = source != nullptr ? source->OpenFormat(nullptr) : nullptr;
  if (m_pFormat == nullptr) {
    return 1;
  }
  m_pCodec = zglOpenBestStreamDecoder(m_pFormat, mediaType, &m_nStreamIndex);
  m_pPacket = av_packet_alloc();
  m_pFrame = av_frame_alloc();
  // Set before the check below so that CloseKeepingSource lets go of the source without deleting
  // it, and a failed Open leaves it with the caller.
  m_pSource = source;
  if (m_pCodec == nullptr || m_pPacket == nullptr || m_pFrame == nullptr) {
    CloseKeepingSource();
    return 1;
  }
  const AVStream* stream = GetStream();
  m_nStartTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  m_nFailures = 0;
  m_bInputEnded = false;
  return 0;
}

ZGLDSFileSource* ZGLDSDemuxedStream::CloseKeepingSource() {
  // The libav calls here accept null and reset the pointers, so this also serves a half-opened
  // stream and a second Close.
  avcodec_free_context(&m_pCodec);
  // Before the source goes: the demuxer reads through the source's input.
  if (m_pFormat != nullptr) {
    avformat_close_input(&m_pFormat);
  }
  av_packet_free(&m_pPacket);
  av_frame_free(&m_pFrame);
  m_nStreamIndex = -1;
  m_nStartTime = 0;
  ZGLDSFileSource* source = m_pSource;
  m_pSource = nullptr;
  return source;
}

void ZGLDSDemuxedStream::Close() { delete CloseKeepingSource(); }

const AVStream* ZGLDSDemuxedStream::GetStream() const {
  return m_pFormat != nullptr && m_nStreamIndex >= 0 ? m_pFormat->streams[m_nStreamIndex] : nullptr;
}

int64_t ZGLDSDemuxedStream::GetDuration(int den) const {
  const AVStream* stream = GetStream();
  if (stream == nullptr) {
    return 0;
  }
  // The container's length is preferred, the stream's own is the fallback. The former is in
  // microseconds: 2500000 with den 1000 gives 2500.
  if (m_pFormat->duration != AV_NOPTS_VALUE && m_pFormat->duration > 0) {
    return av_rescale_q(m_pFormat->duration, AV_TIME_BASE_Q, AVRational{1, den});
  }
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    return DurationToTime(stream->duration, den);
  }
  return 0;
}

int64_t ZGLDSDemuxedStream::ToTime(int64_t timestamp, int den) const {
  // With a time base of 1/90000 and a start time of 9000, timestamp 99000 is 90000 ticks in, or
  // 1000 for den 1000.
  return DurationToTime(timestamp - m_nStartTime, den);
}

int64_t ZGLDSDemuxedStream::DurationToTime(int64_t duration, int den) const {
  const AVStream* stream = GetStream();
  return stream != nullptr ? av_rescale_q(duration, stream->time_base, AVRational{1, den}) : 0;
}

bool ZGLDSDemuxedStream::Fail(const char* what) {
  // Only the failure that reaches the limit is traced; further ones just return true.
  if (++m_nFailures != maxFailedPackets) {
    return HasFailed();
  }
  SSystem::Trace("%s: %u failures in a row (%s); the stream ends here\n", m_pTracePrefix, m_nFailures, what);
  return true;
}

ZGLDSDemuxedStream::Next ZGLDSDemuxedStream::Receive(int maxReads) {
  if (!IsOpen()) {
    return Next::ended;
  }
  for (int reads = 0;;) {
    // The decoder is asked before anything is read, as one packet can yield several frames.
    const int received = avcodec_receive_frame(m_pCodec, m_pFrame);
    if (received == 0) {
      return Next::frame;
    }
    // Once the input has ended, any result but a frame ends the stream, since no packet can
    // follow.
    if (received == AVERROR_EOF || m_bInputEnded || HasFailed()) {
      return Next::ended;
    }
    if (received != AVERROR(EAGAIN) && Fail("undecodable frame")) {
      return Next::ended;
    }
    // With maxReads 0 only frames the decoder already holds are delivered. Packets of other
    // streams count as reads too.
    if (reads == maxReads) {
      return Next::pending;
    }
    ++reads;
    const int read = av_read_frame(m_pFormat, m_pPacket);
    // Some read errors are really the end of the file, which the input's end flag shows; they are
    // not counted as failures.
    if (read == AVERROR_EOF || (read < 0 && avio_feof(m_pFormat->pb))) {
      // What the decoder holds still comes out, then the stream ends.
      m_bInputEnded = true;
      // The null packet makes the decoder give out its remaining frames, which the following
      // rounds receive.
      avcodec_send_packet(m_pCodec, nullptr);
      continue;
    }
    if (read < 0) {
      if (Fail("unreadable packet")) {
        return Next::ended;
      }
      continue;
    }
    int sent = 0;
    if (m_pPacket->stream_index == m_nStreamIndex) {
      sent = avcodec_send_packet(m_pCodec, m_pPacket);
    }
    const bool damaged = sent < 0 && sent != AVERROR(EAGAIN);
    // Released before the failure is judged, so that every way on leaves the packet empty for the
    // next read.
    av_packet_unref(m_pPacket);
    if (damaged && Fail("damaged packet")) {
      return Next::ended;
    }
  }
}

void ZGLDSDemuxedStream::Seek(int64_t time, int den) {
  if (!IsOpen()) {
    return;
  }
  // The reverse of ToTime: the start time is added back after the change of units.
  const int64_t ts = av_rescale_q(time, AVRational{1, den}, GetStream()->time_base) + m_nStartTime;
  // The first try allows nothing later than ts; the second lifts that limit for files with no
  // earlier place to go to.
  if (avformat_seek_file(m_pFormat, m_nStreamIndex, INT64_MIN, ts, ts, 0) < 0 &&
      avformat_seek_file(m_pFormat, m_nStreamIndex, INT64_MIN, ts, INT64_MAX, 0) < 0) {
    SSystem::Trace("%s: cannot seek to %lld/%d s\n", m_pTracePrefix, static_cast<long long>(time), den);
  }
  // Done even when both seeks failed. It also takes the decoder out of draining, so a stream that
  // had ended can decode again.
  avcodec_flush_buffers(m_pCodec);
  m_nFailures = 0;
  m_bInputEnded = false;
}

}  // namespace ZorvikGL
