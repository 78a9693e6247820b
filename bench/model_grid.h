// The mesh the model file benchmarks load: a grid of 1,001 × 501 vertices
// (positions with a small height pattern, normals up) and 1,000,000
// indexed triangles; the engine's file of it and the timed engine load.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace model_grid {

constexpr uint32_t kColumns = 1000;
constexpr uint32_t kRows = 500;  // 2 × 1000 × 500 triangles
constexpr uint32_t kTriangles = 2 * kColumns * kRows;

struct Mesh {
  std::vector<ZorvikGL::S3DVertexPosition> positions;
  std::vector<ZorvikGL::S3DVertexPosition> normals;
  std::vector<uint32_t> indices;
};

inline const Mesh& Grid() {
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

// The grid as one mesh of material "grid", written by Saver.
template <class Saver>
std::vector<uint8_t> SavedGrid() {
  const Mesh& mesh = Grid();
  ZorvikGL::S3DModelBuffer model;
  auto* material = new ZorvikGL::S3DMaterial;
  model.m_libMaterial.AddMaterial(u"grid", material);
  model.AddIndexedTriangleList(material, 0, unsigned(mesh.indices.size() / 3), unsigned(mesh.positions.size()),
                               mesh.positions.data(), mesh.normals.data(), nullptr, nullptr, mesh.indices.data());
  SSystem::SSmartBuffer buffer;
  Saver saver;
  saver.Save(&buffer, &model);
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

// Times Loader reading file from memory into a new model (whose CPU render
// buffer records the mesh).
template <class Loader>
void TimeEngineLoad(benchmark::State& state, std::vector<uint8_t>& file) {
  for (auto _ : state) {
    SSystem::SMemoryReferenceFile input(file.data(), unsigned(file.size()));
    ZorvikGL::S3DModelBuffer model;
    Loader loader;
    if (loader.Load(&model, &input) != 0 || model.GetMeshEntryCount() != 1 ||
        model.GetMeshEntry(0)->countPrimitive != kTriangles) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(model.GetVertexArrayLength());
  }
}

}  // namespace model_grid
