// ZorvikGL::S3DCollision: the collider side. Each test walks the sphere tree
// with an explicit stack, moves the query into the frame of every candidate
// entry, runs the test of the entry's kind there and brings the result back
// into the caller's frame.
#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_math.h"

namespace ZorvikGL {

using namespace s3d_collision_math;

namespace {

// A point of the parent frame in the entry's frame.
ColVec CollisionToLocal(const S3DCollisionEntry* e, const S3DVector& p) {
  // The subtraction runs in double and only the difference is narrowed to float, so detail
  // survives far from the origin: 1000000.25 against a position of 1000000 gives exactly 0.25. The
  // inverse must come after the subtraction, since it maps offsets from the entry's position.
  const ColVec d{float(p.x - e->position[0]), float(p.y - e->position[1]), float(p.z - e->position[2])};
  return ColApply(e->inverse, d);
}

S3DVector CollisionToDouble(const ColVec& v) { return {v.x, v.y, v.z}; }

// The point and normal handed to the filter are in the frame of e, not in the caller's. The filter
// also gets the query, whose chain still links the entries around e, so ComposeWorldTransform can
// bring them outward. Without a filter every candidate counts.
bool CollisionAccepts(S3DCollisionQuery& q, const ColVec& point, const ColVec& normal, S3DCollisionEntry* e, int32_t element) {
  if (q.filter == nullptr) {
    return true;
  }
  const float p[3] = {point.x, point.y, point.z};
  const float n[3] = {normal.x, normal.y, normal.z};
  return q.filter(&q, p, n, e, element) == S3DCollisionQuery::filterAccept;
}

// Local and world start out equal. The walks then rewrite the world pair frame by frame on the way
// out, while the local pair stays in the innermost entry's frame, where GetTriangleCoordinates
// needs it.
void CollisionWriteResult(S3DCollisionQuery& q, const ColVec& point, const ColVec& normal) {
  ColStore(q.localPoint, point);
  ColStore(q.worldPoint, point);
  ColStore(q.localNormal, normal);
  ColStore(q.worldNormal, normal);
}

// An accepted hit of a shape kind: entries, element, no triangle.
void CollisionShapeHit(S3DCollisionQuery& q, S3DCollisionEntry* e, int32_t element) {
  // Both entries start as e. When the shape lies inside a nested collider, the outer levels
  // replace hitEntry with their own entry and leave innerEntry on the shape.
  q.hitEntry = q.innerEntry = e;
  q.hitTriangle = nullptr;
  q.element = element;
}

// The normal axis of a point in or near the cube: the coordinate of largest
// magnitude (x wins only when strictly largest), signed like the point.
ColVec CollisionBoxNormal(const ColVec& p) {
  // Ties go to the later axis: (1, 1, 0.5) gives y and (1, 1, 1) gives z. A coordinate of 0 counts
  // as positive, so the cube's centre gives +z and the normal is never zero.
  const float ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
  int axis = 2;
  if (ax > ay) {
    axis = ax > az ? 0 : 2;
  } else if (ay > az) {
    axis = 1;
  }
  const float c[3] = {p.x, p.y, p.z};
  ColVec n{0, 0, 0};
  (&n.x)[axis] = c[axis] >= 0 ? 1.0f : -1.0f;
  return n;
}

// Whether a sphere of radius r at p touches the cube [−1, 1]³: its
// distance from the cube, not a cube grown by r (whose corners stick out
// past the sphere).
bool CollisionTouchesCube(const ColVec& p, float r) {
  // Each coordinate adds only what sticks out beyond the cube. For p = (2, 2, 0) and r = 1.2 the
  // excess is (1, 1, 0), so 2 is compared with 1.44 and there is no touch, though a cube grown by
  // 1.2 would contain p. A point inside has an excess of 0 and touches even with r = 0.
  const float c[3] = {p.x, p.y, p.z};
  float d2 = 0;
  for (float v : c) {
    const float out = std::max(std::fabs(v) - 1, 0.0f);
    d2 += out * out;
  }
  return d2 <= r * r;
}

// Number of segments or points of a list entry (read from the list, which
// is what its arrays hold now).
uint32_t CollisionElements(const S3DCollisionEntry* e) {
  // A missing list or missing positions counts as no elements, so the loops over segments and
  // points end before they load a vertex.
  const S3DRenderMesh* list = static_cast<const S3DRenderMesh*>(e->primitiveList);
  return list != nullptr && list->positions != nullptr ? list->primitiveCount : 0;
}

void CollisionSegment(const S3DCollisionEntry* e, uint32_t i, ColVec& a, ColVec& b) {
  const auto* list = static_cast<const S3DRenderMesh*>(e->primitiveList);
  // Segment 3 joins vertices 6 and 7 in a list, but 3 and 4 in a strip, where neighbours share a
  // vertex.
  const uint32_t k = e->kind == collisionSegmentList ? 2 * i : i;
  a = CollisionListVertex(list, k);
  b = CollisionListVertex(list, k + 1);
}

// Tests a point against a capsule without building the nearest point. With t the squared distance
// to a and proj the distance along the axis, t − proj² is the squared distance to the axis. For a
// = (0, 0, 0), b = (4, 0, 0), p = (1, 2, 0): t = 5, proj = 1, so r must be at least 2.
bool CollisionPointNearSegment(const ColVec& a, const ColVec& b, float r, const ColVec& p) {
  const float len = ColLen(ColSub(b, a));
  const ColVec w = ColSub(p, a);
  const float t = ColDot(w, w);
  // A segment this short is treated as the point a, which also keeps the division by len below
  // away from zero.
  if (len <= 1e-8f) {
    return t <= r * r;
  }
  const float proj = ColDot(w, ColSub(b, a)) / len;
  if (proj >= 0) {
    if (proj <= len) {
      return r * r >= t - proj * proj;
    }
    // Beyond b the capsule ends in a half sphere, so the distance to b itself decides. The
    // comparison of proj with r + len is a cheap way out before it.
    const ColVec pb = ColSub(p, b);
    return proj < r + len && ColDot(pb, pb) <= r * r;
  }
  return proj > -r && ColLen(w) <= r;
}

// Same regions as CollisionPointNearSegment, but it also finds the nearest axis point and the
// normal from there towards p. A miss returns before anything is written. A hit is written
// unfiltered: the caller reads it back from the local fields and asks the filter itself.
bool CollisionContactSegment(const ColVec& a, const ColVec& b, float r, const ColVec& p, S3DCollisionQuery& q) {
  const ColVec w = ColSub(p, a);
  const ColVec ab = ColSub(b, a);
  const float len = ColLen(ab);
  ColVec centre = a;
  ColVec n;
  if (len <= 1e-8f) {
    if (ColDot(w, w) > r * r) {
      return false;
    }
    n = ColUnit(w);
  } else {
    const float f = ColDot(w, ab) / len;
    if (f < 0) {
      if (!(f > -r && ColLen(w) <= r)) {
        return false;
      }
      n = ColUnit(w);
    } else if (f <= len) {
      if (!(r * r >= ColDot(w, w) - f * f)) {
        return false;
      }
      // f is a length along the axis, so f / len is the fraction of ab to travel from a to the
      // foot of the perpendicular.
      centre = ColAdd(a, ColMul(ab, f / len));
      n = ColUnit(ColSub(p, centre));
    } else {
      const ColVec pb = ColSub(p, b);
      if (!(f < r + len && ColDot(pb, pb) <= r * r)) {
        return false;
      }
      centre = b;
      n = ColUnit(pb);
    }
  }
  // The reported point lies r from the axis along the normal, on the surface of the thickened
  // segment, and not at p.
  CollisionWriteResult(q, ColAdd(centre, ColMul(n, r)), n);
  q.element = 0;
  q.hitTriangle = nullptr;
  return true;
}

// The sweep of a sphere of radius r (centre c) by a point from s along u
// for length t.
bool CollisionSweepSphere(S3DCollisionQuery& q, S3DCollisionEntry* e, const ColVec& s, const ColVec& u, const ColVec& c, float r,
                          float t) {
  const ColVec cs = ColSub(c, s);
  const float h = ColLen(cs);
  // With the start on the centre there is no direction to take a normal from, so the x axis stands
  // in for it.
  if (h <= 1e-8f) {
    const ColVec n{1, 0, 0};
    if (CollisionAccepts(q, s, n, e, 0)) {
      CollisionWriteResult(q, s, n);
      CollisionShapeHit(q, e, 0);
      return true;
    }
  }
  // w is how far along the sweep the line passes closest to the centre, so u must have length 1. A
  // negative w means the centre lies behind the start, and then only a start already inside the
  // sphere can count.
  const float w = ColDot(u, cs);
  ColVec point = s;
  float distance = w;
  if (w < 0) {
    if (h > r) {
      return false;
    }
  } else {
    const ColVec m = ColAdd(s, ColMul(u, w));
    // i is the distance from the line to the centre and k half the chord cut by the sphere, so the
    // line enters at w − k. For s = (0, 0, 0), u = (1, 0, 0), c = (5, 3, 0), r = 5: w = 5, i = 3,
    // k = 4, entry at distance 1 and normal (−0.8, −0.6, 0).
    const float i = ColLen(ColSub(m, c));
    if (!(i <= r)) {
      return false;
    }
    const float k = std::sqrt(r * r - i * i);
    distance = w - k;
    // A hit past the end of the sweep or farther than the nearest so far is dropped. An equal
    // distance still passes, so of two ties the later one is kept.
    if (t < distance || distance > q.nearestDistance) {
      return false;
    }
    // A sweep that starts inside the sphere has its entry behind it; the point then stays at the
    // start.
    if (distance > 0) {
      point = ColSub(m, ColMul(u, k));
    }
  }
  const ColVec n = ColUnit(ColSub(point, c));
  // The filter is asked before the query is written, so a refused hit neither replaces an earlier
  // result nor shortens the sweep for the shapes still to come.
  if (!CollisionAccepts(q, point, n, e, 0)) {
    return false;
  }
  CollisionWriteResult(q, point, n);
  q.nearestDistance = distance;
  CollisionShapeHit(q, e, 0);
  return true;
}

// A capsule sweep: the sphere at the point of the segment nearest to the
// sweep line when that point lies on the segment, else its ends.
bool CollisionSweepSegment(S3DCollisionQuery& q, S3DCollisionEntry* e, const ColVec& s, const ColVec& u, const ColVec& a,
                           const ColVec& b, float r, float t) {
  const ColVec ab = ColSub(b, a);
  const ColVec c = ColCross(u, ab);
  const float h = ColLen(c);
  // pa and pb are the ends' distances along the sweep, measured from its start. j will be the
  // distance at which the sweep line passes the chosen point of the segment.
  const float pa = ColDot(u, ColSub(a, s)), pb = ColDot(u, ColSub(b, s));
  float j = pa;
  ColVec point;
  bool onSegment = true;
  if (h < 1e-7f) {
    // The sweep runs parallel to the segment, so every point of it is equally far from the line.
    // With both ends on the same side of the start the nearer one is taken; a + u · (j − pa) is
    // then a or b.
    if (pa * pb > 0 && std::fabs(pa) > std::fabs(pb)) {
      j = pb;
    }
    point = ColAdd(a, ColMul(u, j - pa));
  } else {
    // m is perpendicular to both lines, and qv to the sweep within the plane of the two
    // directions. Along qv the segment's offset from the sweep line changes linearly, and where it
    // is 0 the lines pass each other closest.
    const ColVec m = ColMul(c, 1.0f / h);
    const ColVec qv = ColUnit(ColCross(u, m));
    const float w0 = ColDot(ColSub(a, s), qv);
    const float abq = ColDot(ab, qv);
    if (std::fabs(pb - pa) > 1e-7f) {
      // v is the change of that offset per unit along the sweep. For s = (0, 0, 0), u = (1, 0, 0),
      // a = (2, −1, 1), b = (4, 3, 1): w0 = 1, v = −2, j = 2.5, along = 0.25 and the point is
      // (2.5, 0, 1). When pa and pb nearly agree, the segment is square to the sweep and j stays
      // pa.
      const float v = (ColDot(ColSub(b, s), qv) - w0) / (pb - pa);
      if (std::fabs(v) > 1e-7f) {
        j = -(w0 - v * pa) / v;
      }
    }
    const float along = std::fabs(abq) > 0 ? -w0 / abq : 0;
    onSegment = along >= 0 && along <= 1;
    point = ColAdd(ColAdd(s, ColMul(u, j)), ColMul(m, ColDot(ColSub(a, s), m)));
  }
  // When the middle sphere gives no hit, whether it is out of range, missed or refused by the
  // filter, the end spheres still get their turn.
  if (onSegment && j >= 0 && j <= t && CollisionSweepSphere(q, e, s, u, point, r, t)) {
    return true;
  }
  return CollisionSweepSphere(q, e, s, u, a, r, t) || CollisionSweepSphere(q, e, s, u, b, r, t);
}

// The sweep of the cube grown by r on every side (square edges: a sweep
// past an edge or corner may count as touching up to (√3 − 1) r early).
bool CollisionSweepBox(S3DCollisionQuery& q, S3DCollisionEntry* e, const ColVec& s, const ColVec& end, float r) {
  const float hi = 1 + r;
  const float sc[3] = {s.x, s.y, s.z};
  // A start that already touches is a hit at distance 0 with the start as its point. If the filter
  // refuses it, the search for an entry face goes on.
  if (CollisionTouchesCube(s, r)) {
    const ColVec n = CollisionBoxNormal(s);
    if (CollisionAccepts(q, s, n, e, 0)) {
      CollisionWriteResult(q, s, n);
      q.nearestDistance = 0;
      CollisionShapeHit(q, e, 0);
      return true;
    }
  }
  const ColVec d = ColSub(end, s);
  const float g = ColLen(d);
  if (!(g >= 1e-8f)) {
    return false;
  }
  const ColVec u = ColMul(d, 1.0f / g);
  const float uc[3] = {u.x, u.y, u.z};
  // The first face plane crossed inside the face: a convex box is entered
  // through exactly that face.
  int best = -1;
  float bestT = 0, bestFace = 0;
  for (int k = 0; k < 3; ++k) {
    // A sweep nearly parallel to this pair of faces does not cross them, and dividing by the tiny
    // component would blow up.
    if (!(std::fabs(uc[k]) > 1e-8f)) {
      continue;
    }
    // Only the face on the start's side can be the way in. With r = 0.5, s = (−4, 1, 0) and a
    // sweep along +x the face is −1.5, reached at 2.5. The crossing (−1.5, 1, 0) lies within ±1.5
    // on the other axes, so the normal is (−1, 0, 0).
    const float face = sc[k] > 0 ? hi : -hi;
    const float tk = (face - sc[k]) / uc[k];
    // Only a face the sweep moves into is a way in.
    if (!(face * uc[k] < 0 && tk > 0 && tk < g && tk < q.nearestDistance) || (best >= 0 && !(tk < bestT))) {
      continue;
    }
    const float p[3] = {sc[0] + uc[0] * tk, sc[1] + uc[1] * tk, sc[2] + uc[2] * tk};
    // The remainders pick the two other axes: for k = 2 they are 0 and 1.
    if (std::fabs(p[(k + 1) % 3]) <= hi && std::fabs(p[(k + 2) % 3]) <= hi) {
      best = k;
      bestT = tk;
      bestFace = face > 0 ? 1.0f : -1.0f;
    }
  }
  if (best < 0) {
    return false;
  }
  ColVec n{0, 0, 0};
  (&n.x)[best] = bestFace;
  const ColVec point = ColAdd(s, ColMul(u, bestT));
  if (!CollisionAccepts(q, point, n, e, 0)) {
    return false;
  }
  CollisionWriteResult(q, point, n);
  q.nearestDistance = bestT;
  CollisionShapeHit(q, e, 0);
  return true;
}

// m · n for a normal, normalised: a rotation times a uniform scale keeps
// normals as it keeps directions; other matrices need the tangent form.
ColVec CollisionNormalToParent(const S3DCollisionEntry* e, const ColVec& n) {
  // The matrix carries the scale too, so even the uniform case has to be normalised again.
  return e->uniform != 0 ? ColUnit(ColApply(e->matrix, n)) : S3DCollision::TransformNormal(n, e->matrix);
}

// The transform of an entry's frame in its parent: a primitive list's own
// record, when it has one, else the entry's matrix and position.
void CollisionEntryTransform(const S3DCollisionEntry* e, S3DFloatMatrix& m, float t[3], bool& identity) {
  // identity tells the caller that m and t change nothing and may be skipped; they are filled in
  // all the same. Any primitive list takes precedence over the entry's own matrix, even one
  // without a transform, which then means no change.
  identity = false;
  const auto* list = static_cast<const S3DRenderMesh*>(e->primitiveList);
  if (list != nullptr) {
    m.SetIdentity();
    if (list->transform == nullptr) {
      t[0] = t[1] = t[2] = 0;
      identity = true;
      return;
    }
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        m.At(r, c) = float(list->transform->rotation[r * 3 + c]);
      }
      t[r] = float(list->transform->translation[r]);
    }
    return;
  }
  m = e->matrix;
  for (int r = 0; r < 3; ++r) {
    t[r] = float(e->position[r]);
  }
}

}  // namespace

// ---- nesting

bool S3DCollision::EnterNested(S3DCollisionQuery& query, S3DCollisionQuery::ChainNode& link,
                               S3DCollisionEntry* entry) {
  // The chain runs from the innermost open entry outward. The link lives in the caller's stack
  // frame, so after a true return the caller must set query.chain back to link.next before
  // leaving, hit or not. After a false return the chain is unchanged and needs nothing.
  unsigned depth = 0;
  for (const S3DCollisionQuery::ChainNode* c = query.chain; c != nullptr; c = c->next) {
    // A collider already being tested further out is a cycle: entering it
    // again would only repeat the walk, many times over.
    if (c->entry->nestedCollider == entry->nestedCollider) {
      return false;
    }
    ++depth;
  }
  if (depth >= SSystem::kMaxColliderNesting || entry->nestedCollider == nullptr) {
    return false;
  }
  link.next = query.chain;
  link.entry = entry;
  query.chain = &link;
  return true;
}

// ---- overlap

bool S3DCollision::GetBoundingSphere(S3DVector& centre, double& radius) {
  // An empty collider has no bound: both outputs keep their values and the caller must look at the
  // return value.
  if (m_pRoot == nullptr) {
    return false;
  }
  centre = {m_pRoot->centre[0], m_pRoot->centre[1], m_pRoot->centre[2]};
  radius = m_pRoot->radius;
  return true;
}

// Answers yes or no and stops at the first entry found, which need not be the nearest. A miss
// clears the hit fields, so nothing from an earlier query is mistaken for a hit.
bool S3DCollision::IsColliding(const S3DVector& point, float radius, S3DCollisionQuery& query) {
  if (m_pRoot != nullptr && OverlapNode(m_pRoot, point, radius, query)) {
    return true;
  }
  query.hitEntry = nullptr;
  query.hitTriangle = nullptr;
  return false;
}

static bool CollisionNodeReached(const S3DCollisionNode* n, const S3DVector& p, float r) {
  const double d[3] = {n->centre[0] - p.x, n->centre[1] - p.y, n->centre[2] - p.z};
  // Comparing squares saves a root, and spheres that just touch count as reached.
  const double rr = r + n->radius;
  return rr * rr >= d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The same test in the entry's frame. Both local and rho must already be in local units.
static bool CollisionEntryReached(const S3DCollisionEntry* e, const ColVec& local, float rho) {
  const ColVec d = ColSub(local, ColLoad(e->localSphere));
  const float rr = rho + e->localSphere[3];
  return rr * rr >= ColDot(d, d);
}

// A child is pushed only when the query reaches its sphere; as that sphere encloses everything
// below it, a skipped child drops its whole subtree without losing a hit. Pushing child 1 before
// child 0 makes child 0 come off the stack first.
bool S3DCollision::OverlapNode(const S3DCollisionNode* root, const S3DVector& point, float radius,
                               S3DCollisionQuery& query) {
  CollisionNodeStack stack;
  stack.Push(root);
  while (const S3DCollisionNode* node = stack.Pop()) {
    S3DCollisionEntry* e = node->entry;
    if (e != nullptr && !query.IsExcluded(e)) {
      const ColVec local = CollisionToLocal(e, point);
      // A length needs the scale as a point needs the inverse: at 2 local units per parent unit, a
      // radius of 3 becomes 6.
      const float rho = radius * e->scale;
      if (CollisionEntryReached(e, local, rho) && OverlapEntryLocal(e, local, rho, query)) {
        // With nested colliders each level writes these after the one inside it, so the caller
        // ends up with the id and addition number of its own collider's entry.
        query.hitId = e->id;
        query.hitAddition = e->additionNumber;
        query.hitEntry = e;
        query.hitTriangle = nullptr;
        return true;
      }
    }
    for (int i = 1; i >= 0; --i) {
      if (node->child[i] != nullptr && CollisionNodeReached(node->child[i], point, radius)) {
        stack.Push(node->child[i]);
      }
    }
  }
  return false;
}

bool S3DCollision::OverlapEntryLocal(S3DCollisionEntry* e, const ColVec& p, float rho, S3DCollisionQuery& query) {
  // r adds the margin for the kinds that are thickened by it. The sphere uses rho, because its
  // stored radius already includes the margin.
  const float r = rho + e->margin;
  switch (e->kind) {
    case collisionMesh:
      if (!OverlapTriangles(e, p, rho)) {
        return false;
      }
      break;
    case collisionNested: {
      S3DCollisionQuery::ChainNode link;
      if (!EnterNested(query, link, e)) {
        return false;
      }
      const bool hit = e->nestedCollider->IsColliding(CollisionToDouble(p), r, query);
      // link dies with this scope, so the chain is taken back before any return.
      query.chain = link.next;
      if (!hit) {
        return false;
      }
      if (query.innerEntry == nullptr) {
        query.innerEntry = query.hitEntry;
      }
      query.hitEntry = e;
      query.hitId = e->id;
      return true;
    }
    case collisionSphere: {
      const double d[3] = {double(p.x) - e->localSphere[0], double(p.y) - e->localSphere[1],
                           double(p.z) - e->localSphere[2]};
      // Worked in double, with an edge contact counted as a hit; the negated comparison turns a
      // NaN into a miss.
      const double rr = double(rho) + e->localSphere[3];
      if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= rr * rr)) {
        return false;
      }
      break;
    }
    case collisionBox:
      if (!CollisionTouchesCube(p, rho)) {
        return false;
      }
      break;
    case collisionSegmentList:
    case collisionSegmentStrip: {
      const uint32_t n = CollisionElements(e);
      bool hit = false;
      for (uint32_t i = 0; i < n && !hit; ++i) {
        ColVec a, b;
        CollisionSegment(e, i, a, b);
        hit = CollisionPointNearSegment(a, b, r, p);
      }
      if (!hit) {
        return false;
      }
      break;
    }
    case collisionPointList: {
      const uint32_t n = CollisionElements(e);
      const auto* list = static_cast<const S3DRenderMesh*>(e->primitiveList);
      bool hit = false;
      for (uint32_t i = 0; i < n && !hit; ++i) {
        const ColVec d = ColSub(p, CollisionListVertex(list, i));
        hit = ColDot(d, d) <= r * r;
      }
      if (!hit) {
        return false;
      }
      break;
    }
    default:
      return false;
  }
  query.hitEntry = query.innerEntry = e;
  return true;
}

// ---- contact

bool S3DCollision::FindContact(const S3DVector& point, float radius, S3DCollisionQuery& query) {
  // The id is that of the entry in this collider, while the addition number comes from the
  // innermost entry, so a caller can tell which shape inside a nested collider was touched.
  if (m_pRoot == nullptr || !ContactNode(m_pRoot, point, radius, query)) {
    query.hitEntry = nullptr;
    query.hitTriangle = nullptr;
    return false;
  }
  query.hitId = query.hitEntry->id;
  query.hitAddition = query.innerEntry != nullptr ? query.innerEntry->additionNumber : query.hitEntry->additionNumber;
  return true;
}

bool S3DCollision::ContactNode(const S3DCollisionNode* root, const S3DVector& point, float radius,
                               S3DCollisionQuery& query) {
  CollisionNodeStack stack;
  stack.Push(root);
  while (const S3DCollisionNode* node = stack.Pop()) {
    S3DCollisionEntry* e = node->entry;
    if (e != nullptr && !query.IsExcluded(e)) {
      const ColVec local = CollisionToLocal(e, point);
      const float rho = radius * e->scale;
      if (CollisionEntryReached(e, local, rho) && ContactEntryLocal(e, local, rho, query)) {
        // Into the parent frame.
        S3DFloatMatrix m;
        float t[3];
        bool identity;
        // Each level of nesting passes through here once and moves the result from its entry's
        // frame into the frame of the collider that holds it. The local point and normal are left
        // alone.
        CollisionEntryTransform(e, m, t, identity);
        if (!identity) {
          const ColVec normal = e->primitiveList != nullptr ? ColUnit(ColApply(m, ColLoad(query.worldNormal)))
                                                      : CollisionNormalToParent(e, ColLoad(query.worldNormal));
          ColStore(query.worldNormal, normal);
          ColStore(query.worldPoint, ColAdd(ColApply(m, ColLoad(query.worldPoint)), ColLoad(t)));
          // The accumulated transform is extended on the outside: the new translation is m · old +
          // t and the new matrix m · old. With m a scale by 2, t = (10, 0, 0) and an old
          // translation of (1, 0, 0), the result is (12, 0, 0).
          ColStore(query.hitTranslation, ColAdd(ColApply(m, ColLoad(query.hitTranslation)), ColLoad(t)));
          query.hitMatrix = ColProduct(m, query.hitMatrix);
        }
        query.hitAddition = e->additionNumber;
        return true;
      }
    }
    for (int i = 1; i >= 0; --i) {
      if (node->child[i] != nullptr && CollisionNodeReached(node->child[i], point, radius)) {
        stack.Push(node->child[i]);
      }
    }
  }
  return false;
}

bool S3DCollision::ContactEntryLocal(S3DCollisionEntry* e, const ColVec& p, float rho, S3DCollisionQuery& query) {
  const float r = rho + e->margin;
  bool hit = false;
  switch (e->kind) {
    case collisionMesh:
      hit = ContactTriangles(e, p, rho, query);
      break;
    case collisionNested: {
      S3DCollisionQuery::ChainNode link;
      if (!EnterNested(query, link, e)) {
        return false;
      }
      hit = e->nestedCollider->FindContact(CollisionToDouble(p), rho, query);
      query.chain = link.next;
      if (hit) {
        query.hitEntry = e;
        query.hitId = e->id;
      }
      // Returns here instead of breaking out, because the inner walk has already composed
      // hitMatrix and hitTranslation; the reset after the switch would wipe them.
      return hit;
    }
    case collisionSphere: {
      const ColVec c = ColLoad(e->localSphere);
      const ColVec d = ColSub(p, c);
      const float rr = e->localSphere[3] + rho;
      if (!(rr * rr >= ColDot(d, d))) {
        return false;
      }
      const float l = ColLen(d);
      // At the centre every direction is as good as another, so z is used. The point lies on the
      // sphere's own surface, without rho: radius 2 at the origin and p = (0, 3, 0) give (0, 2,
      // 0).
      const ColVec n = l > 1e-7f ? ColMul(d, 1.0f / l) : ColVec{0, 0, 1};
      const ColVec point = ColAdd(c, ColMul(n, e->localSphere[3]));
      hit = CollisionAccepts(query, point, n, e, 0);
      if (hit) {
        CollisionWriteResult(query, point, n);
        CollisionShapeHit(query, e, 0);
      }
      break;
    }
    case collisionBox: {
      if (!CollisionTouchesCube(p, rho)) {
        return false;
      }
      const ColVec n = CollisionBoxNormal(p);
      // Moves p onto the face the normal belongs to and keeps the other two coordinates: (1.2,
      // 0.5, 0) becomes (1, 0.5, 0). The normal's component is ±1, which is also the face's
      // coordinate.
      ColVec point = p;
      for (int k = 0; k < 3; ++k) {
        if ((&n.x)[k] != 0) {
          (&point.x)[k] = (&n.x)[k];
        }
      }
      CollisionShapeHit(query, e, 0);
      hit = CollisionAccepts(query, point, n, e, 0);
      if (hit) {
        CollisionWriteResult(query, point, n);
      }
      break;
    }
    case collisionSegmentList:
    case collisionSegmentStrip: {
      const uint32_t n = CollisionElements(e);
      for (uint32_t i = 0; i < n && !hit; ++i) {
        ColVec a, b;
        CollisionSegment(e, i, a, b);
        // The candidate's point and normal are already in the query and are read back for the
        // filter. After a refusal the loop goes on and the next candidate overwrites them.
        hit = CollisionContactSegment(a, b, r, p, query) &&
              CollisionAccepts(query, ColLoad(query.localPoint), ColLoad(query.localNormal), e, 0);
        if (hit) {
          CollisionShapeHit(query, e, int32_t(i));
        }
      }
      break;
    }
    case collisionPointList: {
      const uint32_t n = CollisionElements(e);
      const auto* list = static_cast<const S3DRenderMesh*>(e->primitiveList);
      for (uint32_t i = 0; i < n && !hit; ++i) {
        const ColVec v = CollisionListVertex(list, i);
        const ColVec d = ColSub(p, v);
        if (!(ColDot(d, d) <= r * r)) {
          continue;
        }
        const ColVec normal = ColUnit(d);
        // As with segments, the point lies r from the vertex, the query's radius included.
        const ColVec point = ColAdd(v, ColMul(normal, r));
        hit = CollisionAccepts(query, point, normal, e, int32_t(i));
        if (hit) {
          CollisionWriteResult(query, point, normal);
          CollisionShapeHit(query, e, int32_t(i));
        }
      }
      break;
    }
    default:
      return false;
  }
  if (hit) {
    // The result starts in this entry's frame; the walk composes the frames
    // above it.
    query.hitMatrix.SetIdentity();
    query.hitTranslation[0] = query.hitTranslation[1] = query.hitTranslation[2] = 0;
  }
  return hit;
}

// ---- sweep

bool S3DCollision::SweepSphere(const S3DVector& start, const S3DVector& end, float radius,
                               S3DCollisionQuery& query) {
  // nearestDistance is both input and output: hits beyond the value it comes in with are ignored,
  // and it leaves with the distance found. A nested sweep relies on this to carry the outer limit
  // inward.
  if (m_pRoot == nullptr) {
    return false;
  }
  S3DVector d;
  end.Subtract(d, start);
  const double length = d.Length();
  // Too short a sweep has no usable direction, and dividing by its length would spoil dir.
  if (!(length > 1e-8)) {
    return false;
  }
  const S3DVector dir{d.x / length, d.y / length, d.z / length};
  bool hit = false;
  SweepNode(m_pRoot, start, dir, length, radius, query, hit);
  if (!hit) {
    return false;
  }
  // The world point is taken from the sweep itself, in double, and not carried out through the
  // frames. It is where the moving sphere's centre stands at the hit, not the spot touched on the
  // surface.
  const double nd = query.nearestDistance;
  query.worldPoint[0] = float(start.x + dir.x * nd);
  query.worldPoint[1] = float(start.y + dir.y * nd);
  query.worldPoint[2] = float(start.z + dir.z * nd);
  const ColVec n = ColUnit(ColLoad(query.worldNormal));
  ColStore(query.worldNormal, n);
  const ColVec u{float(dir.x), float(dir.y), float(dir.z)};
  // Mirrors the direction at the surface: u = (0.6, −0.8, 0) on n = (0, 1, 0) gives u · n = −0.8
  // and a reflection of (0.6, 0.8, 0). It needs n at length 1, hence the normalising first.
  ColStore(query.reflection, ColSub(u, ColMul(n, 2 * ColDot(n, u))));
  query.hitId = query.hitEntry->id;
  query.hitAddition = query.innerEntry != nullptr ? query.innerEntry->additionNumber : query.hitEntry->additionNumber;
  return true;
}

// Unlike the overlap walk this one does not stop at a hit. Each hit shortens nearestDistance,
// which prunes later nodes and lets only hits at least as near replace the result.
void S3DCollision::SweepNode(const S3DCollisionNode* root, const S3DVector& start, const S3DVector& dir,
                             double length, float radius, S3DCollisionQuery& query, bool& hit) {
  const S3DVector end{start.x + dir.x * length, start.y + dir.y * length, start.z + dir.z * length};
  CollisionNodeStack stack;
  stack.Push(root);
  while (const S3DCollisionNode* node = stack.Pop()) {
    if (node != root) {
      // Tested when taken, so that hits found meanwhile prune it.
      const S3DVector c{node->centre[0] - start.x, node->centre[1] - start.y, node->centre[2] - start.z};
      // k is the centre's distance along the sweep and |c|² − k² its squared distance from the
      // line, so dir must have length 1. For c = (3, 4, 0) along x that is 25 − 9 = 16, and the
      // radii must add up to at least 4.
      const double k = c.DotProduct(dir);
      const double q = radius + node->radius;
      if (k > query.nearestDistance + q || k < -q || c.DotProduct(c) - k * k > q * q) {
        continue;
      }
    }
    S3DCollisionEntry* e = node->entry;
    if (e != nullptr && !query.IsExcluded(e) && SweepEntry(e, start, end, length, radius, query)) {
      hit = true;
    }
    for (int i = 1; i >= 0; --i) {
      if (node->child[i] != nullptr) {
        stack.Push(node->child[i]);
      }
    }
  }
}

// Sweeps one entry in its own frame. Distances change with the scale, so nearestDistance is
// converted to local units on the way in and back on a hit. For length 10, j = 20 and a limit of
// 8, the local limit is 16, and a local hit at 6 comes back as 3.
bool S3DCollision::SweepEntry(S3DCollisionEntry* e, const S3DVector& start, const S3DVector& end, double length,
                              float radius, S3DCollisionQuery& query) {
  const ColVec s = CollisionToLocal(e, start);
  const ColVec t = CollisionToLocal(e, end);
  const float j = ColLen(ColSub(t, s));
  if (!(j > 0)) {
    return false;
  }
  const float saved = query.nearestDistance;
  const float toLocal = float(j / length);
  query.nearestDistance = saved * toLocal;
  const float rho = radius * e->scale;
  const float reach = rho + e->localSphere[3];
  const ColVec c = ColSub(ColLoad(e->localSphere), s);
  const float k = ColDot(c, ColSub(t, s)) / j;
  // The node test again, now for the entry's local sphere. On a miss the saved limit is put back
  // as it was, since converting it back could change it by rounding.
  if (k > query.nearestDistance + reach || k < -reach || ColDot(c, c) - k * k > reach * reach ||
      !SweepEntryLocal(e, s, rho, t, query)) {
    query.nearestDistance = saved;
    return false;
  }
  ColStore(query.worldNormal, CollisionNormalToParent(e, ColLoad(query.worldNormal)));
  query.nearestDistance = float(query.nearestDistance * (length / j));
  const ColVec position{float(e->position[0]), float(e->position[1]), float(e->position[2])};
  // A plain shape's frame is the entry's own. A nested hit already carries the transform from
  // inside, which is extended here by this entry's.
  if (e->kind != collisionNested) {
    query.hitMatrix = e->matrix;
    ColStore(query.hitTranslation, position);
    return true;
  }
  ColStore(query.hitTranslation, ColAdd(ColApply(e->matrix, ColLoad(query.hitTranslation)), position));
  query.hitMatrix = ColProduct(e->matrix, query.hitMatrix);
  return true;
}

bool S3DCollision::SweepEntryLocal(S3DCollisionEntry* e, const ColVec& s, float rho, const ColVec& end,
                                   S3DCollisionQuery& query) {
  const ColVec d = ColSub(end, s);
  const float t = ColLen(d);
  const ColVec u = t > 0 ? ColMul(d, 1.0f / t) : d;
  const float r = rho + e->margin;
  switch (e->kind) {
    case collisionMesh:
      return SweepTriangles(e, s, rho, end, query);
    case collisionNested: {
      S3DCollisionQuery::ChainNode link;
      if (!EnterNested(query, link, e)) {
        return false;
      }
      const S3DVector from = CollisionToDouble(s);
      // The nested sweep stops at the nearest hit so far, since nothing beyond could win. Its
      // frame is this entry's frame and u has length 1, so nearestDistance needs no conversion
      // across the call.
      const double nd = query.nearestDistance;
      const S3DVector to{from.x + u.x * nd, from.y + u.y * nd, from.z + u.z * nd};
      const bool hit = e->nestedCollider->SweepSphere(from, to, rho, query);
      query.chain = link.next;
      if (hit) {
        query.hitEntry = e;
        query.hitId = e->id;
      }
      return hit;
    }
    case collisionSphere:
      return t > 1e-8f && CollisionSweepSphere(query, e, s, u, ColLoad(e->localSphere), rho + e->localSphere[3], t);
    case collisionBox:
      return CollisionSweepBox(query, e, s, end, rho);
    case collisionSegmentList:
    case collisionSegmentStrip: {
      if (!(t > 1e-8f)) {
        return false;
      }
      bool any = false;
      const uint32_t n = CollisionElements(e);
      for (uint32_t i = 0; i < n; ++i) {
        ColVec a, b;
        CollisionSegment(e, i, a, b);
        if (CollisionSweepSegment(query, e, s, u, a, b, r, t)) {
          // The sphere tests underneath have just written element 0, so the index has to be set
          // after them. All segments are tried, as a later one may be nearer.
          query.element = int32_t(i);
          any = true;
        }
      }
      return any;
    }
    case collisionPointList: {
      if (!(t > 1e-8f)) {
        return false;
      }
      bool any = false;
      const uint32_t n = CollisionElements(e);
      const auto* list = static_cast<const S3DRenderMesh*>(e->primitiveList);
      for (uint32_t i = 0; i < n; ++i) {
        if (CollisionSweepSphere(query, e, s, u, CollisionListVertex(list, i), r, t)) {
          query.element = int32_t(i);
          any = true;
        }
      }
      return any;
    }
    default:
      return false;
  }
}

// ---- what filters read

S3DFloatVector S3DCollision::TransformNormal(const S3DFloatVector& n, const S3DFloatMatrix& m) {
  // Builds two tangents square to n, moves them by the matrix and takes their cross product, which
  // stays square to the surface under uneven scaling. With x doubled, n = (0.6, 0.8, 0) becomes
  // about (0.35, 0.94, 0), while m · n would lean towards x instead.
  const float h = std::sqrt(n.x * n.x + n.z * n.z);
  const float g = ColLen(n);
  // A normal along y has no x or z part to build a tangent from, so the x axis is used. The order
  // t1 × t2 gives back n under the identity matrix.
  const ColVec t1 = h > 1e-10f ? ColVec{n.z / h, 0, -n.x / h} : ColVec{1, 0, 0};
  ColVec t2{0, 1, 0};
  if (g > 1e-10f) {
    t2 = h > 1e-10f ? ColVec{-(n.x / h) * (n.y / g), h / g, -(n.z / h) * (n.y / g)} : ColVec{0, h / g, -n.y / g};
  }
  return ColUnit(ColCross(ColApply(m, t1), ColApply(m, t2)));
}

// Composes from the given entry outward along the query's chain. It is meant to run while the
// chain is linked, as in a filter call, because each nested test unlinks its entry when it
// returns. The tag, id and entry are overwritten at each step and end as the outermost ones. A
// null entry gives the identity and null fields.
void S3DCollision::ComposeWorldTransform(S3DCollisionWorldTransform& out, const S3DCollisionQuery& query,
                                         const S3DCollisionEntry* entry) {
  out.matrix.SetIdentity();
  out.translation[0] = out.translation[1] = out.translation[2] = 0;
  out.ownerTag = nullptr;
  out.id = 0;
  out.entry = nullptr;
  const S3DCollisionQuery::ChainNode* c = query.chain;
  for (const S3DCollisionEntry* e = entry; e != nullptr;) {
    S3DFloatMatrix m;
    float t[3];
    bool identity;
    CollisionEntryTransform(e, m, t, identity);
    ColStore(out.translation, ColAdd(ColApply(m, ColLoad(out.translation)), ColLoad(t)));
    out.matrix = ColProduct(m, out.matrix);
    out.ownerTag = e->ownerTag;
    out.id = e->id;
    out.entry = const_cast<S3DCollisionEntry*>(e);
    if (c == nullptr) {
      break;
    }
    // The next step outward is the entry holding the collider just left. Its transform goes on the
    // left of what is there: translations of 1 inside and 10 outside, without rotation, add up to
    // 11.
    e = c->entry;
    c = c->next;
  }
}

int S3DCollisionQuery::GetTriangleCoordinates() {
  // A return of 1 means the last hit has no triangle, as with the shape kinds, and the coordinates
  // are left as they were; 0 means they are filled in.
  if (hitTriangle == nullptr) {
    return 1;
  }
  const auto* block = static_cast<const float*>(hitTriangle);
  // The lane that holds the triangle: triangles are stored in their own
  // order, and the element is the list's index.
  unsigned lane = unsigned(element) & 3;
  if (innerEntry != nullptr && innerEntry->triangleOrder != nullptr) {
    const auto* blocks = static_cast<const float*>(innerEntry->triangleBlocks);
    // The block's index times four is the stored position of its first lane: block 3 holds
    // positions 12 to 15 of triangleOrder.
    const size_t first = size_t(block - blocks) / S3DCollision::kBlockFloats * 4;
    for (unsigned l = 0; l < 4; ++l) {
      lane = innerEntry->triangleOrder[first + l] == uint32_t(element) ? l : lane;
    }
  }
  const int32_t r = CollisionBlockRotation(block, lane);
  const ColVec stored[3] = {CollisionBlockVector(block, S3DCollision::attrA, lane), CollisionBlockVector(block, S3DCollision::attrB, lane),
                       CollisionBlockVector(block, S3DCollision::attrC, lane)};
  // Stored a, b, c are list vertices r, r + 1, r + 2: list vertex i is
  // stored vertex (i − r) mod 3.
  ColVec p[3];
  for (int i = 0; i < 3; ++i) {
    // The remainder of a negative number is negative in C++, hence the added 3. For r = 2 and i =
    // 0, −2 becomes 1, and stored vertex 1 is list vertex (2 + 1) mod 3 = 0.
    p[i] = stored[((i - r) % 3 + 3) % 3];
  }
  const ColVec e1 = ColSub(p[1], p[0]), e2 = ColSub(p[2], p[0]), w = ColSub(ColLoad(localPoint), p[0]);
  ColVec n = ColCross(e1, e2);
  const float n2 = ColDot(n, n);
  if (n2 >= 1e-8f) {
    n = ColMul(n, 1.0f / n2);
  }
  // The results are the weights of list vertices 1 and 2; vertex 0 has what is left to 1. For (0,
  // 0, 0), (2, 0, 0), (0, 2, 0) and the point (1, 0.5, 0) they are 0.5 and 0.25, leaving 0.25.
  // Dividing n by its squared length above is what makes them fractions.
  triangleCoordinates[0] = ColDot(ColCross(w, e2), n);
  triangleCoordinates[1] = ColDot(ColCross(e1, w), n);
  return 0;
}

}  // namespace ZorvikGL
