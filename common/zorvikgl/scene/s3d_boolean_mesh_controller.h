// ZorvikGL::S3DBooleanMeshController: the modifier of tag "boolean_mesh".
// It combines the working mesh (the target) with a mesh of its own (the
// operand) by cutting both along their crossing lines and keeping, of each,
// the side the operation names: "cut" and "cut_out" keep the target's part
// outside or inside the operand, "and", "gouge_out" and "or" also keep a
// part of the operand (turned over for "gouge_out"), "material" writes the
// target's part inside the operand again on another material layer, and
// "nothing" appends the operand's patches.
//
// The operand is an edit target of its own; drawing, materials and
// placement come from the owning item. A run that cannot finish its cut
// (a bound of the clip reached) or that would break a closed result apart
// leaves the working mesh exactly as it came and traces one line.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_boolean_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_interface.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"

namespace ZorvikGL {

class ZORVIK_API S3DBooleanMeshController : public S3DMeshEditorSerializer::MeshController,
                                            public S3DMeshEditorInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DBooleanMeshController, S3DMeshEditorSerializer::MeshController,
                            S3DMeshEditorInterface)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowMeshEditor = 0, rowBooleanType, rowEachOperation, rowReplaceMaterial };
  enum Operation : int32_t {
    operationNothing = 0, operationCut, operationCutOut, operationAnd, operationGougeOut, operationOr,
    operationMaterial, operationCount
  };
  static const char16_t* const kOperationNames[operationCount];
  // The side of each mesh an operation keeps (1 outside the other mesh, -1
  // inside, 0 none) and whether the operand's pieces are turned over.
  struct Sides {
    int32_t target;
    int32_t source;
    bool turnOver;
  };
  static Sides SidesOf(int32_t operation);

  S3DBooleanMeshController();
  ~S3DBooleanMeshController() override;
  // The creation function of the "boolean_mesh" tag.
  static VKLObject* CreateObject();

  S3DMeshEditorObject& GetOperand() { return m_operand; }
  int32_t GetOperation() const { return m_nOperation; }

  // Without a "mesh_editor" owner, or with a build that draws other
  // primitives than triangles, the mesh is returned untouched.
  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  // ---- parameters
  bool GetBooleanParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the interface over the operand
  const S3DMeshEditor* GetMeshEditor() const override { return &m_operand; }
  S3DMeshEditor* GetMeshEditor() override { return &m_operand; }
  void UpdateMesh() override;
  S3DMaterial* GetMaterial(uint32_t slot) override;
  void GetTransformation(S3DMatrix& matrix, S3DVector& position) override;

 private:
  // Cuts, finishes and checks every work mesh; false (nothing written)
  // when the cut cannot be finished or breaks a closed result.
  bool Combine(S3DMeshEditor& target, S3DMeshEditorSerializer& owner);
  void RemoveProcessedPatches(S3DMeshEditor& target) const;
  void AppendOperandPatches(S3DMeshEditor& target, S3DMeshEditorSerializer& owner);

  S3DMeshEditorObject m_operand;
  S3DBooleanMeshEditor m_editor;
  int32_t m_nOperation = operationNothing;
  bool m_bEachOperation = false;
  int32_t m_nReplaceMaterial = 1;
};

}  // namespace ZorvikGL
