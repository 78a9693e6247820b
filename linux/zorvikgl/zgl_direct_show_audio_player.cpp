// The media sound player: libav decoding into a sound player stream.
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"

#include <algorithm>

#include "common/system/s_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "common/zorvikgl/zgl_media_path.h"
#include "linux/zorvikgl/zgl_direct_sound_player.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDirectShowAudioPlayer, "ZorvikGL::ZGLDirectShowAudioPlayer", ZGLAudioPlayerInterface)

namespace {

constexpr unsigned kDSAudioSharedRead = SSystem::modeRead | SSystem::shareRead;

}  // namespace

ZGLDirectShowAudioPlayer::ZGLDirectShowAudioPlayer() : m_pMutex(SSystem::g_mutexGlobal) {}

ZGLDirectShowAudioPlayer::~ZGLDirectShowAudioPlayer() {
  Close();
  m_evLoopStop.Close();
  m_loopThread.Close();
}

void ZGLDirectShowAudioPlayer::Lock() {
  if (SSystem::SSharableMutex* mutex = m_pMutex != nullptr ? m_pMutex : SSystem::g_mutexGlobal) {
    mutex->Wait(SSystem::WAIT_INFINITE);
  }
}

void ZGLDirectShowAudioPlayer::Unlock() {
  if (SSystem::SSharableMutex* mutex = m_pMutex != nullptr ? m_pMutex : SSystem::g_mutexGlobal) {
    mutex->Release();
  }
}

bool ZGLDirectShowAudioPlayer::LockUnlessStopping() {
  SSystem::SSharableMutex* mutex = m_pMutex != nullptr ? m_pMutex : SSystem::g_mutexGlobal;
  if (mutex == nullptr) {
    return true;
  }
  while (mutex->Wait(lockTryMs) != SSystem::WAIT_ACQUIRED) {
    if (m_evLoopStop.Wait(0) == SSystem::WAIT_ACQUIRED) {
      return false;
    }
  }
  return true;
}

void ZGLDirectShowAudioPlayer::SetSharedMutex(SSystem::SSharableMutex* mutex) { m_pMutex = mutex; }

int64_t ZGLDirectShowAudioPlayer::MsToFrames(int64_t ms) const {
  // Past this, a position is centuries long and the product could wrap.
  constexpr int64_t kLongestMs = int64_t{1} << 40;
  return std::clamp<int64_t>(ms, 0, kLongestMs) * m_stream.GetFormat().frequency / 1000;
}

uint64_t ZGLDirectShowAudioPlayer::FramesToMs(int64_t frames) const {
  const uint32_t rate = m_stream.GetFormat().frequency;
  return rate == 0 || frames <= 0 ? 0 : static_cast<uint64_t>(frames) * 1000 / rate;
}

int ZGLDirectShowAudioPlayer::Open(const char16_t* path, int64_t /*nFlags*/,
                                   SSystem::SEnvironmentInterface* environment) {
  Close();
  SSystem::SString native;
  if (zglResolveMediaPath(native, path, environment) != 0) {
    return 1;
  }
  SSystem::SFile* file = SSystem::SFile::NewOpenFile(native, kDSAudioSharedRead);
  if (file == nullptr) {
    return 1;
  }
  if (OpenSource(new ZGLDSFileSource(file, true)) != 0) {
    return 1;
  }
  Lock();
  m_strPath = native;
  Unlock();
  return 0;
}

int ZGLDirectShowAudioPlayer::OpenSource(ZGLDSFileSource* source) {
  Close();
  if (m_stream.Open(source) != 0) {
    delete source;
    return 1;
  }
  if (m_output.Open(&m_stream.GetFormat()) != 0 || m_output.PrepareStream(0) != 0) {
    m_output.Close();
    m_stream.Close();  // with the source
    return 1;
  }
  m_output.SetListener(this);
  m_stream.StartThread();
  Lock();
  m_nVolume = m_nPan = 0;
  m_nPlayBase = 0;
  ApplyOutputVolume();
  ApplyStopFrame();
  Unlock();
  return 0;
}

int ZGLDirectShowAudioPlayer::Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) {
  auto* disk = vkl_cast<SSystem::SFile>(static_cast<SSystem::SFileOpener*>(file));
  if (disk == nullptr) {
    return 1;
  }
  const SSystem::SString path = disk->GetPath();
  const int result = Open(path, nFlags, nullptr);
  // Only a file that was opened is let go: a caller trying another player
  // after a failure still holds it.
  if (result == 0 && ownsFile) {
    delete file;
  }
  return result;
}

ZGLAudioPlayerInterface* ZGLDirectShowAudioPlayer::ClonePlayer() {
  auto* clone = new ZGLDirectShowAudioPlayer;
  clone->SetSharedMutex(m_pMutex);
  if (!m_strPath.IsEmpty()) {
    clone->Open(m_strPath, 0, nullptr);
  }
  return clone;
}

int ZGLDirectShowAudioPlayer::Close() {
  EndLoopService();
  Lock();
  HaltOutputAt(0);
  // The loop values stay for the next file.
  m_bPlaying = m_bPaused = false;
  m_strPath.Empty();
  Unlock();
  m_output.Close();
  m_output.SetListener(nullptr);
  m_stream.Close();
  return 0;
}

int ZGLDirectShowAudioPlayer::StartOutput() {
  if (m_bOutputRunning) {
    return 0;
  }
  m_stream.WaitForData(startWaitMs);
  {
    SSystem::SCriticalSection::Scope position(m_positionLock);
    m_nPlayBase = m_stream.GetFedFrame();
  }
  // Never under the position lock: starting the output lets go of the
  // engine's lock for a while, and a holder of that lock may ask for the
  // position meanwhile.
  if (m_output.Play(0) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope position(m_positionLock);
  m_bOutputRunning = true;
  return 0;
}

void ZGLDirectShowAudioPlayer::HaltOutputAt(int64_t frame) {
  bool running = false;
  {
    SSystem::SCriticalSection::Scope position(m_positionLock);
    running = m_bOutputRunning.exchange(false);
    m_nPlayBase = frame;
  }
  if (running) {
    m_output.Stop();
  }
}

void ZGLDirectShowAudioPlayer::StopOutput() {
  if (!m_bOutputRunning) {
    return;
  }
  const int64_t frame = CurrentFrame();
  HaltOutputAt(frame);
  // What the output held beyond what was heard is gone with it.
  m_stream.Seek(frame);
}

int64_t ZGLDirectShowAudioPlayer::CurrentFrame() {
  SSystem::SCriticalSection::Scope position(m_positionLock);
  const int64_t base = m_nPlayBase;
  if (!m_bOutputRunning) {
    return base;
  }
  const auto played = static_cast<int64_t>(m_output.GetPlayingPosition());
  return base + std::clamp<int64_t>(m_stream.GetFedFrame() - base, 0, played);
}

bool ZGLDirectShowAudioPlayer::ReachedEnd() {
  if (!m_bOutputRunning || m_bPaused || !m_stream.IsDrained()) {
    return false;
  }
  return static_cast<int64_t>(m_output.GetPlayingPosition()) >= m_stream.GetFedFrame() - m_nPlayBase;
}

int ZGLDirectShowAudioPlayer::Play(int64_t /*nFlags*/) {
  if (!IsOpen()) {
    return 1;
  }
  Lock();
  const bool loop = m_bLoop;
  Unlock();
  if (loop) {
    StartLoopService();
  }
  Lock();
  int result = 0;
  if (m_bOutputRunning && m_bPaused) {
    result = m_output.Restart();
  } else {
    result = StartOutput();
  }
  if (result == 0) {
    m_bPlaying = true;
    m_bPaused = false;
  }
  Unlock();
  return result;
}

int ZGLDirectShowAudioPlayer::Stop() {
  if (!IsOpen()) {
    return 1;
  }
  Lock();
  StopOutput();
  m_bPlaying = false;
  Unlock();
  return 0;
}

void ZGLDirectShowAudioPlayer::ApplyStopFrame() {
  m_stream.SetStopFrame(m_bLoop && m_nLoopEnd > 0 ? MsToFrames(m_nLoopEnd) : ZGLDSAudioStream::noStopFrame);
}

int ZGLDirectShowAudioPlayer::SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) {
  Lock();
  m_bLoop = loop;
  m_nLoopStart = nLoopStart;
  m_nLoopEnd = nLoopEnd;
  ApplyStopFrame();
  const bool serve = loop && m_bPlaying;
  Unlock();
  if (serve) {
    StartLoopService();
  }
  return 0;
}

int ZGLDirectShowAudioPlayer::Pause() {
  if (!IsOpen()) {
    return 1;
  }
  Lock();
  if (m_bOutputRunning && !m_bPaused) {
    m_output.Pause();
  }
  m_bPaused = true;
  Unlock();
  return 0;
}

int ZGLDirectShowAudioPlayer::Restart() {
  if (!IsOpen()) {
    return 1;
  }
  Lock();
  const int result = m_bOutputRunning ? (m_bPaused ? m_output.Restart() : 0) : StartOutput();
  m_bPaused = false;
  Unlock();
  return result;
}

void ZGLDirectShowAudioPlayer::ApplyOutputVolume() {
  const unsigned channels = m_stream.GetFormat().channels;
  if (channels == 0) {
    return;
  }
  float left = 1.0f;
  float right = 1.0f;
  float gains[ZGLDSAudioStream::maxChannels];
  if (channels == 1) {
    zglVolumeFromDirectSound(m_nVolume, 0, left, right);
    gains[0] = left;
  } else {
    zglVolumeFromDirectSound(m_nVolume, m_nPan, left, right);
    std::fill_n(gains, channels, (left + right) / 2);
    gains[0] = left;
    gains[1] = right;
  }
  m_output.SetVolume(gains, channels);
}

int ZGLDirectShowAudioPlayer::GetVolume(float* pVolumes, unsigned count) {
  if (!IsOpen()) {
    return 1;
  }
  float left = 1.0f;
  float right = 1.0f;
  Lock();
  zglVolumeFromDirectSound(m_nVolume, m_nPan, left, right);
  Unlock();
  if (count >= 1) {
    pVolumes[0] = left;
  }
  if (count > 1) {
    pVolumes[1] = right;
  }
  return 0;
}

int ZGLDirectShowAudioPlayer::SetVolume(const float* pVolumes, unsigned count) {
  if (!IsOpen()) {
    return 1;
  }
  const float left = count == 0 ? 1.0f : pVolumes[0];
  const float right = count == 0 ? 1.0f : count == 1 ? pVolumes[0] : pVolumes[1];
  int32_t volume = 0;
  int32_t pan = 0;
  zglVolumeToDirectSound(left, right, volume, pan);
  Lock();
  m_nVolume = volume;
  m_nPan = pan;
  ApplyOutputVolume();
  Unlock();
  return 0;
}

void ZGLDirectShowAudioPlayer::EndWithoutLoop() {
  Stop();
  SeekPosition(0);
}

bool ZGLDirectShowAudioPlayer::IsPlaying() {
  if (!m_bPlaying) {
    return false;
  }
  Lock();
  const bool ended = m_bPlaying && !m_bLoop && ReachedEnd();
  Unlock();
  if (ended) {
    EndWithoutLoop();
    return false;
  }
  return m_bPlaying;
}

bool ZGLDirectShowAudioPlayer::IsPaused() { return m_bPaused; }

// Without the player lock, which a start of the output holds while it waits
// for sound: a clock reading must not wait that long.
bool ZGLDirectShowAudioPlayer::IsSounding() { return m_bOutputRunning && !m_bPaused && !ReachedEnd(); }

uint64_t ZGLDirectShowAudioPlayer::GetTotalLength() { return FramesToMs(m_stream.GetTotalFrames()); }

uint64_t ZGLDirectShowAudioPlayer::GetPosition() { return IsOpen() ? FramesToMs(CurrentFrame()) : 0; }

int ZGLDirectShowAudioPlayer::SeekPosition(int64_t nPosition) {
  if (!IsOpen()) {
    return 0;
  }
  Lock();
  const int64_t frame = MsToFrames(nPosition);
  const bool restart = m_bOutputRunning && !m_bPaused;
  HaltOutputAt(frame);
  m_stream.Seek(frame);
  const int result = restart ? StartOutput() : 0;
  Unlock();
  return result;
}

void ZGLDirectShowAudioPlayer::OnStream(ZGLSoundPlayerInterface* player) { m_stream.Feed(*player); }

void ZGLDirectShowAudioPlayer::StartLoopService() {
  SSystem::SCriticalSection::Scope scope(m_loopLock);
  if (m_bLoopServiceRunning) {
    if (m_loopThread.Wait(0) != SSystem::WAIT_ACQUIRED) {
      return;  // still serving
    }
    m_loopThread.Close();
    m_evLoopStop.Close();
    m_bLoopServiceRunning = false;
  }
  m_evLoopStop.Create(false);
  m_bLoopServiceRunning = m_loopThread.Begin(this) == 0;
}

void ZGLDirectShowAudioPlayer::EndLoopService() {
  SSystem::SCriticalSection::Scope scope(m_loopLock);
  if (!m_bLoopServiceRunning) {
    return;
  }
  m_evLoopStop.SetSignal();
  m_loopThread.Wait(SSystem::WAIT_INFINITE);
  m_loopThread.Close();
  m_evLoopStop.Close();
  m_bLoopServiceRunning = false;
}

bool ZGLDirectShowAudioPlayer::IsLoopServiceRunning() {
  SSystem::SCriticalSection::Scope scope(m_loopLock);
  return m_bLoopServiceRunning && m_loopThread.Wait(0) != SSystem::WAIT_ACQUIRED;
}

void ZGLDirectShowAudioPlayer::Run() {
  while (m_evLoopStop.Wait(loopServiceMs) == SSystem::WAIT_TIMEOUT) {
    if (ServiceLoopStep()) {
      return;
    }
  }
}

bool ZGLDirectShowAudioPlayer::ServiceLoopStep() {
  if (!LockUnlessStopping()) {
    return true;
  }
  bool reached = m_bPlaying && ReachedEnd();
  if (!reached && m_bPlaying && !m_bPaused && m_bLoop && m_nLoopEnd > 0) {
    reached = static_cast<int64_t>(GetPosition()) >= m_nLoopEnd - 1;
  }
  if (!reached) {
    Unlock();
    return false;
  }
  OnLoopPoint();
  if (!m_bLoop) {
    Unlock();
    EndWithoutLoop();
    return true;
  }
  SeekPosition(std::max<int64_t>(m_nLoopStart, 0));
  Unlock();
  return false;
}

}  // namespace ZorvikGL
