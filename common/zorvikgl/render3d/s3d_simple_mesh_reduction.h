// ZorvikGL::S3DSimpleMeshReduction: lowers the triangle count of an
// indexed triangle list by collapsing flat vertices onto neighbours.
//
// Vertices never move: a collapse re-points every corner of one vertex to a
// neighbour, the triangles that become degenerate drop out, and the result
// is a new index list over the unchanged vertex array. A vertex is taken
// when the surface around it is flat against the statistics of all
// vertices (its cost sums 1 - cos of the angles between the triangles on
// each of its edges); a vertex on an open edge is never taken, so a closed
// surface stays closed and an open one keeps its outline.
//
// One object serves one list: Prepare once, then passes of Reduce with
// Refresh between them. Vertex, triangle and normal records are flat
// arrays; edges are numbered records in fixed blocks, and every adjacency
// list (a vertex's edges, an edge's triangles past its first two) lives in
// one arena that is released at once.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_stack_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSimpleMeshReduction : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DSimpleMeshReduction, VKLObject)

 public:
  static constexpr uint32_t kNoEdge = UINT32_MAX;

  struct EDGE_REC {
    uint32_t low;
    uint32_t high;
    uint32_t triangleCount;  // room: 2 in the record, else the power of two at or above it
    float cost;
    // The triangles, the first first and no repeats: in the record while
    // there are at most two, else in an arena block.
    union {
      uint32_t near[2];
      uint32_t* far;
    } triangles;
    const uint32_t* Triangles() const { return triangleCount > 2 ? triangles.far : triangles.near; }
  };
  // An edge as its end's list holds it: the other end beside the number,
  // so that finding an edge reads the list alone.
  struct EDGE_LINK {
    uint32_t other;
    uint32_t edge;
  };
  struct VERTEX_REC {
    uint8_t border;
    uint8_t touched;
    uint8_t retired;
    float cost;
    uint32_t edgeCount;
    uint32_t edgeCapacity;
    EDGE_LINK* edges;
  };
  struct TRIANGLE_REC {
    uint32_t corners[3];
    uint32_t edges[3];  // (a, b), (b, c), (c, a); kNoEdge before any is made
    uint8_t removed;
  };
  struct NORMAL_REC {
    float v[3];
  };

  S3DSimpleMeshReduction();
  ~S3DSimpleMeshReduction() override;
  S3DSimpleMeshReduction(const S3DSimpleMeshReduction&) = delete;
  S3DSimpleMeshReduction& operator=(const S3DSimpleMeshReduction&) = delete;

  // 0; 1 (nothing built: Reduce then gives an empty list) when the list is
  // no indexed triangle list or an index reaches past its vertices. An
  // empty list is a list of no triangles. The arrays are borrowed until
  // the object is prepared again or destroyed.
  int Prepare(const S3DRenderBuffer::MergeBuffer& list);
  int Prepare(int32_t type, uint32_t vertexCount, const S3DVertexPosition* positions, uint32_t indexCount,
              const uint32_t* indices);
  // One pass against the limit mean + deviation × 2 × (threshold - 0.5);
  // the number of collapses. The pass also ends before a collapse once no
  // more than triangleFloor triangles are left (0: no floor). Rebuilds
  // the output list.
  uint32_t Reduce(double threshold, uint32_t triangleFloor = 0);
  // Normals, costs, border flags and candidates brought up to date after a
  // pass (the statistics stay those of Prepare).
  void Refresh();

  // Three indices per surviving triangle, in input order.
  const SSystem::SArray<uint32_t>& GetOutput() const { return m_arrayOutput; }
  // Triangles neither degenerate nor collapsed away.
  uint32_t GetTriangleCount() const { return m_nTriangleCount; }
  double GetMean() const { return m_rMean; }
  double GetVariance() const { return m_rVariance; }
  const VERTEX_REC* GetVertex(uint32_t index) const {
    return index < m_arrayVertex.GetLength() ? &m_arrayVertex[index] : nullptr;
  }

 private:
  // One triangle around the vertex whose collapse is being measured.
  struct PROBE_TRIANGLE {
    uint32_t triangle;
    uint32_t movedFor;  // the target normal was worked out for
    float current[3];
    float moved[3];
  };
  // One edge of that vertex with two standing triangles (probe indices).
  struct PROBE_EDGE {
    uint32_t first;
    uint32_t second;
    float currentDot;
  };

  EDGE_REC& Edge(uint32_t edge) { return m_arrayEdgeBlock.GetData()[edge >> kEdgeBlockShift][edge & kEdgeBlockMask]; }
  uint32_t NewEdge(uint32_t low, uint32_t high, uint32_t triangle);
  uint32_t FindOrCreateEdge(uint32_t u, uint32_t v, uint32_t triangle);
  void AddEdgeTriangle(EDGE_REC& edge, uint32_t triangle);
  void PushEdge(VERTEX_REC& vertex, uint32_t other, uint32_t edge);
  float EdgeCost(const EDGE_REC& edge) const;
  void ProbeVertex(uint32_t vertex);
  uint32_t ProbeTriangle(uint32_t triangle);
  const float (&MovedNormal(uint32_t probe, uint32_t vertex, uint32_t target))[3];
  float CollapseCost(uint32_t vertex, uint32_t target, float bound);
  void Collapse(uint32_t vertex, uint32_t target, uint32_t kept);
  void CollapseVertex(uint32_t vertex, uint32_t target);
  void MarkRemoved(TRIANGLE_REC& triangle);
  void CurrentNormal(const TRIANGLE_REC& t, float (&normal)[3]) const;
  void NormalWith(const TRIANGLE_REC& t, uint32_t from, uint32_t to, float (&normal)[3]) const;
  void BuildEdges(uint32_t triangleCount);
  void CollectCandidates();
  uint32_t OrderCandidates(float limit);
  void Prefetch(const uint32_t* at, const uint32_t* end);
  void WriteOutput();
  void* ArenaBlock(size_t bytes);
  void Release();

  static constexpr uint32_t kEdgeBlockShift = 16;
  static constexpr uint32_t kEdgeBlockMask = (1u << kEdgeBlockShift) - 1;

  bool m_fPrepared = false;
  const S3DVertexPosition* m_pPositions = nullptr;
  SSystem::SArray<uint32_t> m_arrayCandidate;
  SSystem::SArray<uint64_t> m_arraySortKey;
  double m_rMean = 0.0;
  double m_rVariance = 0.0;
  SSystem::SArray<VERTEX_REC> m_arrayVertex;
  SSystem::SArray<TRIANGLE_REC> m_arrayTriangle;
  SSystem::SArray<NORMAL_REC> m_arrayNormal;
  SSystem::SArray<uint32_t> m_arrayOutput;
  SSystem::SStackBuffer m_arena;
  SSystem::SArray<EDGE_REC*> m_arrayEdgeBlock;
  uint32_t m_nEdgeCount = 0;
  uint32_t m_nTriangleCount = 0;
  SSystem::SArray<PROBE_TRIANGLE> m_arrayProbeTriangle;
  SSystem::SArray<PROBE_EDGE> m_arrayProbeEdge;
};

}  // namespace ZorvikGL
