// ZorvikGL::ZGLDSRenderMediaPlayer: plays a movie file inside the engine.
// libav demultiplexes and decodes the pictures on a presentation thread of
// the player's own, which converts each frame into the frame image and
// shows it at its presentation time against the player's clock; a frame
// that comes too late is dropped. The movie's sound plays through a sound
// player stream of its own (ZGLDirectShowAudioPlayer) and is the clock
// while it is heard: the place heard is the time. Without sound, or once
// it was heard to its end, the clock is the monotonic clock from Play on.
// A file of sound alone plays as well.
//
// While the clock stands (after opening, a seek, a pause) the next frame is
// read ahead and held. The position is the start of the last frame read
// (at the end, where the movie stops) until a seek or Stop, else the
// clock. While frames come later than a frame's duration the decoder
// leaves out the pictures no other picture needs. After each frame shown
// the listener hears NotifyFrameUpdate, and at the end NotifyEndOfDuration
// (at once when the end is less than 50 ms away); with the loop flag the
// movie starts again at the loop start, else playing ends. The media player
// facade falls back to this player for files its first player cannot open.
//
// Positions, lengths and loop points are milliseconds (GetSampleFrequency
// is 1000).
//
// Locks: the control lock guards the flags, the clock and the seek
// request, and is never held while libav works, the sound starts or stops
// or the listener is called; the presentation thread starts and stops the
// sound as the clock wants it.
// The player lock (the engine's sharable mutex unless replaced) is taken by
// the presentation thread around the listener or the view drawing only, in
// tries of lockTryMs between which it gives up when Stop or Close came
// meanwhile; so Stop and Close may be called with the player lock held.
// Inside it the hand-off lock, the player's own, guards the listener and
// the view: a sharer of the player lock passes it without waiting, and
// without an engine there is none. Once SetNotificationListener or
// SetVideoView has returned, the listener or view it replaced is not being
// called and is not called again (from inside the listener's own
// notification the call in progress is its caller's).
// The image lock guards the frame image.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_media_player_interface.h"
#include "linux/zorvikgl/zgl_ds_video_stream.h"

namespace ZorvikGL {

class ZGLWindowsAVIReader;

class ZORVIK_API ZGLDSRenderMediaPlayer : public ZGLMediaPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDSRenderMediaPlayer, ZGLMediaPlayerInterface)

 public:
  static constexpr unsigned lockTryMs = 10;

  ZGLDSRenderMediaPlayer();
  ~ZGLDSRenderMediaPlayer() override;

  // A new player, for the media player facade's fallback.
  static ZGLMediaPlayerInterface* CreateForFacade();

  // nFlags is ignored.
  int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) override;
  // Plays file from where it stands, so files inside archives play too; an
  // owned file is deleted with the player once it opened (a file that
  // could not be opened stays its caller's).
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) override;
  ZGLAudioPlayerInterface* ClonePlayer() override;
  int Close() override;
  int Play(int64_t nFlags) override;
  // Keeps the position; the paused flag stays.
  int Stop() override;
  int SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) override;
  int Pause() override;
  int Restart() override;
  // Volume and balance of the sound; 1 when the movie has none.
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsPlaying() override;
  bool IsPaused() override;
  unsigned GetSampleFrequency() override { return 1000; }
  uint64_t GetTotalLength() override;
  uint64_t GetPosition() override;
  int SeekPosition(int64_t nPosition) override;
  // The AVI reader opened on the path on first use (null while it does not
  // open: tried again next time); it goes with Close.
  ZGLAudioInputStream* GetAudioInputStream() override;
  void SetReservedPointer(void* /*pointer*/) override {}
  void SetSharedMutex(SSystem::SSharableMutex* mutex) override;
  int GetVideoSize(ZGLSize* sizeVideo) override;
  int SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo, unsigned nPaintFlags,
                   unsigned nTransparency) override;
  int DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst, unsigned nPaintFlags,
                unsigned nTransparency) override;
  ZGLMediaPlayerFrameNotification* SetNotificationListener(ZGLMediaPlayerFrameNotification* listener) override;
  ZGLVideoInputStream* GetVideoInputStream() override;
  void ReservedMediaCall(int32_t /*nValue*/) override {}

  const SSystem::SString& GetPath() const { return m_strPath; }
  // Frames shown and frames dropped for lateness since Play started from
  // stopped, and the frames per 100 seconds since then.
  int32_t GetFramesDrawn();
  int32_t GetFramesDropped();
  int32_t GetAverageFrameRate();
  // In milliseconds over the frames drawn since then: the deviation of the
  // time between frames, the average lateness and its deviation.
  int32_t GetJitter();
  int32_t GetAverageSyncOffset();
  int32_t GetDeviationSyncOffset();
  // Copies the current frame (32-bit B, G, R, A, top line first, width * 4
  // bytes a line) into pixels, which holds room for width * height of them:
  // 0, or 1 when no frame of that size is there.
  int ReadCurrentFrame(void* pixels, int width, int height);

 private:
  // The frame sink: its presentation thread reads frames ahead, decides
  // for each to show, wait or drop it, tells the decoder how late it is,
  // keeps the sound in step with the clock and hands frames and the end on.
  struct Filter;
  friend struct Filter;

  // Applies change to the filter under its lock and wakes it: 0, or 1
  // when nothing is open.
  template <class Change>
  int Control(Change change);
  // What read gives of the filter under its lock; 0 when nothing is open.
  template <class Read>
  int32_t ReadStatistic(Read read);
  // The player lock taken, to be given back to Unlock (null: none).
  SSystem::SSharableMutex* Lock();
  static void Unlock(SSystem::SSharableMutex* mutex);
  // Takes the player lock unless the presentation run of generation ended
  // meanwhile (Stop, Close): false then, else true with the lock taken in
  // *taken.
  bool LockUnlessAborted(uint64_t generation, SSystem::SSharableMutex** taken);
  ZGLWindowsAVIReader* OpenReader();
  // The presentation thread's hand-offs: to the listener, else drawn into
  // the view window.
  void HandFrame(uint64_t generation);
  void HandEnd(uint64_t generation);
  // Converts frame into the frame image (made anew when its size or
  // layout changes).
  void StoreFrame(const ZGLDSVideoStream::Frame& frame);

  SSystem::SString m_strPath;
  std::atomic<SSystem::SSharableMutex*> m_pMutex;
  // The presentation thread's hand-offs (under the hand-off lock).
  SSystem::SCriticalSection m_lockHandOff;
  ZGLMediaPlayerFrameNotification* m_pListener = nullptr;
  ZGLAbstractWindow* m_pViewWindow = nullptr;
  ZGLImageRect m_rectView{};
  SSystem::SFileInterface* m_pOwnedFile = nullptr;
  Filter* m_pFilter = nullptr;
  ZGLWindowsAVIReader* m_pReader = nullptr;
  // The frame image; its size is 0 × 0 until the first frame.
  SSystem::SCriticalSection m_imageLock;
  ZGLImage m_frame;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  uint32_t m_nFrameFormat = 0;
  uint32_t m_nFrameDepth = 0;
};

}  // namespace ZorvikGL
