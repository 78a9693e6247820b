// ZorvikGL::ZGLSpriteMovie: a sprite that plays a movie file through a
// ZGLMediaPlayer. The movie's current frame is painted as part of the
// sprite's drawing, under its transformation and transparency, before its
// own image and children; the player is also told which window and which
// rectangle of it the movie occupies. The sprite is its player's frame
// listener: every new frame makes it redraw, and the end of the movie sets
// a flag that scripts can query and clear.
//
// Stored data after the sprite's: u32 path length in UTF-16 units and the
// units, u32 play state (0x1 playing, 0x2 paused, 0x10 loop), u32 volume
// line mask of the player's volume stage (1 without player), i64 position,
// 8 × f32 channel volumes, i64 loop start and end. A stored path is outside
// input: on reading it opens only through the stored-path scope of the
// document being read (its folder or archive; see ZGLStoredPathScope), and a
// movie that cannot be opened restores as a sprite without movie. Playback
// resumes when the restored tree is relinked.
//
// Changes of the player, the path and the loop run under the sprite lock;
// the player is deleted outside it. Frame notices come from the player's
// threads: they read the geometry, update the player's view and post a
// redraw under the sprite lock when it is free at once, else leave that to
// the next frame update.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZGLMediaPlayer;
class ZGLWindowSprite;

class ZORVIK_API ZGLSpriteMovie : public ZGLSprite, public ZGLMediaPlayerFrameNotification {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMovie, ZGLSprite, ZGLMediaPlayerFrameNotification)

 public:
  // Flags of PlayMovie: the player draws into the window itself.
  static constexpr int64_t playDrawDirect = 1;
  // Play-state bits of the stored data.
  static constexpr uint32_t statePlaying = 0x1;
  static constexpr uint32_t statePaused = 0x2;
  static constexpr uint32_t stateLoop = 0x10;

  ZGLSpriteMovie() = default;
  // The sprite's copy with a clone of the source's player (or the source's
  // movie opened again), its loop, position and play state.
  ZGLSpriteMovie(const ZGLSpriteMovie& source);
  ZGLSpriteMovie& operator=(const ZGLSpriteMovie&) = delete;
  ~ZGLSpriteMovie() override;

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // 0 also when the stored movie cannot be opened (the sprite is then
  // without movie); the sprite's own result when its part fails.
  int ReadObject(SSystem::SFileInterface* file) override;
  // Resumes the stored playback (paused when it was).
  int Relink() override;
  // Takes over a frame whose notice found the sprite lock busy.
  void FrameUpdate(uint32_t msecElapsed) override;
  void Draw(ZGLPaintContextInterface* context, const Projection* projection, int view) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  const char16_t* GetTypeName() override;

  // Closes any open movie, then opens path (the caller's path, taken as
  // given). 0, or the player's error (nothing else changes then).
  int OpenMovieFile(const char16_t* path);
  // The same for a movie that the caller opened (through its own opener):
  // the sprite takes file over (deleted when it holds no movie); path is
  // what the sprite stores.
  int OpenMovieStream(SSystem::SFileInterface* file, const char16_t* path);
  int CloseMovieFile();
  // 1 without a movie, else the player's result.
  int PlayMovie(int64_t flags);
  int SetMovieLoop(bool loop, int64_t start, int64_t end);
  void SeekMovie(int64_t position);
  // Tells the player the window above the sprite and the movie's rectangle
  // in it.
  void UpdateVideoView();
  // The movie's rectangle in the root's coordinates: x, y, width, height.
  void GetVideoViewRect(ZGLImageRect* rect);

  ZGLMediaPlayer* GetMediaPlayer() const { return m_pPlayer; }
  const SSystem::SString& GetMoviePath() const { return m_strPath; }
  bool HasEndedOfDuration() const { return m_bEnded.load(); }
  void ResetEndOfDuration() { m_bEnded = false; }
  bool IsLooping() const { return m_bLoop; }
  int64_t GetLoopStart() const { return m_nLoopStart; }
  int64_t GetLoopEnd() const { return m_nLoopEnd; }
  // Under the sprite lock: a frame notice may be changing it.
  ZGLSize GetVideoSize();
  ZGLWindowSprite* GetViewWindow() const { return m_pViewWindow; }

  int NotifyFrameUpdate(ZGLMediaPlayerInterface* player) override;
  int NotifyEndOfDuration(ZGLMediaPlayerInterface* player) override;

 private:
  // A new frame: the size, the place on the window and a redraw (sprite
  // lock held).
  void TakeNewFrame();
  // Takes player (opened) as the sprite's movie of path.
  void TakePlayer(ZGLMediaPlayer* player, const char16_t* path);
  // Closes the open movie, then takes a new player when open(player) gives
  // 0; else its result, the player deleted.
  template <class Opening>
  int OpenWith(const char16_t* path, Opening open);
  // Opens a stored path through the document's stored-path scope.
  static void DeletePlayer(ZGLMediaPlayer* player);
  int OpenStoredMovie(const char16_t* path);

  ZGLMediaPlayer* m_pPlayer = nullptr;
  SSystem::SString m_strPath;
  std::atomic<bool> m_bEnded{false};
  std::atomic<bool> m_bFramePending{false};
  bool m_bResumePlaying = false;
  bool m_bResumePaused = false;
  bool m_bDrawDirect = false;
  bool m_bLoop = false;
  int64_t m_nLoopStart = 0;
  int64_t m_nLoopEnd = 0;
  ZGLSize m_sizeVideo = {0, 0};
  ZGLWindowSprite* m_pViewWindow = nullptr;
  ZGLImageRect m_rectView = {0, 0, 0, 0};
};

}  // namespace ZorvikGL
