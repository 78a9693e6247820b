// ZorvikGL::ZGLMediaPlayer: the media player that movie sprites, script
// media players and the scene composer's movie assets create. It owns one
// concrete media player, chosen per file: the QVD movie player first, and
// when that cannot open the file, the fallback player the process names
// (SetFallbackPlayerHook, the render media player unless set; without one
// the facade is left empty).
//
// The channel volumes pass through an embedded audio player, the volume
// stage, so that movies take part in the volume lines and fades like every
// other sound: a cast of the facade to ZGLAudioPlayer gives the stage, a
// cast to a concrete player class the inner player. The facade has no lock
// of its own; the stage follows ZGLAudioPlayer's locking and the inner
// players take their own.
#pragma once

#include <cstdint>
#include <memory>

#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_media_player_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLMediaPlayer : public ZGLMediaPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaPlayer, ZGLMediaPlayerInterface)

 public:
  // Makes the player tried when the first one cannot open a file; null
  // when it cannot.
  using CreatePlayerFunc = ZGLMediaPlayerInterface* (*)();

  ZGLMediaPlayer();
  // Over a player made elsewhere, owned from then on.
  explicit ZGLMediaPlayer(ZGLMediaPlayerInterface* player);
  // Deletes the inner player when owned, then the stage goes.
  ~ZGLMediaPlayer() override;

  // Sets the fallback of later Open and Create calls (null: none), under
  // g_csmutexGlobal. Until it is set, the render media player is the
  // fallback.
  static void SetFallbackPlayerHook(CreatePlayerFunc function);
  static CreatePlayerFunc GetFallbackPlayerHook();

  // The inner player (made when there is none) opens the file; when it
  // cannot and the facade owns it, it is deleted and a new fallback player
  // tries. Both failing leaves the facade empty with the first one's error.
  int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) override;
  // As Open; the fallback starts where the first player started reading.
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) override;
  ZGLAudioPlayerInterface* ClonePlayer() override;
  // Detaches the stage (it stays chained until Stop); the inner player
  // stays, closed, for the next Open. 1 without one.
  int Close() override;
  // Attaches the stage, sets its lines (total, second total and the volume
  // line), applies and chains it, and plays.
  int Play(int64_t nFlags) override;
  int Stop() override;
  int SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) override;
  int Pause() override;
  int Restart() override;
  // Through the stage; 1 without an inner player.
  int GetVolume(float* pVolumes, unsigned count) override;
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
  int GetVideoSize(ZGLSize* sizeVideo) override;
  int SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo, unsigned nPaintFlags,
                   unsigned nTransparency) override;
  int DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst, unsigned nPaintFlags,
                unsigned nTransparency) override;
  ZGLMediaPlayerFrameNotification* SetNotificationListener(ZGLMediaPlayerFrameNotification* listener) override;
  ZGLVideoInputStream* GetVideoInputStream() override;
  void ReservedMediaCall(int32_t nValue) override;

  ZGLMediaPlayerInterface* GetInnerPlayer() const { return m_pPlayer; }

  // The line besides the two totals that the stage joins on every Play
  // (taken mod 32).
  int m_nVolumeLine = ZGLAudioPlayer::lineComposition;

 private:
  class StageLink;

  VKLObject* StageClassQuery() { return &m_stage; }
  template <class Opening>
  int OpenWith(Opening open);
  void AttachStage();
  void DetachStage();
  // Detaches the stage and deletes the inner player when owned.
  void DropPlayer();

  ZGLMediaPlayerInterface* m_pPlayer = nullptr;
  bool m_bOwns = false;
  std::unique_ptr<StageLink> m_pLink;
  ZGLAudioPlayer m_stage;

  static CreatePlayerFunc s_pfnCreateFallback;
};

}  // namespace ZorvikGL
