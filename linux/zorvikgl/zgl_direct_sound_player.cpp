// ZorvikGL::ZGLDirectSoundPlayer.
#include "linux/zorvikgl/zgl_direct_sound_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_sharable_mutex.h"
#include "common/system/s_thread.h"
#include "linux/platform/pf_audio.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDirectSoundPlayer, "ZorvikGL::ZGLDirectSoundPlayer", ZGLSoundPlayerInterface)

namespace {

constexpr int64_t kDirectSoundWriteWaitMs = 100;

// The player whose service thread this is, if any: a listener may stop the
// player from it, and that stop must not wait for its own thread.
thread_local const ZGLDirectSoundPlayer* t_pDirectSoundServiced = nullptr;

// Holds the player's mutex for a scope.
class DirectSoundLock {
 public:
  explicit DirectSoundLock(SSystem::SMutex& mutex) : m_mutex(mutex) { m_mutex.Wait(SSystem::WAIT_INFINITE); }
  ~DirectSoundLock() { m_mutex.Release(); }
  DirectSoundLock(const DirectSoundLock&) = delete;
  DirectSoundLock& operator=(const DirectSoundLock&) = delete;

 private:
  SSystem::SMutex& m_mutex;
};

int32_t ClampDirectSound(double value, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<double>(std::trunc(value), low, high));
}

}  // namespace

void zglVolumeFromDirectSound(int32_t volume, int32_t pan, float& left, float& right) {
  double gain = volume >= 0 ? 1.0 : volume < -9999 ? 0.0 : std::pow(10.0, volume / 2000.0);
  int32_t magnitude = pan < 0 ? -pan : pan;
  double attenuation = pan == 0 ? 1.0 : magnitude > 9999 ? 0.0 : std::pow(10.0, -magnitude / 2000.0);
  left = static_cast<float>(pan <= 0 ? gain : gain * attenuation);
  right = static_cast<float>(pan <= 0 ? gain * attenuation : gain);
}

void zglVolumeToDirectSound(float left, float right, int32_t& volume, int32_t& pan) {
  double high = std::max(left, right);
  if (high < 0.000001) {
    volume = -10000;
    pan = 0;
    return;
  }
  volume = ClampDirectSound(2000.0 * std::log10(high), -10000, 0);
  double ratio = std::min(left, right) / high;
  int sign = right < left ? 1 : -1;
  if (ratio < 0.000001) {
    pan = sign > 0 ? -10000 : 10000;
    return;
  }
  pan = ClampDirectSound(2000.0 * std::log10(ratio) * sign, -10000, 10000);
}

ZGLDirectSoundPlayer::ZGLDirectSoundPlayer() { m_evWake.Create(false); }

ZGLDirectSoundPlayer::~ZGLDirectSoundPlayer() {
  Close();
  if (m_pServer != nullptr) {
    ZPlatform::ReleaseAudioServer(m_pServer);
  }
}

int ZGLDirectSoundPlayer::SetPrimaryBufferFormat(const ZGLSoundFormat*) {
  ZPlatform::AudioServer* server = ZPlatform::AcquireAudioServer();
  if (server == nullptr) {
    return 1;
  }
  ZPlatform::ReleaseAudioServer(server);
  return 0;
}

uint32_t ZGLDirectSoundPlayer::GetStreamHalfBytes(uint32_t bytes) {
  return bytes == 0 ? kDefaultHalfBytes : static_cast<uint32_t>((uint64_t{bytes} + 15) / 2 / 8 * 8);
}

int ZGLDirectSoundPlayer::Open(const ZGLSoundFormat* fmt) {
  Close();
  if (fmt == nullptr) {
    return 1;
  }
  if (m_pServer == nullptr || !ZPlatform::IsAudioServerConnected(m_pServer)) {
    if (m_pServer != nullptr) {
      ZPlatform::ReleaseAudioServer(m_pServer);
    }
    m_pServer = ZPlatform::AcquireAudioServer();
    if (m_pServer == nullptr) {
      return 1;
    }
  }
  m_format = *fmt;
  m_format.format = formatSoundLinearPCM;
  m_nBlockAlign = m_format.GetBlockAlign();
  return 0;
}

int ZGLDirectSoundPlayer::Close() {
  StopServiceThread();
  ZPlatform::AudioPlayBuffer* buffer = nullptr;
  {
    DirectSoundLock lock(m_mutex);
    buffer = m_pBuffer;
    m_pBuffer = nullptr;
    for (Half& half : m_halves) {
      half.fill = 0;
    }
    m_nHalfSize = 0;
    m_bStreaming = m_bPlaying = m_bLooping = m_bPaused = m_bEnded = false;
    m_nWriteHalf = 0;
    m_nPlayingHalf = -1;
    m_nCycleBytes = 0;
    m_nPausePosition = 0;
  }
  ZPlatform::CloseAudioPlayBuffer(buffer);
  return 0;
}

int ZGLDirectSoundPlayer::CreateBuffer(uint32_t bytes, bool streaming) {
  if (m_pServer == nullptr || m_nBlockAlign == 0 || bytes == 0) {
    return 1;
  }
  ZPlatform::AudioPlayBuffer* buffer = ZPlatform::OpenAudioPlayBuffer(
      m_pServer, m_format.frequency, m_format.channels, m_format.bitsPerSample, bytes, streaming);
  if (buffer == nullptr) {
    return 1;
  }
  DirectSoundLock lock(m_mutex);
  m_pBuffer = buffer;
  ApplyVolume();
  return 0;
}

void ZGLDirectSoundPlayer::ApplyVolume() {
  float gains[2];
  zglVolumeFromDirectSound(m_nVolume, m_nPan, gains[0], gains[1]);
  if (m_pBuffer != nullptr) {
    ZPlatform::SetAudioPlayVolume(m_pBuffer, gains, m_format.channels >= 2 ? 2 : 1);
  }
}

int ZGLDirectSoundPlayer::WriteStatic(const void* ptrSound, unsigned bytes) {
  Close();
  if (ptrSound == nullptr || bytes == 0 || CreateBuffer(bytes + m_nBlockAlign, false) != 0) {
    return 1;
  }
  DirectSoundLock lock(m_mutex);
  m_bStreaming = false;
  // The leading frame, then the sound.
  ZPlatform::WriteAudioPlayBuffer(m_pBuffer, 0, ptrSound, std::min(bytes, m_nBlockAlign));
  ZPlatform::WriteAudioPlayBuffer(m_pBuffer, m_nBlockAlign, ptrSound, bytes);
  m_halves[0].fill = m_nHalfSize = bytes + m_nBlockAlign;
  ZPlatform::SetAudioPlayCursor(m_pBuffer, m_nBlockAlign);
  return 0;
}

int ZGLDirectSoundPlayer::PrepareStream(unsigned bytes) {
  Close();
  uint32_t halfSize = GetStreamHalfBytes(bytes);
  if (CreateBuffer(halfSize * 2, true) != 0) {
    return 1;
  }
  DirectSoundLock lock(m_mutex);
  m_nHalfSize = halfSize;
  m_bStreaming = true;
  ResetHalves();
  // Woken when the play cursor enters another half, or the server is about
  // to take what was not written.
  ZPlatform::SetAudioPlayNotify(m_pBuffer, &WakeService, this, halfSize);
  return 0;
}

// Both halves empty and silent.
void ZGLDirectSoundPlayer::ResetHalves() {
  for (Half& half : m_halves) {
    half.fill = 0;
  }
  ClearRange(0, 2 * m_nHalfSize);
  m_nWriteHalf = 0;
  m_nCycleBytes = 0;
  m_nPlayingHalf = -1;
}

void ZGLDirectSoundPlayer::ClearRange(uint32_t offset, uint32_t count) {
  if (m_pBuffer != nullptr) {
    ZPlatform::ClearAudioPlayBuffer(m_pBuffer, offset, count);
  }
}

int ZGLDirectSoundPlayer::GetPlayCursor(int& half, uint32_t& offset) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  uint32_t position = ZPlatform::GetAudioPlayCursor(m_pBuffer);
  if (!m_bStreaming || m_nHalfSize == 0) {
    half = 0;
    offset = position;
    return 0;
  }
  half = position >= m_nHalfSize ? 1 : 0;
  offset = position - static_cast<uint32_t>(half) * m_nHalfSize;
  if (half != m_nPlayingHalf && m_nPlayingHalf >= 0) {
    Half& old = m_halves[m_nPlayingHalf];
    // Only what was written needs clearing: the rest still is silence.
    ClearRange(static_cast<uint32_t>(m_nPlayingHalf) * m_nHalfSize, old.fill);
    old.fill = 0;
    if (half == 0) {
      m_nCycleBytes += 2 * uint64_t{m_nHalfSize};
    }
  }
  m_nPlayingHalf = half;
  return 0;
}

// Under the lock, before a write into a playing stream: never behind what
// the server has taken, about 1 ms ahead of the write cursor when it is in
// the half being filled.
void ZGLDirectSoundPlayer::SkipTakenBytes() {
  int playingHalf = 0;
  uint32_t playOffset = 0;
  if (!m_bPlaying || GetPlayCursor(playingHalf, playOffset) != 0) {
    return;
  }
  const uint32_t writeCursor = ZPlatform::GetAudioWriteCursor(m_pBuffer);
  const int writeCursorHalf = writeCursor >= m_nHalfSize ? 1 : 0;
  if (m_nWriteHalf != writeCursorHalf) {
    return;
  }
  uint64_t lead = writeCursor - static_cast<uint32_t>(writeCursorHalf) * m_nHalfSize +
                  uint64_t{m_format.frequency} * m_nBlockAlign / 1024;
  lead = lead - lead % m_nBlockAlign + m_nBlockAlign;
  Half& half = m_halves[m_nWriteHalf];
  if (half.fill < lead) {
    half.fill = static_cast<uint32_t>(std::min<uint64_t>(lead, m_nHalfSize));
  }
}

// Under the lock: a full half being filled gives way to the other one when
// that is neither playing nor full.
void ZGLDirectSoundPlayer::TurnFullHalf() {
  if (m_halves[m_nWriteHalf].fill < m_nHalfSize) {
    return;
  }
  const int other = 1 - m_nWriteHalf;
  if (other != m_nPlayingHalf && m_halves[other].fill < m_nHalfSize) {
    m_nWriteHalf = other;
  }
}

// Under the lock: the place of the next bytes written (a buffer offset) and
// how many fit there; false when none do.
bool ZGLDirectSoundPlayer::GetWritePlace(uint32_t& offset, uint32_t& room) {
  TurnFullHalf();
  const Half& half = m_halves[m_nWriteHalf];
  if (half.fill >= m_nHalfSize) {
    return false;
  }
  offset = static_cast<uint32_t>(m_nWriteHalf) * m_nHalfSize + half.fill;
  room = m_nHalfSize - half.fill;
  return true;
}

// Takes the lock for a write into the stream (at most 100 ms of waiting);
// false, without it, when not streaming or ended.
bool ZGLDirectSoundPlayer::LockForWrite() {
  if (m_nBlockAlign == 0 || m_mutex.Wait(kDirectSoundWriteWaitMs) != SSystem::WAIT_ACQUIRED) {
    return false;
  }
  if (!m_bStreaming || m_pBuffer == nullptr || m_bEnded) {
    m_mutex.Release();
    return false;
  }
  SkipTakenBytes();
  return true;
}

unsigned ZGLDirectSoundPlayer::Write(const void* ptrSound, unsigned bytes) {
  if (ptrSound == nullptr || !LockForWrite()) {
    return 0;
  }
  const auto* source = static_cast<const uint8_t*>(ptrSound);
  unsigned taken = 0;
  uint32_t offset = 0;
  uint32_t room = 0;
  while (taken < bytes && GetWritePlace(offset, room)) {
    const uint32_t part = std::min(bytes - taken, room);
    ZPlatform::WriteAudioPlayBuffer(m_pBuffer, offset, source + taken, part);
    m_halves[m_nWriteHalf].fill += part;
    taken += part;
  }
  TurnFullHalf();
  m_mutex.Release();
  return taken;
}

void* ZGLDirectSoundPlayer::BeginWrite(unsigned bytes, unsigned* room) {
  *room = 0;
  if (bytes < m_nBlockAlign || !LockForWrite()) {
    return nullptr;
  }
  uint32_t offset = 0;
  uint32_t space = 0;
  uint8_t* place = nullptr;
  if (GetWritePlace(offset, space)) {
    space = std::min(space, bytes) / m_nBlockAlign * m_nBlockAlign;
    place = space != 0 ? ZPlatform::BeginAudioPlayBufferWrite(m_pBuffer, offset, space) : nullptr;
  }
  if (place == nullptr) {
    m_mutex.Release();
    return nullptr;
  }
  m_nInPlaceBytes = space;
  *room = space;
  return place;
}

unsigned ZGLDirectSoundPlayer::EndWrite(unsigned written) {
  if (m_nInPlaceBytes == 0) {  // no place handed out: the lock is not ours
    return 0;
  }
  const uint32_t taken = std::min<uint32_t>(written, m_nInPlaceBytes) / m_nBlockAlign * m_nBlockAlign;
  m_nInPlaceBytes = 0;
  ZPlatform::EndAudioPlayBufferWrite(m_pBuffer, taken);
  m_halves[m_nWriteHalf].fill += taken;
  TurnFullHalf();
  m_mutex.Release();
  return taken;
}

int ZGLDirectSoundPlayer::Play(uint64_t flags) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  if (m_bStreaming) {
    return PlayStream();
  }
  if (m_bPlaying) {
    ZPlatform::StopAudioPlayBuffer(m_pBuffer);
  }
  m_bPlaying = m_bLooping = m_bPaused = false;
  m_bLooping = (flags & 1) != 0;
  if (ZPlatform::GetAudioPlayCursor(m_pBuffer) == 0) {
    ZPlatform::SetAudioPlayCursor(m_pBuffer, m_nBlockAlign);
  }
  if (!ZPlatform::PlayAudioPlayBuffer(m_pBuffer, m_bLooping)) {
    return 1;
  }
  m_bPlaying = true;
  m_nCycleBytes = 0;
  return 0;
}

int ZGLDirectSoundPlayer::Prefill() {
  // The listener runs under the engine-wide lock but not under ours.
  int held = SSystem::g_mutexGlobal != nullptr ? SSystem::g_mutexGlobal->ReleaseAllLocks() : 0;
  m_mutex.Wait(SSystem::WAIT_INFINITE);
  if (m_pListener != nullptr) {
    for (;;) {
      uint32_t before = m_halves[0].fill;
      m_mutex.Release();
      if (SSystem::g_mutexGlobal != nullptr) {
        SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
      }
      CallListener();
      if (SSystem::g_mutexGlobal != nullptr) {
        SSystem::g_mutexGlobal->Release();
      }
      m_mutex.Wait(SSystem::WAIT_INFINITE);
      if (m_pListener == nullptr || m_halves[0].fill <= before || m_halves[0].fill >= m_nHalfSize) {
        break;
      }
    }
  }
  m_mutex.Release();
  return held;
}

int ZGLDirectSoundPlayer::PlayStream() {
  if (m_bPlaying) {
    return 1;
  }
  StopServiceThread();
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
  }
  {
    DirectSoundLock lock(m_mutex);
    ResetHalves();
    m_bEnded = false;
    m_bPrefilling = true;
  }
  int held = Prefill();
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->RestoreLocks(held);
  }
  int result = 0;
  {
    DirectSoundLock lock(m_mutex);
    m_bPrefilling = false;
    m_bPlaying = m_bLooping = m_bPaused = false;
    ZPlatform::SetAudioPlayCursor(m_pBuffer, 0);
    m_nPlayingHalf = 0;
    // A sound that ended while it was prefilled is all there is: the server
    // is handed it and not the silence behind it, so that the stream stops
    // once it has been heard.
    const uint64_t endBytes = m_bEnded ? WrittenFromStart() : UINT64_MAX;
    if (ZPlatform::PlayAudioPlayBuffer(m_pBuffer, true, endBytes)) {
      m_bPlaying = true;
      m_nCycleBytes = 0;
    } else {
      result = 1;
    }
  }
  if (result == 0 && m_pListener != nullptr) {
    StartServiceThread();
  }
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Release();
  }
  return result;
}

int ZGLDirectSoundPlayer::Stop() {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  StopServiceThread();
  if (!m_bPlaying) {
    return 1;
  }
  ZPlatform::StopAudioPlayBuffer(m_pBuffer);
  DirectSoundLock lock(m_mutex);
  if (!m_bStreaming) {
    ZPlatform::SetAudioPlayCursor(m_pBuffer, 0);
  }
  m_nWriteHalf = 0;
  m_nPlayingHalf = -1;
  m_bPlaying = m_bPaused = m_bEnded = false;
  return 0;
}

int ZGLDirectSoundPlayer::Pause() {
  if (m_pBuffer == nullptr || !m_bPlaying || m_bPaused) {
    return 1;
  }
  StopServiceThread();
  {
    DirectSoundLock lock(m_mutex);
    int half = 0;
    uint32_t offset = 0;
    GetPlayCursor(half, offset);
    uint32_t position = static_cast<uint32_t>(half) * m_nHalfSize + offset;
    if (!m_bStreaming && (position == 0 || position >= ZPlatform::GetAudioPlayBufferSize(m_pBuffer))) {
      position = ZPlatform::GetAudioPlayBufferSize(m_pBuffer) - m_nBlockAlign;
    }
    m_nPausePosition = position;
  }
  ZPlatform::StopAudioPlayBuffer(m_pBuffer);
  m_bPaused = true;
  return 0;
}

int ZGLDirectSoundPlayer::Restart() {
  if (m_pBuffer == nullptr || !m_bPlaying || !m_bPaused) {
    return 1;
  }
  ZPlatform::SetAudioPlayCursor(m_pBuffer, m_nPausePosition);
  bool looping = m_bStreaming || m_bLooping;
  if (!ZPlatform::PlayAudioPlayBuffer(m_pBuffer, looping)) {
    return 1;
  }
  if (m_bStreaming && m_bEnded) {
    DirectSoundLock lock(m_mutex);
    ApplyEnd();
  }
  if (m_bStreaming && m_pListener != nullptr) {
    StartServiceThread();
  }
  m_bPaused = false;
  return 0;
}

int ZGLDirectSoundPlayer::GetVolume(float* pVolumes, unsigned count) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  float left = 1.0f;
  float right = 1.0f;
  zglVolumeFromDirectSound(m_nVolume, m_nPan, left, right);
  if (pVolumes != nullptr && count >= 1) {
    pVolumes[0] = left;
  }
  if (pVolumes != nullptr && count >= 2) {
    pVolumes[1] = right;
  }
  return 0;
}

int ZGLDirectSoundPlayer::SetVolume(const float* pVolumes, unsigned count) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  float left = 1.0f;
  float right = 1.0f;
  if (pVolumes != nullptr && count == 1) {
    left = right = pVolumes[0];
  } else if (pVolumes != nullptr && count >= 2) {
    left = pVolumes[0];
    right = pVolumes[1];
  }
  zglVolumeToDirectSound(left, right, m_nVolume, m_nPan);
  ApplyVolume();
  return 0;
}

bool ZGLDirectSoundPlayer::IsPlaying() {
  // A listener may stop the player from the service thread.
  DirectSoundLock lock(m_mutex);
  if (m_pBuffer == nullptr || !m_bPlaying) {
    return false;
  }
  return m_bPaused || m_bLooping || ZPlatform::IsAudioPlayBufferPlaying(m_pBuffer);
}

uint64_t ZGLDirectSoundPlayer::GetPlayingPosition() {
  DirectSoundLock lock(m_mutex);
  uint64_t bytes = 0;
  if (m_bPaused) {
    bytes = m_nPausePosition + m_nCycleBytes;
  } else {
    int half = 0;
    uint32_t offset = 0;
    if (GetPlayCursor(half, offset) != 0) {
      return 0;
    }
    bytes = uint64_t{static_cast<uint32_t>(half)} * m_nHalfSize + offset + m_nCycleBytes;
  }
  return m_nBlockAlign != 0 ? bytes / m_nBlockAlign : bytes;
}

int ZGLDirectSoundPlayer::SeekPosition(uint64_t position) {
  if (m_pBuffer == nullptr || m_bStreaming) {
    return 1;
  }
  DirectSoundLock lock(m_mutex);
  ZPlatform::SetAudioPlayCursor(m_pBuffer,
                                static_cast<uint32_t>(std::min<uint64_t>(position + m_nBlockAlign, UINT32_MAX)));
  return 0;
}

int ZGLDirectSoundPlayer::EndStream() {
  DirectSoundLock lock(m_mutex);
  if (m_bStreaming && m_pBuffer != nullptr && m_bPrefilling) {
    m_bEnded = true;  // applied as the stream starts
    return 0;
  }
  if (!m_bStreaming || m_pBuffer == nullptr || !m_bPlaying) {
    return 1;
  }
  m_bEnded = true;
  if (!m_bPaused) {
    ApplyEnd();
  }
  return 0;
}

// Under the lock, before a stream starts: the bytes written from the
// buffer's start on (the first half, then the second once it was turned to).
uint64_t ZGLDirectSoundPlayer::WrittenFromStart() const {
  return m_nWriteHalf == 0 ? m_halves[0].fill : uint64_t{m_nHalfSize} + m_halves[1].fill;
}

// Under the lock, while the stream plays: the buffer hands out what was
// written ahead of the write cursor and no more.
void ZGLDirectSoundPlayer::ApplyEnd() {
  int playingHalf = 0;
  uint32_t playOffset = 0;
  if (GetPlayCursor(playingHalf, playOffset) != 0) {
    return;
  }
  const uint32_t writeCursor = ZPlatform::GetAudioWriteCursor(m_pBuffer);
  const int writeCursorHalf = writeCursor >= m_nHalfSize ? 1 : 0;
  const uint32_t writeOffset = writeCursor - static_cast<uint32_t>(writeCursorHalf) * m_nHalfSize;
  const uint32_t fill = m_halves[m_nWriteHalf].fill;
  uint32_t count = 0;
  if (writeCursorHalf == m_nWriteHalf) {
    count = fill > writeOffset ? fill - writeOffset : 0;
  } else if (m_nPlayingHalf != m_nWriteHalf) {
    // The rest of the playing half, then what the other one holds.
    count = m_nHalfSize - writeOffset + fill;
  }  // else the write cursor has left the half being filled: all is handed
  ZPlatform::EndAudioPlayBuffer(m_pBuffer, writeCursor, count);
}

ZGLSoundPlayerListener* ZGLDirectSoundPlayer::SetListener(ZGLSoundPlayerListener* listener) {
  DirectSoundLock lock(m_mutex);
  ZGLSoundPlayerListener* previous = m_pListener;
  m_pListener = listener;
  return previous;
}

void ZGLDirectSoundPlayer::WaitForListenerCall() { SSystem::SCriticalSection::Scope wait(m_csListenerCall); }

void ZGLDirectSoundPlayer::CallListener() {
  // The listener is read again under the call lock: one replaced meanwhile
  // is not called, and its replacer's wait covers the whole call.
  SSystem::SCriticalSection::Scope call(m_csListenerCall);
  ZGLSoundPlayerListener* listener;
  {
    DirectSoundLock lock(m_mutex);
    listener = m_pListener;
  }
  if (listener != nullptr) {
    listener->OnStream(this);
  }
}

uint32_t ZGLDirectSoundPlayer::GetBufferCursor() const {
  return m_pBuffer != nullptr ? ZPlatform::GetAudioPlayCursor(m_pBuffer) : 0;
}

uint32_t ZGLDirectSoundPlayer::GetBufferBytes() const {
  return m_pBuffer != nullptr ? ZPlatform::GetAudioPlayBufferSize(m_pBuffer) : 0;
}

void ZGLDirectSoundPlayer::ServiceProcedure(void* data) {
  auto* self = static_cast<ZGLDirectSoundPlayer*>(data);
  t_pDirectSoundServiced = self;
  // Woken when the play cursor has entered another half (the listener can
  // refill the one it left), when the server is about to take what was not
  // written, and when an ended stream has played out, which the listener is
  // told once.
  for (;;) {
    self->m_evWake.Wait(SSystem::WAIT_INFINITE);
    self->m_evWake.ResetSignal();
    if (self->m_evStop.IsSignaled()) {
      break;
    }
    self->m_mutex.Wait(SSystem::WAIT_INFINITE);
    int half = 0;
    uint32_t offset = 0;
    const bool served = self->GetPlayCursor(half, offset) == 0;
    // An ended stream takes nothing more: its listener hears of it again
    // only once it has played out.
    const bool playedOut = served && self->m_bEnded && !ZPlatform::IsAudioPlayBufferPlaying(self->m_pBuffer);
    ZGLSoundPlayerListener* listener = served && (!self->m_bEnded || playedOut) ? self->m_pListener : nullptr;
    self->m_mutex.Release();
    if (listener != nullptr) {
      self->CallListener();
    }
    // A listener that played the stream again from this call keeps the
    // thread serving it.
    const bool restarted = self->m_bRestartedByListener;
    self->m_bRestartedByListener = false;
    if (playedOut && !restarted) {
      break;
    }
  }
  t_pDirectSoundServiced = nullptr;
  self->m_evEnded.SetSignal();
}

void ZGLDirectSoundPlayer::WakeService(void* data) { static_cast<ZGLDirectSoundPlayer*>(data)->m_evWake.SetSignal(); }

void ZGLDirectSoundPlayer::StartServiceThread() {
  if (m_bServiceRunning) {
    // A listener that stopped the stream from this thread (closed or
    // reopened its player) and plays it again: the thread, told to end,
    // carries on once the call has returned.
    if (t_pDirectSoundServiced == this) {
      m_evStop.ResetSignal();
      m_evWake.SetSignal();
      m_bRestartedByListener = true;
    }
    return;
  }
  m_evStop.Create(false);
  m_evEnded.Create(false);
  m_evWake.SetSignal();  // a first round at once
  m_pServiceThread = SSystem::SThread::BeginStockThread(&ServiceProcedure, this);
  m_bServiceRunning = m_pServiceThread != nullptr;
}

void ZGLDirectSoundPlayer::StopServiceThread() {
  if (!m_bServiceRunning) {
    return;
  }
  m_evStop.SetSignal();
  m_evWake.SetSignal();
  if (t_pDirectSoundServiced == this) {
    return;
  }
  m_evEnded.Wait(SSystem::WAIT_INFINITE);
  m_pServiceThread = nullptr;
  m_bServiceRunning = false;
}

}  // namespace ZorvikGL
