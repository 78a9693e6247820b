// ZorvikGL::S3DDepthOfFieldEffectSerializer: the "dof_effector" item, an effect
// item holding a depth of field. Its rows set the blur deviation and the
// near and far focus ranges; its position sets the focus depth: every
// class-2 preparation with a render camera measures how far the item lies
// from the eye along the line of sight (in front or behind alike). It runs
// "below" at layer order 22.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_depth_of_field_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DDepthOfFieldEffectSerializer : public S3DCommonEffectorItemSerializer,
                                                   public S3DScene::DepthOfFieldEffector {
  VKL_DECLARE_RUNTIME_CLASS(S3DDepthOfFieldEffectSerializer, S3DCommonEffectorItemSerializer,
                            S3DScene::DepthOfFieldEffector)

 public:
  enum : uint32_t { rowBlurGauss = 21, rowNearDepth, rowFarDepth };
  static constexpr uint32_t kDepthOfFieldRowCount = 24;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kDepthOfFieldTable;

  S3DDepthOfFieldEffectSerializer();
  ~S3DDepthOfFieldEffectSerializer() override;
  // The creation function of the "dof_effector" tag.
  static VKLObject* CreateObject();
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  // Also "position", which sets the focus depth.
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The focus depth from the render camera on class 2 (kept without a
  // camera), then the registration of every effect item.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;

 private:
  float* ScalarField(uint32_t index) override;
  void MeasureFocusDepth(S3DScene* scene);
};

}  // namespace ZorvikGL
