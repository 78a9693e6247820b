/*
 * Blends the normals of the working mesh towards a set direction, with weights read from a second
 * mesh, the item's own. ModifyMesh does the work patch by patch from three stored values, which
 * the accessors below read and write by row index. It changes the working mesh in place and
 * returns the same pointer, whether or not anything was bent.
 */
#include "common/zorvikgl/scene/s3d_normal_mesh_controller.h"

#include <algorithm>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DNormalMeshController, "ZorvikGL::S3DNormalMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DNormalMeshController::CreateObject)

S3DNormalMeshController::S3DNormalMeshController() : MeshController(u"mesh_normal") {
  using C = S3DSceneComposer;
  // The descriptors are added in the order of the row enumerators, 0 to 2; the accessors test
  // those numbers, so a row inserted here must be inserted there too.
  AddParameterDescriptor(u"ref_weight_layer", C::typeSelector, C::attrConstant | C::attrStringEnumeration,
                         u"参照ウェイトマップ");
  AddParameterDescriptor(u"normal", C::typeDirection, 0, u"法線");
  AddParameterDescriptor(u"coverage", C::typeScalar, C::attrUIScalarSlider, u"適用度");
}

S3DNormalMeshController::~S3DNormalMeshController() = default;

VKLObject* S3DNormalMeshController::CreateObject() { return new S3DNormalMeshController; }

S3DMeshEditor* S3DNormalMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) {
  const int32_t map = edited != nullptr ? S3DMeshModifierSupport::FindWeightMap(*edited, m_strWeightMap) : -1;
  // Reached without an edited mesh or when the named map is not found: the working mesh goes back
  // untouched and is not marked modified.
  if (map < 0) {
    return current;
  }
  const S3DFloatVector target = S3DMeshModifierSupport::ToFloat(m_normal);
  const float coverage = float(m_coverage);
  S3DMeshModifierSupport::ForMatchingPatches(*current, *edited, [&](S3DMeshEditor::Patch& c,
                                                                    const S3DMeshEditor::Patch& b) {
    // Has to run before the keep flag is set, so that the blend starts from normals that fit the
    // current shape.
    c.UpdateVertexNormals();
    c.UpdateCornerTable();
    // The bent normals are final: a later update must not recompute them.
    c.SetFlags(c.GetFlags() | S3DMeshEditor::Patch::flagKeepNormals);
    // Held to the shorter of the two arrays, so that neither the vertices nor the normals are
    // overrun.
    const uint32_t n = std::min(c.GetVertexCount(), c.Normals().GetLength());
    // The map was found for the mesh as a whole, but each patch has its own number of maps. A
    // patch without this one skips the loop and keeps its normals.
    for (uint32_t j = 0; j < n && uint32_t(map) < b.GetWeightMapCount(); ++j) {
      // The product is clamped so that the blend cannot pass the target: weight 0.5 at coverage
      // 1.5 gives 0.75, while 0.8 gives 1.2 and is held to 1.
      const float f = std::clamp(b.GetWeight(uint32_t(map), j) * coverage, 0.0f, 1.0f);
      S3DMeshEditor::Patch::Vector3& normal = c.Normals()[j];
      // Blended component by component: (0, 1, 0) towards (0, 0, -1) with f = 0.25 gives (0, 0.75,
      // -0.25).
      normal = {normal.x + (target.x - normal.x) * f, normal.y + (target.y - normal.y) * f,
                normal.z + (target.z - normal.z) * f};
    }
    c.SetModified(true);
  });
  current->SetUpdateNeeded();
  current->SetModified(true);
  return current;
}

S3DVector S3DNormalMeshController::GetVectorParameter(uint32_t index) {
  return index == rowNormal ? m_normal : S3DVector{0.0, 0.0, 0.0};
}

double S3DNormalMeshController::GetScalarParameter(uint32_t index) { return index == rowCoverage ? m_coverage : 0.0; }

const char16_t* S3DNormalMeshController::GetCommandParameter(uint32_t index) {
  return index == rowWeightLayer ? m_strWeightMap.GetString() : nullptr;
}

void S3DNormalMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowNormal) {
    m_normal = value;
  }
}

void S3DNormalMeshController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowCoverage) {
    m_coverage = value;
  }
}

void S3DNormalMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowWeightLayer) {
    // Null is stored as an empty string.
    m_strWeightMap = text != nullptr ? text : u"";
  }
}

bool S3DNormalMeshController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  return index == rowWeightLayer ? S3DMeshModifierSupport::ListWeightMaps(GetOwner(), names)
                                 : MeshController::GetParameterEnumeration(index, names);
}

const char16_t* S3DNormalMeshController::GetCategoryName(uint32_t) { return u"法線"; }

}  // namespace ZorvikGL
