// The media player facade and its volume stage.
#include "common/zorvikgl/zgl_media_player.h"

#include <atomic>

#include "common/codec/zgl_qvd_media_player.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "linux/zorvikgl/zgl_ds_render_media_player.h"

namespace ZorvikGL {

// The stage's real player: the facade's inner player while the stage is
// attached to it, nothing while detached (then every operation answers as
// a facade without a player does).
class ZGLMediaPlayer::StageLink : public ZGLAudioPlayerInterface {
  // Puts one facade in front of an exchangeable inner media player and routes volume through an
  // embedded ZGLAudioPlayer, the stage. The stage drives StageLink, which passes calls on to the
  // inner player while attached. Play, Stop and the volume calls go through the stage; position,
  // loop and video calls go straight to the inner player. OpenWith chooses that player, trying the
  // present one or a new ZGLQVDMediaPlayer before the one from the fallback hook. The stage must
  // be detached before the inner player is reopened, closed or deleted.
  VKL_DECLARE_RUNTIME_CLASS(StageLink, ZGLAudioPlayerInterface)

 public:
  void SetTarget(ZGLMediaPlayerInterface* target) { m_pTarget = target; }
  ZGLMediaPlayerInterface* Target() const { return m_pTarget; }

  // Opening, cloning and closing are refused here, because replacing or closing the inner player
  // is the facade's work and must go through DetachStage.
  int Open(const char16_t*, int64_t, SSystem::SEnvironmentInterface*) override { return 1; }
  int Create(SSystem::SFileInterface*, bool, int64_t) override { return 1; }
  ZGLAudioPlayerInterface* ClonePlayer() override { return nullptr; }
  int Close() override { return 1; }
  int Play(int64_t nFlags) override { return Call(1, [&](auto* p) { return p->Play(nFlags); }); }
  int Stop() override { return Call(1, [](auto* p) { return p->Stop(); }); }
  int SetLoop(bool loop, int64_t start, int64_t end) override {
    return Call(1, [&](auto* p) { return p->SetLoop(loop, start, end); });
  }
  int Pause() override { return Call(1, [](auto* p) { return p->Pause(); }); }
  int Restart() override { return Call(1, [](auto* p) { return p->Restart(); }); }
  int GetVolume(float* pVolumes, unsigned count) override {
    return Call(1, [&](auto* p) { return p->GetVolume(pVolumes, count); });
  }
  int SetVolume(const float* pVolumes, unsigned count) override {
    return Call(1, [&](auto* p) { return p->SetVolume(pVolumes, count); });
  }
  bool IsPlaying() override { return Call(false, [](auto* p) { return p->IsPlaying(); }); }
  bool IsPaused() override { return Call(false, [](auto* p) { return p->IsPaused(); }); }
  unsigned GetSampleFrequency() override { return Call(0u, [](auto* p) { return p->GetSampleFrequency(); }); }
  uint64_t GetTotalLength() override { return Call(uint64_t{0}, [](auto* p) { return p->GetTotalLength(); }); }
  uint64_t GetPosition() override { return Call(uint64_t{0}, [](auto* p) { return p->GetPosition(); }); }
  int SeekPosition(int64_t nPosition) override {
    return Call(1, [&](auto* p) { return p->SeekPosition(nPosition); });
  }
  ZGLAudioInputStream* GetAudioInputStream() override {
    return Call(static_cast<ZGLAudioInputStream*>(nullptr), [](auto* p) { return p->GetAudioInputStream(); });
  }
  void SetReservedPointer(void*) override {}
  void SetSharedMutex(SSystem::SSharableMutex*) override {}

 private:
  template <class Result, class Operation>
  Result Call(Result none, Operation operation) {
    // The pointer is loaded once, so the null test and the call see the same player even when
    // SetTarget runs on another thread in between.
    ZGLMediaPlayerInterface* target = m_pTarget;
    return target != nullptr ? operation(target) : none;
  }
  VKLObject* TargetQuery() const { return m_pTarget; }

  // Atomic because a fade round may read it while the facade attaches or detaches the stage.
  std::atomic<ZGLMediaPlayerInterface*> m_pTarget{nullptr};
};

// Class queries on the link are passed to its target, so while detached there is no inner class to
// find.
S_IMPLEMENT_FORWARDING_CLASS(ZGLMediaPlayer::StageLink, "ZorvikGL::ZGLMediaPlayer::StageLink", ZGLAudioPlayerInterface,
                             TargetQuery)
S_IMPLEMENT_FORWARDING_CLASS(ZGLMediaPlayer, "ZorvikGL::ZGLMediaPlayer", ZGLMediaPlayerInterface, StageClassQuery)

ZGLMediaPlayer::CreatePlayerFunc ZGLMediaPlayer::s_pfnCreateFallback = &ZGLDSRenderMediaPlayer::CreateForFacade;

// The link is built before the stage that receives its pointer, and the member order also destroys
// the stage first. Swapping the two members would break both.
ZGLMediaPlayer::ZGLMediaPlayer() : m_pLink(new StageLink), m_stage(m_pLink.get(), false) {}

ZGLMediaPlayer::ZGLMediaPlayer(ZGLMediaPlayerInterface* player)
    : m_pPlayer(player), m_bOwns(player != nullptr), m_pLink(new StageLink), m_stage(m_pLink.get(), false) {
  AttachStage();
}

ZGLMediaPlayer::~ZGLMediaPlayer() { DropPlayer(); }

void ZGLMediaPlayer::SetFallbackPlayerHook(CreatePlayerFunc function) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  s_pfnCreateFallback = function;
}

ZGLMediaPlayer::CreatePlayerFunc ZGLMediaPlayer::GetFallbackPlayerHook() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  return s_pfnCreateFallback;
}

// With no inner player this sets null, which leaves the stage detached.
void ZGLMediaPlayer::AttachStage() { m_pLink->SetTarget(m_pPlayer); }

// The order matters: the target is cleared first, so a round that starts later finds null, and
// taking the lock then waits out a round that already holds the old pointer. Only after this
// returns may the inner player be deleted.
void ZGLMediaPlayer::DetachStage() {
  m_pLink->SetTarget(nullptr);
  // A fade round that read the old target before finishes under this lock.
  SSystem::SCriticalSection::Scope all(*ZGLAudioPlayer::m_pMutexAll);
}

void ZGLMediaPlayer::DropPlayer() {
  DetachStage();
  if (m_bOwns) {
    delete m_pPlayer;
  }
  m_pPlayer = nullptr;
  m_bOwns = false;
}

template <class Opening>
int ZGLMediaPlayer::OpenWith(Opening open) {
  // An empty facade, new or left so by a failed open, starts again with the first choice of
  // player.
  if (m_pPlayer == nullptr) {
    m_pPlayer = new ZGLQVDMediaPlayer;
    m_bOwns = true;
  }
  // The stage stays off the player while it changes files, and after a failed open too.
  DetachStage();
  const int result = open(m_pPlayer, false);
  if (result == 0) {
    AttachStage();
    return 0;
  }
  // A player that is not owned is neither deleted nor replaced, so its error is final.
  if (!m_bOwns) {
    return result;
  }
  // The first player is deleted before the fallback is created, so the two never exist side by
  // side.
  DropPlayer();
  CreatePlayerFunc create = nullptr;
  {
    // Only the pointer is read under the global lock; the hook itself runs after the lock is
    // released and may take its time or other locks.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    create = s_pfnCreateFallback;
  }
  ZGLMediaPlayerInterface* fallback = create != nullptr ? create() : nullptr;
  // The fallback becomes m_pPlayer only once it has opened the file. Otherwise it is deleted and
  // the caller gets the first player's error, not the fallback's.
  if (fallback == nullptr || open(fallback, true) != 0) {
    delete fallback;
    return result;
  }
  m_pPlayer = fallback;
  m_bOwns = true;
  AttachStage();
  return 0;
}

int ZGLMediaPlayer::Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) {
  return OpenWith([&](ZGLMediaPlayerInterface* player, bool /*second*/) {
    return player->Open(path, nFlags, environment);
  });
}

int ZGLMediaPlayer::Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) {
  // Remembered before the first attempt, which may read some of the file. If reading began at 100
  // and the first player got to 4096, the second attempt seeks back to 100.
  const uint64_t start = file != nullptr ? file->GetPosition() : 0;
  return OpenWith([&](ZGLMediaPlayerInterface* player, bool second) {
    if (second && file != nullptr) {
      file->Seek(static_cast<int64_t>(start), SSystem::SFileInterface::SeekBegin);
    }
    return player->Create(file, ownsFile, nFlags);
  });
}

ZGLAudioPlayerInterface* ZGLMediaPlayer::ClonePlayer() {
  if (m_pPlayer == nullptr) {
    return new ZGLMediaPlayer;
  }
  // The inner player is cloned as an audio player and kept only if it is also a media player.
  // Otherwise the clone is deleted and the new facade starts empty, so the caller still gets a
  // facade.
  ZGLAudioPlayerInterface* inner = m_pPlayer->ClonePlayer();
  auto* media = vkl_cast<ZGLMediaPlayerInterface>(inner);
  if (media == nullptr) {
    delete inner;
  }
  auto* clone = new ZGLMediaPlayer(media);
  clone->m_nVolumeLine = m_nVolumeLine;
  return clone;
}

// Detaching comes first so that a fade round cannot reach the player while it closes.
int ZGLMediaPlayer::Close() {
  DetachStage();
  return m_pPlayer != nullptr ? m_pPlayer->Close() : 1;
}

int ZGLMediaPlayer::Play(int64_t nFlags) {
  if (m_pPlayer == nullptr) {
    return 1;
  }
  // Close leaves the stage detached, so each Play attaches it again.
  AttachStage();
  // The line number is reduced as an unsigned value, which keeps the shift in range for negative
  // or large settings. With 32 lines, 33 selects bit 1 and -1 selects bit 31.
  m_stage.m_nLineMask = (1u << ZGLAudioPlayer::lineTotal) | (1u << ZGLAudioPlayer::lineTotal2nd) |
                        (1u << (static_cast<unsigned>(m_nVolumeLine) % ZGLAudioPlayer::lineCount));
  return m_stage.Play(nFlags);
}

int ZGLMediaPlayer::Stop() {
  if (m_pPlayer == nullptr) {
    return 1;
  }
  // The link still points at the player unless the stage was detached, as after Close. In that
  // case the stage and the player have to be stopped separately.
  if (m_pLink->Target() == m_pPlayer) {
    return m_stage.Stop();
  }
  m_stage.Stop();  // leaves the chain; the detached stage reaches no player
  return m_pPlayer->Stop();
}

int ZGLMediaPlayer::SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) {
  return m_pPlayer != nullptr ? m_pPlayer->SetLoop(loop, nLoopStart, nLoopEnd) : 1;
}

// Pausing bypasses the stage, which therefore keeps its place in the chain.
int ZGLMediaPlayer::Pause() { return m_pPlayer != nullptr ? m_pPlayer->Pause() : 1; }

int ZGLMediaPlayer::Restart() { return m_pPlayer != nullptr ? m_pPlayer->Restart() : 1; }

int ZGLMediaPlayer::GetVolume(float* pVolumes, unsigned count) {
  return m_pPlayer != nullptr ? m_stage.GetVolume(pVolumes, count) : 1;
}

int ZGLMediaPlayer::SetVolume(const float* pVolumes, unsigned count) {
  return m_pPlayer != nullptr ? m_stage.SetVolume(pVolumes, count) : 1;
}

bool ZGLMediaPlayer::IsPlaying() { return m_pPlayer != nullptr && m_pPlayer->IsPlaying(); }

bool ZGLMediaPlayer::IsPaused() { return m_pPlayer != nullptr && m_pPlayer->IsPaused(); }

unsigned ZGLMediaPlayer::GetSampleFrequency() { return m_pPlayer != nullptr ? m_pPlayer->GetSampleFrequency() : 0; }

uint64_t ZGLMediaPlayer::GetTotalLength() { return m_pPlayer != nullptr ? m_pPlayer->GetTotalLength() : 0; }

uint64_t ZGLMediaPlayer::GetPosition() { return m_pPlayer != nullptr ? m_pPlayer->GetPosition() : 0; }

int ZGLMediaPlayer::SeekPosition(int64_t nPosition) {
  return m_pPlayer != nullptr ? m_pPlayer->SeekPosition(nPosition) : 1;
}

ZGLAudioInputStream* ZGLMediaPlayer::GetAudioInputStream() {
  return m_pPlayer != nullptr ? m_pPlayer->GetAudioInputStream() : nullptr;
}

// The facade keeps no copy, so the pointer reaches the present inner player only, and a player
// made by a later Open does not receive it.
void ZGLMediaPlayer::SetReservedPointer(void* pointer) {
  if (m_pPlayer != nullptr) {
    m_pPlayer->SetReservedPointer(pointer);
  }
}

void ZGLMediaPlayer::SetSharedMutex(SSystem::SSharableMutex* mutex) {
  if (m_pPlayer != nullptr) {
    m_pPlayer->SetSharedMutex(mutex);
  }
}

int ZGLMediaPlayer::GetVideoSize(ZGLSize* sizeVideo) {
  return m_pPlayer != nullptr ? m_pPlayer->GetVideoSize(sizeVideo) : 1;
}

int ZGLMediaPlayer::SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo, unsigned nPaintFlags,
                                 unsigned nTransparency) {
  // Without a player this answers 0, while GetVideoSize and DrawVideo answer 1.
  return m_pPlayer != nullptr ? m_pPlayer->SetVideoView(window, rectVideo, nPaintFlags, nTransparency) : 0;
}

int ZGLMediaPlayer::DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst, unsigned nPaintFlags,
                              unsigned nTransparency) {
  return m_pPlayer != nullptr ? m_pPlayer->DrawVideo(context, rectDst, nPaintFlags, nTransparency) : 1;
}

// The listener lives in the inner player alone, so one set on an empty facade is not remembered
// and null is returned.
ZGLMediaPlayerFrameNotification* ZGLMediaPlayer::SetNotificationListener(ZGLMediaPlayerFrameNotification* listener) {
  return m_pPlayer != nullptr ? m_pPlayer->SetNotificationListener(listener) : nullptr;
}

ZGLVideoInputStream* ZGLMediaPlayer::GetVideoInputStream() {
  return m_pPlayer != nullptr ? m_pPlayer->GetVideoInputStream() : nullptr;
}

void ZGLMediaPlayer::ReservedMediaCall(int32_t nValue) {
  if (m_pPlayer != nullptr) {
    m_pPlayer->ReservedMediaCall(nValue);
  }
}

}  // namespace ZorvikGL
