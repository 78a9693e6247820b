// ZorvikGL::S3DSceneComposer::MatrixSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_matrix_sequencer.h"

#include <algorithm>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"

namespace ZorvikGL {

// Blends matrix keyframes on demand until the track is baked, then reads stored per-frame values.
// The shared base drives the baking and calls back into IntervalValue, DecodeFrame and EncodeFrame
// for the steps that depend on the value type.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::MatrixSequencer, "ZorvikGL::S3DSceneComposer::MatrixSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::MatrixSequencer::MatrixSequencer() : S3DComposerBakedSequencer(interpolationLinear, Identity()) {}

S3DSceneComposer::MatrixSequencer::~MatrixSequencer() = default;

S3DMatrix S3DSceneComposer::MatrixSequencer::GetMatrixParameter(uint32_t index) { return m_values.At(index); }

void S3DSceneComposer::MatrixSequencer::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  SetValue(index, value);
}

S3DMatrix S3DSceneComposer::MatrixSequencer::IntervalValue(const KeyFrameParam*, uint32_t i, double s) const {
  // Interval i runs from value i - 1 to value i, so i is normally at least 1; a missing value
  // falls back to a default-constructed matrix.
  return S3DComposerTrack::Blend(m_values.AtOr(i - 1, S3DMatrix{}), m_values.AtOr(i, S3DMatrix{}), s);
}

S3DMatrix S3DSceneComposer::MatrixSequencer::GetMatrixAt(double frame) {
  const int32_t f = NearestFrame(frame);
  if (IsBaked()) {
    return EntryAtFrame(f);
  }
  double s;
  const auto k = static_cast<uint32_t>(GetInterpolationFactor(f, s));
  // The last key has no successor, and s of 0 needs no blend, so both return value k unchanged.
  if (m_values.Has(k + 1) && s != 0.0) {
    return S3DComposerTrack::Blend(m_values.At(k), m_values.At(k + 1), s);
  }
  return m_values.At(k);
}

S3DMatrix S3DSceneComposer::MatrixSequencer::DecodeFrame(const double* numbers) {
  S3DMatrix m;
  // Relies on nine consecutive doubles from m11 on, in the order EncodeFrame writes them; changing
  // the S3DMatrix layout changes the text format too.
  std::copy(numbers, numbers + 9, &m.m11);
  return m;
}

void S3DSceneComposer::MatrixSequencer::EncodeFrame(SSystem::SString& text, const S3DMatrix& value) {
  S3DComposerText::AppendFixed(text, &value.m11, 9);
}

int S3DSceneComposer::MatrixSequencer::SetFrameMatrix(int32_t frame, const S3DMatrix& value) {
  return m_frames.SetFrame(frame, value);
}

S3DSceneComposer::Sequencer* S3DSceneComposer::MatrixSequencer::Duplicate() {
  auto* copy = new MatrixSequencer;
  CopyInto(*copy);
  return copy;
}

}  // namespace ZorvikGL
