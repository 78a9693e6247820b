// ZorvikGL::S3DCanvasBasicMediaController: timeline following of the canvas
// tracks.
#include "common/zorvikglx/render/zglx3d_canvas_media_controller.h"

#include <cmath>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace ZorvikGL {

// Turns a composition's frame clock into a play position in seconds and calls the virtual playback
// operations as the playing and pause values change. OnUpdateFrame adds the time since the anchor
// frame to the stored position, then moves the anchor to the current frame; a jump, a reset or a
// start first takes both afresh from ResyncPosition. m_flagStarted and m_flagPausedState remember
// what the output was last told, so that Play, Pause, Resume and Stop are not repeated on every
// frame. The operations are empty here and are meant for a derived track to override.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCanvasBasicMediaController, "ZorvikGL::S3DCanvasBasicMediaController",
                            S3DCanvasBasicController)

S3DCanvasBasicMediaController::S3DCanvasBasicMediaController(const char16_t* tag) : S3DCanvasBasicController(tag) {
  using C = S3DSceneComposer;
  constexpr uint32_t frameRow = C::attrCategory1 | C::attrEditUpdateFrame;
  constexpr uint32_t command = C::attrConstant1 | C::attrEditorCommand;
  // These seven rows follow the row enum from 6 to 12, which makes the 13 of kMediaRowCount; a
  // derived track's own rows come after them.
  AddParameterDescriptor(u"media_source", C::typeSelector,
                         C::attrCategory1 | C::attrStringEnumeration | C::attrDynamicValidation, u"メディアソース");
  AddParameterDescriptor(u"playing", C::typeBoolean, frameRow, u"再生");
  AddParameterDescriptor(u"pause", C::typeBoolean, frameRow, u"一時停止");
  AddParameterDescriptor(u"seek_pos", C::typeScalar, frameRow | C::attrUIScalarSlider, u"再生開始位置", nullptr, 0.0,
                         kDefaultSeekMaximum);
  AddParameterDescriptor(u"loop_count", C::typeInteger, frameRow, u"ループ回数");
  AddParameterDescriptor(u"fit_view_pos", C::typeBoolean, command, u"表示区間をメディアの長さに合わせる");
  AddParameterDescriptor(u"set_play_range", C::typeBoolean, command, u"再生区間を設定");
}

S3DCanvasBasicMediaController::~S3DCanvasBasicMediaController() = default;

void S3DCanvasBasicMediaController::OpenMedia() {}
void S3DCanvasBasicMediaController::Play(double) {}
void S3DCanvasBasicMediaController::Pause() {}
void S3DCanvasBasicMediaController::Resume() {}
void S3DCanvasBasicMediaController::Stop() {}
void S3DCanvasBasicMediaController::Sync(double) {}
double S3DCanvasBasicMediaController::GetDuration() { return 0.0; }

double S3DCanvasBasicMediaController::WrapPosition(double seconds) {
  const double length = GetDuration();
  // An unknown length leaves the position unwrapped and avoids a division by zero; the negated
  // test also catches NaN.
  if (!(length > 0.0)) {
    return seconds;
  }
  const double plays = std::floor(seconds / length);
  // With length 4 and loop_count 2, 5 s is in play 1 and gives 1 s, while 8 s has completed 2
  // plays and is held at 4. With loop_count 0, 9 s gives 1 s.
  if (m_nLoopCount > 0 && plays >= static_cast<double>(m_nLoopCount)) {
    return length;
  }
  return seconds - plays * length;
}

double S3DCanvasBasicMediaController::GetScalarParameter(uint32_t index) {
  return index == rowSeekPos ? m_dSeekPos : S3DCanvasBasicController::GetScalarParameter(index);
}

int32_t S3DCanvasBasicMediaController::GetIntegerParameter(uint32_t index) {
  return index == rowLoopCount ? m_nLoopCount : S3DCanvasBasicController::GetIntegerParameter(index);
}

bool S3DCanvasBasicMediaController::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowPlaying: return m_flagPlaying;
    case rowPause: return m_flagPause;
    case rowFitViewPos:
    case rowSetPlayRange: return false;
    default: return S3DCanvasBasicController::GetBooleanParameter(index);
  }
}

const char16_t* S3DCanvasBasicMediaController::GetCommandParameter(uint32_t index) {
  return index == rowMediaSource ? m_strMediaSource.GetString() : S3DCanvasBasicController::GetCommandParameter(index);
}

void S3DCanvasBasicMediaController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowSeekPos) {
    // A running track does not jump on this write: the value is read at the next ResyncPosition.
    m_dSeekPos = value;
    return;
  }
  S3DCanvasBasicController::SetScalarParameter(index, value);
}

void S3DCanvasBasicMediaController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowLoopCount) {
    m_nLoopCount = value;
    return;
  }
  S3DCanvasBasicController::SetIntegerParameter(index, value);
}

void S3DCanvasBasicMediaController::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowPlaying: m_flagPlaying = value; return;
    case rowPause: m_flagPause = value; return;
    case rowFitViewPos:
    case rowSetPlayRange: return;
    default: S3DCanvasBasicController::SetBooleanParameter(index, value); return;
  }
}

void S3DCanvasBasicMediaController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowMediaSource) {
    S3DCanvasBasicController::SetCommandParameter(index, text);
    return;
  }
  // Null counts as the empty id. Changing from a named medium to none also calls OpenMedia, so an
  // override has to handle an empty source.
  const char16_t* id = text != nullptr ? text : u"";
  if (SSystem::SString::Compare(m_strMediaSource.GetString(), id) != 0) {
    m_strMediaSource = id;
    OpenMedia();
  }
}

bool S3DCanvasBasicMediaController::GetParameterRange(uint32_t index, double& minimum, double& maximum) {
  if (index != rowSeekPos) {
    return S3DCanvasBasicController::GetParameterRange(index, minimum, maximum);
  }
  minimum = 0.0;
  maximum = m_dSeekMaximum;
  return true;
}

const char16_t* S3DCanvasBasicMediaController::GetCategoryName(uint32_t category) {
  return category == 1 ? u"メディア設定" : S3DCanvasBasicController::GetCategoryName(category);
}

uint32_t S3DCanvasBasicMediaController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                          S3DSceneComposer::ItemSerializer* item, uint32_t flags) {
  const uint32_t result = S3DCanvasBasicController::ResolveReferences(composition, item, flags);
  // Unlike SetCommandParameter, this opens the medium even when its id has not changed.
  if ((flags & 0x5) != 0) {
    OpenMedia();
  }
  return result;
}

S3DSceneComposer* S3DCanvasBasicMediaController::GetDocument() const {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  return item != nullptr ? item->GetComposer() : nullptr;
}

double S3DCanvasBasicMediaController::FramesToSeconds(double frames, const S3DSceneComposer::CompositionInfo& info) {
  if (info.m_nFramesPerSecond == 0) {
    return 0.0;
  }
  // With scale 1001 and rate 30000, 30 frames give 1.001 s.
  return frames * static_cast<double>(info.m_nFrameScale) / static_cast<double>(info.m_nFramesPerSecond);
}

double S3DCanvasBasicMediaController::ResyncPosition(double x, double& anchor) {
  anchor = 0.0;
  double frame = x;
  S3DSceneComposer::Sequencer* playing = SequencerAt(rowPlaying);
  if (playing != nullptr) {
    double position = 0.0;
    const int32_t key = playing->GetInterpolationFactor(playing->FloorFrame(x), position);
    S3DSceneComposer::Sequencer::KeyFrameParam record{};
    // A negative key leaves the anchor at 0 and the frame at x. Only the key index is used, not
    // the interpolation position.
    if (key >= 0 && playing->GetKeyFrameParameter(static_cast<uint32_t>(key), record)) {
      frame = anchor = record.iFrame;
    }
  }
  S3DSceneComposer::Sequencer* seek = SequencerAt(rowSeekPos);
  // The seek_pos sequencer counts only while playing; otherwise the stored value is the start.
  if (m_flagPlaying && seek != nullptr) {
    return seek->GetScalarAt(std::floor(frame));
  }
  return m_dSeekPos;
}

void S3DCanvasBasicMediaController::OnUpdateFrame(S3DSceneComposer::ItemSerializer* item, double x, int32_t mode) {
  S3DSceneComposer::Composition* composition = item != nullptr ? item->GetComposition() : nullptr;
  S3DSceneComposer::CompositionInfo* info = composition != nullptr ? composition->GetInfo() : nullptr;
  // Returns before any state is touched, so position and anchor still belong together at the next
  // update.
  if (info == nullptr) {
    return;
  }
  double position = m_dPlayPosition;
  double anchor = m_dAnchorFrame;
  // Mode 0 resyncs only while the track is due to play but not yet started; after that it
  // accumulates, so a later change of speed affects only the frames still to come.
  if (mode == 2 || mode == 3 || (mode == 0 && m_flagPlaying && !m_flagStarted)) {
    position = ResyncPosition(x, anchor);
  }
  // From anchor 60 to frame 75 at 30 frames per second, scale 1 and speed 2, the position gains 1
  // s. A frame at or before the anchor adds nothing.
  if (m_flagPlaying && !m_flagPause && x > anchor) {
    position += FramesToSeconds(x - anchor, *info) * m_dSpeed;
  }
  m_dPlayPosition = position;
  // The anchor moves even when the position did not, so frames passed while a started track is
  // paused are not added when it resumes.
  m_dAnchorFrame = x;
  if (mode == 3) {
    if (m_flagStarted) {
      Stop();
      m_flagStarted = false;
    }
    // Sync follows Stop, so that the stopped output is still given the position of the reset
    // frame.
    Sync(WrapPosition(position));
    return;
  }
  // Mode 1 ends here, with position and anchor updated but no operation called.
  if (mode != 0 && mode != 2) {
    return;
  }
  if (!m_flagPlaying) {
    if (m_flagStarted) {
      Stop();
      m_flagStarted = false;
      m_flagPausedState = false;
    }
    Sync(WrapPosition(position));
    return;
  }
  // Pause is sent once, and no Sync follows while the pause lasts. A track not yet started stays
  // so, and its Play waits until the pause is lifted.
  if (m_flagPause) {
    if (m_flagStarted && !m_flagPausedState) {
      Pause();
      m_flagPausedState = true;
    }
    return;
  }
  if (!m_flagStarted) {
    Play(WrapPosition(position));
    m_flagStarted = true;
    // A reset or "StopItem" leaves this flag as it was, so it is cleared here; otherwise the next
    // update would send a Resume to an output that has just begun to play.
    m_flagPausedState = false;
    return;
  }
  // Resume goes before the Sync below, which then brings the running output to the current
  // position.
  if (m_flagPausedState) {
    Resume();
    m_flagPausedState = false;
  }
  Sync(WrapPosition(position));
}

void S3DCanvasBasicMediaController::OnItemEvent(const char16_t* name, int, int, int) {
  // Only the output is stopped; m_flagPlaying keeps its value, so a later mode 0 or 2 update with
  // playing set and pause clear calls Play again.
  if (name != nullptr && m_flagStarted && SSystem::SString::Compare(name, u"StopItem") == 0) {
    Stop();
    m_flagStarted = false;
  }
}

}  // namespace ZorvikGL
