// ZorvikGL::ZGLAudioPlayer: the audio player that scenes, scripts and message
// scripts hold. Open and Create make the real player (the process-wide
// creation hook's, or a decoding player) when there is none; when Open
// fails, the media sound player (ZGLDirectShowAudioPlayer) tries the file,
// and when that fails too the facade is left without one. Every operation is forwarded to it. On top of the real
// player it keeps per-channel volumes, multiplied by the process-wide volume
// lines the player belongs to, and timed linear fades of those volumes, which
// one shared service thread advances for every playing player.
//
// Locks: m_pMutexAll (the chain of playing players, the service thread) is
// always taken before a player's own lock. The fade thread holds
// m_pMutexAll for a whole round and pushes volumes to the real players from
// there.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"

namespace SSystem {
class SThread;
}

namespace ZorvikGL {

class ZORVIK_API ZGLAudioPlayer : public ZGLAudioPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioPlayer, ZGLAudioPlayerInterface)

 public:
  // The process-wide volume lines a player may belong to (bits of its mask).
  enum VolumeLine : unsigned {
    lineTotal = 0,
    lineTotal2nd = 1,
    lineComposition = 2,
    lineSystem = 3,
    lineMusic = 4,
    lineSound = 5,
    lineVoice = 6,
    lineUserFirst = 7,
    lineCount = 32,
  };
  // At most this many channel volumes reach the real player.
  static constexpr unsigned maxAppliedChannels = 16;

  // Makes the real player for Open and Create from the hook's argument
  // instead of a decoding player; null when it cannot.
  using CreatePlayerFunc = ZGLAudioPlayerInterface* (*)(void* param);

  ZGLAudioPlayer() = default;
  // A facade over a player made elsewhere (deleted with the facade when owned).
  ZGLAudioPlayer(ZGLAudioPlayerInterface* realPlayer, bool owns);
  // Leaves the chain, then deletes the real player when owned.
  ~ZGLAudioPlayer() override;

  // Sets the creation hook of later Open and Create calls (null: none), under
  // g_csmutexGlobal.
  static void SetCreatePlayerHook(CreatePlayerFunc function, void* param);

  int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) override;
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) override;
  ZGLAudioPlayerInterface* ClonePlayer() override;
  int Close() override;
  int Play(int64_t nFlags) override;
  int Stop() override;
  int SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) override;
  int Pause() override;
  int Restart() override;
  // The stored volumes, then 1.0 for the asked channels beyond them.
  int GetVolume(float* pVolumes, unsigned count) override;
  // Stores the volumes at 0 ... count - 1 (later stored ones stay) and
  // applies them.
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsPlaying() override;
  bool IsPaused() override;
  unsigned GetSampleFrequency() override;
  uint64_t GetTotalLength() override;
  uint64_t GetPosition() override;
  int SeekPosition(int64_t nPosition) override;
  ZGLAudioInputStream* GetAudioInputStream() override;
  void SetReservedPointer(void* pointer) override;
  void SetSharedMutex(SSystem::SSharableMutex* mutex) override;

  // Pushes the stored volumes, times the gains of the player's lines, to the
  // real player (at least two channels, at most 16).
  void ApplyVolume();
  // Sets the volumes at once (duration 0) or fades to them linearly over
  // msecDuration.
  void SetChannelVolumes(const float* pVolumes, unsigned count, unsigned msecDuration);
  // Drops a running fade; the volumes stay where it left them.
  void CancelFadeVolume();
  // Sets a running fade's target volumes at once and drops the fade.
  void FlushFadeVolume();
  // After a line gain changed: re-applies the volumes of the playing players
  // and takes the stopped ones out of the chain.
  static void RefreshAllVolumes();

  bool IsFading();
  bool IsChained();
  ZGLAudioPlayerInterface* GetRealPlayer() const { return m_pPlayer; }

  // The gains of the volume lines, all 1.0 at program start.
  static float s_volumeLines[lineCount];
  // Guards the chain of playing players and the service thread; taken
  // before any player's own lock. It lives from load to exit, so a round
  // of the service thread or a player destroyed late never meets a freed
  // lock.
  static SSystem::SCriticalSection* m_pMutexAll;

  uint32_t m_nLineMask = (1u << lineTotal) | (1u << lineTotal2nd);

 private:
  VKLObject* ForwardClassQuery() const { return m_pPlayer; }
  // Makes the real player through the hook when there is none; false when
  // none can be made.
  bool EnsureRealPlayer();
  void DeleteRealPlayer();
  // Chain links, under m_pMutexAll.
  void LinkChain();
  void UnlinkChain();
  void DropFade();
  // Advances the fade by msecDelta (under m_pMutexAll); true while it runs.
  bool UpdateFade(unsigned msecDelta);
  static void EnsureServiceThread();
  static void ServiceProcedure(void* unused);

  ZGLAudioPlayerInterface* m_pPlayer = nullptr;
  bool m_bOwns = false;
  std::vector<float> m_volumes;
  ZGLAudioPlayer* m_pPrevPlaying = nullptr;
  ZGLAudioPlayer* m_pNextPlaying = nullptr;
  std::vector<float> m_fadeStart;
  std::vector<float> m_fadeTarget;
  unsigned m_msecFadeDuration = 0;
  unsigned m_msecFadeElapsed = 0;
  SSystem::SCriticalSection m_lock;

  static CreatePlayerFunc m_pfnCreatePlayer;
  static void* m_pCreateParam;
  // Under m_pMutexAll.
  static ZGLAudioPlayer* s_pChainHead;
  static SSystem::SThread* s_pServiceThread;
  static bool s_bMoreWork;
};

}  // namespace ZorvikGL
