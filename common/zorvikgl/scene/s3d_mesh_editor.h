// ZorvikGL::S3DMeshEditor: the editable mesh of "mesh_editor" items and of
// their modifiers: an ordered list of grid patches, the seam sets that merge
// points of different patches, and the weight maps every patch carries.
//
// A seam set keeps its entries in insertion order, and the list keeps the
// sets in insertion order: "the first set that holds a point" depends on it.
// A point lies in a set when the set names its patch and either its vertex
// or a vertex of the same degenerate group of that patch.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_array_set.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

class S3DMaterial;
class S3DVertexBufferInterface;

class ZORVIK_API S3DMeshEditor : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshEditor, VKLObject)

 public:
  class Patch;

  // The order of the point and face records: patch address, then index.
  static bool ByPatch(const Patch* a, uint32_t ia, const Patch* b, uint32_t ib) {
    return a != b ? reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) : ia < ib;
  }

  // A vertex of a patch; ordered by patch pointer, then vertex.
  struct PatchPoint {
    Patch* patch;
    uint32_t vertex;
    bool operator<(const PatchPoint& o) const { return ByPatch(patch, vertex, o.patch, o.vertex); }
  };
  // A face of a patch; ordered by patch pointer, then face.
  struct PatchFace {
    Patch* patch;
    uint32_t face;
    bool operator<(const PatchFace& o) const { return ByPatch(patch, face, o.patch, o.face); }
  };
  // A weighted vertex of a selection; the weight takes no part in the order.
  struct SelectPoint {
    Patch* patch;
    uint32_t vertex;
    float weight;
    bool operator<(const SelectPoint& o) const { return ByPatch(patch, vertex, o.patch, o.vertex); }
  };

  // An edge of a patch; ordered by patch pointer, then smaller, larger.
  struct PatchEdge {
    uint32_t smaller;
    uint32_t larger;
    Patch* patch;
    bool operator<(const PatchEdge& o) const {
      return patch != o.patch ? ByPatch(patch, 0, o.patch, 0)
                              : (smaller != o.smaller ? smaller < o.smaller : larger < o.larger);
    }
  };
  // A whole grid line (kind 0, index = line) or column (kind 1, index =
  // column) of a patch; ordered by patch pointer, then kind, index.
  struct PatchLine {
    uint32_t kind;
    uint32_t index;
    Patch* patch;
    bool operator<(const PatchLine& o) const {
      return patch != o.patch ? ByPatch(patch, 0, o.patch, 0) : (kind != o.kind ? kind < o.kind : index < o.index);
    }
  };
  using Selection = SSystem::SArraySet<SelectPoint>;

  // Points merged across patches. Flag 0x1 keeps seam smoothing off it.
  struct SeamSet {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    SSystem::SArraySet<PatchPoint> points;
    uint32_t flags = 0;
  };
  using SeamSetList = SSystem::SObjectArray<SeamSet>;

  // Per weight map: flag 0x1 marks a bone map; the matrix (rows of four)
  // is the identity when made. Stored byte for byte.
  struct WeightMapInfo {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    uint32_t flags = 0;
    uint8_t reserved[12] = {};
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  };
  static_assert(sizeof(WeightMapInfo) == 80, "a weight-map record is 80 bytes");

  // The options of a build. Bits 0-1 of flags are the edge method (how
  // normals are shared along edges); buildSplitByAngle splits normals where
  // faces meet at more than angle degrees; with buildPrimitive, primitive 0
  // draws points and 2 lines (buildDistinctEdges: each edge once), any other
  // value triangles. The divisions and method drive subdivision.
  static constexpr uint32_t buildPartialEdge = 0;
  static constexpr uint32_t buildAllSmooth = 1;
  static constexpr uint32_t buildAllDivPoints = 2;
  static constexpr uint32_t buildAllFlat = 3;
  static constexpr uint32_t buildEdgeMethodMask = 0x3;
  static constexpr uint32_t buildSplitByAngle = 0x4;
  static constexpr uint32_t buildPrimitive = 0x10;
  static constexpr uint32_t buildDistinctEdges = 0x20;
  // Patch selections of Build: every patch; else the patches not hidden
  // (flag 0x4 clear) or, with selectFlagged, those flagged 0x8; with
  // selectSkipMarked, not those flagged 0x10.
  static constexpr uint32_t selectAll = 0x1;
  static constexpr uint32_t selectFlagged = 0x2;
  static constexpr uint32_t selectSkipMarked = 0x4;
  // Layers drawn; a patch of a higher layer is built but emitted nowhere.
  static constexpr uint32_t kBuildLayers = 4;
  struct BuildBuffer;
  struct BuildParam {
    uint32_t flags = 0;
    float angle = 0;
    uint32_t horizontalDivision = 0;
    uint32_t verticalDivision = 0;
    uint32_t divisionMethod = 0;
    uint32_t primitive = 0;
  };

  // Drops the entries of patch with first <= vertex < first + count from
  // every set and lowers that patch's entries above the range by count.
  static void RemoveSeamRange(SeamSetList& sets, const Patch* patch, uint32_t first, uint32_t count);
  // Adds delta to the vertex of every entry of patch with from <= vertex < to.
  static void ShiftSeamIndices(SeamSetList& sets, const Patch* patch, uint32_t from, uint32_t to, int32_t delta);

  S3DMeshEditor();
  ~S3DMeshEditor() override;
  S3DMeshEditor(const S3DMeshEditor&) = delete;
  S3DMeshEditor& operator=(const S3DMeshEditor&) = delete;

  // Replaces everything by a deep copy of source; seam entries name the
  // new patches. Leaves modified as it was.
  void Copy(const S3DMeshEditor& source);

  bool IsUpdateNeeded() const { return m_bUpdateNeeded != 0; }
  void SetUpdateNeeded() { m_bUpdateNeeded = 1; }
  bool IsModified() const { return m_bModified != 0; }
  void SetModified(bool modified) { m_bModified = modified ? 1 : 0; }

  // Patches. InsertPatch takes ownership, matches the patch's weight maps to
  // the table and returns the index used (min(index, count)), or -1 when
  // the editor is full (the patch is then deleted).
  uint32_t GetPatchCount() const { return m_patches.GetLength(); }
  Patch* GetPatch(uint32_t index) const { return index < m_patches.GetLength() ? m_patches[index] : nullptr; }
  // Position of patch in the list, or -1.
  int FindPatch(const Patch* patch) const;
  int InsertPatch(uint32_t index, Patch* patch);
  // Drops the patch's seam entries, then deletes it.
  void RemovePatch(uint32_t index);
  void SwapPatches(uint32_t a, uint32_t b);

  // Weight maps (the table and every patch at once).
  uint32_t GetWeightMapCount() const { return m_weightMapNames.GetLength(); }
  const SSystem::SString& GetWeightMapName(uint32_t index) const { return *m_weightMapNames[index]; }
  WeightMapInfo& GetWeightMapInfo(uint32_t index) { return *m_weightMapInfos[index]; }
  const WeightMapInfo& GetWeightMapInfo(uint32_t index) const { return *m_weightMapInfos[index]; }
  virtual void InsertWeightMap(uint32_t index, const char16_t* name);
  virtual uint32_t RemoveWeightMaps(uint32_t index, uint32_t count);
  virtual void SwapWeightMaps(uint32_t a, uint32_t b);
  // Appends the maps that are not bone maps, in table order.
  void ListAttributeMaps(SSystem::SArray<uint32_t>& list) const;
  // Scales every vertex's bone weights to sum 1.
  void NormalizeBoneWeights();
  // Keeps every vertex's four largest bone weights, rescaled to sum 1.
  void LimitBoneWeights();

  // Seam sets. FindInSeamSet: the first entry of the set in which the point
  // lies, or -1. AddSeamSet moves each point out of the first set that holds
  // it (deleting a set left empty) into a new set with the flags, appended;
  // its index, or -1 when the list is full.
  SeamSetList& SeamSets() { return m_seamSets; }
  const SeamSetList& SeamSets() const { return m_seamSets; }
  static int FindInSeamSet(const SeamSet& set, const PatchPoint& point);
  // Index of the first set in which the point lies, or -1.
  int FindSeamSet(const PatchPoint& point) const;
  int AddSeamSet(uint32_t flags, const PatchPoint* points, uint32_t count);

  // Shrinking: merges the points (with everything already merged with
  // them) into one group per patch and, across patches, one seam set.
  void ShrinkPoints(const SSystem::SArray<PatchPoint>& points, uint32_t flags);
  // Dissolves the point's group and deletes the first seam set it lies in.
  void UntiShrinkPoint(const PatchPoint& point);
  bool CollectShrunkPoints(SSystem::SArray<PatchPoint>& list, const PatchPoint& point) const;
  uint32_t GetPointFlags(const SSystem::SArray<PatchPoint>& points) const;
  void SetPointFlags(const SSystem::SArray<PatchPoint>& points, uint32_t flags);

  // Storage in a mesh set: one record per patch, the first also carrying
  // the weight-map table and the seam sets. Saving rewrites only patches
  // that changed (or lost their record), and always the table and seams.
  // Loading replaces everything and trusts nothing in the set.
  void SaveMeshData(S3DMeshBufferData& set);
  void LoadMeshData(const S3DMeshBufferData& set);
  void WriteMeshInfo(S3DMeshBufferData::Mesh& mesh) const;

  // Point selections: sorted sets of weighted points, from which faces,
  // edges and whole lines follow. Entries naming a patch that is not in
  // this editor are carried along; what reads or moves vertices passes
  // over them, and over vertices their patch no longer has.
  //
  // Moves every point of weight above 0 by the upper-left 3 × 3 part of the
  // matrix and the translation, blended by a weight below 1.
  void TransformPoints(const Selection& selection, const S4DMatrix& matrix, const float translation[3]);
  // points = the entries whose weight is strictly above threshold.
  static void SelectPointsAbove(float threshold, SSystem::SArraySet<PatchPoint>& points, const Selection& selection);
  // selection = the points (or every vertex of the patches), weight 1.
  static void PointsToSelection(Selection& selection, const SSystem::SArray<PatchPoint>& points);
  static void PatchesToSelection(Selection& selection, const SSystem::SArray<Patch*>& patches);
  // Adds whatever is merged with a selected point, through the seam sets
  // and then the degenerate groups, with that point's weight; entries
  // already present keep theirs.
  void ExpandSelection(Selection& selection) const;
  // Appends each distinct patch of the selection, in selection order.
  static void ListSelectedPatches(SSystem::SArray<Patch*>& patches, const Selection& selection);
  // The faces whose corners are all selected (absent ones go to
  // hiddenFaces), the edges whose ends are, and the grid lines and columns
  // selected whole.
  void DeriveSelection(SSystem::SArraySet<PatchFace>& faces, SSystem::SArraySet<PatchFace>& hiddenFaces,
                       SSystem::SArraySet<PatchEdge>& edges, SSystem::SArraySet<PatchLine>& lines,
                       const Selection& selection) const;
  // Patch pointers to their positions in the list (0xFFFFFFFF for a patch
  // not in it) and back (null past the end), so a selection can be stored
  // and replayed on another editor; each re-sorts the selection.
  void SelectionToIndices(Selection& selection) const;
  void SelectionFromIndices(Selection& selection) const;

  // Drawing: updates the mesh, then adds each admitted patch of layer k
  // below kBuildLayers to buffers[k] with materials[k], counted in
  // counts[k]: a list of its grid quads and one of its extra triangles.
  // A null buffer leaves its layer out.
  void Build(S3DVertexBufferInterface* const buffers[kBuildLayers], S3DMaterial* const materials[kBuildLayers],
             uint32_t counts[kBuildLayers], const BuildParam& param, uint32_t selection);
  static bool IsPatchSelected(uint32_t patchFlags, uint32_t selection);
  // Adds the buffer's quads as one list (triangles, points or lines).
  static void EmitGridQuads(S3DVertexBufferInterface* vertexBuffer, S3DMaterial* material, BuildBuffer& buffer,
                            const BuildParam& param);
  // Adds the patch's extra triangles as one list over the vertices they
  // name (corners count over the patch's whole vertex list; a triangle
  // with a corner past it is left out).
  static void EmitTriangles(S3DVertexBufferInterface* vertexBuffer, S3DMaterial* material, const Patch& patch,
                            const BuildBuffer& buffer, const BuildParam& param);

  // Subdivision: replaces everything by a finer copy of source, each grid
  // split param.horizontalDivision times along its columns and
  // param.verticalDivision times along its lines (divisionMethod 1
  // curved, else straight), degenerate groups carried to the new points of
  // merged edges and seams rebuilt between the new points of seam edges.
  // 1, this editor unchanged, when the copy would pass the vertex cap.
  int Subdivide(const S3DMeshEditor& source, const BuildParam& param);
  // The grid size a count of columns (or lines) takes when split by
  // division (closed: count × division).
  static uint32_t SubdividedCount(uint32_t count, uint32_t division, bool closed);

  // Recomputation before drawing: normals, corner tables, seam smoothing.
  virtual void Update(const BuildParam& param);
  void SmoothSeams(const BuildParam& param);
  // Moves every group's members and every seam set's entries to their
  // centroid.
  void WeldShrunkPoints();

 private:
  void ReadMeshInfo(const S3DMeshBufferData::Mesh& mesh);
  void ReadSeamSets(const S3DMeshBufferData::Mesh& mesh);
  void DerivePatch(Patch& patch, const SSystem::SArray<uint8_t>& selected, SSystem::SArraySet<PatchFace>& faces,
                   SSystem::SArraySet<PatchFace>& hiddenFaces, SSystem::SArraySet<PatchEdge>& edges,
                   SSystem::SArraySet<PatchLine>& lines) const;
  // Bone maps in table order.
  void ListBoneMaps(SSystem::SArray<uint32_t>& list) const;

  SSystem::SObjectArray<Patch> m_patches;
  SeamSetList m_seamSets;
  SSystem::SObjectArray<SSystem::SString> m_weightMapNames;
  SSystem::SObjectArray<WeightMapInfo> m_weightMapInfos;
  uint8_t m_bUpdateNeeded = 0;
  uint8_t m_bModified = 1;
};

}  // namespace ZorvikGL
