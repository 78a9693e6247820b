// The render media player: libav pictures shown at their times in the
// frame image.
#include "linux/zorvikgl/zgl_ds_render_media_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/system/s_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "common/zorvikgl/zgl_media_path.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_windows_avi_reader.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"
#include "linux/zorvikgl/zgl_ds_render_timing.h"
#include "linux/zorvikgl/zgl_ds_video_stream.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDSRenderMediaPlayer, "ZorvikGL::ZGLDSRenderMediaPlayer", ZGLMediaPlayerInterface)

namespace {

constexpr unsigned kRenderPlayerSharedRead = SSystem::modeRead | SSystem::shareRead;
// The longest single wait of the presentation thread, so that a clock
// moved by a seek is seen even without a notification.
constexpr int64_t kRenderPlayerWaitSliceMs = 100;
// How often the end waits look whether the sound was heard to its end.
constexpr int64_t kRenderPlayerSoundPollMs = 10;
// An end less than this away is told at once.
constexpr int64_t kRenderPlayerEndSlackMs = 50;

}  // namespace

struct ZGLDSRenderMediaPlayer::Filter : ZGLDSRenderTiming::QualitySink {
  using Clock = std::chrono::steady_clock;

  explicit Filter(ZGLDSRenderMediaPlayer& player) : owner(player) { sound.SetSharedMutex(&soundLock); }

  ZGLDSRenderMediaPlayer& owner;
  // The pictures and the sound read the file on two threads.
  SSystem::SCriticalSection fileLock;
  ZGLDSVideoStream video;
  // The movie's sound, with a lock of its own: the presentation thread
  // starts and stops it while callers may hold the player lock.
  SSystem::SSharableMutex soundLock;
  ZGLDirectShowAudioPlayer sound;
  bool hasSound = false;
  std::thread thread;

  // Under lock.
  std::mutex lock;
  std::condition_variable changed;
  bool quit = false;
  bool playing = false;
  bool paused = false;
  bool ended = false;
  bool loop = false;
  int64_t loopStart = 0;
  int64_t loopEnd = 0;
  bool seekPending = false;
  int64_t seekTarget = 0;
  // Whether the clock should run (Play, Restart) and whether it does: with
  // sound it starts once the sound was started where the clock stands, and
  // follows the sound heard while there is any.
  bool clockWanted = false;
  bool clockRunning = false;
  Clock::time_point origin{};
  int64_t heldMs = 0;
  // Seeks and stops of the clock counted: a sound started meanwhile is of
  // an old place.
  uint64_t clockMoves = 0;
  // The presentation thread's view of the sound: started, and started at a
  // place the clock has left since.
  bool soundOn = false;
  bool soundStale = false;
  int64_t lastHeardMs = -1;
  ZGLDSRenderTiming timing;
  // The streaming stopwatch: from Play out of stopped to Stop or the end.
  Clock::time_point streamingStart{};
  Clock::time_point streamingEnd{};
  // Stop and Close end a presentation run: hand-offs of an older run give
  // up waiting for the player lock.
  std::atomic<uint64_t> run{0};
  // The start of the last frame received (read for showing) since the last
  // seek or stop, or at the end the stop position: the position while set.
  bool registered = false;
  int64_t registeredMs = 0;

  // The presentation thread's own. A frame is read ahead even while the
  // clock stands (after opening, a seek or a pause), and shown once it runs.
  ZGLDSVideoStream::Frame pending;
  bool havePending = false;
  bool picturesEnded = false;
  int64_t lastEndMs = 0;

  // The clock in ms; while the sound is heard, the place heard.
  int64_t NowMs() {
    if (!clockRunning) {
      return heldMs;
    }
    const Clock::time_point now = Clock::now();
    // The place heard moves in steps: the clock follows it from each new
    // step on and runs on between them.
    if (soundOn && !soundStale && sound.IsSounding()) {
      if (const auto heard = static_cast<int64_t>(sound.GetPosition()); heard != lastHeardMs) {
        lastHeardMs = heard;
        origin = now - std::chrono::milliseconds(heard);
      }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - origin).count();
  }
  void SetClock(int64_t ms) {
    heldMs = ms;
    origin = Clock::now() - std::chrono::milliseconds(ms);
  }
  void HoldClock() {
    heldMs = NowMs();
    clockRunning = false;
  }
  void StartClock() {
    SetClock(heldMs);
    clockRunning = true;
  }
  void WantClock(bool run) {
    clockWanted = run;
    if (!run && clockRunning) {
      HoldClock();
    } else if (run && !clockRunning && !hasSound) {
      StartClock();
    }
  }
  bool Runs() const { return clockRunning && !ended; }
  bool WantsFrame() const { return !havePending && !picturesEnded; }
  // Where the movie stops: its end, or a loop's end before it.
  int64_t StopPosition() const {
    const int64_t duration = video.GetDurationMs() > 0 ? video.GetDurationMs() : lastEndMs;
    return loop && loopEnd > 0 ? std::min(duration, loopEnd) : duration;
  }
  bool SoundWanted() const { return clockWanted && !ended; }
  bool SoundOutOfStep() const { return hasSound && (soundOn ? !SoundWanted() || soundStale : SoundWanted()); }
  bool Interrupted() const { return quit || seekPending || !Runs() || SoundOutOfStep(); }
  void RequestSeek(int64_t ms) {
    seekPending = true;
    seekTarget = std::max<int64_t>(ms, 0);
    // The position is the new place at once, not the last frame of the old.
    registered = false;
    ended = false;
    ++clockMoves;
    if (soundOn) {
      // The clock waits for the sound to start again at the new place.
      soundStale = true;
      clockRunning = false;
    }
    SetClock(seekTarget);
  }

  // The decoder skips the pictures no other picture needs while frames
  // come later than a frame's duration.
  bool NotifyQuality(int type, int32_t proportion, int64_t late, int64_t timestamp) override;
  void Run();
  // Reads the next frame into pending, or notes the end of the pictures.
  void Receive(std::unique_lock<std::mutex>& held);
  // Starts or stops the sound as the clock wants it.
  void StepSound(std::unique_lock<std::mutex>& held);
  // Waits until the clock reaches ms; false when interrupted first.
  bool WaitForTime(std::unique_lock<std::mutex>& held, int64_t ms);
  // Waits until the clock reaches the end of the pictures and the sound was
  // heard to its end (or the clock reaches a loop's end); false when
  // interrupted first.
  bool WaitForEnd(std::unique_lock<std::mutex>& held);
  // The timing decision for the pending frame: false when it is dropped or
  // the wait for its time was interrupted.
  bool Schedule(std::unique_lock<std::mutex>& held);
  void Show(std::unique_lock<std::mutex>& held);
  void ReachEnd(std::unique_lock<std::mutex>& held);
};

void ZGLDSRenderMediaPlayer::Filter::Run() {
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    changed.wait(held, [this] { return quit || seekPending || Runs() || SoundOutOfStep() || WantsFrame(); });
    if (quit) {
      return;
    }
    if (SoundOutOfStep()) {
      StepSound(held);
      continue;
    }
    if (seekPending) {
      // A flush: the frame read ahead and the registered time go.
      const int64_t target = seekTarget;
      seekPending = false;
      havePending = false;
      registered = false;
      picturesEnded = !video.IsOpen();
      lastEndMs = target;
      held.unlock();
      video.Seek(target);
      held.lock();
      continue;
    }
    if (WantsFrame()) {
      Receive(held);
      continue;
    }
    if (!Runs()) {
      continue;  // the frame read ahead waits for the clock
    }
    if (!havePending || (loop && loopEnd > 0 && pending.startMs >= loopEnd)) {
      havePending = false;
      ReachEnd(held);
      continue;
    }
    if (Schedule(held)) {
      Show(held);
    }
  }
}

bool ZGLDSRenderMediaPlayer::Filter::NotifyQuality(int /*type*/, int32_t /*proportion*/, int64_t late,
                                                        int64_t /*timestamp*/) {
  video.SetSkipNonReference(late > video.GetFrameDurationMs() * 10000);
  return true;
}

void ZGLDSRenderMediaPlayer::Filter::Receive(std::unique_lock<std::mutex>& held) {
  held.unlock();
  const bool got = video.ReadFrame(pending);
  held.lock();
  if (quit || seekPending) {
    return;
  }
  if (!got) {
    picturesEnded = true;
    return;
  }
  havePending = true;
  registered = true;
  registeredMs = pending.startMs;
}

void ZGLDSRenderMediaPlayer::Filter::StepSound(std::unique_lock<std::mutex>& held) {
  if (soundOn) {
    soundOn = false;
    held.unlock();
    sound.Stop();
    held.lock();
    return;
  }
  const int64_t at = heldMs;
  const uint64_t moves = clockMoves;
  held.unlock();
  sound.SeekPosition(at);
  sound.Play(0);
  held.lock();
  soundOn = true;
  soundStale = moves != clockMoves;
  if (!soundStale && clockWanted && !clockRunning) {
    StartClock();
  }
}

bool ZGLDSRenderMediaPlayer::Filter::WaitForTime(std::unique_lock<std::mutex>& held, int64_t ms) {
  for (;;) {
    if (Interrupted()) {
      return false;
    }
    const int64_t now = NowMs();
    if (now >= ms) {
      return true;
    }
    changed.wait_for(held, std::chrono::milliseconds(std::min(ms - now, kRenderPlayerWaitSliceMs)));
  }
}

namespace {

// Clock readings in the timing's 100-ns units.
int64_t RenderPlayerTicks(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() / 100;
}

uint32_t RenderPlayerTickMs(std::chrono::steady_clock::time_point time) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

bool ZGLDSRenderMediaPlayer::Filter::Schedule(std::unique_lock<std::mutex>& held) {
  NowMs();  // brings the clock's origin to the sound heard
  int64_t start = pending.startMs * 10000;
  int64_t end = start + pending.durationMs * 10000;
  const Clock::time_point now = Clock::now();
  const auto decision = timing.DecideSampleTiming(start, end, false, RenderPlayerTicks(now), RenderPlayerTickMs(now),
                                                  RenderPlayerTicks(origin));
  if (decision == ZGLDSRenderTiming::dropFrame) {
    havePending = false;
    return false;
  }
  if (decision == ZGLDSRenderTiming::drawNow) {
    return true;
  }
  if (!WaitForTime(held, (start + 9999) / 10000)) {
    return false;  // the frame is decided again in the next run, unless a seek drops it
  }
  timing.OnWaitEnd(RenderPlayerTickMs(Clock::now()), RenderPlayerTicks(origin));
  return true;
}

void ZGLDSRenderMediaPlayer::Filter::Show(std::unique_lock<std::mutex>& held) {
  const uint64_t current = run;
  lastEndMs = pending.startMs + pending.durationMs;
  timing.OnRenderStart();
  held.unlock();
  const Clock::time_point renderStart = Clock::now();
  owner.StoreFrame(pending);
  owner.HandFrame(current);
  const int64_t renderTime = RenderPlayerTicks(Clock::now()) - RenderPlayerTicks(renderStart);
  held.lock();
  timing.OnRenderEnd(renderTime);
  havePending = false;
  // The decoder asked for a pause after each frame.
  if (const int32_t throttle = timing.GetThrottle(); throttle > 0) {
    changed.wait_for(held, std::chrono::microseconds(throttle / 10), [this] { return Interrupted(); });
  }
}

bool ZGLDSRenderMediaPlayer::Filter::WaitForEnd(std::unique_lock<std::mutex>& held) {
  const bool cut = loop && loopEnd > 0;
  const int64_t endMs = cut ? std::min(lastEndMs, loopEnd) : lastEndMs;
  if (endMs - NowMs() >= kRenderPlayerEndSlackMs && !WaitForTime(held, endMs)) {
    return false;
  }
  for (;;) {
    if (Interrupted()) {
      return false;
    }
    if (!soundOn || !sound.IsSounding() || (cut && NowMs() >= loopEnd)) {
      return true;
    }
    changed.wait_for(held, std::chrono::milliseconds(kRenderPlayerSoundPollMs));
  }
}

void ZGLDSRenderMediaPlayer::Filter::ReachEnd(std::unique_lock<std::mutex>& held) {
  if (!WaitForEnd(held)) {
    return;  // met again when the run goes on
  }
  if (registered) {
    registeredMs = StopPosition();
  }
  const uint64_t current = run;
  held.unlock();
  owner.HandEnd(current);
  held.lock();
  if (quit || seekPending || run != current || !Runs()) {
    return;
  }
  if (loop) {
    RequestSeek(loopStart);
    return;
  }
  WantClock(false);
  playing = false;
  streamingEnd = Clock::now();
  ended = true;
}

ZGLDSRenderMediaPlayer::ZGLDSRenderMediaPlayer() : m_pMutex(SSystem::g_mutexGlobal) {}

ZGLDSRenderMediaPlayer::~ZGLDSRenderMediaPlayer() { Close(); }

ZGLMediaPlayerInterface* ZGLDSRenderMediaPlayer::CreateForFacade() { return new ZGLDSRenderMediaPlayer; }

SSystem::SSharableMutex* ZGLDSRenderMediaPlayer::Lock() {
  SSystem::SSharableMutex* mutex = m_pMutex.load();
  if (mutex == nullptr) {
    mutex = SSystem::g_mutexGlobal;
  }
  if (mutex != nullptr) {
    mutex->Wait(SSystem::WAIT_INFINITE);
  }
  return mutex;
}

void ZGLDSRenderMediaPlayer::Unlock(SSystem::SSharableMutex* mutex) {
  if (mutex != nullptr) {
    mutex->Release();
  }
}

bool ZGLDSRenderMediaPlayer::LockUnlessAborted(uint64_t generation, SSystem::SSharableMutex** taken) {
  SSystem::SSharableMutex* mutex = m_pMutex.load();
  if (mutex == nullptr) {
    mutex = SSystem::g_mutexGlobal;
  }
  *taken = mutex;
  if (mutex == nullptr) {
    return m_pFilter->run == generation;
  }
  while (mutex->Wait(lockTryMs) != SSystem::WAIT_ACQUIRED) {
    if (m_pFilter->run != generation) {
      return false;
    }
  }
  // A run stopped while the lock was being taken hands nothing on.
  if (m_pFilter->run != generation) {
    mutex->Release();
    return false;
  }
  return true;
}

void ZGLDSRenderMediaPlayer::SetSharedMutex(SSystem::SSharableMutex* mutex) { m_pMutex = mutex; }

int ZGLDSRenderMediaPlayer::Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) {
  Close();
  SSystem::SString native;
  if (zglResolveMediaPath(native, path, environment) != 0) {
    return 1;
  }
  SSystem::SFile* file = SSystem::SFile::NewOpenFile(native, kRenderPlayerSharedRead);
  if (file == nullptr) {
    return 1;
  }
  if (Create(file, true, nFlags) != 0) {
    delete file;
    return 1;
  }
  return 0;
}

int ZGLDSRenderMediaPlayer::Create(SSystem::SFileInterface* file, bool ownsFile, int64_t /*nFlags*/) {
  Close();
  if (file == nullptr) {
    return 1;
  }
  const uint64_t start = file->GetPosition();
  auto* filter = new Filter(*this);
  auto* source = new ZGLDSFileSource(file, false, start, &filter->fileLock);
  if (filter->video.Open(source) != 0) {
    delete source;
  }
  filter->picturesEnded = !filter->video.IsOpen();
  filter->timing.SetSink(filter);
  // The sound reads the file apart from the pictures, through a source of
  // its own (a stream read as it comes holds its bytes for one reader).
  filter->hasSound =
      (file->IsSeekable() || !filter->video.IsOpen()) &&
      filter->sound.OpenSource(new ZGLDSFileSource(file, false, start, &filter->fileLock)) == 0;
  if (!filter->video.IsOpen() && !filter->hasSound) {
    delete filter;
    return 1;
  }
  m_pFilter = filter;
  m_pFilter->thread = std::thread([filter] { filter->Run(); });
  m_pOwnedFile = ownsFile ? file : nullptr;
  auto* disk = vkl_cast<SSystem::SFile>(static_cast<SSystem::SFileOpener*>(file));
  if (disk != nullptr) {
    m_strPath = disk->GetPath();
  }
  return 0;
}

ZGLAudioPlayerInterface* ZGLDSRenderMediaPlayer::ClonePlayer() {
  auto* clone = new ZGLDSRenderMediaPlayer;
  clone->SetSharedMutex(m_pMutex.load());
  if (!m_strPath.IsEmpty()) {
    clone->Open(m_strPath, 0, nullptr);
  }
  return clone;
}

int ZGLDSRenderMediaPlayer::Close() {
  if (Filter* filter = m_pFilter) {
    {
      std::lock_guard<std::mutex> held(filter->lock);
      filter->quit = true;
      ++filter->run;
    }
    filter->changed.notify_all();
    filter->thread.join();
    m_pFilter = nullptr;
    delete filter;
  }
  delete m_pOwnedFile;
  m_pOwnedFile = nullptr;
  SSystem::SSharableMutex* held = Lock();
  delete m_pReader;
  m_pReader = nullptr;
  m_strPath.Empty();
  Unlock(held);
  SSystem::SCriticalSection::Scope image(m_imageLock);
  m_frame.ReleaseBuffer();
  m_nFrameWidth = m_nFrameHeight = 0;
  return 0;
}

template <class Change>
int ZGLDSRenderMediaPlayer::Control(Change change) {
  Filter* filter = m_pFilter;
  if (filter == nullptr) {
    return 1;
  }
  {
    std::lock_guard<std::mutex> held(filter->lock);
    change(*filter);
  }
  filter->changed.notify_all();
  return 0;
}

int ZGLDSRenderMediaPlayer::Play(int64_t /*nFlags*/) {
  return Control([](Filter& p) {
    if (p.ended) {
      p.RequestSeek(0);
    }
    if (!p.playing) {
      p.timing.ResetStreamingTimes();
      p.streamingStart = Filter::Clock::now();
    }
    p.playing = true;
    p.paused = false;
    p.WantClock(true);
  });
}

int ZGLDSRenderMediaPlayer::Stop() {
  return Control([](Filter& p) {
    ++p.run;
    p.registered = false;
    p.WantClock(false);
    if (p.playing) {
      p.streamingEnd = Filter::Clock::now();
    }
    p.playing = false;
  });
}

int ZGLDSRenderMediaPlayer::SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) {
  if (m_pFilter == nullptr) {
    return 0;
  }
  return Control([&](Filter& p) {
    p.loop = loop;
    p.loopStart = nLoopStart;
    p.loopEnd = nLoopEnd;
  });
}

int ZGLDSRenderMediaPlayer::Pause() {
  return Control([](Filter& p) {
    p.WantClock(false);
    p.paused = true;
  });
}

int ZGLDSRenderMediaPlayer::Restart() {
  return Control([](Filter& p) {
    p.paused = false;
    p.WantClock(true);
  });
}

int ZGLDSRenderMediaPlayer::GetVolume(float* pVolumes, unsigned count) {
  return m_pFilter != nullptr && m_pFilter->hasSound ? m_pFilter->sound.GetVolume(pVolumes, count) : 1;
}

int ZGLDSRenderMediaPlayer::SetVolume(const float* pVolumes, unsigned count) {
  return m_pFilter != nullptr && m_pFilter->hasSound ? m_pFilter->sound.SetVolume(pVolumes, count) : 1;
}

bool ZGLDSRenderMediaPlayer::IsPlaying() {
  if (m_pFilter == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> held(m_pFilter->lock);
  return m_pFilter->playing;
}

bool ZGLDSRenderMediaPlayer::IsPaused() {
  if (m_pFilter == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> held(m_pFilter->lock);
  return m_pFilter->paused;
}

uint64_t ZGLDSRenderMediaPlayer::GetTotalLength() {
  if (m_pFilter == nullptr) {
    return 0;
  }
  return m_pFilter->video.IsOpen() ? static_cast<uint64_t>(m_pFilter->video.GetDurationMs())
                                      : m_pFilter->sound.GetTotalLength();
}

uint64_t ZGLDSRenderMediaPlayer::GetPosition() {
  if (m_pFilter == nullptr) {
    return 0;
  }
  std::lock_guard<std::mutex> held(m_pFilter->lock);
  Filter& p = *m_pFilter;
  return static_cast<uint64_t>(std::max<int64_t>(p.registered ? p.registeredMs : p.NowMs(), 0));
}

int ZGLDSRenderMediaPlayer::SeekPosition(int64_t nPosition) {
  if (m_pFilter != nullptr) {
    Control([&](Filter& p) { p.RequestSeek(nPosition); });
  }
  return 0;
}

template <class Read>
int32_t ZGLDSRenderMediaPlayer::ReadStatistic(Read read) {
  if (m_pFilter == nullptr) {
    return 0;
  }
  std::lock_guard<std::mutex> held(m_pFilter->lock);
  return read(*m_pFilter);
}

int32_t ZGLDSRenderMediaPlayer::GetFramesDrawn() {
  return ReadStatistic([](const Filter& p) { return p.timing.GetFramesDrawn(); });
}

int32_t ZGLDSRenderMediaPlayer::GetFramesDropped() {
  return ReadStatistic([](const Filter& p) { return p.timing.GetFramesDropped(); });
}

int32_t ZGLDSRenderMediaPlayer::GetAverageFrameRate() {
  return ReadStatistic([](const Filter& p) {
    const std::chrono::duration<double, std::milli> streaming =
        (p.playing ? Filter::Clock::now() : p.streamingEnd) - p.streamingStart;
    return p.timing.GetAverageFrameRate(streaming.count());
  });
}

// The player's clock is the reference clock of the statistics.
int32_t ZGLDSRenderMediaPlayer::GetJitter() {
  return ReadStatistic([](const Filter& p) { return p.timing.GetJitter(true); });
}

int32_t ZGLDSRenderMediaPlayer::GetAverageSyncOffset() {
  return ReadStatistic([](const Filter& p) { return p.timing.GetAverageSyncOffset(true); });
}

int32_t ZGLDSRenderMediaPlayer::GetDeviationSyncOffset() {
  return ReadStatistic([](const Filter& p) { return p.timing.GetDeviationSyncOffset(true); });
}

void ZGLDSRenderMediaPlayer::StoreFrame(const ZGLDSVideoStream::Frame& frame) {
  // The frame image: with alpha for frames with alpha, at least 24 bits.
  const uint32_t format = frame.format == formatARGB ? formatARGB : formatRGB;
  const uint32_t depth = frame.depth < 24 ? 32 : frame.depth;
  SSystem::SCriticalSection::Scope image(m_imageLock);
  if (frame.width != m_nFrameWidth || frame.height != m_nFrameHeight || format != m_nFrameFormat ||
      depth != m_nFrameDepth) {
    const ZGLImageInfo info{format, depth, frame.width, frame.height, {0, 0}, 0, 0, 0, 0};
    m_nFrameWidth = m_nFrameHeight = 0;
    if (m_frame.CreateBuffer(&info, 0, 1, 0) != 0) {
      return;
    }
    m_nFrameWidth = frame.width;
    m_nFrameHeight = frame.height;
    m_nFrameFormat = format;
    m_nFrameDepth = depth;
  }
  ZGLImageBuffer source;
  frame.Describe(source);
  ZGLImageBuffer target;
  uint8_t* pixels = m_frame.LockBuffer(&target, lockWrite, nullptr);
  if (pixels == nullptr) {
    return;
  }
  target.pPixels = pixels;
  zglConvertImageBuffer(&target, &source, 0, 0, nullptr);
  m_frame.UnlockBuffer(lockWrite);
}

int ZGLDSRenderMediaPlayer::ReadCurrentFrame(void* pixels, int width, int height) {
  SSystem::SCriticalSection::Scope image(m_imageLock);
  if (width != m_nFrameWidth || height != m_nFrameHeight || width == 0) {
    return 1;
  }
  ZGLImageBuffer source;
  const uint8_t* frame = m_frame.LockBuffer(&source, lockRead, nullptr);
  if (frame == nullptr) {
    return 1;
  }
  source.pPixels = const_cast<uint8_t*>(frame);
  ZGLImageBuffer target;
  target.InitFromInfo(ZGLImageInfo{formatRGB, 32, width, height, {0, 0}, 0, 4, width * 4, 0});
  target.pPixels = static_cast<uint8_t*>(pixels);
  const int converted = zglConvertImageBuffer(&target, &source, 0, 0, nullptr);
  m_frame.UnlockBuffer(lockRead);
  return converted == 0 ? 0 : 1;
}

void ZGLDSRenderMediaPlayer::HandFrame(uint64_t generation) {
  SSystem::SSharableMutex* held;
  if (!LockUnlessAborted(generation, &held)) {
    return;
  }
  {
    SSystem::SCriticalSection::Scope handOff(m_lockHandOff);
    if (m_pListener != nullptr) {
      m_pListener->NotifyFrameUpdate(this);
    } else if (m_pViewWindow != nullptr) {
      // -1: the window's own paint context, whatever its kind.
      if (S3DRenderContextInterface* context =
              m_pViewWindow->GetRenderContext(reinterpret_cast<void*>(intptr_t{-1}))) {
        DrawVideo(context, &m_rectView, 0, 0);
        m_pViewWindow->ReleaseRenderContext(context);
      }
    }
  }
  Unlock(held);
}

ZGLWindowsAVIReader* ZGLDSRenderMediaPlayer::OpenReader() {
  SSystem::SSharableMutex* held = Lock();
  if (m_pReader == nullptr && !m_strPath.IsEmpty()) {
    m_pReader = new ZGLWindowsAVIReader;
    if (m_pReader->Open(m_strPath) != 0) {
      delete m_pReader;
      m_pReader = nullptr;
    }
  }
  ZGLWindowsAVIReader* reader = m_pReader;
  Unlock(held);
  return reader;
}

ZGLAudioInputStream* ZGLDSRenderMediaPlayer::GetAudioInputStream() { return OpenReader(); }

ZGLVideoInputStream* ZGLDSRenderMediaPlayer::GetVideoInputStream() { return OpenReader(); }

void ZGLDSRenderMediaPlayer::HandEnd(uint64_t generation) {
  SSystem::SSharableMutex* held;
  if (!LockUnlessAborted(generation, &held)) {
    return;
  }
  {
    SSystem::SCriticalSection::Scope handOff(m_lockHandOff);
    if (m_pListener != nullptr) {
      m_pListener->NotifyEndOfDuration(this);
    }
  }
  Unlock(held);
}

int ZGLDSRenderMediaPlayer::GetVideoSize(ZGLSize* sizeVideo) {
  if (sizeVideo == nullptr) {
    return 1;
  }
  *sizeVideo = ZGLSize{0, 0};
  if (m_pFilter == nullptr) {
    return 1;
  }
  SSystem::SCriticalSection::Scope image(m_imageLock);
  *sizeVideo = ZGLSize{m_nFrameWidth, m_nFrameHeight};
  return 0;
}

int ZGLDSRenderMediaPlayer::SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo,
                                         unsigned /*nPaintFlags*/, unsigned /*nTransparency*/) {
  SSystem::SCriticalSection::Scope handOff(m_lockHandOff);
  m_pViewWindow = window;
  m_rectView = rectVideo != nullptr ? *rectVideo : ZGLImageRect{};
  return 0;
}

int ZGLDSRenderMediaPlayer::DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst,
                                      unsigned nPaintFlags, unsigned nTransparency) {
  if (m_pFilter == nullptr || context == nullptr || rectDst == nullptr) {
    return 1;
  }
  SSystem::SCriticalSection::Scope image(m_imageLock);
  if (m_nFrameWidth == 0 || m_nFrameHeight == 0) {
    return 1;
  }
  const float sx = static_cast<float>(rectDst->w) / static_cast<float>(static_cast<unsigned>(m_nFrameWidth));
  const float sy = static_cast<float>(rectDst->h) / static_cast<float>(static_cast<unsigned>(m_nFrameHeight));
  const ZGLAffine affine{sx, 0.0f, 0.0f, sy, static_cast<float>(rectDst->x), static_cast<float>(rectDst->y)};
  ZGLPaintParam param{};
  param.nFlags = nPaintFlags;
  param.nTransparency = nTransparency;
  param.pAffine = &affine;
  return context->DrawImage(&param, &m_frame, nullptr);
}

ZGLMediaPlayerFrameNotification* ZGLDSRenderMediaPlayer::SetNotificationListener(
    ZGLMediaPlayerFrameNotification* listener) {
  SSystem::SCriticalSection::Scope handOff(m_lockHandOff);
  ZGLMediaPlayerFrameNotification* previous = m_pListener;
  m_pListener = listener;
  return previous;
}

}  // namespace ZorvikGL
