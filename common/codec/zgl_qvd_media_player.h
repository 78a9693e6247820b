// ZorvikGL::ZGLQVDMediaPlayer: plays a QVD movie. It reads and decodes
// through the movie reader, plays the sound through a sound player of its
// own, and runs a thread that paces the frames by the millisecond clock,
// skips what is late (a lossy movie up to the bidirectional frames queued
// ahead of the next reference), loops between a rewind frame and an end
// frame, tells a frame listener and repaints a video view.
//
// Locks: the drawing mutex (the engine's sharable mutex unless replaced,
// shared with clones) is always taken before the player's own lock; the
// decoded sound waiting for the sound player changes only under the
// drawing mutex. The thread takes the drawing mutex in 10 ms tries that
// look at its stop event in between, and holds neither lock while it waits,
// so Stop and Pause from any thread that does not hold the drawing mutex
// end it promptly.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_movie_file_player.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_reference.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_media_player_interface.h"
#include "common/zorvikgl/zgl_sound_player.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace ZorvikGL {

class ZGLQVDMediaInputStream;

class ZORVIK_API ZGLQVDMediaPlayer : public ZGLMediaPlayerInterface,
                                     public OXMIR::ZGLMovieFilePlayer,
                                     public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(ZGLQVDMediaPlayer, ZGLMediaPlayerInterface, OXMIR::ZGLMovieFilePlayer)

 public:
  enum PlayState { stateClosed = 0, stateStopped = 1, statePlaying = 2, statePaused = 3 };

  // Decoded sound waiting for the sound player, fed whenever it asks.
  class ZORVIK_API SoundStreamBuffer : public ZGLSoundPlayerListener {
   public:
    explicit SoundStreamBuffer(ZGLQVDMediaPlayer& owner) : m_owner(owner) {}
    ~SoundStreamBuffer() override;
    void OnStream(ZGLSoundPlayerInterface* player) override;

    // Under the drawing mutex: appends a copy, writes to player from each
    // block's read position until one is not taken whole, drops all.
    void Append(const void* pBytes, unsigned nBytes);
    void Feed(ZGLSoundPlayerInterface& player);
    void RemoveAll();
    unsigned GetBlockCount() const { return m_blocks.GetLength(); }

   private:
    struct Block {
      SSystem::SArray<uint8_t> bytes;
      unsigned nRead = 0;
    };
    ZGLQVDMediaPlayer& m_owner;
    SSystem::SObjectArray<Block> m_blocks;
  };

  // The millisecond clock the thread paces by; tests give their own.
  using MilliSecondClock = uint64_t (*)(void* context);

  ZGLQVDMediaPlayer();
  ~ZGLQVDMediaPlayer() override;

  // The audio and media player operations.
  int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) override;
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) override;
  ZGLAudioPlayerInterface* ClonePlayer() override;
  int Close() override;
  int Play(int64_t nFlags) override;
  int Stop() override;
  // Frames: a rewind frame of 0 or below starts again at frame 0; a
  // negative end frame is the last one.
  int SetLoop(bool loop, int64_t nRewindFrame, int64_t nEndFrame) override;
  int Pause() override;
  int Restart() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsPlaying() override;
  bool IsPaused() override;
  unsigned GetSampleFrequency() override { return 1000; }
  uint64_t GetTotalLength() override;
  uint64_t GetPosition() override;
  // Milliseconds, as every other position of the player.
  int SeekPosition(int64_t nPosition) override;
  // The movie read as streams, over a copy of the file of its own, made at
  // the first call; null while nothing is open.
  ZGLAudioInputStream* GetAudioInputStream() override;
  void SetReservedPointer(void*) override {}
  void SetSharedMutex(SSystem::SSharableMutex* mutex) override { SetDrawingMutex(mutex); }
  int GetVideoSize(ZGLSize* sizeVideo) override;
  int SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo, unsigned nPaintFlags,
                   unsigned nTransparency) override;
  int DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst, unsigned nPaintFlags,
                unsigned nTransparency) override;
  ZGLMediaPlayerFrameNotification* SetNotificationListener(ZGLMediaPlayerFrameNotification* listener) override;
  ZGLVideoInputStream* GetVideoInputStream() override;
  void ReservedMediaCall(int32_t) override {}

  // Opens the movie over file (owned: the player deletes it once open; a
  // file it refuses stays the caller's): 0 or 1.
  int OpenDecoder(SSystem::SFileInterface* file, bool owned);
  // Null restores the engine's sharable mutex.
  void SetDrawingMutex(SSystem::SSharableMutex* mutex);
  SSystem::SSharableMutex& DrawingMutex();
  void SetClock(MilliSecondClock clock, void* context);
  int GetPlayState() const { return m_nState; }
  ZGLSoundPlayer& GetSoundPlayer() { return m_soundPlayer; }

  // The reader's sound operations, onto the sound player.
  int OpenSoundStream(unsigned nChannels, unsigned nFrequency, unsigned nBitsPerSample) override;
  void CloseSoundStream() override;
  void PushSoundData(const void* pBytes, unsigned nBytes) override;
  void BeginSoundPlayback() override;
  void EndSoundPlayback() override;

  // The player's thread.
  void Run() override;

 private:
  uint64_t Now() const { return m_pfnClock != nullptr ? m_pfnClock(m_pClockContext) : DefaultClock(); }
  static uint64_t DefaultClock();
  bool TakeDrawingMutex();
  void ReleaseDrawingMutex();
  int StartThread();
  void StopThread();
  void DrawToView();
  int64_t PositionToFrame(int64_t nPosition) const;
  SSystem::SFileInterface* DuplicateFile();
  ZGLQVDMediaInputStream* InputStream();

  int m_nState = stateClosed;
  SSystem::SSyncReference m_file;
  ZGLSoundPlayer m_soundPlayer;
  SoundStreamBuffer m_soundBuffer;
  SSystem::SCriticalSection m_lock;
  SSystem::SSharableMutex* m_pDrawingMutex = nullptr;
  SSystem::SSharableMutex m_ownMutex;
  SSystem::SThread m_thread;
  SSystem::SSignalEvent m_stopEvent;
  bool m_bRunning = false;
  bool m_bLooping = false;
  int64_t m_nRewindFrame = 0;
  int64_t m_nEndFrame = -1;
  ZGLMediaPlayerFrameNotification* m_pListener = nullptr;
  ZGLAbstractWindow* m_pViewWindow = nullptr;
  ZGLImageRect m_viewRect = {0, 0, 0, 0};
  unsigned m_nViewFlags = 0;
  unsigned m_nViewValue = 0;
  ZGLQVDMediaInputStream* m_pInputStream = nullptr;
  MilliSecondClock m_pfnClock = nullptr;
  void* m_pClockContext = nullptr;
};

}  // namespace ZorvikGL
