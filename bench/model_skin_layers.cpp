// Compacting the bone weights of a skinned mesh into joint layers: a model
// of 1,000,000 vertices and 200 bones, every vertex weighted by six bones,
// against assimp's bone-weight limiting step on the same data. Assimp gets
// a scene built here, written by its own exporter to its binary format in
// memory and read back without any step; only the limiting step is timed.
// The engine's side times a model's hand-over of its bones' weight maps as
// joint layers (what the model hands its device is counted, not uploaded).
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace {

constexpr uint32_t kVertices = 1000000;
constexpr uint32_t kBones = 200;
constexpr uint32_t kInfluences = 6;
constexpr float kWeights[kInfluences] = {0.3f, 0.25f, 0.2f, 0.12f, 0.08f, 0.05f};

uint32_t BoneOf(uint32_t vertex, uint32_t influence) { return (vertex * 7 + influence * 37) % kBones; }

// One bone's weights over every vertex (zero where it has no influence).
std::vector<float> BoneWeights(uint32_t bone) {
  std::vector<float> made(kVertices, 0.0f);
  for (uint32_t v = 0; v < kVertices; ++v) {
    for (uint32_t j = 0; j < kInfluences; ++j) {
      if (BoneOf(v, j) == bone) {
        made[v] = kWeights[j];
      }
    }
  }
  return made;
}

// A model whose device hand-over only counts the layers.
class LayerCountingModel : public ZorvikGL::S3DModelBuffer {
 public:
  int SetBoneJointMap(unsigned, uint32_t, uint32_t layers, const uint32_t* const*) override {
    m_nLayers = layers;
    return 0;
  }
  int SetBoneWeightMap(unsigned, uint32_t, const float* const*) override { return 0; }
  uint32_t m_nLayers = 0;
};

// The skinned mesh as the model holds it: one mesh of the vertices (a row
// of triangles) and a bone a weight map over all of it.
void BuildSkinnedModel(LayerCountingModel& model) {
  std::vector<ZorvikGL::S3DVertexPosition> positions(kVertices), normals(kVertices, {0.0f, 0.0f, 1.0f, 1.0f});
  for (uint32_t v = 0; v < kVertices; ++v) {
    positions[v] = {float(v % 1000), float(v / 1000), 0.0f, 1.0f};
  }
  std::vector<uint32_t> indices;
  for (uint32_t v = 0; v + 2 < kVertices; v += 3) {
    indices.insert(indices.end(), {v, v + 1, v + 2});
  }
  model.AddIndexedTriangleList(nullptr, 0, unsigned(indices.size() / 3), kVertices, positions.data(),
                               normals.data(), nullptr, nullptr, indices.data());
  for (uint32_t b = 0; b < kBones; ++b) {
    auto* bone = new ZorvikGL::S3DModelBoneSpace;
    const std::u16string name = u"bone" + std::u16string(1, char16_t(u'0' + b / 100)) +
                                char16_t(u'0' + b / 10 % 10) + char16_t(u'0' + b % 10);
    model.m_mapBone.Insert(name.c_str(), bone);
    model.GetBoneRoot().AddChildSpace(bone);
    const std::vector<float> weights = BoneWeights(b);
    bone->SetWeights(&model, 0, 0, kVertices, weights.data());
  }
}

struct Engine {
  static void Run(benchmark::State& state) {
    LayerCountingModel model;
    BuildSkinnedModel(model);
    for (auto _ : state) {
      model.ApplyBoneWeights();
      benchmark::DoNotOptimize(model.m_nLayers);
    }
    if (model.m_nLayers != kInfluences) {
      state.SkipWithError("wrong layer count");
    }
  }
};

// The same skinned mesh as an assimp scene, written by assimp's exporter.
const aiExportDataBlob* SceneBlob() {
  static Assimp::Exporter exporter;
  static const aiExportDataBlob* blob = [] {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode;
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
    auto* mesh = new aiMesh;
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = kVertices;
    mesh->mVertices = new aiVector3D[kVertices];
    for (uint32_t v = 0; v < kVertices; ++v) {
      mesh->mVertices[v] = aiVector3D(float(v % 1000), float(v / 1000), 0.0f);
    }
    mesh->mNumFaces = kVertices / 3;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (uint32_t f = 0; f < mesh->mNumFaces; ++f) {
      mesh->mFaces[f].mNumIndices = 3;
      mesh->mFaces[f].mIndices = new unsigned[3]{f * 3, f * 3 + 1, f * 3 + 2};
    }
    std::vector<std::vector<aiVertexWeight>> perBone(kBones);
    for (uint32_t v = 0; v < kVertices; ++v) {
      for (uint32_t j = 0; j < kInfluences; ++j) {
        perBone[BoneOf(v, j)].emplace_back(v, kWeights[j]);
      }
    }
    mesh->mNumBones = kBones;
    mesh->mBones = new aiBone*[kBones];
    for (uint32_t b = 0; b < kBones; ++b) {
      auto* bone = new aiBone;
      bone->mName = aiString("bone" + std::to_string(b));
      bone->mNumWeights = unsigned(perBone[b].size());
      bone->mWeights = new aiVertexWeight[bone->mNumWeights];
      std::copy(perBone[b].begin(), perBone[b].end(), bone->mWeights);
      mesh->mBones[b] = bone;
    }
    return exporter.ExportToBlob(scene.get(), "assbin");
  }();
  return blob;
}

struct Assimp5 {
  static void Run(benchmark::State& state) {
    const aiExportDataBlob* blob = SceneBlob();
    if (blob == nullptr) {
      state.SkipWithError("the exporter wrote nothing");
      return;
    }
    unsigned weightsLeft = 0;
    for (auto _ : state) {
      state.PauseTiming();
      Assimp::Importer importer;
      const aiScene* read = importer.ReadFileFromMemory(blob->data, blob->size, 0, "assbin");
      state.ResumeTiming();
      if (read == nullptr) {
        state.SkipWithError("the scene did not read back");
        return;
      }
      read = importer.ApplyPostProcessing(aiProcess_LimitBoneWeights);
      state.PauseTiming();
      weightsLeft = 0;
      for (unsigned b = 0; read != nullptr && b < read->mMeshes[0]->mNumBones; ++b) {
        weightsLeft += read->mMeshes[0]->mBones[b]->mNumWeights;
      }
      state.ResumeTiming();
    }
    if (weightsLeft != kVertices * 4) {
      state.SkipWithError("the step kept another number of weights");
    }
  }
};

template <class Subject>
void BM_LayerBoneWeights(benchmark::State& state) {
  Subject::Run(state);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_LayerBoneWeights, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LayerBoneWeights, Assimp5)->Unit(benchmark::kMillisecond);
