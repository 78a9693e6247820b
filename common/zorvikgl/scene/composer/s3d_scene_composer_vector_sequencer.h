// ZorvikGL::S3DSceneComposer::VectorSequencer: a track of S3DVector values
// (positions, directions, zooms and colours). It bakes on its first
// evaluation and blends the baked frames linearly; with fewer than two
// keyframes it gives its default value.
//
// Kinds: "linear" (and "signal", "selector") blend neighbouring keyframes;
// "spline" passes smooth splines through runs of keyframes, a corner
// keyframe ending one run and starting the next; "bezier" lays the values
// out as a Bezier point array, three per keyframe: 3k the keyframe's value,
// 3k + 1 its outgoing handle, 3k + 2 the next keyframe's incoming handle,
// so the segment from keyframe k to k + 1 uses points 3k … 3k + 3. A new
// "bezier" keyframe between two others splits their segment at its middle
// and keeps the curve; reordering swaps each keyframe's value with its two
// handles as one.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_baked_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_spline_runs.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::VectorSequencer
    : public S3DComposerBakedSequencer<S3DSceneComposer::VectorSequencer, S3DVector> {
  VKL_DECLARE_RUNTIME_CLASS(VectorSequencer, S3DSceneComposer::Sequencer)

 public:
  explicit VectorSequencer(int32_t interpolation = interpolationLinear);
  ~VectorSequencer() override;

  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void InsertKeyFrame(uint32_t index, const KeyFrameParam& record) override;
  void RemoveKeyFrame(uint32_t index) override;
  void SwapKeyFrames(uint32_t i, uint32_t j) override;
  void UpdateAllFrameValues() override;
  S3DVector GetVectorAt(double frame) override;
  int SetFrameVector(int32_t frame, const S3DVector& value) override;
  Sequencer* Duplicate() override;

  // Fills the per-frame values of the intervals between keyframes first
  // and last of a baked table.
  virtual void BakeRange(uint32_t first, uint32_t last);

 private:
  friend class S3DComposerBakedSequencer<VectorSequencer, S3DVector>;
  static constexpr uint32_t kFrameNumbers = 3;
  static S3DVector NewValue() { return {0.0, 0.0, 0.0}; }
  S3DVector IntervalValue(const KeyFrameParam* keys, uint32_t i, double s) const;
  static S3DVector DecodeFrame(const double* numbers) { return {numbers[0], numbers[1], numbers[2]}; }
  static void EncodeFrame(SSystem::SString& text, const S3DVector& value);
  static S3DVector BlendFrames(const S3DVector& a, const S3DVector& b, double t);
  void PrepareIntervals();
  void FinishIntervals();
  S3DVector PointAt(int64_t index) const { return m_values.AtOr(index, S3DVector{}); }
  void InsertBezierKeyFrame(uint32_t position);

  S3DComposerSplineTrack<3> m_spline;
};

}  // namespace ZorvikGL
