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
// Refresh between them. Edges and adjacency lists live in one arena that is
// released at once.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_stack_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSimpleMeshReduction : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DSimpleMeshReduction, VKLObject)

 public:
  struct EDGE_REC {
    uint32_t low;
    uint32_t high;
    uint32_t firstTriangle;
    uint32_t triangleCount;
    uint32_t triangleCapacity;
    uint32_t* triangles;  // the first triangle first, no repeats
    float cost;
  };
  struct VERTEX_REC {
    uint8_t border;
    uint8_t touched;
    uint8_t retired;
    float cost;
    uint32_t edgeCount;
    uint32_t edgeCapacity;
    EDGE_REC** edges;
  };
  struct TRIANGLE_REC {
    uint8_t removed;
    float normal[3];
    uint32_t corners[3];
    EDGE_REC* edges[3];  // (a, b), (b, c), (c, a)
  };

  S3DSimpleMeshReduction();
  ~S3DSimpleMeshReduction() override;
  S3DSimpleMeshReduction(const S3DSimpleMeshReduction&) = delete;
  S3DSimpleMeshReduction& operator=(const S3DSimpleMeshReduction&) = delete;

  // 0; 1 (nothing built: Reduce then gives an empty list) when the list is
  // no indexed triangle list or an index reaches past its vertices. The
  // list is borrowed until the object is prepared again or destroyed.
  int Prepare(const S3DRenderBuffer::MergeBuffer& list);
  // One pass against the limit mean + deviation × 2 × (threshold - 0.5);
  // the number of collapses. Rebuilds the output list.
  uint32_t Reduce(double threshold);
  // Normals, costs, border flags and candidates brought up to date after a
  // pass (the statistics stay those of Prepare).
  void Refresh();

  // Three indices per surviving triangle, in input order.
  const SSystem::SArray<uint32_t>& GetOutput() const { return m_arrayOutput; }
  double GetMean() const { return m_rMean; }
  double GetVariance() const { return m_rVariance; }
  const VERTEX_REC* GetVertex(uint32_t index) const {
    return index < m_arrayVertex.GetLength() ? &m_arrayVertex[index] : nullptr;
  }

 private:
  EDGE_REC* FindOrCreateEdge(uint32_t u, uint32_t v, uint32_t triangle);
  void AddEdgeTriangle(EDGE_REC* edge, uint32_t triangle);
  float CollapseCost(uint32_t vertex, uint32_t target);
  void CollapseVertex(uint32_t vertex, uint32_t target);
  void ComputeNormal(uint32_t triangle, float (&normal)[3]) const;
  void NormalWith(const TRIANGLE_REC& t, uint32_t from, uint32_t to, float (&normal)[3]) const;
  template <class T>
  T* ArenaArray(uint32_t count);
  void CollectCandidates();
  void Release();

  const S3DRenderBuffer::MergeBuffer* m_pList = nullptr;
  SSystem::SArray<uint32_t> m_arrayCandidate;
  double m_rMean = 0.0;
  double m_rVariance = 0.0;
  SSystem::SArray<VERTEX_REC> m_arrayVertex;
  SSystem::SArray<TRIANGLE_REC> m_arrayTriangle;
  SSystem::SArray<uint32_t> m_arrayOutput;
  SSystem::SStackBuffer m_arena;
  // CollapseCost's dot products of the current normals, per edge of one
  // vertex (UINT32_MAX: none).
  uint32_t m_nCurrentDotsOf = UINT32_MAX;
  SSystem::SArray<float> m_arrayCurrentDot;
};

}  // namespace ZorvikGL
