// ZorvikGL::S3DMeshEditor::Patch: one piece of an editable mesh: a grid of
// lines × columns points, optionally closed either way, with a face map
// (0 absent, 1 present, -1 reversed) and shifter per grid quad, extra
// vertices and triangles outside the grid, hard edges, per-vertex weights
// and degenerate groups that merge points inside the patch.
//
// Numbering: grid vertex (l, c) is l × columns + c, vertices from
// lines × columns on are extra; grid face (l, c) has the same number and
// joins (l, c), (l, c+1), (l+1, c), (l+1, c+1), wrapping; extra triangle t
// is face lines × columns + t. Weights are stored map after map: weight of
// map k for vertex i is element k × vertex count + i.
//
// Every stored vertex index (hard edges, degenerate members, extra
// triangles, the owner's seam entries naming this patch) stays below the
// vertex count: the edits renumber them, and indices handed in at or past
// the vertex count are refused rather than grown into.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_array_set.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

class S3DRenderBuffer;

class ZORVIK_API S3DMeshEditor::Patch : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(Patch, VKLObject)

 public:
  // Patch flags.
  static constexpr uint32_t flagLinesClosed = 0x1;
  static constexpr uint32_t flagColumnsClosed = 0x2;
  static constexpr uint32_t flagKeepNormals = 0x10000;

  struct Vector3 {
    float x, y, z;
  };
  struct UV {
    float u, v;
  };
  // A hard grid edge, smaller index first.
  struct Edge {
    uint32_t a, b;
    bool operator<(const Edge& o) const { return a != o.a ? a < o.a : b < o.b; }
  };
  // Flag 0x1 keeps the members' normals apart.
  struct DegenerateGroup {
    uint32_t flags;
    uint32_t count;
    uint32_t first;
  };
  // One vertex with everything it carries; weights points to weightCount
  // floats owned by the caller.
  struct VertexData {
    Vector3 position;
    Vector3 normal;
    UV uv;
    ZGLPixelPair colors;
    float* weights;
    uint32_t weightCount;
  };

  explicit Patch(SeamSetList* seamSets);
  ~Patch() override;
  Patch(const Patch&) = delete;
  Patch& operator=(const Patch&) = delete;

  // Takes the source's name, sizes, flags and arrays; keeps its own seam
  // list and record; everything is then dirty.
  void Copy(const Patch& source);

  // Sizes and state.
  const SSystem::SString& GetName() const { return m_name; }
  void SetName(const char16_t* name) { m_name = name; }
  uint32_t GetColumns() const { return m_nColumns; }
  uint32_t GetLines() const { return m_nLines; }
  // Sets the grid size without touching the arrays (builders size them).
  void SetGridSize(uint32_t columns, uint32_t lines) {
    m_nColumns = columns;
    m_nLines = lines;
  }
  uint32_t GetGridVertexCount() const { return m_nColumns * m_nLines; }
  uint32_t GetVertexCount() const { return m_positions.GetLength(); }
  uint32_t GetFaceCount() const { return m_faceMap.GetLength(); }
  uint32_t GetTriangleCount() const { return m_extraTriangles.GetLength() / 3; }
  uint32_t GetWeightMapCount() const { return m_nWeightMaps; }
  uint32_t GetLayer() const { return m_nLayer; }
  void SetLayer(uint32_t layer) { m_nLayer = layer; }
  uint32_t GetFlags() const { return m_nFlags; }
  void SetFlags(uint32_t flags) { m_nFlags = flags; }
  bool IsGeometryDirty() const { return m_bGeometryDirty != 0; }
  bool AreFacesDirty() const { return m_bFacesDirty != 0; }
  bool IsModified() const { return m_bModified != 0; }
  void SetModified(bool modified) { m_bModified = modified ? 1 : 0; }
  void MarkGeometryDirty() { m_bGeometryDirty = m_bModified = 1; }

  // The arrays (callers that write through them mark the patch).
  SSystem::SArray<Vector3>& Positions() { return m_positions; }
  const SSystem::SArray<Vector3>& Positions() const { return m_positions; }
  SSystem::SArray<Vector3>& Normals() { return m_normals; }
  const SSystem::SArray<Vector3>& Normals() const { return m_normals; }
  const SSystem::SArray<Vector3>& FaceNormals() const { return m_faceNormals; }
  SSystem::SArray<UV>& TexCoords() { return m_uvs; }
  const SSystem::SArray<UV>& TexCoords() const { return m_uvs; }
  SSystem::SArray<ZGLPixelPair>& Colors() { return m_colors; }
  const SSystem::SArray<ZGLPixelPair>& Colors() const { return m_colors; }
  SSystem::SArray<float>& Weights() { return m_weights; }
  const SSystem::SArray<float>& Weights() const { return m_weights; }
  float GetWeight(uint32_t map, uint32_t vertex) const { return m_weights[map * GetVertexCount() + vertex]; }
  SSystem::SArraySet<Edge>& EdgeSet() { return m_edgeSet; }
  const SSystem::SArraySet<Edge>& EdgeSet() const { return m_edgeSet; }
  SSystem::SArray<int8_t>& FaceMap() { return m_faceMap; }
  const SSystem::SArray<int8_t>& FaceMap() const { return m_faceMap; }
  SSystem::SArray<uint8_t>& FaceShifter() { return m_faceShifter; }
  const SSystem::SArray<uint8_t>& FaceShifter() const { return m_faceShifter; }
  const SSystem::SArray<uint32_t>& DegenerateMap() const { return m_degenerateMap; }
  const SSystem::SArray<DegenerateGroup>& DegenerateGroups() const { return m_degenerateGroups; }
  const SSystem::SArray<uint32_t>& DegenerateMembers() const { return m_degenerateMembers; }
  const SSystem::SArray<uint32_t>& ExtraTriangles() const { return m_extraTriangles; }

  // Vertex and face primitives; each marks the patch dirty.
  // Inserts count zero vertices (neutral colours, zero weights) at index
  // (clamped) and renumbers the stored indices at or above it. Refused when
  // the vertex count would pass the cap.
  void InsertVertices(uint32_t index, uint32_t count);
  // Adds delta to every stored vertex index v with from <= v < to.
  void ShiftVertexIndices(uint32_t from, uint32_t to, int32_t delta);
  // Removes the range (clamped) and every stored index into it; indices
  // above it are lowered.
  void RemoveVertices(uint32_t index, uint32_t count);
  // Inserts count faces (normal zero, value 1, shifter 0) at index (clamped).
  void InsertFaces(uint32_t index, uint32_t count);
  void RemoveFaces(uint32_t index, uint32_t count);
  // Inserts an extra triangle at position (clamped) with the face value;
  // false (nothing inserted) when a corner is not a vertex.
  bool InsertTriangle(uint32_t position, int8_t value, const uint32_t corners[3]);
  // Makes the weight storage hold count maps: zero maps appended, surplus
  // maps removed from the end.
  void SetWeightMapCount(uint32_t count);
  // Inserts a zero map at min(index, map count); removes count maps from
  // index (both clamped); exchanges two maps.
  void InsertWeightMap(uint32_t index);
  void RemoveWeightMaps(uint32_t index, uint32_t count);
  void SwapWeightMaps(uint32_t a, uint32_t b);

  // Grid edits; out-of-range indices do nothing.
  void InsertLine(uint32_t line, float t);
  void InsertColumn(uint32_t column, float t);
  void RemoveLine(uint32_t line);
  void RemoveColumn(uint32_t column);
  void SwapLine(uint32_t a, uint32_t b);

  // Access. GetVertex and SetVertex copy data.weightCount weights (at most
  // the map count); an index past the vertices does nothing.
  void GetVertex(VertexData& data, uint32_t index) const;
  void SetVertex(uint32_t index, const VertexData& data);
  // Write grid vertex line × columns + column, growing the array.
  void SetTexCoord(uint32_t column, uint32_t line, const UV& uv);
  void SetColors(uint32_t column, uint32_t line, const ZGLPixelPair& pair);
  // Sets a face's value and shifter (the shifter array grown to it when
  // short) and marks the patch, so normals and the corner table follow;
  // a face past the faces does nothing.
  void SetFace(uint32_t face, int8_t value, uint8_t shifter);
  bool AreNeighbourPoints(uint32_t a, uint32_t b) const;
  bool IsValidFace(uint32_t face) const;
  // a moves towards b by t (clamped to 0…1).
  static void LerpVertex(VertexData& a, const VertexData& b, float t);
  // As LerpVertex, but the position follows the cubic curve from a to b
  // that leaves each end along its tangent plane (the plane normal to the
  // end's normal); a straight line when the ends coincide.
  static void CurveVertex(VertexData& a, const VertexData& b, float t);

  // Degenerate groups. AddDegenerateGroup dissolves the listed vertices'
  // groups first; vertices that are not vertices of the patch are left out,
  // and nothing is made of fewer than one.
  void AddDegenerateGroup(uint32_t flags, const uint32_t* vertices, uint32_t count);
  void ReleaseDegenerateGroup(uint32_t vertex);
  void CleanupDegenerateGroups();
  // Replaces every group: group g (1-based) takes flags[g - 1] and the
  // vertices v with map[v] = g as members, in vertex order; 0 is none.
  // Entries past the vertices and numbers past the flags are left out.
  void AssignDegenerateGroups(const SSystem::SArray<uint32_t>& flags, const SSystem::SArray<uint32_t>& map);
  // Appends {this, member} for every member of the vertex's group; false
  // when it is in none.
  bool CollectDegeneratePoints(SSystem::SArray<PatchPoint>& points, uint32_t vertex) const;
  // Derived data, each recomputed only when its dirty byte is set: face
  // normals of every grid quad (drawn or not) and extra triangle; vertex
  // normals averaged from the drawn faces and across degenerate groups
  // (never with flagKeepNormals); the corner table of drawn grid vertices
  // and the sums of the face values around them.
  void UpdateFaceNormals();
  void UpdateVertexNormals();
  void UpdateCornerTable();
  const SSystem::SArray<uint32_t>& DrawnVertices() const { return m_drawnVertices; }
  const SSystem::SArray<uint32_t>& DrawnIndex() const { return m_drawnIndex; }
  const SSystem::SArray<int8_t>& CornerSums() const { return m_cornerSums; }
  // True when the vertex is drawn with its normal reversed (in the drawn
  // list with a negative corner sum).
  bool IsDrawnReversed(uint32_t vertex) const;

  // Filling from other geometry, in front of the existing vertices and
  // after the existing triangles; triangle lists only (type 4). A triangle
  // with a corner outside the source's vertices is left out.
  // The model mesh's weights are taken w per vertex, w = weights / vertices.
  void ImportModelMesh(const S3DModelBuffer::MeshVertices& vertices, uint32_t primitiveType,
                       const uint32_t* indices, uint32_t indexCount);
  // Takes the mesh's name too, and merges coincident vertices of equal
  // normals into degenerate groups.
  void ImportTriangleMesh(const S3DMeshBufferData::Mesh& mesh);
  // Every list's vertices, the triangles of its triangle lists.
  void ImportRenderBuffer(S3DRenderBuffer& buffer);

  // Storage: fills the record (vertices, a drawable triangulation and the
  // patch's blobs, replacing blobs of the same names), and the reverse. The
  // reverse trusts nothing: sizes that do not agree with the record or pass
  // the caps leave only the name, and stored indices that are not vertices
  // are dropped where they are read.
  void ExportMeshData(S3DMeshBufferData::Mesh& mesh) const;
  void ImportMeshData(const S3DMeshBufferData::Mesh& mesh);
  // The record this patch was last saved to or loaded from (not owned).
  S3DMeshBufferData::Mesh* GetMeshRecord() const { return m_pMeshData; }
  void SetMeshRecord(S3DMeshBufferData::Mesh* mesh) { m_pMeshData = mesh; }

  // Building (the buffer's attribute maps already listed): the drawn
  // vertices; those shared by every quad ("all_smooth"); four of its own
  // per quad ("all_div_points", "all_flat"); shared except across hard
  // sides ("partial_edge"). Each leaves the buffer empty without a grid.
  void GatherVertices(BuildBuffer& buffer) const;
  void BuildShared(BuildBuffer& buffer) const;
  void BuildSeparate(BuildBuffer& buffer, const BuildParam& param) const;
  void BuildSmooth(BuildBuffer& buffer, const BuildParam& param) const;

  // Appends the members of vertex's group, or the vertex alone.
  void GroupOrSelf(SSystem::SArray<uint32_t>& out, uint32_t vertex) const;
  // Flags of the vertex's group (0 for none); the setter does nothing for
  // a vertex in no group.
  uint32_t GroupFlags(uint32_t vertex) const;
  void SetGroupFlags(uint32_t vertex, uint32_t flags);
  // 1-based group of the vertex, 0 for none.
  uint32_t GroupOf(uint32_t vertex) const {
    return vertex < m_degenerateMap.GetLength() ? m_degenerateMap[vertex] : 0;
  }

 private:
  void MarkAll() { m_bGeometryDirty = m_bFacesDirty = m_bModified = 1; }
  // Removes group number group (1-based) as ReleaseDegenerateGroup does.
  void RemoveGroup(uint32_t group);
  // The new vertex inserted at index takes the interpolation of prev and
  // next (vertex indices, new numbering).
  void InterpolateInto(uint32_t index, uint32_t prev, uint32_t next, float t);
  void CopyFaceValue(uint32_t to, uint32_t from);
  // Merges the two vertices' groups (or the vertices) into one group.
  void MergeGroups(uint32_t a, uint32_t b);
  void SwapVertexRecords(uint32_t a, uint32_t b);
  // Inserts vertexCount vertices at 0 and appends the index triples that
  // lie below it as triangles (with faces of value 1); false, nothing
  // changed, when the sizes pass the caps.
  bool ImportVerticesAndTriangles(uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount);
  // Merges every vertex with the later ones at the same place and of the
  // same normal (a spatial hash finds the candidates).
  void WeldCoincidentVertices();
  struct GridInsert;
  friend struct GridInsert;
  // The parts of ImportMeshData after the header.
  void ImportExtraTriangles(const S3DMeshBufferData::Mesh& mesh, uint32_t count);
  void ImportBlobs(const S3DMeshBufferData::Mesh& mesh);

  SeamSetList* m_pSeamSets;
  S3DMeshBufferData::Mesh* m_pMeshData = nullptr;
  SSystem::SString m_name;
  uint32_t m_nColumns = 0;
  uint32_t m_nLines = 0;
  uint32_t m_nWeightMaps = 0;
  uint32_t m_nLayer = 0;
  uint8_t m_bGeometryDirty = 0;
  uint8_t m_bFacesDirty = 0;
  uint8_t m_bModified = 1;
  uint32_t m_nFlags = 0;
  SSystem::SArray<Vector3> m_positions;
  SSystem::SArray<Vector3> m_normals;
  SSystem::SArray<Vector3> m_faceNormals;
  SSystem::SArray<UV> m_uvs;
  SSystem::SArray<ZGLPixelPair> m_colors;
  SSystem::SArray<float> m_weights;
  SSystem::SArraySet<Edge> m_edgeSet;
  SSystem::SArray<int8_t> m_faceMap;
  SSystem::SArray<uint8_t> m_faceShifter;
  SSystem::SArray<uint32_t> m_drawnVertices;
  SSystem::SArray<uint32_t> m_drawnIndex;
  SSystem::SArray<int8_t> m_cornerSums;
  SSystem::SArray<uint32_t> m_degenerateMap;
  SSystem::SArray<DegenerateGroup> m_degenerateGroups;
  SSystem::SArray<uint32_t> m_degenerateMembers;
  SSystem::SArray<uint32_t> m_extraTriangles;
};

}  // namespace ZorvikGL
