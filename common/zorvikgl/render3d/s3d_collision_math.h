// Small helpers shared by the collision mesh's sources: float vector
// arithmetic written out in one fixed order (so the SSE path, which repeats
// it lane by lane, gets the same bits), access to triangle blocks and
// primitive-list vertices, and the node stack of the tree walks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"

namespace ZorvikGL::s3d_collision_math {

using ColVec = S3DFloatVector;

inline ColVec ColAdd(const ColVec& a, const ColVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline ColVec ColSub(const ColVec& a, const ColVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline ColVec ColMul(const ColVec& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float ColDot(const ColVec& a, const ColVec& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline ColVec ColCross(const ColVec& a, const ColVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float ColLen(const ColVec& a) { return std::sqrt(ColDot(a, a)); }
// a / |a|, or a itself when its length is 0.
inline ColVec ColUnit(const ColVec& a) {
  const float l = ColLen(a);
  return l > 0 ? ColMul(a, 1.0f / l) : a;
}
inline ColVec ColLoad(const float* p) { return {p[0], p[1], p[2]}; }
inline void ColStore(float* p, const ColVec& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// Row i of m dotted with v: m · v.
inline ColVec ColApply(const S3DFloatMatrix& m, const ColVec& v) {
  return {(m.m11 * v.x + m.m12 * v.y) + m.m13 * v.z, (m.m21 * v.x + m.m22 * v.y) + m.m23 * v.z,
          (m.m31 * v.x + m.m32 * v.y) + m.m33 * v.z};
}
// a × b on the 3 × 3 parts.
inline S3DFloatMatrix ColProduct(const S3DFloatMatrix& a, const S3DFloatMatrix& b) {
  S3DFloatMatrix out = a;
  out.MultiplyMatrix(b);
  return out;
}
// The length of the matrix as a whole (square root of the sum of squares):
// at least the most it stretches any vector.
inline float ColStretch(const S3DFloatMatrix& m) {
  double s = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      s += double(m.At(r, c)) * m.At(r, c);
    }
  }
  return float(std::sqrt(s));
}

// Attribute k of lane l of a triangle block.
inline float CollisionBlockAt(const float* block, unsigned k, unsigned l) { return block[k * 4 + l]; }
inline ColVec CollisionBlockVector(const float* block, unsigned k, unsigned l) {
  return {block[k * 4 + l], block[(k + 1) * 4 + l], block[(k + 2) * 4 + l]};
}
inline int32_t CollisionBlockRotation(const float* block, unsigned l) {
  int32_t r;
  std::memcpy(&r, block + 19 * 4 + l, sizeof r);
  return r;
}

// Triangles a mesh entry holds (none without triangle data).
inline uint32_t CollisionTriangleCount(const S3DCollisionEntry* e) {
  return e->triangleBlocks != nullptr ? e->elementCount : 0;
}

// A mesh entry's triangles come in groups of 2^(e+2), each with a bounding
// sphere, four to a block of 16 floats (x, y, z, r of four lanes). After
// those blocks follow, four to a block of 16 floats as plain (x, y, z, r),
// one sphere for each run of kCollisionGroupsPerRegion groups (a region),
// then one for each run of kCollisionBlocksPerCluster triangle blocks (a
// cluster). Such a sphere encloses the spheres of its run with room to
// spare, so a query that misses it misses all of them: skipping a run
// changes neither a result nor the order in which triangles are visited.
constexpr uint32_t kCollisionGroupsPerRegion = 16;
constexpr uint32_t kCollisionBlocksPerCluster = 8;

inline uint32_t CollisionGroupCount(uint32_t count, int32_t exponent) {
  const uint32_t groupSize = 1u << (exponent + 2);
  return (count + groupSize - 1) / groupSize;
}
inline uint32_t CollisionRegionCount(uint32_t count, int32_t exponent) {
  return (CollisionGroupCount(count, exponent) + kCollisionGroupsPerRegion - 1) / kCollisionGroupsPerRegion;
}
inline uint32_t CollisionClusterCount(uint32_t count) {
  const uint32_t perCluster = 4 * kCollisionBlocksPerCluster;
  return (count + perCluster - 1) / perCluster;
}
// Blocks of 16 floats for the group spheres of count triangles, and for
// those with the region and cluster spheres.
inline uint32_t CollisionGroupSphereBlocks(uint32_t count, int32_t exponent) {
  return (CollisionGroupCount(count, exponent) + 3) / 4;
}
inline uint32_t CollisionAllSphereBlocks(uint32_t count, int32_t exponent) {
  return CollisionGroupSphereBlocks(count, exponent) + (CollisionRegionCount(count, exponent) + 3) / 4 +
         (CollisionClusterCount(count) + 3) / 4;
}
inline const float* CollisionRegionSpheres(const S3DCollisionEntry* e) {
  return e->groupSpheres + CollisionGroupSphereBlocks(e->elementCount, e->groupExponent) * 16;
}
inline const float* CollisionClusterSpheres(const S3DCollisionEntry* e) {
  return CollisionRegionSpheres(e) + (CollisionRegionCount(e->elementCount, e->groupExponent) + 3) / 4 * 16;
}

// The sweeps' tree over a mesh entry's triangles: boxes round sets of
// stored triangles, split at the median of the longest side of their
// centres until a leaf holds at most kCollisionTreeLeafSize. Node 0 is the
// root; an inner node's first child follows it and its second lies at
// `next`. A box is widened by the rounding of the single-precision tests
// against its triangles. After the nodes follows the list of stored
// triangle indices, leaf by leaf, each leaf's in ascending order.
struct CollisionTreeNode {
  float lo[3];
  uint32_t next;   // inner: the second child; leaf: its first triangle in the list
  float hi[3];
  uint32_t count;  // a leaf's triangles; 0 for an inner node
};
constexpr uint32_t kCollisionTreeLeafSize = 4;

inline const CollisionTreeNode* CollisionTreeNodes(const S3DCollisionEntry* e) {
  return static_cast<const CollisionTreeNode*>(e->sweepTree);
}
// Nodes for n triangles: median splits leave no leaf below two triangles
// (unless n is 1), so at most n / 2 leaves and n - 1 nodes.
inline uint32_t CollisionTreeNodeBound(uint32_t count) { return count + 1; }
inline const uint32_t* CollisionTreeTriangles(const S3DCollisionEntry* e) {
  return reinterpret_cast<const uint32_t*>(CollisionTreeNodes(e) + CollisionTreeNodeBound(e->elementCount));
}

// Vertex k of a primitive list in drawing order.
inline ColVec CollisionListVertex(const S3DRenderMesh* list, uint32_t k) {
  const uint32_t i = list->indexed != 0 && list->indices != nullptr ? list->indices[k] : k;
  const S3DVertexPosition& p = list->positions[i];
  return {p.x, p.y, p.z};
}

// A depth-first walk's pending nodes: a small array on the stack, spilling
// into the heap only for trees deeper than it.
class CollisionNodeStack {
 public:
  void Push(const S3DCollisionNode* node) {
    if (m_count < kInline) {
      m_inline[m_count++] = node;
      return;
    }
    m_spill.push_back(node);
  }
  const S3DCollisionNode* Pop() {
    if (!m_spill.empty()) {
      const S3DCollisionNode* n = m_spill.back();
      m_spill.pop_back();
      return n;
    }
    return m_count > 0 ? m_inline[--m_count] : nullptr;
  }

 private:
  static constexpr unsigned kInline = 64;
  const S3DCollisionNode* m_inline[kInline];
  unsigned m_count = 0;
  std::vector<const S3DCollisionNode*> m_spill;
};

}  // namespace ZorvikGL::s3d_collision_math
