// ZorvikGL::S3DSimpleMeshReduction: vertex collapse over an edge graph kept
// in one arena.
#include "common/zorvikgl/render3d/s3d_simple_mesh_reduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSimpleMeshReduction, "ZorvikGL::S3DSimpleMeshReduction", VKLObject)

namespace {

// Arena pages large enough that a big mesh takes few of them.
constexpr unsigned kArenaPage = 1u << 20;

float Dot(const float (&a)[3], const float (&b)[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// normalize((b - a) × (c - a)) in floats, the length taken as a double; a
// zero-length vector is kept as it is.
void FaceNormal(const S3DVertexPosition& a, const S3DVertexPosition& b, const S3DVertexPosition& c,
                float (&n)[3]) {
  const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
  const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
  n[0] = e1y * e2z - e1z * e2y;
  n[1] = e1z * e2x - e1x * e2z;
  n[2] = e1x * e2y - e1y * e2x;
  const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
  if (length != 0.0) {
    for (float& x : n) {
      x = float(x / length);
    }
  }
}

bool Degenerate(const uint32_t (&c)[3]) { return c[0] == c[1] || c[1] == c[2] || c[0] == c[2]; }

}  // namespace

S3DSimpleMeshReduction::S3DSimpleMeshReduction() { m_arena.SetPageSize(kArenaPage); }

S3DSimpleMeshReduction::~S3DSimpleMeshReduction() = default;

template <class T>
T* S3DSimpleMeshReduction::ArenaArray(uint32_t count) {
  return static_cast<T*>(m_arena.Allocate(unsigned(sizeof(T) * count)));
}

void S3DSimpleMeshReduction::Release() {
  m_pList = nullptr;
  m_arrayCandidate.RemoveAll();
  m_arrayVertex.RemoveAll();
  m_arrayTriangle.RemoveAll();
  m_arrayOutput.RemoveAll();
  m_rMean = m_rVariance = 0.0;
  m_arena.Reset();
}

void S3DSimpleMeshReduction::ComputeNormal(uint32_t triangle, float (&normal)[3]) const {
  const TRIANGLE_REC& t = m_arrayTriangle[triangle];
  const S3DVertexPosition* p = m_pList->GetPositions();
  FaceNormal(p[t.corners[0]], p[t.corners[1]], p[t.corners[2]], normal);
}

void S3DSimpleMeshReduction::NormalWith(const TRIANGLE_REC& t, uint32_t from, uint32_t to,
                                        float (&normal)[3]) const {
  const S3DVertexPosition* p = m_pList->GetPositions();
  auto corner = [&](int k) -> const S3DVertexPosition& { return p[t.corners[k] == from ? to : t.corners[k]]; };
  FaceNormal(corner(0), corner(1), corner(2), normal);
}

int S3DSimpleMeshReduction::Prepare(const S3DRenderBuffer::MergeBuffer& list) {
  Release();
  const uint32_t vertexCount = list.GetVertexCount();
  const uint32_t triangleCount = list.GetIndexCount() / 3;
  const uint32_t* indices = list.GetIndices();
  if (list.GetType() != primitiveTriangle || (triangleCount > 0 && (indices == nullptr || list.GetPositions() == nullptr))) {
    return 1;
  }
  // Indices past the vertex array would send every later step out of it.
  for (uint32_t i = 0; i < triangleCount * 3; ++i) {
    if (indices[i] >= vertexCount) {
      return 1;
    }
  }
  m_pList = &list;
  m_arrayVertex.SetLength(vertexCount);
  m_arrayTriangle.SetLength(triangleCount);
  for (uint32_t t = 0; t < triangleCount; ++t) {
    TRIANGLE_REC& rec = m_arrayTriangle[t];
    std::copy_n(indices + 3 * t, 3, rec.corners);
    rec.removed = Degenerate(rec.corners) ? 1 : 0;
    ComputeNormal(t, rec.normal);
    for (uint32_t corner : rec.corners) {
      m_arrayVertex[corner].edgeCapacity += rec.removed == 0 ? 1 : 0;
    }
  }
  // A vertex has at most one edge more than it has corners (one on an open
  // fan): its list starts with room for them (at least two), so that
  // building the graph moves no list.
  for (VERTEX_REC& v : m_arrayVertex) {
    v.edgeCapacity = std::max<uint32_t>(2, std::bit_ceil(v.edgeCapacity + 1));
  }
  for (uint32_t t = 0; t < triangleCount; ++t) {
    TRIANGLE_REC& rec = m_arrayTriangle[t];
    if (rec.removed != 0) {
      continue;
    }
    const uint32_t a = rec.corners[0], b = rec.corners[1], c = rec.corners[2];
    rec.edges[0] = FindOrCreateEdge(a, b, t);
    rec.edges[1] = FindOrCreateEdge(b, c, t);
    rec.edges[2] = FindOrCreateEdge(a, c, t);
  }
  for (VERTEX_REC& v : m_arrayVertex) {
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      v.cost += v.edges[e]->cost;
      if (v.edges[e]->triangleCount < 2) {
        v.border = 1;
      }
    }
  }
  CollectCandidates();
  double sum = 0.0, squares = 0.0;
  for (uint32_t index : m_arrayCandidate) {
    const float cost = m_arrayVertex[index].cost;
    sum += cost;
    squares += double(cost * cost);
  }
  const unsigned n = m_arrayCandidate.GetLength();
  if (n > 0) {
    m_rMean = sum / n;
    // Equal costs can leave the difference a rounding below zero; its root
    // would be NaN and no cost would exceed the limit.
    m_rVariance = std::max(0.0, squares / n - m_rMean * m_rMean);
  }
  return 0;
}

void S3DSimpleMeshReduction::CollectCandidates() {
  m_arrayCandidate.SetLength(0);
  for (uint32_t i = 0; i < m_arrayVertex.GetLength(); ++i) {
    if (m_arrayVertex[i].border == 0) {
      m_arrayCandidate.Add(i);
    }
  }
}

void S3DSimpleMeshReduction::AddEdgeTriangle(EDGE_REC* edge, uint32_t triangle) {
  if (std::find(edge->triangles, edge->triangles + edge->triangleCount, triangle) !=
      edge->triangles + edge->triangleCount) {
    return;
  }
  if (edge->triangleCount == edge->triangleCapacity) {
    uint32_t* grown = ArenaArray<uint32_t>(edge->triangleCapacity * 2);
    std::copy_n(edge->triangles, edge->triangleCount, grown);
    edge->triangles = grown;
    edge->triangleCapacity *= 2;
  }
  edge->triangles[edge->triangleCount++] = triangle;
}

S3DSimpleMeshReduction::EDGE_REC* S3DSimpleMeshReduction::FindOrCreateEdge(uint32_t u, uint32_t v, uint32_t triangle) {
  const uint32_t lo = std::min(u, v), hi = std::max(u, v);
  VERTEX_REC& low = m_arrayVertex[lo];
  for (uint32_t e = 0; e < low.edgeCount; ++e) {
    EDGE_REC* edge = low.edges[e];
    if (edge->low == lo && edge->high == hi) {
      edge->cost += 1.0f - Dot(m_arrayTriangle[triangle].normal, m_arrayTriangle[edge->firstTriangle].normal);
      AddEdgeTriangle(edge, triangle);
      return edge;
    }
  }
  // The edge and its first two triangle slots in one block.
  auto* block = static_cast<uint8_t*>(m_arena.Allocate(unsigned(sizeof(EDGE_REC) + 2 * sizeof(uint32_t))));
  auto* edge = reinterpret_cast<EDGE_REC*>(block);
  *edge = EDGE_REC{lo, hi, triangle, 1, 2, reinterpret_cast<uint32_t*>(block + sizeof(EDGE_REC)), 0.0f};
  edge->triangles[0] = triangle;
  auto push = [this, edge](VERTEX_REC& vertex) {
    if (vertex.edges == nullptr || vertex.edgeCount == vertex.edgeCapacity) {
      const uint32_t capacity = vertex.edges == nullptr ? vertex.edgeCapacity : vertex.edgeCapacity * 2;
      EDGE_REC** grown = ArenaArray<EDGE_REC*>(capacity);
      std::copy_n(vertex.edges, vertex.edgeCount, grown);
      vertex.edges = grown;
      vertex.edgeCapacity = capacity;
    }
    vertex.edges[vertex.edgeCount++] = edge;
  };
  push(m_arrayVertex[lo]);
  if (hi != lo) {
    push(m_arrayVertex[hi]);
  }
  return edge;
}

float S3DSimpleMeshReduction::CollapseCost(uint32_t vertex, uint32_t target) {
  // The current dot products do not depend on the target: they are taken
  // once per vertex and kept while the targets are tried.
  const VERTEX_REC& v = m_arrayVertex[vertex];
  if (m_nCurrentDotsOf != vertex) {
    m_arrayCurrentDot.SetLength(v.edgeCount);
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      const EDGE_REC* edge = v.edges[e];
      float& dot = m_arrayCurrentDot[e];
      dot = NAN;
      if (edge->triangleCount < 2 || m_arrayTriangle[edge->triangles[0]].removed != 0 ||
          m_arrayTriangle[edge->triangles[1]].removed != 0) {
        continue;  // skipped
      }
      float n0[3], n1[3];
      NormalWith(m_arrayTriangle[edge->triangles[0]], vertex, vertex, n0);
      NormalWith(m_arrayTriangle[edge->triangles[1]], vertex, vertex, n1);
      dot = Dot(n0, n1);
    }
    m_nCurrentDotsOf = vertex;
  }
  // Each triangle around the vertex lies on two of its edges: its moved
  // normal is worked out once for this target.
  struct Moved {
    uint32_t triangle;
    float normal[3];
  };
  Moved moved[16];
  unsigned movedCount = 0;
  auto movedNormal = [&](uint32_t triangle) -> const float(&)[3] {
    for (unsigned i = 0; i < movedCount; ++i) {
      if (moved[i].triangle == triangle) {
        return moved[i].normal;
      }
    }
    Moved& slot = moved[movedCount < 16 ? movedCount++ : 15];
    slot.triangle = triangle;
    NormalWith(m_arrayTriangle[triangle], vertex, target, slot.normal);
    return slot.normal;
  };
  float worst = 0.0f;
  for (uint32_t e = 0; e < v.edgeCount; ++e) {
    const float current = m_arrayCurrentDot[e];
    if (std::isnan(current)) {
      continue;
    }
    const EDGE_REC* edge = v.edges[e];
    float m0[3];
    std::copy_n(movedNormal(edge->triangles[0]), 3, m0);
    worst = std::max(worst, std::fabs(current - Dot(m0, movedNormal(edge->triangles[1]))));
  }
  return worst;
}

void S3DSimpleMeshReduction::CollapseVertex(uint32_t vertex, uint32_t target) {
  VERTEX_REC& v = m_arrayVertex[vertex];
  for (uint32_t e = 0; e < v.edgeCount; ++e) {
    EDGE_REC* edge = v.edges[e];
    for (uint32_t i = 0; i < edge->triangleCount; ++i) {
      const uint32_t t = edge->triangles[i];
      TRIANGLE_REC& rec = m_arrayTriangle[t];
      if (rec.removed != 0) {
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        if (rec.corners[k] != vertex) {
          continue;
        }
        rec.corners[k] = target;
        rec.edges[k] = FindOrCreateEdge(rec.corners[k], rec.corners[(k + 1) % 3], t);
        rec.edges[(k + 2) % 3] = FindOrCreateEdge(rec.corners[k], rec.corners[(k + 2) % 3], t);
      }
      rec.removed = Degenerate(rec.corners) ? 1 : 0;
    }
    const uint32_t other = edge->low == vertex ? edge->high : edge->low;
    if (other != vertex) {
      VERTEX_REC& o = m_arrayVertex[other];
      EDGE_REC** end = std::remove(o.edges, o.edges + o.edgeCount, edge);
      o.edgeCount = uint32_t(end - o.edges);
    }
  }
  v.edgeCount = 0;
  v.retired = 1;
  m_nCurrentDotsOf = UINT32_MAX;
  m_arrayVertex[target].touched = 1;
}

uint32_t S3DSimpleMeshReduction::Reduce(double threshold) {
  m_arrayOutput.SetLength(0);
  if (m_pList == nullptr) {
    return 0;
  }
  const float limit = float(m_rMean + std::sqrt(m_rVariance) * 2.0 * (threshold - 0.5));
  // The candidates within the limit lead the list in ascending cost (equal
  // costs in candidate order); the rest follow unordered.
  uint32_t* begin = m_arrayCandidate.begin();
  uint32_t* end = m_arrayCandidate.end();
  uint32_t* within =
      std::stable_partition(begin, end, [this, limit](uint32_t i) { return !(m_arrayVertex[i].cost > limit); });
  std::stable_sort(begin, within,
                   [this](uint32_t a, uint32_t b) { return m_arrayVertex[a].cost < m_arrayVertex[b].cost; });

  uint32_t collapses = 0;
  m_nCurrentDotsOf = UINT32_MAX;
  for (uint32_t* it = begin; it != end; ++it) {
    const uint32_t vertex = *it;
    const VERTEX_REC& v = m_arrayVertex[vertex];
    if (v.border != 0 || v.touched != 0 || v.retired != 0) {
      continue;
    }
    if (v.cost > limit) {
      break;
    }
    EDGE_REC* kept = nullptr;
    uint32_t keptTarget = 0;
    float best = 1e38f;
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      EDGE_REC* edge = v.edges[e];
      if (edge->low == vertex && edge->high == vertex) {
        continue;
      }
      const uint32_t target = edge->low == vertex ? edge->high : edge->low;
      const float cost = CollapseCost(vertex, target);
      if (cost < best) {
        best = cost;
        kept = edge;
        keptTarget = target;
      }
    }
    if (kept == nullptr) {
      continue;
    }
    for (uint32_t i = 0; i < kept->triangleCount; ++i) {
      const uint32_t t = kept->triangles[i];
      TRIANGLE_REC& rec = m_arrayTriangle[t];
      EDGE_REC* toVertex = nullptr;
      EDGE_REC* toTarget = nullptr;
      for (EDGE_REC* other : rec.edges) {
        if (other == nullptr || other == kept) {
          continue;
        }
        if (other->low == vertex || other->high == vertex) {
          toVertex = other;
        } else if (other->low == keptTarget || other->high == keptTarget) {
          toTarget = other;
        }
      }
      if (toVertex != nullptr && toTarget != nullptr) {
        for (uint32_t j = 0; j < toVertex->triangleCount; ++j) {
          if (toVertex->triangles[j] != t) {
            AddEdgeTriangle(toTarget, toVertex->triangles[j]);
          }
        }
      }
      rec.removed = 1;
    }
    CollapseVertex(vertex, keptTarget);
    ++collapses;
  }

  m_arrayOutput.SetLength(m_arrayTriangle.GetLength() * 3);
  uint32_t* out = m_arrayOutput.GetData();
  for (const TRIANGLE_REC& t : m_arrayTriangle) {
    if (t.removed == 0) {
      out = std::copy_n(t.corners, 3, out);
    }
  }
  m_arrayOutput.SetLength(unsigned(out - m_arrayOutput.GetData()));
  return collapses;
}

void S3DSimpleMeshReduction::Refresh() {
  if (m_pList == nullptr) {
    return;
  }
  for (uint32_t t = 0; t < m_arrayTriangle.GetLength(); ++t) {
    if (m_arrayTriangle[t].removed == 0) {
      ComputeNormal(t, m_arrayTriangle[t].normal);
    }
  }
  for (VERTEX_REC& v : m_arrayVertex) {
    v.touched = 0;
    v.cost = 0.0f;
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      EDGE_REC* edge = v.edges[e];
      edge->cost = 0.0f;
      if (edge->triangleCount < 2) {
        v.border = 1;
        continue;
      }
      const float (&first)[3] = m_arrayTriangle[edge->triangles[0]].normal;
      for (uint32_t i = 1; i < edge->triangleCount; ++i) {
        edge->cost += 1.0f - Dot(first, m_arrayTriangle[edge->triangles[i]].normal);
      }
      v.cost += edge->cost;
    }
  }
  CollectCandidates();
}

}  // namespace ZorvikGL
