// ZorvikGL::ZGLAudioOutputStream: a sound written sample frame by sample
// frame into an encoder: prepared once with its format, then written.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZGLMediaOptionalInfo;
struct ZGLSoundFormat;

class ZORVIK_API ZGLAudioOutputStream : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioOutputStream, SSystem::SObject)

 public:
  // The format of the samples to come, their count (-1: not known) and the
  // auxiliary information (null: none). 0, or 1 for a format the encoder
  // cannot take or a stream prepared before.
  virtual int PrepareAudio(const ZGLSoundFormat* format, int64_t samples, const ZGLMediaOptionalInfo* info) = 0;
  // The prepared format: 0, or 1 before PrepareAudio.
  virtual int GetAudioFormat(ZGLSoundFormat* format) = 0;
  // Interleaved PCM in the prepared format: the sample frames taken (0 on
  // failure or before PrepareAudio).
  virtual unsigned WriteAudio(const void* buffer, unsigned frames) = 0;
};

}  // namespace ZorvikGL
