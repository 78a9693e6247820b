// ZorvikGL::S3DSceneComposer::RotationSequencer: a track of rotations (type
// code typeRotation) kept as unit quaternions. Matrices given are stored as
// their quaternion and quaternions come back as their rotation matrix.
// Unbaked it blends the keyframes spherically at the nearest whole frame;
// baking tables the spherical blend at every whole frame, and between two
// baked frames the quaternions blend linearly and are normalised.
#pragma once

#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_baked_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::RotationSequencer
    : public S3DComposerBakedSequencer<S3DSceneComposer::RotationSequencer, S3DQuaternion> {
  VKL_DECLARE_RUNTIME_CLASS(RotationSequencer, S3DSceneComposer::Sequencer)

 public:
  RotationSequencer();
  ~RotationSequencer() override;

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  S3DMatrix GetMatrixAt(double frame) override;
  int SetFrameMatrix(int32_t frame, const S3DMatrix& value) override;
  Sequencer* Duplicate() override;

  // The quaternion at frame, before it becomes a matrix.
  S3DQuaternion GetQuaternionAt(double frame);

 private:
  friend class S3DComposerBakedSequencer<RotationSequencer, S3DQuaternion>;
  static constexpr uint32_t kFrameNumbers = 9;
  static S3DQuaternion NewValue() { return {1.0, 0.0, 0.0, 0.0}; }
  S3DQuaternion IntervalValue(const KeyFrameParam* keys, uint32_t i, double s) const;
  static S3DQuaternion DecodeFrame(const double* numbers);
  static void EncodeFrame(SSystem::SString& text, const S3DQuaternion& value);
  static S3DQuaternion BlendFrames(const S3DQuaternion& a, const S3DQuaternion& b, double t);
};

}  // namespace ZorvikGL
