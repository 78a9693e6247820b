// ZorvikGL::S3DCollision: the triangle tests of mesh entries, in the entry's
// local frame. Contact and sweep come twice: a plain path and a four-wide
// SSE path, chosen through the CPU features. The SSE path repeats the plain
// arithmetic lane by lane in the same order, visits groups and triangles in
// the same order and handles candidates in lane order, so both paths give
// the same answers bit for bit; a filter's 2 ends the entry's test on both.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_math.h"

namespace ZorvikGL {

using namespace s3d_collision_math;

namespace {

using CollisionBlock = S3DCollision;

bool CollisionUseSse() { return (SSystem::g_cpuFeatures & SSystem::CPU_FEATURE_SSE) != 0; }

// The corner test at both ends of the longest edge: p lies inside the
// triangle widened by about m beyond each edge.
bool CollisionInsideCorners(const float* block, unsigned l, const ColVec& p, float m) {
  const ColVec a = CollisionBlockVector(block, CollisionBlock::attrA, l);
  const ColVec b = CollisionBlockVector(block, CollisionBlock::attrB, l);
  const ColVec c = CollisionBlockVector(block, CollisionBlock::attrC, l);
  const float ab = CollisionBlockAt(block, CollisionBlock::attrAB, l);
  const float ac = CollisionBlockAt(block, CollisionBlock::attrAC, l);
  const float bc = CollisionBlockAt(block, CollisionBlock::attrBC, l);
  const ColVec pb = ColSub(p, b);
  float w = std::sqrt(ColDot(pb, pb)) * CollisionBlockAt(block, CollisionBlock::attrCosB, l) - m * CollisionBlockAt(block, CollisionBlock::attrSinB, l);
  if (ab * w > ColDot(ColSub(a, b), pb) || bc * w > ColDot(ColSub(c, b), pb)) {
    return false;
  }
  const ColVec pc = ColSub(p, c);
  w = std::sqrt(ColDot(pc, pc)) * CollisionBlockAt(block, CollisionBlock::attrCosC, l) - m * CollisionBlockAt(block, CollisionBlock::attrSinC, l);
  return !(ac * w > ColDot(ColSub(a, c), pc) || bc * w > ColDot(ColSub(b, c), pc));
}

// The same for four lanes: a mask of the lanes inside.
int CollisionInsideCorners4(const float* block, __m128 px, __m128 py, __m128 pz, __m128 m) {
  auto at = [block](unsigned k) { return _mm_load_ps(block + k * 4); };
  auto dot = [](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
  };
  const __m128 ax = at(0), ay = at(1), az = at(2), bx = at(3), by = at(4), bz = at(5);
  const __m128 cx = at(6), cy = at(7), cz = at(8);
  const __m128 ab = at(CollisionBlock::attrAB), ac = at(CollisionBlock::attrAC), bc = at(CollisionBlock::attrBC);
  __m128 dx = _mm_sub_ps(px, bx), dy = _mm_sub_ps(py, by), dz = _mm_sub_ps(pz, bz);
  __m128 w = _mm_sub_ps(_mm_mul_ps(_mm_sqrt_ps(dot(dx, dy, dz, dx, dy, dz)), at(CollisionBlock::attrCosB)),
                        _mm_mul_ps(m, at(CollisionBlock::attrSinB)));
  __m128 out = _mm_or_ps(
      _mm_cmpgt_ps(_mm_mul_ps(ab, w), dot(_mm_sub_ps(ax, bx), _mm_sub_ps(ay, by), _mm_sub_ps(az, bz), dx, dy, dz)),
      _mm_cmpgt_ps(_mm_mul_ps(bc, w), dot(_mm_sub_ps(cx, bx), _mm_sub_ps(cy, by), _mm_sub_ps(cz, bz), dx, dy, dz)));
  dx = _mm_sub_ps(px, cx), dy = _mm_sub_ps(py, cy), dz = _mm_sub_ps(pz, cz);
  w = _mm_sub_ps(_mm_mul_ps(_mm_sqrt_ps(dot(dx, dy, dz, dx, dy, dz)), at(CollisionBlock::attrCosC)),
                 _mm_mul_ps(m, at(CollisionBlock::attrSinC)));
  out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_mul_ps(ac, w), dot(_mm_sub_ps(ax, cx), _mm_sub_ps(ay, cy),
                                                            _mm_sub_ps(az, cz), dx, dy, dz)));
  out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_mul_ps(bc, w), dot(_mm_sub_ps(bx, cx), _mm_sub_ps(by, cy),
                                                            _mm_sub_ps(bz, cz), dx, dy, dz)));
  return ~_mm_movemask_ps(out) & 15;
}

// The lanes of block b (triangles 4b to 4b + 3) that lie in [first, end).
int CollisionLanes(uint32_t b, uint32_t first, uint32_t end) {
  int mask = 0;
  for (unsigned l = 0; l < 4; ++l) {
    const uint32_t t = b * 4 + l;
    mask |= (t >= first && t < end) ? 1 << l : 0;
  }
  return mask;
}

// Group g's sphere.
void CollisionGroupSphere(const S3DCollisionEntry* e, uint32_t g, ColVec& centre, float& radius) {
  const float* s = e->groupSpheres + (g >> 2) * CollisionBlock::kSphereBlockFloats;
  const unsigned l = g & 3;
  centre = {s[l], s[4 + l], s[8 + l]};
  radius = s[12 + l];
}

// Records an accepted triangle t of block (the point, the triangle's normal).
void CollisionTriangleHit(S3DCollisionQuery& q, S3DCollisionEntry* e, const float* block, uint32_t t, const ColVec& p) {
  const ColVec n = CollisionBlockVector(block, CollisionBlock::attrNormal, t & 3);
  ColStore(q.localPoint, p);
  ColStore(q.worldPoint, p);
  ColStore(q.localNormal, n);
  ColStore(q.worldNormal, n);
  q.element = int32_t(e->triangleOrder[t]);
  q.hitEntry = q.innerEntry = e;
  q.hitTriangle = const_cast<float*>(block);
}

int32_t CollisionFilter(S3DCollisionQuery& q, const ColVec& p, const ColVec& n, S3DCollisionEntry* e, uint32_t t) {
  if (q.filter == nullptr) {
    return S3DCollisionQuery::filterAccept;
  }
  const float point[3] = {p.x, p.y, p.z};
  const float normal[3] = {n.x, n.y, n.z};
  return q.filter(&q, point, normal, e, int32_t(t));
}

// What a candidate's filter answer does to a test: accept it, go on, or end
// the entry's test.
enum class CollisionVerdict { accept, next, stop };

CollisionVerdict CollisionJudge(S3DCollisionQuery& q, const ColVec& p, S3DCollisionEntry* e, const float* block, uint32_t t) {
  const int32_t answer =
      CollisionFilter(q, p, CollisionBlockVector(block, CollisionBlock::attrNormal, t & 3), e, e->triangleOrder[t]);
  if (answer == S3DCollisionQuery::filterAccept) {
    return CollisionVerdict::accept;
  }
  return answer == S3DCollisionQuery::filterRejectEntry ? CollisionVerdict::stop : CollisionVerdict::next;
}

// ---- contact

// Plain test of triangle t: the foot of p in its plane when in contact.
bool CollisionContactOne(const float* block, unsigned l, const ColVec& p, float rho, float m, ColVec& foot) {
  const ColVec n = CollisionBlockVector(block, CollisionBlock::attrNormal, l);
  const float d = ColDot(ColSub(p, CollisionBlockVector(block, CollisionBlock::attrA, l)), n);
  if (!(std::fabs(d) <= rho)) {
    return false;
  }
  foot = ColSub(p, ColMul(n, d));
  return CollisionInsideCorners(block, l, foot, m);
}

// Lanes of a block in contact, with their feet.
int CollisionContactFour(const float* block, const ColVec& p, float rho, float m, ColVec feet[4]) {
  const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
  const __m128 nx = _mm_load_ps(block + 36), ny = _mm_load_ps(block + 40), nz = _mm_load_ps(block + 44);
  const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, _mm_load_ps(block)), nx),
                                         _mm_mul_ps(_mm_sub_ps(py, _mm_load_ps(block + 4)), ny)),
                              _mm_mul_ps(_mm_sub_ps(pz, _mm_load_ps(block + 8)), nz));
  const __m128 absD = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
  const int near = _mm_movemask_ps(_mm_cmple_ps(absD, _mm_set1_ps(rho)));
  if (near == 0) {
    return 0;
  }
  const __m128 fx = _mm_sub_ps(px, _mm_mul_ps(nx, d));
  const __m128 fy = _mm_sub_ps(py, _mm_mul_ps(ny, d));
  const __m128 fz = _mm_sub_ps(pz, _mm_mul_ps(nz, d));
  alignas(16) float x[4], y[4], z[4];
  _mm_store_ps(x, fx);
  _mm_store_ps(y, fy);
  _mm_store_ps(z, fz);
  for (int l = 0; l < 4; ++l) {
    feet[l] = {x[l], y[l], z[l]};
  }
  return near & CollisionInsideCorners4(block, fx, fy, fz, _mm_set1_ps(m));
}

// Groups whose sphere reaches p: bit g of the result for group 4s + g.
int CollisionGroupsNear(const S3DCollisionEntry* e, uint32_t s, const ColVec& p, float rho, bool sse) {
  const float* sp = e->groupSpheres + s * CollisionBlock::kSphereBlockFloats;
  if (sse) {
    const __m128 dx = _mm_sub_ps(_mm_set1_ps(p.x), _mm_load_ps(sp));
    const __m128 dy = _mm_sub_ps(_mm_set1_ps(p.y), _mm_load_ps(sp + 4));
    const __m128 dz = _mm_sub_ps(_mm_set1_ps(p.z), _mm_load_ps(sp + 8));
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 r = _mm_add_ps(_mm_set1_ps(rho), _mm_load_ps(sp + 12));
    return _mm_movemask_ps(_mm_cmple_ps(d2, _mm_mul_ps(r, r)));
  }
  int mask = 0;
  for (unsigned l = 0; l < 4; ++l) {
    const ColVec d = ColSub(p, ColVec{sp[l], sp[4 + l], sp[8 + l]});
    const float r = rho + sp[12 + l];
    mask |= ColDot(d, d) <= r * r ? 1 << l : 0;
  }
  return mask;
}

}  // namespace

bool S3DCollision::OverlapTriangles(const S3DCollisionEntry* e, const S3DFloatVector& p, float rho) {
  const uint32_t count = CollisionTriangleCount(e);
  const auto* blocks = static_cast<const float*>(e->triangleBlocks);
  for (uint32_t t = 0; t < count; ++t) {
    const float* block = blocks + (t >> 2) * kBlockFloats;
    const unsigned l = t & 3;
    const ColVec a = CollisionBlockVector(block, attrA, l), n = CollisionBlockVector(block, attrNormal, l);
    const double d = (double(p.x) - a.x) * n.x + (double(p.y) - a.y) * n.y + (double(p.z) - a.z) * n.z;
    if (d > rho) {
      return false;
    }
  }
  return true;
}

bool S3DCollision::ContactTriangles(S3DCollisionEntry* e, const S3DFloatVector& p, float rho,
                                    S3DCollisionQuery& query) {
  const uint32_t count = CollisionTriangleCount(e);
  if (count == 0) {
    return false;
  }
  const bool sse = CollisionUseSse();
  const float m = 0.1f * rho;
  const auto* blocks = static_cast<const float*>(e->triangleBlocks);
  const uint32_t groupSize = 1u << (e->groupExponent + 2);
  const uint32_t groups = (count + groupSize - 1) / groupSize;
  for (uint32_t s = 0; s * 4 < groups; ++s) {
    int near = CollisionGroupsNear(e, s, p, rho, sse);
    for (unsigned gl = 0; gl < 4; ++gl) {
      const uint32_t g = s * 4 + gl;
      if (g >= groups || (near & (1 << gl)) == 0) {
        continue;
      }
      const uint32_t first = g * groupSize, end = std::min(count, first + groupSize);
      for (uint32_t b = first / 4; b * 4 < end; ++b) {
        const float* block = blocks + b * kBlockFloats;
        const float* bs = e->blockSpheres + b * 4;
        const ColVec away = ColSub(p, ColLoad(bs));
        // A contact lies within about 1.005 ρ of its triangle: a block whose
        // sphere is farther holds none.
        const float reach = 1.01f * rho + bs[3];
        if (ColDot(away, away) > reach * reach) {
          continue;
        }
        const int lanes = CollisionLanes(b, first, end);
        ColVec feet[4];
        int hits = 0;
        if (sse) {
          hits = CollisionContactFour(block, p, rho, m, feet) & lanes;
        } else {
          for (unsigned l = 0; l < 4; ++l) {
            hits |= (lanes & (1 << l)) != 0 && CollisionContactOne(block, l, p, rho, m, feet[l]) ? 1 << l : 0;
          }
        }
        for (unsigned l = 0; l < 4; ++l) {
          if ((hits & (1 << l)) == 0) {
            continue;
          }
          const CollisionVerdict v = CollisionJudge(query, feet[l], e, block, b * 4 + l);
          if (v == CollisionVerdict::stop) {
            return false;
          }
          if (v == CollisionVerdict::accept) {
            CollisionTriangleHit(query, e, block, b * 4 + l, feet[l]);
            return true;
          }
        }
      }
    }
  }
  return false;
}

namespace {

// The sweep's meeting with the planes of a block's four triangles: lanes
// where the centre meets a plane at 0 ≤ t < limit, inside the triangle
// widened by rho; distances and points of every lane.
int CollisionSweepFour(const float* block, const ColVec& s, const ColVec& u, float rho, float limit, float dist[4],
                       ColVec points[4], bool sse) {
  if (!sse) {
    int mask = 0;
    for (unsigned l = 0; l < 4; ++l) {
      const ColVec n = CollisionBlockVector(block, S3DCollision::attrNormal, l);
      const float den = ColDot(u, n);
      if (!(std::fabs(den) >= 1e-6f)) {
        continue;
      }
      const float t = ColDot(ColSub(CollisionBlockVector(block, S3DCollision::attrA, l), s), n) / den;
      if (!(t >= 0 && t < limit)) {
        continue;
      }
      dist[l] = t;
      points[l] = ColAdd(s, ColMul(u, t));
      mask |= CollisionInsideCorners(block, l, points[l], rho) ? 1 << l : 0;
    }
    return mask;
  }
  const __m128 nx = _mm_load_ps(block + 36), ny = _mm_load_ps(block + 40), nz = _mm_load_ps(block + 44);
  const __m128 ux = _mm_set1_ps(u.x), uy = _mm_set1_ps(u.y), uz = _mm_set1_ps(u.z);
  const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, nx), _mm_mul_ps(uy, ny)), _mm_mul_ps(uz, nz));
  const __m128 sx = _mm_set1_ps(s.x), sy = _mm_set1_ps(s.y), sz = _mm_set1_ps(s.z);
  const __m128 num = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(block), sx), nx),
                                           _mm_mul_ps(_mm_sub_ps(_mm_load_ps(block + 4), sy), ny)),
                                _mm_mul_ps(_mm_sub_ps(_mm_load_ps(block + 8), sz), nz));
  const __m128 t = _mm_div_ps(num, den);
  const __m128 ok = _mm_and_ps(_mm_cmpge_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), den), _mm_set1_ps(1e-6f)),
                               _mm_and_ps(_mm_cmpge_ps(t, _mm_setzero_ps()), _mm_cmplt_ps(t, _mm_set1_ps(limit))));
  const int mask = _mm_movemask_ps(ok);
  if (mask == 0) {
    return 0;
  }
  const __m128 px = _mm_add_ps(sx, _mm_mul_ps(ux, t));
  const __m128 py = _mm_add_ps(sy, _mm_mul_ps(uy, t));
  const __m128 pz = _mm_add_ps(sz, _mm_mul_ps(uz, t));
  alignas(16) float x[4], y[4], z[4];
  _mm_store_ps(dist, t);
  _mm_store_ps(x, px);
  _mm_store_ps(y, py);
  _mm_store_ps(z, pz);
  for (int l = 0; l < 4; ++l) {
    points[l] = {x[l], y[l], z[l]};
  }
  return mask & CollisionInsideCorners4(block, px, py, pz, _mm_set1_ps(rho));
}

// Whether a sphere (centre c, radius r) may hold a hit nearer than limit.
bool CollisionNearPath(const ColVec& c, float r, const ColVec& s, const ColVec& u, float length, float rho,
                       float limit) {
  const float q = rho + r;
  const ColVec d = ColSub(c, s);
  const float k = ColDot(u, d);
  return !(-q > k || k > q + length || k - q > limit || ColDot(d, d) - k * k > q * q);
}

bool CollisionGroupOnPath(const S3DCollisionEntry* e, uint32_t g, const ColVec& s, const ColVec& u, float length,
                          float rho, float limit) {
  ColVec c;
  float r;
  CollisionGroupSphere(e, g, c, r);
  return CollisionNearPath(c, r, s, u, length, rho, limit);
}

bool CollisionSphereOnPath(const float* sphere, const ColVec& s, const ColVec& u, float length, float rho,
                           float limit) {
  return CollisionNearPath(ColLoad(sphere), sphere[3], s, u, length, rho, limit);
}

}  // namespace

bool S3DCollision::SweepTriangles(S3DCollisionEntry* e, const S3DFloatVector& start, float rho,
                                  const S3DFloatVector& end, S3DCollisionQuery& query) {
  const uint32_t count = CollisionTriangleCount(e);
  if (count == 0) {
    return false;
  }
  const bool sse = CollisionUseSse();
  const ColVec d = ColSub(end, start);
  const float length = ColLen(d);
  const ColVec u = length > 0 ? ColMul(d, 1.0f / length) : d;
  const auto* blocks = static_cast<const float*>(e->triangleBlocks);
  const uint32_t groupSize = 1u << (e->groupExponent + 2);
  const uint32_t groups = (count + groupSize - 1) / groupSize;
  bool any = false;
  for (uint32_t g = 0; g < groups; ++g) {
    if (!CollisionGroupOnPath(e, g, start, u, length, rho, query.nearestDistance)) {
      continue;
    }
    const uint32_t first = g * groupSize, last = std::min(count, first + groupSize);
    for (uint32_t b = first / 4; b * 4 < last; ++b) {
      const float* block = blocks + b * kBlockFloats;
      // A sweep hit lies within about ρ of its triangle's edges (more near a
      // sharp corner): blocks whose sphere the path misses by 2 ρ hold none.
      if (!CollisionSphereOnPath(e->blockSpheres + b * 4, start, u, length, 2 * rho, query.nearestDistance)) {
        continue;
      }
      float dist[4];
      ColVec points[4];
      const int hits = CollisionSweepFour(block, start, u, rho, query.nearestDistance, dist, points, sse) &
                       CollisionLanes(b, first, last);
      for (unsigned l = 0; l < 4; ++l) {
        // An earlier lane may have brought the nearest distance down.
        if ((hits & (1 << l)) == 0 || !(dist[l] < query.nearestDistance)) {
          continue;
        }
        const CollisionVerdict v = CollisionJudge(query, points[l], e, block, b * 4 + l);
        if (v == CollisionVerdict::stop) {
          return any;
        }
        if (v == CollisionVerdict::accept) {
          CollisionTriangleHit(query, e, block, b * 4 + l, points[l]);
          query.nearestDistance = dist[l];
          any = true;
        }
      }
    }
  }
  return any;
}

}  // namespace ZorvikGL
