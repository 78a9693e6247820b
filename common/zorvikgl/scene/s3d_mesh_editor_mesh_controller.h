// ZorvikGL::S3DMeshEditorSerializer::MeshController: the base of the
// modifier controllers of a "mesh_editor" item. Each takes the mesh made so
// far in a refresh and returns the mesh to pass on to the next; the item
// draws what the last one returns.
//
// Plugging a modifier in: derive from MeshController, give the controller
// base its tag and a run-time class record with a creation function, and add
// a row to the controller table of s3d_composition_manager_tags.cpp.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace ZorvikGL {

// The base of the modifiers: each takes the mesh made so far and returns
// the mesh to pass on.
class ZORVIK_API S3DMeshEditorSerializer::MeshController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(MeshController, S3DSceneComposer::Controller)

 public:
  explicit MeshController(const char16_t* tag) : Controller(tag) {}
  ~MeshController() override;

  // current is the working copy (never the item's own mesh), edited the
  // item's mesh, to be read only. A modifier changes current in place and
  // returns it, or returns another mesh that stays valid until the refresh
  // ends; it never deletes current. Called without the item lock, while
  // enabled, once per refresh.
  virtual S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) = 0;
  // True for a modifier whose output does not depend on its input (a baked
  // mesh): the modifiers before the last enabled one of these are skipped.
  virtual bool ReplacesInput() const { return false; }
};

}  // namespace ZorvikGL
