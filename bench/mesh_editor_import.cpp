// Filling an editable-mesh patch from a triangle soup against
// meshoptimizer's vertex remap on the same soup: 200,000 triangles of a
// smooth 317 × 317-quad sheet, three vertices of their own per triangle, so
// that every sheet point stands in the soup up to six times with the same
// position and normal. The patch import copies the soup and merges the
// duplicates into degenerate groups; the peer finds the same duplicates by
// exact equality of position and normal.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace {

using ZorvikGL::S3DMeshBufferData;
using ZorvikGL::S3DVertexPosition;

constexpr uint32_t kSide = 317;        // quads per side: 2 × 317² ≈ 200,978 triangles
constexpr uint32_t kTriangles = 200000;

struct Soup {
  std::vector<S3DVertexPosition> positions;  // 3 per triangle
  std::vector<S3DVertexPosition> normals;
  std::vector<uint32_t> indices;             // 0, 1, 2, …
};

const Soup& TheSoup() {
  static const Soup soup = [] {
    Soup s;
    auto point = [](uint32_t i, uint32_t j, S3DVertexPosition& p, S3DVertexPosition& n) {
      const float x = i * 0.01f, z = j * 0.01f;
      p = {x, std::sin(x) * std::cos(z), z, 1};
      // The normal of y = sin x cos z, normalised.
      const float dx = std::cos(x) * std::cos(z), dz = -std::sin(x) * std::sin(z);
      const float length = std::sqrt(dx * dx + 1 + dz * dz);
      n = {-dx / length, 1 / length, -dz / length, 0};
    };
    for (uint32_t q = 0; s.positions.size() < 3 * kTriangles; ++q) {
      const uint32_t i = q % kSide, j = q / kSide;
      const uint32_t corners[2][3][2] = {{{i, j}, {i, j + 1}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i + 1, j}}};
      for (const auto& triangle : corners) {
        for (const auto& c : triangle) {
          S3DVertexPosition p, n;
          point(c[0], c[1], p, n);
          s.positions.push_back(p);
          s.normals.push_back(n);
        }
        if (s.positions.size() == 3 * kTriangles) {
          break;
        }
      }
    }
    for (uint32_t k = 0; k < 3 * kTriangles; ++k) {
      s.indices.push_back(k);
    }
    return s;
  }();
  return soup;
}

void BM_PatchImportTriangleMesh(benchmark::State& state) {
  const Soup& soup = TheSoup();
  S3DMeshBufferData::Mesh mesh;
  const uint32_t n = static_cast<uint32_t>(soup.positions.size());
  mesh.SetCounts(4, kTriangles, n, n);
  for (uint32_t i = 0; i < n; ++i) {
    mesh.Positions().Add(soup.positions[i]);
    mesh.Normals().Add(soup.normals[i]);
    mesh.Indices().Add(soup.indices[i]);
  }
  size_t groups = 0;
  for (auto _ : state) {
    ZorvikGL::S3DMeshEditor::Patch patch(nullptr);
    patch.ImportTriangleMesh(mesh);
    groups = patch.DegenerateGroups().GetLength();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["groups"] = static_cast<double>(groups);
}

void BM_MeshoptGenerateVertexRemap(benchmark::State& state) {
  const Soup& soup = TheSoup();
  struct Vertex {
    float p[3], n[3];
  };
  std::vector<Vertex> vertices(soup.positions.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const S3DVertexPosition& p = soup.positions[i];
    const S3DVertexPosition& n = soup.normals[i];
    vertices[i] = {{p.x, p.y, p.z}, {n.x, n.y, n.z}};
  }
  std::vector<unsigned> remap(vertices.size());
  size_t unique = 0;
  for (auto _ : state) {
    unique = meshopt_generateVertexRemap(remap.data(), soup.indices.data(), soup.indices.size(), vertices.data(),
                                         vertices.size(), sizeof(Vertex));
    benchmark::DoNotOptimize(unique);
  }
  state.counters["unique"] = static_cast<double>(unique);
}

BENCHMARK(BM_PatchImportTriangleMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMillisecond);

}  // namespace
