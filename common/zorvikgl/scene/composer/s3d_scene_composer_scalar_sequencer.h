// ZorvikGL::S3DSceneComposer::ScalarSequencer: a track of doubles (type
// code typeScalar). Like the vector track it bakes on its first evaluation
// and gives its default with fewer than two keyframes; "spline" passes a
// natural cubic spline through each run of keyframes, and every other kind
// ("bezier" included) blends neighbouring keyframes linearly.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_baked_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_spline_runs.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ScalarSequencer
    : public S3DComposerBakedSequencer<S3DSceneComposer::ScalarSequencer, double> {
  VKL_DECLARE_RUNTIME_CLASS(ScalarSequencer, S3DSceneComposer::Sequencer)

 public:
  ScalarSequencer();
  ~ScalarSequencer() override;

  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  double GetScalarAt(double frame) override;
  int SetFrameScalar(int32_t frame, double value) override;
  Sequencer* Duplicate() override;

 private:
  friend class S3DComposerBakedSequencer<ScalarSequencer, double>;
  static constexpr uint32_t kFrameNumbers = 1;
  static double NewValue() { return 0.0; }
  double IntervalValue(const KeyFrameParam* keys, uint32_t i, double s) const;
  static double DecodeFrame(const double* numbers) { return numbers[0]; }
  static void EncodeFrame(SSystem::SString& text, double value);
  static double BlendFrames(double a, double b, double t);
  void PrepareIntervals();
  void FinishIntervals();

  S3DComposerSplineTrack<1> m_spline;
};

}  // namespace ZorvikGL
