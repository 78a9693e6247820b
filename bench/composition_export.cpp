// A composition of 100 "mesh_editor" items (a 10 × 10-quad sheet each,
// 20,000 triangles in all) hung from 30 bone spaces (six chains of five,
// each turning over 60 frames) baked into a model and written as a standard
// model file in memory, against assimp exporting the same meshes, bone
// nodes and animation from an in-memory scene as binary glTF ("glb2").
// The composition and assimp's scene are made once, outside the timing.
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_composition_exporter.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace {

using namespace ZorvikGL;

// Builds one animated rig twice, as a composition document and as an assimp scene, and times
// turning each into a model file in memory. SheetText feeds CompositionText, whose XML Composed
// parses into a live composition; the engine benchmark then bakes that into a model buffer and
// saves it. AssimpScene fills the other side by hand. Height and Angle are shared, and so is the
// numbering: bone b is chain * kChainLength + k, and item i hangs from bone i % kBones, which
// gives bones 0 to 9 four items and the others three. A change to the layout has to be made on
// both sides.
constexpr unsigned kItems = 100, kChains = 6, kChainLength = 5, kBones = kChains * kChainLength, kFrames = 60;
constexpr unsigned kQuads = 10, kPoints = kQuads + 1;

float Height(unsigned c, unsigned l) { return 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(l)); }

std::string Utf8(const char16_t* text) {
  return text != nullptr ? std::string(SSystem::SString(text).GetMultiByte()) : std::string();
}

// The sheet as a "mesh_editor" value.
std::string SheetText() {
  // A temporary item is filled and asked for its own parameter text, so the value has the form the
  // item itself writes.
  S3DMeshEditorSerializer item;
  S3DMeshEditor& mesh = item.GetMeshHolder();
  auto* patch = new S3DMeshEditor::Patch(&mesh.SeamSets());
  patch->InsertVertices(0, kPoints * kPoints);
  patch->InsertFaces(0, kPoints * kPoints);
  patch->SetGridSize(kPoints, kPoints);
  for (unsigned l = 0; l < kPoints; ++l) {
    for (unsigned c = 0; c < kPoints; ++c) {
      // Row by row, kPoints entries to a row; the assimp mesh uses the same index and the same
      // formula.
      patch->Positions()[l * kPoints + c] = {0.1f * float(c), Height(c, l), 0.1f * float(l)};
    }
  }
  mesh.InsertPatch(0, patch);
  // The positions were written directly into the patch, so the mesh is marked as changed before
  // its text is requested.
  mesh.SetModified(true);
  return Utf8(item.GetCommandParameter(S3DMeshEditorSerializer::rowMeshEditor));
}

// The turn of bone b at frame f about z, in degrees.
double Angle(unsigned b, unsigned f) { return 30.0 * std::sin(0.1 * f + 0.3 * b); }

// Nine numbers, row by row, for a turn about z with six decimals each: 90 degrees gives rows 0 -1
// 0, 1 0 0 and 0 0 1.
std::string RotationText(double degrees) {
  const double r = degrees * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
  return std::to_string(c) + " " + std::to_string(-s) + " 0 " + std::to_string(s) + " " + std::to_string(c) +
         " 0 0 0 1";
}

// The composition document: chains of bone spaces, the items spread over
// the bones.
std::string CompositionText() {
  const std::string sheet = SheetText();
  std::vector<std::string> items(kBones);
  for (unsigned i = 0; i < kItems; ++i) {
    // The integer division places items that share a bone side by side: item 65 hangs from bone 5
    // at x = 0.4.
    items[i % kBones] += "<mesh_editor id='item" + std::to_string(i) + "'><position value='" +
                         std::to_string(0.2 * (i / kBones)) + " 0 0'/><mesh_editor value='" + sheet +
                         "'/></mesh_editor>";
  }
  std::string text = "<composition id='rig' total_frames='60' frames_per_sec='30' frame_scale='1'><space><children>";
  for (unsigned chain = 0; chain < kChains; ++chain) {
    std::string nested;
    // Runs from the tip of the chain to its head, so that nested already holds the child bone when
    // its parent is wrapped around it. The decrement inside the test lets the unsigned counter
    // reach 0 without wrapping in the body.
    for (unsigned k = kChainLength; k-- > 0;) {
      const unsigned b = chain * kChainLength + k;
      std::string keys;
      // A key every sixth frame, at 0, 6 and so on to 54; the linear sequencer supplies the frames
      // between.
      for (unsigned f = 0; f < kFrames; f += 6) {
        keys += "<keyframe frame='" + std::to_string(f) + "' value='" + RotationText(Angle(b, f)) + "'/>";
      }
      // Chain heads stand at x = chain; each further bone sits one unit from its parent.
      nested = "<bone_space id='bone" + std::to_string(b) + "'><position value='" + std::to_string(k == 0 ? chain : 1) +
               " 0 0'/><rotation><sequencer interpolation='linear'>" + keys + "</sequencer></rotation><children>" +
               items[b] + nested + "</children></bone_space>";
    }
    text += nested;
  }
  return text + "</children></space></composition>";
}

struct Composed {
  S3DCompositionManager manager;
  std::unique_ptr<S3DSceneComposer> document{manager.CreateComposer()};
  S3DSceneComposer::CompositionInfo info;
  std::unique_ptr<S3DSceneComposer::Composition> composition;

  Composed() {
    const std::string text = CompositionText();
    SSystem::SXMLDocument xml;
    xml.ReadDocument(text.data(), text.size(), nullptr);
    for (SSystem::SXMLDocument* child : xml.m_arrayChildren) {
      if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
        info.ReadXML(*child);
      }
    }
    composition.reset(document->CreateComposition(&info, nullptr, false));
  }
  ~Composed() {
    // The composition is released before the composer that created it.
    composition.reset();
    document.reset();
  }
};

void BM_Engine_CompositionExport(benchmark::State& state) {
  SSystem::Initialize();
  {
    // The enclosing block destroys the composition before SSystem::Finalize runs.
    Composed composed;
    if (composed.composition == nullptr) {
      // No return is needed: once an error is set, the benchmark loop does not run its body, so
      // the null composition is not used.
      state.SkipWithError("the composition was not made");
    }
    S3DCompositionExporter::EXPORT_PARAMETER options;
    options.compositionId = u"take";
    uint64_t bytes = 0, triangles = 0;
    for (auto _ : state) {
      // A new model, buffer and saver for each iteration, so every pass bakes and writes from
      // nothing.
      S3DModelBuffer model;
      if (S3DCompositionExporter::ExportModel(&model, composed.composition.get(), composed.composition.get(),
                                              &options) != 0) {
        state.SkipWithError("the export failed");
        break;
      }
      SSystem::SSmartBuffer file;
      S3DStdModelSaver saver;
      if (saver.Save(&file, &model) != 0) {
        state.SkipWithError("the model was not saved");
        break;
      }
      bytes = file.GetLength();
      // Reset on each pass, so the counter reports one model and not a sum; 100 sheets of 200
      // triangles make 20,000.
      triangles = 0;
      for (unsigned m = 0; m < model.GetMeshEntryCount(); ++m) {
        triangles += model.GetMeshEntry(m)->countPrimitive;
      }
      benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["triangles"] = double(triangles);
  }
  SSystem::Finalize();
}
BENCHMARK(BM_Engine_CompositionExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scene for assimp: bone nodes in six chains, every item a mesh
// node below its bone carrying one bone that weighs all its vertices, and
// one animation of 60 rotation keys and a position key per bone.
std::unique_ptr<aiScene> AssimpScene() {
  // The scene's destructor frees what hangs from it, so the nodes, meshes and arrays below are
  // allocated with new and not deleted here.
  auto scene = std::make_unique<aiScene>();
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  scene->mRootNode = new aiNode("rig");
  std::vector<aiNode*> bones(kBones);
  // One list per bone, plus a last one at index kBones for the root's children, the chain heads.
  std::vector<std::vector<aiNode*>> children(kBones + 1);
  for (unsigned chain = 0; chain < kChains; ++chain) {
    for (unsigned k = 0; k < kChainLength; ++k) {
      const unsigned b = chain * kChainLength + k;
      bones[b] = new aiNode("bone" + std::to_string(b));
      bones[b]->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(),
                                              aiVector3D(k == 0 ? float(chain) : 1.0f, 0, 0));
      children[k == 0 ? kBones : b - 1].push_back(bones[b]);
    }
  }
  scene->mNumMeshes = kItems;
  scene->mMeshes = new aiMesh*[kItems];
  for (unsigned i = 0; i < kItems; ++i) {
    auto* mesh = new aiMesh;
    scene->mMeshes[i] = mesh;
    mesh->mName = "item" + std::to_string(i);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = kPoints * kPoints;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    for (unsigned l = 0; l < kPoints; ++l) {
      for (unsigned c = 0; c < kPoints; ++c) {
        mesh->mVertices[l * kPoints + c] = {0.1f * float(c), Height(c, l), 0.1f * float(l)};
        mesh->mNormals[l * kPoints + c] = {0, 1, 0};
      }
    }
    mesh->mNumFaces = kQuads * kQuads * 2;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned l = 0, f = 0; l < kQuads; ++l) {
      for (unsigned c = 0; c < kQuads; ++c) {
        const unsigned a = l * kPoints + c, b = a + 1, cc = a + kPoints, d = cc + 1;
        // Splits the quad along the diagonal a to d. The first quad has corners 0, 1, 11 and 12
        // and gives triangles 0, 11, 12 and 0, 12, 1.
        for (const auto& corners : {std::vector<unsigned>{a, cc, d}, std::vector<unsigned>{a, d, b}}) {
          mesh->mFaces[f].mNumIndices = 3;
          mesh->mFaces[f].mIndices = new unsigned[3]{corners[0], corners[1], corners[2]};
          ++f;
        }
      }
    }
    const unsigned bone = i % kBones;
    mesh->mNumBones = 1;
    mesh->mBones = new aiBone*[1]{new aiBone};
    // Assimp ties a mesh's bone to its node by name, so the two must be equal.
    mesh->mBones[0]->mName = bones[bone]->mName;
    mesh->mBones[0]->mNumWeights = mesh->mNumVertices;
    mesh->mBones[0]->mWeights = new aiVertexWeight[mesh->mNumVertices];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      mesh->mBones[0]->mWeights[v] = aiVertexWeight(v, 1.0f);
    }
    auto* node = new aiNode(mesh->mName.C_Str());
    node->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(0.2f * float(i / kBones), 0, 0));
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{i};
    children[bone].push_back(node);
  }
  // Node arrays have a fixed size, so children are collected in lists first and attached only when
  // the lists are complete. The parent pointer has to be set by hand. Each bone has at least three
  // items, so no list is empty.
  auto attach = [&](aiNode* parent, std::vector<aiNode*>& list) {
    parent->mNumChildren = unsigned(list.size());
    parent->mChildren = new aiNode*[list.size()];
    for (size_t k = 0; k < list.size(); ++k) {
      parent->mChildren[k] = list[k];
      list[k]->mParent = parent;
    }
  };
  attach(scene->mRootNode, children[kBones]);
  for (unsigned b = 0; b < kBones; ++b) {
    attach(bones[b], children[b]);
  }
  auto* animation = new aiAnimation;
  animation->mName = "take";  // glTF ids must differ from the root node's
  // Counted in ticks: 60 at 30 per second last two seconds, like the document's total_frames and
  // frames_per_sec.
  animation->mDuration = kFrames;
  animation->mTicksPerSecond = 30;
  animation->mNumChannels = kBones;
  animation->mChannels = new aiNodeAnim*[kBones];
  for (unsigned b = 0; b < kBones; ++b) {
    auto* channel = new aiNodeAnim;
    channel->mNodeName = bones[b]->mName;
    // One key per frame, where the document has one in six.
    channel->mNumRotationKeys = kFrames;
    channel->mRotationKeys = new aiQuatKey[kFrames];
    for (unsigned f = 0; f < kFrames; ++f) {
      const double r = Angle(b, f) * 3.14159265358979323846 / 180.0;
      channel->mRotationKeys[f] = aiQuatKey(double(f), aiQuaternion(aiVector3D(0, 0, 1), float(r)));
    }
    channel->mNumPositionKeys = 1;
    // An animation channel replaces its node's own transformation, so the bone's x offset (a4) is
    // repeated as a key; without it the bones would collapse onto their parents.
    channel->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0.0, bones[b]->mTransformation.a4 != 0.0f
                                                                      ? aiVector3D(bones[b]->mTransformation.a4, 0, 0)
                                                                      : aiVector3D(0, 0, 0))};
    channel->mNumScalingKeys = 1;
    channel->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, aiVector3D(1, 1, 1))};
    animation->mChannels[b] = channel;
  }
  scene->mNumAnimations = 1;
  scene->mAnimations = new aiAnimation*[1]{animation};
  return scene;
}

void BM_Assimp_ExportGLB(benchmark::State& state) {
  const std::unique_ptr<aiScene> scene = AssimpScene();
  Assimp::Exporter exporter;
  size_t bytes = 0;
  for (auto _ : state) {
    // The blob belongs to the exporter and lasts until its next export, so it is only read here
    // and not freed.
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "glb2");
    if (blob == nullptr) {
      state.SkipWithError(exporter.GetErrorString());
      break;
    }
    bytes = blob->size;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Assimp_ExportGLB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
