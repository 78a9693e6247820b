/*
 * Pushes the vertices of a mesh along their normals by an amount read from a named weight map.
 * ModifyMesh looks the map up in the edited mesh, takes positions and normals from the current
 * mesh, and changes the current mesh in place. The parameter methods hold the three inputs it
 * reads: the map's name, the scale and the base weight.
 */
#include "common/zorvikgl/scene/s3d_displacement_mesh_controller.h"

#include <algorithm>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDisplacementMeshController, "ZorvikGL::S3DDisplacementMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DDisplacementMeshController::CreateObject)

S3DDisplacementMeshController::S3DDisplacementMeshController() : MeshController(u"mesh_displacement") {
  using C = S3DSceneComposer;
  AddParameterDescriptor(u"ref_weight_layer", C::typeSelector, C::attrConstant | C::attrStringEnumeration,
                         u"参照ウェイトマップ");
  AddParameterDescriptor(u"disp_scale", C::typeScalar, C::attrUIScalarSlider, u"押し出しスケール", nullptr, 0.0,
                         10.0);
  AddParameterDescriptor(u"base_weight", C::typeScalar, C::attrUIScalarSlider, u"基準ウェイト値");
}

S3DDisplacementMeshController::~S3DDisplacementMeshController() = default;

VKLObject* S3DDisplacementMeshController::CreateObject() { return new S3DDisplacementMeshController; }

S3DMeshEditor* S3DDisplacementMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) {
  // The map is stored by name and looked up on each call, so its index may change between calls.
  // With no edited mesh or no such map, the current mesh is returned untouched.
  const int32_t map = edited != nullptr ? S3DMeshModifierSupport::FindWeightMap(*edited, m_strWeightMap) : -1;
  if (map < 0) {
    return current;
  }
  const float scale = float(m_scale);
  const float base = float(m_baseWeight);
  S3DMeshModifierSupport::ForMatchingPatches(*current, *edited, [&](S3DMeshEditor::Patch& c,
                                                                    const S3DMeshEditor::Patch& b) {
    // The normals are brought up to date before any vertex moves, so each offset follows the
    // undisplaced surface and does not depend on vertices already moved.
    c.UpdateVertexNormals();
    c.UpdateCornerTable();
    const uint32_t n = std::min(c.GetVertexCount(), c.Normals().GetLength());
    // The map was found for the mesh as a whole, so each patch is checked for having that index; a
    // patch without it keeps its positions. The weight and the vertex share index j, which relies
    // on both patches numbering their vertices alike.
    for (uint32_t j = 0; j < n && uint32_t(map) < b.GetWeightMapCount(); ++j) {
      // The base weight is the level that does not move. With base 0.5 and scale 2, weight 0.75
      // gives +0.5 along the normal, and weight 0.25 gives -0.5, against it.
      const float t = (b.GetWeight(uint32_t(map), j) - base) * scale;
      const S3DMeshEditor::Patch::Vector3& normal = c.Normals()[j];
      S3DMeshEditor::Patch::Vector3& p = c.Positions()[j];
      p = {p.x + normal.x * t, p.y + normal.y * t, p.z + normal.z * t};
    }
    // This follows the loop because the new positions leave the normals computed above out of
    // date.
    c.MarkGeometryDirty();
  });
  current->SetUpdateNeeded();
  current->SetModified(true);
  return current;
}

double S3DDisplacementMeshController::GetScalarParameter(uint32_t index) {
  return index == rowDispScale ? m_scale : index == rowBaseWeight ? m_baseWeight : 0.0;
}

const char16_t* S3DDisplacementMeshController::GetCommandParameter(uint32_t index) {
  return index == rowWeightLayer ? m_strWeightMap.GetString() : nullptr;
}

void S3DDisplacementMeshController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowDispScale) {
    m_scale = value;
  } else if (index == rowBaseWeight) {
    m_baseWeight = value;
  }
}

void S3DDisplacementMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowWeightLayer) {
    // A null text is stored as an empty name, so the string is never assigned from a null pointer.
    m_strWeightMap = text != nullptr ? text : u"";
  }
}

bool S3DDisplacementMeshController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  return index == rowWeightLayer ? S3DMeshModifierSupport::ListWeightMaps(GetOwner(), names)
                                 : MeshController::GetParameterEnumeration(index, names);
}

const char16_t* S3DDisplacementMeshController::GetCategoryName(uint32_t) { return u"ディスプレイスメント"; }

}  // namespace ZorvikGL
