// ZorvikGL::S3DSimpleMeshReduction: vertex collapse over an edge graph of
// numbered edge records, with its adjacency lists in one arena.
#include "common/zorvikgl/render3d/s3d_simple_mesh_reduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ZorvikGL {

// Thins a triangle mesh by moving interior vertices onto a neighbour, changing indices and never
// positions. Prepare builds triangle, edge and vertex records and a bend cost per vertex; Reduce
// takes the vertices within a cost limit, cheapest first, collapses each onto the neighbour that
// disturbs the surrounding normals least, and writes the surviving indices. Refresh brings normals
// and costs up to date, so that Reduce can run another pass. Edge lists and edge records live in
// the arena until Release resets it, and the caller's position array is used in place, so it must
// outlive the passes.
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

// Compares vertex numbers, not places: two different vertices at the same position do not count,
// and such a triangle merely gets a zero normal.
bool Degenerate(const uint32_t (&c)[3]) { return c[0] == c[1] || c[1] == c[2] || c[0] == c[2]; }

}  // namespace

S3DSimpleMeshReduction::S3DSimpleMeshReduction() { m_arena.SetPageSize(kArenaPage); }

S3DSimpleMeshReduction::~S3DSimpleMeshReduction() = default;

void* S3DSimpleMeshReduction::ArenaBlock(size_t bytes) {
  // The size test keeps the cast to unsigned from cutting a large request short. A failed request
  // ends in FatalError, so callers use the block without checking it.
  void* block = bytes <= UINT32_MAX / 2 ? m_arena.Allocate(unsigned(bytes)) : nullptr;
  if (block == nullptr) {
    SSystem::FatalError("out of memory");
  }
  return block;
}

// Records hold pointers into the arena, so they are dropped together with it. The probe lists are
// left alone, since ProbeVertex empties them before use.
void S3DSimpleMeshReduction::Release() {
  m_fPrepared = false;
  m_pPositions = nullptr;
  m_arrayCandidate.RemoveAll();
  m_arraySortKey.RemoveAll();
  m_arrayVertex.RemoveAll();
  m_arrayTriangle.RemoveAll();
  m_arrayNormal.RemoveAll();
  m_arrayOutput.RemoveAll();
  m_arrayEdgeBlock.RemoveAll();
  m_nEdgeCount = m_nTriangleCount = 0;
  m_rMean = m_rVariance = 0.0;
  m_arena.Reset();
}

// Works from the corners as they stand now. m_arrayNormal may be older: Reduce moves corners
// without updating it, and Refresh catches up.
void S3DSimpleMeshReduction::CurrentNormal(const TRIANGLE_REC& t, float (&normal)[3]) const {
  const S3DVertexPosition* p = m_pPositions;
  FaceNormal(p[t.corners[0]], p[t.corners[1]], p[t.corners[2]], normal);
}

// Gives the normal the triangle would have after from moved onto to, without changing the record.
// A triangle that holds both vertices loses its area and yields the zero vector, whose dot product
// with any normal is 0.
void S3DSimpleMeshReduction::NormalWith(const TRIANGLE_REC& t, uint32_t from, uint32_t to,
                                        float (&normal)[3]) const {
  const S3DVertexPosition* p = m_pPositions;
  auto corner = [&](int k) -> const S3DVertexPosition& { return p[t.corners[k] == from ? to : t.corners[k]]; };
  FaceNormal(corner(0), corner(1), corner(2), normal);
}

int S3DSimpleMeshReduction::Prepare(const S3DRenderBuffer::MergeBuffer& list) {
  return Prepare(list.GetType(), list.GetVertexCount(), list.GetPositions(), list.GetIndexCount(), list.GetIndices());
}

// Returns 0 on success and 1 for a wrong type, missing arrays or an index out of range. The old
// mesh is released first in either case, so after a failure Reduce returns 0 with an empty output.
// Indices beyond the last full triple are ignored: 7 indices make 2 triangles.
int S3DSimpleMeshReduction::Prepare(int32_t type, uint32_t vertexCount, const S3DVertexPosition* positions,
                                    uint32_t indexCount, const uint32_t* indices) {
  Release();
  const uint32_t triangleCount = indexCount / 3;
  if (type != primitiveTriangle || (triangleCount > 0 && (indices == nullptr || positions == nullptr))) {
    return 1;
  }
  // Indices past the vertex array would send every later step out of it.
  if (std::any_of(indices, indices + triangleCount * 3, [vertexCount](uint32_t i) { return i >= vertexCount; })) {
    return 1;
  }
  m_fPrepared = true;
  // The pointer is kept, not the data; later normals are computed from this array.
  m_pPositions = positions;
  m_arrayVertex.SetLength(vertexCount);
  m_arrayTriangle.SetLength(triangleCount);
  m_arrayNormal.SetLength(triangleCount);
  // Corners per vertex first: each list then starts as a slice of one
  // block, with room for one edge more than corners (an open fan's count).
  for (uint32_t t = 0; t < triangleCount; ++t) {
    TRIANGLE_REC& rec = m_arrayTriangle[t];
    std::copy_n(indices + 3 * t, 3, rec.corners);
    std::fill_n(rec.edges, 3, kNoEdge);
    // A degenerate triangle keeps its record, so triangle numbers follow the input, but it gets no
    // edges and is not counted.
    rec.removed = Degenerate(rec.corners) ? 1 : 0;
    CurrentNormal(rec, m_arrayNormal[t].v);
    if (rec.removed == 0) {
      ++m_nTriangleCount;
      for (uint32_t corner : rec.corners) {
        ++m_arrayVertex[corner].edgeCapacity;
      }
    }
  }
  size_t slots = 0;
  for (VERTEX_REC& v : m_arrayVertex) {
    // A vertex in six triangles gets room for 7 links. Fans that meet only at the vertex can need
    // more, as two such triangles have 4 edges there against room for 3; PushEdge then moves the
    // list to a bigger block.
    v.edgeCapacity = v.edgeCapacity == 0 ? 0 : std::max<uint32_t>(2, v.edgeCapacity + 1);
    slots += v.edgeCapacity;
  }
  EDGE_LINK* slice = slots == 0 ? nullptr : static_cast<EDGE_LINK*>(ArenaBlock(slots * sizeof(EDGE_LINK)));
  for (VERTEX_REC& v : m_arrayVertex) {
    if (v.edgeCapacity != 0) {
      v.edges = slice;
      slice += v.edgeCapacity;
    }
  }
  BuildEdges(triangleCount);
  // Needs the finished edge costs from BuildEdges. An edge's cost counts at both of its ends, and
  // one edge with a single triangle is enough to make a vertex a border vertex.
  for (VERTEX_REC& v : m_arrayVertex) {
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      const EDGE_REC& edge = Edge(v.edges[e].edge);
      v.cost += edge.cost;
      v.border |= edge.triangleCount < 2 ? 1 : 0;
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
    // Costs 0 and 2 give a mean of 1 and a variance of 4 / 2 - 1 = 1.
    m_rMean = sum / n;
    // Equal costs can leave the difference a rounding below zero; its root
    // would be NaN and no cost would exceed the limit.
    m_rVariance = std::max(0.0, squares / n - m_rMean * m_rMean);
  }
  return 0;
}

void S3DSimpleMeshReduction::BuildEdges(uint32_t triangleCount) {
  for (uint32_t t = 0; t < triangleCount; ++t) {
    TRIANGLE_REC& rec = m_arrayTriangle[t];
    if (rec.removed != 0) {
      continue;
    }
    const uint32_t a = rec.corners[0], b = rec.corners[1], c = rec.corners[2];
    // Slot k holds the edge from corner k to corner (k + 1) % 3, so slot 2 joins corners 2 and 0.
    // CollapseVertex relies on this layout when it replaces edges.
    rec.edges[0] = FindOrCreateEdge(a, b, t);
    rec.edges[1] = FindOrCreateEdge(b, c, t);
    rec.edges[2] = FindOrCreateEdge(a, c, t);
  }
  // Each later triangle of an edge added its bend against the first, in
  // the order the triangles came.
  for (uint32_t e = 0; e < m_nEdgeCount; ++e) {
    EDGE_REC& edge = Edge(e);
    edge.cost = EdgeCost(edge);
  }
}

// Sums 1 minus the dot product of the first triangle's stored normal with each later one: 0 for a
// flat pair, 1 for a right angle, 2 for a pair folded back on itself. An edge with one triangle
// costs 0.
float S3DSimpleMeshReduction::EdgeCost(const EDGE_REC& edge) const {
  const uint32_t* triangles = edge.Triangles();
  const float(&first)[3] = m_arrayNormal[triangles[0]].v;
  float cost = 0.0f;
  for (uint32_t i = 1; i < edge.triangleCount; ++i) {
    cost += 1.0f - Dot(first, m_arrayNormal[triangles[i]].v);
  }
  return cost;
}

// Lists the vertices without the border mark in ascending index order, which OrderCandidates needs
// for its ties. Vertices without edges are listed too, with cost 0, and so count in the mean;
// Reduce finds no target for them.
void S3DSimpleMeshReduction::CollectCandidates() {
  m_arrayCandidate.SetLength(m_arrayVertex.GetLength());
  uint32_t* out = m_arrayCandidate.GetData();
  for (uint32_t i = 0; i < m_arrayVertex.GetLength(); ++i) {
    if (m_arrayVertex[i].border == 0) {
      *out++ = i;
    }
  }
  m_arrayCandidate.SetLength(unsigned(out - m_arrayCandidate.GetData()));
}

// Appends the triangle unless it is already listed, so callers may offer the same one twice.
// Nothing is taken out again when a triangle is removed, so a walk over the list can meet removed
// ones.
void S3DSimpleMeshReduction::AddEdgeTriangle(EDGE_REC& edge, uint32_t triangle) {
  const uint32_t count = edge.triangleCount;
  const uint32_t* triangles = edge.Triangles();
  if (std::find(triangles, triangles + count, triangle) != triangles + count) {
    return;
  }
  if (count < 2) {
    edge.triangles.near[edge.triangleCount++] = triangle;
    return;
  }
  // Full at two (the record's own room) and at every power of two after.
  if (count == 2 || std::has_single_bit(count)) {
    // Capacity doubles each time: the third triangle brings room for 4, the fifth room for 8. The
    // outgrown list stays in the arena until Release.
    auto* grown = static_cast<uint32_t*>(ArenaBlock(size_t(count) * 2 * sizeof(uint32_t)));
    std::copy_n(triangles, count, grown);
    edge.triangles.far = grown;
  }
  edge.triangles.far[edge.triangleCount++] = triangle;
}

uint32_t S3DSimpleMeshReduction::NewEdge(uint32_t low, uint32_t high, uint32_t triangle) {
  // kNoEdge marks an empty slot, so it must never be given out as an edge number.
  if (m_nEdgeCount == kNoEdge) {
    SSystem::FatalError("too many edges");
  }
  // Edges are allocated in blocks that never move, so a reference from Edge() stays good while
  // further edges are created. Collapse and CollapseVertex depend on that.
  if ((m_nEdgeCount & kEdgeBlockMask) == 0) {
    m_arrayEdgeBlock.Add(static_cast<EDGE_REC*>(ArenaBlock(sizeof(EDGE_REC) << kEdgeBlockShift)));
  }
  const uint32_t number = m_nEdgeCount++;
  EDGE_REC& edge = Edge(number);
  edge = EDGE_REC{low, high, 1, 0.0f, {}};
  edge.triangles.near[0] = triangle;
  return number;
}

// Adds a link at one end of an edge; the caller links the other end. A full list is copied to a
// block of twice the size, so pointers into the old list go stale.
void S3DSimpleMeshReduction::PushEdge(VERTEX_REC& vertex, uint32_t other, uint32_t edge) {
  if (vertex.edges == nullptr || vertex.edgeCount == vertex.edgeCapacity) {
    const uint32_t capacity =
        vertex.edges == nullptr ? std::max<uint32_t>(2, vertex.edgeCapacity) : vertex.edgeCapacity * 2;
    auto* grown = static_cast<EDGE_LINK*>(ArenaBlock(size_t(capacity) * sizeof(EDGE_LINK)));
    std::copy_n(vertex.edges, vertex.edgeCount, grown);
    vertex.edges = grown;
    vertex.edgeCapacity = capacity;
  }
  vertex.edges[vertex.edgeCount++] = {other, edge};
}

// Keeps one edge per vertex pair, whichever way round the pair is given. Both ends list the edge,
// so searching the lower vertex's list is enough; a hit gains the triangle, a miss makes a new
// edge and links it at both ends.
uint32_t S3DSimpleMeshReduction::FindOrCreateEdge(uint32_t u, uint32_t v, uint32_t triangle) {
  const uint32_t lo = std::min(u, v), hi = std::max(u, v);
  const VERTEX_REC& low = m_arrayVertex[lo];
  for (uint32_t e = 0; e < low.edgeCount; ++e) {
    if (low.edges[e].other == hi) {
      AddEdgeTriangle(Edge(low.edges[e].edge), triangle);
      return low.edges[e].edge;
    }
  }
  const uint32_t edge = NewEdge(lo, hi, triangle);
  PushEdge(m_arrayVertex[lo], hi, edge);
  if (hi != lo) {
    PushEdge(m_arrayVertex[hi], lo, edge);
  }
  return edge;
}

// Returns the triangle's place in the probe list, adding it on first sight. Neighbouring edges
// around a vertex share triangles, so this computes each current normal once. The place is
// returned instead of a pointer because later additions may move the array.
uint32_t S3DSimpleMeshReduction::ProbeTriangle(uint32_t triangle) {
  for (uint32_t i = 0; i < m_arrayProbeTriangle.GetLength(); ++i) {
    if (m_arrayProbeTriangle[i].triangle == triangle) {
      return i;
    }
  }
  PROBE_TRIANGLE probe{triangle, kNoEdge, {}, {}};
  CurrentNormal(m_arrayTriangle[triangle], probe.current);
  return m_arrayProbeTriangle.Add(probe);
}

void S3DSimpleMeshReduction::ProbeVertex(uint32_t vertex) {
  // What does not depend on the target is worked out once per vertex: the
  // edges that count (two standing triangles first in their list), their
  // triangles and the dot products of the triangles' current normals.
  m_arrayProbeEdge.SetLength(0);
  m_arrayProbeTriangle.SetLength(0);
  const VERTEX_REC& v = m_arrayVertex[vertex];
  for (uint32_t e = 0; e < v.edgeCount; ++e) {
    const EDGE_REC& edge = Edge(v.edges[e].edge);
    if (edge.triangleCount < 2) {
      continue;
    }
    const uint32_t* triangles = edge.Triangles();
    if (m_arrayTriangle[triangles[0]].removed != 0 || m_arrayTriangle[triangles[1]].removed != 0) {
      continue;
    }
    const uint32_t first = ProbeTriangle(triangles[0]);
    const uint32_t second = ProbeTriangle(triangles[1]);
    m_arrayProbeEdge.Add(
        {first, second, Dot(m_arrayProbeTriangle[first].current, m_arrayProbeTriangle[second].current)});
  }
}

// Holds the moved normal for the latest target, so the edges sharing a triangle compute it once
// per target. The reference stays valid during the measuring because no probe triangle is added
// then.
const float (&S3DSimpleMeshReduction::MovedNormal(uint32_t probe, uint32_t vertex, uint32_t target))[3] {
  PROBE_TRIANGLE& p = m_arrayProbeTriangle[probe];
  if (p.movedFor != target) {
    NormalWith(m_arrayTriangle[p.triangle], vertex, target, p.moved);
    p.movedFor = target;
  }
  return p.moved;
}

// With bound 0.25, an edge whose dot product goes from 1.0 to 0.7 gives 0.3 and ends the loop. The
// result is then perhaps not the largest change, but it is at least bound, which is all the caller
// needs to reject the target. With no probe edges the cost is 0.
float S3DSimpleMeshReduction::CollapseCost(uint32_t vertex, uint32_t target, float bound) {
  // The largest change of an edge's dot product; once it reaches bound the
  // target cannot win, so the rest is not measured.
  float worst = 0.0f;
  for (const PROBE_EDGE& edge : m_arrayProbeEdge) {
    const float(&first)[3] = MovedNormal(edge.first, vertex, target);
    const float(&second)[3] = MovedNormal(edge.second, vertex, target);
    worst = std::max(worst, std::fabs(edge.currentDot - Dot(first, second)));
    if (!(worst < bound)) {
      break;
    }
  }
  return worst;
}

// Counts a triangle down just once, however often it is reached. The floor test in Reduce and the
// output size in WriteOutput depend on this count matching the flags.
void S3DSimpleMeshReduction::MarkRemoved(TRIANGLE_REC& triangle) {
  m_nTriangleCount -= triangle.removed == 0 ? 1 : 0;
  triangle.removed = 1;
}

void S3DSimpleMeshReduction::Collapse(uint32_t vertex, uint32_t target, uint32_t kept) {
  // The triangles on the collapsed edge go; the triangles beside each of
  // them on the vertex's side join the edge on the target's side.
  const EDGE_REC& edge = Edge(kept);
  for (uint32_t i = 0; i < edge.triangleCount; ++i) {
    const uint32_t t = edge.Triangles()[i];
    TRIANGLE_REC& rec = m_arrayTriangle[t];
    uint32_t toVertex = kNoEdge, toTarget = kNoEdge;
    // For triangle 5, 8, 9 with vertex 5 moving onto 8, kept is 5-8, toVertex is 5-9 and toTarget
    // is 8-9. The triangle beyond 5-9 is then added to 8-9.
    for (uint32_t other : rec.edges) {
      if (other == kNoEdge || other == kept) {
        continue;
      }
      const EDGE_REC& o = Edge(other);
      if (o.low == vertex || o.high == vertex) {
        toVertex = other;
      } else if (o.low == target || o.high == target) {
        toTarget = other;
      }
    }
    if (toVertex != kNoEdge && toTarget != kNoEdge) {
      const EDGE_REC& from = Edge(toVertex);
      EDGE_REC& to = Edge(toTarget);
      for (uint32_t j = 0; j < from.triangleCount; ++j) {
        if (from.Triangles()[j] != t) {
          AddEdgeTriangle(to, from.Triangles()[j]);
        }
      }
    }
    MarkRemoved(rec);
  }
  // Comes last because it empties the vertex's edge list and unlinks its edges, which the loop
  // above still reads through the triangles.
  CollapseVertex(vertex, target);
}

void S3DSimpleMeshReduction::CollapseVertex(uint32_t vertex, uint32_t target) {
  VERTEX_REC& v = m_arrayVertex[vertex];
  for (uint32_t e = 0; e < v.edgeCount; ++e) {
    const uint32_t number = v.edges[e].edge;
    const EDGE_REC& edge = Edge(number);
    for (uint32_t i = 0; i < edge.triangleCount; ++i) {
      const uint32_t t = edge.Triangles()[i];
      TRIANGLE_REC& rec = m_arrayTriangle[t];
      if (rec.removed != 0) {
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        if (rec.corners[k] != vertex) {
          continue;
        }
        // The corner must change before the edges are looked up, since both lookups start from it.
        // For k = 1, slot 1 gets the edge to corner 2 and slot 0 the edge to corner 0.
        rec.corners[k] = target;
        rec.edges[k] = FindOrCreateEdge(rec.corners[k], rec.corners[(k + 1) % 3], t);
        rec.edges[(k + 2) % 3] = FindOrCreateEdge(rec.corners[k], rec.corners[(k + 2) % 3], t);
      }
      if (Degenerate(rec.corners)) {
        MarkRemoved(rec);
      }
    }
    const uint32_t other = v.edges[e].other;
    if (other != vertex) {
      // Unlinks the old edge at its other end, so that later searches and walks there no longer
      // meet the retired vertex. The edge record itself stays, as numbers are not reused.
      VERTEX_REC& o = m_arrayVertex[other];
      const EDGE_LINK* end = std::remove_if(o.edges, o.edges + o.edgeCount,
                                            [number](const EDGE_LINK& link) { return link.edge == number; });
      o.edgeCount = uint32_t(end - o.edges);
    }
  }
  v.edgeCount = 0;
  // A retired vertex stays out for good. The target is held back only until Refresh, because its
  // cost and normals date from before the move.
  v.retired = 1;
  m_arrayVertex[target].touched = 1;
}

// Returns the number of collapses; the output is rewritten even when there were none. Without a
// prepared mesh it returns 0 and the output is empty.
uint32_t S3DSimpleMeshReduction::Reduce(double threshold, uint32_t triangleFloor) {
  m_arrayOutput.SetLength(0);
  if (!m_fPrepared) {
    return 0;
  }
  // Threshold 0.5 puts the limit at the mean, and 0 or 1 puts it one standard deviation below or
  // above. With mean 1 and variance 1, threshold 1 gives 1 + 1 * 2 * 0.5 = 2.
  const float limit = float(m_rMean + std::sqrt(m_rVariance) * 2.0 * (threshold - 0.5));
  const uint32_t* begin = m_arrayCandidate.begin();
  const uint32_t* within = begin + OrderCandidates(limit);
  uint32_t collapses = 0;
  for (const uint32_t* it = begin; it != within; ++it) {
    // The test comes before a collapse, so the last one may pass the floor: with floor 100 and 101
    // triangles, a collapse that removes two leaves 99. A floor of 0 means no floor.
    if (triangleFloor > 0 && m_nTriangleCount <= triangleFloor) {
      break;
    }
    Prefetch(it, within);
    const uint32_t vertex = *it;
    const VERTEX_REC& v = m_arrayVertex[vertex];
    if (v.border != 0 || v.touched != 0 || v.retired != 0) {
      continue;
    }
    ProbeVertex(vertex);
    uint32_t kept = kNoEdge;
    uint32_t keptTarget = 0;
    float best = 1e38f;
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      const uint32_t target = v.edges[e].other;
      if (target == vertex) {
        continue;
      }
      const float cost = CollapseCost(vertex, target, best);
      // Strictly less, so among equal costs the first neighbour in the edge list wins.
      if (cost < best) {
        best = cost;
        kept = v.edges[e].edge;
        keptTarget = target;
      }
    }
    if (kept != kNoEdge) {
      Collapse(vertex, keptTarget, kept);
      ++collapses;
    }
  }
  WriteOutput();
  return collapses;
}

void S3DSimpleMeshReduction::Prefetch(const uint32_t* at, const uint32_t* end) {
  // The walk's next vertices lie anywhere: their records, edge lists and
  // edges are asked for a few steps ahead, each level from the one before.
  constexpr ptrdiff_t kVertexAhead = 16, kListAhead = 8, kEdgeAhead = 4, kTriangleAhead = 2;
  // These are hints and change no result. Each test keeps at[n] inside the ordered range, and a
  // distance is read through only after an earlier step asked for its data.
  const ptrdiff_t left = end - at;
  if (left > kVertexAhead) {
    __builtin_prefetch(&m_arrayVertex[at[kVertexAhead]]);
  }
  if (left > kListAhead) {
    __builtin_prefetch(m_arrayVertex[at[kListAhead]].edges);
  }
  if (left > kEdgeAhead) {
    const VERTEX_REC& v = m_arrayVertex[at[kEdgeAhead]];
    __builtin_prefetch(&m_pPositions[at[kEdgeAhead]]);
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      __builtin_prefetch(&Edge(v.edges[e].edge));
      __builtin_prefetch(&m_pPositions[v.edges[e].other]);
    }
  }
  if (left > kTriangleAhead) {
    const VERTEX_REC& v = m_arrayVertex[at[kTriangleAhead]];
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      const EDGE_REC& edge = Edge(v.edges[e].edge);
      __builtin_prefetch(&m_arrayTriangle[edge.Triangles()[0]]);
      if (edge.triangleCount > 1) {
        __builtin_prefetch(&m_arrayTriangle[edge.Triangles()[1]]);
      }
    }
  }
}

uint32_t S3DSimpleMeshReduction::OrderCandidates(float limit) {
  // The candidates within the limit lead the list in ascending cost, equal
  // costs in the order they had; the rest follow in theirs. The sort keys
  // hold the cost's bits made to order as the costs do, then the place.
  uint32_t* candidates = m_arrayCandidate.GetData();
  const uint32_t count = m_arrayCandidate.GetLength();
  m_arraySortKey.SetLength(0);
  m_arraySortKey.Reserve(count);
  uint32_t rest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float cost = m_arrayVertex[candidates[i]].cost;
    if (cost > limit) {
      // Compacts in place: rest never passes i, so no unread candidate is overwritten.
      candidates[rest++] = candidates[i];
      continue;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(cost + 0.0f);  // -0 as +0
    // Positive costs get the top bit set and negative ones are inverted, so unsigned order matches
    // float order: 1.0 becomes 0xBF800000 and -1.0 becomes 0x407FFFFF. Rounding can push a dot
    // product past 1 and a cost slightly below zero.
    const uint32_t order = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    m_arraySortKey.Add(uint64_t(order) << 32 | candidates[i]);
  }
  // The key's low half is the vertex, which stands for the place: the
  // candidates are collected in index order, and a pass orders them by
  // cost alone, so equal costs never leave index order.
  std::sort(m_arraySortKey.begin(), m_arraySortKey.end());
  const uint32_t ordered = m_arraySortKey.GetLength();
  // The rest moves to the tail before the front is filled. With 5 candidates and 3 over the limit,
  // places 0 to 2 go to 2 to 4; copying from the back keeps the overlap intact.
  std::copy_backward(candidates, candidates + rest, candidates + count);
  for (uint32_t i = 0; i < ordered; ++i) {
    candidates[i] = uint32_t(m_arraySortKey[i]);
  }
  return ordered;
}

void S3DSimpleMeshReduction::WriteOutput() {
  // The length comes from the running count, so it must equal the number of records not marked
  // removed or the loop would write past the end. Triangles keep their input order and corner
  // order.
  m_arrayOutput.SetLength(m_nTriangleCount * 3);
  uint32_t* out = m_arrayOutput.GetData();
  for (const TRIANGLE_REC& t : m_arrayTriangle) {
    if (t.removed == 0) {
      out = std::copy_n(t.corners, 3, out);
    }
  }
}

// Readies the mesh for another Reduce by clearing touched and recomputing normals, costs and the
// candidate list. The mean and variance stay those of Prepare, so the same threshold means the
// same limit in every pass. Border and retired marks are not cleared.
void S3DSimpleMeshReduction::Refresh() {
  if (!m_fPrepared) {
    return;
  }
  // All standing triangles get their new normals before the first edge cost, because EdgeCost
  // reads the normals of neighbouring triangles as well.
  for (uint32_t t = 0; t < m_arrayTriangle.GetLength(); ++t) {
    if (m_arrayTriangle[t].removed == 0) {
      CurrentNormal(m_arrayTriangle[t], m_arrayNormal[t].v);
    }
  }
  for (VERTEX_REC& v : m_arrayVertex) {
    v.touched = 0;
    v.cost = 0.0f;
    for (uint32_t e = 0; e < v.edgeCount; ++e) {
      EDGE_REC& edge = Edge(v.edges[e].edge);
      edge.cost = 0.0f;
      if (edge.triangleCount < 2) {
        v.border = 1;
        continue;
      }
      edge.cost = EdgeCost(edge);
      v.cost += edge.cost;
    }
  }
  CollectCandidates();
}

}  // namespace ZorvikGL
