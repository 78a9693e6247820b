// Skinning a "mesh_editor" item to the bone spaces of its composition, in
// compositions built here: the automatic mapping (nearest bone, the shared
// band up to 1.25 times the nearest distance, the same maps when run
// twice), the deformation of each refresh (bones moved and turned, shared
// vertices, zero-weight vertices staying, the edited mesh untouched),
// rebinding, clearing, normalising and reducing the weights, the commands
// as parameters, and baking instances into the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/bones/bone_test_support.h"
#include "common/zorvikgl/scene/instancing/instancing_test_support.h"
#include "common/zorvikgl/scene/mesh/mesh_bridge_test_support.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace {

using namespace BoneTest;
using MeshBridgeTest::AddGrid;
using MeshBridgeTest::MeshBridge;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;
using Item = ZorvikGL::S3DMeshEditorSerializer;
using Patch = S3DMeshEditor::Patch;
using B = S3DBoneSerializer;

struct P3 {
  float x, y, z;
};

// A bone element at a position with a handle.
std::string BoneAt(const std::string& id, const std::string& position, const std::string& handle = "0 0 1",
                   const std::string& children = "") {
  return BoneElement(id, "<position value='" + position + "'/><bone_handle value='" + handle + "'/>", children);
}

struct MeshEditorBones : BoneFixture {
  Composition* c = nullptr;
  Item* m = nullptr;

  // The composition of the children with a "mesh_editor" item m (its own
  // parameters given) holding one patch with the vertices given.
  void Build(const std::string& bones, const std::vector<P3>& vertices, const std::string& item = "") {
    c = Load("<mesh_editor id='m'>" + item + "</mesh_editor>" + bones);
    ASSERT_NE(c, nullptr);
    m = Find<Item>(c, u"m");
    ASSERT_NE(m, nullptr);
    if (!vertices.empty()) {
      Patch* patch = AddGrid(m->GetMeshHolder(), static_cast<uint32_t>(vertices.size()), 1);
      for (uint32_t i = 0; i < vertices.size(); ++i) {
        patch->Positions()[i] = {vertices[i].x, vertices[i].y, vertices[i].z};
      }
    }
  }
  S3DMeshEditor& Mesh() { return m->GetMeshHolder(); }
  std::vector<std::string> MapNames() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < Mesh().GetWeightMapCount(); ++i) {
      names.push_back(Utf8(Mesh().GetWeightMapName(i).GetString()));
    }
    return names;
  }
  // The weight of the map named name for vertex v of patch 0 (-1: no map).
  float Weight(const std::string& name, uint32_t v) {
    for (uint32_t i = 0; i < Mesh().GetWeightMapCount(); ++i) {
      if (Utf8(Mesh().GetWeightMapName(i).GetString()) == name) {
        return Mesh().GetPatch(0)->GetWeight(i, v);
      }
    }
    return -1;
  }
  void Command(uint32_t row, bool value = true) { m->SetBooleanParameter(row, value); }
  // A bone map named name bound where the bone is now, holding weights.
  void AddBoneMap(const char16_t* name, const std::vector<float>& weights) {
    const uint32_t index = Mesh().GetWeightMapCount();
    Mesh().InsertWeightMap(index, name);
    Mesh().GetWeightMapInfo(index).flags = 0x1;
    if (S3DScene::Space* bone = c->FindItemPath(name)) {
      S3DMatrix global;
      S3DVector at;
      bone->GetGlobalTransformation(&global, &at);
      float* matrix = Mesh().GetWeightMapInfo(index).matrix;
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
          matrix[r * 4 + k] = static_cast<float>(global.At(r, k));
        }
      }
      matrix[3] = static_cast<float>(at.x), matrix[7] = static_cast<float>(at.y), matrix[11] = static_cast<float>(at.z);
    }
    Patch* patch = Mesh().GetPatch(0);
    for (uint32_t v = 0; v < weights.size(); ++v) {
      patch->Weights()[index * patch->GetVertexCount() + v] = weights[v];
    }
  }
  // The deformed copy of the edited mesh.
  std::unique_ptr<S3DMeshEditor> Deformed(bool* applied = nullptr) {
    auto copy = std::make_unique<S3DMeshEditor>();
    copy->Copy(Mesh());
    const bool result = m->ApplyBoneDeformation(copy.get());
    if (applied != nullptr) {
      *applied = result;
    }
    return copy;
  }
};

void ExpectNear(const Patch::Vector3& got, P3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

// ---- the automatic mapping

TEST_F(MeshEditorBones, AutoMapWeighsEachVertexByItsNearestBones) {
  const struct {
    const char* name;
    std::string bones;
    std::string item;  // the mesh item's own parameters
    P3 vertex;
    std::vector<std::pair<std::string, float>> weights;  // in map order
  } cases[] = {
      // b1 is b0's child, placed from it: at x -1 + 2 = 1.
      {"equidistant", BoneAt("b0", "-1 0 0", "0 0 1", BoneAt("b1", "2 0 0")), "", {0, 0, 0},
       {{"b0", 0.5f}, {"b1", 0.5f}}},
      {"second bone past 1.25 times", BoneAt("b0", "-1 0 0", "0 0 1", BoneAt("b1", "2.3 0 0")), "", {0, 0, 0},
       {{"b0", 1.0f}}},
      {"second bone inside the band", BoneAt("b0", "-1 0 0", "0 0 1", BoneAt("b1", "2.2 0 0")), "", {0, 0, 0},
       {{"b0", 1.0f / 1.2f}, {"b1", 0.2f / 1.2f}}},
      // Along a bone the distance is to its segment: the vertex lies on b0.
      {"on the segment", BoneAt("b0", "0 0 0", "0 0 2", BoneAt("b1", "0.5 0 1")), "", {0, 0, 1.5f}, {{"b0", 1.0f}}},
      // Past the tip it is to the tip (b0 ends at z 1, 1 away; b1 1 away).
      {"past the tip", BoneAt("b0", "0 0 0", "0 0 1", BoneAt("b1", "1 0 2", "1 0 0")), "", {0, 0, 2},
       {{"b0", 0.5f}, {"b1", 0.5f}}},
      // A bone that is not below bone_ref takes no part.
      {"outside the skeleton", BoneAt("b0", "-1 0 0") + BoneAt("b1", "1 0 0"), "", {0.5f, 0, 0}, {{"b0", 1.0f}}},
      // A child bone is placed by its parent (b1 at 2 + 1 along x) and the
      // mesh item's place and turn count: its local (0, 0, 0) is x = 10.
      {"child bones, the item moved and turned", BoneAt("b0", "8 0 0", "0 0 0", BoneAt("b1", "1 0 0", "0 0 0")),
       "<position value='10 0 0'/><rotation value='0 -1 0 1 0 0 0 0 1'/>", {0, 1.5f, 0},
       {{"b0", 0.5f}, {"b1", 0.5f}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Build("<space id='skeleton'><children>" + row.bones + "</children></space>", {row.vertex},
          row.item + "<bone_ref value='b0'/>");
    Command(Item::rowBoneAutoMap);
    ASSERT_EQ(Mesh().GetWeightMapCount(), row.weights.size());
    for (uint32_t i = 0; i < row.weights.size(); ++i) {
      EXPECT_EQ(Utf8(Mesh().GetWeightMapName(i).GetString()), row.weights[i].first);
      EXPECT_NEAR(Mesh().GetPatch(0)->GetWeight(i, 0), row.weights[i].second, 1e-6);
      EXPECT_EQ(Mesh().GetWeightMapInfo(i).flags, 0x1u);
    }
  }
}

TEST_F(MeshEditorBones, AutoMapBindsEachMapWhereItsBoneIsInTheItemsSpace) {
  Build(BoneAt("b0", "2 0 0"), {{0, 0, 0}, {3, 0, 0}}, "<position value='1 0 0'/><bone_ref value='b0'/>");
  Bone(c, u"b0")->SetMatrixParameter(B::rowRotation, S3DMatrix{0, -1, 0, 1, 0, 0, 0, 0, 1});
  Command(Item::rowBoneAutoMap);
  ASSERT_EQ(MapNames(), std::vector<std::string>{"b0"});
  const S3DMeshEditor::WeightMapInfo& info = Mesh().GetWeightMapInfo(0);
  // The item stands at x 1, the bone at x 2 turned a quarter about z.
  const float want[16] = {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(info.matrix[k], want[k], 1e-6) << k;
  }
  for (uint8_t byte : info.reserved) {
    EXPECT_EQ(byte, 0);
  }
}

TEST_F(MeshEditorBones, AutoMapTwiceGivesTheSameMapsAndKeepsOtherMaps) {
  Build(BoneAt("b0", "-1 0 0", "0 1 0", BoneAt("b1", "2 0 0", "0 1 0")) + BoneAt("elsewhere", "0 5 0"),
        {{-1, 0.5f, 0}, {0, 0, 0}, {0.2f, 2, 0}, {1, 1, 0}, {3, 0, 0}}, "<bone_ref value='b0'/>");
  Mesh().InsertWeightMap(0, u"paint");
  for (uint32_t v = 0; v < 5; ++v) {
    Mesh().GetPatch(0)->Weights()[v] = float(v + 1);
  }
  Command(Item::rowBoneAutoMap);
  const auto first = MapNames();
  EXPECT_EQ(first, (std::vector<std::string>{"paint", "b0", "b1"}));
  std::vector<float> weights(Mesh().GetPatch(0)->Weights().begin(), Mesh().GetPatch(0)->Weights().end());
  std::vector<S3DMeshEditor::WeightMapInfo> infos;
  for (uint32_t i = 0; i < Mesh().GetWeightMapCount(); ++i) {
    infos.push_back(Mesh().GetWeightMapInfo(i));
  }
  Command(Item::rowBoneAutoMap, false);  // the value does not matter
  EXPECT_EQ(MapNames(), first);
  EXPECT_EQ(std::vector<float>(Mesh().GetPatch(0)->Weights().begin(), Mesh().GetPatch(0)->Weights().end()), weights);
  for (uint32_t i = 0; i < infos.size(); ++i) {
    EXPECT_EQ(std::memcmp(&infos[i], &Mesh().GetWeightMapInfo(i), sizeof infos[i]), 0) << i;
  }
  // Every vertex's bone weights sum to 1; the attribute map keeps its own.
  for (uint32_t v = 0; v < 5; ++v) {
    EXPECT_NEAR(Weight("b0", v) + Weight("b1", v), 1.0f, 1e-6) << v;
    EXPECT_EQ(Weight("paint", v), float(v + 1));
  }
}

// The maps a command makes are in what the item saves: the next item
// read from it deforms the same way.
TEST_F(MeshEditorBones, BoneMapsPersistWithTheMesh) {
  Build(BoneAt("b0", "-1 0 0", "0 0 1", BoneAt("b1", "2 0 0")), {{0, 0, 0}, {-1, 0, 0}},
        "<bone_ref value='b0'/><enable_bone value='true'/>");
  m->GetCommandParameter(Item::rowMeshEditor);  // saved before the command
  ASSERT_FALSE(Mesh().IsModified());
  Command(Item::rowBoneAutoMap);
  const std::string text = Utf8(m->GetCommandParameter(Item::rowMeshEditor));
  Item* first = m;
  Build(BoneAt("b0", "-1 0 0", "0 0 1", BoneAt("b1", "2 0 0")), {}, "<enable_bone value='true'/>");
  m->SetCommandParameter(Item::rowMeshEditor, SSystem::SString(text.c_str()).GetString());
  ASSERT_EQ(MapNames(), (std::vector<std::string>{"b0", "b1"}));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(&first->GetMeshHolder().GetWeightMapInfo(i), &Mesh().GetWeightMapInfo(i),
                          sizeof(S3DMeshEditor::WeightMapInfo)),
              0)
        << i;
  }
  EXPECT_NEAR(Weight("b0", 0), 0.5f, 1e-6);
  EXPECT_NEAR(Weight("b0", 1), 1.0f, 1e-6);
  Bone(c, u"b1")->SetVectorParameter(B::rowPosition, S3DVector{2, 2, 0});
  ExpectNear(Deformed()->GetPatch(0)->Positions()[0], {0, 1, 0}, "half of b1's move");
}

TEST_F(MeshEditorBones, AutoMapWithoutABoneSpaceAtBoneRefOnlyClears) {
  const struct {
    const char* name;
    std::string boneRef;
  } cases[] = {{"empty", ""}, {"a plain space", "skeleton"}, {"a missing item", "ghost"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Build("<space id='skeleton'><children>" + BoneAt("b0", "0 0 0") + "</children></space>", {{0, 0, 0}},
          "<bone_ref value='" + row.boneRef + "'/>");
    AddBoneMap(u"b0", {1});
    Mesh().InsertWeightMap(0, u"paint");
    Command(Item::rowBoneAutoMap);
    EXPECT_EQ(MapNames(), std::vector<std::string>{"paint"});
  }
}

// ---- the deformation

TEST_F(MeshEditorBones, DeformationFollowsTheBonesAndLeavesZeroWeightVerticesStill) {
  Build(BoneAt("b0", "1 0 0") + BoneAt("b1", "-1 0 0"), {{2, 0, 0}, {0, 1, 0}, {5, 5, 5}, {-1, 2, 0}});
  // Vertex 0 on b0, 1 shared, 2 on no bone, 3 on b1 alone.
  AddBoneMap(u"b0", {1, 0.25f, 0, 0});
  AddBoneMap(u"b1", {0, 0.75f, 0, 2});
  bool applied = false;
  auto still = Deformed(&applied);
  EXPECT_TRUE(applied);
  for (uint32_t v = 0; v < 4; ++v) {
    const Patch::Vector3& was = Mesh().GetPatch(0)->Positions()[v];
    ExpectNear(still->GetPatch(0)->Positions()[v], {was.x, was.y, was.z}, "bones where bound, vertex " + std::to_string(v));
  }
  // b0 turns a quarter about z where it stands; b1 moves by (0, 0, 3).
  Bone(c, u"b0")->SetMatrixParameter(B::rowRotation, S3DMatrix{0, -1, 0, 1, 0, 0, 0, 0, 1});
  Bone(c, u"b1")->SetVectorParameter(B::rowPosition, S3DVector{-1, 0, 3});
  auto moved = Deformed();
  const Patch& p = *moved->GetPatch(0);
  ExpectNear(p.Positions()[0], {1, 1, 0}, "on b0");
  // Shared: b0 takes (0, 1, 0) to (1, 0, 0) + the turn of (-1, 1, 0),
  // that is (0, -1, 0), and b1 to (0, 1, 3); blended 0.25 and 0.75.
  ExpectNear(p.Positions()[1], {0, 0.25f * -1 + 0.75f * 1, 0.75f * 3}, "shared");
  ExpectNear(p.Positions()[2], {5, 5, 5}, "zero weights");
  ExpectNear(p.Positions()[3], {-1, 2, 3}, "on b1, weight 2 normalised");
  EXPECT_TRUE(moved->IsUpdateNeeded());
  // The edited mesh itself never moves.
  ExpectNear(Mesh().GetPatch(0)->Positions()[0], {2, 0, 0}, "edited mesh");
}

TEST_F(MeshEditorBones, DeformationSkipsMissingBonesAndAttributeMaps) {
  Build(BoneAt("b0", "0 0 0"), {{1, 0, 0}});
  AddBoneMap(u"ghost", {1});
  Mesh().InsertWeightMap(0, u"b0");  // named after a bone, but not a bone map
  Mesh().GetPatch(0)->Weights()[0] = 1;
  bool applied = true;
  auto copy = Deformed(&applied);
  EXPECT_FALSE(applied);
  EXPECT_FALSE(m->HasBoundBones());
  AddBoneMap(u"b0", {0});
  EXPECT_TRUE(m->HasBoundBones());
  Bone(c, u"b0")->SetVectorParameter(B::rowPosition, S3DVector{0, 4, 0});
  copy = Deformed(&applied);
  EXPECT_TRUE(applied);
  // Its weight for the found bone is 0: it stays though "ghost" weighs 1.
  ExpectNear(copy->GetPatch(0)->Positions()[0], {1, 0, 0}, "ghost ignored");
  // Without a composition nothing is bound and nothing deforms.
  std::unique_ptr<Item> loose(vkl_cast<Item>(static_cast<S3DScene::Item*>(Item::CreateObject())));
  AddGrid(loose->GetMeshHolder(), 1, 1);
  loose->GetMeshHolder().InsertWeightMap(0, u"b0");
  loose->GetMeshHolder().GetWeightMapInfo(0).flags = 1;
  EXPECT_FALSE(loose->HasBoundBones());
  EXPECT_FALSE(loose->ApplyBoneDeformation(&loose->GetMeshHolder()));
}

TEST_F(MeshEditorBones, TheRefreshDrawsTheDeformedMesh) {
  Build(BoneAt("b0", "0 0 0"), {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, "<enable_bone value='true'/>");
  Patch* patch = Mesh().GetPatch(0);
  patch->SetGridSize(2, 2);
  AddBoneMap(u"b0", {1, 1, 1, 1});
  auto xs = [this]() {
    ZorvikGL::S3DVertexBufferInterface* buffer = m->GetSlotBuffer(0);
    std::vector<float> out;
    for (unsigned mesh = 0; mesh < buffer->GetMeshCount(); ++mesh) {
      ZorvikGL::S3DVertexBufferInterface::MeshInfo info{};
      EXPECT_EQ(buffer->GetMeshInfoAt(info, mesh, 0, 0, 0), 0);
      std::vector<ZorvikGL::S3DVertexPosition> positions(info.countVertex);
      info.pvVertex = positions.data();
      EXPECT_EQ(buffer->GetMeshInfoAt(info, mesh, info.countVertex, 0, 0), 0);
      for (const auto& p : positions) {
        out.push_back(p.x);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  m->PrepareFrame(nullptr);
  EXPECT_EQ(xs(), (std::vector<float>{0, 0, 1, 1}));
  Bone(c, u"b0")->SetVectorParameter(B::rowPosition, S3DVector{5, 0, 0});
  m->PrepareFrame(nullptr);
  EXPECT_EQ(xs(), (std::vector<float>{5, 5, 6, 6}));
  EXPECT_EQ(Mesh().GetPatch(0)->Positions()[1].x, 1.0f);
  // Bones off: the edited mesh as it is.
  m->SetBooleanParameter(Item::rowEnableBone, false);
  m->PrepareFrame(nullptr);
  EXPECT_EQ(xs(), (std::vector<float>{0, 0, 1, 1}));
}

// ---- rebinding, clearing, normalising, reducing

TEST_F(MeshEditorBones, RebindTakesTheBonesWhereTheyAreNow) {
  Build(BoneAt("b0", "0 0 0") + BoneAt("b1", "3 0 0"), {{1, 0, 0}});
  AddBoneMap(u"b0", {1});
  AddBoneMap(u"ghost", {0});
  const S3DMeshEditor::WeightMapInfo ghost = Mesh().GetWeightMapInfo(1);
  Bone(c, u"b0")->SetVectorParameter(B::rowPosition, S3DVector{0, 2, 0});
  ExpectNear(Deformed()->GetPatch(0)->Positions()[0], {1, 2, 0}, "before rebinding");
  Mesh().GetWeightMapInfo(0).reserved[3] = 7;  // the first 16 bytes are kept
  Command(Item::rowBoneMatrixMap);
  ExpectNear(Deformed()->GetPatch(0)->Positions()[0], {1, 0, 0}, "after rebinding");
  EXPECT_EQ(Mesh().GetWeightMapInfo(0).matrix[7], 2.0f);
  EXPECT_EQ(Mesh().GetWeightMapInfo(0).reserved[3], 7);
  EXPECT_EQ(std::memcmp(&ghost, &Mesh().GetWeightMapInfo(1), sizeof ghost), 0);
}

TEST_F(MeshEditorBones, ClearNormaliseAndReduceTheBoneWeights) {
  Build(BoneAt("b0", "0 0 0"), {{0, 0, 0}, {1, 0, 0}});
  const char16_t* names[] = {u"k0", u"k1", u"k2", u"k3", u"k4"};
  // Vertex 0 weighs 1 … 5 on five bone maps, vertex 1 only 2 on k2.
  for (uint32_t k = 0; k < 5; ++k) {
    AddBoneMap(names[k], {float(k + 1), k == 2 ? 2.0f : 0.0f});
  }
  Mesh().InsertWeightMap(2, u"paint");
  Mesh().GetPatch(0)->Weights()[2 * 2] = 1;
  Command(Item::rowBoneNormalizeWeight);
  EXPECT_NEAR(Weight("k4", 0), 5.0f / 15, 1e-6);
  EXPECT_NEAR(Weight("k2", 1), 1.0f, 1e-6);
  EXPECT_EQ(Weight("paint", 0), 1.0f) << "not a bone map";
  Command(Item::rowBoneOptimizeWeight);
  EXPECT_EQ(Weight("k0", 0), 0.0f);
  EXPECT_NEAR(Weight("k1", 0), 2.0f / 14, 1e-6);
  EXPECT_NEAR(Weight("k4", 0), 5.0f / 14, 1e-6);
  Command(Item::rowBoneClearMap, false);
  EXPECT_EQ(MapNames(), std::vector<std::string>{"paint"});
  EXPECT_TRUE(Mesh().IsModified());
}

TEST_F(MeshEditorBones, CommandsReadFalseAndBoneRefListsTheBoneSpaces) {
  Build("<space id='s'><children>" + BoneAt("b0", "0 0 0", "0 0 1", BoneAt("b1", "0 0 1")) + "</children></space>",
        {{0, 0, 0}});
  for (uint32_t row : {uint32_t(Item::rowBoneAutoMap), uint32_t(Item::rowBoneClearMap), uint32_t(Item::rowBoneMatrixMap),
                       uint32_t(Item::rowBoneNormalizeWeight), uint32_t(Item::rowBoneOptimizeWeight),
                       uint32_t(Item::rowBakeInstanceToMesh)}) {
    m->SetBooleanParameter(row, true);
    EXPECT_FALSE(m->GetBooleanParameter(row)) << row;
  }
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(m->GetParameterEnumeration(Item::rowBoneRef, names));
  std::vector<std::string> listed;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    listed.push_back(Utf8(names[i]->GetString()));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"b0", "b1"}));
  // Without a composition mapping and rebinding do nothing; clearing
  // still clears.
  std::unique_ptr<Item> loose(vkl_cast<Item>(static_cast<S3DScene::Item*>(Item::CreateObject())));
  AddGrid(loose->GetMeshHolder(), 1, 1);
  loose->GetMeshHolder().InsertWeightMap(0, u"b0");
  loose->GetMeshHolder().GetWeightMapInfo(0).flags = 1;
  loose->SetBooleanParameter(Item::rowBoneAutoMap, true);
  loose->SetBooleanParameter(Item::rowBoneMatrixMap, true);
  EXPECT_EQ(loose->GetMeshHolder().GetWeightMapCount(), 1u);
  EXPECT_EQ(loose->GetMeshHolder().GetWeightMapInfo(0).matrix[3], 0.0f);
  loose->SetBooleanParameter(Item::rowBoneClearMap, true);
  EXPECT_EQ(loose->GetMeshHolder().GetWeightMapCount(), 0u);
}

// ---- baking instances

// The binary "instancing" value of the instances given.
std::vector<uint8_t> InstanceBlob(const std::vector<std::pair<S4DMatrix, ZGLColorEffect>>& instances) {
  const uint32_t record = 4 + 72 * static_cast<uint32_t>(instances.size());
  std::vector<uint8_t> blob(16 + record);
  const uint32_t header[4] = {256, 0, record, 0};
  std::memcpy(blob.data(), header, 16);
  const auto n = static_cast<uint32_t>(instances.size());
  std::memcpy(blob.data() + 16, &n, 4);
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(blob.data() + 20 + 72 * i, &instances[i].first, 64);
    std::memcpy(blob.data() + 20 + 72 * i + 64, &instances[i].second, 8);
  }
  return blob;
}

S4DMatrix Placement(float a11, float a12, float a21, float a22, float scale, float tx, float ty, float tz) {
  return {a11, a12, 0, tx, a21, a22, 0, ty, 0, 0, scale, tz, 0, 0, 0, 1};
}

TEST_F(MeshEditorBones, BakingThreeInstancesMakesSixPatchesAndOneIdentityInstance) {
  Build("", {});
  std::vector<std::string> notes;
  auto* morph = new MeshBridge("morph", &notes);
  m->AddController(morph);
  auto* potential = new InstancingTest::PotentialController;
  m->AddController(potential);
  Patch* a = AddGrid(Mesh(), 2, 1);
  Patch* b = AddGrid(Mesh(), 2, 1, 5);
  a->SetName(u"A");
  b->SetName(u"B");
  for (Patch* patch : {a, b}) {
    for (auto& normal : patch->Normals()) {
      normal = {1, 0, 0};
    }
  }
  const auto blob = InstanceBlob({{Placement(1, 0, 0, 1, 1, 0, 0, 5), ZGLColorEffect{}},
                                  {Placement(1, 0, 0, 1, 1, 10, 0, 0), ZGLColorEffect{}},
                                  {Placement(0, -2, 2, 0, 2, 0, 20, 0), ZGLColorEffect{0x80402010, 0x01020304}}});
  ASSERT_NE(m->SetBinaryParameter(Item::rowInstancing, blob.data(), uint32_t(blob.size())), 0u);
  ASSERT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), 3u);
  potential->log.clear();
  Command(Item::rowBakeInstanceToMesh);
  // The instancing controllers hear each removal, last first, then the
  // identity instance.
  EXPECT_EQ(potential->log, (std::vector<std::string>{"removed 2", "removed 1", "removed 0", "inserted 0"}));
  std::vector<std::string> names;
  for (uint32_t p = 0; p < Mesh().GetPatchCount(); ++p) {
    names.push_back(Utf8(Mesh().GetPatch(p)->GetName().GetString()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A1", "B1", "A2", "B2"}));
  ExpectNear(Mesh().GetPatch(0)->Positions()[1], {1, 0, 5}, "A by instance 0");
  ExpectNear(Mesh().GetPatch(1)->Positions()[0], {5, 0, 5}, "B by instance 0");
  ExpectNear(Mesh().GetPatch(2)->Positions()[1], {11, 0, 0}, "A1");
  ExpectNear(Mesh().GetPatch(5)->Positions()[1], {0, 32, 0}, "B2: (6, 0, 0) turned, doubled, moved");
  ExpectNear(Mesh().GetPatch(4)->Normals()[0], {0, 1, 0}, "A2's normal turned and renormalised");
  EXPECT_EQ(Mesh().GetPatch(4)->Colors()[0].rgbMul, 0x80402010u);
  // The vertex adds nothing; the instance's adder comes through without
  // its alpha.
  EXPECT_EQ(Mesh().GetPatch(4)->Colors()[0].rgbAdd, 0x00020304u);
  EXPECT_EQ(Mesh().GetPatch(2)->Colors()[0].rgbMul, 0xFFFFFFFFu);
  EXPECT_TRUE(Mesh().IsUpdateNeeded());
  // The copies reached the synchronised controller; the originals' moves
  // were reported to it.
  EXPECT_EQ(morph->mesh.GetPatchCount(), 4u);
  ASSERT_EQ(notes.size(), 1u);
  // One identity instance, written back to the instance data.
  const auto& holder = *m->GetInstancingSerializer();
  ASSERT_EQ(holder.m_arrayMatrices.GetLength(), 1u);
  const S4DMatrix& only = holder.m_arrayMatrices[0];
  EXPECT_FALSE(only.IsDifferent(Placement(1, 0, 0, 1, 1, 0, 0, 0)));
  EXPECT_EQ(holder.m_arrayColours[0].rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, Item::rowInstancing), 20u + 72u);
  // Baking again changes nothing but the instance data text.
  Command(Item::rowBakeInstanceToMesh);
  EXPECT_EQ(Mesh().GetPatchCount(), 6u);
  ExpectNear(Mesh().GetPatch(0)->Positions()[1], {1, 0, 5}, "A baked twice");
}

TEST_F(MeshEditorBones, ABakePastThePatchCapIsRefusedWhole) {
  Build("", {});
  // 300 patches × 299 copies passes the patch cap of an edited mesh.
  for (int p = 0; p < 300; ++p) {
    AddGrid(Mesh(), 1, 1, float(p));
  }
  std::vector<std::pair<S4DMatrix, ZGLColorEffect>> instances(300, {Placement(1, 0, 0, 1, 1, 0, 7, 0), {}});
  static_assert(300u * 300u > SSystem::kMaxBakedInstancePatches, "the case must pass the cap");
  const auto blob = InstanceBlob(instances);
  ASSERT_NE(m->SetBinaryParameter(Item::rowInstancing, blob.data(), uint32_t(blob.size())), 0u);
  Command(Item::rowBakeInstanceToMesh);
  EXPECT_EQ(Mesh().GetPatchCount(), 300u);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), 300u) << "no instance is lost";
  ExpectNear(Mesh().GetPatch(0)->Positions()[0], {0, 0, 0}, "nothing moved");
}

}  // namespace
