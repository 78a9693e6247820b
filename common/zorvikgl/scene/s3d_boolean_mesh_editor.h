// ZorvikGL::S3DBooleanMeshEditor: the cut of two triangle meshes that the
// "boolean_mesh" modifier runs. Each mesh is rendered into one triangle list
// per material layer (a work buffer) and into a collision mesh; every
// triangle edge of one mesh is traced through the other, which gives the
// crossings as cut points (chains of points per triangle) and each vertex
// its side (outside or inside the other mesh); the crossed triangles are
// then clipped along their chains and the pieces on the kept side become
// the result.
//
// Every loop of the cut is bounded: a clip makes at most the triangle's
// chain count plus three passes and no walk takes more steps than the
// triangle has chain nodes plus its corners and edges; a run that reaches a
// bound reports it (1) and leaves the meshes it was given untouched, since
// nothing is written before every work mesh is finished.
//
// The object is an arena: chain nodes and list heads come from it and are
// released together by Reset at the start of each run. One run at a time.
#pragma once

#include <cstdint>

#include "common/system/s_hook_allocator.h"
#include "common/system/s_limits.h"
#include "common/system/s_stack_buffer.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"

namespace ZorvikGL {

class S3DMaterial;

class ZORVIK_API S3DBooleanMeshEditor : public SSystem::SStackBuffer {
  VKL_DECLARE_RUNTIME_CLASS(S3DBooleanMeshEditor, SSystem::SStackBuffer)

 public:
  static constexpr uint32_t kLayers = S3DMeshEditor::kBuildLayers;
  // Side bytes of vertices.
  static constexpr int8_t sideUnknown = 0;
  static constexpr int8_t sideOutside = 1;
  static constexpr int8_t sideInside = -1;
  // Node kinds: 0, 1 or 2 for a point on that edge of its triangle.
  static constexpr int8_t kindInside = -1;

  // A distinct triangle edge, smaller vertex first; face1 is -1 on a border.
  struct Edge {
    uint32_t lo, hi;
    int32_t face0, face1;
  };
  // One cut point of a triangle. An edge point was made by this triangle's
  // edge crossing the other mesh's triangle otherTriangle; an inside point
  // by the other mesh's edge (its faces in edge) crossing this triangle.
  // The point is corner0 + s·(corner1 − corner0) + t·(corner2 − corner0).
  struct Node {
    Node* next;
    const Edge* edge;
    int32_t otherTriangle;
    int8_t kind;
    uint8_t otherLayer;
    float position[3];
    float s, t;
  };
  struct Chain {
    Node* first;
    Node* last;
    Chain* next;
  };
  // One material layer of a mesh: its merged triangle list, edge map, chain
  // lists (one a triangle) and side bytes (one a vertex).
  struct MeshWorkBuffer {
    uint32_t layer = 0;
    uint32_t extensionWords = 0;
    SSystem::SHookVector<S3DVertexPosition> positions;
    SSystem::SHookVector<S3DVertexPosition> normals;
    SSystem::SHookVector<S2DVector> uvs;
    SSystem::SHookVector<S3DVertexColorPair> colors;
    SSystem::SHookVector<uint32_t> extensions;
    SSystem::SHookVector<uint32_t> indices;
    // The triangles FinishWorkMesh keeps, index triples.
    SSystem::SHookVector<uint32_t> result;
    SSystem::SHookVector<Edge> edges;
    SSystem::SHookVector<Chain*> chains;
    SSystem::SHookVector<int8_t> sides;

    uint32_t GetVertexCount() const { return uint32_t(positions.size()); }
    uint32_t GetTriangleCount() const { return uint32_t(indices.size() / 3); }
    // The edge record of (a, b) in either order, or null.
    const Edge* FindEdge(uint32_t a, uint32_t b) const;
  };
  // The four layers of one mesh and the collision mesh of all of them.
  struct WorkMesh {
    MeshWorkBuffer layers[kLayers];
    S3DCollision collision;
    double boxMin[3] = {0, 0, 0};
    double boxMax[3] = {0, 0, 0};
    bool empty = true;
    bool loaded = false;

    double Diagonal() const;
  };
  // One crossing of a traced edge with a triangle of the other mesh.
  struct Hit {
    double distance;
    uint32_t layer;
    uint32_t triangle;
    double point[3];
    double normal[3];
    double s, t;
  };

  S3DBooleanMeshEditor();
  ~S3DBooleanMeshEditor() override;

  // Releases the chains of the last run.
  void BeginRun();
  // Cut points one run makes: each becomes at most two new vertices, so
  // this keeps a run within the vertices one modifier may add.
  static constexpr uint64_t kMaxCutPoints = SSystem::kMaxMeshModifierAddedVertices / 2;
  // True when this run's cut points passed kMaxCutPoints (the cut stopped
  // there and its result is not to be used).
  bool HasOverflowed() const { return m_bOverflow; }
  // Renders mesh into four layers with the build options, materials and
  // patch selection given, and builds the edge maps and collision mesh.
  void LoadWorkMesh(WorkMesh& work, S3DMeshEditor& mesh, const S3DMeshEditor::BuildParam& param,
                    S3DMaterial* const materials[kLayers], uint32_t selection);
  // Traces the edges of y through x, then those of x through y.
  void CutMeshes(WorkMesh& x, WorkMesh& y);
  // Keeps the triangles and pieces on side keep (1 outside, -1 inside),
  // turned over when asked. 0, or 1 when a bound was reached.
  int FinishWorkMesh(WorkMesh& work, int32_t keep, bool turnOver);
  // Appends one patch per layer with kept triangles to target, named prefix
  // and the layer number, flagged flags | 0x10000, on layer (or its own
  // layer number when layer is negative).
  void WriteResultPatches(const WorkMesh& work, S3DMeshEditor& target, const char* prefix, uint32_t flags,
                          int32_t layer) const;
  // 1 outside or -1 inside of x, by the nearest hit of the first of six
  // axis rays of length 1.1 × diagonal that meets x inside a triangle (not
  // within kGrazing of its sides in its own coordinates); when every ray
  // that meets x grazes, the first of them decides.
  static constexpr double kGrazing = 1e-7;
  int8_t ClassifyPoint(WorkMesh& x, const double point[3], double diagonal);
  // True when every edge of the kept triangles of the meshes given (points
  // merged within tolerance) has exactly two faces. An empty set is closed;
  // one with a point that is not finite, or too far out to be merged at
  // that tolerance, is not.
  static bool IsClosed(const WorkMesh* const* meshes, uint32_t count, bool kept, double tolerance);

 private:
  struct ClipState;
  // The crossings of the segment from start to end with x, by distance;
  // a crossing up to margin outside a triangle (in its own coordinates)
  // counts.
  void CollectHits(WorkMesh& x, const double start[3], const double end[3], double tolerance, double margin);
  void CutEdges(WorkMesh& x, WorkMesh& y, double tolerance, double diagonal);
  void TraceEdge(WorkMesh& x, MeshWorkBuffer& layer, const Edge& edge, double tolerance, double diagonal);
  Node* NewNode();
  Chain* NewChain(Node* node);
  // Adds node to the chain list of triangle by the neighbour rules.
  void InsertNode(Chain*& list, Node* node);
  void JoinChainEnds(Chain*& list, double tolerance);
  int ClipTriangle(MeshWorkBuffer& layer, uint32_t triangle, int32_t keep, bool turnOver);
  uint32_t AddCutVertex(MeshWorkBuffer& layer, uint32_t triangle, const Node& node);
  // Triangulates the outline (seen along normal) into the kept triangles.
  void EmitOutline(MeshWorkBuffer& layer, const SSystem::SHookVector<uint32_t>& outline, const double normal[3],
                   bool turnOver);
  // Joins the first enclosed loop into the outline; false when none is.
  bool JoinEnclosedLoop(MeshWorkBuffer& layer, uint32_t triangle, Chain*& list,
                        SSystem::SHookVector<uint32_t>& outline, const double normal[3]);

  uint64_t m_nNodes = 0;
  // Triangles the last CollectHits' sweep met, crossed or not.
  uint32_t m_nCandidates = 0;
  bool m_bOverflow = false;
  SSystem::SHookVector<Hit> m_hits;
  SSystem::SHookVector<S3DVertexPosition> m_outlinePoints;
  SSystem::SArray<uint32_t> m_triangulation;
  SSystem::SHookVector<float> m_attributes;
};

}  // namespace ZorvikGL
