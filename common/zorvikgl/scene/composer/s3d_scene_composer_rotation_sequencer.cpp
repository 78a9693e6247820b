// ZorvikGL::S3DSceneComposer::RotationSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_rotation_sequencer.h"

#include <algorithm>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::RotationSequencer, "ZorvikGL::S3DSceneComposer::RotationSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::RotationSequencer::RotationSequencer()
    : S3DComposerBakedSequencer(interpolationLinear, NewValue()) {}

S3DSceneComposer::RotationSequencer::~RotationSequencer() = default;

S3DMatrix S3DSceneComposer::RotationSequencer::GetMatrixParameter(uint32_t index) {
  return S3DComposerTrack::MatrixOf(m_values.At(index));
}

void S3DSceneComposer::RotationSequencer::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  SetValue(index, S3DComposerTrack::QuaternionOf(value));
}

S3DQuaternion S3DSceneComposer::RotationSequencer::IntervalValue(const KeyFrameParam*, uint32_t i, double s) const {
  const S3DQuaternion zero{};
  return S3DComposerTrack::Slerp(m_values.AtOr(i - 1, zero), m_values.AtOr(i, zero), s);
}

S3DQuaternion S3DSceneComposer::RotationSequencer::BlendFrames(const S3DQuaternion& a, const S3DQuaternion& b,
                                                               double t) {
  return S3DComposerTrack::NormalizedBlend(a, b, t);
}

S3DQuaternion S3DSceneComposer::RotationSequencer::GetQuaternionAt(double frame) {
  if (IsBaked()) {
    return BlendEntries(frame);
  }
  double s;
  const auto k = static_cast<uint32_t>(GetInterpolationFactor(NearestFrame(frame), s));
  if (m_values.Has(k + 1) && s != 0.0) {
    return S3DComposerTrack::Slerp(m_values.At(k), m_values.At(k + 1), s);
  }
  return m_values.At(k);
}

S3DMatrix S3DSceneComposer::RotationSequencer::GetMatrixAt(double frame) {
  return S3DComposerTrack::MatrixOf(GetQuaternionAt(frame));
}

S3DQuaternion S3DSceneComposer::RotationSequencer::DecodeFrame(const double* numbers) {
  S3DMatrix m;
  std::copy(numbers, numbers + 9, &m.m11);
  return S3DComposerTrack::QuaternionOf(m);
}

void S3DSceneComposer::RotationSequencer::EncodeFrame(SSystem::SString& text, const S3DQuaternion& value) {
  const S3DMatrix m = S3DComposerTrack::MatrixOf(value);
  S3DComposerText::AppendFixed(text, &m.m11, 9);
}

int S3DSceneComposer::RotationSequencer::SetFrameMatrix(int32_t frame, const S3DMatrix& value) {
  return m_frames.SetFrame(frame, S3DComposerTrack::QuaternionOf(value));
}

S3DSceneComposer::Sequencer* S3DSceneComposer::RotationSequencer::Duplicate() {
  auto* copy = new RotationSequencer;
  CopyInto(*copy);
  return copy;
}

}  // namespace ZorvikGL
