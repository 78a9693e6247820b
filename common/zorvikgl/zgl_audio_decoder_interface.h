// ZorvikGL::ZGLAudioDecoderInterface: how every sound file is read: open it,
// report its format, length and tags, then hand out its PCM portion by
// portion with random access by sample frame.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace SSystem {
class SEnvironmentInterface;
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

struct ZGLAudioOptionalInfo;
struct ZGLSoundFormat;

// The bytes of the last DecodeNext stay in the decoder until the next
// DecodeNext, SeekPosition or Close; they are interleaved PCM in the format
// GetFormat reports. Operations that need an open file answer 1 (or 0 bytes,
// or length 0) on a closed decoder. A decoder is used by one thread at a time.
class ZORVIK_API ZGLAudioDecoderInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioDecoderInterface, SSystem::SObject)

 public:
  ZGLAudioDecoderInterface() = default;
  ZGLAudioDecoderInterface(const ZGLAudioDecoderInterface&) = delete;
  ZGLAudioDecoderInterface& operator=(const ZGLAudioDecoderInterface&) = delete;

  // The extension without its dot; decoders compare without regard to ASCII
  // case. No extension is supported here.
  virtual bool IsSupportedFileExtension(const char16_t* extension);
  // A new closed decoder of the same kind, owned by the caller, or null.
  virtual ZGLAudioDecoderInterface* NewDecoder() = 0;
  // Opens path through environment (null: the default opening order), read
  // with shared read. A file the decoder cannot use is deleted again.
  virtual int Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) = 0;
  // With ownsFile the decoder deletes file when it closes or opens another;
  // a file it refuses stays with the caller.
  virtual int OpenStream(SSystem::SFileInterface* file, bool ownsFile) = 0;
  virtual int Close() = 0;
  // 0, or 1 when nothing is open.
  virtual int GetFormat(ZGLSoundFormat* format) = 0;
  virtual int GetOptinalInfo(ZGLAudioOptionalInfo* info) = 0;
  // Sample frames.
  virtual uint64_t GetTotalLength() = 0;
  // Empties the decoded buffer.
  virtual int SeekPosition(int64_t frame) = 0;
  // Bytes now in the decoder's buffer; 0 at the end of the sound (and after
  // it, until a seek).
  virtual unsigned DecodeNext() = 0;
  // Copies min(count, buffer length - offset) bytes from offset; 0 when the
  // offset is at or past the end.
  virtual unsigned ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) = 0;

 protected:
  // Open as every kind does it: the file path names, opened read with shared
  // read through environment, or when it is null the default environment,
  // the default URL opener, then the disk, is given to OpenStream as owned;
  // a file it refuses is deleted. 0 or 1.
  int OpenSoundFile(const char16_t* path, SSystem::SEnvironmentInterface* environment);
};

}  // namespace ZorvikGL
