// ZorvikGL::S3DCanvasMovieTrackController: a movie asset's pictures and
// sound in step with the timeline.
#include "common/zorvikglx/render/zglx3d_canvas_movie_track_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_video_input_stream.h"

namespace ZorvikGL {

// The controller puts a movie's pictures beside the sound its base plays. OpenMedia looks the
// movie up in the document, clones its player, hands the clone to the base and keeps plain
// pointers into it for the video stream. Play and Sync then pass each time through
// UpdateVideoFrame before the base sees it, which leaves a decoded picture in m_pFrameImage and an
// end mark in m_flagPastEnd. Draw decodes nothing and works from those two and the cuts, so what
// it shows is as old as the last update.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasMovieTrackController, "ZorvikGL::S3DCanvasMovieTrackController",
                               &S3DCanvasAudioTrackController::m_RuntimeClass,
                               &S3DCanvasMovieTrackController::CreateObject)

S3DCanvasMovieTrackController::S3DCanvasMovieTrackController() {
  using C = S3DSceneComposer;
  // The five rows are added in the order of the enum from rowCutLeft (16) on. The accessors below
  // find their values by those indexes, so both orders have to change together.
  AddParameterDescriptor(u"cut_left", C::typeInteger, C::attrCategory1, u"左カット");
  AddParameterDescriptor(u"cut_top", C::typeInteger, C::attrCategory1, u"上カット");
  AddParameterDescriptor(u"cut_right", C::typeInteger, C::attrCategory1, u"右カット");
  AddParameterDescriptor(u"cut_bottom", C::typeInteger, C::attrCategory1, u"下カット");
  AddParameterDescriptor(u"keep_visible", C::typeBoolean, C::attrCategory1, u"終了後も表示");
}

S3DCanvasMovieTrackController::~S3DCanvasMovieTrackController() { CloseVideo(); }

// The cast settles that the VKLObject pointer is reached by way of the Controller base.
VKLObject* S3DCanvasMovieTrackController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasMovieTrackController);
}

int32_t S3DCanvasMovieTrackController::GetIntegerParameter(uint32_t index) {
  // Rows 16 to 19 map to m_cuts 0 to 3, in the order left, top, right, bottom: index 18 gives
  // m_cuts[2], the right cut.
  if (index >= rowCutLeft && index <= rowCutBottom) {
    return m_cuts[index - rowCutLeft];
  }
  return S3DCanvasAudioTrackController::GetIntegerParameter(index);
}

void S3DCanvasMovieTrackController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index >= rowCutLeft && index <= rowCutBottom) {
    // The value is kept as given, even when negative or larger than the frame. Draw limits it
    // against the frame size of the moment, so cuts may be set before a movie is open.
    m_cuts[index - rowCutLeft] = value;
    return;
  }
  S3DCanvasAudioTrackController::SetIntegerParameter(index, value);
}

bool S3DCanvasMovieTrackController::GetBooleanParameter(uint32_t index) {
  return index == rowKeepVisible ? m_flagKeepVisible : S3DCanvasAudioTrackController::GetBooleanParameter(index);
}

void S3DCanvasMovieTrackController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowKeepVisible) {
    m_flagKeepVisible = value;
    return;
  }
  S3DCanvasAudioTrackController::SetBooleanParameter(index, value);
}

bool S3DCanvasMovieTrackController::IsParameterValidation(uint32_t index) {
  // This goes past the direct base, so the sound track's own rule for its rows does not apply
  // here.
  return S3DCanvasBasicMediaController::IsParameterValidation(index);
}

bool S3DCanvasMovieTrackController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowMediaSource) {
    return false;
  }
  if (S3DSceneComposer* document = GetDocument()) {
    // Without a document the list stays as it was, yet the row still reports that it has an
    // enumeration.
    document->GetAssets().ListResourceIds(names, &ZGLMediaPlayerInterface::m_RuntimeClass);
  }
  return true;
}

void S3DCanvasMovieTrackController::OpenMedia() {
  S3DSceneComposer* document = GetDocument();
  ZGLMediaPlayer* movie = m_strMediaSource.GetLength() != 0 && document != nullptr
                              ? document->GetAssets().GetMovie(m_strMediaSource.GetString())
                              : nullptr;
  // An empty name, no document and an unknown movie all end here: pictures and sound are both
  // closed, so nothing of an earlier movie goes on.
  if (movie == nullptr) {
    CloseVideo();
    CloseAudio();
    return;
  }
  if (movie == m_pMovie) {
    return;
  }
  // CloseVideo clears m_pMovie, so it has to run before the new movie is noted.
  CloseVideo();
  m_pMovie = movie;
  ZGLAudioPlayerInterface* clone = movie->ClonePlayer();
  m_pMediaPlayer = vkl_cast<ZGLMediaPlayerInterface>(clone);
  if (m_pMediaPlayer == nullptr) {
    // The base has not adopted the clone yet, so it is still this function's to delete.
    delete clone;
    return;
  }
  // From here on the base holds the clone as m_pClone. m_pMediaPlayer points to the same object
  // and is therefore dropped, not deleted, in CloseVideo.
  AdoptClone(clone);
  m_pVideo = m_pMediaPlayer->GetVideoInputStream();
  if (m_pVideo != nullptr && MakeFrameImage()) {
    // With kNoFrame no frame number counts as already shown, so the picture at the seek position
    // is decoded at once and is there before the first Play.
    m_nLastFrame = kNoFrame;
    UpdateVideoFrame(m_dSeekPos);
  }
  // The sound's length in seconds is samples over frequency: 441000 samples at 44100 give 10.0. A
  // frequency of zero would divide by zero, so the maximum is then left alone.
  if (m_pClone->GetSampleFrequency() != 0) {
    m_dSeekMaximum = static_cast<double>(m_pClone->GetTotalLength()) / m_pClone->GetSampleFrequency();
  }
  m_flagStarted = false;
  m_flagPausedState = false;
  m_dPlayPosition = m_dSeekPos;
}

bool S3DCanvasMovieTrackController::MakeFrameImage() {
  // The old image goes first, so that after a failure Draw finds none and draws nothing.
  m_pFrameImage.reset();
  ZGLImageInfo info{};
  if (m_pVideo->GetImageFormat(&info) != 0 || info.width <= 0 || info.height <= 0 ||
      info.width > SSystem::kMaxImageSide || info.height > SSystem::kMaxImageSide ||
      int64_t{info.width} * info.height * 4 > SSystem::kMaxImageBlockBytes) {
    return false;
  }
  // The frame is kept in 32 bits whatever the stream's depth (at least
  // 24): the canvas draws 32-bit pictures; an alpha of the stream stays.
  const bool alpha = (info.format & formatFlagAlpha) != 0;
  // The pixels take 4 bytes each and the rows width * 4 bytes, without padding: a 640 pixel row
  // has 2560 bytes.
  info = ZGLImageInfo{alpha ? formatARGB : formatRGB, 32, info.width, info.height, {0, 0}, 0, 4, info.width * 4, 0};
  auto image = std::make_unique<ZGLImage>();
  if (image->CreateBuffer(&info, 0, 1, 0) != 0) {
    return false;
  }
  m_infoVideo = info;
  m_pFrameImage = std::move(image);
  return true;
}

void S3DCanvasMovieTrackController::CloseVideo() {
  m_pVideo = nullptr;
  m_pMediaPlayer = nullptr;
  m_pMovie = nullptr;
  m_pFrameImage.reset();
  m_nLastFrame = kNoFrame;
}

double S3DCanvasMovieTrackController::GetDuration() {
  if (m_pVideo != nullptr) {
    // The stream counts in milliseconds, the controllers in seconds.
    return static_cast<double>(m_pVideo->GetVideoDuration()) / 1000.0;
  }
  return S3DCanvasAudioTrackController::GetDuration();
}

void S3DCanvasMovieTrackController::Play(double seconds) {
  if (m_pVideo != nullptr) {
    UpdateVideoFrame(seconds);
  }
  S3DCanvasAudioTrackController::Play(seconds);
}

void S3DCanvasMovieTrackController::Sync(double seconds) {
  if (m_pVideo != nullptr) {
    UpdateVideoFrame(seconds);
  }
  S3DCanvasAudioTrackController::Sync(seconds);
}

void S3DCanvasMovieTrackController::UpdateVideoFrame(double seconds) {
  // The early returns below keep this value: without a stream, or with an empty one, the picture
  // counts as ended and shows only with keep_visible.
  m_flagPastEnd = true;
  if (m_pVideo == nullptr) {
    return;
  }
  const uint64_t frames = m_pVideo->GetVideoLength();
  const uint64_t length = m_pVideo->GetVideoDuration();
  if (frames == 0 || length == 0) {
    return;
  }
  // A position before the start, or not a number, shows the first frame.
  const double index = std::trunc(static_cast<double>(frames) * seconds * 1000.0 / static_cast<double>(length));
  // With 300 frames in 10000 ms, 2.55 s gives 76.5, cut to frame 76. The limit is tested in double
  // before the cast, because a double too large for the integer type must not be converted. A
  // position past the end becomes frames, which the next test turns away, so the picture decoded
  // last stays.
  const uint64_t k = index > 0.0 ? (index < static_cast<double>(frames) ? static_cast<uint64_t>(index) : frames) : 0;
  if (k != m_nLastFrame && k < frames) {
    // kNoFrame + 1 wraps round to 0, so a freshly opened stream reads frame 0 without a seek.
    if (k != m_nLastFrame + 1) {
      m_pVideo->SeekFrame(static_cast<int64_t>(k));
    }
    m_nLastFrame = k;
    if (m_pFrameImage != nullptr) {
      ZGLImageInfo locked{};
      uint8_t* pixels = m_pFrameImage->LockBuffer(&locked, lockWrite, nullptr);
      if (pixels != nullptr) {
        m_pVideo->ReadFrame(&locked, pixels);
        m_pFrameImage->UnlockBuffer(lockWrite);
      }
    }
  }
  // At the end counts as past it: a position held at the end (after the
  // last play) has ended.
  m_flagPastEnd = !(seconds * 1000.0 < static_cast<double>(length));
}

void S3DCanvasMovieTrackController::Draw(ZGLDrawImageParamList* list) {
  if (m_pFrameImage == nullptr || (!m_flagKeepVisible && m_flagPastEnd)) {
    return;
  }
  const ZGLSize size = m_pFrameImage->GetSize();
  // Cuts held within the frame: a negative cut cuts nothing, one past the
  // frame all of it.
  const auto cut = [](int32_t value, int32_t side) { return std::clamp(value, 0, side); };
  // A 640 wide frame cut by 100 left and 50 right leaves 490 columns from column 100 on. Cuts of
  // 400 and 300 leave -60, and nothing is drawn.
  const int32_t left = cut(m_cuts[0], size.w), top = cut(m_cuts[1], size.h);
  const int32_t width = size.w - left - cut(m_cuts[2], size.w);
  const int32_t height = size.h - top - cut(m_cuts[3], size.h);
  if (width <= 0 || height <= 0) {
    return;
  }
  const ZGLImageRect source = {left, top, width, height};
  // The rectangle clips the frame where it stands: the frame moves by the
  // cuts so that the cut picture starts at the controller's (0, 0).
  ZGLPaintParam param{};
  param.nFlags = paintDelayable | paintSmoothStretch;
  param.ptPaint = {-left, -top};
  list->AppendImage(&param, m_pFrameImage.get(), &source);
}

}  // namespace ZorvikGL
