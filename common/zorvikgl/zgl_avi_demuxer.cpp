// The AVI demuxer over the engine file.
#include "common/zorvikgl/zgl_avi_demuxer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "common/system/s_file_interface.h"
#include "common/system/s_platform_services.h"

namespace ZorvikGL {

namespace {

constexpr int kAVIDemuxerBufferBytes = 1 << 16;

// libav's warnings and errors (about damaged files, mostly) go to the
// engine's trace, not to standard error.
void TraceLibavMessage(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) {
    return;
  }
  char line[1024];
  int prefix = 1;
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
  SSystem::Trace("%s", line);
}

}  // namespace

ZGLAVIDemuxer::~ZGLAVIDemuxer() { Close(); }

int ZGLAVIDemuxer::ReadFile(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<ZGLAVIDemuxer*>(opaque);
  if (size <= 0) {
    return 0;
  }
  if (self->m_pFile->GetPosition() != self->m_nPosition &&
      self->m_pFile->Seek(static_cast<int64_t>(self->m_nPosition), SSystem::SFileInterface::SeekBegin) !=
          self->m_nPosition) {
    return AVERROR_EOF;
  }
  const unsigned got = self->m_pFile->Read(buffer, static_cast<unsigned>(size));
  self->m_nPosition += got;
  return got != 0 ? static_cast<int>(got) : AVERROR_EOF;
}

// Positions are those of the AVI data: the file's own minus where it starts.
int64_t ZGLAVIDemuxer::SeekFile(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<ZGLAVIDemuxer*>(opaque);
  const uint64_t length = self->m_pFile->GetLength();
  const int64_t size = length > self->m_nStart ? static_cast<int64_t>(length - self->m_nStart) : 0;
  int64_t target = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = static_cast<int64_t>(self->m_nPosition - self->m_nStart) + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return -1;
  }
  if (target < 0 || target > size) {
    return -1;
  }
  self->m_nPosition = self->m_nStart + static_cast<uint64_t>(target);
  return target;
}

bool ZGLAVIDemuxer::Open(SSystem::SFileInterface* file, uint64_t start, int stream, bool video) {
  static std::once_flag logRouted;
  std::call_once(logRouted, [] { av_log_set_callback(&TraceLibavMessage); });
  Close();
  m_pFile = file;
  m_nStart = start;
  m_nPosition = start;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kAVIDemuxerBufferBytes));
  m_pIO = buffer != nullptr ? avio_alloc_context(buffer, kAVIDemuxerBufferBytes, 0, this, &ReadFile, nullptr, &SeekFile)
                            : nullptr;
  if (m_pIO == nullptr) {
    av_free(buffer);
    return false;
  }
  m_pFormat = avformat_alloc_context();
  if (m_pFormat == nullptr) {
    Close();
    return false;
  }
  m_pFormat->pb = m_pIO;
  m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&m_pFormat, nullptr, av_find_input_format("avi"), nullptr) < 0) {
    m_pFormat = nullptr;  // freed by the failed open
    Close();
    return false;
  }
  const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  if (stream < 0 || static_cast<unsigned>(stream) >= m_pFormat->nb_streams ||
      m_pFormat->streams[stream]->codecpar->codec_type != type) {
    Close();
    return false;
  }
  for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
    m_pFormat->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  m_pStream = m_pFormat->streams[stream];
  return true;
}

void ZGLAVIDemuxer::Close() {
  if (m_pFormat != nullptr) {
    avformat_close_input(&m_pFormat);
  }
  if (m_pIO != nullptr) {
    av_freep(&m_pIO->buffer);
    avio_context_free(&m_pIO);
  }
  m_pStream = nullptr;
  m_pFile = nullptr;
}

bool ZGLAVIDemuxer::ReadPacket(AVPacket* packet) {
  if (m_pFormat == nullptr) {
    return false;
  }
  for (;;) {
    if (av_read_frame(m_pFormat, packet) < 0) {
      return false;
    }
    if (packet->stream_index == m_pStream->index) {
      return true;
    }
    av_packet_unref(packet);
  }
}

bool ZGLAVIDemuxer::SeekBefore(int64_t timestamp) {
  return m_pFormat != nullptr && av_seek_frame(m_pFormat, m_pStream->index, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

int64_t ZGLAVIDemuxer::KeyFrameBefore(int64_t timestamp) const {
  if (m_pStream == nullptr) {
    return -1;
  }
  const int index = av_index_search_timestamp(m_pStream, timestamp, AVSEEK_FLAG_BACKWARD);
  const AVIndexEntry* entry = index >= 0 ? avformat_index_get_entry(m_pStream, index) : nullptr;
  return entry != nullptr && (entry->flags & AVINDEX_KEYFRAME) != 0 ? entry->timestamp : -1;
}

}  // namespace ZorvikGL
