/*
 * Replaces the working mesh of a modifier chain by a stored mesh, which also passes in and out
 * through parameter 0 as text or as binary. Conversion of the mesh and access to the owning item
 * are both left to S3DMeshModifierSupport, so the methods here mainly check the row and pass the
 * stored mesh or the owner on.
 */
#include "common/zorvikgl/scene/s3d_baked_mesh_controller.h"

#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBakedMeshController, "ZorvikGL::S3DBakedMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DBakedMeshController::CreateObject)

S3DBakedMeshController::S3DBakedMeshController() : MeshController(u"baked_mesh") {
  AddParameterDescriptor(u"mesh_editor", S3DSceneComposer::typeBinary, S3DSceneComposer::attrConstant, u"メッシュ");
  m_baked.SetLinkedInterface(this);
}

S3DBakedMeshController::~S3DBakedMeshController() = default;

VKLObject* S3DBakedMeshController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DBakedMeshController);
}

S3DMeshEditor* S3DBakedMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor*) {
  // The input mesh is overwritten in place and handed back, so whatever it held is lost. The flags
  // are set after the copy, on the mesh that is returned.
  current->Copy(m_baked);
  current->SetUpdateNeeded();
  current->SetModified(true);
  return current;
}

const char16_t* S3DBakedMeshController::GetCommandParameter(uint32_t index) {
  // A row other than 0 gives null here, and 0 in the binary calls, without asking the base class.
  return index == rowMeshEditor ? S3DMeshModifierSupport::GetMeshText(m_baked) : nullptr;
}

uint32_t S3DBakedMeshController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::GetMeshBinary(m_baked, buffer, bytes) : 0;
}

void S3DBakedMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowMeshEditor) {
    S3DMeshModifierSupport::SetMeshText(m_baked, text);
  }
}

uint32_t S3DBakedMeshController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::SetMeshBinary(m_baked, data, bytes) : 0;
}

void S3DBakedMeshController::UpdateMesh() { S3DMeshModifierSupport::UpdateOwner(GetOwner()); }

S3DMaterial* S3DBakedMeshController::GetMaterial(uint32_t slot) {
  return S3DMeshModifierSupport::OwnerMaterial(GetOwner(), slot);
}

void S3DBakedMeshController::GetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMeshModifierSupport::OwnerTransformation(GetOwner(), matrix, position);
}

}  // namespace ZorvikGL
