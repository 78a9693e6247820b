// ZorvikGL::ZGLSoundRecorder: the recorder that callers hold (the settings
// dialog lists its devices, the streaming server records through it). Its
// first EnumerateDevices or Open picks the platform's recorder: the sound
// server's when one answers, else the sound card layer's. It keeps that
// recorder until it is destroyed.
//
// Before that choice: Close and Read answer 0, IsRecording false, the other
// operations 1. The first use of one facade from two threads at once is not
// supported.
#pragma once

#include "common/zorvikgl/zgl_sound_recorder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSoundRecorder : public ZGLSoundRecorderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundRecorder, ZGLSoundRecorderInterface)

 public:
  ZGLSoundRecorder() = default;
  // Deletes the real recorder when the facade chose it.
  ~ZGLSoundRecorder() override;

  unsigned EnumerateDevices(char16_t* pwNameBuf, unsigned length) override;
  int Open(int index, const ZGLSoundFormat* fmt) override;
  int Close() override;
  int PrepareStream(unsigned bytes) override;
  unsigned Read(void* ptrSound, unsigned bytes) override;
  int Start(uint64_t argument) override;
  int Stop() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsRecording() override;

  // The recorder chosen, null before the first use.
  ZGLSoundRecorderInterface* GetRealRecorder() const { return m_pRecorder; }

 private:
  // Picks the platform's recorder when there is none yet.
  void ChooseRecorder();

  ZGLSoundRecorderInterface* m_pRecorder = nullptr;
  bool m_bOwns = false;
};

}  // namespace ZorvikGL
