// The libav input over engine files.
#include "common/zorvikgl/zgl_ds_file_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"

namespace ZorvikGL {

namespace {

// Presents an engine file to libav as a byte stream, then opens demuxers and decoders over it.
// libav pulls bytes through ReadPacket and moves through SeekStream; both work on m_nPosition, and
// for a seekable file SyncRead positions the file anew on each call. OpenFormat relies on
// ProbeFormat and GetIOContext, which make the one I/O context on demand and share it.
// zglOpenBestStreamDecoder then picks a single stream of the opened format.
void TraceLibavMessageLine(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) {
    return;
  }
  char line[1024];
  int prefix = 1;
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
  SSystem::Trace("%s", line);
}

// Formats that name other files (playlists, concatenation lists, image
// sequences) would have libav open whatever the media file names: outside
// input choosing paths and addresses. A media file is read from its own
// bytes only.
int RefuseNestedOpen(AVFormatContext* /*context*/, AVIOContext** /*pb*/, const char* /*url*/, int /*flags*/,
                     AVDictionary** /*options*/) {
  return AVERROR(EPERM);
}

}  // namespace

void zglPrepareLibav() {
  static std::once_flag prepared;
  // Sources may arrive here on several threads; later callers wait until both process-wide
  // settings are in place.
  std::call_once(prepared, [] {
    av_log_set_callback(&TraceLibavMessageLine);
    av_max_alloc(static_cast<size_t>(SSystem::kMaxLibavAllocationBytes));
  });
}

// Without a shared lock, m_fileLock refers to this object's own m_ownLock. A null file is accepted
// but never counts as owned.
ZGLDSFileSource::ZGLDSFileSource(SSystem::SFileInterface* file, bool owned, uint64_t start,
                                 SSystem::SCriticalSection* fileLock)
    : m_pFile(file), m_bOwned(file != nullptr && owned), m_bSeekable(file != nullptr && file->IsSeekable()),
      m_nStart(start), m_fileLock(fileLock != nullptr ? *fileLock : m_ownLock) {}

ZGLDSFileSource::~ZGLDSFileSource() {
  if (m_pIO != nullptr) {
    // avio_context_free does not free the buffer, and libav may have replaced the one GetIOContext
    // allocated, so the context's current pointer is freed first.
    av_freep(&m_pIO->buffer);
    avio_context_free(&m_pIO);
  }
  if (m_bOwned) {
    delete m_pFile;
  }
}

// Answers -1 when no length can be given. A start offset at or past the file's end gives 0, as the
// unsigned subtraction would wrap.
int64_t ZGLDSFileSource::Length() {
  if (m_pFile == nullptr || !m_bSeekable) {
    return -1;
  }
  const uint64_t length = m_pFile->GetLength();
  if (length > static_cast<uint64_t>(INT64_MAX)) {
    return -1;
  }
  return length > m_nStart ? static_cast<int64_t>(length - m_nStart) : 0;
}

int32_t ZGLDSFileSource::SyncRead(int64_t position, int32_t length, uint8_t* buffer, int32_t* delivered) {
  if (delivered != nullptr) {
    *delivered = 0;
  }
  if (m_pFile == nullptr || buffer == nullptr || position < 0 || length < 0) {
    return syncReadFailed;
  }
  // Length, seek and read share one lock scope, because another source on the same file object
  // could move its position in between.
  SSystem::SCriticalSection::Scope scope(m_fileLock);
  const int64_t total = Length();
  if (total < 0) {
    return syncReadFailed;
  }
  int32_t result = syncReadOK;
  // Compared as a difference because position + length could overflow. For a file of 1000 bytes
  // with start 100, total is 900: a read of 100 bytes at 850 is cut to 50 and seeks to 950.
  if (length > total - position) {
    if (position >= total) {
      return syncReadFailed;
    }
    length = static_cast<int32_t>(total - position);
    result = syncReadShortened;
  }
  const uint64_t at = m_nStart + static_cast<uint64_t>(position);
  if (m_pFile->Seek(static_cast<int64_t>(at), SSystem::SFileInterface::SeekBegin) != at) {
    return syncReadFailed;
  }
  const unsigned got = length == 0 ? 0 : m_pFile->Read(buffer, static_cast<unsigned>(length));
  if (delivered != nullptr) {
    *delivered = static_cast<int32_t>(got);
  }
  if (got < static_cast<unsigned>(length)) {
    // The rest of the buffer holds nothing of the file: never old bytes.
    std::memset(buffer + got, 0, static_cast<size_t>(length) - got);
    result = syncReadShortened;
  }
  return result;
}

int ZGLDSFileSource::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<ZGLDSFileSource*>(opaque);
  if (size <= 0) {
    return 0;
  }
  if (!self->m_bSeekable) {
    // A stream that cannot seek is read as it comes.
    SSystem::SCriticalSection::Scope scope(self->m_fileLock);
    const unsigned got = self->m_pFile->Read(buffer, static_cast<unsigned>(size));
    self->m_nPosition += got;
    return got != 0 ? static_cast<int>(got) : AVERROR_EOF;
  }
  int32_t got = 0;
  // libav sees a failed read as the end of the stream. Only got bytes are reported, so the zeros
  // SyncRead pads a short read with are not taken for media data.
  if (self->SyncRead(self->m_nPosition, size, buffer, &got) == syncReadFailed || got == 0) {
    return AVERROR_EOF;
  }
  self->m_nPosition += got;
  return got;
}

int64_t ZGLDSFileSource::SeekStream(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<ZGLDSFileSource*>(opaque);
  const int64_t size = self->Length();
  if (size < 0) {
    return -1;
  }
  int64_t target = 0;
  // AVSEEK_FORCE is a flag libav may add to whence; left in, no case would match. AVSEEK_SIZE only
  // asks for the length and leaves the position alone.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = self->m_nPosition + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return -1;
  }
  // The end itself is a valid target, where the next read reports end of stream. A refused seek
  // keeps the old position.
  if (target < 0 || target > size) {
    return -1;
  }
  self->m_nPosition = target;
  return target;
}

AVIOContext* ZGLDSFileSource::GetIOContext() {
  if (m_pIO != nullptr || m_pFile == nullptr) {
    return m_pIO;
  }
  zglPrepareLibav();
  auto* buffer = static_cast<uint8_t*>(av_malloc(ioBufferBytes));
  if (buffer == nullptr) {
    return nullptr;
  }
  m_nPosition = 0;
  // A null seek callback makes libav treat the stream as unseekable. The callbacks get this object
  // back as opaque.
  m_pIO = avio_alloc_context(buffer, ioBufferBytes, 0, this, &ReadPacket, nullptr, m_bSeekable ? &SeekStream : nullptr);
  if (m_pIO == nullptr) {
    av_free(buffer);
  }
  return m_pIO;
}

const AVInputFormat* ZGLDSFileSource::ProbeFormat() {
  AVIOContext* io = GetIOContext();
  if (io == nullptr) {
    return nullptr;
  }
  const AVInputFormat* format = nullptr;
  // The probe hands the bytes it consumed back to the I/O context, so a demuxer can start at the
  // first byte even on an unseekable stream.
  if (av_probe_input_buffer2(io, &format, "", nullptr, 0, 0) < 0) {
    return nullptr;
  }
  return format;
}

AVFormatContext* ZGLDSFileSource::OpenFormat(const AVInputFormat* format) {
  if (format == nullptr) {
    format = ProbeFormat();
  }
  AVIOContext* io = GetIOContext();
  if (format == nullptr || io == nullptr) {
    return nullptr;
  }
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) {
    return nullptr;
  }
  context->pb = io;
  // Keeps avformat_close_input from closing pb, which the source owns and frees in its destructor.
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->io_open = &RefuseNestedOpen;
  if (avformat_open_input(&context, nullptr, format, nullptr) < 0) {
    return nullptr;  // the failed open freed the context
  }
  return context;
}

AVCodecContext* zglOpenBestStreamDecoder(AVFormatContext* format, int mediaType, int* streamIndex) {
  const AVCodec* decoder = nullptr;
  const int index = avformat_find_stream_info(format, nullptr) >= 0
                        ? av_find_best_stream(format, static_cast<AVMediaType>(mediaType), -1, -1, &decoder, 0)
                        : -1;
  if (index < 0 || decoder == nullptr) {
    return nullptr;
  }
  const AVStream* stream = format->streams[index];
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  if (codec == nullptr) {
    return nullptr;
  }
  // Frame times then count what the decoder leaves out at the start.
  codec->pkt_timebase = stream->time_base;
  // Pictures decode on as many threads as there are processors.
  if (mediaType == AVMEDIA_TYPE_VIDEO) {
    codec->thread_count = 0;
  }
  if (avcodec_parameters_to_context(codec, stream->codecpar) < 0 || avcodec_open2(codec, decoder, nullptr) < 0) {
    avcodec_free_context(&codec);
    return nullptr;
  }
  // Reached only with the decoder open, so a failed call leaves the discard settings and
  // streamIndex untouched. The caller owns the returned codec context.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  *streamIndex = index;
  return codec;
}

}  // namespace ZorvikGL
