// ZorvikGL::ZGLDSDemuxedStream: the main stream of one kind (sound or
// pictures) of a media file, demultiplexed and decoded by libav, one decoded
// frame at a time: what the sound and picture streams of the media players
// share. Every other stream of the file is discarded by the demuxer.
//
// Damaged packets, undecodable frames and unreadable stretches of the file
// count as failures; a run of maxFailedPackets of them in a row ends the
// stream there, as the end of the file does (after the frames the decoder
// still holds). A frame its owner used resets the run (Succeeded).
// One thread at a time uses a stream.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace ZorvikGL {

class ZGLDSFileSource;

class ZGLDSDemuxedStream {
 public:
  static constexpr unsigned maxFailedPackets = 32;

  enum class Next { frame, ended, pending };

  // tracePrefix: how the trace names the stream ("media sound").
  explicit ZGLDSDemuxedStream(const char* tracePrefix) : m_pTracePrefix(tracePrefix) {}
  ~ZGLDSDemuxedStream() { Close(); }
  ZGLDSDemuxedStream(const ZGLDSDemuxedStream&) = delete;
  ZGLDSDemuxedStream& operator=(const ZGLDSDemuxedStream&) = delete;

  // Opens the best stream of mediaType (an AVMediaType) of source and takes
  // the source over (0); 1 when there is none or it cannot be decoded, the
  // source left to the caller.
  int Open(ZGLDSFileSource* source, int mediaType);
  // Frees everything, the source too.
  void Close();
  // Frees everything but the source, which goes back to the caller (for an
  // opened stream its owner refuses after all).
  ZGLDSFileSource* CloseKeepingSource();
  bool IsOpen() const { return m_pCodec != nullptr; }

  AVCodecContext* GetCodec() const { return m_pCodec; }
  const AVStream* GetStream() const;
  // The frame Receive delivered; its owner unreferences it once used.
  AVFrame* GetFrame() const { return m_pFrame; }
  // The length in units of den'ths of a second (1000: milliseconds), 0
  // when the file does not tell.
  int64_t GetDuration(int den) const;
  // A frame's time in den'ths of a second from the stream's start.
  int64_t ToTime(int64_t timestamp, int den) const;
  int64_t DurationToTime(int64_t duration, int den) const;

  // The next decoded frame into GetFrame(); reads at most maxReads packets
  // for it, pending when those gave none yet.
  Next Receive(int maxReads);
  // Goes to the key frame at or before time (den'ths of a second), else to
  // the nearest one; empties the decoder and starts a new run of failures.
  void Seek(int64_t time, int den);
  // A failure counted; true when the run of them ends the stream.
  bool Fail(const char* what);
  bool HasFailed() const { return m_nFailures >= maxFailedPackets; }
  void Succeeded() { m_nFailures = 0; }

 private:
  const char* m_pTracePrefix;
  ZGLDSFileSource* m_pSource = nullptr;
  AVFormatContext* m_pFormat = nullptr;
  AVCodecContext* m_pCodec = nullptr;
  AVPacket* m_pPacket = nullptr;
  AVFrame* m_pFrame = nullptr;
  int m_nStreamIndex = -1;
  int64_t m_nStartTime = 0;
  unsigned m_nFailures = 0;
  bool m_bInputEnded = false;
};

}  // namespace ZorvikGL
