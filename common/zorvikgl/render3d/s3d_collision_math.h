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
