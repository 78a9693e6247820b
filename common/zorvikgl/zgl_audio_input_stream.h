// ZorvikGL::ZGLAudioInputStream: a decoded sound read sample frame by
// sample frame.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZGLMediaOptionalInfo;
struct ZGLSoundFormat;

class ZORVIK_API ZGLAudioInputStream : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioInputStream, SSystem::SObject)

 public:
  // 0, or 1 when nothing is open.
  virtual int GetAudioFormat(ZGLSoundFormat* format) = 0;
  // A stream without such information clears the flags and returns 0.
  virtual int GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) = 0;
  // Sample frames.
  virtual uint64_t GetAudioLength() = 0;
  // Sample frames read (0 at the end).
  virtual unsigned ReadAudio(void* buffer, unsigned frames) = 0;
  virtual int SeekAudio(int64_t frame) = 0;
};

}  // namespace ZorvikGL
