// The chains of cut points, the clip of crossed triangles along them and
// the result patches of S3DBooleanMeshEditor.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_math.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

namespace {

using ClipV = S3DBooleanMeshMath::V;
using ClipNode = S3DBooleanMeshEditor::Node;
using ClipChain = S3DBooleanMeshEditor::Chain;

// The check on face matters at borders: face1 is -1 there, and without it a face number of -1
// would make any two border edges look joined.
bool ClipHasFace(const S3DBooleanMeshEditor::Edge* edge, int32_t face) {
  return face >= 0 && (edge->face0 == face || edge->face1 == face);
}

// Whether added may follow existing on a cut line (existing alone in its
// chain or not).
bool ClipNeighbours(const ClipNode& existing, bool alone, const ClipNode& added) {
  // Triangle and face numbers count within one layer, so equal numbers from different layers name
  // different triangles and must not link two points.
  if (existing.otherLayer != added.otherLayer) {
    return false;
  }
  const bool existingInside = existing.kind == S3DBooleanMeshEditor::kindInside;
  const bool addedInside = added.kind == S3DBooleanMeshEditor::kindInside;
  // Two inside points follow each other when their edges bound a common face of the other mesh,
  // since the cut line between them runs across that face.
  if (existingInside && addedInside) {
    return ClipHasFace(added.edge, existing.edge->face0) || ClipHasFace(added.edge, existing.edge->face1);
  }
  if (existingInside != addedInside) {
    const ClipNode& edgePoint = existingInside ? added : existing;
    const ClipNode& insidePoint = existingInside ? existing : added;
    // An edge point that already has a neighbour is a finished end: the line leaves the triangle
    // there, so no inside point may follow it.
    if (addedInside && !alone) {
      return false;
    }
    return ClipHasFace(insidePoint.edge, edgePoint.otherTriangle);
  }
  // Two edge points link directly when one triangle of the other mesh cuts right across this one.
  // Points of kind 0 and 2, both with otherTriangle 7, form such a line; two points on the same
  // side do not.
  return alone && existing.otherTriangle == added.otherTriangle && existing.kind != added.kind;
}

// Turns the links round in place, without new nodes. The old first node becomes last before the
// walk changes its next pointer; an empty chain stays empty.
void ClipReverse(ClipChain& chain) {
  ClipNode* previous = nullptr;
  ClipNode* node = chain.first;
  chain.last = node;
  while (node != nullptr) {
    ClipNode* next = node->next;
    node->next = previous;
    previous = node;
    node = next;
  }
  chain.first = previous;
}

// Walks the links rather than the chains, so the head needs no case of its own. The unlinked chain
// keeps its nodes and its own next pointer, and nothing is released, since the arena owns it.
void ClipUnlink(ClipChain*& list, ClipChain* chain) {
  for (ClipChain** link = &list; *link != nullptr; link = &(*link)->next) {
    if (*link == chain) {
      *link = chain->next;
      return;
    }
  }
}

// back follows front: front's last node joins back's first.
void ClipAppend(ClipChain& front, ClipChain& back) {
  // Neither chain may be empty. The record of back is left as it was, so a caller that goes on
  // with back has to set its first node to that of front.
  front.last->next = back.first;
  front.last = back.last;
}

// Returns the nodes of all chains in the list and sets chains to the number of chains, whatever it
// held before.
uint32_t ClipNodeCount(const ClipChain* list, uint32_t& chains) {
  uint32_t nodes = 0;
  chains = 0;
  for (; list != nullptr; list = list->next) {
    ++chains;
    for (const ClipNode* n = list->first; n != nullptr; n = n->next) {
      ++nodes;
    }
  }
  return nodes;
}

// Squared, so callers compare it with a squared tolerance and need no root.
float ClipDistance2(const ClipNode& a, const ClipNode& b) {
  const float dx = a.position[0] - b.position[0];
  const float dy = a.position[1] - b.position[1];
  const float dz = a.position[2] - b.position[2];
  return (dx * dx + dy * dy) + dz * dz;
}

// The area vector of a closed outline (twice its area along its normal).
ClipV ClipOutlineNormal(const SSystem::SHookVector<S3DVertexPosition>& points) {
  ClipV n{0, 0, 0};
  // The wrapped index closes the outline. The unit square (0,0), (1,0), (1,1), (0,1) sums to 0 + 1
  // + 1 + 0 = 2 along z, twice its area; reversing the points flips the sign, which is how callers
  // tell the direction of a loop.
  for (size_t i = 0; i < points.size(); ++i) {
    n = n + S3DBooleanMeshMath::Of(points[i]).Cross(S3DBooleanMeshMath::Of(points[(i + 1) % points.size()]));
  }
  return n;
}

// Ear clipping of a closed outline seen along normal, every vertex kept
// (an outline's points are shared with the pieces next to it, so none may
// be merged away): appends index triples running with the outline. Ears
// without area are cut like any other, so nearly straight runs of cut
// points stay joined to their neighbours.
void ClipTriangulate(const SSystem::SHookVector<S3DVertexPosition>& points, const ClipV& normal,
                     SSystem::SArray<uint32_t>& out) {
  const size_t n = points.size();
  if (n < 3) {
    return;
  }
  const double ax = std::fabs(normal.x);
  const double ay = std::fabs(normal.y);
  const double az = std::fabs(normal.z);
  // Drops the axis along which the normal is longest, so the flat picture keeps as much of the
  // area as possible and does not collapse to a line. A normal of (0, 0, -5) drops z and leaves
  // (x, y).
  const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
  SSystem::SHookVector<std::pair<double, double>> p(n);
  for (size_t i = 0; i < n; ++i) {
    const double c[3] = {points[i].x, points[i].y, points[i].z};
    p[i] = {c[(drop + 1) % 3], c[(drop + 2) % 3]};
  }
  double area = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % n];
    area += a.first * b.second - a.second * b.first;
  }
  // The sign of the flat area makes a convex corner positive in cross below, whichever way the
  // outline runs. The triples still follow the outline's own direction.
  const double orient = area < 0 ? -1.0 : 1.0;
  auto cross = [&](size_t a, size_t b, size_t c) {
    return orient * ((p[b].first - p[a].first) * (p[c].second - p[b].second) -
                     (p[b].second - p[a].second) * (p[c].first - p[b].first));
  };
  SSystem::SHookVector<uint32_t> ring(n);
  for (size_t i = 0; i < n; ++i) {
    ring[i] = uint32_t(i);
  }
  // Compares places, not indices: an outline with a loop joined in visits the two ends of its
  // bridge twice, and such a twin of an ear's corner must not block the ear.
  auto same = [&](size_t a, size_t b) { return p[a] == p[b]; };
  auto blocked = [&](size_t at) {
    const size_t m = ring.size();
    const uint32_t a = ring[(at + m - 1) % m];
    const uint32_t b = ring[at];
    const uint32_t c = ring[(at + 1) % m];
    for (uint32_t q : ring) {
      if (q == a || q == b || q == c || same(q, a) || same(q, b) || same(q, c)) {
        continue;
      }
      // Strict on all three sides, so a point on the ear's border does not block it. The three
      // values add up to the ear's own doubled area, hence an ear without area has no point that
      // blocks it.
      if (cross(a, b, q) > 0 && cross(b, c, q) > 0 && cross(c, a, q) > 0) {
        return true;
      }
    }
    return false;
  };
  // Each pass cuts one corner and the last three form the final triangle, so n points give n - 2
  // triangles: a pentagon takes two passes and ends with three.
  while (ring.size() > 3) {
    const size_t m = ring.size();
    // Corner 0 is cut when no corner qualifies. The ring therefore shrinks on every pass and the
    // loop ends for any outline.
    size_t ear = 0;
    for (size_t at = 0; at < m; ++at) {
      if (cross(ring[(at + m - 1) % m], ring[at], ring[(at + 1) % m]) >= 0 && !blocked(at)) {
        ear = at;
        break;
      }
    }
    out.Add(ring[(ear + m - 1) % m]);
    out.Add(ring[ear]);
    out.Add(ring[(ear + 1) % m]);
    // Removes just the ear's tip; its two neighbours stay in the ring and become adjacent.
    ring.erase(ring.begin() + ptrdiff_t(ear));
  }
  out.Add(ring[0]);
  out.Add(ring[1]);
  out.Add(ring[2]);
}

}  // namespace

// Splices chains through node, now an end of chain: another chain whose end
// neighbours it joins on that side.
static void ClipSplice(ClipChain*& list, ClipChain* chain, ClipNode* node, bool atEnd) {
  for (ClipChain* other = list; other != nullptr; other = other->next) {
    if (other == chain) {
      continue;
    }
    const bool alone = other->first == other->last;
    // near is the end that can touch node as other stands; far needs other reversed first.
    ClipNode* near = atEnd ? other->first : other->last;
    ClipNode* far = atEnd ? other->last : other->first;
    const bool direct = ClipNeighbours(*near, alone, *node);
    if (!direct && !ClipNeighbours(*far, alone, *node)) {
      continue;
    }
    // other leaves the list and its nodes move into chain, which stays listed, so the caller's
    // pointer to chain remains the joined one.
    ClipUnlink(list, other);
    if (!direct) {
      ClipReverse(*other);
    }
    if (atEnd) {
      ClipAppend(*chain, *other);
    } else {
      ClipAppend(*other, *chain);
      // ClipAppend has updated the record of other, not that of chain, so chain takes over the new
      // front here; its last node has not changed.
      chain->first = other->first;
    }
    // One splice is enough, as node has a single open side left. Returning also ends the walk,
    // whose current chain is no longer in the list.
    return;
  }
}

// Tries the last node of each chain, then its first, and starts a new chain at the list's end if
// neither fits. Example: edge point with otherTriangle 4, inside point on an edge of faces 4/5,
// inside point of faces 5/6, edge point with otherTriangle 6. Each shares a face with the one
// before, so all four form one chain from side to side.
void S3DBooleanMeshEditor::InsertNode(Chain*& list, Node* node) {
  Chain** tail = &list;
  for (Chain* chain = list; chain != nullptr; chain = chain->next) {
    const bool alone = chain->first == chain->last;
    if (ClipNeighbours(*chain->last, alone, *node)) {
      node->next = nullptr;
      chain->last->next = node;
      chain->last = node;
      // An inside point has the cut line on both sides of it and may be the missing link between
      // two chains. An edge point ends the line, so it is not spliced further.
      if (node->kind == kindInside) {
        ClipSplice(list, chain, node, true);
      }
      return;
    }
    // A front that is an edge point is already closed. The kind is tested here because
    // ClipNeighbours lets an edge point that is alone be followed, and that case was tried at the
    // last node.
    if (chain->first->kind == kindInside && ClipNeighbours(*chain->first, alone, *node)) {
      node->next = chain->first;
      chain->first = node;
      if (node->kind == kindInside) {
        ClipSplice(list, chain, node, false);
      }
      return;
    }
    tail = &chain->next;
  }
  *tail = NewChain(node);
}

// Joins by distance what the face rules left apart. Inside ends alone take part, since an edge
// point belongs on the triangle's side. Both touching points stay in the chain, and a tolerance of
// zero joins nothing because the test is strict.
void S3DBooleanMeshEditor::JoinChainEnds(Chain*& list, double tolerance) {
  const float limit = float(tolerance * tolerance);
  auto match = [&](Chain* chain, const Node& end, bool& atFirst) -> Chain* {
    // Looks at later chains only: a chain cannot match itself, and earlier ones have had their
    // turn against this one.
    for (Chain* other = chain->next; other != nullptr; other = other->next) {
      if (other->first->kind == kindInside && ClipDistance2(*other->first, end) < limit) {
        atFirst = true;
        return other;
      }
      if (other->last->kind == kindInside && ClipDistance2(*other->last, end) < limit) {
        atFirst = false;
        return other;
      }
    }
    return nullptr;
  };
  for (Chain* chain = list; chain != nullptr; chain = chain->next) {
    bool atFirst = false;
    // A join brings a new last node that may touch yet another chain, so the search repeats. Each
    // join takes one chain off the list, which bounds the loop.
    while (chain->last->kind == kindInside) {
      Chain* other = match(chain, *chain->last, atFirst);
      if (other == nullptr) {
        break;
      }
      ClipUnlink(list, other);
      // other has to start at the touching point to follow chain, so it is reversed when its last
      // node matched.
      if (!atFirst) {
        ClipReverse(*other);
      }
      ClipAppend(*chain, *other);
    }
    while (chain->first->kind == kindInside) {
      Chain* other = match(chain, *chain->first, atFirst);
      if (other == nullptr) {
        break;
      }
      ClipUnlink(list, other);
      // The mirror case: other goes in front and has to end at the touching point, so it is
      // reversed when its first node matched.
      if (atFirst) {
        ClipReverse(*other);
      }
      ClipAppend(*other, *chain);
      chain->first = other->first;
    }
  }
}

int S3DBooleanMeshEditor::FinishWorkMesh(WorkMesh& work, int32_t keep, bool turnOver) {
  if (!work.loaded) {
    return 0;
  }
  // Scales with the mesh: a diagonal of 10 gives a tolerance of 0.001, which JoinChainEnds
  // squares.
  const double tolerance = double(float(work.Diagonal()) * 0.0001f);
  for (MeshWorkBuffer& layer : work.layers) {
    layer.result.clear();
    uint32_t nodes = 0;
    for (Chain*& list : layer.chains) {
      JoinChainEnds(list, tolerance);
      uint32_t chains = 0;
      nodes += ClipNodeCount(list, chains);
    }
    // Room for two vertices per node, the most a cut point becomes, so the per-vertex arrays need
    // not move while the layer is clipped.
    const size_t grown = layer.positions.size() + 2 * size_t(nodes);
    layer.positions.reserve(grown);
    layer.normals.reserve(grown);
    layer.uvs.reserve(grown);
    layer.colors.reserve(grown);
    layer.extensions.reserve(grown * layer.extensionWords);
    layer.sides.reserve(grown);
    layer.result.reserve(layer.indices.size() + 3 * size_t(nodes));
    for (uint32_t t = 0; t < layer.GetTriangleCount(); ++t) {
      if (layer.chains[t] != nullptr) {
        // A reached bound ends the run at once. This layer is then half done and the later ones
        // have no result, so the work mesh must not be written.
        if (ClipTriangle(layer, t, keep, turnOver) != 0) {
          return 1;
        }
        continue;
      }
      const uint32_t* c = &layer.indices[3 * t];
      // Sums the sides, so known corners outvote unknown ones. With keep 1, sides 1, 0, 0 give 1
      // and stay, -1, -1, 0 give -2 and go; three unknown corners give 0 and stay for either value
      // of keep.
      if (keep * (int32_t(layer.sides[c[0]]) + layer.sides[c[1]] + layer.sides[c[2]]) >= 0) {
        const uint32_t kept[3] = {turnOver ? c[2] : c[0], c[1], turnOver ? c[0] : c[2]};
        layer.result.insert(layer.result.end(), kept, kept + 3);
      }
    }
    // Comes after the layer's clips because AddCutVertex mixes the corner normals. Turning them
    // earlier and again here would undo the turn; this way old and new vertices are each turned
    // once.
    if (turnOver) {
      for (S3DVertexPosition& n : layer.normals) {
        n = {-n.x, -n.y, -n.z, n.w};
      }
    }
  }
  return 0;
}

// Appends one entry to every per-vertex array, which must stay equally long, and returns its
// index. Each call makes a new vertex, even for a node used before, so a caller that wants to
// share one has to reuse the index.
uint32_t S3DBooleanMeshEditor::AddCutVertex(MeshWorkBuffer& layer, uint32_t triangle, const Node& node) {
  const uint32_t a = layer.indices[3 * triangle];
  const uint32_t b = layer.indices[3 * triangle + 1];
  const uint32_t c = layer.indices[3 * triangle + 2];
  const float s = node.s;
  const float t = node.t;
  // Corner weights are 1 - s - t, s and t. With s 0.25 and t 0.5, corner values 0, 4 and 8 give 0
  // + 1 + 4 = 5.
  auto mix = [s, t](float va, float vb, float vc) { return va + s * (vb - va) + t * (vc - va); };
  const uint32_t index = layer.GetVertexCount();
  // The place is copied from the node, not mixed anew, so all vertices made from one node coincide
  // exactly.
  layer.positions.push_back({node.position[0], node.position[1], node.position[2], 1.0f});
  const S3DVertexPosition na = layer.normals[a];
  const S3DVertexPosition nb = layer.normals[b];
  const S3DVertexPosition nc = layer.normals[c];
  S3DVertexPosition n{mix(na.x, nb.x, nc.x), mix(na.y, nb.y, nc.y), mix(na.z, nb.z, nc.z), 0.0f};
  const float length = std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
  // Opposed corner normals can cancel out; a zero normal is kept as it is instead of being divided
  // by zero.
  if (length > 0) {
    n = {n.x / length, n.y / length, n.z / length, 0.0f};
  }
  layer.normals.push_back(n);
  const S2DVector ua = layer.uvs[a];
  const S2DVector ub = layer.uvs[b];
  const S2DVector uc = layer.uvs[c];
  layer.uvs.push_back({mix(ua.x, ub.x, uc.x), mix(ua.y, ub.y, uc.y)});
  // The colour pairs weighted by 256ths, each weight rounded and clamped.
  auto weight = [](float w) { return w >= 1 ? 256u : (w > 0 ? unsigned(std::lround(w * 256.0f)) : 0u); };
  const ZGLPixelPair pa{layer.colors[a].rgbMul, layer.colors[a].rgbAdd};
  const ZGLPixelPair pb{layer.colors[b].rgbMul, layer.colors[b].rgbAdd};
  const ZGLPixelPair pc{layer.colors[c].rgbMul, layer.colors[c].rgbAdd};
  ZGLPixelPair sa{};
  ZGLPixelPair sb{};
  ZGLPixelPair sc{};
  pa.Scale(sa, weight(1.0f - s - t));
  pb.Scale(sb, weight(s));
  pc.Scale(sc, weight(t));
  sa.Add(sa, sb);
  sa.Add(sa, sc);
  layer.colors.push_back({sa.rgbMul, sa.rgbAdd});
  for (uint32_t k = 0; k < layer.extensionWords; ++k) {
    float v[3];
    const uint32_t words[3] = {layer.extensions[size_t(a) * layer.extensionWords + k],
                               layer.extensions[size_t(b) * layer.extensionWords + k],
                               layer.extensions[size_t(c) * layer.extensionWords + k]};
    // The extension words hold the bits of floats; they are copied into floats to be mixed and the
    // bits copied back.
    std::memcpy(v, words, sizeof v);
    const float mixed = mix(v[0], v[1], v[2]);
    uint32_t word = 0;
    std::memcpy(&word, &mixed, sizeof word);
    layer.extensions.push_back(word);
  }
  // Keeps sides as long as positions. The side tests look at original corners, so the unknown
  // value does not decide what is kept.
  layer.sides.push_back(sideUnknown);
  return index;
}

void S3DBooleanMeshEditor::EmitOutline(MeshWorkBuffer& layer, const SSystem::SHookVector<uint32_t>& outline,
                                       const double normal[3], bool turnOver) {
  m_triangulation.SetLength(0);
  // A plain triangle is passed on in its own order, which also skips the projection and the ear
  // search.
  if (outline.size() == 3) {
    for (uint32_t k = 0; k < 3; ++k) {
      m_triangulation.Add(k);
    }
  } else {
    m_outlinePoints.clear();
    for (uint32_t v : outline) {
      m_outlinePoints.push_back(layer.positions[v]);
    }
    ClipTriangulate(m_outlinePoints, S3DBooleanMeshMath::Of(normal), m_triangulation);
  }
  for (uint32_t i = 0; i + 2 < m_triangulation.GetLength(); i += 3) {
    // The triangulation counts positions in the outline, so each is mapped back to a layer vertex
    // here.
    const uint32_t t0 = outline[m_triangulation[i]];
    const uint32_t t1 = outline[m_triangulation[i + 1]];
    const uint32_t t2 = outline[m_triangulation[i + 2]];
    const uint32_t kept[3] = {turnOver ? t2 : t0, t1, turnOver ? t0 : t2};
    layer.result.insert(layer.result.end(), kept, kept + 3);
  }
}

bool S3DBooleanMeshEditor::JoinEnclosedLoop(MeshWorkBuffer& layer, uint32_t triangle, Chain*& list,
                                            SSystem::SHookVector<uint32_t>& outline, const double normal[3]) {
  // The outline's triangles, to find a loop with a point inside one.
  m_outlinePoints.clear();
  for (uint32_t v : outline) {
    m_outlinePoints.push_back(layer.positions[v]);
  }
  m_triangulation.SetLength(0);
  if (outline.size() == 3) {
    for (uint32_t k = 0; k < 3; ++k) {
      m_triangulation.Add(k);
    }
  } else {
    ClipTriangulate(m_outlinePoints, S3DBooleanMeshMath::Of(normal), m_triangulation);
  }
  // Each triangle is tested against its own normal, so its winding does not matter, and a point on
  // a side counts as inside.
  auto insideOutline = [&](const Node& node) {
    const ClipV p = S3DBooleanMeshMath::Of(node.position);
    for (uint32_t i = 0; i + 2 < m_triangulation.GetLength(); i += 3) {
      const ClipV a = S3DBooleanMeshMath::Of(m_outlinePoints[m_triangulation[i]]);
      const ClipV b = S3DBooleanMeshMath::Of(m_outlinePoints[m_triangulation[i + 1]]);
      const ClipV c = S3DBooleanMeshMath::Of(m_outlinePoints[m_triangulation[i + 2]]);
      const ClipV n = (b - a).Cross(c - a);
      if ((b - a).Cross(p - a).Dot(n) >= 0 && (c - b).Cross(p - b).Dot(n) >= 0 && (a - c).Cross(p - c).Dot(n) >= 0) {
        return true;
      }
    }
    return false;
  };
  Chain* loop = nullptr;
  for (Chain* chain = list; chain != nullptr && loop == nullptr; chain = chain->next) {
    // A chain with an end on a side belongs to the walk in ClipTriangle; a loop has inside points
    // at both ends.
    if (chain->first->kind != kindInside || chain->last->kind != kindInside) {
      continue;
    }
    for (const Node* n = chain->first; n != nullptr; n = n->next) {
      if (insideOutline(*n)) {
        loop = chain;
        break;
      }
    }
  }
  if (loop == nullptr) {
    return false;
  }
  ClipUnlink(list, loop);
  // Has to be taken before m_outlinePoints is refilled with the loop's points.
  const ClipV outer = ClipOutlineNormal(m_outlinePoints);
  m_outlinePoints.clear();
  for (const Node* n = loop->first; n != nullptr; n = n->next) {
    m_outlinePoints.push_back({n->position[0], n->position[1], n->position[2], 1.0f});
  }
  // A hole must run against the outline around it, or the joined outline would count its area as
  // filled; a loop running the same way is reversed.
  if (ClipOutlineNormal(m_outlinePoints).Dot(outer) >= 0) {
    ClipReverse(*loop);
  }
  // The loop's point nearest to the outline's first vertex leads.
  const ClipV first = S3DBooleanMeshMath::Of(layer.positions[outline[0]]);
  const Node* lead = loop->first;
  double best = 1e9;
  for (const Node* n = loop->first; n != nullptr; n = n->next) {
    const double d = (S3DBooleanMeshMath::Of(n->position) - first).Length2();
    if (d < best) {
      best = d;
      lead = n;
    }
  }
  const uint32_t head = outline[0];
  // Cuts a bridge from the first corner to the loop and back. Outline A, B, C and loop P, Q, R
  // with Q leading become A, B, C, A, Q, R, P, Q: eight entries, six triangles, with the bridge
  // A-Q walked once each way.
  outline.push_back(head);
  const size_t loopStart = outline.size();
  for (const Node* n = lead; n != nullptr; n = n->next) {
    outline.push_back(AddCutVertex(layer, triangle, *n));
  }
  for (const Node* n = loop->first; n != lead; n = n->next) {
    outline.push_back(AddCutVertex(layer, triangle, *n));
  }
  // Repeats the index instead of adding a vertex, so both sides of the bridge share the loop's
  // vertex.
  outline.push_back(outline[loopStart]);
  return true;
}

// The walk state of one pass of a clip.
struct S3DBooleanMeshEditor::ClipState {
  ClipV corner[3];
  uint32_t index[3];
  bool kept[3];
  // Lasts over all passes of a clip, so a corner goes into one outline at most.
  bool used[3] = {false, false, false};

  // The end of a remaining chain on edge u nearest beyond position along
  // it, or null.
  Node* FindEnd(Chain* list, uint32_t u, double position, Chain*& owner, double& at) const {
    const ClipV d = corner[(u + 1) % 3] - corner[u];
    const double length = std::sqrt(d.Length2());
    // Written as a negation so that a length that is not a number is refused too, before it is
    // divided by.
    if (!(length >= 1e-6)) {
      return nullptr;
    }
    Node* best = nullptr;
    double bestDistance = 0;
    for (Chain* chain = list; chain != nullptr; chain = chain->next) {
      for (Node* end : {chain->first, chain->last}) {
        if (end->kind != int8_t(u)) {
          continue;
        }
        const double along = (S3DBooleanMeshMath::Of(end->position) - corner[u]).Dot(d) / length;
        const double distance = along - position;
        // Strictly beyond position, so the end just handled is not found again. On a side of
        // length 10 at position 4, an end at 7 wins over one at 9. The upper limit leaves one unit
        // of slack past the far corner for ends that rounding put there.
        if (distance > 0 && distance < length - position + 1 && (best == nullptr || distance < bestDistance)) {
          best = end;
          bestDistance = distance;
          owner = chain;
          at = along;
        }
      }
    }
    return best;
  }
  double Along(uint32_t u, const Node& node) const {
    const ClipV d = corner[(u + 1) % 3] - corner[u];
    const double length = std::sqrt(d.Length2());
    return length > 0 ? (S3DBooleanMeshMath::Of(node.position) - corner[u]).Dot(d) / length : 0;
  }
};

// Walks the sides in order and builds one outline per pass from kept corners and chains. Say
// corner 0 alone is kept and a chain runs from P on side 0 to Q on side 2. Keeping that side gives
// corner 0, P, Q; keeping the other gives Q, P, corner 1, corner 2. Chains leave the list as they
// are used, so the next pass finds what is left.
int S3DBooleanMeshEditor::ClipTriangle(MeshWorkBuffer& layer, uint32_t triangle, int32_t keep, bool turnOver) {
  Chain*& list = layer.chains[triangle];
  ClipState clip;
  for (uint32_t k = 0; k < 3; ++k) {
    clip.index[k] = layer.indices[3 * triangle + k];
    clip.corner[k] = S3DBooleanMeshMath::Of(layer.positions[clip.index[k]]);
    clip.kept[k] = layer.sides[clip.index[k]] == keep;
  }
  uint32_t chainCount = 0;
  const uint32_t nodeCount = ClipNodeCount(list, chainCount);
  const uint32_t maxPasses = chainCount + 3;
  // Two nodes give 16 steps. The walk can jump back to an earlier side, so u alone does not bound
  // it.
  const uint32_t maxSteps = 4 * nodeCount + 8;
  SSystem::SHookVector<uint32_t> outline;
  bool emitted = false;
  double faceNormal[3];
  S3DBooleanMeshMath::Store((clip.corner[1] - clip.corner[0]).Cross(clip.corner[2] - clip.corner[0]), faceNormal);
  for (uint32_t pass = 0;; ++pass) {
    if (pass >= maxPasses) {
      return 1;
    }
    double position[3] = {0, 0, 0};
    bool state[3];
    bool available[3] = {true, true, true};
    // state says whether the side is on the kept part at its current position. It starts afresh
    // each pass, and a corner already used starts as not kept.
    for (uint32_t k = 0; k < 3; ++k) {
      state[k] = clip.kept[k] && !clip.used[k];
    }
    // Called when the walk leaves a side or meets its first cut; used and available keep a
    // repeated call from adding the corner twice.
    auto takeCorner = [&](uint32_t u) {
      if (clip.kept[u] && !clip.used[u] && available[u]) {
        outline.push_back(clip.index[u]);
        clip.used[u] = true;
      }
    };
    auto addChain = [&](const Chain& chain) {
      for (const Node* n = chain.first; n != nullptr; n = n->next) {
        outline.push_back(AddCutVertex(layer, triangle, *n));
      }
    };
    outline.clear();
    uint32_t steps = 0;
    for (uint32_t u = 0; u < 3;) {
      if (++steps > maxSteps) {
        return 1;
      }
      Chain* chain = nullptr;
      double at = 0;
      Node* x = clip.FindEnd(list, u, position[u], chain, at);
      if (x == nullptr) {
        takeCorner(u);
        ++u;
        continue;
      }
      // Unlinked before it is followed, so neither this pass nor a later one can meet the chain
      // again.
      ClipUnlink(list, chain);
      if (state[u]) {
        takeCorner(u);
        // The chain has to lead away from x. It is turned only if its other end lies on a side
        // too, as otherwise it cannot be followed across.
        if (x == chain->last && chain->first->kind != kindInside) {
          ClipReverse(*chain);
        }
        const Node* y = x == chain->first ? chain->last : chain->first;
        // A chain of one node, or one that stops inside the triangle, leads to no other side: x
        // alone becomes a vertex and the walk stays on this side.
        if (y->kind == kindInside || x == chain->last) {
          outline.push_back(AddCutVertex(layer, triangle, *x));
          position[u] = at;
          continue;
        }
        addChain(*chain);
        position[u] = at;
        // Past x this side is cut away, and the walk goes on where the chain comes out, at y on
        // side e.
        state[u] = false;
        const uint32_t e = uint32_t(y->kind);
        position[e] = clip.Along(e, *y);
        state[e] = true;
        // Corner e lies before y on its side, so the walk must not pick it up when it leaves that
        // side.
        available[e] = false;
        u = e;
        continue;
      }
      // Here the side was outside the kept part and x is where it enters, so the chain is laid to
      // arrive at x, the reverse of the case above.
      if (x == chain->first) {
        ClipReverse(*chain);
      }
      if (chain->first->kind != kindInside) {
        addChain(*chain);
      } else {
        outline.push_back(AddCutVertex(layer, triangle, *x));
      }
      position[u] = at;
      state[u] = true;
      // The kept part of this side begins at x, which leaves its starting corner out.
      available[u] = false;
    }
    // Fewer than three points enclose nothing; no piece is left and the passes end.
    if (outline.size() < 3) {
      break;
    }
    JoinEnclosedLoop(layer, triangle, list, outline, faceNormal);
    EmitOutline(layer, outline, faceNormal, turnOver);
    emitted = true;
  }
  // A loop inside a triangle none of whose corners is kept bounds a kept
  // piece of its own.
  if (emitted) {
    return 0;
  }
  for (uint32_t k = 0; k < 3; ++k) {
    // An unknown corner stops this as well: a loop counts as a kept piece of its own only when all
    // three corners are known to lie on the other side.
    if (layer.sides[clip.index[k]] != -keep) {
      return 0;
    }
  }
  while (Chain* loop = list) {
    ClipUnlink(list, loop);
    if (loop->first->kind != kindInside || loop->last->kind != kindInside) {
      continue;
    }
    m_outlinePoints.clear();
    for (const Node* n = loop->first; n != nullptr; n = n->next) {
      m_outlinePoints.push_back({n->position[0], n->position[1], n->position[2], 1.0f});
    }
    if (m_outlinePoints.size() < 3) {
      continue;
    }
    // This loop is an outer border, so it must run with the face, unlike the hole in
    // JoinEnclosedLoop.
    if (ClipOutlineNormal(m_outlinePoints).Dot(S3DBooleanMeshMath::Of(faceNormal)) < 0) {
      ClipReverse(*loop);
    }
    outline.clear();
    for (const Node* n = loop->first; n != nullptr; n = n->next) {
      outline.push_back(AddCutVertex(layer, triangle, *n));
    }
    EmitOutline(layer, outline, faceNormal, turnOver);
  }
  return 0;
}

void S3DBooleanMeshEditor::WriteResultPatches(const WorkMesh& work, S3DMeshEditor& target, const char* prefix,
                                              uint32_t flags, int32_t layer) const {
  for (const MeshWorkBuffer& buffer : work.layers) {
    if (buffer.result.empty()) {
      continue;
    }
    // Only the vertices the kept triangles use, in first-use order.
    SSystem::SHookVector<uint32_t> remap(buffer.GetVertexCount(), UINT32_MAX);
    SSystem::SHookVector<uint32_t> indices;
    indices.reserve(buffer.result.size());
    S3DModelBuffer::MeshVertices vertices;
    for (uint32_t v : buffer.result) {
      // UINT32_MAX marks a vertex not met yet. Result 7, 3, 9, 9, 3, 4 maps 7, 3, 9, 4 to 0, 1, 2,
      // 3 and writes indices 0, 1, 2, 2, 1, 3.
      if (remap[v] == UINT32_MAX) {
        remap[v] = vertices.countVertex++;
        vertices.arrayVertex.Add(buffer.positions[v]);
        vertices.arrayNormal.Add(buffer.normals[v]);
        vertices.arrayUV.Add(buffer.uvs[v]);
        vertices.arrayColor.Add(buffer.colors[v]);
        for (uint32_t k = 0; k < buffer.extensionWords; ++k) {
          float w = 0;
          std::memcpy(&w, &buffer.extensions[size_t(v) * buffer.extensionWords + k], sizeof w);
          vertices.arrayWeight.Add(w);
        }
      }
      indices.push_back(remap[v]);
    }
    char name[64];
    // A prefix "cut" and layer 2 give "cut2"; a name longer than 63 characters is shortened.
    std::snprintf(name, sizeof name, "%s%d", prefix, int(buffer.layer));
    const std::string text(name);
    auto* patch = new S3DMeshEditor::Patch(&target.SeamSets());
    patch->SetWeightMapCount(target.GetWeightMapCount());
    // Widens the name character by character, which suits plain ASCII prefixes.
    patch->SetName(std::u16string(text.begin(), text.end()).c_str());
    patch->SetFlags(patch->GetFlags() | flags | S3DMeshEditor::Patch::flagKeepNormals);
    patch->SetModified(true);
    patch->SetLayer(layer < 0 ? buffer.layer : uint32_t(layer));
    patch->ImportModelMesh(vertices, primitiveTriangle, indices.data(), uint32_t(indices.size()));
    // Inserting at the patch count puts the new patch after those the target already has, so their
    // numbers do not change.
    target.InsertPatch(target.GetPatchCount(), patch);
  }
}

}  // namespace ZorvikGL
