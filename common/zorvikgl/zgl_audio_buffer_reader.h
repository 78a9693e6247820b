// ZorvikGL::ZGLAudioBufferReader and ZGLAudioBufferListener: how a player
// lets others see the decoded bytes it plays. A player that holds its sound
// in memory answers reads of it; a streamed one tells a listener the bytes
// as they go to the output.
#pragma once

#include "common/system/vkl_object.h"

namespace ZorvikGL {

struct ZGLSoundFormat;
class ZGLAudioBufferListener;

class ZORVIK_API ZGLAudioBufferReader : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioBufferReader, VKLObject)

 public:
  // 0, or 1 when nothing is open.
  virtual int GetBufferFormat(ZGLSoundFormat* format) = 0;
  // Bytes of the decoded sound held in memory; 0 when it is streamed.
  virtual unsigned GetBufferLength() = 0;
  // Bytes copied from the sound held in memory (0 at or past its end).
  virtual unsigned ReadBuffer(void* destination, unsigned offset, unsigned count) = 0;
  // Borrowed; true when the sound is held in memory.
  virtual bool SetBufferListener(ZGLAudioBufferListener* listener) = 0;
};

class ZORVIK_API ZGLAudioBufferListener {
 public:
  virtual ~ZGLAudioBufferListener() = default;
  // Streamed playback starts.
  virtual void OnBeginBuffer(ZGLAudioBufferReader* reader) = 0;
  // Playback stopped.
  virtual void OnEndBuffer(ZGLAudioBufferReader* reader) = 0;
  // Bytes the output took, in the order it plays them.
  virtual void OnBufferData(ZGLAudioBufferReader* reader, const void* bytes, unsigned count) = 0;
};

}  // namespace ZorvikGL
