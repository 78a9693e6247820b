// ZorvikGL::ZGLDSFileSource: any engine file (a file inside an archive, a
// memory file, a plain file) as the byte stream libavformat reads media
// from. The file is seen from a start offset on (an AVI inside a larger
// file, a sound at an offset of a pack); each source keeps its own
// position, so several sources may read one file object apart.
//
// SyncRead is the one way bytes come out of the file: under the source's
// file lock it seeks and reads, so that reads from several threads never
// interleave on the file object. Sources that read one file object on
// several threads share one file lock. The libav input context built on it
// answers reads, seeks and the size query; the format is found by libav's
// probe over the first bytes of the stream.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVInputFormat;

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

class ZORVIK_API ZGLDSFileSource {
 public:
  // Results of SyncRead, with the values of the media framework's codes.
  static constexpr int32_t syncReadOK = 0;
  static constexpr int32_t syncReadShortened = 1;
  static constexpr int32_t syncReadFailed = static_cast<int32_t>(0x80004005u);

  // Bytes of the input context's buffer.
  static constexpr int ioBufferBytes = 32768;

  // file: borrowed, or deleted with the source when owned. start: where the
  // stream begins in the file. fileLock: the lock of every source on file
  // (outliving this one), or null for a lock of the source's own.
  ZGLDSFileSource(SSystem::SFileInterface* file, bool owned, uint64_t start = 0,
                  SSystem::SCriticalSection* fileLock = nullptr);
  ~ZGLDSFileSource();
  ZGLDSFileSource(const ZGLDSFileSource&) = delete;
  ZGLDSFileSource& operator=(const ZGLDSFileSource&) = delete;

  // The stream's length: the file's from the start offset on.
  int64_t Length();
  // Reads length bytes at position of the stream into buffer: syncReadOK;
  // syncReadShortened when the read reaches past the end (length is cut to
  // what the stream holds) or the file delivers fewer bytes (the rest of the
  // buffer is zeroed); syncReadFailed when position is at or past the end or
  // negative. delivered (optional) receives the bytes read from the file.
  int32_t SyncRead(int64_t position, int32_t length, uint8_t* buffer, int32_t* delivered = nullptr);

  // The input context over the stream (made on first use, owned by the
  // source); null when libav cannot make one.
  AVIOContext* GetIOContext();
  // The format libav's probe finds in the first bytes; null when none. The
  // stream is left at its start.
  const AVInputFormat* ProbeFormat();
  // A demuxer over the stream: format, or the probed one when null. Null
  // when the stream is refused. It reads this stream only: formats that
  // name other files or addresses cannot open them. The caller closes it (avformat_close_input)
  // before the source goes.
  AVFormatContext* OpenFormat(const AVInputFormat* format);

  SSystem::SFileInterface* GetFile() const { return m_pFile; }
  bool OwnsFile() const { return m_bOwned; }

 private:
  static int ReadPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekStream(void* opaque, int64_t offset, int whence);

  SSystem::SFileInterface* m_pFile;
  bool m_bOwned;
  bool m_bSeekable;
  uint64_t m_nStart;
  // The input context's position in the stream.
  int64_t m_nPosition = 0;
  AVIOContext* m_pIO = nullptr;
  SSystem::SCriticalSection m_ownLock;
  SSystem::SCriticalSection& m_fileLock;
};

// Sets libav up for the process, once: its warnings and errors (about
// damaged media, mostly) go to the engine's trace, and no single block it
// allocates may exceed kMaxLibavAllocationBytes (a refused allocation is an
// error of the file being read).
ZORVIK_API void zglPrepareLibav();

// The decoder of the best stream of mediaType (an AVMediaType) in format,
// opened, with every other stream of format discarded; null when there is
// none or it cannot be opened. streamIndex receives the stream's index.
ZORVIK_API AVCodecContext* zglOpenBestStreamDecoder(AVFormatContext* format, int mediaType, int* streamIndex);

}  // namespace ZorvikGL
