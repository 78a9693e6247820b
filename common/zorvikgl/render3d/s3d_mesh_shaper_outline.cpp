// Triangulation of one closed outline by ear cutting: near-duplicate
// vertices merged first, each pass starting at the vertex farthest from the
// centroid of what is left (a hull vertex), and after each first ear a
// zigzag strip that alternates between the two sides of the cut.
//
// Arithmetic: coordinates, differences, cross and dot products in floats;
// lengths are double square roots of float sums, unit vectors multiply by a
// reciprocal formed in double. Ear tests run four points at a time with the
// same single-precision operations, so they decide exactly as one at a time.
#include <xmmintrin.h>

#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace ZorvikGL {

namespace s3d_outline_detail {

using namespace s3d_float_ops;

using FV = S3DFloatVector;
using LINK = S3DMeshShaper::OUTLINE_LINK;

FV At(const S3DVertexPosition* vertices, int32_t i) {
  const S3DVertexPosition& p = vertices[i];
  return {p.x, p.y, p.z};
}
float Length(const FV& v) { return float(v.Length()); }

// Normalises v as S3DFloatVector::Normalize does and returns its former
// length as a float, taking the root once.
float UnitInPlace(FV& v) {
  const double length = v.Length();
  if (length > 0.0) {
    const float f = float(1.0 / length);
    v = {v.x * f, v.y * f, v.z * f};
  }
  return float(length);
}

// (P[prev] − P[v]) × (P[next] − P[v]) with the given neighbours.
FV VertexCross(const S3DVertexPosition* vertices, int32_t prev, int32_t v, int32_t next) {
  const FV p = At(vertices, v);
  return Cross(Minus(At(vertices, prev), p), Minus(At(vertices, next), p));
}

FV CurrentCross(const LINK* links, const S3DVertexPosition* vertices, int32_t v) {
  return VertexCross(vertices, links[v].previous, v, links[v].next);
}

void Unlink(LINK* links, int32_t v) {
  const int32_t p = links[v].previous, q = links[v].next;
  links[p].next = q;
  links[q].previous = p;
  links[v].previous = -1;
}

// The sum of the unit vertex crosses over the input ring. It weighs every
// vertex alike, so an outline with as many reflex as convex vertices (or
// more) gets one that is near zero or points the wrong way, and every
// convexity test would then be misjudged: such outlines take the
// area-weighted (Newell) normal of the same vertices instead.
FV OutlineNormal(const S3DVertexPosition* vertices, int32_t n) {
  FV sum = {0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    FV c = VertexCross(vertices, i == 0 ? n - 1 : i - 1, i, i + 1 == n ? 0 : i + 1);
    c.Normalize();
    sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
  }
  // Newell's normal points towards a viewer who sees the outline run
  // counter-clockwise; the vertex crosses point away from that viewer.
  FV newell = {0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const FV a = At(vertices, i), b = At(vertices, i + 1 == n ? 0 : i + 1);
    newell.x -= (a.y - b.y) * (a.z + b.z);
    newell.y -= (a.z - b.z) * (a.x + b.x);
    newell.z -= (a.x - b.x) * (a.y + b.y);
  }
  const double agreement = sum.DotProduct(newell) / (newell.Length() + 1e-30);
  return sum.Length() >= 1e-3 && agreement > 0 ? sum : newell;
}

// 0.001 × the diagonal of the vertices' bounding box.
float MergeTolerance(const S3DVertexPosition* vertices, int32_t n) {
  S3DVertexPosition hi, lo;
  S3DRenderBuffer::CalcVertexArrayBounds(vertices, unsigned(n), hi, lo);
  return float(0.001 * double(Length(Minus(XYZ(hi), XYZ(lo)))));
}

// Merges runs of vertices closer than eps (or equal, for an outline without
// extent) onto their first kept vertex; returns how many remain.
int32_t MergeNearVertices(LINK* links, const S3DVertexPosition* vertices, int32_t n, float eps) {
  int32_t remaining = n;
  for (int32_t i = 0; i < n && remaining > 0; ++i) {
    const float d = Length(Minus(At(vertices, i), At(vertices, links[i].previous)));
    if (d < eps || d == 0) {
      Unlink(links, i);
      --remaining;
    }
  }
  return remaining;
}

// The remaining vertex farthest from the centroid of the remaining ones
// (ties to the lowest index). Distances are float roots of float sums of
// squares, a non-decreasing function of the sum: a root is taken only for a
// sum above the one of the vertex that leads so far. Slots that left the
// ring add +0 to the sums (which start at +0, so nothing changes) and have
// a sum of squares below any, so the loops need no branch on them.
int32_t FarVertex(const LINK* links, const S3DVertexPosition* vertices, int32_t n, int32_t remaining) {
  float sx = 0, sy = 0, sz = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool in = links[i].previous != -1;
    sx += in ? vertices[i].x : 0.0f;
    sy += in ? vertices[i].y : 0.0f;
    sz += in ? vertices[i].z : 0.0f;
  }
  const float inverse = float(1.0 / remaining);
  const FV centroid = {sx * inverse, sy * inverse, sz * inverse};
  int32_t far = -1;
  float best = -1, bestSquares = -1;
  for (int32_t i = 0; i < n; ++i) {
    const FV d = Minus(At(vertices, i), centroid);
    const float squares = links[i].previous != -1 ? d.DotProduct(d) : -2.0f;
    if (!(squares > bestSquares)) continue;
    const float length = float(std::sqrt(double(squares)));
    if (length > best) {
      best = length;
      bestSquares = squares;
      far = i;
    }
  }
  return far;
}

// The tests of one ear against four points at once, lane by lane the same
// single-precision operations in the same order as one point at a time: a
// point blocks the ear when it lies strictly inside it (seen along the
// orientation) or within eps of the inner part of one of its edges.
class EarTest {
 public:
  EarTest(const FV& Pv, const FV& Pp, const FV& Pq, const FV& orientation, float eps) {
    const FV corners[3] = {Pv, Pp, Pq};
    for (int e = 0; e < 3; ++e) {
      // Edge 1 runs from P[v] to P[p], edge 2 from P[p] to P[q], edge 3
      // from P[q] to P[v].
      FV u = Minus(corners[(e + 1) % 3], corners[e]);
      const float length = UnitInPlace(u);
      m_u[e][0] = _mm_set1_ps(u.x);
      m_u[e][1] = _mm_set1_ps(u.y);
      m_u[e][2] = _mm_set1_ps(u.z);
      m_upper[e] = _mm_set1_ps(length - eps);
    }
    m_v = Broadcast(Pv);
    m_p = Broadcast(Pp);
    m_q = Broadcast(Pq);
    m_o = Broadcast(orientation);
    m_eps = _mm_set1_ps(eps);
    m_eps2 = _mm_set1_ps(eps * eps);
  }

  bool AnyBlocks(__m128 x, __m128 y, __m128 z) const {
    const Lanes A = Difference(m_p, x, y, z), B = Difference(m_q, x, y, z), D = Difference(m_v, x, y, z);
    const __m128 zero = _mm_setzero_ps();
    __m128 blocked = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(Triple(A, B), zero), _mm_cmpgt_ps(Triple(B, D), zero)),
                                _mm_cmpgt_ps(Triple(D, A), zero));
    // The point's offset along edge e from its start S is (P[k] − S) · u,
    // the negated dot product of S − P[k] (negation is exact).
    blocked = _mm_or_ps(blocked, NearEdge(0, D));
    blocked = _mm_or_ps(blocked, NearEdge(1, A));
    blocked = _mm_or_ps(blocked, NearEdge(2, B));
    return _mm_movemask_ps(blocked) != 0;
  }

 private:
  // Three vectors of four lanes (x, y and z of four points). A plain array:
  // a template argument would drop the vector type's alignment.
  struct Lanes {
    __m128 lane[3];
    __m128& operator[](size_t i) { return lane[i]; }
    const __m128& operator[](size_t i) const { return lane[i]; }
  };

  static Lanes Broadcast(const FV& v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }
  static Lanes Difference(const Lanes& corner, __m128 x, __m128 y, __m128 z) {
    return {_mm_sub_ps(corner[0], x), _mm_sub_ps(corner[1], y), _mm_sub_ps(corner[2], z)};
  }
  static __m128 Dot(const Lanes& a, const Lanes& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
  }
  // (a × b) · orientation.
  __m128 Triple(const Lanes& a, const Lanes& b) const {
    const Lanes cross = {_mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1])),
                         _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2])),
                         _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]))};
    return Dot(cross, m_o);
  }
  // toStart: the edge's start minus the point.
  __m128 NearEdge(int e, const Lanes& toStart) const {
    const __m128 s = _mm_xor_ps(Dot(toStart, m_u[e]), _mm_set1_ps(-0.0f));
    const __m128 squared = _mm_sub_ps(Dot(toStart, toStart), _mm_mul_ps(s, s));
    return _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(s, m_eps), _mm_cmplt_ps(s, m_upper[e])),
                      _mm_cmplt_ps(squared, m_eps2));
  }

  Lanes m_u[3];
  __m128 m_upper[3];
  Lanes m_v, m_p, m_q, m_o;
  __m128 m_eps, m_eps2;
};

// Ring vertices gathered for one batch of ear tests.
constexpr unsigned kEarChunk = 64;

void AppendTriangle(SSystem::SArray<uint32_t>& out, int32_t a, int32_t b, int32_t c) {
  out.Add(uint32_t(a));
  out.Add(uint32_t(b));
  out.Add(uint32_t(c));
}

}  // namespace s3d_outline_detail

using namespace s3d_outline_detail;

bool S3DMeshShaper::IsEarBlocked(int32_t v, const OUTLINE_LINK* links, const float c[3],
                                 const S3DVertexPosition* vertices, float eps) {
  const int32_t p = links[v].previous, q = links[v].next;
  const EarTest test(At(vertices, v), At(vertices, p), At(vertices, q), FromArray(c), eps);
  // The ring's other vertices, gathered a chunk at a time and tested four
  // at once; a chunk is padded with copies of its last vertex.
  alignas(16) float xs[kEarChunk], ys[kEarChunk], zs[kEarChunk];
  int32_t k = links[q].next;
  while (k != p) {
    unsigned m = 0;
    for (; m < kEarChunk && k != p; ++m, k = links[k].next) {
      xs[m] = vertices[k].x;
      ys[m] = vertices[k].y;
      zs[m] = vertices[k].z;
    }
    for (unsigned pad = m; pad % 4 != 0; ++pad) {
      xs[pad] = xs[m - 1];
      ys[pad] = ys[m - 1];
      zs[pad] = zs[m - 1];
    }
    for (unsigned i = 0; i < m; i += 4) {
      if (test.AnyBlocks(_mm_load_ps(xs + i), _mm_load_ps(ys + i), _mm_load_ps(zs + i))) {
        return true;
      }
    }
  }
  return false;
}

int32_t S3DMeshShaper::FindOutlineEar(int32_t fallback, int32_t stop, int32_t start, const OUTLINE_LINK* links,
                                      const float normal[3], const S3DVertexPosition* vertices, float eps) {
  const FV N = {normal[0], normal[1], normal[2]};
  for (int32_t r = links[start].next; r != stop; r = links[r].next) {
    const FV c = CurrentCross(links, vertices, r);
    if (N.DotProduct(c) >= 0 && !IsEarBlocked(r, links, &c.x, vertices, eps)) {
      return r;
    }
  }
  return fallback;
}

unsigned S3DMeshShaper::TriangulateOutline(SSystem::SArray<uint32_t>& out, SSystem::SArray<int32_t>& linkArray,
                                           const S3DVertexPosition* vertices, unsigned count) {
  if (count < 3 || count > SSystem::kMaxPrimitiveVertices) {
    return 0;
  }
  const int32_t n = int32_t(count);
  if (linkArray.GetLength() < 2 * count) {
    linkArray.SetLength(2 * count);
  }
  OUTLINE_LINK* links = reinterpret_cast<OUTLINE_LINK*>(linkArray.GetData());
  for (int32_t i = 0; i < n; ++i) {
    links[i] = {i == 0 ? n - 1 : i - 1, i + 1 == n ? 0 : i + 1};
  }
  const FV N = OutlineNormal(vertices, n);
  const float eps = MergeTolerance(vertices, n);
  int32_t remaining = MergeNearVertices(links, vertices, n, eps);
  if (remaining < 3) {
    return 0;
  }
  auto convex = [&](int32_t v, FV& c) {
    c = CurrentCross(links, vertices, v);
    return N.DotProduct(c) >= 0;
  };
  auto blocked = [&](int32_t v, const FV& c) { return IsEarBlocked(v, links, &c.x, vertices, eps); };
  while (remaining > 2) {
    const int32_t F = FarVertex(links, vertices, n, remaining);
    const int32_t next = links[F].next, prev = links[F].previous;
    FV cF, c;
    int32_t E;
    if (!convex(F, cF)) {
      E = FindOutlineEar(F, prev, next, links, &N.x, vertices, eps);
    } else if (!blocked(F, cF)) {
      E = F;
    } else if (convex(next, c) && !blocked(next, cF)) {
      E = next;
    } else if (convex(prev, c) && !blocked(prev, cF)) {
      E = prev;
    } else {
      E = FindOutlineEar(F, prev, next, links, &N.x, vertices, eps);
    }
    int32_t v = links[E].next, s = links[E].previous;
    AppendTriangle(out, E, v, s);
    Unlink(links, E);
    if (--remaining <= 2) break;
    while (links[v].previous != -1) {
      if (blocked(v, CurrentCross(links, vertices, v))) {
        v = s;
        s = -1;
        if (v == -1) break;
        continue;
      }
      const int32_t vNext = links[v].next, vPrev = links[v].previous;
      if (convex(v, c)) {
        AppendTriangle(out, v, vNext, vPrev);
      } else {
        AppendTriangle(out, v, vPrev, vNext);
      }
      Unlink(links, v);
      if (--remaining <= 2) break;
      v = s;
      s = vNext;
      if (v == -1) break;
    }
  }
  return out.GetLength();
}

}  // namespace ZorvikGL
