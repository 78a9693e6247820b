// Loading a model of 1,000,000 triangles from memory: the engine's standard
// model file, written by the engine's saver, read into a new model (whose
// CPU render buffer records the mesh), against assimp reading the same
// mesh (positions, normals, indexed triangles) as a binary PLY file that
// this benchmark writes, with no post-processing step.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"

namespace {

constexpr uint32_t kColumns = 1000;
constexpr uint32_t kRows = 500;  // 2 × 1000 × 500 triangles

struct Mesh {
  std::vector<ZorvikGL::S3DVertexPosition> positions;
  std::vector<ZorvikGL::S3DVertexPosition> normals;
  std::vector<uint32_t> indices;
};

const Mesh& Grid() {
  static const Mesh mesh = [] {
    Mesh m;
    for (uint32_t r = 0; r <= kRows; ++r) {
      for (uint32_t c = 0; c <= kColumns; ++c) {
        m.positions.push_back({float(c), float(r), float((c * 7 + r * 3) % 11) * 0.1f, 1.0f});
        m.normals.push_back({0.0f, 0.0f, 1.0f, 0.0f});
      }
    }
    for (uint32_t r = 0; r < kRows; ++r) {
      for (uint32_t c = 0; c < kColumns; ++c) {
        const uint32_t a = r * (kColumns + 1) + c;
        const uint32_t b = a + kColumns + 1;
        m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
      }
    }
    return m;
  }();
  return mesh;
}

std::vector<uint8_t> EngineFile() {
  const Mesh& mesh = Grid();
  ZorvikGL::S3DModelBuffer model;
  auto* material = new ZorvikGL::S3DMaterial;
  model.m_libMaterial.AddMaterial(u"grid", material);
  model.AddIndexedTriangleList(material, 0, unsigned(mesh.indices.size() / 3), unsigned(mesh.positions.size()),
                               mesh.positions.data(), mesh.normals.data(), nullptr, nullptr, mesh.indices.data());
  SSystem::SSmartBuffer buffer;
  ZorvikGL::S3DStdModelSaver saver;
  saver.Save(&buffer, &model);
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

template <class T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string PlyFile() {
  const Mesh& mesh = Grid();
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
  std::vector<uint8_t> file = EngineFile();
  for (auto _ : state) {
    SSystem::SMemoryReferenceFile input(file.data(), unsigned(file.size()));
    ZorvikGL::S3DModelBuffer model;
    ZorvikGL::S3DStdModelLoader loader;
    if (loader.Load(&model, &input) != 0 || model.GetMeshEntryCount() != 1) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(model.GetVertexArrayLength());
  }
}
BENCHMARK(BM_Load_Engine)->Name("LoadModel<Engine>")->Unit(benchmark::kMillisecond);

void BM_Load_Assimp(benchmark::State& state) {
  const std::string file = PlyFile();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "ply");
    if (scene == nullptr || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != 2 * kColumns * kRows) {
      state.SkipWithError("assimp did not read the mesh");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
  }
}
BENCHMARK(BM_Load_Assimp)->Name("LoadModel<Assimp>")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
