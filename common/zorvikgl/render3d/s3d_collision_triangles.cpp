// ZorvikGL::S3DCollision: the triangle tests of mesh entries, in the entry's
// local frame. Contact and sweep come twice: a plain path and a four-wide
// SSE path, chosen through the CPU features. The SSE path repeats the plain
// arithmetic lane by lane in the same order, visits groups and triangles in
// the same order and handles candidates in lane order, so both paths give
// the same answers bit for bit; a filter's 2 ends the entry's test on both.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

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
  const uint32_t groups = CollisionGroupCount(count, e->groupExponent);
  const float* region = CollisionRegionSpheres(e);
  const float* cluster = CollisionClusterSpheres(e);
  for (uint32_t s = 0; s * 4 < groups; ++s) {
    if (s % (kCollisionGroupsPerRegion / 4) == 0) {
      const float* r = region + s / (kCollisionGroupsPerRegion / 4) * 4;
      const ColVec away = ColSub(p, ColLoad(r));
      if (ColDot(away, away) > (rho + r[3]) * (rho + r[3])) {
        s += kCollisionGroupsPerRegion / 4 - 1;
        continue;
      }
    }
    int near = CollisionGroupsNear(e, s, p, rho, sse);
    for (unsigned gl = 0; gl < 4; ++gl) {
      const uint32_t g = s * 4 + gl;
      if (g >= groups || (near & (1 << gl)) == 0) {
        continue;
      }
      const uint32_t first = g * groupSize, end = std::min(count, first + groupSize);
      for (uint32_t b = first / 4; b * 4 < end; ++b) {
        if (b == first / 4 || b % kCollisionBlocksPerCluster == 0) {
          const float* c = cluster + b / kCollisionBlocksPerCluster * 4;
          const ColVec away = ColSub(p, ColLoad(c));
          const float reach = 1.01f * rho + c[3];
          if (ColDot(away, away) > reach * reach) {
            b = std::min((b / kCollisionBlocksPerCluster + 1) * kCollisionBlocksPerCluster, (end + 3) / 4) - 1;
            continue;
          }
        }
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

// The sweep's meeting with the plane of lane l of a block: whether the
// centre meets it at 0 ≤ t < limit inside the triangle widened by rho, with
// the distance and point.
bool CollisionSweepOne(const float* block, unsigned l, const ColVec& s, const ColVec& u, float rho, float limit,
                       float& dist, ColVec& point) {
  const ColVec n = CollisionBlockVector(block, S3DCollision::attrNormal, l);
  const float den = ColDot(u, n);
  if (!(std::fabs(den) >= 1e-6f)) {
    return false;
  }
  const float t = ColDot(ColSub(CollisionBlockVector(block, S3DCollision::attrA, l), s), n) / den;
  if (!(t >= 0 && t < limit)) {
    return false;
  }
  dist = t;
  point = ColAdd(s, ColMul(u, t));
  return CollisionInsideCorners(block, l, point, rho);
}

// The same for a block's four triangles: the lanes that meet, distances and
// points of every lane.
int CollisionSweepFour(const float* block, const ColVec& s, const ColVec& u, float rho, float limit, float dist[4],
                       ColVec points[4], bool sse) {
  if (!sse) {
    int mask = 0;
    for (unsigned l = 0; l < 4; ++l) {
      mask |= CollisionSweepOne(block, l, s, u, rho, limit, dist[l], points[l]) ? 1 << l : 0;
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

bool CollisionSphereOnPath(const float* sphere, const ColVec& s, const ColVec& u, float length, float rho,
                           float limit) {
  return CollisionNearPath(ColLoad(sphere), sphere[3], s, u, length, rho, limit);
}

// CollisionNearPath for four spheres (x, y, z and r of four lanes) with the
// same arithmetic lane by lane: a mask of the lanes that may hold a hit.
int CollisionNearPath4(__m128 cx, __m128 cy, __m128 cz, __m128 r, const ColVec& s, const ColVec& u, float length,
                       float rho, float limit) {
  const __m128 q = _mm_add_ps(_mm_set1_ps(rho), r);
  const __m128 dx = _mm_sub_ps(cx, _mm_set1_ps(s.x));
  const __m128 dy = _mm_sub_ps(cy, _mm_set1_ps(s.y));
  const __m128 dz = _mm_sub_ps(cz, _mm_set1_ps(s.z));
  const __m128 k = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(u.x), dx), _mm_mul_ps(_mm_set1_ps(u.y), dy)),
                              _mm_mul_ps(_mm_set1_ps(u.z), dz));
  const __m128 dd = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
  __m128 out = _mm_cmpgt_ps(_mm_xor_ps(q, _mm_set1_ps(-0.0f)), k);
  out = _mm_or_ps(out, _mm_cmpgt_ps(k, _mm_add_ps(q, _mm_set1_ps(length))));
  out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_sub_ps(k, q), _mm_set1_ps(limit)));
  out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_sub_ps(dd, _mm_mul_ps(k, k)), _mm_mul_ps(q, q)));
  return ~_mm_movemask_ps(out) & 15;
}

// The spheres a sweep passes on its way through a mesh entry's groups and
// blocks. With SSE four spheres are judged at once under the nearest
// distance of the time; the distance only shrinks, so a lane judged off
// stays off, and a lane judged on is judged again alone once it has shrunk:
// every answer equals the plain test's under the current distance.
class CollisionSweepPath {
 public:
  CollisionSweepPath(const ColVec& s, const ColVec& u, float length, bool sse)
      : m_s(s), m_u(u), m_length(length), m_sse(sse) {}

  // Group g's sphere (four to a block, lane by lane) with margin rho.
  bool Group(const S3DCollisionEntry* e, uint32_t g, float rho, float limit) {
    const float* block = e->groupSpheres + (g >> 2) * S3DCollision::kSphereBlockFloats;
    const unsigned l = g & 3;
    const ColVec c{block[l], block[4 + l], block[8 + l]};
    if (!m_sse) {
      return CollisionNearPath(c, block[12 + l], m_s, m_u, m_length, rho, limit);
    }
    if (l == 0) {
      m_groupMask = CollisionNearPath4(_mm_load_ps(block), _mm_load_ps(block + 4), _mm_load_ps(block + 8),
                                       _mm_load_ps(block + 12), m_s, m_u, m_length, rho, limit);
      m_groupLimit = limit;
    }
    return Confirm(m_groupMask, l, m_groupLimit, c, block[12 + l], rho, limit);
  }

  // Block b's sphere (x, y, z, r) of spheres, blocks in all, margin rho.
  bool Block(const float* spheres, uint32_t b, uint32_t blocks, float rho, float limit) {
    const float* sphere = spheres + b * 4;
    const uint32_t base = b & ~3u;
    if (!m_sse || base + 4 > blocks) {
      return CollisionSphereOnPath(sphere, m_s, m_u, m_length, rho, limit);
    }
    if (base != m_blockBase) {
      const float* four = spheres + base * 4;
      __m128 x = _mm_loadu_ps(four), y = _mm_loadu_ps(four + 4), z = _mm_loadu_ps(four + 8);
      __m128 r = _mm_loadu_ps(four + 12);
      _MM_TRANSPOSE4_PS(x, y, z, r);
      m_blockMask = CollisionNearPath4(x, y, z, r, m_s, m_u, m_length, rho, limit);
      m_blockLimit = limit;
      m_blockBase = base;
    }
    return Confirm(m_blockMask, b & 3, m_blockLimit, ColLoad(sphere), sphere[3], rho, limit);
  }

 private:
  bool Confirm(int mask, unsigned lane, float judged, const ColVec& c, float r, float rho, float limit) const {
    if ((mask & (1 << lane)) == 0) {
      return false;
    }
    return limit == judged || CollisionNearPath(c, r, m_s, m_u, m_length, rho, limit);
  }

  ColVec m_s, m_u;
  float m_length;
  bool m_sse;
  int m_groupMask = 0, m_blockMask = 0;
  float m_groupLimit = 0, m_blockLimit = 0;
  uint32_t m_blockBase = ~0u;
};

}  // namespace

bool S3DCollision::SweepTrianglesLinear(S3DCollisionEntry* e, const S3DFloatVector& start, float rho,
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
  const uint32_t groups = CollisionGroupCount(count, e->groupExponent);
  const float* region = CollisionRegionSpheres(e);
  const float* cluster = CollisionClusterSpheres(e);
  const uint32_t blockCount = (count + 3) / 4;
  CollisionSweepPath path(start, u, length, sse);
  bool any = false;
  for (uint32_t g = 0; g < groups; ++g) {
    if (g % kCollisionGroupsPerRegion == 0 &&
        !CollisionSphereOnPath(region + g / kCollisionGroupsPerRegion * 4, start, u, length, rho,
                               query.nearestDistance)) {
      g += kCollisionGroupsPerRegion - 1;
      continue;
    }
    if (!path.Group(e, g, rho, query.nearestDistance)) {
      continue;
    }
    const uint32_t first = g * groupSize, last = std::min(count, first + groupSize);
    for (uint32_t b = first / 4; b * 4 < last; ++b) {
      if ((b == first / 4 || b % kCollisionBlocksPerCluster == 0) &&
          !CollisionSphereOnPath(cluster + b / kCollisionBlocksPerCluster * 4, start, u, length, 2 * rho,
                                 query.nearestDistance)) {
        b = std::min((b / kCollisionBlocksPerCluster + 1) * kCollisionBlocksPerCluster, (last + 3) / 4) - 1;
        continue;
      }
      const float* block = blocks + b * kBlockFloats;
      // A sweep hit lies within about ρ of its triangle's edges (more near a
      // sharp corner): blocks whose sphere the path misses by 2 ρ hold none.
      if (!path.Block(e->blockSpheres, b, blockCount, 2 * rho, query.nearestDistance)) {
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

namespace {

// A sphere test remembered for one run, group, cluster or block under one
// nearest distance.
struct CollisionGate {
  uint64_t key = ~uint64_t{0};
  float limit = 0;
  bool open = false;
};

// The front-to-back walk of the sweeps' tree (see CollisionTreeNode) for a
// query without a filter. The group walk finds a triangle only when the
// sphere of its run, group, cluster and block lie near the path; the tree
// walk asks the same of each triangle it reaches, under the nearest distance
// of that moment, and skips a box only when no candidate can lie in it (a
// candidate lies in its triangle's plane within 3 rho of the triangle). It
// keeps the nearest candidate, the first in stored order among equally near
// ones, as the group walk does; the distance it finds skips the boxes beyond.
class CollisionTreeSweep {
 public:
  CollisionTreeSweep(S3DCollisionEntry* e, const ColVec& s, float rho, const ColVec& end, S3DCollisionQuery& q)
      : m_e(e), m_q(q), m_s(s), m_rho(rho) {
    const ColVec d = ColSub(end, s);
    m_length = ColLen(d);
    m_u = m_length > 0 ? ColMul(d, 1.0f / m_length) : d;
    m_groupSize = 1u << (e->groupExponent + 2);
    const double reach = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    // A negative radius narrows the triangles: they stay in their boxes.
    m_widen = 3.0 * std::max(rho, 0.0f) + reach * 4e-6;
    const float u[3] = {m_u.x, m_u.y, m_u.z}, start[3] = {s.x, s.y, s.z};
    for (int k = 0; k < 3; ++k) {
      m_start[k] = start[k];
      m_inverse[k] = u[k] != 0 ? 1.0 / u[k] : 0.0;
    }
    m_limit = q.nearestDistance;
  }

  bool Run() {
    const CollisionTreeNode* nodes = CollisionTreeNodes(m_e);
    struct Pending {
      uint32_t node;
      double enter;
    };
    Pending stack[64];
    unsigned depth = 0;
    const double enter = Enter(nodes[0]);
    if (enter <= Limit()) {
      stack[depth++] = {0, enter};
    }
    while (depth > 0) {
      const Pending p = stack[--depth];
      if (p.enter > Limit()) {
        continue;
      }
      const CollisionTreeNode& node = nodes[p.node];
      if (node.count != 0) {
        Leaf(node);
        continue;
      }
      Pending near{p.node + 1, Enter(nodes[p.node + 1])}, far{node.next, Enter(nodes[node.next])};
      if (far.enter < near.enter || std::isnan(near.enter)) {
        std::swap(near, far);
      }
      for (const Pending& c : {far, near}) {
        if (c.enter <= Limit()) {
          stack[depth++] = c;
        }
      }
    }
    return m_any;
  }

 private:
  // The distance along the path at which the line enters the node's box
  // widened by m_widen; kMiss when it misses the box or leaves it before
  // the start. A slab bound that is not a number (from infinite input)
  // bounds nothing.
  static constexpr double kMiss = std::numeric_limits<double>::quiet_NaN();  // at or below no limit
  double Enter(const CollisionTreeNode& n) const {
    double t0 = 0, t1 = INFINITY;
    for (int k = 0; k < 3; ++k) {
      const double lo = n.lo[k] - m_widen - m_start[k], hi = n.hi[k] + m_widen - m_start[k];
      if (m_inverse[k] == 0) {  // parallel to the slab (or no direction at all)
        if (lo > 0 || hi < 0) {
          return kMiss;
        }
        continue;
      }
      const double a = lo * m_inverse[k], b = hi * m_inverse[k];
      t0 = std::max(t0, std::min(a, b));
      t1 = std::min(t1, std::max(a, b));
    }
    return t0 <= t1 ? t0 : kMiss;
  }

  // The distance spheres and triangles are judged under: once a hit is
  // found, a triangle as near may still win on its place in the order.
  float Limit() const { return m_limit; }

  bool Gate(CollisionGate& gate, uint64_t key, const float* sphere, float rho) {
    const float limit = Limit();
    if (gate.key != key || gate.limit != limit) {
      gate = {key, limit, CollisionSphereOnPath(sphere, m_s, m_u, m_length, rho, limit)};
    }
    return gate.open;
  }

  // Whether the group walk would test stored triangle t now.
  bool Reaches(uint32_t t) {
    const uint32_t g = t / m_groupSize, b = t >> 2;
    const float* group = m_e->groupSpheres + (g >> 2) * S3DCollision::kSphereBlockFloats + (g & 3);
    const float groupSphere[4] = {group[0], group[4], group[8], group[12]};
    const uint32_t cluster = b / kCollisionBlocksPerCluster;
    return Gate(m_run, g / kCollisionGroupsPerRegion, CollisionRegionSpheres(m_e) + g / kCollisionGroupsPerRegion * 4,
                m_rho) &&
           Gate(m_group, g, groupSphere, m_rho) &&
           Gate(m_cluster, uint64_t{g} << 32 | cluster, CollisionClusterSpheres(m_e) + cluster * 4, 2 * m_rho) &&
           Gate(m_block, b, m_e->blockSpheres + b * 4, 2 * m_rho);
  }

  // The leaf's triangles, in stored order.
  void Leaf(const CollisionTreeNode& node) {
    const uint32_t* list = CollisionTreeTriangles(m_e) + node.next;
    for (uint32_t i = 0; i < node.count; ++i) {
      const uint32_t t = list[i];
      const auto* block = static_cast<const float*>(m_e->triangleBlocks) + (t >> 2) * S3DCollision::kBlockFloats;
      float dist;
      ColVec point;
      // The spheres are judged last, as they are dearer than the triangle;
      // all of them are judged under the same distance.
      if (!CollisionSweepOne(block, t & 3, m_s, m_u, m_rho, Limit(), dist, point)) {
        continue;
      }
      const float nearest = m_q.nearestDistance;
      if (!(dist < nearest || (m_any && dist == nearest && t < m_best)) || !Reaches(t)) {
        continue;
      }
      CollisionTriangleHit(m_q, m_e, block, t, point);
      m_q.nearestDistance = dist;
      m_limit = std::nextafter(dist, INFINITY);
      m_any = true;
      m_best = t;
    }
  }

  S3DCollisionEntry* m_e;
  S3DCollisionQuery& m_q;
  ColVec m_s, m_u;
  float m_rho, m_length = 0;
  uint32_t m_groupSize;
  double m_widen, m_start[3], m_inverse[3];
  float m_limit;
  bool m_any = false;
  uint32_t m_best = 0;
  CollisionGate m_run, m_group, m_cluster, m_block;
};

}  // namespace

bool S3DCollision::SweepTriangles(S3DCollisionEntry* e, const S3DFloatVector& start, float rho,
                                  const S3DFloatVector& end, S3DCollisionQuery& query) {
  if (CollisionTriangleCount(e) == 0) {
    return false;
  }
  // A filter sees the candidates in stored order, and may end the entry's
  // test at any of them: its queries walk the groups. So do radii that are
  // not numbers, which no sphere or box turns away.
  if (e->sweepTree == nullptr || query.filter != nullptr || std::isnan(rho)) {
    return SweepTrianglesLinear(e, start, rho, end, query);
  }
  return CollisionTreeSweep(e, start, rho, end, query).Run();
}

}  // namespace ZorvikGL
