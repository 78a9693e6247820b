// Triangulation of one closed outline by ear cutting: near-duplicate
// vertices merged first, each pass starting at the vertex farthest from the
// centroid of what is left (a hull vertex), and after each first ear a
// zigzag strip that alternates between the two sides of the cut.
//
// Arithmetic: coordinates, differences, cross and dot products in floats;
// lengths are double square roots of float sums, unit vectors multiply by a
// reciprocal formed in double.
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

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
  FV lo = At(vertices, 0), hi = lo;
  for (int32_t i = 1; i < n; ++i) {
    const FV p = At(vertices, i);
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  return float(0.001 * double(Length(Minus(hi, lo))));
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
// (ties to the lowest index).
int32_t FarVertex(const LINK* links, const S3DVertexPosition* vertices, int32_t n, int32_t remaining) {
  FV sum = {0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    if (links[i].previous != -1) {
      const FV p = At(vertices, i);
      sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
  }
  const float inverse = float(1.0 / remaining);
  const FV centroid = {sum.x * inverse, sum.y * inverse, sum.z * inverse};
  int32_t far = -1;
  float best = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (links[i].previous == -1) continue;
    const float d = Length(Minus(At(vertices, i), centroid));
    if (d > best) {
      best = d;
      far = i;
    }
  }
  return far;
}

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
  const FV Pv = At(vertices, v), Pp = At(vertices, p), Pq = At(vertices, q);
  const FV orientation = {c[0], c[1], c[2]};
  FV u1 = Minus(Pp, Pv), u2 = Minus(Pq, Pp), u3 = Minus(Pv, Pq);
  const float L1 = Length(u1), L2 = Length(u2), L3 = Length(u3);
  u1.Normalize();
  u2.Normalize();
  u3.Normalize();
  const float eps2 = eps * eps;
  auto nearEdge = [eps, eps2](float s, float squared, float length) {
    return s > eps && s < length - eps && squared - s * s < eps2;
  };
  for (int32_t k = links[q].next; k != p; k = links[k].next) {
    const FV Pk = At(vertices, k);
    const FV A = Minus(Pp, Pk), B = Minus(Pq, Pk), D = Minus(Pv, Pk);
    if (Cross(A, B).DotProduct(orientation) > 0 && Cross(B, D).DotProduct(orientation) > 0 &&
        Cross(D, A).DotProduct(orientation) > 0) {
      return true;
    }
    if (nearEdge(Minus(Pk, Pv).DotProduct(u1), D.DotProduct(D), L1) ||
        nearEdge(Minus(Pk, Pp).DotProduct(u2), A.DotProduct(A), L2) ||
        nearEdge(Minus(Pk, Pq).DotProduct(u3), B.DotProduct(B), L3)) {
      return true;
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
