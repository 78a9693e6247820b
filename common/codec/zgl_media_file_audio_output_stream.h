// ZorvikGL::ZGLMediaFileAudioOutputStream: an audio output stream that
// writes the engine's sound container (WVZ): interleaved 8- or 16-bit PCM of
// one or two channels, coded without loss, so the file decodes to exactly
// the samples written. The container is finished when the stream is closed
// or deleted.
#pragma once

#include "common/codec/zgl_media_file_output.h"
#include "common/zorvikgl/zgl_audio_output_stream.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace ZorvikGL {

class ZORVIK_API ZGLMediaFileAudioOutputStream : public ZGLAudioOutputStream {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaFileAudioOutputStream, ZGLAudioOutputStream)

 public:
  // Writes into file (deleted with the stream when owned).
  ZGLMediaFileAudioOutputStream(SSystem::SFileInterface* file, bool owned) : m_output(file, owned) {}

  // 1 for a format other than linear PCM of 1 or 2 channels, 8 or 16 bits
  // and a frequency above 0.
  int PrepareAudio(const ZGLSoundFormat* format, int64_t samples, const ZGLMediaOptionalInfo* info) override;
  int GetAudioFormat(ZGLSoundFormat* format) override;
  unsigned WriteAudio(const void* buffer, unsigned frames) override;
  // Finishes the container; later writes take nothing.
  // 0 when it was written whole (see ZGLMediaFileOutput::Close).
  int Close();

 private:
  ZGLMediaFileOutput m_output;
  ZGLSoundFormat m_format{};
};

}  // namespace ZorvikGL
