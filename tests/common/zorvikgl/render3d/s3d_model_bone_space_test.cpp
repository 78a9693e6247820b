// Model bone spaces: the transform chain with position offsets, binding a
// bone to the model's meshes, the physics reset and the orientation record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_string_table.h"
#include "model_test_support.h"

namespace s3d_model_bone_space_test {

using namespace ZorvikGL;
using namespace model_test;

S3DMatrix RotationZ(double degrees) {
  const double a = degrees * M_PI / 180.0;
  return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

void ExpectNear(const S3DVector& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

void ExpectNear(const S3DMatrix& a, const S3DMatrix& b, double tolerance = 1e-12) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR((&a.m11)[i], (&b.m11)[i], tolerance) << "element " << i;
  }
}

// root (plain space) → upper → lower, the upper turned a quarter about z.
struct Chain {
  S3DScene::Space root;
  S3DModelBoneSpace upper, lower;

  Chain() {
    root.AddChildSpace(&upper);
    upper.AddChildSpace(&lower);
    root.m_transform.vPosition = {100, 100, 100};  // never reached
    upper.m_transform.matRotation = RotationZ(90);
    upper.m_transform.vPosition = {1, 0, 0};
    lower.m_transform.vPosition = {2, 0, 0};
  }
  ~Chain() {
    upper.DetachAllChildSpaces();
    root.DetachAllChildSpaces();
  }
};

TEST(S3DModelBoneSpaceTest, TransformChainStopsAtTheFirstSpaceThatIsNoBone) {
  Chain c;
  S3DMatrix m;
  S3DVector t;
  c.upper.m_vPositionOffset = {0, 0, 5};
  c.upper.GetGlobalTransform(m, t);
  ExpectNear(t, 1, 0, 5);
  ExpectNear(m, RotationZ(90));
  c.lower.GetGlobalTransform(m, t);
  ExpectNear(t, 1, 2, 5);
  // An offset on the parent moves the child by the offset turned by the
  // parent's ancestors only.
  c.upper.m_vPositionOffset = {0, 1, 0};
  c.lower.GetGlobalTransform(m, t);
  ExpectNear(t, 1, 3, 0);
  // Without a model the space's transformation is the model-space one.
  S3DMatrix gm;
  S3DVector gt;
  c.lower.GetGlobalTransformation(&gm, &gt);
  ExpectNear(gt, 1, 3, 0);
}

TEST(S3DModelBoneSpaceTest, GlobalTransformationGoesUnderTheModelsRoot) {
  S3DModelBuffer model;
  auto* bone = new S3DModelBoneSpace;
  model.m_mapBone.Insert(u"b", bone);
  model.GetBoneRoot().AddChildSpace(bone);
  bone->m_pModel = &model;
  bone->m_transform.vPosition = {1, 0, 0};
  model.GetRootTransform().m_transform.matRotation = RotationZ(90);
  model.GetRootTransform().m_transform.vPosition = {0, 0, 7};
  model.GetRootTransform().m_vPositionOffset = {50, 50, 50};  // not added here
  S3DMatrix m;
  S3DVector t;
  bone->GetGlobalTransformation(&m, &t);
  ExpectNear(t, 0, 1, 7);
  ExpectNear(m, RotationZ(90));
}

TEST(S3DModelBoneSpaceTest, TransformUnderAnAncestorOrABase) {
  Chain c;
  S3DMatrix identity;
  identity.SetIdentity();
  const S3DVector base{10, 0, 0};
  S3DMatrix m;
  S3DVector t;
  // Up to (not including) upper: only lower's own transform, under the base.
  c.lower.GetTransformUnder(&c.upper, m, t, identity, base);
  ExpectNear(t, 12, 0, 0);
  // A null ancestor: the whole chain under the base.
  c.lower.GetTransformUnder(nullptr, m, t, identity, base);
  ExpectNear(t, 11, 2, 0);
  // An ancestor the chain never meets: the chain's matrix, the base position.
  S3DScene::Space elsewhere;
  c.lower.GetTransformUnder(&elsewhere, m, t, RotationZ(45), base);
  ExpectNear(t, 10, 0, 0);
  ExpectNear(m, RotationZ(90));
}

// A model of two meshes over vertices [0, 4) and [4, 10).
struct BoundModel {
  S3DModelBuffer model;
  S3DModelBoneSpace bone;
  BoundModel() {
    EXPECT_EQ(AddRow(model, 4), 0);
    EXPECT_EQ(AddRow(model, 6), 0);
  }
};

TEST(S3DModelBoneSpaceTest, SetWeightsBindsWholeMeshes) {
  const struct {
    const char* what;
    uint32_t first, count;
    float weight;
    uint32_t mapFirst, mapEnd;
    std::vector<int32_t> meshes;
  } cases[] = {
      {"half of the second mesh", 5, 3, 1.0f, 0, 10, {1}},
      {"both meshes", 2, 4, 0.5f, 0, 10, {0, 1}},
      {"weights at the threshold", 4, 6, 1e-5f, 0, 10, {}},
      {"the first mesh only", 0, 4, 1.0f, 0, 4, {0}},
  };
  for (const auto& c : cases) {
    BoundModel b;
    const std::vector<float> weights(c.count, c.weight);
    EXPECT_EQ(b.bone.SetWeights(&b.model, c.first, c.first, c.count, weights.data()), 0);
    EXPECT_EQ(b.bone.m_pModel, &b.model);
    EXPECT_EQ(b.bone.m_mapWeight.GetFirst(), c.mapFirst) << c.what;
    EXPECT_EQ(b.bone.m_mapWeight.GetFirst() + b.bone.m_mapWeight.GetCount(), c.mapEnd) << c.what;
    std::vector<int32_t> meshes;
    for (const S3DModelBoneEntry& e : b.bone.m_arrayMeshMatrix) {
      meshes.push_back(e.mesh);
      EXPECT_EQ(e.matInverse[0], 1.0f);
      EXPECT_EQ(e.matRelative[5], 1.0f);
    }
    EXPECT_EQ(meshes, c.meshes) << c.what;
    // Weights land where the caller put them; the rest read as zero.
    for (uint32_t v = 0; v < 10; ++v) {
      const bool inside = v >= c.first && v < c.first + c.count;
      EXPECT_EQ(b.bone.m_mapWeight.GetWeight(v), inside ? c.weight : 0.0f) << c.what << " vertex " << v;
    }
  }
  BoundModel b;
  const float one = 1.0f;
  b.bone.SetWeights(&b.model, 0, 0, 1, &one);
  b.bone.SetWeights(nullptr, 0, 0, 1, &one);
  EXPECT_EQ(b.bone.m_pModel, nullptr);
  EXPECT_EQ(b.bone.m_arrayMeshMatrix.GetLength(), 0u);
  EXPECT_EQ(b.bone.m_mapWeight.GetCount(), 0u);
}

TEST(S3DModelBoneSpaceTest, MeshMatricesAreOneEntryPerMesh) {
  S3DModelBoneSpace bone;
  float a[16], b[16];
  S3DModelBoneEntry::SetIdentity(a);
  S3DModelBoneEntry::SetIdentity(b);
  b[3] = 4.0f;
  bone.SetMeshMatrices(2, a, a);
  bone.SetMeshMatrices(2, b, b);
  ASSERT_EQ(bone.m_arrayMeshMatrix.GetLength(), 1u);
  EXPECT_EQ(bone.m_arrayMeshMatrix[0].matInverse[3], 4.0f);
  EXPECT_EQ(bone.CloneMeshMatrixEntry(2, 0), 0u);
  EXPECT_EQ(bone.CloneMeshMatrixEntry(5, 2), 1u);
  EXPECT_EQ(bone.m_arrayMeshMatrix[1].matRelative[3], 4.0f);
  EXPECT_EQ(bone.CloneMeshMatrixEntry(6, 9), 2u) << "neither exists: the count";
  EXPECT_EQ(bone.m_arrayMeshMatrix.GetLength(), 2u);
  EXPECT_EQ(bone.GetEffectiveBone(0), nullptr);
}

TEST(S3DModelBoneSpaceTest, PhysicsResetFollowsTheTree) {
  Chain c;
  c.upper.m_vRestVector = {0, 1, 0};
  c.lower.m_vRestVector = {0, 2, 0};
  c.lower.m_physState.velocity = {5, 5, 5};
  c.lower.m_physState.contactCountdown = 4;
  c.lower.m_physState.contactPush = {1, 1, 1};
  c.upper.ResetPhysics();
  // The upper bone's parent is no bone: its own transform is the base.
  ExpectNear(c.upper.m_physState.parentPosition, 1, 0, 0);
  ExpectNear(c.lower.m_physState.tip, 0, 2, 0);
  ExpectNear(c.lower.m_physState.velocity, 0, 0, 0);
  EXPECT_EQ(c.lower.m_physState.contactCountdown, 0u);
  ExpectNear(c.lower.m_physState.contactPush, 1, 1, 1);
  // The child's base is the parent's transform computed from upper's base.
  ExpectNear(c.lower.m_physState.parentPosition, 1, 1, 0);
  c.upper.m_rPhysicsWeight = 0.25;
  c.upper.ResetPhysicsWeight();
  EXPECT_EQ(c.upper.m_rPrevPhysicsWeight, 0.25);
  EXPECT_EQ(c.upper.m_rPhysicsWeight, 1.0);
}

TEST(S3DModelBoneSpaceTest, OrientationKeepsExactRotationsAndCarriesTheRest) {
  using Orientation = S3DModelBoneSpace::Orientation;
  S3DMatrix scaled = RotationZ(30);
  for (int i = 0; i < 9; ++i) {
    (&scaled.m11)[i] *= 2.0;
  }
  Orientation exact;
  exact.SetMatrix(scaled);
  EXPECT_EQ(exact.exact, 1);
  ExpectNear(exact.zoom, 2, 2, 2);
  ExpectNear(exact.GetMatrix(), scaled, 1e-9);

  const S3DMatrix shear{1, 0.5, 0, 0, 1, 0, 0, 0, 1};
  Orientation sheared;
  sheared.SetMatrix(shear);
  EXPECT_EQ(sheared.exact, 0);
  ExpectNear(sheared.GetMatrix(), shear, 0);

  const struct {
    double t;
    uint8_t exact;
  } cases[] = {{0.5, 0}, {0.005, 1}, {0.995, 0}};
  for (const auto& c : cases) {
    Orientation blended;
    blended.Interpolate(exact, c.t, sheared);
    EXPECT_EQ(blended.exact, c.exact) << c.t;
  }
  // At t = 0 the inexact input comes back unchanged.
  Orientation same;
  same.Interpolate(sheared, 0.0, exact);
  ExpectNear(same.matrix, shear, 1e-9);

  // Two exact rotations blend to the rotation halfway.
  Orientation a, b, half;
  a.SetMatrix(RotationZ(0));
  b.SetMatrix(RotationZ(90));
  half.Interpolate(a, 0.5, b);
  EXPECT_EQ(half.exact, 1);
  ExpectNear(half.matrix, RotationZ(45), 1e-9);
  Orientation none;
  ExpectNear(none.GetMatrix(), RotationZ(0));
}

TEST(S3DStringTableTest, EachTextIsKeptOnceInFirstMetOrder) {
  S3DStringTable table;
  const struct {
    const char16_t* text;
    unsigned position;
  } cases[] = {{u"arm", 0}, {u"leg", 1}, {u"arm", 0}, {u"Arm", 2}, {u"", 3}, {nullptr, 3}, {u"leg", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(table.Intern(c.text), c.position);
  }
  // An empty slot is passed over, not matched.
  table.GetStrings().SetAt(1, nullptr);
  EXPECT_EQ(table.Intern(u"leg"), 4u);
  EXPECT_EQ(table.GetLength(), 5u);
  EXPECT_EQ(table.GetAt(1), nullptr);
  EXPECT_EQ(table.GetAt(9), nullptr);
}

}  // namespace s3d_model_bone_space_test
