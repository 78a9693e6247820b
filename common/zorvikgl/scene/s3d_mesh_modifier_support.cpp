/*
 * Holds stateless helpers for code that edits meshes: option names turned into indexes and back, 3
 * × 3 float arithmetic, weight-map lookup, and access to a stored mesh or to the item that owns
 * it. No function keeps data between calls. The mesh readers and writers share one pattern: the
 * record is the stored form, refreshed from the mesh before reading, and the mesh is reloaded from
 * it after writing. The owner functions cast to S3DMeshEditorSerializer first and fall back to a
 * harmless result when the cast fails.
 */
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace ZorvikGL {

// The position in names is the value itself, so a table must keep the order of the numbers it
// stands for: with x, y, z the text "y" gives 1. Null text ends the loop before the first
// comparison.
bool S3DMeshModifierSupport::SelectName(const char16_t* const* names, int32_t count, const char16_t* text,
                                        int32_t& value) {
  for (int32_t i = 0; text != nullptr && i < count; ++i) {
    if (SSystem::SString::Compare(names[i], text) == 0) {
      value = i;
      return true;
    }
  }
  return false;
}

// Appends to what out already holds; it does not clear it first.
bool S3DMeshModifierSupport::ListNames(const char16_t* const* names, int32_t count,
                                       SSystem::SObjectArray<SSystem::SString>& out) {
  for (int32_t i = 0; i < count; ++i) {
    out.Add(new SSystem::SString(names[i]));
  }
  return true;
}

S3DFloatMatrix S3DMeshModifierSupport::ToFloat(const S3DMatrix& m) {
  S3DFloatMatrix out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) = float(m.At(r, c));
    }
  }
  return out;
}

S3DFloatMatrix S3DMeshModifierSupport::Identity() {
  S3DFloatMatrix out{};
  out.m11 = out.m22 = out.m33 = 1.0f;
  return out;
}

// Float addition is not associative, so the grouping (first + second) + third, also used in
// Multiply, fixes the rounding. Regrouping can change the last bits of a result.
S3DFloatVector S3DMeshModifierSupport::Apply(const S3DFloatMatrix& a, const S3DFloatVector& p) {
  return {(a.m11 * p.x + a.m12 * p.y) + a.m13 * p.z, (a.m21 * p.x + a.m22 * p.y) + a.m23 * p.z,
          (a.m31 * p.x + a.m32 * p.y) + a.m33 * p.z};
}

S3DFloatMatrix S3DMeshModifierSupport::Multiply(const S3DFloatMatrix& a, const S3DFloatMatrix& b) {
  S3DFloatMatrix out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) = (a.At(r, 0) * b.At(0, c) + a.At(r, 1) * b.At(1, c)) + a.At(r, 2) * b.At(2, c);
    }
  }
  return out;
}

// Equals m × diag(scale), so the scale acts on a point before m does. With scale (2, 1, 1) only
// the first column doubles, which has the same effect in Apply as doubling p.x.
S3DFloatMatrix S3DMeshModifierSupport::ScaleColumns(const S3DFloatMatrix& m, const S3DFloatVector& scale) {
  S3DFloatMatrix out = m;
  const float factors[3] = {scale.x, scale.y, scale.z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) *= factors[c];
    }
  }
  return out;
}

float S3DMeshModifierSupport::DistanceSquared(const S3DFloatVector& a, const S3DFloatVector& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}

// The sum is 64 bits wide so that adding many patch counts does not wrap before a caller compares
// it with a limit.
uint64_t S3DMeshModifierSupport::CountVertices(const S3DMeshEditor& mesh) {
  uint64_t count = 0;
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    count += mesh.GetPatch(i)->GetVertexCount();
  }
  return count;
}

int32_t S3DMeshModifierSupport::FindWeightMap(const S3DMeshEditor& mesh, const SSystem::SString& name) {
  for (uint32_t k = 0; k < mesh.GetWeightMapCount(); ++k) {
    if (mesh.GetWeightMapName(k).Compare(name.GetString()) == 0) {
      return int32_t(k);
    }
  }
  return -1;
}

bool S3DMeshModifierSupport::ListWeightMaps(S3DSceneComposer::ParameterProperty* owner,
                                            SSystem::SObjectArray<SSystem::SString>& names) {
  if (auto* item = vkl_cast<S3DMeshEditorSerializer>(owner)) {
    const S3DMeshEditor& mesh = item->GetMeshHolder();
    for (uint32_t k = 0; k < mesh.GetWeightMapCount(); ++k) {
      names.Add(new SSystem::SString(mesh.GetWeightMapName(k).GetString()));
    }
  }
  return true;
}

// The record is rewritten only when the mesh reports itself modified, so an edit that leaves that
// mark unset does not show up in the text. Read the returned pointer before the record is written
// again.
const char16_t* S3DMeshModifierSupport::GetMeshText(S3DMeshEditorObject& mesh) {
  if (mesh.IsModified()) {
    mesh.SaveMeshData(mesh.GetMeshRecord());
  }
  return mesh.GetMeshRecord().GetText().GetString();
}

uint32_t S3DMeshModifierSupport::GetMeshBinary(S3DMeshEditorObject& mesh, void* buffer, uint32_t bytes) {
  if (mesh.IsModified()) {
    mesh.SaveMeshData(mesh.GetMeshRecord());
  }
  return mesh.GetMeshRecord().WriteBinaryParameter(buffer, bytes, S3DMeshBufferData::versionEditable);
}

// The text goes into the record first because LoadMeshData rebuilds the mesh from the record. Null
// counts as empty text.
void S3DMeshModifierSupport::SetMeshText(S3DMeshEditorObject& mesh, const char16_t* text) {
  mesh.GetMeshRecord().SetText(text != nullptr ? text : u"");
  mesh.LoadMeshData(mesh.GetMeshRecord());
}

uint32_t S3DMeshModifierSupport::SetMeshBinary(S3DMeshEditorObject& mesh, const void* data, uint32_t bytes) {
  // Null data leaves both the record and the mesh as they were.
  if (data == nullptr) {
    return 0;
  }
  mesh.GetMeshRecord().ReadBinary(data, bytes);
  mesh.LoadMeshData(mesh.GetMeshRecord());
  return bytes;
}

void S3DMeshModifierSupport::UpdateOwner(S3DSceneComposer::ParameterProperty* owner) {
  if (auto* item = vkl_cast<S3DMeshEditorSerializer>(owner)) {
    item->UpdateMesh();
  }
}

S3DMaterial* S3DMeshModifierSupport::OwnerMaterial(S3DSceneComposer::ParameterProperty* owner, uint32_t slot) {
  auto* item = vkl_cast<S3DMeshEditorSerializer>(owner);
  return item != nullptr ? item->GetMaterial(slot) : nullptr;
}

// Both outputs are written on either path, so a caller need not initialise them.
void S3DMeshModifierSupport::OwnerTransformation(S3DSceneComposer::ParameterProperty* owner, S3DMatrix& matrix,
                                                 S3DVector& position) {
  if (auto* item = vkl_cast<S3DMeshEditorSerializer>(owner)) {
    item->GetTransformation(matrix, position);
    return;
  }
  matrix.SetIdentity();
  position = {0.0, 0.0, 0.0};
}

void S3DMeshModifierSupport::Weld(S3DMeshEditor& mesh, const SSystem::SArray<S3DMeshEditor::PatchPoint>& points) {
  if (points.GetLength() >= 2) {
    mesh.ShrinkPoints(points, 0);
  }
}

}  // namespace ZorvikGL
