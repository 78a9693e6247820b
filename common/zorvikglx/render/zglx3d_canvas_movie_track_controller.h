// ZorvikGL::S3DCanvasMovieTrackController: the "movie_track" controller. A
// sound track (its base) over a movie asset that also decodes the movie's
// pictures into a frame image of its own, one frame whenever the play
// position reaches another (seeking only when it is not the next one), and
// draws that frame cropped by its cuts at the controller's placement. Past
// the movie's end the last frame stays with keep_visible, else it goes.
#pragma once

#include <cstdint>
#include <memory>

#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikglx/render/zglx3d_canvas_audio_track_controller.h"

namespace ZorvikGL {

class ZGLImage;
class ZGLMediaPlayer;
class ZGLMediaPlayerInterface;
class ZGLVideoInputStream;

class ZORVIK_API S3DCanvasMovieTrackController : public S3DCanvasAudioTrackController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasMovieTrackController, S3DCanvasAudioTrackController)

 public:
  enum : uint32_t { rowCutLeft = 16, rowCutTop, rowCutRight, rowCutBottom, rowKeepVisible };
  static constexpr uint64_t kNoFrame = ~uint64_t{0};

  S3DCanvasMovieTrackController();
  ~S3DCanvasMovieTrackController() override;
  // The creation function of the "movie_track" tag.
  static VKLObject* CreateObject();

  ZGLMediaPlayer* GetMovie() const { return m_pMovie; }
  ZGLVideoInputStream* GetVideoStream() const { return m_pVideo; }
  ZGLImage* GetFrameImage() const { return m_pFrameImage.get(); }
  uint64_t GetLastFrame() const { return m_nLastFrame; }
  bool IsPastEnd() const { return m_flagPastEnd; }

  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // Every row, the placement included.
  bool IsParameterValidation(uint32_t index) override;
  // media_source: the document's movie assets.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  // The movie already open is not opened again.
  void OpenMedia() override;
  void Play(double seconds) override;
  void Sync(double seconds) override;
  // The video's length when there is one, else the sound's.
  double GetDuration() override;
  void Draw(ZGLDrawImageParamList* list) override;

  // Forgets the video stream, the media player and the movie, and deletes
  // the frame image.
  void CloseVideo();
  // Decodes the frame of seconds into the frame image when it is another
  // than the one there; notes whether seconds lies past the video's end.
  void UpdateVideoFrame(double seconds);

 private:
  // A frame image for the video's pictures; false when the video's format
  // is unknown or its size passes the image caps.
  bool MakeFrameImage();

  ZGLMediaPlayer* m_pMovie = nullptr;
  ZGLMediaPlayerInterface* m_pMediaPlayer = nullptr;
  ZGLVideoInputStream* m_pVideo = nullptr;
  ZGLImageInfo m_infoVideo{};
  std::unique_ptr<ZGLImage> m_pFrameImage;
  uint64_t m_nLastFrame = kNoFrame;
  int32_t m_cuts[4] = {0, 0, 0, 0};
  bool m_flagKeepVisible = true;
  bool m_flagPastEnd = true;
};

}  // namespace ZorvikGL
