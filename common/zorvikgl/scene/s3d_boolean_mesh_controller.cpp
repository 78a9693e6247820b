/*
 * Runs the boolean modifier: it takes the working mesh and an operand it owns, and rewrites the
 * working mesh's patches from the cut of the two. ModifyMesh is the entry; it either appends the
 * operand's patches or hands over to Combine, which loads private work meshes, cuts them against
 * the operand, finishes the wanted sides and tests the result. The target is not touched until
 * those steps have succeeded, so a failed run needs no undo. The parameter methods address the
 * settings by row number, and the operand asks this class for its material and placement, which
 * are passed on from the owner.
 */
#include "common/zorvikgl/scene/s3d_boolean_mesh_controller.h"

#include <algorithm>
#include <memory>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBooleanMeshController, "ZorvikGL::S3DBooleanMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DBooleanMeshController::CreateObject)

const char16_t* const S3DBooleanMeshController::kOperationNames[operationCount] = {
    u"nothing", u"cut", u"cut_out", u"and", u"gouge_out", u"or", u"material"};

// Two of the numbers pick a side and the flag reverses the operand's pieces. For gouge_out, {1,
// -1, true} keeps the target outside the operand and adds the operand's walls from inside the
// target, reversed because they must face into the hole. Material has the same values as cut,
// since Combine handles the inside part with a second copy of the target. The default covers
// "nothing" and unknown numbers; its target value of 0 makes ModifyMesh skip the cut.
S3DBooleanMeshController::Sides S3DBooleanMeshController::SidesOf(int32_t operation) {
  switch (operation) {
    case operationCut: return {1, 0, false};
    case operationCutOut: return {-1, 0, false};
    case operationAnd: return {-1, -1, false};
    case operationGougeOut: return {1, -1, true};
    case operationOr: return {1, 1, false};
    case operationMaterial: return {1, 0, false};
    default: return {0, 0, false};
  }
}

S3DBooleanMeshController::S3DBooleanMeshController() : MeshController(u"boolean_mesh") {
  using C = S3DSceneComposer;
  // The order of these four calls must match the row enumeration, because the getters and setters
  // below find a setting by its row: "mesh_editor" is row 0 and "replace_material" row 3.
  AddParameterDescriptor(u"mesh_editor", C::typeBinary, C::attrConstant, u"メッシュ");
  AddParameterDescriptor(u"boolean_type", C::typeSelector,
                         C::attrConstant | C::attrStringEnumeration | C::attrUIOnlyEnumeration, u"ブーリアン");
  AddParameterDescriptor(u"each_operation", C::typeBoolean, C::attrConstant, u"当たり判定別処理");
  AddParameterDescriptor(u"replace_material", C::typeInteger, C::attrConstant, u"置き換えマテリアル");
  // The operand has no scene item of its own, so it is linked to this object, which answers for
  // material and placement from the owner.
  m_operand.SetLinkedInterface(this);
}

S3DBooleanMeshController::~S3DBooleanMeshController() = default;

VKLObject* S3DBooleanMeshController::CreateObject() {
  // The class has two bases; the cast fixes the Controller side as the way to VKLObject.
  return static_cast<S3DSceneComposer::Controller*>(new S3DBooleanMeshController);
}

S3DMeshEditor* S3DBooleanMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor*) {
  auto* owner = vkl_cast<S3DMeshEditorSerializer>(GetOwner());
  if (owner == nullptr || current == nullptr) {
    return current;
  }
  const S3DMeshEditor::BuildParam& param = owner->GetMeshHolder().GetBuildParam();
  // The primitive is compared only when the flag says that the build parameters name one; without
  // the flag the build counts as triangles.
  if ((param.flags & S3DMeshEditor::buildPrimitive) != 0 && param.primitive != uint32_t(primitiveTriangle)) {
    return current;
  }
  if (m_nOperation == operationNothing) {
    AppendOperandPatches(*current, *owner);
    return current;
  }
  // The target side is non-zero exactly for operations 1 to 6, so the name table is indexed within
  // its range in the trace. A false from Combine still returns the mesh, since nothing has been
  // written to it by then.
  if (SidesOf(m_nOperation).target != 0 && !Combine(*current, *owner)) {
    SSystem::Trace("boolean_mesh: the cut with operation '%s' could not be finished, the mesh is left as it came",
                   SSystem::SString(kOperationNames[m_nOperation]).GetMultiByte());
  }
  return current;
}

void S3DBooleanMeshController::AppendOperandPatches(S3DMeshEditor& target, S3DMeshEditorSerializer& owner) {
  // The operand is brought up to date with the owner's build parameters before its patches are
  // read.
  m_operand.Update(owner.GetMeshHolder().GetBuildParam());
  for (uint32_t i = 0; i < m_operand.GetPatchCount(); ++i) {
    // The new patch is built on the target's seam sets, not the operand's, because it will live in
    // the target. After InsertPatch this code keeps no hold on it.
    auto* patch = new S3DMeshEditor::Patch(&target.SeamSets());
    patch->Copy(*m_operand.GetPatch(i));
    // Set after Copy, so that the count that stays is the target's and the new patch agrees with
    // the patches already there.
    patch->SetWeightMapCount(target.GetWeightMapCount());
    target.InsertPatch(target.GetPatchCount(), patch);
  }
}

// Works in three stages: load and cut, finish and test, then write. The first two change work
// meshes only, and each return of false lies before the first change to the target.
bool S3DBooleanMeshController::Combine(S3DMeshEditor& target, S3DMeshEditorSerializer& owner) {
  using Editor = S3DBooleanMeshEditor;
  const S3DMeshEditor::BuildParam& param = owner.GetMeshHolder().GetBuildParam();
  S3DMaterial* materials[Editor::kLayers];
  for (uint32_t k = 0; k < Editor::kLayers; ++k) {
    materials[k] = owner.GetMaterial(k);
  }
  const bool material = m_nOperation == operationMaterial;
  const Sides sides = SidesOf(m_nOperation);
  // Must come before the cuts, since it resets the store from which the cut points of this run are
  // taken and clears the overflow flag of the last run.
  m_editor.BeginRun();
  auto source = std::make_unique<Editor::WorkMesh>();
  auto kept = std::make_unique<Editor::WorkMesh>();
  std::unique_ptr<Editor::WorkMesh> second;
  std::unique_ptr<Editor::WorkMesh> collision;
  m_editor.LoadWorkMesh(*source, m_operand, param, materials, 0);
  m_editor.LoadWorkMesh(*kept, target, param, materials, S3DMeshEditor::selectSkipMarked);
  // Finishing a work mesh keeps one side of it. Material needs the target's outside and its
  // inside, so the target is loaded twice and each copy is finished for one of them.
  if (material) {
    second = std::make_unique<Editor::WorkMesh>();
    m_editor.LoadWorkMesh(*second, target, param, materials, S3DMeshEditor::selectSkipMarked);
  }
  // A further copy of the target under another selection, so that it is cut and finished apart
  // from the first one. It exists exactly when m_bEachOperation is set.
  if (m_bEachOperation) {
    collision = std::make_unique<Editor::WorkMesh>();
    m_editor.LoadWorkMesh(*collision, target, param, materials,
                          S3DMeshEditor::selectFlagged | S3DMeshEditor::selectSkipMarked);
  }
  // The cuts all come before the first finish, because a cut also adds points and sides to the
  // operand, which may itself be finished below.
  m_editor.CutMeshes(*kept, *source);
  if (second) {
    m_editor.CutMeshes(*second, *source);
  }
  if (collision) {
    m_editor.CutMeshes(*collision, *source);
  }
  // The overflow flag is read first, as a cut that stopped early has left incomplete chains. A
  // non-zero result from a finish ends the run in the same way. The second copy takes side -1, the
  // opposite of the 1 that material gives to the first.
  if (m_editor.HasOverflowed() || m_editor.FinishWorkMesh(*kept, sides.target, false) != 0 ||
      (collision && m_editor.FinishWorkMesh(*collision, sides.target, false) != 0) ||
      (sides.source != 0 && m_editor.FinishWorkMesh(*source, sides.source, sides.turnOver) != 0) ||
      (second && m_editor.FinishWorkMesh(*second, -1, false) != 0)) {
    return false;
  }
  // Closed solids give a closed result; one that is not is a cut gone wrong
  // (coplanar or touching faces), and nothing of it is kept.
  const double tolerance = 1e-5 * std::max(kept->Diagonal(), source->Diagonal());
  auto closed = [tolerance](const Editor::WorkMesh* first, const Editor::WorkMesh* other, bool kept) {
    const Editor::WorkMesh* meshes[2] = {first, other};
    return Editor::IsClosed(meshes, other != nullptr ? 2 : 1, kept, tolerance);
  };
  // Cut and cut_out add nothing from the operand and so leave an open rim by design; they are not
  // tested. For material the two parts of the target together must close, for the others the
  // target's part with the operand's.
  if (!collision && (sides.source != 0 || material)) {
    Editor::WorkMesh* other = material ? second.get() : source.get();
    // The inputs are looked at only when the result is open, since an open input may rightly give
    // an open result. For material the operand adds no faces, so whether it is closed does not
    // matter.
    if (!closed(kept.get(), other, true) && closed(kept.get(), nullptr, false) &&
        (material || closed(source.get(), nullptr, false))) {
      return false;
    }
  }
  // From here on the target changes and there is no way back, so a step that can fail belongs
  // above this line.
  RemoveProcessedPatches(target);
  m_editor.WriteResultPatches(*kept, target, "bool_dst", 0, -1);
  if (collision) {
    m_editor.WriteResultPatches(*collision, target, "bool_col_dst", 12, -1);
  }
  if (sides.source != 0) {
    m_editor.WriteResultPatches(*source, target, "bool_src", 0, -1);
    if (m_bEachOperation) {
      m_editor.WriteResultPatches(*source, target, "bool_col_src", 12, -1);
    }
  }
  if (material) {
    m_editor.WriteResultPatches(*second, target, "bool_dst2", 0, m_nReplaceMaterial);
    if (m_bEachOperation) {
      m_editor.WriteResultPatches(*second, target, "bool_col_src", 12, -1);
    }
  }
  return true;
}

// If some patch has flag 0x10, the patches without it are removed and the flagged ones stay. If
// none has it, every patch goes, and the seam sets with them, as no patch is left to use them.
void S3DBooleanMeshController::RemoveProcessedPatches(S3DMeshEditor& target) const {
  bool marked = false;
  for (uint32_t i = 0; i < target.GetPatchCount(); ++i) {
    marked = marked || (target.GetPatch(i)->GetFlags() & 0x10) != 0;
  }
  // Runs from the last patch down, so that a removal does not shift the patches still to be looked
  // at.
  for (uint32_t i = target.GetPatchCount(); i-- > 0;) {
    if (!marked || (target.GetPatch(i)->GetFlags() & 0x10) == 0) {
      target.RemovePatch(i);
    }
  }
  if (!marked) {
    target.SeamSets().RemoveAll();
  }
  target.SetUpdateNeeded();
  target.SetModified(true);
}

bool S3DBooleanMeshController::GetBooleanParameter(uint32_t index) {
  return index == rowEachOperation ? m_bEachOperation : MeshController::GetBooleanParameter(index);
}

int32_t S3DBooleanMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowReplaceMaterial ? m_nReplaceMaterial : MeshController::GetIntegerParameter(index);
}

const char16_t* S3DBooleanMeshController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowMeshEditor: return S3DMeshModifierSupport::GetMeshText(m_operand);
    case rowBooleanType:
      // The range test keeps a number outside the name table from being used as an index; the
      // answer is then null.
      return m_nOperation >= 0 && m_nOperation < operationCount ? kOperationNames[m_nOperation] : nullptr;
    default: return nullptr;
  }
}

uint32_t S3DBooleanMeshController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::GetMeshBinary(m_operand, buffer, bytes) : 0;
}

void S3DBooleanMeshController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowEachOperation) {
    m_bEachOperation = value;
  } else {
    MeshController::SetBooleanParameter(index, value);
  }
}

void S3DBooleanMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowReplaceMaterial) {
    m_nReplaceMaterial = value;
  } else {
    MeshController::SetIntegerParameter(index, value);
  }
}

void S3DBooleanMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  switch (index) {
    case rowMeshEditor: S3DMeshModifierSupport::SetMeshText(m_operand, text); return;
    // Selecting, listing and reading back share one table and one count, so a new operation needs
    // its name in the table at the place of its enumeration value.
    case rowBooleanType: S3DMeshModifierSupport::SelectName(kOperationNames, operationCount, text, m_nOperation); return;
    default: return;
  }
}

uint32_t S3DBooleanMeshController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::SetMeshBinary(m_operand, data, bytes) : 0;
}

bool S3DBooleanMeshController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowBooleanType) {
    return S3DMeshModifierSupport::ListNames(kOperationNames, operationCount, names);
  }
  return MeshController::GetParameterEnumeration(index, names);
}

const char16_t* S3DBooleanMeshController::GetCategoryName(uint32_t category) {
  return category == 0 ? u"ブーリアン" : nullptr;
}

// An edit of the operand shows only through the combined mesh, so it is the owner that gets
// updated; Combine then loads the operand afresh.
void S3DBooleanMeshController::UpdateMesh() { S3DMeshModifierSupport::UpdateOwner(GetOwner()); }

S3DMaterial* S3DBooleanMeshController::GetMaterial(uint32_t slot) {
  return S3DMeshModifierSupport::OwnerMaterial(GetOwner(), slot);
}

void S3DBooleanMeshController::GetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMeshModifierSupport::OwnerTransformation(GetOwner(), matrix, position);
}

}  // namespace ZorvikGL
