// The sound player facade.
#include "common/zorvikgl/zgl_sound_player.h"

#include "common/system/s_critical_section.h"
#include "linux/zorvikgl/zgl_direct_sound_player.h"

namespace ZorvikGL {

// Forwards sound calls to an inner player, which the first Open makes through the process-wide
// hook or, without one, as a ZGLDirectSoundPlayer. Until then calls answer fixed values, such as 1
// from Play and 0 from Write, and a listener is remembered for later. The inner player then stays
// until the facade is destroyed, also across Close.
S_IMPLEMENT_FORWARDING_CLASS(ZGLSoundPlayer, "ZorvikGL::ZGLSoundPlayer", ZGLSoundPlayerInterface,
                             ForwardClassQuery)

ZGLSoundPlayer::CreatePlayerFunc ZGLSoundPlayer::m_pfnCreatePlayer = nullptr;
void* ZGLSoundPlayer::m_pCreateParam = nullptr;

ZGLSoundPlayer::~ZGLSoundPlayer() {
  // Only a player the facade owns is deleted; Open sets the flag for the ones it makes.
  if (m_bOwns) {
    delete m_pPlayer;
  }
  m_pPlayer = nullptr;
  m_bOwns = false;
}

void ZGLSoundPlayer::SetCreatePlayerHook(CreatePlayerFunc function, void* param) {
  // Function and parameter change together, so Open never calls a new function with the old
  // parameter.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_pfnCreatePlayer = function;
  m_pCreateParam = param;
}

int ZGLSoundPlayer::Open(const ZGLSoundFormat* fmt) {
  if (m_pPlayer == nullptr) {
    {
      // Held only around the hook, which may be changed from any thread.
      SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
      // The hook runs inside the lock and gives its player away: the destructor deletes it, so it
      // must come from new.
      m_pPlayer = m_pfnCreatePlayer != nullptr ? m_pfnCreatePlayer(m_pCreateParam) : new ZGLDirectSoundPlayer;
    }
    // The pointer stays null, so a later Open tries again.
    if (m_pPlayer == nullptr) {
      return 1;
    }
    // Passed on before the player opens, so the listener is in place for its first call.
    if (m_pListener != nullptr) {
      m_pPlayer->SetListener(m_pListener);
    }
    m_bOwns = true;
  }
  return m_pPlayer->Open(fmt);
}

// With no player there is nothing to close, which counts as success, unlike Stop or Pause.
int ZGLSoundPlayer::Close() { return m_pPlayer != nullptr ? m_pPlayer->Close() : 0; }

int ZGLSoundPlayer::WriteStatic(const void* ptrSound, unsigned bytes) {
  return m_pPlayer != nullptr ? m_pPlayer->WriteStatic(ptrSound, bytes) : 1;
}

int ZGLSoundPlayer::PrepareStream(unsigned bytes) {
  return m_pPlayer != nullptr ? m_pPlayer->PrepareStream(bytes) : 1;
}

unsigned ZGLSoundPlayer::Write(const void* ptrSound, unsigned bytes) {
  return m_pPlayer != nullptr ? m_pPlayer->Write(ptrSound, bytes) : 0;
}

void* ZGLSoundPlayer::BeginWrite(unsigned bytes, unsigned* room) {
  return m_pPlayer != nullptr ? m_pPlayer->BeginWrite(bytes, room) : ZGLSoundPlayerInterface::BeginWrite(bytes, room);
}

unsigned ZGLSoundPlayer::EndWrite(unsigned written) {
  return m_pPlayer != nullptr ? m_pPlayer->EndWrite(written) : 0;
}

int ZGLSoundPlayer::Play(uint64_t flags) { return m_pPlayer != nullptr ? m_pPlayer->Play(flags) : 1; }

int ZGLSoundPlayer::Stop() { return m_pPlayer != nullptr ? m_pPlayer->Stop() : 1; }

int ZGLSoundPlayer::Pause() { return m_pPlayer != nullptr ? m_pPlayer->Pause() : 1; }

int ZGLSoundPlayer::Restart() { return m_pPlayer != nullptr ? m_pPlayer->Restart() : 1; }

int ZGLSoundPlayer::GetVolume(float* pVolumes, unsigned count) {
  return m_pPlayer != nullptr ? m_pPlayer->GetVolume(pVolumes, count) : 1;
}

int ZGLSoundPlayer::SetVolume(const float* pVolumes, unsigned count) {
  return m_pPlayer != nullptr ? m_pPlayer->SetVolume(pVolumes, count) : 1;
}

bool ZGLSoundPlayer::IsPlaying() { return m_pPlayer != nullptr && m_pPlayer->IsPlaying(); }

bool ZGLSoundPlayer::IsPaused() { return m_pPlayer != nullptr && m_pPlayer->IsPaused(); }

uint64_t ZGLSoundPlayer::GetPlayingPosition() {
  return m_pPlayer != nullptr ? m_pPlayer->GetPlayingPosition() : 0;
}

int ZGLSoundPlayer::SeekPosition(uint64_t position) {
  return m_pPlayer != nullptr ? m_pPlayer->SeekPosition(position) : 1;
}

int ZGLSoundPlayer::EndStream() { return m_pPlayer != nullptr ? m_pPlayer->EndStream() : 1; }

ZGLSoundPlayerListener* ZGLSoundPlayer::SetListener(ZGLSoundPlayerListener* listener) {
  // The base keeps the listener even when a player exists; Open reads it from there when it makes
  // one.
  ZGLSoundPlayerListener* previous = ZGLSoundPlayerInterface::SetListener(listener);
  return m_pPlayer != nullptr ? m_pPlayer->SetListener(listener) : previous;
}

void ZGLSoundPlayer::WaitForListenerCall() {
  // Without a player no listener call can be running, so there is nothing to wait for.
  if (m_pPlayer != nullptr) {
    m_pPlayer->WaitForListenerCall();
  }
}

}  // namespace ZorvikGL
