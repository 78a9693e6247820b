// The AVI demuxer over the engine file.
#include "common/zorvikgl/zgl_avi_demuxer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/zorvikgl/zgl_ds_file_source.h"

namespace ZorvikGL {

// Reads one stream of an AVI through a file source of its own. Open sets up the source, format
// context and stream that reading, seeking and index lookups rely on. Close drops all three, also
// when Open fails or is called again.
ZGLAVIDemuxer::~ZGLAVIDemuxer() { Close(); }

bool ZGLAVIDemuxer::Open(SSystem::SFileInterface* file, uint64_t start, int stream, bool video) {
  Close();
  m_pSource = new ZGLDSFileSource(file, false, start);
  m_pFormat = m_pSource->OpenFormat(av_find_input_format("avi"));
  if (m_pFormat == nullptr) {
    Close();
    return false;
  }
  const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  if (stream < 0 || static_cast<unsigned>(stream) >= m_pFormat->nb_streams ||
      m_pFormat->streams[stream]->codecpar->codec_type != type) {
    Close();
    return false;
  }
  // Discarding the other streams lets libavformat skip their packets; ReadPacket still filters by
  // index.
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
  // Deleted only after the format context, which reads through it; both pointers end null, so a
  // repeated Close does nothing.
  delete m_pSource;
  m_pSource = nullptr;
  m_pStream = nullptr;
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
    // Releases the foreign packet's data before the next read reuses the packet.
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
  // With key frames at 0 and 30, timestamp 45 gives 30; a timestamp before the first entry gives
  // index -1, hence -1.
  const int index = av_index_search_timestamp(m_pStream, timestamp, AVSEEK_FLAG_BACKWARD);
  const AVIndexEntry* entry = index >= 0 ? avformat_index_get_entry(m_pStream, index) : nullptr;
  return entry != nullptr && (entry->flags & AVINDEX_KEYFRAME) != 0 ? entry->timestamp : -1;
}

}  // namespace ZorvikGL
