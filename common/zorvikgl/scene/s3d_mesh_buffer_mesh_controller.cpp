// ZorvikGL::S3DMeshBufferItemSerializer::MeshController: the generator base
// and the builds that run every enabled generator of an item.
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshBufferItemSerializer::MeshController,
                            "ZorvikGL::S3DMeshBufferItemSerializer::MeshController", S3DSceneComposer::Controller)

S3DMeshBufferItemSerializer::MeshController::~MeshController() = default;

S3DMeshBufferItemSerializer::MeshController* S3DMeshBufferItemSerializer::MeshController::EnabledGenerator(
    S3DSceneComposer::Controller* controller) {
  // Null, disabled controllers and controllers of another class all come back as null, so a caller
  // can pass whatever an item holds and test one result.
  if (controller == nullptr || !controller->IsEnabled()) {
    return nullptr;
  }
  return vkl_cast<MeshController>(controller);
}

S3DModelBuffer* S3DMeshBufferItemSerializer::MeshController::FindModel(const SSystem::SString& id) const {
  if (id.IsEmpty()) {
    return nullptr;
  }
  // The owner need not be an item, and an item may have no document; both cases end in null before
  // anything is looked up.
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  return document != nullptr ? document->GetAssetModel(id) : nullptr;
}

void S3DMeshBufferItemSerializer::MeshController::ListModels(SSystem::SObjectArray<SSystem::SString>& names) const {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  // Without an owning item or document the list stays as it was. Ids are added to what the caller
  // already has in it, and the class record limits them to model assets.
  if (S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr) {
    document->ListAssetIds(names, &S3DModelBuffer::m_RuntimeClass);
  }
}

const S3DModelBuffer* S3DMeshBufferItemSerializer::MeshController::NamingModel(const S3DModelBuffer& model) {
  return model.GetMaster() != nullptr ? model.GetMaster() : &model;
}

void S3DMeshBufferItemSerializer::MeshController::ListMeshNames(const S3DModelBuffer* model,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (model == nullptr) {
    return;
  }
  const S3DModelBuffer* named = NamingModel(*model);
  for (unsigned i = 0; i < named->m_mapMeshGroup.GetLength(); ++i) {
    // Every name becomes a new string, so the list does not point into the model's own map.
    names.Add(new SSystem::SString(named->m_mapMeshGroup.GetKeyAt(i)));
  }
}

// Generators run in the order of the item's controllers and all receive the same buffers, so where
// two of them fill one buffer, the later one's geometry follows the earlier one's. A null item
// builds nothing.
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
