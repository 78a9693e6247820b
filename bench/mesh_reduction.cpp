// Reducing a mesh of 1,000,000 triangles (the model file benchmarks' grid
// of 1,001 × 501 vertices with a height pattern) to half its triangles:
// the engine's vertex-collapse reduction (prepared once, passes at
// threshold 1 with a floor of half the triangles and a refresh between
// them, until half or eight passes), against meshoptimizer's
// meshopt_simplify with a target of half the indices and no error limit.
// Beside the times each reports the triangles left and its error: the
// largest height difference between the reduced surface and the original
// at the reduced triangles' centroids, over the grid's extent.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model_grid.h"
#include "common/zorvikgl/render3d/s3d_simple_mesh_reduction.h"

namespace {

using model_grid::Grid;
using model_grid::kColumns;
using model_grid::kRows;

constexpr uint32_t kHalf = model_grid::kTriangles / 2;

// The original surface's height at (x, y): the grid's triangle there.
float HeightAt(const model_grid::Mesh& mesh, float x, float y) {
  const uint32_t c = std::min(uint32_t(std::max(x, 0.0f)), kColumns - 1);
  const uint32_t r = std::min(uint32_t(std::max(y, 0.0f)), kRows - 1);
  const float fx = x - float(c), fy = y - float(r);
  const uint32_t a = r * (kColumns + 1) + c, b = a + kColumns + 1;
  const float za = mesh.positions[a].z, za1 = mesh.positions[a + 1].z;
  const float zb = mesh.positions[b].z, zb1 = mesh.positions[b + 1].z;
  if (fx + fy <= 1.0f) {
    return za + fx * (za1 - za) + fy * (zb - za);
  }
  return zb1 + (1.0f - fx) * (zb - zb1) + (1.0f - fy) * (za1 - zb1);
}

double RelativeError(const model_grid::Mesh& mesh, const uint32_t* indices, size_t count) {
  double worst = 0.0;
  for (size_t t = 0; t + 2 < count; t += 3) {
    const auto& a = mesh.positions[indices[t]];
    const auto& b = mesh.positions[indices[t + 1]];
    const auto& c = mesh.positions[indices[t + 2]];
    const float x = (a.x + b.x + c.x) / 3.0f, y = (a.y + b.y + c.y) / 3.0f, z = (a.z + b.z + c.z) / 3.0f;
    worst = std::max(worst, double(std::fabs(z - HeightAt(mesh, x, y))));
  }
  return worst / double(kColumns);
}

void Report(benchmark::State& state, const uint32_t* indices, size_t count) {
  state.counters["triangles"] = double(count / 3);
  state.counters["error"] = RelativeError(Grid(), indices, count);
}

void BM_Reduce_Engine(benchmark::State& state) {
  const model_grid::Mesh& mesh = Grid();
  ZorvikGL::S3DRenderBuffer::MergeBuffer list;
  list.Append(nullptr, ZorvikGL::primitiveTriangle, uint32_t(mesh.indices.size()), uint32_t(mesh.positions.size()), 0,
              mesh.positions.data(), mesh.normals.data(), nullptr, nullptr, nullptr, mesh.indices.data(), nullptr);
  std::vector<uint32_t> result;
  for (auto _ : state) {
    ZorvikGL::S3DSimpleMeshReduction reduction;
    if (reduction.Prepare(list) != 0) {
      state.SkipWithError("the list was refused");
      break;
    }
    for (int pass = 0; pass < 8 && reduction.GetTriangleCount() > kHalf; ++pass) {
      if (pass > 0) {
        reduction.Refresh();
      }
      reduction.Reduce(1.0, kHalf);
    }
    const auto& out = reduction.GetOutput();
    result.assign(out.begin(), out.end());
  }
  Report(state, result.data(), result.size());
}
BENCHMARK(BM_Reduce_Engine)->Name("ReduceToHalf<Engine>")->Unit(benchmark::kMillisecond);

void BM_Reduce_Meshoptimizer(benchmark::State& state) {
  const model_grid::Mesh& mesh = Grid();
  std::vector<uint32_t> result(mesh.indices.size());
  size_t count = 0;
  for (auto _ : state) {
    float error = 0.0f;
    count = meshopt_simplify(result.data(), mesh.indices.data(), mesh.indices.size(), &mesh.positions[0].x,
                             mesh.positions.size(), sizeof(mesh.positions[0]), mesh.indices.size() / 2, 1e9f, 0,
                             &error);
    benchmark::DoNotOptimize(error);
  }
  Report(state, result.data(), count);
}
BENCHMARK(BM_Reduce_Meshoptimizer)->Name("ReduceToHalf<Meshoptimizer>")->Unit(benchmark::kMillisecond);

}  // namespace
