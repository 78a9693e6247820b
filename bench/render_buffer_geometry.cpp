// Smooth vertex normals and texture axes of a 1 M-triangle indexed mesh
// (a wavy grid with texture coordinates): the render buffer's generators
// against assimp's post-processing (aiProcess_GenSmoothNormals |
// aiProcess_CalcTangentSpace) over the same mesh, which assimp reads
// again from its own binary form before each run (untimed), since its
// steps change the scene they work on.
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"

namespace {

using namespace ZorvikGL;

// 708 × 707 quads: 1,001,112 triangles.
constexpr unsigned kColumns = 708;
// Quads, not vertices: the grid has one more vertex each way, 709 * 708 = 501,972.
constexpr unsigned kRows = 707;

// positions and uv run in step, one entry per vertex; indices holds three entries per triangle and
// points into both.
struct Mesh {
  std::vector<S3DVertexPosition> positions;
  std::vector<S2DVector> uv;
  std::vector<uint32_t> indices;
  unsigned triangles = 0;
};

const Mesh& TheMesh() {
  static const Mesh mesh = [] {
    Mesh m;
    for (unsigned y = 0; y <= kRows; ++y) {
      for (unsigned x = 0; x <= kColumns; ++x) {
        const float fx = float(x) / kColumns, fy = float(y) / kRows;
        // A 10 by 10 sheet with waves up to 0.3 high, so that the normals differ from vertex to
        // vertex.
        m.positions.push_back({fx * 10, fy * 10, 0.3f * std::sin(fx * 17) * std::cos(fy * 11), 1});
        m.uv.push_back({fx, fy});
      }
    }
    const unsigned stride = kColumns + 1;
    for (unsigned y = 0; y < kRows; ++y) {
      for (unsigned x = 0; x < kColumns; ++x) {
        // Vertices lie row by row, 709 to a row. The first quad has a = 0, b = 1, c = 709, d = 710
        // and gives triangles 0, 1, 710 and 0, 710, 709, both wound the same way.
        const uint32_t a = y * stride + x, b = a + 1, c = a + stride, d = c + 1;
        m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
      }
    }
    m.triangles = unsigned(m.indices.size() / 3);
    return m;
  }();
  return mesh;
}

void BM_Engine_SmoothNormalsAndTangents(benchmark::State& state) {
  SSystem::Initialize();
  const Mesh& m = TheMesh();
  S3DRenderBufferNormalGenerator normals;
  S3DRenderBufferTangentGenerator tangents;
  const auto vertices = unsigned(m.positions.size());
  for (auto _ : state) {
    normals.Generate(primitiveTriangle, m.triangles, vertices, m.positions.data(), m.indices.data());
    // Is not handed the normals just made; it works from the positions, texture coordinates and
    // indices.
    tangents.Generate(primitiveTriangle, m.triangles, vertices, m.positions.data(), m.uv.data(), m.indices.data());
    benchmark::DoNotOptimize(normals.GetNormals());
    benchmark::DoNotOptimize(tangents.GetTangents());
  }
  state.counters["triangles"] = m.triangles;
  SSystem::Finalize();
}
BENCHMARK(BM_Engine_SmoothNormalsAndTangents)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mesh as assimp's binary file: one mesh, one material, one node.
const aiExportDataBlob* TheBlob() {
  // The exporter owns the blob it returns, so it is static too and lives as long as the pointer is
  // in use.
  static std::unique_ptr<Assimp::Exporter> exporter;
  static const aiExportDataBlob* blob = [] {
    const Mesh& m = TheMesh();
    // The scene's destructor frees everything hung on it below, so the parts must come from new
    // and the arrays from new[]. The blob does not depend on the scene and outlives it.
    aiScene scene;
    scene.mRootNode = new aiNode;
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1]{new aiMaterial};
    scene.mNumMeshes = 1;
    auto* mesh = new aiMesh;
    scene.mMeshes = new aiMesh*[1]{mesh};
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    mesh->mNumVertices = unsigned(m.positions.size());
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    // assimp keeps texture coordinates as three floats; mNumUVComponents says that two of them
    // count.
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      mesh->mVertices[v] = {m.positions[v].x, m.positions[v].y, m.positions[v].z};
      mesh->mTextureCoords[0][v] = {m.uv[v].x, m.uv[v].y, 0};
    }
    mesh->mNumFaces = m.triangles;
    mesh->mFaces = new aiFace[m.triangles];
    for (unsigned f = 0; f < m.triangles; ++f) {
      mesh->mFaces[f].mNumIndices = 3;
      // Each face owns its index array, which the face's destructor deletes, so a shared array
      // would not do here.
      mesh->mFaces[f].mIndices = new unsigned[3]{m.indices[3 * f], m.indices[3 * f + 1], m.indices[3 * f + 2]};
    }
    exporter = std::make_unique<Assimp::Exporter>();
    return exporter->ExportToBlob(&scene, "assbin");
  }();
  return blob;
}

void BM_Assimp_GenSmoothNormalsCalcTangentSpace(benchmark::State& state) {
  const aiExportDataBlob* blob = TheBlob();
  if (blob == nullptr) {
    state.SkipWithError("assimp wrote no binary scene");
    return;
  }
  // The importer owns the scene it reads and frees the one before at the next read, which falls in
  // the untimed part.
  Assimp::Importer importer;
  for (auto _ : state) {
    state.PauseTiming();
    // Read with no post-processing flags, so the scene arrives without normals; assimp's normal
    // step passes over meshes that already have them.
    const aiScene* scene = importer.ReadFileFromMemory(blob->data, blob->size, 0, "assbin");
    state.ResumeTiming();
    // The null test comes first, so post-processing runs only on a scene that was read. It returns
    // null itself when it fails, and both cases report the importer's error text.
    if (scene == nullptr || importer.ApplyPostProcessing(aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace) ==
                                nullptr) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    benchmark::DoNotOptimize(importer.GetScene()->mMeshes[0]->mTangents);
  }
  state.counters["triangles"] = TheMesh().triangles;
}
BENCHMARK(BM_Assimp_GenSmoothNormalsCalcTangentSpace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
