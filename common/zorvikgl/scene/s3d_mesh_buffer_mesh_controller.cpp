// ZorvikGL::S3DMeshBufferItemSerializer::MeshController: the generator base
// and the builds that run every enabled generator of an item.
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshBufferItemSerializer::MeshController,
                            "ZorvikGL::S3DMeshBufferItemSerializer::MeshController", S3DSceneComposer::Controller)

S3DMeshBufferItemSerializer::MeshController::~MeshController() = default;

S3DMeshBufferItemSerializer::MeshController* S3DMeshBufferItemSerializer::MeshController::EnabledGenerator(
    S3DSceneComposer::Controller* controller) {
  if (controller == nullptr || !controller->IsEnabled()) {
    return nullptr;
  }
  return vkl_cast<MeshController>(controller);
}

void S3DMeshBufferItemSerializer::BuildWithControllers(void* context, ItemSerializer* item,
                                                       S3DVertexBufferInterface* const* buffers, uint32_t count) {
  if (item == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < item->GetControllerCount(); ++i) {
    if (MeshController* generator = MeshController::EnabledGenerator(item->GetController(i))) {
      generator->BuildMesh(context, item, buffers, count);
    }
  }
}

}  // namespace ZorvikGL
