// ZorvikGL::S3DCanvasBasicMediaController: the base of the canvas tracks
// that play media in step with their composition's timeline (sound, movie,
// nested composition). It turns the composition's frame clock into a play
// position in seconds and drives the track's playback operations (open,
// play, pause, resume, stop, sync) from the `playing`, `pause` and
// `seek_pos` parameters, usually keyed on the timeline, and `loop_count`.
//
// Without a `playing` sequencer the position counts from frame 0, so a
// track anywhere on the timeline is in step with the whole composition;
// with one it counts from the frame of the last `playing` keyframe. The
// speed scales the advance, not the start position.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DCanvasBasicMediaController : public S3DCanvasBasicController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasBasicMediaController, S3DCanvasBasicController)

 public:
  enum : uint32_t {
    rowMediaSource = 6,
    rowPlaying,
    rowPause,
    rowSeekPos,
    rowLoopCount,
    rowFitViewPos,
    rowSetPlayRange,
  };
  static constexpr uint32_t kMediaRowCount = 13;
  // The slider maximum of seek_pos until a medium sets its length.
  static constexpr double kDefaultSeekMaximum = 10.0;

  explicit S3DCanvasBasicMediaController(const char16_t* tag);
  ~S3DCanvasBasicMediaController() override;

  // ---- the playback operations of a track (all do nothing here)
  // (Re)opens the medium that media_source names.
  virtual void OpenMedia();
  virtual void Play(double seconds);
  virtual void Pause();
  virtual void Resume();
  virtual void Stop();
  // Keeps the running (or stopped) output in step with a position.
  virtual void Sync(double seconds);
  // The position within the medium: wrapped by its length, held at the end
  // after loop_count plays (0 or less: without end).
  virtual double WrapPosition(double seconds);
  // The medium's length in seconds; 0 here.
  virtual double GetDuration();

  const SSystem::SString& GetMediaSource() const { return m_strMediaSource; }
  bool IsPlaying() const { return m_flagPlaying; }
  bool IsPauseSet() const { return m_flagPause; }
  bool IsStarted() const { return m_flagStarted; }
  bool IsOutputPaused() const { return m_flagPausedState; }
  double GetPlayPosition() const { return m_dPlayPosition; }
  double GetAnchorFrame() const { return m_dAnchorFrame; }
  double GetSpeed() const { return m_dSpeed; }
  double GetSeekPosition() const { return m_dSeekPos; }
  int32_t GetLoopCount() const { return m_nLoopCount; }

  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // fit_view_pos and set_play_range read false; writing them does nothing:
  // the editor's commands that key the visible and the play range need the
  // editor's undo listener, which this build has none of.
  void SetBooleanParameter(uint32_t index, bool value) override;
  // media_source: a different id is stored and the medium opened.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // seek_pos: 0 to the medium's length once one is open.
  bool GetParameterRange(uint32_t index, double& minimum, double& maximum) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The base pass, then (flag 0x1 or 0x4) the medium opened again.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;
  // The timeline: mode 0 advances while playing, 1 only keeps the books,
  // 2 jumps, 3 resets (stops) at a frame.
  void OnUpdateFrame(S3DSceneComposer::ItemSerializer* item, double frame, int32_t mode) override;
  // "StopItem" stops a started track.
  void OnItemEvent(const char16_t* name, int a, int b, int c) override;

  // Seconds of composition frames: frame_scale / frames_per_sec each (0
  // without frames per second).
  static double FramesToSeconds(double frames, const S3DSceneComposer::CompositionInfo& info);

 protected:
  // The document of the owning item, or null.
  S3DSceneComposer* GetDocument() const;
  // The start of the play range that frame x lies in: the frame of the
  // playing keyframe at or before x (0 without a playing sequencer) and
  // the position there (the seek_pos key at that frame, else seek_pos).
  double ResyncPosition(double x, double& anchor);

  SSystem::SString m_strMediaSource;
  bool m_flagPlaying = true;
  bool m_flagPause = false;
  bool m_flagStarted = false;
  bool m_flagPausedState = false;
  int32_t m_nLoopCount = 1;
  double m_dSeekPos = 0.0;
  double m_dSeekMaximum = kDefaultSeekMaximum;
  double m_dSpeed = 1.0;
  double m_dAnchorFrame = 0.0;
  double m_dPlayPosition = 0.0;
};

}  // namespace ZorvikGL
