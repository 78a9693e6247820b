// The post-effector base.
#include "common/zorvikgl/scene/s3d_scene_effector.h"

namespace ZorvikGL {

// Supplies the do-nothing frame step that AdvanceLayer reaches through the virtual Update unless a
// subclass overrides it.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene::Effector, "ZorvikGL::S3DScene::Effector", SSystem::SObject)

S3DScene::Effector::~Effector() = default;

void S3DScene::Effector::Update(S3DScene*, uint32_t) {}

}  // namespace ZorvikGL
