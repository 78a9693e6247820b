// Reading a model of 1,000,000 triangles from memory in its readable XML
// form: the engine's XML model file, written by the engine's XML saver and
// read into a new model (whose CPU render buffer records the mesh), against
// assimp reading the same mesh (positions, normals, indexed triangles) as a
// COLLADA document that assimp's own exporter wrote from a scene built
// here, with no post-processing step.
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_std_xml_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_xml_model_saver.h"
#include "model_grid.h"

namespace {

// The grid as an assimp scene: one mesh under the root node, one material.
std::unique_ptr<aiScene> GridScene() {
  const model_grid::Mesh& grid = model_grid::Grid();
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("grid");
  scene->mRootNode->mNumMeshes = 1;
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  auto* mesh = new aiMesh;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = unsigned(grid.positions.size());
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  mesh->mNormals = new aiVector3D[mesh->mNumVertices];
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    const auto& p = grid.positions[i];
    const auto& n = grid.normals[i];
    mesh->mVertices[i] = aiVector3D(p.x, p.y, p.z);
    mesh->mNormals[i] = aiVector3D(n.x, n.y, n.z);
  }
  mesh->mNumFaces = unsigned(grid.indices.size() / 3);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned[3]{grid.indices[3 * f], grid.indices[3 * f + 1], grid.indices[3 * f + 2]};
  }
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  return scene;
}

std::string ColladaFile() {
  const std::unique_ptr<aiScene> scene = GridScene();
  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "collada");
  return blob != nullptr ? std::string(static_cast<const char*>(blob->data), blob->size) : std::string();
}

void BM_Read_Engine(benchmark::State& state) {
  std::vector<uint8_t> file = model_grid::SavedGrid<ZorvikGL::S3DStdXMLModelSaver>();
  state.counters["bytes"] = double(file.size());
  model_grid::TimeEngineLoad<ZorvikGL::S3DStdXMLModelLoader>(state, file);
}
BENCHMARK(BM_Read_Engine)->Name("ReadXMLModel<Engine>")->Unit(benchmark::kMillisecond);

void BM_Read_Assimp(benchmark::State& state) {
  const std::string file = ColladaFile();
  state.counters["bytes"] = double(file.size());
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "dae");
    if (scene == nullptr || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != model_grid::kTriangles) {
      state.SkipWithError("assimp did not read the mesh");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
  }
}
BENCHMARK(BM_Read_Assimp)->Name("ReadXMLModel<Assimp>")->Unit(benchmark::kMillisecond);

}  // namespace
