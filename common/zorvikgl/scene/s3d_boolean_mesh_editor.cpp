/*
 * Finds where the edges of one triangle mesh pass through the triangles of another, and decides
 * for the vertices whether they lie inside or outside it. LoadWorkMesh turns an editable mesh into
 * flat triangle layers with an edge list and a collision structure; CutMeshes then traces the
 * edges of both meshes against each other. Each crossing becomes cut points in the chains of the
 * triangles it touches. Segment queries and inside tests share one hit list, so their order
 * matters. BeginRun must precede the cuts of a run, and IsClosed tests a mesh, or the parts of a
 * result together, for open edges.
 */
#include "common/zorvikgl/scene/s3d_boolean_mesh_editor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_math.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DBooleanMeshEditor, "ZorvikGL::S3DBooleanMeshEditor", SSystem::SStackBuffer)

namespace {

using BooleanV = S3DBooleanMeshMath::V;

// What the per-triangle callback of an edge's segment query keeps: the
// exact crossing of the segment with every candidate triangle.
struct BooleanHitSearch {
  // Borrowed from the editor, not owned; the query adds to it and also searches it for triangles
  // already found.
  SSystem::SHookVector<S3DBooleanMeshEditor::Hit>* hits;
  BooleanV start;
  BooleanV end;
  // How far outside a triangle, in its own coordinates, a crossing counts.
  double margin;
  // The candidates the sweep met, crossed or not.
  uint32_t candidates = 0;

  // Uses the sweep merely to find candidates: the crossing is computed in Test, and the answer is
  // a rejection every time, so the sweep's own contact plays no part. The owner tag leads back to
  // the layer that LoadWorkMesh set, and the element is taken as the triangle's number in that
  // layer.
  static int32_t Filter(S3DCollisionQuery* query, const float*, const float*, S3DCollisionEntry* entry,
                        int32_t element) {
    auto* search = static_cast<BooleanHitSearch*>(query->userData);
    // Counted before the checks and the crossing test, because TraceEdge takes a count of zero to
    // mean that nothing is near the edge.
    ++search->candidates;
    const auto* layer = entry != nullptr ? static_cast<const S3DBooleanMeshEditor::MeshWorkBuffer*>(entry->ownerTag)
                                         : nullptr;
    if (layer != nullptr && element >= 0 && uint32_t(element) < layer->GetTriangleCount()) {
      search->Test(*layer, uint32_t(element));
    }
    return S3DCollisionQuery::filterReject;
  }

  // Crosses the segment with the triangle's plane, then expresses the point as a + s * e1 + t * e2
  // and accepts it if s, t and s + t lie within the triangle, widened by the margin.
  void Test(const S3DBooleanMeshEditor::MeshWorkBuffer& layer, uint32_t triangle) {
    // A triangle may be reported more than once; a second hit for it would put the same cut point
    // into the chains twice.
    for (const S3DBooleanMeshEditor::Hit& h : *hits) {
      if (h.layer == layer.layer && h.triangle == triangle) {
        return;
      }
    }
    const uint32_t* corner = &layer.indices[3 * triangle];
    const BooleanV a = S3DBooleanMeshMath::Of(layer.positions[corner[0]]);
    const BooleanV e1 = S3DBooleanMeshMath::Of(layer.positions[corner[1]]) - a;
    const BooleanV e2 = S3DBooleanMeshMath::Of(layer.positions[corner[2]]) - a;
    const BooleanV n = e1.Cross(e2);
    const double n2 = n.Length2();
    // A triangle without area is crossed by nothing.
    if (!(n2 > 1e-14 * e1.Length2() * e2.Length2())) {
      return;
    }
    const double ds = n.Dot(start - a);
    const double de = n.Dot(end - a);
    // The ends must lie strictly on opposite sides of the plane, so an end exactly on it gives no
    // crossing. This also keeps ds - de away from zero in the division that follows.
    if (!((ds < 0 && de > 0) || (ds > 0 && de < 0))) {
      return;
    }
    // The fraction of the way at which the plane is met: ds = 3 and de = -1 give 0.75, so on a
    // segment of length 8 the distance stored below is 6.
    const double f = ds / (ds - de);
    const BooleanV d = end - start;
    const BooleanV p = start + d * f;
    const BooleanV q = p - a;
    const double s = q.Cross(e2).Dot(n) / n2;
    const double t = e1.Cross(q).Dot(n) / n2;
    if (!(s >= -margin && t >= -margin && s + t <= 1 + margin)) {
      return;
    }
    S3DBooleanMeshEditor::Hit hit{};
    hit.distance = f * std::sqrt(d.Length2());
    hit.layer = layer.layer;
    hit.triangle = triangle;
    S3DBooleanMeshMath::Store(p, hit.point);
    // The unit normal follows the triangle's winding. Its sign against a direction is what tells
    // entering from leaving later, so it must not be flipped.
    S3DBooleanMeshMath::Store(n * (1.0 / std::sqrt(n2)), hit.normal);
    hit.s = s;
    hit.t = t;
    hits->push_back(hit);
  }
};

// Union-find over welded points.
uint32_t BooleanWeldRoot(SSystem::SHookVector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

S3DBooleanMeshEditor::S3DBooleanMeshEditor() = default;
S3DBooleanMeshEditor::~S3DBooleanMeshEditor() = default;

// Resets the store that nodes and chains come from, so those of an earlier run must not be used
// afterwards. The node count starts again here and not in CutMeshes, so the bound holds for the
// cuts of a run taken together.
void S3DBooleanMeshEditor::BeginRun() {
  Reset();
  m_hits.clear();
  m_nNodes = 0;
  m_bOverflow = false;
}

// The ends may be given in either order: (7, 3) is looked up as (3, 7). The binary search relies
// on the sorting done by BooleanBuildEdges. The result points into the edge list, and is null if
// there is no such edge.
const S3DBooleanMeshEditor::Edge* S3DBooleanMeshEditor::MeshWorkBuffer::FindEdge(uint32_t a, uint32_t b) const {
  const uint32_t lo = std::min(a, b);
  const uint32_t hi = std::max(a, b);
  auto it = std::lower_bound(edges.begin(), edges.end(), std::make_pair(lo, hi),
                             [](const Edge& e, const std::pair<uint32_t, uint32_t>& key) {
                               return e.lo != key.first ? e.lo < key.first : e.hi < key.second;
                             });
  return it != edges.end() && it->lo == lo && it->hi == hi ? &*it : nullptr;
}

double S3DBooleanMeshEditor::WorkMesh::Diagonal() const {
  // The box of an empty mesh has not been filled in, so it must not be read.
  if (empty) {
    return 0;
  }
  const BooleanV d = S3DBooleanMeshMath::Of(boxMax) - S3DBooleanMeshMath::Of(boxMin);
  return std::sqrt(d.Length2());
}

namespace {

// The merged list of one layer, copied into the work buffer; triangles
// with a corner past the vertices are left out.
void BooleanCopyLayer(S3DBooleanMeshEditor::MeshWorkBuffer& out, const S3DRenderBuffer::MergeBuffer& merge) {
  const uint32_t n = merge.GetVertexCount();
  out.positions.assign(merge.GetPositions(), merge.GetPositions() + n);
  if (merge.GetNormals() != nullptr) {
    out.normals.assign(merge.GetNormals(), merge.GetNormals() + n);
  } else {
    out.normals.assign(n, S3DVertexPosition{0, 0, 0, 0});
  }
  if (merge.GetTextureCoordinates() != nullptr) {
    out.uvs.assign(merge.GetTextureCoordinates(), merge.GetTextureCoordinates() + n);
  } else {
    out.uvs.assign(n, S2DVector{0, 0});
  }
  if (merge.GetColors() != nullptr) {
    out.colors.assign(merge.GetColors(), merge.GetColors() + n);
  } else {
    out.colors.assign(n, S3DVertexColorPair{0xFFFFFFFFu, 0});
  }
  // Without extensions the word count is 0, which makes the range copied below empty.
  out.extensionWords = merge.GetExtensions() != nullptr ? merge.GetExtensionWords() : 0;
  out.extensions.assign(merge.GetExtensions(), merge.GetExtensions() + size_t(n) * out.extensionWords);
  const uint32_t* indices = merge.GetIndices();
  // An incomplete last triangle is dropped: 8 indices give 6.
  const uint32_t count = indices != nullptr ? merge.GetIndexCount() / 3 * 3 : 0;
  for (uint32_t i = 0; i < count; i += 3) {
    if (indices[i] < n && indices[i + 1] < n && indices[i + 2] < n) {
      out.indices.insert(out.indices.end(), indices + i, indices + i + 3);
    }
  }
}

// The edge map: one record per distinct edge in (smaller, larger) order,
// its first face the first triangle naming it and its second the last
// other one.
void BooleanBuildEdges(S3DBooleanMeshEditor::MeshWorkBuffer& layer) {
  struct Use {
    uint32_t lo, hi, triangle;
  };
  SSystem::SHookVector<Use> uses;
  uses.reserve(layer.indices.size());
  for (uint32_t t = 0; t < layer.GetTriangleCount(); ++t) {
    const uint32_t* c = &layer.indices[3 * t];
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = c[k];
      const uint32_t b = c[(k + 1) % 3];
      uses.push_back({std::min(a, b), std::max(a, b), t});
    }
  }
  // The order by (lo, hi) brings the uses of an edge together and is the one FindEdge searches by.
  // The sort is stable, so uses of one edge stay in triangle order. Triangles (0, 1, 2) and (2, 1,
  // 3) give edge (1, 2) the faces 0 and 1, while the other four edges have -1 as their second
  // face.
  std::stable_sort(uses.begin(), uses.end(),
                   [](const Use& x, const Use& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; });
  layer.edges.clear();
  for (const Use& u : uses) {
    if (!layer.edges.empty() && layer.edges.back().lo == u.lo && layer.edges.back().hi == u.hi) {
      layer.edges.back().face1 = int32_t(u.triangle);
    } else {
      layer.edges.push_back({u.lo, u.hi, int32_t(u.triangle), -1});
    }
  }
}

}  // namespace

// Builds the mesh into one scratch buffer per material layer, merges each buffer and copies its
// triangles. The work mesh must be new, as indices and collision data are added to what is there.
// It must also stay where it is afterwards, because collision tags and cut points hold addresses
// of its layers and edges.
void S3DBooleanMeshEditor::LoadWorkMesh(WorkMesh& work, S3DMeshEditor& mesh, const S3DMeshEditor::BuildParam& param,
                                        S3DMaterial* const materials[kLayers], uint32_t selection) {
  std::unique_ptr<S3DRenderBuffer> scratch[kLayers];
  S3DVertexBufferInterface* buffers[kLayers];
  for (uint32_t k = 0; k < kLayers; ++k) {
    scratch[k] = std::make_unique<S3DRenderBuffer>();
    // A slot without a material gets the engine's default, so the scratch buffer has one in either
    // case.
    scratch[k]->AttachDefaultMaterial(materials[k] != nullptr ? materials[k]
                                                              : S3DVertexBufferInterface::GetEngineDefaultMaterial());
    buffers[k] = scratch[k].get();
  }
  uint32_t counts[kLayers] = {};
  mesh.Build(buffers, materials, counts, param, selection);
  work.loaded = true;
  work.empty = true;
  for (uint32_t k = 0; k < kLayers; ++k) {
    MeshWorkBuffer& layer = work.layers[k];
    layer.layer = k;
    S3DRenderBuffer::MergeBuffer merge;
    scratch[k]->MergePrimitivesInto(merge);
    // A layer that did not merge into triangles with positions stays empty and takes no part in
    // the cut.
    if (merge.GetType() == primitiveTriangle && merge.GetPositions() != nullptr) {
      BooleanCopyLayer(layer, merge);
    }
    // One chain per triangle and one side per vertex, in step with the lists just copied; no
    // triangle is cut and no vertex decided yet.
    layer.chains.assign(layer.GetTriangleCount(), nullptr);
    layer.sides.assign(layer.GetVertexCount(), sideUnknown);
    BooleanBuildEdges(layer);
    if (layer.indices.empty()) {
      continue;
    }
    // Set before the triangles are added, since the query callback uses the tag to find the layer
    // a candidate belongs to.
    work.collision.m_pOwnerTag = &layer;
    work.collision.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, unsigned(layer.indices.size()),
                                           layer.GetVertexCount(), layer.positions.data(), layer.normals.data(),
                                           layer.uvs.data(), layer.colors.data(), layer.indices.data());
    // The box is taken over the vertices that triangles use, so a stray vertex does not enlarge it
    // and with it the tolerances. The first point sets both corners, as the box has no earlier
    // value.
    for (uint32_t i : layer.indices) {
      const double p[3] = {layer.positions[i].x, layer.positions[i].y, layer.positions[i].z};
      for (int c = 0; c < 3; ++c) {
        work.boxMin[c] = work.empty ? p[c] : std::min(work.boxMin[c], p[c]);
        work.boxMax[c] = work.empty ? p[c] : std::max(work.boxMax[c], p[c]);
      }
      work.empty = false;
    }
  }
  work.collision.m_pOwnerTag = nullptr;
}

// With an empty mesh on either side nothing is done, so chains and sides stay as they were.
void S3DBooleanMeshEditor::CutMeshes(WorkMesh& x, WorkMesh& y) {
  if (x.empty || y.empty) {
    return;
  }
  double lo[3];
  double hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = std::min(x.boxMin[c], y.boxMin[c]);
    hi[c] = std::max(x.boxMax[c], y.boxMax[c]);
  }
  const double diagonal = std::sqrt((S3DBooleanMeshMath::Of(hi) - S3DBooleanMeshMath::Of(lo)).Length2());
  // One ten-thousandth of the diagonal of the box around both meshes, about 0.01 for a diagonal of
  // 100. ClassifyPoint derives it by the same formula, so the two must be changed together.
  const double tolerance = double(float(diagonal) * 0.0001f);
  // Both directions are needed: an edge of one mesh can pierce a face of the other while no edge
  // of the other pierces a face of the first.
  CutEdges(x, y, tolerance, diagonal);
  CutEdges(y, x, tolerance, diagonal);
}

void S3DBooleanMeshEditor::CutEdges(WorkMesh& x, WorkMesh& y, double tolerance, double diagonal) {
  for (MeshWorkBuffer& layer : y.layers) {
    for (const Edge& edge : layer.edges) {
      // After an overflow further cut points cannot be kept. The flag stays set, and the caller
      // finds it through HasOverflowed.
      if (m_bOverflow) {
        return;
      }
      TraceEdge(x, layer, edge, tolerance, diagonal);
    }
  }
}

// Replaces the hits and the candidate count of the last query, which TraceEdge and ClassifyPoint
// share. Whatever is needed of them has to be read before the next call.
void S3DBooleanMeshEditor::CollectHits(WorkMesh& x, const double start[3], const double end[3], double tolerance,
                                       double margin) {
  m_hits.clear();
  m_nCandidates = 0;
  BooleanHitSearch search{&m_hits, S3DBooleanMeshMath::Of(start), S3DBooleanMeshMath::Of(end), margin};
  const BooleanV d = search.end - search.start;
  const double length = std::sqrt(d.Length2());
  // A segment too short to have a direction, or one with a NaN, returns with no hits and no
  // candidates. TraceEdge then treats its two ends as lying on one side.
  if (!(length >= 1e-8)) {
    return;
  }
  // The candidates come from a sweep of a sphere of the tolerance's radius
  // along the segment lengthened at both ends, so that a crossing near an
  // end is met by the sweep after its start; the crossing itself is exact.
  const BooleanV u = d * ((2 * tolerance + 1e-9) / length);
  const BooleanV from = search.start - u;
  const BooleanV to = search.end + u;
  S3DCollisionQuery query;
  query.filter = &BooleanHitSearch::Filter;
  query.userData = &search;
  x.collision.SweepSphere({from.x, from.y, from.z}, {to.x, to.y, to.z}, float(tolerance), query);
  m_nCandidates = search.candidates;
  // The sweep's order is not relied on. Callers read the front as the crossing nearest the start
  // and the back as the one nearest the end.
  std::stable_sort(m_hits.begin(), m_hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
}

// Crosses one edge of the layer with the triangles of the other mesh. It sets the sides of the
// edge's ends where it can, and for each hit adds cut points to the faces beside the edge and to
// the triangle that was hit.
void S3DBooleanMeshEditor::TraceEdge(WorkMesh& x, MeshWorkBuffer& layer, const Edge& edge, double tolerance,
                                     double diagonal) {
  // If just one end has no side yet, this makes it the start. An unknown end therefore means that
  // both are unknown, which the steps below rely on.
  const uint32_t start = layer.sides[edge.lo] == sideUnknown ? edge.lo : edge.hi;
  const uint32_t end = start == edge.lo ? edge.hi : edge.lo;
  const double from[3] = {layer.positions[start].x, layer.positions[start].y, layer.positions[start].z};
  const double to[3] = {layer.positions[end].x, layer.positions[end].y, layer.positions[end].z};
  CollectHits(x, from, to, tolerance, 0);
  if (m_hits.empty()) {
    // An edge that crosses nothing and passes nowhere within the tolerance
    // of the other mesh (its sweep met no candidate) has both ends on one
    // side, so a known end gives it to the other; rays are cast only when
    // neither is known or the edge runs close to the other mesh, where a
    // side may be a guess that must not spread.
    const bool clear = m_nCandidates == 0;
    if (layer.sides[start] == sideUnknown) {
      // An example: the start is unknown, the end is outside and the sweep met no candidate, so
      // the start becomes outside without a ray. With a candidate met, rays decide the start and
      // an unknown end stays unknown here.
      const bool given = clear && layer.sides[end] != sideUnknown;
      layer.sides[start] = given ? layer.sides[end] : ClassifyPoint(x, from, diagonal);
    }
    if (clear && layer.sides[end] == sideUnknown) {
      layer.sides[end] = layer.sides[start];
    }
    return;
  }
  const BooleanV d = S3DBooleanMeshMath::Of(to) - S3DBooleanMeshMath::Of(from);
  // Normals count as pointing out of the solid, so a direction against the normal goes into it. If
  // the first hit enters, the start was outside.
  auto entering = [&d](const Hit& h) { return d.Dot(S3DBooleanMeshMath::Of(h.normal)) < 0; };
  if (layer.sides[start] == sideUnknown) {
    layer.sides[start] = entering(m_hits.front()) ? sideOutside : sideInside;
  }
  const int32_t faces[2] = {edge.face0, edge.face1};
  for (const Hit& h : m_hits) {
    for (int32_t face : faces) {
      if (face < 0) {
        continue;
      }
      const uint32_t* c = &layer.indices[3 * uint32_t(face)];
      int8_t kind = kindInside;
      for (int k = 0; k < 3; ++k) {
        const uint32_t a = c[k];
        const uint32_t b = c[(k + 1) % 3];
        // Compared as (smaller, larger), since two neighbouring faces usually run through their
        // common edge in opposite directions. The number found, 0 to 2, names the side from corner
        // k to corner k + 1 and becomes the node's kind.
        if (std::min(a, b) == edge.lo && std::max(a, b) == edge.hi) {
          kind = int8_t(k);
          break;
        }
      }
      if (kind == kindInside) {
        continue;
      }
      Node* node = NewNode();
      // The points added so far stay in their chains, but NewNode has set the overflow flag, which
      // makes the caller drop the run.
      if (node == nullptr) {
        return;
      }
      node->kind = kind;
      node->otherLayer = uint8_t(h.layer);
      node->otherTriangle = int32_t(h.triangle);
      double s = 0;
      double t = 0;
      // The hit's own s and t belong to the triangle that was hit, so the point needs its
      // coordinates in this face worked out anew.
      S3DBooleanMeshMath::Project(S3DBooleanMeshMath::Of(layer.positions[c[0]]),
                                  S3DBooleanMeshMath::Of(layer.positions[c[1]]),
                                  S3DBooleanMeshMath::Of(layer.positions[c[2]]), S3DBooleanMeshMath::Of(h.point), s, t);
      for (int i = 0; i < 3; ++i) {
        node->position[i] = float(h.point[i]);
      }
      node->s = float(s);
      node->t = float(t);
      InsertNode(layer.chains[uint32_t(face)], node);
    }
    // The same crossing as seen from the triangle that was hit: the point lies in its area, so it
    // records the piercing edge and takes over the hit's s and t. The edge is kept by address, so
    // the layer's edge list must not change while the nodes are in use.
    Node* inside = NewNode();
    if (inside == nullptr) {
      return;
    }
    inside->kind = kindInside;
    inside->otherLayer = uint8_t(layer.layer);
    inside->edge = &edge;
    for (int i = 0; i < 3; ++i) {
      inside->position[i] = float(h.point[i]);
    }
    inside->s = float(h.s);
    inside->t = float(h.t);
    InsertNode(x.layers[h.layer].chains[h.triangle], inside);
  }
  // The last crossing decides the far end. If it enters, the end is inside; for an edge that goes
  // in and out again, both ends are outside.
  const int8_t side = entering(m_hits.back()) ? sideInside : sideOutside;
  // Outside replaces a side already stored, whereas inside fills in an unknown one and changes
  // nothing else.
  if (layer.sides[end] == sideUnknown || side == sideOutside) {
    layer.sides[end] = side;
  }
}

// Sends rays along the six axis directions and reads the side from the nearest triangle: if the
// ray enters there the point is outside, if it leaves the point is inside. The first clear answer
// wins. Overwrites the shared hit list, so TraceEdge calls it only once its own list is known to
// be empty.
int8_t S3DBooleanMeshEditor::ClassifyPoint(WorkMesh& x, const double point[3], double diagonal) {
  static constexpr double kRays[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Longer than the diagonal of the box around both meshes, so a ray from one of their vertices
  // ends beyond them.
  const double length = 1.1 * diagonal;
  const double tolerance = double(float(diagonal) * 0.0001f);
  int8_t grazing = sideUnknown;
  for (const auto& ray : kRays) {
    const double end[3] = {point[0] + ray[0] * length, point[1] + ray[1] * length, point[2] + ray[2] * length};
    CollectHits(x, point, end, tolerance, kGrazing);
    if (m_hits.empty()) {
      continue;
    }
    const Hit& nearest = m_hits.front();
    const int8_t side = S3DBooleanMeshMath::Of(ray).Dot(S3DBooleanMeshMath::Of(nearest.normal)) < 0 ? sideOutside
                                                                                                      : sideInside;
    // A ray through an edge or a corner of the triangle it meets may have
    // missed the triangle next to it: the next ray decides when it can.
    if (std::min({nearest.s, nearest.t, 1 - nearest.s - nearest.t}) > kGrazing) {
      return side;
    }
    // The first doubtful answer is kept, and used if no later ray gives a clear one.
    grazing = grazing == sideUnknown ? side : grazing;
  }
  // With no hit in six directions the point counts as outside, since a closed mesh around it would
  // have been met.
  return grazing == sideUnknown ? sideOutside : grazing;
}

// Returns null when the bound is reached or the store gives no memory, and sets the overflow flag
// in both cases, so callers can simply stop. Nodes are not freed one by one; BeginRun takes them
// back together.
S3DBooleanMeshEditor::Node* S3DBooleanMeshEditor::NewNode() {
  if (m_nNodes >= kMaxCutPoints) {
    m_bOverflow = true;
    return nullptr;
  }
  ++m_nNodes;
  auto* node = static_cast<Node*>(Allocate(sizeof(Node)));
  m_bOverflow = m_bOverflow || node == nullptr;
  if (node != nullptr) {
    *node = Node{};
  }
  return node;
}

// Makes a chain of a single node, which is both of its ends; its old link is cut first. A null
// result sets no flag here and is left to the caller.
S3DBooleanMeshEditor::Chain* S3DBooleanMeshEditor::NewChain(Node* node) {
  auto* chain = static_cast<Chain*>(Allocate(sizeof(Chain)));
  if (chain != nullptr) {
    node->next = nullptr;
    *chain = Chain{node, node, nullptr};
  }
  return chain;
}

// Welds the corners of the meshes into common points, then requires that each remaining edge is
// used by exactly two triangles. The meshes are taken together, so parts that are open by
// themselves can close each other. The flag chooses between the finished result and the triangles
// as loaded.
bool S3DBooleanMeshEditor::IsClosed(const WorkMesh* const* meshes, uint32_t count, bool kept, double tolerance) {
  // The corners as points, each vertex once: corner c is points[corners[c]].
  SSystem::SHookVector<BooleanV> points;
  SSystem::SHookVector<uint32_t> corners;
  SSystem::SHookVector<uint32_t> first;
  for (uint32_t m = 0; m < count; ++m) {
    for (const MeshWorkBuffer& layer : meshes[m]->layers) {
      // Vertex numbers start again in each layer, so the table from vertex to point does too; the
      // largest value marks a vertex not met yet.
      first.assign(layer.GetVertexCount(), UINT32_MAX);
      for (uint32_t i : kept ? layer.result : layer.indices) {
        if (first[i] == UINT32_MAX) {
          first[i] = uint32_t(points.size());
          points.push_back(S3DBooleanMeshMath::Of(layer.positions[i]));
        }
        corners.push_back(first[i]);
      }
    }
  }
  if (corners.empty()) {
    // Nothing left has no open edge, for example when a cut removes the whole mesh.
    return true;
  }
  // Points within tolerance are one point: they share a cell of 64 times
  // the tolerance, or lie that close to a side of theirs and are looked up
  // in the cell across it.
  const double tol = tolerance > 0 ? tolerance : 1e-12;
  const double cell = 64 * tol;
  struct Cell {
    int64_t key[3];
    uint32_t point;
    bool operator<(const Cell& o) const {
      for (int k = 0; k < 3; ++k) {
        if (key[k] != o.key[k]) {
          return key[k] < o.key[k];
        }
      }
      return point < o.point;
    }
    bool Same(const int64_t other[3]) const { return key[0] == other[0] && key[1] == other[1] && key[2] == other[2]; }
  };
  SSystem::SHookVector<Cell> cells(points.size());
  for (uint32_t i = 0; i < points.size(); ++i) {
    const double c[3] = {points[i].x / cell, points[i].y / cell, points[i].z / cell};
    for (int k = 0; k < 3; ++k) {
      // Keeps the cell number well within 64 bits before the conversion. A NaN or an infinite
      // value fails as well, and the mesh then counts as not closed.
      if (!(std::fabs(c[k]) < 1e15)) {
        return false;
      }
      cells[i].key[k] = int64_t(std::floor(c[k]));
    }
    cells[i].point = i;
  }
  // Brings the points of a cell together, which the binary search in the visit step needs.
  std::sort(cells.begin(), cells.end());
  SSystem::SHookVector<uint32_t> parent(points.size());
  for (uint32_t i = 0; i < parent.size(); ++i) {
    parent[i] = i;
  }
  auto join = [&](uint32_t a, uint32_t b) {
    // The true distance decides, not the shared cell. Joining carries on from point to point: with
    // a tolerance of 1, points at 0, 0.8 and 1.6 become one, although the outer two are further
    // apart.
    if ((points[a] - points[b]).Length2() <= tol * tol) {
      parent[BooleanWeldRoot(parent, a)] = BooleanWeldRoot(parent, b);
    }
  };
  auto visit = [&](const int64_t key[3], uint32_t i) {
    // Point number 0 sorts before or equal to the others of the cell, so the search lands on its
    // first entry.
    Cell probe{{key[0], key[1], key[2]}, 0};
    for (auto it = std::lower_bound(cells.begin(), cells.end(), probe); it != cells.end() && it->Same(key); ++it) {
      if (it->point != i) {
        join(it->point, i);
      }
    }
  };
  for (const Cell& c : cells) {
    const double at[3] = {points[c.point].x, points[c.point].y, points[c.point].z};
    int step[3];
    for (int k = 0; k < 3; ++k) {
      const double inside = at[k] - double(c.key[k]) * cell;
      // With a tolerance of 0.01 a cell is 0.64 wide. A point at 0.645 is in cell 1, just 0.005
      // from its lower side, so the step is -1 and cell 0 is searched too.
      step[k] = inside < tol ? -1 : (inside > cell - tol ? 1 : 0);
    }
    // Combines the steps of the three axes, so a point near a corner of its cell looks into eight
    // cells, and one away from the sides into its own alone.
    for (int dx = 0; dx <= (step[0] != 0 ? 1 : 0); ++dx) {
      for (int dy = 0; dy <= (step[1] != 0 ? 1 : 0); ++dy) {
        for (int dz = 0; dz <= (step[2] != 0 ? 1 : 0); ++dz) {
          const int64_t key[3] = {c.key[0] + dx * step[0], c.key[1] + dy * step[1], c.key[2] + dz * step[2]};
          visit(key, c.point);
        }
      }
    }
  }
  SSystem::SHookVector<uint64_t> edges;
  edges.reserve(corners.size());
  for (size_t c = 0; c + 2 < corners.size(); c += 3) {
    const uint32_t v[3] = {BooleanWeldRoot(parent, corners[c]), BooleanWeldRoot(parent, corners[c + 1]),
                           BooleanWeldRoot(parent, corners[c + 2])};
    // A triangle with two corners welded has no area, and its two remaining sides are now the same
    // edge. Left in, it would add two uses to an edge that its neighbours already share.
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const uint64_t a = std::min(v[k], v[(k + 1) % 3]);
      const uint64_t b = std::max(v[k], v[(k + 1) % 3]);
      // The smaller point goes into the upper half, so 5 and 2 become 2 << 32 | 5 whichever way
      // the triangle runs. Direction is thereby not part of the test.
      edges.push_back(a << 32 | b);
    }
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) {
      ++j;
    }
    // After sorting, equal edges stand in a row. A run of one is an open border, a run of three or
    // more an edge where too many faces meet. A tetrahedron gives 12 entries in six runs of two.
    if (j - i != 2) {
      return false;
    }
    i = j;
  }
  return true;
}

}  // namespace ZorvikGL
