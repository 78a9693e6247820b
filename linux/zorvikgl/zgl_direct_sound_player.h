// ZorvikGL::ZGLDirectSoundPlayer: the sound output of the system, over a play
// buffer of the desktop's sound server (linux/platform/pf_audio.h).
//
// A static sound sits whole in one buffer behind a leading frame (a copy of
// its first sample frame), so that cursor 0 means "not started or ended".
// A stream uses a buffer of two equal halves played looping: callers (or
// the listener, from the service thread) write into the half being filled,
// straight into the play buffer, and a half the play cursor (what is heard)
// has left is cleared to silence, so that an underrun plays silence rather
// than old sound. Writes never land behind
// the write cursor (what the server has taken). The service thread that
// asks the listener for data wakes when the play cursor enters another half
// or the server is about to take what was not written; an ended stream
// plays what was written and then stops by itself.
//
// Volume and pan are kept in hundredths of a decibel as a sound card's
// buffer keeps them and reach the server as per-channel gains.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_mutex.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace SSystem {
class SThread;
}  // namespace SSystem

namespace ZPlatform {
struct AudioPlayBuffer;
struct AudioServer;
}  // namespace ZPlatform

namespace ZorvikGL {

// Volume (-10000 .. 0) and pan (-10000 .. 10000), hundredths of a decibel,
// as linear left and right gains, and back.
ZORVIK_API void zglVolumeFromDirectSound(int32_t volume, int32_t pan, float& left, float& right);
ZORVIK_API void zglVolumeToDirectSound(float left, float right, int32_t& volume, int32_t& pan);

class ZORVIK_API ZGLDirectSoundPlayer : public ZGLSoundPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDirectSoundPlayer, ZGLSoundPlayerInterface)

 public:
  // Stream buffers of PrepareStream(0): two halves of this many bytes.
  static constexpr uint32_t kDefaultHalfBytes = 65536;

  ZGLDirectSoundPlayer();
  ~ZGLDirectSoundPlayer() override;

  // 0 when a sound server answers; the format is not set anywhere: every
  // buffer plays in its own.
  static int SetPrimaryBufferFormat(const ZGLSoundFormat* fmt);
  // The bytes of one half of a stream buffer asked for with bytes.
  static uint32_t GetStreamHalfBytes(uint32_t bytes);

  // 1 when no sound server answers (within its time-out).
  int Open(const ZGLSoundFormat* fmt) override;
  int Close() override;
  int WriteStatic(const void* ptrSound, unsigned bytes) override;
  int PrepareStream(unsigned bytes) override;
  // 0 when not streaming or the player's lock is not free within 100 ms.
  unsigned Write(const void* ptrSound, unsigned bytes) override;
  // Null on the same terms as Write taking nothing; the place never
  // crosses into the other half.
  void* BeginWrite(unsigned bytes, unsigned* room) override;
  unsigned EndWrite(unsigned written) override;
  int Play(uint64_t flags) override;
  int Stop() override;
  int Pause() override;
  int Restart() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsPlaying() override;
  bool IsPaused() override { return m_bPaused; }
  // Sample frames; a static sound counts its leading frame.
  uint64_t GetPlayingPosition() override;
  // A static sound's cursor goes to position + one frame.
  int SeekPosition(uint64_t position) override;
  int EndStream() override;
  ZGLSoundPlayerListener* SetListener(ZGLSoundPlayerListener* listener) override;
  void WaitForListenerCall() override;

  // The buffer's play cursor in bytes (tests), 0 without buffer.
  uint32_t GetBufferCursor() const;
  uint32_t GetBufferBytes() const;
  uint32_t GetHalfBytes() const { return m_nHalfSize; }
  int32_t GetDirectSoundVolume() const { return m_nVolume; }
  int32_t GetDirectSoundPan() const { return m_nPan; }

 private:
  // What a half holds: its bytes from 0 up to fill were written.
  struct Half {
    uint32_t fill = 0;
  };

  // A stream's buffer is written while it plays.
  int CreateBuffer(uint32_t bytes, bool streaming);
  void ResetHalves();
  // The half holding the play cursor and the offset in it; retires a half
  // the play cursor has left. 1 without buffer.
  int GetPlayCursor(int& half, uint32_t& offset);
  void ClearRange(uint32_t offset, uint32_t count);
  bool LockForWrite();
  void SkipTakenBytes();
  void TurnFullHalf();
  bool GetWritePlace(uint32_t& offset, uint32_t& room);
  void ApplyVolume();
  uint64_t WrittenFromStart() const;
  void ApplyEnd();
  int PlayStream();
  int Prefill();
  // Calls the listener set now (none: nothing) under m_csListenerCall.
  void CallListener();
  void StartServiceThread();
  void StopServiceThread();
  static void ServiceProcedure(void* data);
  static void WakeService(void* data);

  ZPlatform::AudioServer* m_pServer = nullptr;
  ZPlatform::AudioPlayBuffer* m_pBuffer = nullptr;
  ZGLSoundFormat m_format{};
  uint32_t m_nBlockAlign = 0;
  Half m_halves[2];
  uint32_t m_nHalfSize = 0;
  int m_nWriteHalf = 0;
  int m_nPlayingHalf = -1;
  uint64_t m_nCycleBytes = 0;
  uint32_t m_nPausePosition = 0;
  // The bytes of the place BeginWrite handed out (0: none).
  uint32_t m_nInPlaceBytes = 0;
  bool m_bStreaming = false;
  bool m_bPlaying = false;
  bool m_bLooping = false;
  bool m_bPaused = false;
  bool m_bEnded = false;
  // The listener is filling the stream before it starts: an end it hands
  // now is known before the server is handed anything.
  bool m_bPrefilling = false;
  bool m_bServiceRunning = false;
  // Set on the service thread when its listener started the stream again
  // from there (only that thread reads and writes it).
  bool m_bRestartedByListener = false;
  SSystem::SThread* m_pServiceThread = nullptr;
  SSystem::SSignalEvent m_evWake;
  SSystem::SSignalEvent m_evStop;
  SSystem::SSignalEvent m_evEnded;
  SSystem::SMutex m_mutex;
  // Held around every call of the listener, taken before m_mutex: a thread
  // that replaced the listener waits on it for a call still running.
  SSystem::SCriticalSection m_csListenerCall;
  int32_t m_nVolume = 0;
  int32_t m_nPan = 0;
};

}  // namespace ZorvikGL
