// The audio player facade: volume lines, fades and the fade service thread.
#include "common/zorvikgl/zgl_audio_player.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_audio_decoding_player.h"
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"

namespace ZorvikGL {

// Passes playback calls to a real player, made when first needed by Open or Create, and works out
// the channel volumes itself: the stored volumes times the gains of the lines in the player's
// mask. Play links a player into one shared chain, and a background thread walks that chain to
// advance fades, ending when none is left. Where both locks are needed, m_pMutexAll, which guards
// the chain, comes before the player's own m_lock; the reverse order could deadlock against a
// service round.
S_IMPLEMENT_FORWARDING_CLASS(ZGLAudioPlayer, "ZorvikGL::ZGLAudioPlayer", ZGLAudioPlayerInterface, ForwardClassQuery)

namespace {

// Never destroyed: service rounds and late destructors may still take it.
union AudioPlayerNeverDestroyedLock {
  SSystem::SCriticalSection lock;
  constexpr AudioPlayerNeverDestroyedLock() : lock() {}
  // A union does not destroy its members by itself, so this empty body is what keeps the lock
  // alive through program exit.
  ~AudioPlayerNeverDestroyedLock() {}
};

// constinit makes the lock ready before any dynamic initialisation runs, so static constructors
// elsewhere can already use players.
constinit AudioPlayerNeverDestroyedLock g_audioPlayerMutexAll;

// The step width of a fade: one of 300 ms is applied in about ten steps.
constexpr unsigned kAudioPlayerServiceRoundMs = 30;

// Monotonic time, so setting the system clock cannot make a fade jump. 12 s and 345678901 ns give
// 12345.
uint64_t AudioPlayerNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The time is split because nanosleep rejects a nanosecond part of a full second or more: 1500 ms
// becomes 1 s and 500000000 ns. An interrupted sleep writes the rest back into wait, and the loop
// sleeps on for that.
void AudioPlayerSleepMs(unsigned ms) {
  timespec wait{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace

// One neutral gain per line, indexed by the bit number in m_nLineMask. An entry left out of this
// list would start at 0 and mute its line.
float ZGLAudioPlayer::s_volumeLines[lineCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
SSystem::SCriticalSection* ZGLAudioPlayer::m_pMutexAll = &g_audioPlayerMutexAll.lock;
ZGLAudioPlayer::CreatePlayerFunc ZGLAudioPlayer::m_pfnCreatePlayer = nullptr;
void* ZGLAudioPlayer::m_pCreateParam = nullptr;
ZGLAudioPlayer* ZGLAudioPlayer::s_pChainHead = nullptr;
SSystem::SThread* ZGLAudioPlayer::s_pServiceThread = nullptr;
bool ZGLAudioPlayer::s_bMoreWork = false;

ZGLAudioPlayer::ZGLAudioPlayer(ZGLAudioPlayerInterface* realPlayer, bool owns)
    : m_pPlayer(realPlayer), m_bOwns(realPlayer != nullptr && owns) {}

// The player leaves the chain before its real player is deleted, because a service round reaches
// the real player through ApplyVolume.
ZGLAudioPlayer::~ZGLAudioPlayer() {
  {
    SSystem::SCriticalSection::Scope all(*m_pMutexAll);
    SSystem::SCriticalSection::Scope own(m_lock);
    UnlinkChain();
  }
  DeleteRealPlayer();
}

// Function and parameter change together under the lock that EnsureRealPlayer reads them with, so
// a hook cannot be called with another hook's parameter. Facades that already have a real player
// keep it.
void ZGLAudioPlayer::SetCreatePlayerHook(CreatePlayerFunc function, void* param) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_pfnCreatePlayer = function;
  m_pCreateParam = param;
}

// False only when the hook returns null. What the hook returns becomes owned by the facade and is
// deleted with it.
bool ZGLAudioPlayer::EnsureRealPlayer() {
  if (m_pPlayer != nullptr) {
    return true;
  }
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_pPlayer = m_pfnCreatePlayer != nullptr ? m_pfnCreatePlayer(m_pCreateParam) : new ZGLAudioDecodingPlayer;
  m_bOwns = m_pPlayer != nullptr;
  return m_pPlayer != nullptr;
}

// A real player that is not owned is just detached. Afterwards the facade answers as if it never
// had one.
void ZGLAudioPlayer::DeleteRealPlayer() {
  if (m_bOwns) {
    delete m_pPlayer;
  }
  m_pPlayer = nullptr;
  m_bOwns = false;
}

int ZGLAudioPlayer::Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) {
  if (!EnsureRealPlayer()) {
    return 1;
  }
  int result = m_pPlayer->Open(path, nFlags, environment);
  if (result != 0) {
    // What the engine's decoders cannot read, the media sound player may.
    DeleteRealPlayer();
    // The fallback is owned even if the player it replaces was not. If it fails too, its result is
    // returned and the facade is left without a real player.
    m_pPlayer = new ZGLDirectShowAudioPlayer;
    m_bOwns = true;
    result = m_pPlayer->Open(path, nFlags, environment);
    if (result != 0) {
      DeleteRealPlayer();
      return result;
    }
  }
  ApplyVolume();
  return result;
}

int ZGLAudioPlayer::Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) {
  if (!EnsureRealPlayer()) {
    // The caller handed the file over: like a real player that fails, the
    // facade disposes of it.
    if (ownsFile) {
      delete file;
    }
    return 1;
  }
  const int result = m_pPlayer->Create(file, ownsFile, nFlags);
  ApplyVolume();
  return result;
}

ZGLAudioPlayerInterface* ZGLAudioPlayer::ClonePlayer() {
  if (m_pPlayer == nullptr) {
    return new ZGLAudioPlayer;
  }
  // If the real player cannot be cloned, the result is still a facade, only without a real player.
  // A running fade is not carried over: the clone takes the volumes the fade has reached so far.
  auto* clone = new ZGLAudioPlayer(m_pPlayer->ClonePlayer(), true);
  clone->m_nLineMask = m_nLineMask;
  {
    SSystem::SCriticalSection::Scope own(m_lock);
    clone->m_volumes = m_volumes;
  }
  clone->ApplyVolume();
  return clone;
}

// The real player object is kept, so a later Open or Create uses it again.
int ZGLAudioPlayer::Close() {
  if (m_pPlayer == nullptr) {
    return 1;
  }
  {
    SSystem::SCriticalSection::Scope all(*m_pMutexAll);
    SSystem::SCriticalSection::Scope own(m_lock);
    UnlinkChain();
  }
  return m_pPlayer->Close();
}

int ZGLAudioPlayer::Play(int64_t nFlags) {
  if (m_pPlayer == nullptr) {
    return 1;
  }
  // RefreshAllVolumes visits chained players only, so line gains changed while this one was out of
  // the chain are picked up here.
  ApplyVolume();
  bool fading = false;
  {
    SSystem::SCriticalSection::Scope all(*m_pMutexAll);
    SSystem::SCriticalSection::Scope own(m_lock);
    LinkChain();
    fading = m_msecFadeDuration != 0;
  }
  // A fade set on an unchained player does not advance, and the service thread may have ended
  // meanwhile. It has to be started again now that the player is linked.
  if (fading) {
    EnsureServiceThread();
  }
  return m_pPlayer->Play(nFlags);
}

int ZGLAudioPlayer::Stop() {
  if (m_pPlayer == nullptr) {
    return 1;
  }
  {
    SSystem::SCriticalSection::Scope all(*m_pMutexAll);
    SSystem::SCriticalSection::Scope own(m_lock);
    UnlinkChain();
    // The volumes stay where the fade was; a later Play does not resume it.
    DropFade();
  }
  return m_pPlayer->Stop();
}

int ZGLAudioPlayer::SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) {
  return m_pPlayer != nullptr ? m_pPlayer->SetLoop(loop, nLoopStart, nLoopEnd) : 1;
}

int ZGLAudioPlayer::Pause() { return m_pPlayer != nullptr ? m_pPlayer->Pause() : 1; }

int ZGLAudioPlayer::Restart() { return m_pPlayer != nullptr ? m_pPlayer->Restart() : 1; }

// Reports the player's own volumes, without line gains. Channels that were never set read as 1.0:
// with two stored and four asked for, the last two are 1.0.
int ZGLAudioPlayer::GetVolume(float* pVolumes, unsigned count) {
  SSystem::SCriticalSection::Scope own(m_lock);
  const size_t stored = std::min<size_t>(count, m_volumes.size());
  std::copy_n(m_volumes.begin(), stored, pVolumes);
  std::fill(pVolumes + stored, pVolumes + count, 1.0f);
  return 0;
}

// Channels beyond count keep their stored values. The fade steps also come through here, so
// m_volumes follows a running fade.
int ZGLAudioPlayer::SetVolume(const float* pVolumes, unsigned count) {
  {
    SSystem::SCriticalSection::Scope own(m_lock);
    if (m_volumes.size() < count) {
      m_volumes.resize(count, 1.0f);
    }
    std::copy_n(pVolumes, count, m_volumes.begin());
  }
  ApplyVolume();
  return 0;
}

bool ZGLAudioPlayer::IsPlaying() { return m_pPlayer != nullptr && m_pPlayer->IsPlaying(); }

bool ZGLAudioPlayer::IsPaused() { return m_pPlayer != nullptr && m_pPlayer->IsPaused(); }

unsigned ZGLAudioPlayer::GetSampleFrequency() { return m_pPlayer != nullptr ? m_pPlayer->GetSampleFrequency() : 0; }

uint64_t ZGLAudioPlayer::GetTotalLength() { return m_pPlayer != nullptr ? m_pPlayer->GetTotalLength() : 0; }

uint64_t ZGLAudioPlayer::GetPosition() { return m_pPlayer != nullptr ? m_pPlayer->GetPosition() : 0; }

int ZGLAudioPlayer::SeekPosition(int64_t nPosition) {
  return m_pPlayer != nullptr ? m_pPlayer->SeekPosition(nPosition) : 1;
}

ZGLAudioInputStream* ZGLAudioPlayer::GetAudioInputStream() {
  return m_pPlayer != nullptr ? m_pPlayer->GetAudioInputStream() : nullptr;
}

void ZGLAudioPlayer::SetReservedPointer(void* pointer) {
  if (m_pPlayer != nullptr) {
    m_pPlayer->SetReservedPointer(pointer);
  }
}

void ZGLAudioPlayer::SetSharedMutex(SSystem::SSharableMutex* mutex) {
  if (m_pPlayer != nullptr) {
    m_pPlayer->SetSharedMutex(mutex);
  }
}

void ZGLAudioPlayer::ApplyVolume() {
  if (m_pPlayer == nullptr) {
    return;
  }
  float volumes[maxAppliedChannels];
  std::fill_n(volumes, maxAppliedChannels, 1.0f);
  unsigned count = 0;
  {
    SSystem::SCriticalSection::Scope own(m_lock);
    count = static_cast<unsigned>(std::min<size_t>(m_volumes.size(), maxAppliedChannels));
    std::copy_n(m_volumes.begin(), count, volumes);
  }
  // At least two channels are sent, so a single stored volume of 0.5 goes out as 0.5 and 1.0
  // before the line gains.
  count = std::max(count, 2u);
  // Gains multiply: a volume of 0.5 on two lines at 0.8 and 0.5 is sent as 0.2. The stored volumes
  // stay unscaled, so repeated calls do not compound.
  for (unsigned line = 0; line < lineCount; ++line) {
    if ((m_nLineMask >> line) & 1u) {
      const float gain = s_volumeLines[line];
      std::for_each(volumes, volumes + count, [gain](float& volume) { volume *= gain; });
    }
  }
  m_pPlayer->SetVolume(volumes, count);
}

void ZGLAudioPlayer::SetChannelVolumes(const float* pVolumes, unsigned count, unsigned msecDuration) {
  // The old fade ends where it stands, and the new one starts from those volumes.
  CancelFadeVolume();
  if (msecDuration == 0) {
    SetVolume(pVolumes, count);
    return;
  }
  {
    SSystem::SCriticalSection::Scope all(*m_pMutexAll);
    SSystem::SCriticalSection::Scope own(m_lock);
    // The fade runs over the target's channels only: stored volumes beyond
    // them keep their values (a longer start would never match the target).
    const size_t kept = std::min<size_t>(count, m_volumes.size());
    m_fadeStart.assign(m_volumes.begin(), m_volumes.begin() + static_cast<std::ptrdiff_t>(kept));
    m_fadeStart.resize(count, 1.0f);
    m_fadeTarget.assign(pVolumes, pVolumes + count);
    m_msecFadeDuration = msecDuration;
    m_msecFadeElapsed = 0;
  }
  EnsureServiceThread();
}

void ZGLAudioPlayer::DropFade() {
  m_fadeStart.clear();
  m_fadeTarget.clear();
  m_msecFadeDuration = 0;
  m_msecFadeElapsed = 0;
}

void ZGLAudioPlayer::CancelFadeVolume() {
  SSystem::SCriticalSection::Scope all(*m_pMutexAll);
  SSystem::SCriticalSection::Scope own(m_lock);
  if (m_msecFadeDuration != 0) {
    DropFade();
  }
}

void ZGLAudioPlayer::FlushFadeVolume() {
  SSystem::SCriticalSection::Scope all(*m_pMutexAll);
  SSystem::SCriticalSection::Scope own(m_lock);
  if (m_msecFadeDuration == 0) {
    return;
  }
  // The target is moved out first because DropFade clears it. SetVolume then takes m_lock again on
  // this thread, so the lock must be re-entrant.
  const std::vector<float> target = std::move(m_fadeTarget);
  DropFade();
  SetVolume(target.data(), static_cast<unsigned>(target.size()));
}

bool ZGLAudioPlayer::IsFading() {
  SSystem::SCriticalSection::Scope own(m_lock);
  return m_msecFadeDuration != 0;
}

bool ZGLAudioPlayer::IsChained() {
  SSystem::SCriticalSection::Scope all(*m_pMutexAll);
  // A player alone in the chain has no neighbours, so only the head pointer tells that it is
  // linked.
  return m_pPrevPlaying != nullptr || m_pNextPlaying != nullptr || s_pChainHead == this;
}

void ZGLAudioPlayer::RefreshAllVolumes() {
  SSystem::SCriticalSection::Scope all(*m_pMutexAll);
  ZGLAudioPlayer* player = s_pChainHead;
  while (player != nullptr) {
    // Read ahead, since UnlinkChain clears the player's own link. A sound that ended without Stop
    // or Close leaves the chain here.
    ZGLAudioPlayer* next = player->m_pNextPlaying;
    if (player->IsPlaying()) {
      player->ApplyVolume();
    } else {
      SSystem::SCriticalSection::Scope own(player->m_lock);
      player->UnlinkChain();
    }
    player = next;
  }
}

void ZGLAudioPlayer::LinkChain() {
  if (m_pPrevPlaying != nullptr || m_pNextPlaying != nullptr || s_pChainHead == this) {
    return;
  }
  m_pNextPlaying = s_pChainHead;
  if (s_pChainHead != nullptr) {
    s_pChainHead->m_pPrevPlaying = this;
  }
  s_pChainHead = this;
}

// Needs m_pMutexAll held. For a player that is not linked, nothing changes.
void ZGLAudioPlayer::UnlinkChain() {
  if (m_pPrevPlaying != nullptr) {
    m_pPrevPlaying->m_pNextPlaying = m_pNextPlaying;
  } else if (s_pChainHead == this) {
    s_pChainHead = m_pNextPlaying;
  }
  if (m_pNextPlaying != nullptr) {
    m_pNextPlaying->m_pPrevPlaying = m_pPrevPlaying;
  }
  m_pPrevPlaying = nullptr;
  m_pNextPlaying = nullptr;
}

// Called with m_pMutexAll held, which keeps the lock order when FlushFadeVolume takes both locks
// again. Returns true while the fade has further steps to go.
bool ZGLAudioPlayer::UpdateFade(unsigned msecDelta) {
  SSystem::SCriticalSection::Scope own(m_lock);
  if (m_msecFadeDuration == 0 || m_fadeStart.empty() || m_fadeStart.size() != m_fadeTarget.size()) {
    return false;
  }
  m_msecFadeElapsed += msecDelta;
  if (m_msecFadeElapsed >= m_msecFadeDuration) {
    // The last step sets the exact target instead of an interpolated value, then drops the fade.
    FlushFadeVolume();
    return false;
  }
  const double ratio = static_cast<double>(m_msecFadeElapsed) / m_msecFadeDuration;
  std::vector<float> volumes(m_fadeStart.size());
  for (size_t i = 0; i < volumes.size(); ++i) {
    // Computed from the fixed start, not the last step, so rounding does not build up. From 1.0 to
    // 0.0 over 300 ms, 90 ms elapsed gives 0.7.
    volumes[i] = static_cast<float>(m_fadeStart[i] + (m_fadeTarget[i] - m_fadeStart[i]) * ratio);
  }
  SetVolume(volumes.data(), static_cast<unsigned>(volumes.size()));
  return true;
}

void ZGLAudioPlayer::EnsureServiceThread() {
  SSystem::SCriticalSection::Scope all(*m_pMutexAll);
  if (s_pServiceThread != nullptr) {
    // Makes the running thread do at least one more round before it may end.
    s_bMoreWork = true;
    return;
  }
  s_bMoreWork = false;
  // The lock is still held here, so the new thread cannot clear s_pServiceThread before it has
  // been assigned.
  s_pServiceThread = SSystem::SThread::BeginStockThread(&ServiceProcedure, nullptr);
}

void ZGLAudioPlayer::ServiceProcedure(void* /*unused*/) {
  uint64_t previous = AudioPlayerNowMs();
  for (;;) {
    AudioPlayerSleepMs(kAudioPlayerServiceRoundMs);
    const uint64_t now = AudioPlayerNowMs();
    // The measured time is used rather than the nominal round, so late wake-ups make steps larger
    // but do not lengthen the fade.
    const auto delta = static_cast<unsigned>(now - previous);
    previous = now;
    SSystem::SCriticalSection::Scope all(*m_pMutexAll);
    // The chain changes only under m_pMutexAll, and a player leaves it
    // under that lock before it is freed, so no player of this round can
    // go away in it.
    bool fading = false;
    for (ZGLAudioPlayer* player = s_pChainHead; player != nullptr; player = player->m_pNextPlaying) {
      // UpdateFade stands first so that the short circuit cannot skip it once another player is
      // fading.
      fading = player->UpdateFade(delta) || fading;
    }
    if (!fading && !s_bMoreWork) {
      // Cleared under the same lock that EnsureServiceThread takes, so a caller finds either a
      // thread that will run another round or none, and then starts one.
      s_pServiceThread = nullptr;
      return;
    }
    s_bMoreWork = false;
  }
}

}  // namespace ZorvikGL
