// ZorvikGL::S3DSceneComposer::MatrixSequencer: a track of S3DMatrix values
// (type code typeMatrix), blended element by element. Until it is baked it
// evaluates the keyframes at the nearest whole frame; baked, it reads the
// per-frame value of the nearest frame (ties to even).
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_baked_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::MatrixSequencer
    : public S3DComposerBakedSequencer<S3DSceneComposer::MatrixSequencer, S3DMatrix> {
  VKL_DECLARE_RUNTIME_CLASS(MatrixSequencer, S3DSceneComposer::Sequencer)

 public:
  MatrixSequencer();
  ~MatrixSequencer() override;

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  S3DMatrix GetMatrixAt(double frame) override;
  int SetFrameMatrix(int32_t frame, const S3DMatrix& value) override;
  Sequencer* Duplicate() override;

 private:
  friend class S3DComposerBakedSequencer<MatrixSequencer, S3DMatrix>;
  static constexpr uint32_t kFrameNumbers = 9;
  static S3DMatrix NewValue() { return Identity(); }
  S3DMatrix IntervalValue(const KeyFrameParam* keys, uint32_t i, double s) const;
  static S3DMatrix DecodeFrame(const double* numbers);
  static void EncodeFrame(SSystem::SString& text, const S3DMatrix& value);
};

}  // namespace ZorvikGL
