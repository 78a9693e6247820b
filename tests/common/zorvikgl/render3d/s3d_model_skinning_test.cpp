// Skinning and morph targets of a model: which bones a mesh gets, dense
// weights or joint layers, the skinning matrices, morph targets, the
// rebuild, and a skinned model drawn through the software renderer against
// a reference written here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/paint_test_support.h"
#include "model_test_support.h"

namespace s3d_model_skinning_test {

using namespace ZorvikGL;
using namespace model_test;

// Records what the model hands to its device.
class RecordingModel : public S3DModelBuffer {
 public:
  // maps[k][v] is the weight in map k of the mesh's vertex v. In the dense form k is a bone of the
  // mesh, in the layered form a layer.
  struct WeightCall {
    unsigned mesh;
    uint32_t count;
    std::vector<std::vector<float>> maps;
  };
  // maps[k][v] is the number, in the mesh's bone order, of the bone whose weight stands at the
  // same place in the weight maps.
  struct JointCall {
    unsigned mesh;
    uint32_t bones, layers;
    std::vector<std::vector<uint32_t>> maps;
  };
  struct MorphWeightCall {
    unsigned mesh;
    uint32_t target;
  };

  // Copies the maps before passing them on, so that a test can look at them after the call
  // whatever becomes of the caller's arrays. Forwarding to the base class keeps the device's own
  // state real, and the tests check that as well.
  int SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps) override {
    WeightCall call{mesh, count, {}};
    // The pointers carry no length; each map has one value for each vertex of the mesh.
    const uint32_t v = GetMeshEntry(mesh)->countVertex;
    for (uint32_t k = 0; k < count; ++k) {
      call.maps.emplace_back(maps[k], maps[k] + v);
    }
    weightCalls.push_back(call);
    return S3DModelBuffer::SetBoneWeightMap(mesh, count, maps);
  }
  int SetBoneJointMap(unsigned mesh, uint32_t bones, uint32_t layers, const uint32_t* const* maps) override {
    JointCall call{mesh, bones, layers, {}};
    const uint32_t v = GetMeshEntry(mesh)->countVertex;
    // The number of maps is the number of layers, which can be far below the number of bones: 17
    // bones may need only 4.
    for (uint32_t k = 0; k < layers; ++k) {
      call.maps.emplace_back(maps[k], maps[k] + v);
    }
    jointCalls.push_back(call);
    return S3DModelBuffer::SetBoneJointMap(mesh, bones, layers, maps);
  }
  int SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t count, const float* weights) override {
    morphWeightCalls.push_back({mesh, target});
    return S3DModelBuffer::SetMorphingTargetWeight(mesh, target, count, weights);
  }

  std::vector<WeightCall> weightCalls;
  std::vector<JointCall> jointCalls;
  std::vector<MorphWeightCall> morphWeightCalls;
};

// Adds a bone under parent (the bone root when null) named name, weighted
// over [first, first + weights.size()) and bound to mesh.
S3DModelBoneSpace* AddBone(S3DModelBuffer& model, const char16_t* name, const std::vector<float>& weights,
                           uint32_t first, int32_t mesh, S3DModelBoneSpace* parent = nullptr) {
  // The bone is not deleted here: it is entered in the model's map and hung into the bone tree.
  // Vertex numbers in first are the model's, not the mesh's, so a bone for a second mesh starts at
  // that mesh's first vertex.
  auto* bone = new S3DModelBoneSpace;
  model.m_mapBone.Insert(name, bone);
  (parent != nullptr ? parent : &model.GetBoneRoot())->AddChildSpace(bone);
  bone->SetWeights(&model, first, first, uint32_t(weights.size()), weights.data());
  float identity[16];
  S3DModelBoneEntry::SetIdentity(identity);
  // This binds the bone to the mesh. With identity for both the inverse and the relative matrix,
  // the skinning matrix is just the bone's global transform.
  bone->SetMeshMatrices(mesh, identity, identity);
  return bone;
}

// Restores the engine-wide flag after a test.
struct FloatTextureFlag {
  // saved takes the old value in the initializer, before the body overwrites the flag. The
  // destructor puts it back even when a failed ASSERT leaves the test early.
  explicit FloatTextureFlag(bool value) : saved(g_fFloatTextureSkinning) { g_fFloatTextureSkinning = value; }
  ~FloatTextureFlag() { g_fFloatTextureSkinning = saved; }
  bool saved;
};

// 16 bones are the most that go dense; the 17th switches to layers, and float textures do so even
// for a single bone. Dense data has one map for each bone, layered data as many as the most
// heavily shared vertex needs.
TEST(S3DModelSkinningTest, FewBonesGoDenseManyGoInLayers) {
  const struct {
    const char* what;
    unsigned bones;
    bool floatTextures;
    bool layered;
    uint32_t maps;
  } cases[] = {
      {"3 bones", 3, false, false, 3},
      {"16 bones", 16, false, false, 16},
      {"17 bones, at most 4 weights a vertex", 17, false, true, 4},
      {"one bone with float textures", 1, true, true, 1},
  };
  for (const auto& c : cases) {
    FloatTextureFlag flag(c.floatTextures);
    RecordingModel model;
    constexpr unsigned kVertices = 8;
    ASSERT_EQ(AddRow(model, kVertices), 0);
    for (unsigned k = 0; k < c.bones; ++k) {
      // Bone k weighs the vertices v with (v + k) % ((bones + 3) / 4) == 0,
      // so that no vertex has more than four weights.
      std::vector<float> weights(kVertices, 0.0f);
      // For 17 bones step is 5, and vertex 0 is weighted by bones 0, 5, 10 and 15, which makes the
      // four layers expected. For 3 bones step is 1 and each bone weighs every vertex.
      const unsigned step = (c.bones + 3) / 4;
      for (unsigned v = 0; v < kVertices; ++v) {
        weights[v] = (v + k) % step == 0 ? 0.25f : 0.0f;
      }
      // The temporary string lives until the end of this statement, so its characters are valid
      // throughout the call.
      AddBone(model, SSystem::SString().FromInteger(k).GetString(), weights, 0, 0);
    }
    model.ApplyBoneWeights();
    // Both forms hand over the weights in exactly one call; only the layered form adds a joint
    // call.
    ASSERT_EQ(model.weightCalls.size(), 1u) << c.what;
    EXPECT_EQ(model.weightCalls[0].count, c.maps) << c.what;
    EXPECT_EQ(model.jointCalls.size(), c.layered ? 1u : 0u) << c.what;
    if (c.layered) {
      EXPECT_EQ(model.jointCalls[0].bones, c.bones);
      EXPECT_EQ(model.jointCalls[0].layers, c.maps);
    }
    const S3DRenderMesh* mesh = DeviceOf(model)->GetMesh(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->boneCount, c.bones) << c.what << ": the device takes them";
  }
}

TEST(S3DModelSkinningTest, LayersHoldEachVertexsWeightsInBoneOrder) {
  // Two bones alone would go dense, so the flag is what forces layers here.
  FloatTextureFlag flag(true);
  RecordingModel model;
  ASSERT_EQ(AddRow(model, 4), 0);
  // The weights straddle the limit: 1e-6 is dropped and 2e-6 is kept. Vertices 1 and 2 keep two
  // weights each, hence two layers.
  AddBone(model, u"a", {1e-6f, 0.5f, -0.5f, 0.0f}, 0, 0);
  AddBone(model, u"b", {0.7f, 0.5f, 2e-6f, 0.0f}, 0, 0);
  model.ApplyBoneWeights();
  ASSERT_EQ(model.jointCalls.size(), 1u);
  ASSERT_EQ(model.weightCalls.size(), 1u);
  const auto& joints = model.jointCalls[0].maps;
  const auto& weights = model.weightCalls[0].maps;
  ASSERT_EQ(joints.size(), 2u);
  // Vertex 0: a's 1e-6 dropped, b's weight in layer 0.
  EXPECT_EQ(joints[0][0], 1u);
  EXPECT_EQ(weights[0][0], 0.7f);
  EXPECT_EQ(weights[1][0], 0.0f);
  // Vertex 1: both, a first.
  EXPECT_EQ(joints[0][1], 0u);
  EXPECT_EQ(joints[1][1], 1u);
  // Vertex 2: -0.5 kept (its magnitude counts), 2e-6 kept.
  EXPECT_EQ(weights[0][2], -0.5f);
  EXPECT_EQ(weights[1][2], 2e-6f);
  // Vertex 3: nothing: weight 0 and joint 0 in every layer.
  EXPECT_EQ(weights[0][3], 0.0f);
  EXPECT_EQ(joints[1][3], 0u);
}

// One bone of a layer case: its map covers [first, first + count) of the
// model's vertices and holds weight(v) for each vertex v of that range.
struct LayerBone {
  // A plain function pointer, so the lambdas in the cases cannot capture; they can still use kEnd
  // because it is a compile-time constant. v counts the model's vertices, so the skinned mesh
  // begins at v = 40.
  uint32_t first, count;
  float (*weight)(uint32_t v);
};

// The joint layers read straight from each map's weights, vertex by vertex,
// the bones in their order: what the model must hand its device.
void ReferenceLayers(const std::vector<const S3DBoneWeightMap*>& maps, uint32_t meshFirst, uint32_t vertices,
                     std::vector<std::vector<float>>& weights, std::vector<std::vector<uint32_t>>& joints) {
  // The number of weights already placed for each vertex, which is also the next free layer for
  // it.
  std::vector<uint32_t> placed(vertices, 0);
  for (uint32_t v = 0; v < vertices; ++v) {
    for (uint32_t k = 0; k < maps.size(); ++k) {
      const float w = maps[k]->GetWeight(meshFirst + v);
      // Written as a negated greater-than so that not-a-number is skipped too, since every ordered
      // comparison with it is false. A test for <= 1e-6 would let it through.
      if (!(std::fabs(w) > 1e-6f)) {
        continue;
      }
      const uint32_t layer = placed[v]++;
      // placed[v] grows by one at a time, so the next layer is never more than one past the end
      // and adding a single one is enough. A new layer starts at weight 0 and joint 0 for all
      // vertices, which fills the places that get no weight.
      if (layer == weights.size()) {
        weights.emplace_back(vertices, 0.0f);
        joints.emplace_back(vertices, 0u);
      }
      weights[layer][v] = w;
      joints[layer][v] = k;
    }
  }
}

TEST(S3DModelSkinningTest, JointLayersMatchTheMapsWeightsVertexByVertex) {
  // The skinned mesh is the second, so that its first vertex (40) sits off
  // a map page's boundary; 4,500 vertices span three blocks of the scan.
  constexpr uint32_t kLead = 40, kVertices = 4500, kEnd = kLead + kVertices;
  // What the cases lead to: in the overlapping one, vertex 1002 has all three bones and needs
  // three layers. In the next, vertex 2049 alone has six, so it sets the layer count for the whole
  // mesh. Beside the empty maps, the weights carry joint 1, because a bone without weights still
  // keeps its number. With only empty maps there are no layers at all.
  const struct {
    const char* what;
    std::vector<LayerBone> bones;
  } cases[] = {
      {"runs with whole pages of zeros between them",
       {{kLead, kVertices, [](uint32_t v) { return v % 1000 < 200 ? 0.5f : 0.0f; }},
        {0, kEnd, [](uint32_t v) { return (v / 300) % 3 == 1 ? 0.25f + float(v % 7) / 8 : 0.0f; }}}},
      {"overlapping bones, the maps starting before the mesh",
       {{0, kEnd, [](uint32_t v) { return v < 3000 ? 0.4f : 0.0f; }},
        {10, kEnd - 10, [](uint32_t v) { return v > 1000 && v < 4000 ? 0.3f : 0.0f; }},
        {0, kEnd, [](uint32_t v) { return v % 3 == 0 ? 0.3f : 0.0f; }}}},
      {"one vertex weighted by more bones than any other",
       {{kLead, kVertices, [](uint32_t v) { return v == 2049 ? 0.1f : 0.0f; }},
        {kLead, kVertices, [](uint32_t v) { return v == 2049 || v == 100 ? 0.2f : 0.0f; }},
        {kLead, kVertices, [](uint32_t v) { return v >= 2040 && v < 2060 ? 0.3f : 0.0f; }},
        {kLead, kVertices, [](uint32_t v) { return v == 2049 ? 0.4f : 0.0f; }},
        {kLead, kVertices, [](uint32_t v) { return v == 2049 ? 0.5f : 0.0f; }},
        {kLead, kVertices, [](uint32_t v) { return v == 2049 || v == kEnd - 1 ? 0.6f : 0.0f; }}}},
      {"empty maps beside one with weights",
       {{0, kEnd, [](uint32_t) { return 0.0f; }},
        {kLead, kVertices, [](uint32_t v) { return v % 129 == 0 ? 1.0f : 0.0f; }},
        {kLead, kVertices, [](uint32_t) { return 0.0f; }}}},
      {"only empty maps", {{0, kEnd, [](uint32_t) { return 0.0f; }}, {kLead, kVertices, [](uint32_t) { return 0.0f; }}}},
      {"tiny, negative and not-a-number weights",
       {{kLead, kVertices,
         [](uint32_t v) {
           // Even vertices take a value by v % 7: vertex 46 gets not-a-number and vertex 42 gets
           // 1e-6, and both are dropped, while -2e-6 and -0.5 stay because the magnitude decides.
           const float values[] = {1e-6f, -1e-6f, 2e-6f, -0.5f, std::nanf(""), 0.75f, -2e-6f};
           return v % 2 == 0 ? values[v % 7] : 0.0f;
         }},
        {kLead, kVertices, [](uint32_t v) { return v % 5 == 0 && v < 1000 ? std::nanf("") : 0.0f; }}}},
  };
  for (const auto& c : cases) {
    FloatTextureFlag flag(true);
    RecordingModel model;
    ASSERT_EQ(AddRow(model, kLead), 0);
    ASSERT_EQ(AddRow(model, kVertices), 0);
    // The lambdas and the reference both count on the skinned mesh starting at vertex 40.
    ASSERT_EQ(model.GetMeshEntry(1)->iFirstVertex, int32_t(kLead));
    std::vector<const S3DBoneWeightMap*> maps;
    unsigned missingPages = 0;
    for (size_t k = 0; k < c.bones.size(); ++k) {
      const LayerBone& b = c.bones[k];
      auto* bone = new S3DModelBoneSpace;
      model.m_mapBone.Insert(SSystem::SString().FromInteger(int(k)).GetString(), bone);
      model.GetBoneRoot().AddChildSpace(bone);
      // The range is set before anything is written, and Write must then report that it took all
      // b.count values.
      ASSERT_EQ(bone->m_mapWeight.SetRange(b.first, b.count), 0);
      std::vector<float> weights(b.count);
      for (uint32_t i = 0; i < b.count; ++i) {
        weights[i] = b.weight(b.first + i);
      }
      ASSERT_EQ(bone->m_mapWeight.Write(b.first, weights.data(), b.count), b.count);
      float identity[16];
      S3DModelBoneEntry::SetIdentity(identity);
      bone->SetMeshMatrices(1, identity, identity);
      // Points into a bone held by the model, so maps is usable only while this round's model
      // exists.
      maps.push_back(&bone->m_mapWeight);
      // Slots without a stored page stand for vertices whose weights are all zero.
      missingPages += bone->m_mapWeight.GetPageSlotCount() - bone->m_mapWeight.GetStoredPageCount();
    }
    // Without a left-out page the case would not show how the scan deals with gaps, so the test
    // checks its own data here.
    EXPECT_GT(missingPages, 0u) << c.what << ": the maps leave pages out";
    std::vector<std::vector<float>> weights;
    std::vector<std::vector<uint32_t>> joints;
    // Passing kLead turns mesh vertices 0 to 4499 into model vertices 40 to 4539, so the reference
    // is indexed like the maps the device gets.
    ReferenceLayers(maps, kLead, kVertices, weights, joints);
    model.ApplyBoneWeights();
    // Expected even when all maps are empty: the calls are still made, with the full bone count
    // and zero layers.
    ASSERT_EQ(model.jointCalls.size(), 1u) << c.what;
    ASSERT_EQ(model.weightCalls.size(), 1u) << c.what;
    EXPECT_EQ(model.jointCalls[0].mesh, 1u) << c.what;
    EXPECT_EQ(model.jointCalls[0].bones, uint32_t(c.bones.size())) << c.what;
    EXPECT_EQ(model.jointCalls[0].layers, uint32_t(joints.size())) << c.what;
    EXPECT_EQ(model.weightCalls[0].count, uint32_t(weights.size())) << c.what;
    // Exact equality, layer by layer. It can hold in the last case only because not-a-number is
    // never placed, as it does not even equal itself.
    EXPECT_TRUE(model.jointCalls[0].maps == joints) << c.what;
    EXPECT_TRUE(model.weightCalls[0].maps == weights) << c.what;
  }
}

TEST(S3DModelSkinningTest, OnlyBonesCoveringTheWholeRunAreAdded) {
  RecordingModel model;
  ASSERT_EQ(AddRow(model, 4), 0);
  ASSERT_EQ(AddRow(model, 4), 0);
  // The second mesh occupies the model's vertices 4 to 7, and this map covers precisely those.
  S3DModelBoneSpace* whole = AddBone(model, u"whole", {1, 1, 1, 1}, 4, 1);
  // A bone whose map covers the first two vertices of the second mesh.
  auto* half = new S3DModelBoneSpace;
  model.m_mapBone.Insert(u"half", half);
  whole->AddChildSpace(half);
  // Covers vertices 0 to 5, so of the second mesh only 4 and 5. Though bound to that mesh by its
  // matrices, the bone must be left out.
  ASSERT_EQ(half->m_mapWeight.SetRange(0, 6), 0);
  float identity[16];
  S3DModelBoneEntry::SetIdentity(identity);
  half->SetMeshMatrices(1, identity, identity);
  half->SetMeshMatrices(7, identity, identity);  // no such mesh
  half->m_nFlags = boneFlagPhysics;
  model.ApplyBoneWeights();
  ASSERT_EQ(model.GetMeshEntry(1)->arrayBone.GetLength(), 1u);
  EXPECT_EQ(model.GetMeshEntry(1)->arrayBone[0].bone, whole);
  EXPECT_EQ(model.GetMeshEntry(0)->arrayBone.GetLength(), 0u);
  // The physics flag sits on the bone that no mesh received, so the model must find it by looking
  // at the bones themselves.
  EXPECT_TRUE(model.m_fPhysicsBone);
}

// The bone matrices the device holds for mesh.
std::vector<S3DFloatMatrix> BoneMatrices(S3DModelBuffer& model, unsigned mesh, std::vector<S3DFloatVector>& t) {
  // The first call, with count 0 and null arrays, only asks how many bones there are; the second
  // fills arrays of that size. The translations come back through t, apart from the matrices.
  const uint32_t n = model.GetBoneMatrix(mesh, 0, nullptr, nullptr);
  std::vector<S3DFloatMatrix> m(n);
  t.assign(n, S3DFloatVector{});
  model.GetBoneMatrix(mesh, n, m.data(), t.data());
  return m;
}

TEST(S3DModelSkinningTest, BoneMatricesAreRelativeTimesGlobalTimesInverse) {
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 3), 0);
  S3DModelBoneSpace* bone = AddBone(model, u"b", {1, 1, 1}, 0, 0);
  bone->m_transform.vPosition = {1, 2, 3};
  model.ApplyBoneWeights();
  std::vector<S3DFloatVector> t;
  std::vector<S3DFloatMatrix> m = BoneMatrices(model, 0, t);
  ASSERT_EQ(m.size(), 1u);
  // Four floats to a row, the fourth being 0, read as one run starting at m11. The bone only
  // moves, so this part stays the identity and (1, 2, 3) appears in the translation alone.
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ((&m[0].m11)[i], identity[i]) << i;
  }
  EXPECT_EQ(t[0].x, 1.0f);
  EXPECT_EQ(t[0].y, 2.0f);
  EXPECT_EQ(t[0].z, 3.0f);
  EXPECT_FALSE(model.m_fDirtyBoneMatrix);

  // A homogeneous element of 0 leaves the matrix finite and undivided; a
  // homogeneous element of 2 divides it.
  const struct {
    float homogeneous;
    float expectedX;
  } cases[] = {{0.0f, 1.0f}, {2.0f, 0.5f}};
  for (const auto& c : cases) {
    float inverse[16], relative[16];
    S3DModelBoneEntry::SetIdentity(inverse);
    S3DModelBoneEntry::SetIdentity(relative);
    // The last element of the product of the three matrices is this value, since the other two
    // have 1 there. With 2 the x of 1 becomes 0.5; with 0 there is no division and x stays 1.
    relative[15] = c.homogeneous;
    bone->SetMeshMatrices(0, inverse, relative);
    model.ApplyBoneWeights();
    m = BoneMatrices(model, 0, t);
    EXPECT_TRUE(std::isfinite(m[0].m11) && std::isfinite(t[0].x));
    EXPECT_EQ(t[0].x, c.expectedX) << c.homogeneous;
  }
}

TEST(S3DModelSkinningTest, MorphTargetsReachTheDevice) {
  RecordingModel model;
  ASSERT_EQ(AddRow(model, 3), 0);
  ASSERT_EQ(AddRow(model, 3), 0);
  auto* full = new S3DModelBuffer::MeshVertices;
  full->countVertex = 3;
  full->arrayVertex.SetLength(3);
  full->arrayWeight.SetLength(3);
  // Three vertices but two weights, so this target's weights must not reach the device.
  auto* shortWeights = new S3DModelBuffer::MeshVertices;
  shortWeights->countVertex = 3;
  shortWeights->arrayVertex.SetLength(3);
  shortWeights->arrayWeight.SetLength(2);
  model.AddMorphMesh(u"full", full);
  model.AddMorphMesh(u"short", shortWeights);
  S3DModelBuffer::MeshEntry& entry = *model.GetMeshEntry(0);
  entry.arrayMorphTarget.Add(new SSystem::SString(u"full"));
  // No mesh has this name yet. The entry still takes its place, so the targets after it keep their
  // numbers: 'short' is found at 2.
  entry.arrayMorphTarget.Add(new SSystem::SString(u"missing"));
  entry.arrayMorphTarget.Add(new SSystem::SString(u"short"));
  EXPECT_EQ(entry.FindMorphTarget(u"short"), 2);
  EXPECT_EQ(entry.FindMorphTarget(u"Short"), -1);
  const int32_t targets[] = {0};
  const float weights[] = {0.5f};
  model.SetMorphingApplication(0, targets, weights, 1);
  EXPECT_EQ(entry.arrayMorphingTarget.GetLength(), 1u);
  model.ApplyMorphTargets();
  ASSERT_EQ(model.morphWeightCalls.size(), 1u) << "the short weight array is left out";
  EXPECT_EQ(model.morphWeightCalls[0].target, 0u);
  // All three names get a target, although only 'full' had weights to hand over.
  EXPECT_EQ(DeviceOf(model)->GetMesh(0)->morphTargetCount, 3u);
  EXPECT_EQ(DeviceOf(model)->GetMesh(1)->morphTargetCount, 0u);
  EXPECT_EQ(entry.arrayMorphingTarget.GetLength(), 0u) << "the application is emptied";
  // Read again with more targets, each with its weights: the device's
  // target arrays are made anew, its weights too.
  auto* more = new S3DModelBuffer::MeshVertices;
  more->countVertex = 3;
  more->arrayVertex.SetLength(3);
  more->arrayWeight.SetLength(3);
  model.AddMorphMesh(u"missing", more);
  entry.arrayMorphTarget.Add(new SSystem::SString(u"full"));
  entry.arrayMorphTarget.Add(new SSystem::SString(u"missing"));
  model.ApplyMorphTargets();
  EXPECT_EQ(DeviceOf(model)->GetMesh(0)->morphTargetCount, 5u);
  // One call from before plus four new ones: 'full' and 'missing' appear twice each in the list,
  // and 'short' is passed over again.
  EXPECT_EQ(model.morphWeightCalls.size(), 5u);
  // A target whose streams are shorter than its count hands none over.
  auto* shortStreams = new S3DModelBuffer::MeshVertices;
  // Claims 200 vertices with only 3 stored; reading by the count would run past the array. The
  // target still gets its place as the sixth.
  shortStreams->countVertex = 200;
  shortStreams->arrayVertex.SetLength(3);
  model.AddMorphMesh(u"long", shortStreams);
  entry.arrayMorphTarget.Add(new SSystem::SString(u"long"));
  model.ApplyMorphTargets();
  EXPECT_EQ(DeviceOf(model)->GetMesh(0)->morphTargetCount, 6u);
}

TEST(S3DModelSkinningTest, RebuildGivesTheDeviceTheSameMeshes) {
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 4), 0);
  // Five vertices make a strip of three triangles, each after the first adding one vertex.
  const auto strip = Row(5);
  ASSERT_EQ(model.AddTriangleStrip(nullptr, 0, 3, strip.data(), nullptr, nullptr, nullptr), 0);
  const uint32_t sub[] = {0, 1, 2};
  model.UpdateSubIndexedTriangleList(0, 1, 0, 1, sub);
  model.SetSubMeshDensity(1, 3.0f, 2);
  AddBone(model, u"b", {1, 1, 1, 1}, 0, 0);
  model.ApplyBoneWeights();
  // The device's meshes are made again from what the model holds. The count must stay 2, not grow,
  // and the bone must be back without another ApplyBoneWeights here.
  model.RebuildRenderBuffer();
  EXPECT_EQ(DeviceMeshCount(model), 2u);
  EXPECT_EQ(DeviceOf(model)->GetMesh(0)->boneCount, 1u);
  EXPECT_EQ(DeviceOf(model)->GetMesh(1)->kind, primitiveTriangleStrip);
}

// ---- a skinned model through the software renderer

// The software renderer, keeping every vertex it is given.
class CapturingRenderer : public S3DSoftwareRenderer {
 public:
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override {
    // Appends across calls, in the order the lists arrive. With one mesh drawn once, element v is
    // therefore the skinned position of the model's vertex v.
    vertices.insert(vertices.end(), positions, positions + vertexCount);
    return S3DSoftwareRenderer::AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount,
                                                        positions, normals, textureCoordinates, colors, indices);
  }
  std::vector<S3DVertexPosition> vertices;
};

using Matrix4 = std::array<std::array<double, 4>, 4>;

Matrix4 Product(const Matrix4& a, const Matrix4& b) {
  // Must start at zero, as the products are summed into it. Vectors are columns on the right, so
  // in Product(a, b) b acts first.
  Matrix4 out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int x = 0; x < 4; ++x) {
        out[r][c] += a[r][x] * b[x][c];
      }
    }
  }
  return out;
}

Matrix4 Of(const float (&m)[16]) {
  Matrix4 out{};
  for (int i = 0; i < 16; ++i) {
    // Row by row, so the translation stands in elements 3, 7 and 11.
    out[i / 4][i % 4] = m[i];
  }
  return out;
}

// The bone's model-space transform from its own chain, in doubles.
Matrix4 Global(S3DModelBoneSpace* bone) {
  Matrix4 out{};
  for (int i = 0; i < 4; ++i) {
    out[i][i] = 1;
  }
  // Climbs from the bone towards the root and multiplies each parent on the left, giving root *
  // mid * tip for the tip. It ends when the cast of the parent gives null.
  for (; bone != nullptr; bone = vkl_cast<S3DModelBoneSpace>(bone->GetParentSpace())) {
    Matrix4 local{};
    const S3DMatrix& m = bone->m_transform.matRotation;
    const S3DVector& p = bone->m_transform.vPosition;
    const S3DVector& o = bone->m_vPositionOffset;
    local[0] = {m.m11, m.m12, m.m13, p.x + o.x};
    local[1] = {m.m21, m.m22, m.m23, p.y + o.y};
    local[2] = {m.m31, m.m32, m.m33, p.z + o.z};
    local[3] = {0, 0, 0, 1};
    out = Product(local, out);
  }
  return out;
}

TEST(S3DModelSkinningTest, SkinnedModelAgreesWithTheReferenceVertexByVertex) {
  // Both ways of handing over the weights are held to the same reference.
  for (const bool layered : {false, true}) {
    FloatTextureFlag flag(layered);
    S3DModelBuffer model;
    S3DMaterial material;
    constexpr unsigned kVertices = 24;
    ASSERT_EQ(AddRow(model, kVertices, &material), 0);
    // Three bones in a chain with turns, offsets and mesh matrices.
    std::vector<std::vector<float>> weights(3, std::vector<float>(kVertices));
    for (unsigned v = 0; v < kVertices; ++v) {
      const float s = float(v) / float(kVertices - 1);
      // s runs from 0 at the first vertex to 1 at the last. The three weights add up to ((1 - s) +
      // s) squared = 1, so the first vertex follows root alone, the last tip alone, and those
      // between blend all three.
      weights[0][v] = (1 - s) * (1 - s);
      weights[1][v] = 2 * s * (1 - s);
      weights[2][v] = s * s;
    }
    S3DModelBoneSpace* root = AddBone(model, u"root", weights[0], 0, 0);
    S3DModelBoneSpace* mid = AddBone(model, u"mid", weights[1], 0, 0, root);
    S3DModelBoneSpace* tip = AddBone(model, u"tip", weights[2], 0, 0, mid);
    const double a = 0.4, b = -0.7;
    // root turns about z and mid about x. Turns about different axes do not commute, so a chain
    // multiplied in the wrong order gives other positions.
    root->m_transform.matRotation = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    root->m_transform.vPosition = {0.5, -1, 2};
    mid->m_transform.matRotation = {1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b)};
    mid->m_transform.vPosition = {8, 0, 0};
    mid->m_vPositionOffset = {0, 0.25, 0};
    tip->m_transform.vPosition = {7, 1, 0};
    float inverse[16], relative[16];
    S3DModelBoneEntry::SetIdentity(inverse);
    S3DModelBoneEntry::SetIdentity(relative);
    inverse[3] = -8;  // the tip's rest position, undone
    relative[7] = 0.5f;
    // Replaces the identity pair from AddBone. The inverse moves x by -8 before the bone's
    // transform and the relative matrix moves y by 0.5 after it, so swapping the two would show.
    tip->SetMeshMatrices(0, inverse, relative);
    model.ApplyBoneWeights();
    // Forces the draw to work out the bone matrices again; the flag is checked to be clear
    // afterwards.
    model.m_fDirtyBoneMatrix = true;
    // Puts the model within the clip range of 1 to 1000. The reference leaves this shift out, so
    // the positions captured must still be in model space.
    model.GetRootTransform().m_transform.vPosition = {0, 0, 50};

    // Declared before the renderer and so destroyed after it.
    const auto target = paint_test::MakePaintImage(64, 64, 0);
    CapturingRenderer renderer;
    ASSERT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    const float screen[3] = {32, 32, 32};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    renderer.SetZClipRange(1.0, 1000.0);
    // The renderer answers 0 for a list it queued and drew.
    EXPECT_EQ(model.RenderBufferTo(&renderer, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
    // Runs while the target is still attached, and only then is the image detached.
    renderer.Finish();
    renderer.DetachTargetImage();
    // An ASSERT, because the loop below indexes the captured vertices by v.
    ASSERT_EQ(renderer.vertices.size(), kVertices);
    EXPECT_FALSE(model.m_fDirtyBoneMatrix);

    const S3DModelBoneSpace* bones[3] = {root, mid, tip};
    const S3DModelBuffer::MeshEntry& entry = *model.GetMeshEntry(0);
    ASSERT_EQ(entry.arrayBone.GetLength(), 3u);
    for (unsigned v = 0; v < kVertices; ++v) {
      const S3DVertexPosition& p = *model.GetVertexAt(v);
      double expected[3] = {0, 0, 0};
      for (unsigned k = 0; k < 3; ++k) {
        const S3DModelBoneEntry& e = entry.arrayBone[k];
        // weights[k] belongs to bones[k], so the sum is right only if the mesh lists its bones in
        // this order.
        ASSERT_EQ(e.bone, bones[k]);
        // Read from the right: the inverse takes the vertex to the bone's rest space, the global
        // transform places it, and the relative matrix comes last.
        const Matrix4 skin = Product(Product(Of(e.matRelative), Global(e.bone)), Of(e.matInverse));
        for (int r = 0; r < 3; ++r) {
          // Each bone's result is divided by its own last element before weighting. Here that is
          // 1, as the bottom rows are all 0, 0, 0, 1.
          expected[r] += weights[k][v] * ((skin[r][0] * p.x + skin[r][1] * p.y + skin[r][2] * p.z + skin[r][3]) /
                                          skin[3][3]);
        }
      }
      const S3DVertexPosition& got = renderer.vertices[v];
      // The reference is computed in doubles and the skinned positions are floats, hence a
      // tolerance instead of equality.
      EXPECT_NEAR(got.x, expected[0], 1e-4) << "vertex " << v << (layered ? " layered" : " dense");
      EXPECT_NEAR(got.y, expected[1], 1e-4) << "vertex " << v;
      EXPECT_NEAR(got.z, expected[2], 1e-4) << "vertex " << v;
    }
  }
}

}  // namespace s3d_model_skinning_test
