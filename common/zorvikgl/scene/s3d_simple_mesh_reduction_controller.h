// ZorvikGL::S3DSimpleMeshReductionController: the modifier of tag
// "simple_mesh_reductor". It builds the working mesh into one triangle
// list per material layer with the owning item's materials and build
// options, thins each list by the engine's curvature-based reduction
// (repeated up to eight times against the cost limit that "reducing"
// sets: mean, plus one deviation at 1, minus one at 0), and replaces the
// mesh by one patch per layer that received geometry, "reducted_<layer>".
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DSimpleMeshReductionController : public S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DSimpleMeshReductionController, S3DMeshEditorSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowReducing = 0, rowRepetition };
  // Passes one run makes at most.
  static constexpr int32_t kMaxPasses = 8;

  S3DSimpleMeshReductionController();
  ~S3DSimpleMeshReductionController() override;
  // The creation function of the "simple_mesh_reductor" tag.
  static VKLObject* CreateObject();

  // Without a "mesh_editor" owner the mesh is returned untouched.
  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;

 private:
  double m_reducing = 0.5;
  int32_t m_nRepetition = 1;
};

}  // namespace ZorvikGL
