// ZorvikGL::ZGLSoundPlayer: the sound player that applications and audio
// players hold. Its first Open creates the real player through the
// process-wide creation hook, or without one the sound server's player
// (ZGLDirectSoundPlayer), and forwards every operation to it from then on.
//
// Without a real player (before the first Open): Close and Write answer 0,
// IsPlaying and IsPaused false, GetPlayingPosition 0, the other operations 1;
// SetListener keeps the listener for the player to come. A failed Open keeps
// the real player it created; later calls reuse it. Its run-time class test
// answers for its own classes and asks the real player about any other.
#pragma once

#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSoundPlayer : public ZGLSoundPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundPlayer, ZGLSoundPlayerInterface)

 public:
  // Makes a real player from the hook's argument; null when it cannot.
  using CreatePlayerFunc = ZGLSoundPlayerInterface* (*)(void* param);

  ZGLSoundPlayer() = default;
  // Deletes the real player when the facade created it.
  ~ZGLSoundPlayer() override;

  // Sets the creation hook for facades whose first Open comes later (null:
  // none), under g_csmutexGlobal.
  static void SetCreatePlayerHook(CreatePlayerFunc function, void* param);

  int Open(const ZGLSoundFormat* fmt) override;
  int Close() override;
  int WriteStatic(const void* ptrSound, unsigned bytes) override;
  int PrepareStream(unsigned bytes) override;
  unsigned Write(const void* ptrSound, unsigned bytes) override;
  void* BeginWrite(unsigned bytes, unsigned* room) override;
  unsigned EndWrite(unsigned written) override;
  int Play(uint64_t flags) override;
  int Stop() override;
  int Pause() override;
  int Restart() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsPlaying() override;
  bool IsPaused() override;
  uint64_t GetPlayingPosition() override;
  int SeekPosition(uint64_t position) override;
  int EndStream() override;
  // Kept in the facade too; with a real player, its answer is returned.
  ZGLSoundPlayerListener* SetListener(ZGLSoundPlayerListener* listener) override;
  void WaitForListenerCall() override;

  ZGLSoundPlayerInterface* GetRealPlayer() const { return m_pPlayer; }

  // The creation hook and its argument, null at program start (guarded by
  // g_csmutexGlobal).
  static CreatePlayerFunc m_pfnCreatePlayer;
  static void* m_pCreateParam;

 private:
  VKLObject* ForwardClassQuery() const { return m_pPlayer; }

  ZGLSoundPlayerInterface* m_pPlayer = nullptr;
  bool m_bOwns = false;
};

}  // namespace ZorvikGL
