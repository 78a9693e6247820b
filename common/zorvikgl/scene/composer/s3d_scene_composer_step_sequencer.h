// What the integer and boolean sequencers share: one value per keyframe,
// evaluated as steps whatever the kind (the value of the keyframe at or
// before the frame, the first one's before it, the default without any).
#pragma once

#include <cmath>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_value_track.h"

namespace ZorvikGL {

template <class Self, class T>
class S3DComposerStepSequencer : public S3DSceneComposer::Sequencer {
 public:
  const S3DComposerValueTrack<T>& GetValues() const { return m_values; }

  void InsertKeyFrame(uint32_t index, const KeyFrameParam& record) override {
    uint32_t position;
    if (InsertKeyFrameRecord(index, record, position)) {
      m_values.Insert(position, T{});
    }
  }
  void RemoveKeyFrame(uint32_t index) override {
    if (index < GetKeyFrameCount()) {
      Sequencer::RemoveKeyFrame(index);
      m_values.Remove(index);
    }
  }
  void SwapKeyFrames(uint32_t i, uint32_t j) override {
    Sequencer::SwapKeyFrames(i, j);
    m_values.Swap(i, j);
  }
  Sequencer* Duplicate() override {
    auto* copy = new Self;
    CopyKeyFramesTo(*copy);
    copy->m_values = m_values;
    return copy;
  }

 protected:
  explicit S3DComposerStepSequencer(int32_t interpolation) : Sequencer(interpolation), m_values(T{}) {}

  T StepAt(double frame) const {
    double s;
    return m_values.At(static_cast<uint32_t>(GetInterpolationFactor(FloorFrame(frame), s)));
  }

  S3DComposerValueTrack<T> m_values;
};

}  // namespace ZorvikGL
