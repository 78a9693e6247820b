// Loading a model of 1,000,000 triangles from memory: the engine's standard
// model file, written by the engine's saver, read into a new model (whose
// CPU render buffer records the mesh), against assimp reading the same
// mesh (positions, normals, indexed triangles) as a binary PLY file that
// this benchmark writes, with no post-processing step.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <string>
#include <vector>

#include "model_grid.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"

namespace {

using model_grid::Grid;

template <class T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string PlyFile() {
  const model_grid::Mesh& mesh = Grid();
  std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(mesh.positions.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\n"
                    "property float nx\nproperty float ny\nproperty float nz\nelement face " +
                    std::to_string(mesh.indices.size() / 3) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const auto& p = mesh.positions[i];
    const auto& n = mesh.normals[i];
    for (float v : {p.x, p.y, p.z, n.x, n.y, n.z}) {
      Put(out, v);
    }
  }
  for (size_t i = 0; i < mesh.indices.size(); i += 3) {
    Put(out, uint8_t(3));
    for (size_t k = 0; k < 3; ++k) {
      Put(out, int32_t(mesh.indices[i + k]));
    }
  }
  return out;
}

void BM_Load_Engine(benchmark::State& state) {
  std::vector<uint8_t> file = model_grid::SavedGrid<ZorvikGL::S3DStdModelSaver>();
  model_grid::TimeEngineLoad<ZorvikGL::S3DStdModelLoader>(state, file);
}
BENCHMARK(BM_Load_Engine)->Name("LoadModel<Engine>")->Unit(benchmark::kMillisecond);

void BM_Load_Assimp(benchmark::State& state) {
  const std::string file = PlyFile();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "ply");
    if (scene == nullptr || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != model_grid::kTriangles) {
      state.SkipWithError("assimp did not read the mesh");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
  }
}
BENCHMARK(BM_Load_Assimp)->Name("LoadModel<Assimp>")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
