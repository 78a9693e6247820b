// ZorvikGL::ZGLNullSoundRecorder: the recorder of a machine without a sound
// server: no devices, so nothing opens and nothing is ever read.
#pragma once

#include "common/zorvikgl/zgl_sound_recorder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLNullSoundRecorder : public ZGLSoundRecorderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLNullSoundRecorder, ZGLSoundRecorderInterface)

 public:
  // No names: 0.
  unsigned EnumerateDevices(char16_t* pwNameBuf, unsigned length) override;
  // No device: 1.
  int Open(int index, const ZGLSoundFormat* fmt) override;
  // A closed recorder's answers: Close, Stop and Read 0, IsRecording false,
  // the others 1.
  int Close() override;
  int PrepareStream(unsigned bytes) override;
  unsigned Read(void* ptrSound, unsigned bytes) override;
  int Start(uint64_t argument) override;
  int Stop() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsRecording() override;
};

}  // namespace ZorvikGL
