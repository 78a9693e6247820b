// ZorvikGL::S3DScene::DepthOfFieldEffector: blurs the main layer image at
// full size with the device's Gaussian blur (a horizontal and a vertical
// pass on its own work context) and lays the blurred picture over the
// target through the device's depth blender, which covers the sharp
// picture as far as each point lies out of the focus range (the depth
// image read with the scene's perspective terms). It needs no extra layer.
#pragma once

#include "common/zorvikgl/scene/s3d_scene_effect_work.h"
#include "common/zorvikgl/scene/s3d_scene_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DScene::DepthOfFieldEffector : public S3DScene::Effector {
  VKL_DECLARE_RUNTIME_CLASS(DepthOfFieldEffector, S3DScene::Effector)

 public:
  DepthOfFieldEffector();
  ~DepthOfFieldEffector() override;

  uint32_t GetLayerRequirements() override { return 0; }
  // Nothing without the device's blur and depth blender shaders, without
  // layer image 0 or without a depth image.
  void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                  unsigned layerCount, ZGLImageObject* depth) override;

  S3DSceneEffectWork& GetWork() { return m_work; }

  float m_fpBlurDeviation = 4.0f;
  float m_fpFocusDepth = 1000.0f;
  float m_fpNearFocusRange = 1000.0f;
  float m_fpFarFocusRange = 2000.0f;

 private:
  S3DSceneEffectWork m_work;
};

}  // namespace ZorvikGL
