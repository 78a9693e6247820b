// ZorvikGL::ZGLQVDMediaPlayer.
#include "common/codec/zgl_qvd_media_player.h"

#include <algorithm>
#include <cstring>

#include "common/codec/zgl_qvd_media_input_stream.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace ZorvikGL {

// Plays a movie with its sound on a thread of its own. Open and Create lead to OpenDecoder; Play
// and Restart start the thread, and Stop, Pause and SeekPosition end it through m_stopEvent. Its
// Run loop steps the frames by the clock, notifies the listener and has the view repainted.
// Decoded sound goes into m_soundBuffer and on to the sound player, either as it is pushed or
// through OnStream. The drawing mutex guards that queue; a method that needs both takes it before
// m_lock, which guards the frame position and the settings.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLQVDMediaPlayer, "ZorvikGL::ZGLQVDMediaPlayer", ZGLMediaPlayerInterface)

namespace {

// The drawing mutex is tried this long between looks at the stop event.
constexpr int64_t kQVDMutexTryMs = 10;
// Open flags of the movie file: read, others may read too.
constexpr unsigned kQVDOpenFlags = SSystem::modeRead | SSystem::shareRead;

}  // namespace

// ---- SoundStreamBuffer ----

ZGLQVDMediaPlayer::SoundStreamBuffer::~SoundStreamBuffer() = default;

// Copies the bytes, so the caller may reuse its buffer at once. The caller holds the drawing
// mutex.
void ZGLQVDMediaPlayer::SoundStreamBuffer::Append(const void* pBytes, unsigned nBytes) {
  auto* pBlock = new Block;
  pBlock->bytes.SetLength(nBytes);
  std::memcpy(pBlock->bytes.GetData(), pBytes, nBytes);
  m_blocks.Add(pBlock);
}

// Writes the blocks oldest first until the player takes less than it is offered. nRead remembers
// the place inside a block: if 1500 of 4000 bytes are taken, the next call offers the other 2500.
// Callers hold the drawing mutex.
void ZGLQVDMediaPlayer::SoundStreamBuffer::Feed(ZGLSoundPlayerInterface& player) {
  while (m_blocks.GetLength() != 0) {
    Block& block = *m_blocks[0];
    const unsigned nLeft = block.bytes.GetLength() - block.nRead;
    // An empty block is not offered; it counts as finished and is removed, so it cannot hold up
    // the queue.
    const unsigned nTaken = nLeft != 0 ? player.Write(block.bytes.GetData() + block.nRead, nLeft) : 0;
    block.nRead += std::min(nTaken, nLeft);
    if (block.nRead < block.bytes.GetLength()) {
      return;
    }
    m_blocks.RemoveBetween(0, 1);
  }
}

void ZGLQVDMediaPlayer::SoundStreamBuffer::RemoveAll() { m_blocks.RemoveAll(); }

void ZGLQVDMediaPlayer::SoundStreamBuffer::OnStream(ZGLSoundPlayerInterface* player) {
  if (player == nullptr) {
    return;
  }
  // The same mutex as in PushSoundData, so no block is added or removed while Feed walks the
  // queue.
  SSystem::SSharableMutex& mutex = m_owner.DrawingMutex();
  mutex.Wait(SSystem::WAIT_INFINITE);
  Feed(*player);
  mutex.Release();
}

// ---- the player ----

ZGLQVDMediaPlayer::ZGLQVDMediaPlayer() : m_soundBuffer(*this) {}

SSystem::SSharableMutex& ZGLQVDMediaPlayer::DrawingMutex() {
  // Before the engine starts there is no engine-wide mutex: the player's own
  // serves.
  if (m_pDrawingMutex != nullptr) {
    return *m_pDrawingMutex;
  }
  return SSystem::g_mutexGlobal != nullptr ? *SSystem::g_mutexGlobal : m_ownMutex;
}

ZGLQVDMediaPlayer::~ZGLQVDMediaPlayer() { Close(); }

uint64_t ZGLQVDMediaPlayer::DefaultClock() { return SSystem::CurrentMilliSec(); }

void ZGLQVDMediaPlayer::SetClock(MilliSecondClock clock, void* context) {
  m_pfnClock = clock;
  m_pClockContext = context;
}

// DrawingMutex chooses afresh at each call, so the setting must not change between a Wait and its
// Release, or a different mutex would be released.
void ZGLQVDMediaPlayer::SetDrawingMutex(SSystem::SSharableMutex* mutex) { m_pDrawingMutex = mutex; }

int ZGLQVDMediaPlayer::Open(const char16_t* path, int64_t, SSystem::SEnvironmentInterface* environment) {
  if (path == nullptr) {
    return 1;
  }
  if (environment == nullptr) {
    environment = SSystem::GetDefaultEnvironment();
  }
  SSystem::SFileInterface* file = nullptr;
  // Three sources are tried in turn, each only when those before gave no file: the environment,
  // the URL opener, then a plain file.
  if (environment != nullptr && SSystem::g_fileResolver.pfnOpenFile != nullptr) {
    file = SSystem::g_fileResolver.pfnOpenFile(environment, path, kQVDOpenFlags);
  }
  if (file == nullptr && SSystem::g_fileResolver.pURLOpener != nullptr) {
    file = SSystem::g_fileResolver.pURLOpener->OpenFile(path, kQVDOpenFlags);
  }
  if (file == nullptr) {
    file = SSystem::SFile::NewOpenFile(path, kQVDOpenFlags);
  }
  if (file == nullptr) {
    return 1;
  }
  if (OpenDecoder(file, true) != 0) {
    delete file;
    return 1;
  }
  return 0;
}

int ZGLQVDMediaPlayer::Create(SSystem::SFileInterface* file, bool ownsFile, int64_t) {
  return OpenDecoder(file, ownsFile);
}

int ZGLQVDMediaPlayer::OpenDecoder(SSystem::SFileInterface* file, bool owned) {
  // Comes before the null check, so even a call without a file leaves the player closed.
  Close();
  if (file == nullptr) {
    return 1;
  }
  if (ZGLMovieFilePlayer::Open(file, owned) != 0) {
    return 1;
  }
  // DuplicateFile later reaches the open file through this reference.
  m_file.Attach(file);
  m_nState = stateStopped;
  return 0;
}

// Gives an independent file for a second decoder, or null when the file is gone, is no
// SFileInterface or cannot be duplicated. The caller owns the result.
SSystem::SFileInterface* ZGLQVDMediaPlayer::DuplicateFile() {
  SSystem::SObject* pTarget = m_file.GetTarget();
  auto* pFile = static_cast<SSystem::SFileInterface*>(
      pTarget != nullptr ? pTarget->DynamicCast(&SSystem::SFileInterface::m_RuntimeClass) : nullptr);
  SSystem::SFileInterface* pCopy = pFile != nullptr ? pFile->Duplicate() : nullptr;
  if (pCopy != nullptr) {
    // The new decoder has to begin at the header, wherever the copy stands.
    pCopy->Seek(0, SSystem::SFileInterface::SeekBegin);
  }
  return pCopy;
}

// The clone decodes its own copy of the file and starts out stopped. It takes over the drawing
// mutex, but not the view, the listener, the loop settings or the position.
ZGLAudioPlayerInterface* ZGLQVDMediaPlayer::ClonePlayer() {
  SSystem::SFileInterface* pCopy = DuplicateFile();
  if (pCopy == nullptr) {
    return nullptr;
  }
  auto* pClone = new ZGLQVDMediaPlayer;
  pClone->SetDrawingMutex(&DrawingMutex());
  if (pClone->OpenDecoder(pCopy, true) != 0) {
    delete pCopy;
    delete pClone;
    return nullptr;
  }
  return pClone;
}

// Created at the first request and then shared, so the audio and video interfaces work on one
// reader and one position. After a failure the next request tries again.
ZGLQVDMediaInputStream* ZGLQVDMediaPlayer::InputStream() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  if (m_pInputStream == nullptr && IsOpen()) {
    SSystem::SFileInterface* pCopy = DuplicateFile();
    auto* pStream = new ZGLQVDMediaInputStream;
    // Open owns the copy from here even when it fails, so only the stream is deleted below.
    if (pCopy != nullptr && pStream->Open(pCopy) == 0) {
      m_pInputStream = pStream;
    } else {
      delete pStream;
    }
  }
  return m_pInputStream;
}

ZGLAudioInputStream* ZGLQVDMediaPlayer::GetAudioInputStream() { return InputStream(); }

ZGLVideoInputStream* ZGLQVDMediaPlayer::GetVideoInputStream() { return InputStream(); }

// The thread ends before the decoder closes, because Run works on the decoder. The input stream is
// deleted too, so pointers from GetAudioInputStream and GetVideoInputStream end their life here.
int ZGLQVDMediaPlayer::Close() {
  if (m_nState == statePlaying || m_nState == statePaused) {
    Stop();
  }
  if (IsOpen()) {
    ZGLMovieFilePlayer::Close();
  }
  m_nState = stateClosed;
  m_file.Detach();
  delete m_pInputStream;
  m_pInputStream = nullptr;
  return 0;
}

int ZGLQVDMediaPlayer::StartThread() {
  if (m_bRunning) {
    return 0;
  }
  // The event must exist before the thread does, since Run may look at it right away.
  m_stopEvent.Create(false);
  if (m_thread.Begin(this) != 0) {
    m_stopEvent.Close();
    return 1;
  }
  // Stays true until StopThread, even when the thread has finished by itself at the end of the
  // movie.
  m_bRunning = true;
  return 0;
}

// The caller must hold neither m_lock nor the drawing mutex, since Run may need both to reach its
// end. It must not be called from the playing thread, for example inside a notification: that
// thread would wait for itself.
void ZGLQVDMediaPlayer::StopThread() {
  if (!m_bRunning) {
    return;
  }
  m_stopEvent.SetSignal();
  m_thread.Wait(SSystem::WAIT_INFINITE);
  m_thread.Close();
  m_stopEvent.Close();
  m_bRunning = false;
}

int ZGLQVDMediaPlayer::Play(int64_t) {
  // A movie that ran to its end is still in statePlaying, so Stop has to come before the next
  // Play.
  if (m_nState != stateStopped) {
    return 1;
  }
  m_nState = statePlaying;
  if (StartThread() != 0) {
    m_nState = stateStopped;
    return 1;
  }
  return 0;
}

int ZGLQVDMediaPlayer::Stop() {
  if (m_nState != statePlaying && m_nState != statePaused) {
    return 1;
  }
  StopThread();
  m_nState = stateStopped;
  return 0;
}

// Run reads these values under m_lock in each round, so a change also reaches a movie that is
// playing. A negative end frame loops at the movie's end only; a negative rewind frame counts as
// 0.
int ZGLQVDMediaPlayer::SetLoop(bool loop, int64_t nRewindFrame, int64_t nEndFrame) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  m_bLooping = loop;
  m_nRewindFrame = nRewindFrame;
  m_nEndFrame = nEndFrame;
  return 0;
}

// Pause and Stop both end the thread and leave the decoder at its current frame. They differ in
// the state, which decides whether Restart or Play may follow.
int ZGLQVDMediaPlayer::Pause() {
  if (m_nState != statePlaying) {
    return 1;
  }
  StopThread();
  m_nState = statePaused;
  return 0;
}

int ZGLQVDMediaPlayer::Restart() {
  if (m_nState != statePaused) {
    return 1;
  }
  m_nState = statePlaying;
  if (StartThread() != 0) {
    m_nState = statePaused;
    return 1;
  }
  return 0;
}

int ZGLQVDMediaPlayer::GetVolume(float* pVolumes, unsigned count) { return m_soundPlayer.GetVolume(pVolumes, count); }

int ZGLQVDMediaPlayer::SetVolume(const float* pVolumes, unsigned count) {
  return m_soundPlayer.SetVolume(pVolumes, count);
}

// A paused movie counts as playing. Otherwise a zero wait that times out shows that the thread is
// still alive, so the answer turns false at the movie's end although the state does not change.
bool ZGLQVDMediaPlayer::IsPlaying() {
  if (m_nState == statePaused) {
    return true;
  }
  return m_nState == statePlaying && m_bRunning && m_thread.Wait(0) == SSystem::WAIT_TIMEOUT;
}

bool ZGLQVDMediaPlayer::IsPaused() { return m_nState == statePaused; }

uint64_t ZGLQVDMediaPlayer::GetTotalLength() { return IsOpen() ? GetTotalTime() : 0; }

uint64_t ZGLQVDMediaPlayer::GetPosition() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  return IsOpen() ? static_cast<uint64_t>(std::max<int64_t>(GetFrameTime(GetCurrentFrame()), 0)) : 0;
}

int64_t ZGLQVDMediaPlayer::PositionToFrame(int64_t nPosition) const {
  const uint32_t nTotal = GetTotalTime();
  // Position 2500 in a movie of 10000 ms and 300 frames gives frame 75; a total time of 0 gives
  // frame 0.
  return nTotal != 0 ? std::max<int64_t>(nPosition, 0) * GetFrameCount() / nTotal : 0;
}

int ZGLQVDMediaPlayer::SeekPosition(int64_t nPosition) {
  if (!IsOpen()) {
    return 1;
  }
  const bool bPlaying = m_nState == statePlaying;
  if (bPlaying) {
    // The thread is started again after the seek, so that Run measures its time from the new
    // frame.
    StopThread();
  }
  // The drawing mutex comes before m_lock, as in Run; the opposite order could leave the two
  // threads waiting for each other.
  DrawingMutex().Wait(SSystem::WAIT_INFINITE);
  m_lock.Lock();
  const int nResult = SeekFrame(PositionToFrame(nPosition));
  m_lock.Unlock();
  DrawingMutex().Release();
  if (bPlaying) {
    StartThread();
  }
  return nResult;
}

int ZGLQVDMediaPlayer::GetVideoSize(ZGLSize* sizeVideo) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  ZGLSmartImage* pImage = GetCurrentFrameImage();
  ZGLImageInfo info{};
  if (sizeVideo == nullptr || pImage == nullptr || pImage->GetImageInfo(&info) != 0) {
    return 1;
  }
  sizeVideo->w = info.width;
  sizeVideo->h = info.height;
  return 0;
}

// Only stores the settings; the playing thread picks up the window and flags in DrawToView. A null
// rectangle is kept as all zeros.
int ZGLQVDMediaPlayer::SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo, unsigned nPaintFlags,
                                    unsigned nTransparency) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  m_pViewWindow = window;
  m_viewRect = rectVideo != nullptr ? *rectVideo : ZGLImageRect{0, 0, 0, 0};
  m_nViewFlags = nPaintFlags;
  m_nViewValue = nTransparency;
  return 0;
}

int ZGLQVDMediaPlayer::DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst, unsigned nPaintFlags,
                                 unsigned nTransparency) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  ZGLSmartImage* pImage = GetCurrentFrameImage();
  ZGLImageInfo info{};
  if (context == nullptr || rectDst == nullptr || pImage == nullptr || pImage->GetImageInfo(&info) != 0 ||
      info.width <= 0 || info.height <= 0) {
    return 1;
  }
  // Width and height scale separately, so the picture fills the rectangle without keeping its
  // proportions: 640 x 480 drawn into 1280 x 720 gives factors of 2 and 1.5.
  const ZGLAffine affine = {static_cast<float>(rectDst->w) / static_cast<float>(info.width), 0.0f, 0.0f,
                            static_cast<float>(rectDst->h) / static_cast<float>(info.height),
                            static_cast<float>(rectDst->x), static_cast<float>(rectDst->y)};
  ZGLPaintParam param{};
  param.nFlags = nPaintFlags;
  param.nTransparency = nTransparency;
  param.pAffine = &affine;
  return context->DrawImage(&param, pImage, nullptr);
}

// Run copies the pointer under m_lock but calls NotifyFrameUpdate after releasing it, so the
// previous listener may still get a call and must not be deleted at once during playback.
ZGLMediaPlayerFrameNotification* ZGLQVDMediaPlayer::SetNotificationListener(ZGLMediaPlayerFrameNotification* listener) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  ZGLMediaPlayerFrameNotification* pPrevious = m_pListener;
  m_pListener = listener;
  return pPrevious;
}

// ---- sound ----

int ZGLQVDMediaPlayer::OpenSoundStream(unsigned nChannels, unsigned nFrequency, unsigned nBitsPerSample) {
  const ZGLSoundFormat format = {formatSoundLinearPCM, nFrequency, nChannels, nBitsPerSample};
  if (m_soundPlayer.Open(&format) != 0 || m_soundPlayer.PrepareStream(0) != 0) {
    // 0 tells the movie reader that the sound cannot be played, 1 that it is taken.
    return 0;
  }
  m_soundPlayer.SetListener(&m_soundBuffer);
  return 1;
}

void ZGLQVDMediaPlayer::CloseSoundStream() {
  m_soundPlayer.Close();
  DrawingMutex().Wait(SSystem::WAIT_INFINITE);
  m_soundBuffer.RemoveAll();
  DrawingMutex().Release();
}

void ZGLQVDMediaPlayer::PushSoundData(const void* pBytes, unsigned nBytes) {
  DrawingMutex().Wait(SSystem::WAIT_INFINITE);
  // Queued first and fed afterwards, so new bytes never overtake older ones still waiting. While
  // no sound is playing they just collect.
  m_soundBuffer.Append(pBytes, nBytes);
  if (IsSoundPlaying()) {
    m_soundBuffer.Feed(m_soundPlayer);
  }
  DrawingMutex().Release();
}

// Run calls this with the drawing mutex held and, when looping, with m_lock held too, so both must
// let their holder take them again.
void ZGLQVDMediaPlayer::BeginSoundPlayback() {
  if (!IsSoundEnabled() || DrawingMutex().Wait(SSystem::WAIT_INFINITE) != SSystem::WAIT_ACQUIRED) {
    return;
  }
  m_lock.Lock();
  // Emptied before the player starts, so no sound from an earlier position is heard.
  m_soundBuffer.RemoveAll();
  m_soundPlayer.Play(0);
  ZGLMovieFilePlayer::BeginSoundPlayback();
  m_lock.Unlock();
  DrawingMutex().Release();
}

void ZGLQVDMediaPlayer::EndSoundPlayback() {
  if (!IsSoundEnabled()) {
    return;
  }
  DrawingMutex().Wait(SSystem::WAIT_INFINITE);
  m_soundPlayer.Stop();
  ZGLMovieFilePlayer::EndSoundPlayback();
  // Emptied last, so blocks that arrived up to this point go as well.
  m_soundBuffer.RemoveAll();
  DrawingMutex().Release();
}

// ---- the thread ----

bool ZGLQVDMediaPlayer::TakeDrawingMutex() {
  while (DrawingMutex().Wait(kQVDMutexTryMs) != SSystem::WAIT_ACQUIRED) {
    if (m_stopEvent.Wait(0) == SSystem::WAIT_ACQUIRED) {
      // On false the mutex is not held, so the caller must not release it.
      return false;
    }
  }
  return true;
}

void ZGLQVDMediaPlayer::ReleaseDrawingMutex() { DrawingMutex().Release(); }

void ZGLQVDMediaPlayer::DrawToView() {
  // The window's render context becomes a paint context with the window
  // layer's renderers; until then a view is repainted by its own update
  // requests only.
  m_lock.Lock();
  // Copied under m_lock, which is released before the window is called.
  ZGLAbstractWindow* pWindow = m_pViewWindow;
  const unsigned nFlags = m_nViewFlags;
  m_lock.Unlock();
  if (pWindow == nullptr || (nFlags & 3) == 0) {
    return;
  }
  // Flag 1 posts an update under the drawing mutex, and flag 2 calls UpdateWindow without it; with
  // both, the post comes first.
  if ((nFlags & 1) != 0 && TakeDrawingMutex()) {
    pWindow->PostUpdate(nullptr);
    ReleaseDrawingMutex();
  }
  if ((nFlags & 2) != 0) {
    pWindow->UpdateWindow(nullptr);
  }
}

void ZGLQVDMediaPlayer::Run() {
  // The drawing mutex is taken in tries that look at the stop event, then
  // held from the start of the sound into the first frame's step.
  if (!TakeDrawingMutex()) {
    return;
  }
  BeginSoundPlayback();
  m_lock.Lock();
  // The clock time at which frame 0 would have been due. Starting at a frame of time 2000 with the
  // clock at 50000 gives 48000, so the elapsed time begins at 2000 and playback goes on from
  // there.
  uint64_t nOrigin = Now() - static_cast<uint64_t>(GetFrameTime(GetCurrentFrame()));
  m_lock.Unlock();
  int64_t k = 0;
  for (;;) {
    m_lock.Lock();
    const int64_t nCount = GetFrameCount();
    const bool bAtEnd = GetCurrentFrame() + k + 1 >= nCount;
    if (bAtEnd) {
      // Cuts the step so that it lands on the last frame: with 100 frames, frame 97 current and k
      // = 5, k becomes 1 and the step leads to 99. At frame 99 it becomes -1, and no step is made.
      k = nCount - GetCurrentFrame() - 2;
    }
    // The end frame itself is not shown when looping: an end of 50 rewinds instead of stepping
    // from 49 to 50. Without looping it has no effect.
    const bool bLoopEnd = bAtEnd || (m_nEndFrame >= 0 && GetCurrentFrame() + k + 1 >= m_nEndFrame);
    ZGLMediaPlayerFrameNotification* pListener = m_pListener;
    if (m_bLooping && bLoopEnd) {
      if (pListener != nullptr) {
        pListener->NotifyEndOfDuration(this);
      }
      EndSoundPlayback();
      SeekFrame(m_nRewindFrame > 0 ? m_nRewindFrame : 0);
      BeginSoundPlayback();
      // Measured anew after the rewind; with the old origin the time of the finished pass would
      // count, and the frames would seem far behind.
      nOrigin = Now() - static_cast<uint64_t>(GetFrameTime(GetCurrentFrame()));
    } else {
      if (k >= 0) {
        // Passes over k frames and makes the one after them current, so k = 0 is the normal single
        // step.
        ProceedFrames(k);
      }
      if (bAtEnd) {
        if (pListener != nullptr) {
          pListener->NotifyEndOfDuration(this);
        }
        // Both locks are given back before leaving, as on the other ways out of the loop;
        // EndSoundPlayback below takes the mutex for itself.
        m_lock.Unlock();
        ReleaseDrawingMutex();
        break;
      }
    }
    const auto nElapsed = static_cast<int64_t>(Now() - nOrigin);
    const uint32_t nTotal = GetTotalTime();
    // The frame the clock asks for: 2000 ms into a movie of 10000 ms and 300 frames it is frame
    // 60.
    const int64_t nDue = nTotal != 0 ? nElapsed * nCount / nTotal : 0;
    const int64_t d = nDue - GetCurrentFrame();
    k = 0;
    if (d > 0 && !IsLossless()) {
      const int64_t c = GetPendingBidirectional();
      // When late, frames are passed over only up to the c pending bidirectional ones. With c = 2,
      // being 5 behind gives k = 2 and being 1 behind gives k = 0. A lossless movie steps through
      // every frame.
      k = d >= c ? c : d - 1;
    }
    // The new frame is decoded ahead and announced after this wait: due at 2000 with 1970 elapsed,
    // it waits 29 ms. The minimum of 1 leaves the locks free for a moment even when playback is
    // late.
    const int64_t nWait = std::max<int64_t>(GetFrameTime(GetCurrentFrame()) - nElapsed - 1, 1);
    m_lock.Unlock();
    ReleaseDrawingMutex();
    if (m_stopEvent.Wait(nWait) == SSystem::WAIT_ACQUIRED) {
      break;
    }
    m_lock.Lock();
    // Read again, because the listener may have been replaced during the wait.
    pListener = m_pListener;
    m_lock.Unlock();
    if (pListener != nullptr && TakeDrawingMutex()) {
      pListener->NotifyFrameUpdate(this);
      ReleaseDrawingMutex();
    }
    DrawToView();
    // Held on into the next round, where the frame step and the sound restart rely on it.
    if (!TakeDrawingMutex()) {
      break;
    }
  }
  EndSoundPlayback();
}

}  // namespace ZorvikGL
