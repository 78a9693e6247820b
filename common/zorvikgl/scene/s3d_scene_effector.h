// ZorvikGL::S3DScene::Effector: the base of the scene's post-effectors. A
// post-effector works on the layer images of a rendered frame: the scene
// sorts the registered effectors by their layer order and has each apply
// itself to the render target; once a frame update the scene advances
// every registered effector (Update). The composer's effect items hold
// their effector inside themselves and tune its fields.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"

namespace ZorvikGL {

class ZORVIK_API S3DScene::Effector : public SSystem::SObject, public S3DScene::DrawLayerEffector {
  VKL_DECLARE_RUNTIME_CLASS(Effector, SSystem::SObject)

 public:
  Effector() = default;
  ~Effector() override;
  Effector(const Effector&) = delete;
  Effector& operator=(const Effector&) = delete;

  int GetLayerOrder() override { return m_nLayerOrder; }
  // Update.
  void AdvanceLayer(S3DScene* scene, uint32_t elapsedMs) override { Update(scene, elapsedMs); }
  // Called by the scene's frame update; nothing here.
  virtual void Update(S3DScene* scene, uint32_t elapsedMs);

  int32_t m_nLayerOrder = 0;
};

}  // namespace ZorvikGL
