// Writing a mesh set of one triangle mesh of 1,000,000 vertices (a grid of
// 1,000 × 1,000 with positions, normals and texture coordinates, and its
// 1,996,002 indexed triangles) into its binary record and reading the
// record back into a new set, against assimp exporting the same mesh to
// memory in its own binary format and importing that blob again, with no
// post-processing step.
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"

namespace {

// Times a full save and load of one large grid mesh, in the engine's binary record and in
// assimp's, and reports the size of each. TheGrid builds the vertex and index arrays once; the
// engine benchmark copies them into a mesh set through Fill, and GridScene copies them into an
// assimp scene. Both copies are made before the timed loop. Each iteration then writes to memory,
// reads into a new object and checks the counts, so a failed round trip ends in an error and not
// in a time.
constexpr uint32_t kSide = 1000;
constexpr uint32_t kVertices = kSide * kSide;
constexpr uint32_t kTriangles = 2 * (kSide - 1) * (kSide - 1);

struct Grid {
  std::vector<ZorvikGL::S3DVertexPosition> positions;
  std::vector<ZorvikGL::S3DVertexPosition> normals;
  std::vector<ZorvikGL::S2DVector> uvs;
  std::vector<uint32_t> indices;
};

const Grid& TheGrid() {
  static const Grid grid = [] {
    Grid g;
    g.positions.reserve(kVertices);
    for (uint32_t r = 0; r < kSide; ++r) {
      for (uint32_t c = 0; c < kSide; ++c) {
        // The heights vary from 0 to 1.0 in steps of 0.1, so the sheet is not flat: column 2 of
        // row 1 gives 17 % 11 = 6, a height of 0.6.
        g.positions.push_back({float(c), float((c * 7 + r * 3) % 11) * 0.1f, float(r), 1.0f});
        g.normals.push_back({0.0f, -1.0f, 0.0f, 0.0f});
        g.uvs.push_back({float(c) / float(kSide - 1), float(r) / float(kSide - 1)});
      }
    }
    g.indices.reserve(size_t{3} * kTriangles);
    for (uint32_t r = 0; r + 1 < kSide; ++r) {
      for (uint32_t c = 0; c + 1 < kSide; ++c) {
        // Each quad becomes two triangles that share the edge from b to a + 1. The first quad
        // gives 0, 1000, 1 and 1, 1000, 1001; the last has a = 998,998 and ends at b + 1 =
        // 999,999, the last vertex, which is why both loops stop one short of the side.
        const uint32_t a = r * kSide + c, b = a + kSide;
        g.indices.insert(g.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
    }
    return g;
  }();
  return grid;
}

// Copies raw bytes, so T must be trivially copyable. The length has to be set first, since it
// provides the room that memcpy writes into.
template <class T>
void Fill(SSystem::SArray<T>& array, const std::vector<T>& from) {
  array.SetLength(unsigned(from.size()));
  std::memcpy(static_cast<void*>(array.GetData()), from.data(), from.size() * sizeof(T));
}

void BM_RoundTrip_Engine(benchmark::State& state) {
  const Grid& grid = TheGrid();
  ZorvikGL::S3DMeshBufferData set;
  ZorvikGL::S3DMeshBufferData::Mesh* mesh = set.AddMesh();
  mesh->SetName(u"grid");
  mesh->SetCounts(ZorvikGL::primitiveTriangle, kTriangles, kVertices, uint32_t(grid.indices.size()));
  Fill(mesh->Positions(), grid.positions);
  Fill(mesh->Normals(), grid.normals);
  Fill(mesh->TextureCoordinates(), grid.uvs);
  Fill(mesh->Indices(), grid.indices);
  uint64_t bytes = 0;
  for (auto _ : state) {
    // The mesh changed since the last record, as it does between saves.
    mesh->MarkModified();
    // The size must be calculated before writing: it gives the length of the buffer and also fills
    // tableSize, which WriteBinary takes back.
    uint32_t tableSize = 0;
    bytes = set.CalcBinarySize(tableSize);
    std::unique_ptr<uint8_t[]> record(new uint8_t[bytes]);
    if (set.WriteBinary(record.get(), bytes, tableSize) != 0) {
      state.SkipWithError("the set was not written");
      break;
    }
    ZorvikGL::S3DMeshBufferData read;
    // The order of the tests matters: GetMesh(0) is reached after the read has succeeded and the
    // set is known to hold exactly one mesh.
    if (!read.ReadBinary(record.get(), bytes) || read.GetMeshCount() != 1 ||
        read.GetMesh(0)->GetVertexCount() != kVertices || read.GetMesh(0)->Indices().GetLength() != 3 * kTriangles) {
      state.SkipWithError("the record was not read back");
      break;
    }
    benchmark::DoNotOptimize(read.GetMesh(0)->Positions().GetData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RoundTrip_Engine)->Name("WriteReadMesh<Engine>")->Unit(benchmark::kMillisecond);

// The grid as an assimp scene: one mesh under the root node, one material.
std::unique_ptr<aiScene> GridScene() {
  const Grid& grid = TheGrid();
  auto scene = std::make_unique<aiScene>();
  // The scene's destructor deletes the node, the materials, the meshes and their arrays, so
  // everything hung into it must come from new or new[], and nothing is freed by hand.
  scene->mRootNode = new aiNode("grid");
  scene->mRootNode->mNumMeshes = 1;
  // The node refers to meshes by their index in the scene's array; 0 is the grid.
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  auto* mesh = new aiMesh;
  mesh->mName = "grid";
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = kVertices;
  mesh->mVertices = new aiVector3D[kVertices];
  mesh->mNormals = new aiVector3D[kVertices];
  mesh->mTextureCoords[0] = new aiVector3D[kVertices];
  // Assimp stores texture coordinates as three-component vectors; this marks two of them as used,
  // and the third is filled with 0.
  mesh->mNumUVComponents[0] = 2;
  for (uint32_t i = 0; i < kVertices; ++i) {
    const auto& p = grid.positions[i];
    const auto& n = grid.normals[i];
    mesh->mVertices[i] = aiVector3D(p.x, p.y, p.z);
    mesh->mNormals[i] = aiVector3D(n.x, n.y, n.z);
    mesh->mTextureCoords[0][i] = aiVector3D(grid.uvs[i].x, grid.uvs[i].y, 0.0f);
  }
  mesh->mNumFaces = kTriangles;
  mesh->mFaces = new aiFace[kTriangles];
  for (uint32_t f = 0; f < kTriangles; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    // Each face owns its own index array, so this makes 1,996,002 small allocations, all before
    // the timing starts.
    mesh->mFaces[f].mIndices = new unsigned[3]{grid.indices[3 * f], grid.indices[3 * f + 1], grid.indices[3 * f + 2]};
  }
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  return scene;
}

void BM_RoundTrip_Assimp(benchmark::State& state) {
  const std::unique_ptr<aiScene> scene = GridScene();
  size_t bytes = 0;
  for (auto _ : state) {
    Assimp::Exporter exporter;
    // The blob belongs to the exporter, which therefore has to live until the import below has
    // read it.
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "assbin");
    if (blob == nullptr) {
      state.SkipWithError("assimp did not export the mesh");
      break;
    }
    bytes = blob->size;
    Assimp::Importer importer;
    // Data in memory has no file extension, so the last argument names the format. The flags are 0
    // because steps such as joining equal vertices would add work and could change the counts
    // checked next.
    const aiScene* read = importer.ReadFileFromMemory(blob->data, blob->size, 0, "assbin");
    if (read == nullptr || read->mNumMeshes != 1 || read->mMeshes[0]->mNumVertices != kVertices ||
        read->mMeshes[0]->mNumFaces != kTriangles) {
      state.SkipWithError("assimp did not read the mesh back");
      break;
    }
    benchmark::DoNotOptimize(read->mMeshes[0]->mVertices);
  }
  state.counters["bytes"] = double(bytes);
}
// The name differs from the engine's in the tag alone, so one filter on WriteReadMesh runs both.
BENCHMARK(BM_RoundTrip_Assimp)->Name("WriteReadMesh<Assimp>")->Unit(benchmark::kMillisecond);

}  // namespace
