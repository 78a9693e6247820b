// ZorvikGL::S3DMeshEditorInterface: the edits as they act on the mesh.
#include "common/zorvikgl/scene/s3d_mesh_editor_interface.h"

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditorInterface, "ZorvikGL::S3DMeshEditorInterface", VKLObject)

S3DMeshEditorInterface::~S3DMeshEditorInterface() = default;

S3DMaterial* S3DMeshEditorInterface::GetMaterial(uint32_t) { return nullptr; }

void S3DMeshEditorInterface::GetTransformation(S3DMatrix& matrix, S3DVector& position) {
  matrix.SetIdentity();
  position = {0, 0, 0};
}

void S3DMeshEditorInterface::MarkMesh() {
  S3DMeshEditor* mesh = GetMeshEditor();
  mesh->SetUpdateNeeded();
  mesh->SetModified(true);
}

uint32_t S3DMeshEditorInterface::GetPatchCount() { return GetMeshEditor()->GetPatchCount(); }

S3DMeshEditor::Patch* S3DMeshEditorInterface::GetPatchAt(uint32_t index) { return GetMeshEditor()->GetPatch(index); }

S3DMeshEditor::Patch* S3DMeshEditorInterface::CreatePatch() {
  S3DMeshEditor* mesh = GetMeshEditor();
  auto* patch = new Patch(&mesh->SeamSets());
  patch->SetWeightMapCount(mesh->GetWeightMapCount());
  return patch;
}

// Not through InsertPatchAt: a bridge would replay the edit twice.
uint32_t S3DMeshEditorInterface::AddPatch(Patch* patch) { return InsertIntoMesh(GetMeshEditor()->GetPatchCount(), patch); }

uint32_t S3DMeshEditorInterface::InsertPatchAt(uint32_t index, Patch* patch) { return InsertIntoMesh(index, patch); }

uint32_t S3DMeshEditorInterface::InsertIntoMesh(uint32_t index, Patch* patch) {
  if (patch == nullptr) {
    return kNoPatch;
  }
  const int used = GetMeshEditor()->InsertPatch(index, patch);
  return used < 0 ? kNoPatch : static_cast<uint32_t>(used);
}

void S3DMeshEditorInterface::RemovePatchAt(uint32_t index) {
  if (index < GetMeshEditor()->GetPatchCount()) {
    GetMeshEditor()->RemovePatch(index);
  }
}

int32_t S3DMeshEditorInterface::FindPatch(const Patch* patch) { return GetMeshEditor()->FindPatch(patch); }

void S3DMeshEditorInterface::SwapPatchOrder(uint32_t a, uint32_t b) {
  S3DMeshEditor* mesh = GetMeshEditor();
  if (a < mesh->GetPatchCount() && b < mesh->GetPatchCount()) {
    mesh->SwapPatches(a, b);
    mesh->SetModified(true);
  }
}

void S3DMeshEditorInterface::InsertLine(Patch* patch, uint32_t line, float position) {
  MarkMesh();
  if (patch != nullptr) {
    patch->InsertLine(line, position);
  }
}

void S3DMeshEditorInterface::InsertColumn(Patch* patch, uint32_t column, float position) {
  MarkMesh();
  if (patch != nullptr) {
    patch->InsertColumn(column, position);
  }
}

void S3DMeshEditorInterface::RemoveLine(Patch* patch, uint32_t line) {
  MarkMesh();
  if (patch != nullptr) {
    patch->RemoveLine(line);
  }
}

void S3DMeshEditorInterface::RemoveColumn(Patch* patch, uint32_t column) {
  MarkMesh();
  if (patch != nullptr) {
    patch->RemoveColumn(column);
  }
}

void S3DMeshEditorInterface::SwapLine(Patch* patch, uint32_t a, uint32_t b) {
  MarkMesh();
  if (patch != nullptr) {
    patch->SwapLine(a, b);
  }
}

void S3DMeshEditorInterface::ChangeDegeneratedPointFlag(const PointSet& points, uint32_t flags) {
  PointSet kept;
  KeepMeshPoints(*GetMeshEditor(), points, kept);
  GetMeshEditor()->SetPointFlags(kept, flags);
}

void S3DMeshEditorInterface::ShrinkPoints(const PointSet& points, uint32_t flags) {
  PointSet kept;
  KeepMeshPoints(*GetMeshEditor(), points, kept);
  GetMeshEditor()->ShrinkPoints(kept, flags);
}

void S3DMeshEditorInterface::UntiShrinkPoints(const PatchPoint& point) {
  if (IsMeshPoint(*GetMeshEditor(), point)) {
    GetMeshEditor()->UntiShrinkPoint(point);
  }
}

bool S3DMeshEditorInterface::IsMeshPoint(const S3DMeshEditor& mesh, const PatchPoint& point) {
  return point.patch != nullptr && point.vertex < point.patch->GetVertexCount() && mesh.FindPatch(point.patch) >= 0;
}

void S3DMeshEditorInterface::KeepMeshPoints(const S3DMeshEditor& mesh, const SSystem::SArray<PatchPoint>& points,
                                            PointSet& kept) {
  kept.RemoveAll();
  const Patch* last = nullptr;
  bool known = false;
  for (const PatchPoint& point : points) {
    if (point.patch != last) {
      last = point.patch;
      known = point.patch != nullptr && mesh.FindPatch(point.patch) >= 0;
    }
    if (known && point.vertex < point.patch->GetVertexCount()) {
      kept.Append(point);
    }
  }
}

void S3DMeshEditorInterface::NotifyUpdateVertex(const Selection&) { MarkMesh(); }

void S3DMeshEditorInterface::NotifyUpdateFace(const FaceSet&) { MarkMesh(); }

}  // namespace ZorvikGL
