// The terrain of the collision and physics benchmarks: a height field of
// 224 × 224 cells, two triangles each (100,352 triangles), over
// [0, 112] × [0, 112] in x and z, with +y down as in scenes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace collision_bench {

constexpr int kCells = 224;
constexpr float kSpacing = 0.5f;
constexpr float kExtent = kCells * kSpacing;

inline float Height(float x, float z) {
  return 2 * std::sin(x * 0.13f) * std::cos(z * 0.11f) + 0.3f * std::sin(x * z * 0.01f);
}

struct HeightField {
  std::vector<ZorvikGL::S3DVertexPosition> vertices;
  std::vector<uint32_t> indices;

  HeightField() {
    for (int z = 0; z <= kCells; ++z) {
      for (int x = 0; x <= kCells; ++x) {
        const float px = x * kSpacing, pz = z * kSpacing;
        vertices.push_back({px, Height(px, pz), pz, 1});
      }
    }
    for (int z = 0; z < kCells; ++z) {
      for (int x = 0; x < kCells; ++x) {
        const uint32_t i = uint32_t(z * (kCells + 1) + x);
        // Wound so that the normals face −y, towards what falls on the terrain.
        indices.insert(indices.end(), {i, i + 1, i + kCells + 1, i + 1, i + kCells + 2, i + kCells + 1});
      }
    }
  }
};

}  // namespace collision_bench
