// ZorvikGL::S3DMeshEditorInterface: the one way editors, scripts and other
// components change an editable mesh. Every owner of a mesh offers it: the
// plain holder (S3DMeshEditorObject), and the bridges (S3DMeshEditorBridge)
// that also replay each edit on the meshes kept in step with theirs.
//
// Edits mark the mesh (its update and modified bytes) rather than rebuild:
// the owner rebuilds what it shows at its next refresh. Patches are named by
// pointer; indices out of range and patches that are not in the mesh are
// ignored. The operations here act on GetMeshEditor().
#pragma once

#include <cstdint>

#include "common/system/s_array_set.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"

namespace ZorvikGL {

class S3DMaterial;

class ZORVIK_API S3DMeshEditorInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshEditorInterface, VKLObject)

 public:
  using Patch = S3DMeshEditor::Patch;
  using PatchPoint = S3DMeshEditor::PatchPoint;
  using PatchFace = S3DMeshEditor::PatchFace;
  using SelectPoint = S3DMeshEditor::SelectPoint;
  using Selection = S3DMeshEditor::Selection;
  using PointSet = SSystem::SArraySet<PatchPoint>;
  using FaceSet = SSystem::SArraySet<PatchFace>;
  static constexpr uint32_t kNoPatch = 0xFFFFFFFFu;

  ~S3DMeshEditorInterface() override;

  virtual const S3DMeshEditor* GetMeshEditor() const = 0;
  virtual S3DMeshEditor* GetMeshEditor() = 0;
  // Asks the owner to rebuild what it shows from the mesh.
  virtual void UpdateMesh() = 0;
  // The material of a slot; null here.
  virtual S3DMaterial* GetMaterial(uint32_t slot);
  // Where the mesh is placed; the identity and zero here.
  virtual void GetTransformation(S3DMatrix& matrix, S3DVector& position);

  // ---- patches
  virtual uint32_t GetPatchCount();
  virtual Patch* GetPatchAt(uint32_t index);
  // A new empty patch of the mesh (its seam sets, its weight-map count),
  // not inserted.
  virtual Patch* CreatePatch();
  // Insertion passes ownership to the mesh; the index used, or kNoPatch
  // when the mesh is full (the patch is then deleted).
  virtual uint32_t AddPatch(Patch* patch);
  virtual uint32_t InsertPatchAt(uint32_t index, Patch* patch);
  virtual void RemovePatchAt(uint32_t index);
  virtual int32_t FindPatch(const Patch* patch);
  // Marks the mesh modified only (nothing to recompute).
  virtual void SwapPatchOrder(uint32_t a, uint32_t b);

  // ---- grids
  virtual void InsertLine(Patch* patch, uint32_t line, float position);
  virtual void InsertColumn(Patch* patch, uint32_t column, float position);
  virtual void RemoveLine(Patch* patch, uint32_t line);
  virtual void RemoveColumn(Patch* patch, uint32_t column);
  virtual void SwapLine(Patch* patch, uint32_t a, uint32_t b);

  // ---- merged points
  // Sets the flags of the seam set and degenerate group of every point.
  virtual void ChangeDegeneratedPointFlag(const PointSet& points, uint32_t flags);
  virtual void ShrinkPoints(const PointSet& points, uint32_t flags);
  virtual void UntiShrinkPoints(const PatchPoint& point);

  // ---- notifications of changes made through the patches' arrays
  virtual void NotifyUpdateVertex(const Selection& points);
  virtual void NotifyUpdateFace(const FaceSet& faces);

 protected:
  // Sets the mesh's update and modified bytes.
  void MarkMesh();
  uint32_t InsertIntoMesh(uint32_t index, Patch* patch);
  // Whether the point names a vertex of a patch of mesh; the points that
  // do, in their order (points from outside the mesh are passed over).
  static bool IsMeshPoint(const S3DMeshEditor& mesh, const PatchPoint& point);
  static void KeepMeshPoints(const S3DMeshEditor& mesh, const SSystem::SArray<PatchPoint>& points, PointSet& kept);
};

}  // namespace ZorvikGL
