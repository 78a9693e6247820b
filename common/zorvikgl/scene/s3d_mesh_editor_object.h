// ZorvikGL::S3DMeshEditorObject: a plain holder of an editable mesh (its
// second base) with what its owner keeps beside it: the build options, a
// collision mesh, a point selection with what derives from it, the current
// patch and weight map, and the mesh set the owner stores the mesh in. It
// is embedded in the "mesh_editor" item and in modifiers that keep a mesh
// of their own.
//
// The holder follows its mesh: a removed or moved patch or weight map moves
// the current index with it (-1 once it is gone), and an update of the mesh
// leaves the collision out of date.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_interface.h"

namespace ZorvikGL {

class ZORVIK_API S3DMeshEditorObject : public S3DMeshEditorInterface, public S3DMeshEditor {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshEditorObject, S3DMeshEditorInterface, S3DMeshEditor)

 public:
  using S3DMeshEditorInterface::operator new;
  using S3DMeshEditorInterface::operator delete;
  using Patch = S3DMeshEditor::Patch;
  using PatchPoint = S3DMeshEditor::PatchPoint;
  using PatchFace = S3DMeshEditor::PatchFace;
  using SelectPoint = S3DMeshEditor::SelectPoint;
  using Selection = S3DMeshEditor::Selection;
  using PointSet = S3DMeshEditorInterface::PointSet;
  using FaceSet = S3DMeshEditorInterface::FaceSet;

  // Build defaults: normals shared everywhere but split at edges steeper
  // than 30 degrees; no subdivision, curved when asked.
  static constexpr uint32_t kDefaultBuildFlags = buildAllSmooth | buildSplitByAngle;
  static constexpr float kDefaultEdgeAngle = 30.0f;

  S3DMeshEditorObject();
  ~S3DMeshEditorObject() override;

  // ---- the interface
  const S3DMeshEditor* GetMeshEditor() const override { return this; }
  S3DMeshEditor* GetMeshEditor() override { return this; }
  void UpdateMesh() override {}
  // Forwarded to the linked interface; else null, identity and zero.
  S3DMaterial* GetMaterial(uint32_t slot) override;
  void GetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  uint32_t GetPatchCount() override { return S3DMeshEditor::GetPatchCount(); }
  int32_t FindPatch(const Patch* patch) override { return S3DMeshEditor::FindPatch(patch); }
  void RemovePatchAt(uint32_t index) override;
  void SwapPatchOrder(uint32_t a, uint32_t b) override;
  void ShrinkPoints(const PointSet& points, uint32_t flags) override {
    S3DMeshEditorInterface::ShrinkPoints(points, flags);
  }

  // ---- the mesh
  void Update(const BuildParam& param) override;
  void InsertWeightMap(uint32_t index, const char16_t* name) override;
  uint32_t RemoveWeightMaps(uint32_t index, uint32_t count) override;
  void SwapWeightMaps(uint32_t a, uint32_t b) override;

  // ---- what the holder keeps
  BuildParam& GetBuildParam() { return m_build; }
  const BuildParam& GetBuildParam() const { return m_build; }
  bool IsCollisionStale() const { return m_flagCollisionStale; }
  void SetCollisionStale(bool stale) { m_flagCollisionStale = stale; }
  S3DCollision& GetCollision() { return m_collision; }
  S3DMeshBufferData& GetMeshRecord() { return m_record; }
  int32_t GetCurrentPatch() const { return m_nCurrentPatch; }
  void SetCurrentPatch(int32_t index) { m_nCurrentPatch = index; }
  int32_t GetCurrentWeightMap() const { return m_nCurrentWeightMap; }
  void SetCurrentWeightMap(int32_t index) { m_nCurrentWeightMap = index; }
  void SetLinkedInterface(S3DMeshEditorInterface* linked) { m_pLinked = linked; }
  // An object deleted with the holder when owned.
  void SetOwnedObject(VKLObject* object, bool owned);
  VKLObject* GetOwnedObject() const { return m_pOwned; }

  // ---- the selection
  Selection& GetSelection() { return m_selection; }
  const Selection& GetExpandedSelection() const { return m_expanded; }
  const SSystem::SArraySet<PatchFace>& GetSelectedFaces() const { return m_faces; }
  const SSystem::SArraySet<PatchFace>& GetHiddenFaces() const { return m_hiddenFaces; }
  const SSystem::SArraySet<PatchEdge>& GetSelectedEdges() const { return m_edges; }
  const SSystem::SArraySet<PatchLine>& GetSelectedLines() const { return m_lines; }
  const SSystem::SArray<Patch*>& GetSelectedPatches() const { return m_selectedPatches; }
  // One weight per vertex of patch index (empty past the patches).
  const SSystem::SArray<float>& GetSelectionWeights(uint32_t patch) const;
  // Minimum x, y, z, maximum x, y, z, minimum u, v, maximum u, v.
  const float* GetSelectionBounds() const { return m_bounds; }
  // Sorts the selection and derives the rest from it.
  void UpdateSelection();
  void UpdateSelectionWeights();
  void UpdateSelectionBounds();
  // Moves the expanded selection by matrix and translation, blended by
  // weight, welds shrunk points together again and tells notify (when
  // given) which vertices moved.
  void TransformSelection(const S4DMatrix& matrix, const float translation[3], S3DMeshEditorInterface* notify);

 private:
  // The point's vertex when it names one of this mesh's patches, else null.
  const Patch* PointPatch(const SelectPoint& point) const;

  BuildParam m_build;
  bool m_flagCollisionStale = false;
  S3DCollision m_collision;
  Selection m_selection;
  Selection m_expanded;
  SSystem::SArraySet<PatchFace> m_faces;
  SSystem::SArraySet<PatchFace> m_hiddenFaces;
  SSystem::SArraySet<PatchEdge> m_edges;
  SSystem::SArraySet<PatchLine> m_lines;
  SSystem::SArray<Patch*> m_selectedPatches;
  std::vector<SSystem::SArray<float>> m_weights;
  float m_bounds[10] = {};
  int32_t m_nCurrentPatch = -1;
  int32_t m_nCurrentWeightMap = -1;
  S3DMeshBufferData m_record;
  VKLObject* m_pOwned = nullptr;
  bool m_flagOwned = false;
  S3DMeshEditorInterface* m_pLinked = nullptr;
};

}  // namespace ZorvikGL
