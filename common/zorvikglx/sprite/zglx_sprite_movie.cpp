// ZorvikGL::ZGLSpriteMovie: opening, playing and drawing the movie, its
// place on the window, and its stored form.
#include "common/zorvikglx/sprite/zglx_sprite_movie.h"

#include <algorithm>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace ZorvikGL {

// Made by class name as the sprite it is.
VKLObject* zglNewSpriteMovie() { return static_cast<ZGLSprite*>(new ZGLSpriteMovie); }
ZGL_IMPLEMENT_CLASS_OF(ZGLSpriteMovie, zglNewSpriteMovie)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLSpriteMovie, "ZorvikGL::ZGLSpriteMovie", &ZGLSprite::m_RuntimeClass,
                               ::ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLSpriteMovie",
                                                                            &zglNewSpriteMovie,
                                                                            &ZGLSpriteMovie::m_RuntimeClass))

namespace {

constexpr unsigned kChannels = 8;
// View flags of the player: the sprite draws the frames (2), or the player
// draws them into the window itself (0).
constexpr unsigned kViewDrawnBySprite = 2;
constexpr unsigned kViewDrawDirect = 0;
// The volume stage always joins the two total lines.
constexpr uint32_t kTotalLines = 3;
constexpr int64_t kMovieDetachTimeout = 100;

ZGLAudioPlayer* StageOf(ZGLMediaPlayer* player) { return player != nullptr ? vkl_cast<ZGLAudioPlayer>(player) : nullptr; }

}  // namespace

ZGLSpriteMovie::ZGLSpriteMovie(const ZGLSpriteMovie& source) : ZGLSprite(source) {
  ZGLSpriteMovie& from = const_cast<ZGLSpriteMovie&>(source);
  if (from.m_pPlayer != nullptr) {
    ZGLAudioPlayerInterface* clone = from.m_pPlayer->ClonePlayer();
    if (auto* player = clone != nullptr ? vkl_cast<ZGLMediaPlayer>(clone) : nullptr) {
      TakePlayer(player, from.m_strPath.GetData());
    } else {
      delete clone;
    }
  } else if (!from.m_strPath.IsEmpty()) {
    OpenMovieFile(from.m_strPath.GetData());
  }
  if (m_pPlayer == nullptr) {
    return;
  }
  SetMovieLoop(from.m_bLoop, from.m_nLoopStart, from.m_nLoopEnd);
  SeekMovie(from.m_pPlayer != nullptr ? int64_t(from.m_pPlayer->GetPosition()) : 0);
  if (from.m_pPlayer != nullptr && from.m_pPlayer->IsPlaying()) {
    PlayMovie(from.m_bDrawDirect ? playDrawDirect : 0);
    if (from.m_pPlayer->IsPaused()) {
      m_pPlayer->Pause();
    }
  }
}

ZGLSpriteMovie::~ZGLSpriteMovie() {
  DetachSyncTimeout(kMovieDetachTimeout);
  ZGLMediaPlayer* player = m_pPlayer;
  m_pPlayer = nullptr;
  DeletePlayer(player);
}

// The player's threads may be inside a frame notice: once the listener is
// taken back none comes any more, and only then the player goes.
void ZGLSpriteMovie::DeletePlayer(ZGLMediaPlayer* player) {
  if (player != nullptr) {
    player->SetNotificationListener(nullptr);
    delete player;
  }
}

ZGLObject* ZGLSpriteMovie::Duplicate() { return new ZGLSpriteMovie(*this); }

const char16_t* ZGLSpriteMovie::GetTypeName() { return u"MovieSprite"; }

ZGLSize ZGLSpriteMovie::GetVideoSize() {
  AutoLock lock(this, __LINE__);
  return m_sizeVideo;
}

// --- Opening and playing.

void ZGLSpriteMovie::TakePlayer(ZGLMediaPlayer* player, const char16_t* path) {
  AutoLock lock(this, __LINE__);
  m_strPath = path != nullptr ? path : u"";
  m_pPlayer = player;
  m_bEnded = false;
  player->SetNotificationListener(this);
  ZGLSize size = {0, 0};
  player->GetVideoSize(&size);
  m_sizeVideo = size;
  PostUpdate();
}

template <class Opening>
int ZGLSpriteMovie::OpenWith(const char16_t* path, Opening open) {
  if (m_pPlayer != nullptr) {
    CloseMovieFile();
  }
  auto* player = new ZGLMediaPlayer;
  const int result = open(player);
  if (result != 0) {
    delete player;
    return result;
  }
  TakePlayer(player, path);
  return 0;
}

int ZGLSpriteMovie::OpenMovieFile(const char16_t* path) {
  return OpenWith(path, [path](ZGLMediaPlayer* player) { return player->Open(path, 0, nullptr); });
}

int ZGLSpriteMovie::OpenMovieStream(SSystem::SFileInterface* file, const char16_t* path) {
  const int result =
      OpenWith(path, [file](ZGLMediaPlayer* player) { return file != nullptr ? player->Create(file, true, 0) : 1; });
  if (result != 0) {
    // A player takes a file over only when it opens: the failed ones left it here.
    delete file;
  }
  return result;
}

int ZGLSpriteMovie::OpenStoredMovie(const char16_t* path) {
  return OpenMovieStream(ZGLStoredPathScope::OpenStoredFile(path), path);
}

int ZGLSpriteMovie::CloseMovieFile() {
  ZGLMediaPlayer* player = nullptr;
  {
    AutoLock lock(this, __LINE__);
    if (m_pPlayer != nullptr) {
      PostUpdate();
      player = m_pPlayer;
      m_pPlayer = nullptr;
    }
  }
  DeletePlayer(player);
  m_strPath.Empty();
  m_bLoop = false;
  m_sizeVideo = {0, 0};
  return 0;
}

int ZGLSpriteMovie::PlayMovie(int64_t flags) {
  if (m_pPlayer == nullptr) {
    return 1;
  }
  m_bDrawDirect = (flags & playDrawDirect) != 0;
  UpdateVideoView();
  m_bEnded = false;
  return m_pPlayer->Play(flags);
}

int ZGLSpriteMovie::SetMovieLoop(bool loop, int64_t start, int64_t end) {
  AutoLock lock(this, __LINE__);
  if (m_pPlayer == nullptr) {
    return 1;
  }
  const int result = m_pPlayer->SetLoop(loop, start, end);
  m_bLoop = loop;
  m_nLoopStart = start;
  m_nLoopEnd = end;
  return result;
}

void ZGLSpriteMovie::SeekMovie(int64_t position) {
  if (m_pPlayer != nullptr) {
    m_pPlayer->SeekPosition(position);
  }
}

// --- Place on the window.

void ZGLSpriteMovie::GetVideoViewRect(ZGLImageRect* rect) {
  ZGLRect r = {0, 0, m_sizeVideo.w - 1, m_sizeVideo.h - 1};
  {
    AutoLock lock(this, __LINE__);
    for (ZGLSprite* sprite = this; sprite != nullptr; sprite = sprite->GetParent()) {
      sprite->TransformRectToParent(&r);
    }
  }
  *rect = {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
}

void ZGLSpriteMovie::UpdateVideoView() {
  if (m_pPlayer == nullptr) {
    return;
  }
  const unsigned flags = m_bDrawDirect ? kViewDrawDirect : kViewDrawnBySprite;
  GetVideoViewRect(&m_rectView);
  m_pViewWindow = ZGLWindowSprite::FindWindowSprite(this, nullptr);
  ZGLAbstractWindow* window = m_pViewWindow != nullptr ? static_cast<ZGLAbstractWindow*>(m_pViewWindow) : nullptr;
  m_pPlayer->SetVideoView(window, &m_rectView, flags, 0);
}

// The player calls this from its own thread while it holds its hand-off
// lock, which a thread holding the sprite lock (a script changing the tree)
// may be waiting for in SetVideoView: the notice never waits for the sprite
// lock. When the lock is busy, the next frame update (on the UI thread,
// with the lock held) takes the frame over.
int ZGLSpriteMovie::NotifyFrameUpdate(ZGLMediaPlayerInterface*) {
  m_bFramePending = true;
  if (Lock(0) != 0) {
    return 0;
  }
  TakeNewFrame();
  Unlock();
  return 0;
}

void ZGLSpriteMovie::FrameUpdate(uint32_t msecElapsed) {
  if (m_bFramePending.load()) {
    TakeNewFrame();
  }
  ZGLSprite::FrameUpdate(msecElapsed);
}

// A player may know the movie's size only once its first frame is decoded:
// the size is taken again with every frame, or the movie would keep the
// empty size it had at opening and never be drawn.
void ZGLSpriteMovie::TakeNewFrame() {
  m_bFramePending = false;
  if (m_pPlayer == nullptr) {
    return;
  }
  ZGLSize size = {0, 0};
  if (m_pPlayer->GetVideoSize(&size) == 0 && (size.w != m_sizeVideo.w || size.h != m_sizeVideo.h)) {
    PostUpdate();
    m_sizeVideo = size;
  }
  ZGLImageRect rect;
  GetVideoViewRect(&rect);
  if (m_pViewWindow == nullptr || rect.x != m_rectView.x || rect.y != m_rectView.y || rect.w != m_rectView.w ||
      rect.h != m_rectView.h) {
    UpdateVideoView();
  }
  PostUpdate();
}

int ZGLSpriteMovie::NotifyEndOfDuration(ZGLMediaPlayerInterface*) {
  m_bEnded = true;
  return 0;
}

// --- Drawing.

void ZGLSpriteMovie::Draw(ZGLPaintContextInterface* context, const Projection* projection, int view) {
  if (m_pPlayer != nullptr) {
    ZGLPaintParam param{};
    ZGLAffine affine = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    if (GetTransform(&param, &affine, projection, view)) {
      context->PushTransformation();
      context->AppendTransformation(&affine, param.nTransparency);
      const ZGLImageRect rect = {0, 0, m_sizeVideo.w, m_sizeVideo.h};
      m_pPlayer->DrawVideo(context, &rect, param.nFlags, 0);
      context->PopTransformation();
    }
  }
  ZGLSprite::Draw(context, projection, view);
}

bool ZGLSpriteMovie::GetUpdateRect(ZGLRect* rect) {
  if (m_pPlayer == nullptr) {
    return ZGLSprite::GetUpdateRect(rect);
  }
  ZGLRect movie = {0, 0, m_sizeVideo.w - 1, m_sizeVideo.h - 1};
  if (!TransformRectToParent(&movie)) {
    return ZGLSprite::GetUpdateRect(rect);
  }
  ZGLRect own;
  if (ZGLSprite::GetUpdateRect(&own)) {
    movie.left = std::min(movie.left, own.left);
    movie.top = std::min(movie.top, own.top);
    movie.right = std::max(movie.right, own.right);
    movie.bottom = std::max(movie.bottom, own.bottom);
  }
  *rect = movie;
  return true;
}

// --- Stored form.

int ZGLSpriteMovie::WriteObject(SSystem::SFileInterface* file) {
  const int result = ZGLSprite::WriteObject(file);
  if (result != 0) {
    return result;
  }
  uint32_t state = m_bLoop ? stateLoop : 0;
  uint32_t mask = 1;
  uint64_t position = 0;
  float volumes[kChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
  if (m_pPlayer != nullptr) {
    if (m_pPlayer->IsPlaying()) {
      state |= statePlaying | (m_pPlayer->IsPaused() ? statePaused : 0);
    }
    if (ZGLAudioPlayer* stage = StageOf(m_pPlayer)) {
      mask = stage->m_nLineMask;
    }
    position = m_pPlayer->GetPosition();
    m_pPlayer->GetVolume(volumes, kChannels);
  }
  ZGLRecordWriter writer;
  writer.String(m_strPath).U32(state).U32(mask).U64(position);
  for (float volume : volumes) {
    writer.F32(volume);
  }
  writer.U64(uint64_t(m_nLoopStart)).U64(uint64_t(m_nLoopEnd));
  writer.WriteTo(file);
  return 0;
}

int ZGLSpriteMovie::ReadObject(SSystem::SFileInterface* file) {
  const int result = ZGLSprite::ReadObject(file);
  if (result != 0) {
    return result;
  }
  SSystem::SString path;
  zglReadBoundedString(file, path, SSystem::kMaxStreamTextUnits);
  uint32_t state = 0;
  uint32_t mask = 1;
  int64_t position = 0;
  float volumes[kChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
  int64_t loopStart = 0;
  int64_t loopEnd = 0;
  ZGLRecordReader reader;
  if (reader.Load(file, 4 + 4 + 8 + 4 * kChannels)) {
    state = reader.U32();
    mask = reader.U32();
    position = int64_t(reader.U64());
    for (float& volume : volumes) {
      volume = reader.F32();
    }
  }
  if (reader.Load(file, 16)) {
    loopStart = int64_t(reader.U64());
    loopEnd = int64_t(reader.U64());
  }
  m_bResumePlaying = false;
  m_bResumePaused = false;
  if (path.IsEmpty() || OpenStoredMovie(path.GetData()) != 0) {
    return 0;  // a movie that cannot be opened is no error of the read
  }
  if (ZGLAudioPlayer* stage = StageOf(m_pPlayer)) {
    stage->m_nLineMask = mask | kTotalLines;
    stage->ApplyVolume();
  }
  SetMovieLoop((state & stateLoop) != 0, loopStart, loopEnd);
  m_pPlayer->SetVolume(volumes, kChannels);
  SeekMovie(position);
  m_bResumePlaying = (state & statePlaying) != 0;
  m_bResumePaused = (state & statePaused) != 0;
  return 0;
}

int ZGLSpriteMovie::Relink() {
  const int result = ZGLSprite::Relink();
  if (result != 0) {
    return result;
  }
  if (m_bResumePlaying && m_pPlayer != nullptr) {
    m_bDrawDirect = false;
    UpdateVideoView();
    m_bEnded = false;
    m_pPlayer->Play(0);
    if (m_bResumePaused) {
      m_pPlayer->Pause();
    }
  }
  return 0;
}

}  // namespace ZorvikGL
