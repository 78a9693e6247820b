// ZorvikGL::ZGLAudioPlayerInterface: how the system plays a sound file:
// open it by path or as an open file, play once or looping between two
// positions, pause, seek, read the position and set per-channel volumes.
// Positions count in the units GetSampleFrequency reports per second. The
// media player interface extends it, so its operation order binds the
// media players too.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace SSystem {
class SEnvironmentInterface;
class SFileInterface;
class SSharableMutex;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLAudioInputStream;

class ZORVIK_API ZGLAudioPlayerInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioPlayerInterface, SSystem::SObject)

 public:
  // How Open holds the sound (the low 8 bits of its flags).
  enum OpenMode : int64_t {
    modeOpenAuto = 0,
    modeOpenStatic = 1,
    modeOpenAutoStatic = 2,
    modeOpenDynamicOnMemory = 3,
    modeOpenDynamicRead = 4,
    modeOpenMask = 255,
  };

  ZGLAudioPlayerInterface() = default;
  ZGLAudioPlayerInterface(const ZGLAudioPlayerInterface&) = delete;
  ZGLAudioPlayerInterface& operator=(const ZGLAudioPlayerInterface&) = delete;

  // 0 on success unless said otherwise.
  virtual int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) = 0;
  virtual int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) = 0;
  // A new player over the same sound, owned by the caller; null when none.
  virtual ZGLAudioPlayerInterface* ClonePlayer() = 0;
  virtual int Close() = 0;
  virtual int Play(int64_t nFlags) = 0;
  virtual int Stop() = 0;
  // Negative loop points: from the file, else the start or the end.
  virtual int SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) = 0;
  virtual int Pause() = 0;
  virtual int Restart() = 0;
  virtual int GetVolume(float* pVolumes, unsigned count) = 0;
  virtual int SetVolume(const float* pVolumes, unsigned count) = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsPaused() = 0;
  virtual unsigned GetSampleFrequency() = 0;
  virtual uint64_t GetTotalLength() = 0;
  virtual uint64_t GetPosition() = 0;
  virtual int SeekPosition(int64_t nPosition) = 0;
  // The decoded sound of the file being played, or null.
  virtual ZGLAudioInputStream* GetAudioInputStream() = 0;
  virtual void SetReservedPointer(void* pointer) = 0;
  // The engine lock the player is to use (SSystem::g_mutexGlobal by default).
  virtual void SetSharedMutex(SSystem::SSharableMutex* mutex) = 0;
};

}  // namespace ZorvikGL
