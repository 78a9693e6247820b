// ZorvikGL::S3DMeshEditorObject: the holder's bookkeeping around its mesh
// and the selection it keeps.
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"

#include <algorithm>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditorObject, "ZorvikGL::S3DMeshEditorObject", S3DMeshEditorInterface)

S3DMeshEditorObject::S3DMeshEditorObject() {
  m_build.flags = kDefaultBuildFlags;
  m_build.angle = kDefaultEdgeAngle;
  m_build.horizontalDivision = 1;
  m_build.verticalDivision = 1;
  m_build.divisionMethod = 1;
}

S3DMeshEditorObject::~S3DMeshEditorObject() { SetOwnedObject(nullptr, false); }

void S3DMeshEditorObject::SetOwnedObject(VKLObject* object, bool owned) {
  if (m_flagOwned && m_pOwned != object) {
    delete m_pOwned;
  }
  m_pOwned = object;
  m_flagOwned = owned;
}

S3DMaterial* S3DMeshEditorObject::GetMaterial(uint32_t slot) {
  return m_pLinked != nullptr ? m_pLinked->GetMaterial(slot) : nullptr;
}

void S3DMeshEditorObject::GetTransformation(S3DMatrix& matrix, S3DVector& position) {
  if (m_pLinked != nullptr) {
    m_pLinked->GetTransformation(matrix, position);
    return;
  }
  S3DMeshEditorInterface::GetTransformation(matrix, position);
}

void S3DMeshEditorObject::RemovePatchAt(uint32_t index) {
  if (index >= S3DMeshEditor::GetPatchCount()) {
    return;
  }
  S3DMeshEditorInterface::RemovePatchAt(index);
  const auto removed = static_cast<int32_t>(index);
  if (m_nCurrentPatch == removed) {
    m_nCurrentPatch = -1;
  } else if (m_nCurrentPatch > removed) {
    --m_nCurrentPatch;
  }
}

void S3DMeshEditorObject::SwapPatchOrder(uint32_t a, uint32_t b) {
  S3DMeshEditorInterface::SwapPatchOrder(a, b);
  if (m_nCurrentPatch == static_cast<int32_t>(a)) {
    m_nCurrentPatch = static_cast<int32_t>(b);
  } else if (m_nCurrentPatch == static_cast<int32_t>(b)) {
    m_nCurrentPatch = static_cast<int32_t>(a);
  }
}

// ---- the mesh

void S3DMeshEditorObject::Update(const BuildParam& param) {
  m_flagCollisionStale = m_flagCollisionStale || IsUpdateNeeded();
  S3DMeshEditor::Update(param);
}

void S3DMeshEditorObject::InsertWeightMap(uint32_t index, const char16_t* name) {
  const uint32_t before = GetWeightMapCount();
  S3DMeshEditor::InsertWeightMap(index, name);
  if (GetWeightMapCount() != before && m_nCurrentWeightMap >= static_cast<int32_t>(std::min(index, before))) {
    ++m_nCurrentWeightMap;
  }
}

uint32_t S3DMeshEditorObject::RemoveWeightMaps(uint32_t index, uint32_t count) {
  const uint32_t removed = S3DMeshEditor::RemoveWeightMaps(index, count);
  if (removed == 0 || m_nCurrentWeightMap < static_cast<int32_t>(index)) {
    return removed;
  }
  if (m_nCurrentWeightMap < static_cast<int32_t>(index + removed)) {
    m_nCurrentWeightMap = -1;
  } else {
    m_nCurrentWeightMap -= static_cast<int32_t>(removed);
  }
  return removed;
}

void S3DMeshEditorObject::SwapWeightMaps(uint32_t a, uint32_t b) {
  S3DMeshEditor::SwapWeightMaps(a, b);
  if (m_nCurrentWeightMap == static_cast<int32_t>(a)) {
    m_nCurrentWeightMap = static_cast<int32_t>(b);
  } else if (m_nCurrentWeightMap == static_cast<int32_t>(b)) {
    m_nCurrentWeightMap = static_cast<int32_t>(a);
  }
}

// ---- the selection

const S3DMeshEditor::Patch* S3DMeshEditorObject::PointPatch(const SelectPoint& point) const {
  if (point.patch == nullptr || point.vertex >= point.patch->GetVertexCount() ||
      S3DMeshEditor::FindPatch(point.patch) < 0) {
    return nullptr;
  }
  return point.patch;
}

const SSystem::SArray<float>& S3DMeshEditorObject::GetSelectionWeights(uint32_t patch) const {
  static const SSystem::SArray<float> kNone;
  return patch < m_weights.size() ? m_weights[patch] : kNone;
}

void S3DMeshEditorObject::UpdateSelection() {
  m_selection.Normalize();
  m_expanded = m_selection;
  ExpandSelection(m_expanded);
  DeriveSelection(m_faces, m_hiddenFaces, m_edges, m_lines, m_expanded);
  m_selectedPatches.RemoveAll();
  ListSelectedPatches(m_selectedPatches, m_selection);
  UpdateSelectionWeights();
  UpdateSelectionBounds();
}

void S3DMeshEditorObject::UpdateSelectionWeights() {
  const uint32_t patches = S3DMeshEditor::GetPatchCount();
  m_weights.resize(patches);
  for (uint32_t p = 0; p < patches; ++p) {
    m_weights[p].RemoveAll();
    m_weights[p].SetLength(GetPatch(p)->GetVertexCount());
  }
  // A vertex the patch no longer has is passed over rather than grown
  // into: a stored selection can name any index.
  const Patch* last = nullptr;
  int index = -1;
  for (const SelectPoint& point : m_selection) {
    if (point.patch != last) {
      last = point.patch;
      index = S3DMeshEditor::FindPatch(point.patch);
    }
    if (index >= 0 && point.vertex < m_weights[static_cast<uint32_t>(index)].GetLength()) {
      m_weights[static_cast<uint32_t>(index)][point.vertex] = point.weight;
    }
  }
}

void S3DMeshEditorObject::UpdateSelectionBounds() {
  std::fill(std::begin(m_bounds), std::end(m_bounds), 0.0f);
  bool first = true;
  for (const SelectPoint& point : m_selection) {
    const Patch* patch = PointPatch(point);
    if (patch == nullptr) {
      continue;
    }
    const Patch::Vector3& p = patch->Positions()[point.vertex];
    const Patch::UV uv = point.vertex < patch->TexCoords().GetLength() ? patch->TexCoords()[point.vertex] : Patch::UV{};
    const float values[5] = {p.x, p.y, p.z, uv.u, uv.v};
    static constexpr int kMin[5] = {0, 1, 2, 6, 7};
    static constexpr int kMax[5] = {3, 4, 5, 8, 9};
    for (int k = 0; k < 5; ++k) {
      m_bounds[kMin[k]] = first ? values[k] : std::min(m_bounds[kMin[k]], values[k]);
      m_bounds[kMax[k]] = first ? values[k] : std::max(m_bounds[kMax[k]], values[k]);
    }
    first = false;
  }
}

void S3DMeshEditorObject::TransformSelection(const S4DMatrix& matrix, const float translation[3],
                                             S3DMeshEditorInterface* notify) {
  TransformPoints(m_expanded, matrix, translation);
  WeldShrunkPoints();
  if (notify != nullptr) {
    notify->NotifyUpdateVertex(m_expanded);
  }
}

}  // namespace ZorvikGL
