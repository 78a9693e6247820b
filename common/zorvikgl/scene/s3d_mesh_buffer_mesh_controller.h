// ZorvikGL::S3DMeshBufferItemSerializer::MeshController: the base of the
// generator controllers of a "mesh_buffer" item. A generator appends its
// geometry to vertex buffers that its caller has cleared: the mesh buffer
// item's own slot buffers (under the item's lock), a target item's buffers
// inside a pushed transformation (the "mesh_indirect" item), or any other
// buffers a caller hands it (editing and export bake generated meshes into
// scratch buffers).
//
// A generator:
// - never clears a buffer and never takes a lock of the item;
// - adds primitives only through AllocatePrimitiveBuffer and
//   AddPrimitiveBuffer with no material and render flags 0, so that the
//   slot's material applies;
// - checks count (and skips null buffers) before it touches a buffer; which
//   buffer it fills is its own choice;
// - is skipped while disabled (flagDisabled).
//
// Plugging a generator in: derive from MeshController, give the controller
// base its tag, give the class a run-time class record with a creation
// function (VKL_IMPLEMENT_RUNTIME_CLASS_EX, so it is created by class name)
// and add a row to the controller table of s3d_composition_manager_tags.cpp
// (so it is created by tag).
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"

namespace ZorvikGL {

class S3DModelBuffer;
class S3DVertexBufferInterface;

class ZORVIK_API S3DMeshBufferItemSerializer::MeshController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(MeshController, S3DSceneComposer::Controller)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  explicit MeshController(const char16_t* tag) : Controller(tag) {}
  ~MeshController() override;

  // Appends this generator's geometry to buffers[0 … count − 1]. context is
  // what the caller was called with (the resource target during resource
  // preparation, the scene otherwise) and may be null; item is the item
  // whose geometry is built (the target item for an indirect build).
  virtual void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                         uint32_t count) = 0;
  // Called instead of BuildMesh in every pre-render pass of an item in the
  // updatable mode, on buffers that keep what BuildMesh added.
  virtual void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                          uint32_t count) = 0;

  // The controller as an enabled generator, or null.
  static MeshController* EnabledGenerator(S3DSceneComposer::Controller* controller);

 protected:
  // For generators that take meshes of a model asset: the model of id in
  // the owning item's document (null for an empty id or without one), the
  // ids of that document's model assets, and the mesh names of a model (of
  // its source model when it has one, whose arrays name its lists).
  S3DModelBuffer* FindModel(const SSystem::SString& id) const;
  void ListModels(SSystem::SObjectArray<SSystem::SString>& names) const;
  static const S3DModelBuffer* NamingModel(const S3DModelBuffer& model);
  static void ListMeshNames(const S3DModelBuffer* model, SSystem::SObjectArray<SSystem::SString>& names);
};

}  // namespace ZorvikGL
