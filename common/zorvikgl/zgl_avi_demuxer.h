// ZorvikGL::ZGLAVIDemuxer: the packets of one stream of an AVI file, read by
// libavformat through the engine file (each demuxer has its own source and position,
// so that a file's video and its sound are read apart), with the stream's
// decoder parameters and key-frame index.
#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLDSFileSource;

class ZGLAVIDemuxer {
 public:
  ZGLAVIDemuxer() = default;
  ~ZGLAVIDemuxer();
  ZGLAVIDemuxer(const ZGLAVIDemuxer&) = delete;
  ZGLAVIDemuxer& operator=(const ZGLAVIDemuxer&) = delete;

  // Reads the file's headers from start and keeps stream number stream (all
  // others are passed over); false when the demuxer refuses the file or the
  // stream is missing or of another kind (video when video is set, else
  // audio).
  bool Open(SSystem::SFileInterface* file, uint64_t start, int stream, bool video);
  void Close();
  bool IsOpen() const { return m_pFormat != nullptr; }
  AVStream* GetStream() const { return m_pStream; }

  // The next packet of the stream into packet (unreferenced by the caller);
  // false at the end of the file or on a fault.
  bool ReadPacket(AVPacket* packet);
  // Positions the stream at the last key frame at or before timestamp (in
  // the stream's time base); false when that fails.
  bool SeekBefore(int64_t timestamp);
  // The timestamp of the last key frame at or before timestamp that the
  // index knows, or -1 when the index knows none (or has no key frames).
  int64_t KeyFrameBefore(int64_t timestamp) const;

 private:
  ZGLDSFileSource* m_pSource = nullptr;
  AVFormatContext* m_pFormat = nullptr;
  AVStream* m_pStream = nullptr;
};

}  // namespace ZorvikGL
