// What the collision mesh tests share: adding plain triangles, forcing the
// plain triangle path, and reading a stored triangle back in list order.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_collision.h"

namespace collision_fixture {

using namespace ZorvikGL;

// Triangle list of the given corners (three per triangle), no indices.
inline int AddTriangles(S3DCollision& mesh, const std::vector<std::array<float, 3>>& corners) {
  std::vector<S3DVertexPosition> v;
  for (const auto& c : corners) {
    v.push_back({c[0], c[1], c[2], 1});
  }
  return mesh.AddIndexedTriangleList(nullptr, 0, unsigned(v.size() / 3), unsigned(v.size()), v.data(), nullptr,
                                     nullptr, nullptr, nullptr);
}

// A flat square of two triangles at height y, facing +y, spanning [-s, s].
inline int AddFloor(S3DCollision& mesh, float y, float s) {
  return AddTriangles(mesh, {{-s, y, -s}, {-s, y, s}, {s, y, s}, {-s, y, -s}, {s, y, s}, {s, y, -s}});
}

// While alive, the triangle tests take the plain path (or the SSE path).
class ForcePath {
 public:
  explicit ForcePath(bool sse) : m_saved(SSystem::g_cpuFeatures) {
    SSystem::g_cpuFeatures = sse ? (m_saved | SSystem::CPU_FEATURE_SSE) : (m_saved & ~SSystem::CPU_FEATURE_SSE);
  }
  ~ForcePath() { SSystem::g_cpuFeatures = m_saved; }
  ForcePath(const ForcePath&) = delete;
  ForcePath& operator=(const ForcePath&) = delete;

 private:
  uint64_t m_saved;
};

// Triangle t of a mesh entry as its list gave it (the stored rotation undone).
inline std::array<std::array<float, 3>, 3> StoredTriangle(const S3DCollisionEntry* e, uint32_t listIndex) {
  uint32_t t = 0;
  while (e->triangleOrder[t] != listIndex) {
    ++t;
  }
  const auto* block = static_cast<const float*>(e->triangleBlocks) + (t / 4) * S3DCollision::kBlockFloats;
  const unsigned l = t & 3;
  int32_t r;
  std::memcpy(&r, block + S3DCollision::attrRotation * 4 + l, sizeof r);
  std::array<std::array<float, 3>, 3> stored{};
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 3; ++k) {
      stored[v][k] = block[(v * 3 + k) * 4 + l];
    }
  }
  std::array<std::array<float, 3>, 3> out{};
  for (int i = 0; i < 3; ++i) {
    out[i] = stored[((i - r) % 3 + 3) % 3];
  }
  return out;
}

}  // namespace collision_fixture
