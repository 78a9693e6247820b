/*
 * Adds a weighted share of the difference between a stored target mesh and the item's own mesh to
 * a working mesh. The first weight map of m_target ties the two halves together:
 * NotifyUpdateVertex raises its weights when the target is edited, ModifyMesh reads them as a
 * factor on the blend, and ReplayUpdateVertex reads them to weaken the edits of the own mesh that
 * it carries over. The text and binary parameters load and save the target itself.
 */
#include "common/zorvikgl/scene/s3d_morph_mesh_controller.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMorphMeshController, "ZorvikGL::S3DMorphMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DMorphMeshController::CreateObject)

namespace {

using MorphPatch = S3DMeshEditor::Patch;
constexpr float kMorphEpsilon = 1e-5f;

// The morph weight of vertex j (the first map), or 0 without maps.
float MorphWeight(const MorphPatch& patch, uint32_t j) {
  return patch.GetWeightMapCount() > 0 ? patch.GetWeight(0, j) : 0.0f;
}

// Adds (t − b) × e to c, the differences first.
template <typename T>
void MorphInto(SSystem::SArray<T>& c, const SSystem::SArray<T>& t, const SSystem::SArray<T>& b, uint32_t j,
               float e);

template <>
void MorphInto(SSystem::SArray<MorphPatch::Vector3>& c, const SSystem::SArray<MorphPatch::Vector3>& t,
               const SSystem::SArray<MorphPatch::Vector3>& b, uint32_t j, float e) {
  // With c = 5, t = 3, b = 1 and e = 0.5 a component becomes 6. The index j is not tested here, so
  // the caller has to keep it below the vertex count that the three patches share.
  c[j] = {c[j].x + (t[j].x - b[j].x) * e, c[j].y + (t[j].y - b[j].y) * e, c[j].z + (t[j].z - b[j].z) * e};
}

template <>
void MorphInto(SSystem::SArray<MorphPatch::UV>& c, const SSystem::SArray<MorphPatch::UV>& t,
               const SSystem::SArray<MorphPatch::UV>& b, uint32_t j, float e) {
  // A vertex whose texture coordinate is missing from one of the three arrays keeps what it has.
  if (j < c.GetLength() && j < t.GetLength() && j < b.GetLength()) {
    c[j] = {c[j].u + (t[j].u - b[j].u) * e, c[j].v + (t[j].v - b[j].v) * e};
  }
}

}  // namespace

S3DMorphMeshController::S3DMorphMeshController() : MeshController(u"morph_mesh") {
  using C = S3DSceneComposer;
  AddParameterDescriptor(u"mesh_editor", C::typeBinary, C::attrConstant, u"メッシュエディタ");
  AddParameterDescriptor(u"blend_param", C::typeScalar, C::attrUIScalarSlider, u"適用度");
  AddParameterDescriptor(u"auto_sync_mesh", C::typeBoolean, C::attrConstant, u"メッシュ同期");
  m_target.SetLinkedInterface(this);
}

S3DMorphMeshController::~S3DMorphMeshController() = default;

VKLObject* S3DMorphMeshController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DMorphMeshController);
}

S3DMeshEditor* S3DMorphMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) {
  const float blend = float(m_blend);
  // A blend close to zero or a missing own mesh returns the working mesh unchanged. The blend is
  // not clamped: a value above 1 overshoots the target, and a negative one moves away from it.
  if (std::fabs(m_blend) < 1e-5 || edited == nullptr) {
    return current;
  }
  const uint32_t count = std::min({current->GetPatchCount(), edited->GetPatchCount(), m_target.GetPatchCount()});
  for (uint32_t i = 0; i < count; ++i) {
    MorphPatch* c = current->GetPatch(i);
    const MorphPatch* b = edited->GetPatch(i);
    const MorphPatch* t = m_target.GetPatch(i);
    const uint32_t n = c->GetVertexCount();
    // Vertices are paired by index, so a patch whose three vertex counts differ is left as it is,
    // and so is one with flag 0x10 in the own mesh.
    if ((b->GetFlags() & 0x10) != 0 || b->GetVertexCount() != n || t->GetVertexCount() != n) {
      continue;
    }
    for (uint32_t j = 0; j < n; ++j) {
      // With a blend of 0.5 and a morph weight of 0.4 the share is 0.2; a target without weight
      // maps gives each vertex the full 0.5.
      const float e = t->GetWeightMapCount() > 0 ? blend * MorphWeight(*t, j) : blend;
      if (e == 0.0f) {
        continue;
      }
      // The difference is taken against the own mesh but added to the working mesh, so changes
      // already made there are kept.
      MorphInto(c->Positions(), t->Positions(), b->Positions(), j, e);
      MorphInto(c->TexCoords(), t->TexCoords(), b->TexCoords(), j, e);
      c->MarkGeometryDirty();
    }
    current->SetUpdateNeeded();
    current->SetModified(true);
  }
  return current;
}

// ---- parameters

double S3DMorphMeshController::GetScalarParameter(uint32_t index) { return index == rowBlend ? m_blend : 0.0; }

bool S3DMorphMeshController::GetBooleanParameter(uint32_t index) { return index == rowAutoSync && m_bAutoSync; }

const char16_t* S3DMorphMeshController::GetCommandParameter(uint32_t index) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::GetMeshText(m_target) : nullptr;
}

uint32_t S3DMorphMeshController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::GetMeshBinary(m_target, buffer, bytes) : 0;
}

void S3DMorphMeshController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowBlend) {
    m_blend = value;
  }
}

void S3DMorphMeshController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowAutoSync) {
    m_bAutoSync = value;
  }
}

void S3DMorphMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowMeshEditor) {
    S3DMeshModifierSupport::SetMeshText(m_target, text);
  }
}

uint32_t S3DMorphMeshController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowMeshEditor ? S3DMeshModifierSupport::SetMeshBinary(m_target, data, bytes) : 0;
}

const char16_t* S3DMorphMeshController::GetCategoryName(uint32_t) { return u"モーフィング"; }

// ---- the bridge

void S3DMorphMeshController::UpdateMesh() { S3DMeshModifierSupport::UpdateOwner(GetOwner()); }

S3DMaterial* S3DMorphMeshController::GetMaterial(uint32_t slot) {
  return S3DMeshModifierSupport::OwnerMaterial(GetOwner(), slot);
}

void S3DMorphMeshController::GetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMeshModifierSupport::OwnerTransformation(GetOwner(), matrix, position);
}

S3DMeshEditorBridge::ItemSerializer* S3DMorphMeshController::GetBridgeOwner() {
  return vkl_cast<ItemSerializer>(GetOwner());
}

void S3DMorphMeshController::NotifyUpdateVertex(const Selection& points) {
  S3DMeshEditorInterface::NotifyUpdateVertex(points);
  for (const SelectPoint& p : points) {
    if (m_target.FindPatch(p.patch) < 0 || p.patch->GetWeightMapCount() == 0 ||
        p.vertex >= p.patch->GetVertexCount()) {
      continue;
    }
    float& weight = p.patch->Weights()[p.vertex];
    // The weight can rise here but not fall: 0.3 edited with 0.7 becomes 0.7, and a later edit
    // with 0.2 leaves it at 0.7.
    if (p.weight > weight) {
      weight = p.weight;
    }
    p.patch->SetModified(true);
  }
}

void S3DMorphMeshController::ReplayUpdateVertex(const Selection& points, const S3DMeshEditor* source) {
  if (!m_bAutoSync || source == nullptr) {
    return;
  }
  for (const SelectPoint& p : points) {
    // In a replay the patch field carries a patch index instead of an address, so it must not be
    // dereferenced; NotifyUpdateVertex, by contrast, receives real pointers.
    const uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(p.patch));
    const MorphPatch* from = source->GetPatch(index);
    MorphPatch* to = m_target.GetPatch(index);
    if (from == nullptr || to == nullptr || p.vertex >= to->GetVertexCount() ||
        p.vertex >= from->GetVertexCount()) {
      continue;
    }
    float x = p.weight;
    if (to->GetWeightMapCount() > 0) {
      // An edit weight of 0.8 on a vertex with morph weight 0.25 gives 0.8 × 0.75 = 0.6; at morph
      // weight 1 nothing is left and the vertex is skipped.
      x *= 1.0f - MorphWeight(*to, p.vertex);
    }
    if (x <= kMorphEpsilon) {
      continue;
    }
    // The target keeps its own weights (its morph weight among them).
    MorphPatch::VertexData moved{};
    MorphPatch::VertexData kept{};
    from->GetVertex(moved, p.vertex);
    // The moved vertex is drawn back towards the target's present one by 1 − x, so x = 0.6 leaves
    // 0.6 of the source and 0.4 of the target. From 0.99999 up the source vertex is taken whole.
    if (x < 0.99999f) {
      to->GetVertex(kept, p.vertex);
      MorphPatch::LerpVertex(moved, kept, 1.0f - x);
    }
    to->SetVertex(p.vertex, moved);
  }
  m_target.SetUpdateNeeded();
  m_target.SetModified(true);
}

}  // namespace ZorvikGL
