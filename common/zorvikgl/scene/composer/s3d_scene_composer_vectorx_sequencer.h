// ZorvikGL::S3DSceneComposer::VectorXSequencer: a track of n doubles per
// keyframe (n = 16, 4 or 2 for the type codes typeMatrix4, typeVector4 and
// typeVector2), reached through binary transfers of exactly 8n bytes only.
// It evaluates the keyframes directly at the nearest whole frame of the
// frame taken in single precision, blending element by element.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::VectorXSequencer : public S3DSceneComposer::Sequencer {
  VKL_DECLARE_RUNTIME_CLASS(VectorXSequencer, S3DSceneComposer::Sequencer)

 public:
  // components: 16, 4 or 2 (other counts are taken as 2).
  explicit VectorXSequencer(uint32_t components);
  ~VectorXSequencer() override;

  uint32_t GetComponentCount() const { return m_nComponents; }

  // 8n bytes, or 0 (nothing moved) for another count.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  void InsertKeyFrame(uint32_t index, const KeyFrameParam& record) override;
  void RemoveKeyFrame(uint32_t index) override;
  void SwapKeyFrames(uint32_t i, uint32_t j) override;
  uint32_t GetBinaryAt(void* buffer, uint32_t bytes, double frame) override;
  Sequencer* Duplicate() override;

 private:
  // The n values of keyframe index, or the default's.
  const double* ValuesOf(uint32_t index) const;
  double* MutableValuesOf(uint32_t index);

  uint32_t m_nComponents;
  double m_default[16] = {};
  SSystem::SArray<double> m_values;  // n per keyframe
};

}  // namespace ZorvikGL
