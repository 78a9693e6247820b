// ZorvikGL::S3DSceneComposer::ScalarSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_scalar_sequencer.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ScalarSequencer, "ZorvikGL::S3DSceneComposer::ScalarSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::ScalarSequencer::ScalarSequencer() : S3DComposerBakedSequencer(interpolationLinear, 0.0) {}

S3DSceneComposer::ScalarSequencer::~ScalarSequencer() = default;

double S3DSceneComposer::ScalarSequencer::GetScalarParameter(uint32_t index) { return m_values.At(index); }

void S3DSceneComposer::ScalarSequencer::SetScalarParameter(uint32_t index, double value) { SetValue(index, value); }

void S3DSceneComposer::ScalarSequencer::PrepareIntervals() {
  m_spline.Clear();
  if (m_nInterpolation == interpolationSpline) {
    m_spline.Prepare(m_arrayKeyFrames.GetData(), GetKeyFrameCount(),
                     [this](uint32_t k, double* out) { out[0] = m_values.AtOr(k, 0.0); });
  }
}

void S3DSceneComposer::ScalarSequencer::FinishIntervals() {
  if (m_frames.IsTabled()) {
    m_spline.Clear();
  }
}

double S3DSceneComposer::ScalarSequencer::IntervalValue(const KeyFrameParam* keys, uint32_t i, double s) const {
  if (m_nInterpolation != interpolationSpline || !m_spline.Has(i)) {
    return S3DComposerTrack::Blend(m_values.AtOr(i - 1, 0.0), m_values.AtOr(i, 0.0), s);
  }
  double out;
  m_spline.Evaluate(keys, i, s, &out);
  return out;
}

double S3DSceneComposer::ScalarSequencer::BlendFrames(double a, double b, double t) {
  return S3DComposerTrack::Blend(a, b, t);
}

double S3DSceneComposer::ScalarSequencer::GetScalarAt(double frame) {
  if (!IsBaked()) {
    UpdateAllFrameValues();
    if (!IsBaked()) {
      return m_values.GetDefault();
    }
  }
  return BlendEntries(frame);
}

void S3DSceneComposer::ScalarSequencer::EncodeFrame(SSystem::SString& text, double value) {
  SSystem::SString piece;
  text.Append(piece.FromReal(value));
}

int S3DSceneComposer::ScalarSequencer::SetFrameScalar(int32_t frame, double value) {
  return m_frames.SetFrame(frame, value);
}

S3DSceneComposer::Sequencer* S3DSceneComposer::ScalarSequencer::Duplicate() {
  auto* copy = new ScalarSequencer;
  CopyInto(*copy);
  copy->m_spline = m_spline;
  return copy;
}

}  // namespace ZorvikGL
