// Variant state of the render buffer's own lists: the morph application
// with its base slot, per-vertex target weights, bone weight and joint
// maps, CPU skinning of a bent bar, visibility and materials per mesh.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "support/python_script.h"

namespace {

using namespace ZorvikGL;

// SetUp and TearDown bracket every test body, so the buffers declared inside a body are created
// after SSystem::Initialize and destroyed before SSystem::Finalize.
class RenderBufferVariantTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// A bar of three vertices along x (0, 1, 2), one line strip.
unsigned AddBar(S3DRenderBuffer& buffer) {
  // Only positions are passed; material, normals, texture coordinates, colours and indices stay
  // null. The tests below follow vertex 2 at x = 2, the end that moves.
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
  EXPECT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveLineStrip, 3, 3, p, nullptr, nullptr, nullptr,
                                           nullptr),
            0);
  // The new mesh is the last one, so the count after adding gives its index: 0 for the first bar
  // in a buffer.
  return buffer.GetMeshCount() - 1;
}

// Positions of mesh as GetMeshInfoAt copies them with flags.
std::vector<S3DVertexPosition> Positions(S3DRenderBuffer& buffer, unsigned mesh, uint32_t flags) {
  // Value initialisation leaves the other pointers of info null, so positions are the one array
  // asked for.
  S3DVertexBufferInterface::MeshInfo info{};
  // The size matches the three vertices of the bar; a mesh with more vertices would need a larger
  // array and another count in the call below.
  std::vector<S3DVertexPosition> p(3);
  info.pvVertex = p.data();
  EXPECT_EQ(buffer.GetMeshInfoAt(info, mesh, 3, 0, flags), 0);
  return p;
}

TEST_F(RenderBufferVariantTest, MorphApplicationsAndTheirBaseSlot) {
  // slots holds the target and weight expected back from each slot in order, with -1 standing for
  // the base shape. In the first case target 0 is given 0.25, so a base slot with the remaining
  // 0.75 is expected behind it.
  struct Case {
    const char* name;
    std::vector<int32_t> targets;
    std::vector<float> weights;
    bool perVertexHalf;
    std::vector<std::pair<int32_t, float>> slots;
    // Worked out from base x = 2: 0.25 * 6 + 0.75 * 2 = 3 for one target, and 0.5 * 2 + 0.5 * 10 =
    // 6 with the given base slot. Per-vertex weights halve a slot weight of 1 and the base fills
    // the other half, giving 4, though no base slot is listed.
    float x2;  // x of the last vertex after morphing
  };
  // Target 0 moves the last vertex to x = 6, target 1 to x = 10.
  const Case cases[] = {
      {"one target", {0}, {0.25f}, false, {{0, 0.25f}, {-1, 0.75f}}, 0.25f * 6 + 0.75f * 2},
      {"count 0: the base alone", {}, {}, false, {{-1, 1.0f}}, 2},
      {"a given base slot gets the rest", {-1, 1}, {0.5f, 0.5f}, false, {{-1, 0.5f}, {1, 0.5f}}, 6},
      {"per-vertex weights 0.5", {0}, {1.0f}, true, {{0, 1.0f}}, 0.5f * 6 + 0.5f * 2},
  };
  for (const Case& c : cases) {
    S3DRenderBuffer buffer;
    const unsigned mesh = AddBar(buffer);
    ASSERT_EQ(buffer.AllocateMorphing(mesh, 2), 0);
    for (uint32_t t = 0; t < 2; ++t) {
      // Both targets repeat the base for vertices 0 and 1, so x of vertex 2 alone tells how the
      // shapes were blended.
      const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {t == 0 ? 6.0f : 10.0f, 0, 0, 1}};
      ASSERT_EQ(buffer.SetMorphingTargetMesh(mesh, t, 3, p, nullptr, nullptr, nullptr), 0);
    }
    if (c.perVertexHalf) {
      const float half[3] = {0.5f, 0.5f, 0.5f};
      ASSERT_EQ(buffer.SetMorphingTargetWeight(mesh, 0, 3, half), 0);
    }
    ASSERT_EQ(buffer.SetMorphingApplication(mesh, c.targets.data(), c.weights.data(), uint32_t(c.targets.size())),
              0)
        << c.name;
    for (uint32_t slot = 0; slot < c.slots.size(); ++slot) {
      // 99 is neither a target nor a weight of any case, so an output left unwritten fails the
      // comparison.
      int32_t target = 99;
      float weight = 99;
      ASSERT_EQ(buffer.GetMorphingApplication(mesh, &target, &weight, slot), 0) << c.name;
      EXPECT_EQ(target, c.slots[slot].first) << c.name;
      EXPECT_FLOAT_EQ(weight, c.slots[slot].second) << c.name;
    }
    // Asking for one slot more must return 1, which pins the number of slots exactly and catches a
    // surplus base slot.
    EXPECT_EQ(buffer.GetMorphingApplication(mesh, nullptr, nullptr, uint32_t(c.slots.size())), 1) << c.name;
    EXPECT_FLOAT_EQ(Positions(buffer, mesh, meshInfoApplyMorphing)[2].x, c.x2) << c.name;
  }
}

TEST_F(RenderBufferVariantTest, RefusedApplicationsAndARepeatedOneBeforeADraw) {
  S3DRenderBuffer buffer;
  const unsigned mesh = AddBar(buffer);
  ASSERT_EQ(buffer.AllocateMorphing(mesh, 1), 0);
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {4, 0, 0, 1}};
  ASSERT_EQ(buffer.SetMorphingTargetMesh(mesh, 0, 3, p, nullptr, nullptr, nullptr), 0);
  // One target was allocated, so 0 is the only target index besides the base's -1.
  const int32_t bad[1] = {1};
  // With one target the limit is two slots; the third entry breaks it although each index is valid
  // by itself.
  const int32_t three[3] = {0, -1, 0};
  const float w[3] = {1, 0, 0};
  EXPECT_EQ(buffer.SetMorphingApplication(mesh, bad, w, 1), 1) << "target past the targets";
  EXPECT_EQ(buffer.SetMorphingApplication(mesh, three, w, 3), 1) << "more slots than targets + 1";
  EXPECT_EQ(buffer.SetMorphingApplication(9, three, w, 1), 1) << "no such mesh";
  const int32_t one[1] = {0};
  ASSERT_EQ(buffer.SetMorphingApplication(mesh, one, w, 1), 0);
  // The same application is set again with no draw in between; the draw below must still come out
  // morphed.
  ASSERT_EQ(buffer.SetMorphingApplication(mesh, one, w, 1), 0);
  S3DRenderBuffer target;
  ASSERT_EQ(buffer.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
  // Weight 1 on target 0 leaves nothing for the base, so x is exactly 4 and needs no float
  // tolerance.
  EXPECT_EQ(target.GetMesh(0)->positions[2].x, 4.0f) << "drawn morphed";
}

TEST_F(RenderBufferVariantTest, TwoBonesBendABarOnTheCPU) {
  S3DRenderBuffer buffer;
  const unsigned mesh = AddBar(buffer);
  // There is one map per bone with one weight per vertex. The weights of each vertex add up to 1:
  // vertex 0 follows bone 0, vertex 2 follows bone 1 and vertex 1 is shared equally.
  const float first[3] = {1, 0.5f, 0}, second[3] = {0, 0.5f, 1};
  const float* maps[2] = {first, second};
  ASSERT_EQ(buffer.SetBoneWeightMap(mesh, 2, maps), 0);
  EXPECT_EQ(buffer.GetMesh(mesh)->boneCount, 2u);
  // Neither map is 1 at every vertex, so no bone counts as fully weighted.
  EXPECT_EQ(buffer.GetMesh(mesh)->fullWeightBoneCount, 0u);
  // Before any matrix: identity bones, nothing moves.
  EXPECT_EQ(Positions(buffer, mesh, meshInfoApplySkinning)[2].x, 2.0f);
  // With null outputs the call still returns the number of bones.
  EXPECT_EQ(buffer.GetBoneMatrix(mesh, 2, nullptr, nullptr), 2u);
  // Bone 1 turns 90 degrees about z around (1, 0, 0).
  S3DFloatMatrix bones[2];
  bones[0].SetIdentity();
  // The rows give x' = -y and y' = x, so (1, 0) turns to (0, 1) and the move (1, -1) brings it
  // back to (1, 0), the pivot. Vertex 2 goes from (2, 0) to (0, 2) and then to (1, 1).
  bones[1] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const S3DFloatVector moves[2] = {{0, 0, 0}, {1, -1, 0}};
  EXPECT_EQ(buffer.SetBoneMatrix(mesh, 1, bones, moves), 1) << "a count other than the bone count";
  ASSERT_EQ(buffer.SetBoneMatrix(mesh, 2, bones, moves), 0);
  const auto bent = Positions(buffer, mesh, meshInfoApplySkinning);
  // Both bones leave vertex 1 at (1, 0), so its equal blend stays there too.
  const float expected[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(bent[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(bent[i].y, expected[i][1]) << i;
  }
  // Drawn twice: skinned from the rest pose each time.
  S3DRenderBuffer target;
  buffer.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr);
  buffer.SetBoneMatrix(mesh, 2, bones, moves);
  buffer.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr);
  // Mesh 1 of target is the second draw. Bending the already bent (1, 1) once more would put the
  // vertex at (0, 0).
  EXPECT_FLOAT_EQ(target.GetMesh(1)->positions[2].x, 1.0f);
  EXPECT_FLOAT_EQ(target.GetMesh(1)->positions[2].y, 1.0f);
  // Fully weighted maps: the leading maps of all ones.
  S3DRenderBuffer full;
  const unsigned m2 = AddBar(full);
  // The second map drops to 0.5 at one vertex, which ends the leading run of all-ones maps after
  // one.
  const float ones[3] = {1, 1, 1}, some[3] = {1, 0.5f, 1};
  const float* fullMaps[2] = {ones, some};
  ASSERT_EQ(full.SetBoneWeightMap(m2, 2, fullMaps), 0);
  EXPECT_EQ(full.GetMesh(m2)->fullWeightBoneCount, 1u);
  // The first call settled on two maps. fullMaps has just two pointers, so the count has to be
  // refused before a third is read.
  EXPECT_EQ(full.SetBoneWeightMap(m2, 3, fullMaps), 1) << "another map count";
}

// The bar bent 90 degrees by two bones with blended weights, against
// linear blend skinning computed by an independent Python script.
TEST_F(RenderBufferVariantTest, TheBentBarMatchesAPythonReference) {
  S3DRenderBuffer buffer;
  const unsigned mesh = AddBar(buffer);
  // Vertex 2 is blended here as well: bone 0 takes it to (2, 0.5) and bone 1 to (1, 1), so 0.25
  // and 0.75 of these give (1.25, 0.875).
  const float first[3] = {1, 0.5f, 0.25f}, second[3] = {0, 0.5f, 0.75f};
  const float* maps[2] = {first, second};
  ASSERT_EQ(buffer.SetBoneWeightMap(mesh, 2, maps), 0);
  S3DFloatMatrix bones[2];
  bones[0] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  bones[1] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const S3DFloatVector moves[2] = {{0, 0.5f, 0}, {1, -1, 0}};
  ASSERT_EQ(buffer.SetBoneMatrix(mesh, 2, bones, moves), 0);
  const auto bent = Positions(buffer, mesh, meshInfoApplySkinning);
  // The same bar, weights, matrices and moves as above, written out by hand; a change to the
  // arrays must be repeated here. The matrices are given as 3 x 3, without the fourth column.
  const std::string json =
      "{\"positions\": [[0,0,0],[1,0,0],[2,0,0]], \"weights\": [[1,0.5,0.25],[0,0.5,0.75]],"
      " \"matrices\": [[[1,0,0],[0,1,0],[0,0,1]], [[0,-1,0],[1,0,0],[0,0,1]]],"
      " \"translations\": [[0,0.5,0],[1,-1,0]]}";
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/render3d/skinning_reference.py"), {json}, output),
            0)
      << output;
  std::istringstream lines(output);
  for (int i = 0; i < 3; ++i) {
    float x = 0, y = 0, z = 0;
    // The script prints x, y and z for each vertex. Output that ends early or is not a number
    // stops the test and is shown.
    ASSERT_TRUE(lines >> x >> y >> z) << output;
    EXPECT_NEAR(bent[i].x, x, 1e-6) << i;
    EXPECT_NEAR(bent[i].y, y, 1e-6) << i;
    EXPECT_NEAR(bent[i].z, z, 1e-6) << i;
  }
}

TEST_F(RenderBufferVariantTest, AJointIndexAtTheBoneCountTakesNoPart) {
  S3DRenderBuffer buffer;
  const unsigned mesh = AddBar(buffer);
  // The second map names joint 2 at every vertex, while the valid bones are 0 and 1.
  const uint32_t joint0[3] = {0, 0, 0}, joint1[3] = {2, 2, 2};
  const uint32_t* joints[2] = {joint0, joint1};
  ASSERT_EQ(buffer.SetBoneJointMap(mesh, 2, 2, joints), 0);
  const float ones[3] = {1, 1, 1};
  // Both maps weigh 1 on purpose. If joint 2 were taken as the unmoved bone 1, its share would be
  // added and x would become 2 + 2 = 4.
  const float* weights[2] = {ones, ones};
  ASSERT_EQ(buffer.SetBoneWeightMap(mesh, 2, weights), 0);
  S3DFloatMatrix bones[2];
  bones[0].SetIdentity();
  bones[1].SetIdentity();
  // Bone 0 lifts by 5, so y = 5 shows its full weight was applied and not shared with the second
  // map.
  const S3DFloatVector moves[2] = {{0, 5, 0}, {0, 0, 0}};
  ASSERT_EQ(buffer.SetBoneMatrix(mesh, 2, bones, moves), 0);
  const auto p = Positions(buffer, mesh, meshInfoApplySkinning);
  EXPECT_FLOAT_EQ(p[2].x, 2.0f);
  EXPECT_FLOAT_EQ(p[2].y, 5.0f) << "bone 0 alone";
}

TEST_F(RenderBufferVariantTest, VisibilityAndMaterialPerMesh) {
  S3DRenderBuffer buffer;
  AddBar(buffer);
  AddBar(buffer);
  AddBar(buffer);
  // A count of -1 reaches every mesh from the first one on, as the loop below checks.
  ASSERT_EQ(buffer.EnableToRenderMesh(0, -1, false), 0);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_FALSE(buffer.IsEnabledToRenderMesh(i));
  }
  // An index past the last mesh reads as not enabled.
  EXPECT_FALSE(buffer.IsEnabledToRenderMesh(3));
  // Five meshes are asked for from mesh 1 but only 1 and 2 exist, so the call reports 1 after
  // enabling those two. Mesh 0 stays hidden.
  EXPECT_EQ(buffer.EnableToRenderMesh(1, 5, true), 1) << "the first missing mesh stops";
  EXPECT_TRUE(buffer.IsEnabledToRenderMesh(2)) << "the meshes before it keep the change";
  S3DRenderBuffer target;
  buffer.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr);
  // Hidden meshes are left out of the draw: meshes 1 and 2 arrive, mesh 0 does not.
  EXPECT_EQ(target.GetMeshCount(), 2u);
  // The address only serves as a recognisable pointer value. It is no real material, so nothing
  // may be drawn with it after this point.
  auto* material = reinterpret_cast<S3DMaterial*>(&target);
  EXPECT_EQ(buffer.SetMaterialToRenderMesh(1, material), 0);
  EXPECT_EQ(buffer.GetMaterialToRenderMesh(1), material);
  EXPECT_EQ(buffer.SetMaterialToRenderMesh(7, material), 1);
  EXPECT_EQ(buffer.GetMaterialToRenderMesh(7), nullptr);
}

}  // namespace
