// The procedural tree against an independent model of its growth
// (tree_reference.py): the default tree and two others, vertex counts
// exactly and positions within 1e-5; the generator's golden values; and a
// table of the cases the growth rules make: same seed, nothing built,
// a single leaf cluster, branch counts, root joints, "no_branch_mesh",
// ring and leaf sizes, the closing ring vertex, and parameters far outside
// their sliders.
#include "common/zorvikgl/scene/s3d_tree_mesh_builder_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/composer_test_support.h"
#include "generator_test_support.h"

namespace {

using ZorvikGL::S3DRenderBuffer;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DTreeMeshBuilderController;
using ZorvikGL::S3DVertexBufferInterface;
using generator_test::Mesh;
using TreeGen = S3DTreeMeshBuilderController;
using ComposerTest::Utf8;

struct TreeBuilt {
  std::vector<Mesh> rings, leaves;
};

TreeBuilt GrowTree(TreeGen& tree, uint32_t count = 2) {
  S3DRenderBuffer rings, leaves;
  S3DVertexBufferInterface* buffers[2] = {&rings, &leaves};
  tree.BuildMesh(nullptr, nullptr, buffers, count);
  return {generator_test::Recorded(rings), generator_test::Recorded(leaves)};
}

// Primitive lists and vertices a buffer holds, without copying them out.
std::pair<size_t, uint64_t> TreeBufferSize(S3DRenderBuffer& buffer) {
  uint64_t vertices = 0;
  for (unsigned m = 0; m < buffer.GetMeshCount(); ++m) {
    S3DVertexBufferInterface::MeshInfo info{};
    EXPECT_EQ(0, buffer.GetMeshInfoAt(info, m, 0, 0, 0));
    vertices += info.countVertex;
  }
  return {buffer.GetMeshCount(), vertices};
}

void ApplyTreeSetting(TreeGen& tree, const std::string& key, const std::string& text, double value) {
  const int32_t index = tree.FindParameterID(std::u16string(key.begin(), key.end()).c_str());
  ASSERT_GE(index, 0) << key;
  switch (tree.GetParameterType(uint32_t(index))) {
    case ZorvikGL::S3DSceneComposer::typeScalar:
      tree.SetScalarParameter(uint32_t(index), value);
      return;
    case ZorvikGL::S3DSceneComposer::typeSelector:
      tree.SetCommandParameter(uint32_t(index), std::u16string(text.begin(), text.end()).c_str());
      return;
    case ZorvikGL::S3DSceneComposer::typeColor: {
      const uint32_t c = uint32_t(value);
      tree.SetVectorParameter(uint32_t(index), S3DVector{double(c >> 16 & 0xFF), double(c >> 8 & 0xFF),
                                                         double(c & 0xFF)});
      return;
    }
    default:
      tree.SetIntegerParameter(uint32_t(index), int32_t(value));
  }
}

// Counts exactly, indices and colours exactly, positions within 1e-5.
void ExpectSameTree(const std::vector<Mesh>& expected, const std::vector<Mesh>& actual) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t m = 0; m < expected.size(); ++m) {
    ASSERT_EQ(actual[m].vertices.size(), expected[m].vertices.size()) << "mesh " << m;
    ASSERT_EQ(actual[m].indices, expected[m].indices) << "mesh " << m;
    for (size_t i = 0; i < expected[m].vertices.size(); ++i) {
      const generator_test::Vertex& e = expected[m].vertices[i];
      const generator_test::Vertex& a = actual[m].vertices[i];
      ASSERT_NEAR(a.px, e.px, 1e-5) << "mesh " << m << " vertex " << i;
      ASSERT_NEAR(a.py, e.py, 1e-5) << "mesh " << m << " vertex " << i;
      ASSERT_NEAR(a.pz, e.pz, 1e-5) << "mesh " << m << " vertex " << i;
      ASSERT_NEAR(a.nx, e.nx, 1e-5);
      ASSERT_NEAR(a.ny, e.ny, 1e-5);
      ASSERT_NEAR(a.nz, e.nz, 1e-5);
      ASSERT_NEAR(a.u, e.u, 1e-6);
      ASSERT_NEAR(a.v, e.v, 1e-5);
      ASSERT_EQ(a.mul, e.mul);
      ASSERT_EQ(a.add, 0u);
    }
  }
}

TEST(TreeGenerator, GrowsAsTheReference) {
  const std::vector<generator_test::Case> cases = generator_test::ReadCases("tree_reference.py");
  ASSERT_EQ(cases.size(), 6u);
  for (size_t c = 0; c < cases.size(); c += 2) {
    const generator_test::Case& rings = cases[c];
    const generator_test::Case& leaves = cases[c + 1];
    SCOPED_TRACE(rings.name);
    TreeGen tree;
    uint32_t finalState = 0;
    for (const auto& [key, values] : rings.settings) {
      if (key == "final_state") {
        finalState = uint32_t(values[0]);
      } else {
        ApplyTreeSetting(tree, key, rings.texts.at(key), values.empty() ? 0.0 : values[0]);
      }
    }
    const TreeBuilt built = GrowTree(tree);
    EXPECT_EQ(tree.GetRandomState(), finalState);
    ASSERT_FALSE(rings.meshes.empty());
    ASSERT_FALSE(leaves.meshes.empty());
    ExpectSameTree(rings.meshes, built.rings);
    ExpectSameTree(leaves.meshes, built.leaves);
  }
}

TEST(TreeGenerator, GoldenGeneratorValues) {
  TreeGen tree;
  tree.Seed(1);
  EXPECT_EQ(tree.GetRandomState(), 0xA485EFEBu);
  const double phi = tree.SignedDraw(M_PI);
  EXPECT_EQ(tree.GetRandomState(), 0x4FE604F4u);
  EXPECT_DOUBLE_EQ(phi, 1340474612.0 * M_PI / 2147483648.0);
  EXPECT_NEAR(phi, 1.9610, 5e-5);
  const double u = tree.UnsignedDraw();
  EXPECT_EQ(tree.GetRandomState(), 0x571AA4C7u);
  EXPECT_DOUBLE_EQ(u, 5708452.0 / 16777216.0);
  EXPECT_NEAR(u, 0.34025, 5e-6);
  tree.Seed(0);
  EXPECT_EQ(tree.GetRandomState(), 0xA394A567u);
  // The count draw: the high 24 bits below 2^24, the whole word above,
  // and 0 for a limit of 0 (the state still advances).
  tree.Seed(1);
  EXPECT_EQ(tree.CountDraw(7), (0x4FE604F4u >> 8) % 7);
  EXPECT_EQ(tree.CountDraw(1u << 25), 0x571AA4C7u % (1u << 25));
  const uint32_t before = tree.GetRandomState();
  EXPECT_EQ(tree.CountDraw(0), 0u);
  EXPECT_NE(tree.GetRandomState(), before);
  // The state is read as a signed word: 0xA485EFEB itself is negative.
  tree.Seed(1);
  tree.Seed(0);
  EXPECT_DOUBLE_EQ(tree.SignedDraw(1.0), double(0x6351F588) / 2147483648.0);
  for (int k = 0; k < 64; ++k) {
    const double d = tree.SignedDraw(1.0);
    ASSERT_EQ(d < 0.0, (tree.GetRandomState() & 0x80000000u) != 0);
    ASSERT_GE(d, -1.0);
    ASSERT_LT(d, 1.0);
  }
}

TEST(TreeGenerator, SameSeedSameTreeAnotherSeedAnotherTree) {
  TreeGen a, b, c;
  const TreeBuilt first = GrowTree(a), again = GrowTree(a), twin = GrowTree(b);
  ExpectSameTree(first.rings, again.rings);
  ExpectSameTree(first.leaves, again.leaves);
  ExpectSameTree(first.leaves, twin.leaves);
  c.SetIntegerParameter(TreeGen::rowRandomSeed, 2);
  const TreeBuilt other = GrowTree(c);
  EXPECT_NE(other.leaves.size() == first.leaves.size() &&
                other.leaves[0].vertices[0].px == first.leaves[0].vertices[0].px,
            true);
}

TEST(TreeGenerator, NothingIsBuiltWithoutItsPreconditions) {
  struct Row {
    const char* name;
    uint32_t index;
    double value;
    uint32_t buffers;
  };
  const Row rows[] = {
      {"one vertex buffer", TreeGen::rowTrunkDivCount, 12, 1}, {"trunk_div_count 1", TreeGen::rowTrunkDivCount, 1, 2},
      {"trunk_div_count 0", TreeGen::rowTrunkDivCount, 0, 2},  {"trunk_div_count -5", TreeGen::rowTrunkDivCount, -5, 2},
      {"leaf_thickness 0", TreeGen::rowLeafThickness, 0, 2},   {"seg_length 0", TreeGen::rowSegLength, 0, 2},
      {"trunk_shrink 1", TreeGen::rowTrunkShrink, 1, 2},       {"branch_shrink -1", TreeGen::rowBranchShrink, -1, 2},
      {"branch_count -1", TreeGen::rowBranchCount, -1, 2},     {"branch_random -1", TreeGen::rowBranchRandom, -1, 2},
      {"seg_length NaN", TreeGen::rowSegLength, NAN, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TreeGen tree;
    if (tree.GetParameterType(row.index) == ZorvikGL::S3DSceneComposer::typeScalar) {
      tree.SetScalarParameter(row.index, row.value);
    } else {
      tree.SetIntegerParameter(row.index, int32_t(row.value));
    }
    const TreeBuilt built = GrowTree(tree, row.buffers);
    EXPECT_TRUE(built.rings.empty());
    EXPECT_TRUE(built.leaves.empty());
  }
  TreeGen tree;
  S3DRenderBuffer only;
  S3DVertexBufferInterface* buffers[2] = {&only, nullptr};
  tree.BuildMesh(nullptr, nullptr, buffers, 2);
  EXPECT_EQ(only.GetMeshCount(), 0u);
}

TEST(TreeGenerator, ThinTrunkIsOneLeafCluster) {
  struct Row {
    double topAngle;
    int32_t tip, top;
    size_t leaves;
  };
  // The cluster's axis is the zenith: a zenith cluster of "top_leaf_count"
  // leaves, unless "top_leaf_angle" is 0 (then a side cluster of
  // "tip_leaf_count"); at least one either way.
  const Row rows[] = {{20, 4, 2, 2}, {20, 4, 0, 1}, {0, 4, 2, 4}, {0, -3, 2, 1}, {90, 4, 7, 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.topAngle);
    TreeGen tree;
    tree.SetScalarParameter(TreeGen::rowRootThickness, 0.02);
    tree.SetScalarParameter(TreeGen::rowTopLeafAngle, row.topAngle);
    tree.SetIntegerParameter(TreeGen::rowTipLeafCount, row.tip);
    tree.SetIntegerParameter(TreeGen::rowTopLeafCount, row.top);
    const TreeBuilt built = GrowTree(tree);
    EXPECT_TRUE(built.rings.empty());
    ASSERT_EQ(built.leaves.size(), row.leaves);
    for (const Mesh& leaf : built.leaves) {
      ASSERT_EQ(leaf.vertices.size(), 4u);
      EXPECT_EQ(leaf.indices.size(), 6u);
      // Every leaf starts at the origin (its two base corners straddle it).
      EXPECT_NEAR(leaf.vertices[0].px + leaf.vertices[1].px, 0.0, 1e-6);
      EXPECT_NEAR(leaf.vertices[0].py + leaf.vertices[1].py, 0.0, 1e-6);
    }
  }
}

// The number of side branches at each branching joint, read off the rings:
// a branch step ends one ring after another in the same stack order, so
// the tree is grown with trunk rings only (no further branching below the
// sides) by making the sides leaves at once.
size_t TreeSideClusters(int32_t count, int32_t random, int32_t rootLength, uint32_t seed = 1) {
  TreeGen tree;
  tree.SetIntegerParameter(TreeGen::rowRandomSeed, int32_t(seed));
  tree.SetIntegerParameter(TreeGen::rowBranchCount, count);
  tree.SetIntegerParameter(TreeGen::rowBranchRandom, random);
  tree.SetIntegerParameter(TreeGen::rowRootTrunkLength, rootLength);
  tree.SetScalarParameter(TreeGen::rowBranchShrink, 0.001);  // every side branch is a leaf at once
  tree.SetIntegerParameter(TreeGen::rowTipLeafCount, 1);
  tree.SetIntegerParameter(TreeGen::rowTopLeafCount, 1);
  const TreeBuilt built = GrowTree(tree);
  // One leaf per side branch, and one at the trunk's end.
  return built.leaves.size() - 1;
}

TEST(TreeGenerator, SideBranchCountsAndRootJoints) {
  // The default trunk has 7 rings (0.2 · 0.7^7 < 0.02): joints 1 to 7.
  TreeGen plain;
  EXPECT_EQ(GrowTree(plain).rings.size() > 7u, true);
  struct Row {
    int32_t count, random, rootLength;
    size_t clusters;
  };
  const Row rows[] = {
      {3, 0, 2, 6 * 3},    // joints 2 … 7 branch, exactly three each
      {3, 0, 0, 7 * 3},    // no root joints
      {3, 0, 8, 0},        // all root joints
      {12, 0, 2, 6 * 10},  // ten at most
      {0, 0, 2, 0},
      {9, 1, 2, 6 * 9},    // the draw of limit 1 is 0, and still made
      {2147483647, 0, 2, 6 * 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(TreeSideClusters(row.count, row.random, row.rootLength), row.clusters);
  }
  // A sum past 2^31 − 1 reads as negative: that joint has no side branch,
  // the others ten.
  const size_t wrapped = TreeSideClusters(2147483647, 2, 2);
  EXPECT_EQ(wrapped % 10, 0u);
  EXPECT_LT(wrapped, 60u);
  // With a random part the counts vary between joints but stay within the
  // range.
  const size_t varied = TreeSideClusters(3, 4, 2);
  EXPECT_GE(varied, 6u * 3);
  EXPECT_LE(varied, 6u * 6);
}

TEST(TreeGenerator, BranchRandomZeroStillAdvancesTheGenerator) {
  TreeGen zero, one;
  zero.SetIntegerParameter(TreeGen::rowBranchRandom, 0);
  one.SetIntegerParameter(TreeGen::rowBranchRandom, 1);  // the count draw gives 0 too
  const TreeBuilt a = GrowTree(zero), b = GrowTree(one);
  ExpectSameTree(a.rings, b.rings);
  ExpectSameTree(a.leaves, b.leaves);
  EXPECT_EQ(zero.GetRandomState(), one.GetRandomState());
}

TEST(TreeGenerator, NoBranchMeshLeavesTheLeavesAlone) {
  TreeGen with, without;
  without.SetBooleanParameter(TreeGen::rowNoBranchMesh, true);
  const TreeBuilt a = GrowTree(with), b = GrowTree(without);
  EXPECT_TRUE(b.rings.empty());
  EXPECT_FALSE(a.rings.empty());
  ExpectSameTree(a.leaves, b.leaves);
}

TEST(TreeGenerator, RingAndLeafSizes) {
  struct Row {
    int32_t divisions;
    const char16_t* shape;
    size_t leafVertices, leafIndices;
  };
  const Row rows[] = {{12, u"plane", 4, 6}, {3, u"pyramid", 5, 12}, {2, u"both_pyramid", 10, 24}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.divisions);
    TreeGen tree;
    tree.SetIntegerParameter(TreeGen::rowTrunkDivCount, row.divisions);
    tree.SetCommandParameter(TreeGen::rowLeafShape, row.shape);
    tree.SetCommandParameter(TreeGen::rowTopLeafShape, row.shape);
    const TreeBuilt built = GrowTree(tree);
    ASSERT_FALSE(built.rings.empty());
    const size_t n = size_t(row.divisions);
    for (const Mesh& ring : built.rings) {
      ASSERT_EQ(ring.vertices.size(), 2 * n + 2);
      ASSERT_EQ(ring.indices.size(), 6 * n);
      // The closing pair repeats the first exactly, at u = n·(1/n).
      for (int k = 0; k < 2; ++k) {
        const generator_test::Vertex& first = ring.vertices[size_t(k)];
        const generator_test::Vertex& last = ring.vertices[2 * n + size_t(k)];
        EXPECT_EQ(last.px, first.px);
        EXPECT_EQ(last.py, first.py);
        EXPECT_EQ(last.pz, first.pz);
        EXPECT_EQ(float(last.u), float(n) * (1.0f / float(n)));
      }
      EXPECT_EQ(ring.indices[0], 0u);
      EXPECT_EQ(ring.indices[1], 3u);
      EXPECT_EQ(ring.indices[2], 1u);
    }
    for (const Mesh& leaf : built.leaves) {
      ASSERT_EQ(leaf.vertices.size(), row.leafVertices);
      ASSERT_EQ(leaf.indices.size(), row.leafIndices);
    }
  }
  // Shape names compare exactly.
  TreeGen tree;
  tree.SetCommandParameter(TreeGen::rowLeafShape, u"Pyramid");
  EXPECT_EQ(Utf8(tree.GetCommandParameter(TreeGen::rowLeafShape)), "plane");
}

TEST(TreeGenerator, TrunkShrinkPastTheRadiusClamp) {
  TreeGen tree;
  tree.SetScalarParameter(TreeGen::rowTrunkShrink, 0.95);
  tree.SetIntegerParameter(TreeGen::rowRootTrunkLength, 100);  // no side branches
  tree.SetScalarParameter(TreeGen::rowTrunkAngle, 0.0);       // straight up
  const TreeBuilt built = GrowTree(tree);
  ASSERT_GE(built.rings.size(), 2u);
  const Mesh& first = built.rings[0];
  const Mesh& second = built.rings[1];
  // Ring 0 spans −y 0 to 1.5, ring 1 a segment 0.95 as long, each tip
  // radius 0.9 of its base.
  EXPECT_NEAR(first.vertices[1].py, -1.5, 1e-6);
  EXPECT_NEAR(second.vertices[1].py - second.vertices[0].py, -1.5 * 0.95, 1e-5);
  EXPECT_NEAR(first.vertices[1].px, 0.2 * 0.9, 1e-6);
  EXPECT_NEAR(second.vertices[1].px, 0.2 * 0.9 * 0.9, 1e-6);
}

TEST(TreeGenerator, ParametersFarOutsideTheirSlidersStayBounded) {
  // A root of 1e30 with leaves of 1e-30 nests over a thousand joints deep
  // on the trunk alone; the stack carries it.
  {
    TreeGen tree;
    tree.SetScalarParameter(TreeGen::rowRootThickness, 1e30);
    tree.SetScalarParameter(TreeGen::rowLeafThickness, 1e-30);
    tree.SetScalarParameter(TreeGen::rowTrunkShrink, 0.95);
    tree.SetIntegerParameter(TreeGen::rowTrunkDivCount, 2);
    tree.SetIntegerParameter(TreeGen::rowBranchCount, 0);
    tree.SetIntegerParameter(TreeGen::rowBranchRandom, 0);
    const TreeBuilt built = GrowTree(tree);
    EXPECT_GT(built.rings.size(), 1000u);
    EXPECT_EQ(built.leaves.size(), 4u);  // the tip cluster
  }
  // With branches it would grow without end: the segment counter makes the
  // 100,000th segment and every later one a leaf cluster.
  {
    TreeGen tree;
    tree.SetScalarParameter(TreeGen::rowRootThickness, 1e30);
    tree.SetScalarParameter(TreeGen::rowLeafThickness, 1e-30);
    tree.SetScalarParameter(TreeGen::rowBranchShrink, 0.95);
    tree.SetIntegerParameter(TreeGen::rowTrunkDivCount, 2);
    tree.SetIntegerParameter(TreeGen::rowBranchCount, 1);  // a binary tree: a tip for about every ring
    tree.SetIntegerParameter(TreeGen::rowBranchRandom, 0);
    tree.SetIntegerParameter(TreeGen::rowTipLeafCount, 1);
    tree.SetIntegerParameter(TreeGen::rowTopLeafCount, 1);
    S3DRenderBuffer rings, leaves;
    S3DVertexBufferInterface* buffers[2] = {&rings, &leaves};
    tree.BuildMesh(nullptr, nullptr, buffers, 2);
    EXPECT_EQ(TreeBufferSize(rings).first, TreeGen::kSegmentLimit - 1);
    EXPECT_GE(tree.GetSegmentCount(), TreeGen::kSegmentLimit);
    EXPECT_GT(TreeBufferSize(leaves).first, 0u);
  }
  // Leaves by the million would pass no vertex cap first: the build stops
  // at the leaf cap.
  {
    TreeGen tree;
    tree.SetScalarParameter(TreeGen::rowRootThickness, 1e30);
    tree.SetScalarParameter(TreeGen::rowLeafThickness, 1e-30);
    tree.SetIntegerParameter(TreeGen::rowTrunkDivCount, 2);
    tree.SetIntegerParameter(TreeGen::rowBranchCount, 2);
    tree.SetIntegerParameter(TreeGen::rowBranchRandom, 0);
    tree.SetScalarParameter(TreeGen::rowBranchShrink, 0.95);
    tree.SetIntegerParameter(TreeGen::rowTipLeafCount, 40);
    tree.SetIntegerParameter(TreeGen::rowTopLeafCount, 40);
    S3DRenderBuffer rings, leaves;
    S3DVertexBufferInterface* buffers[2] = {&rings, &leaves};
    tree.BuildMesh(nullptr, nullptr, buffers, 2);
    EXPECT_EQ(TreeBufferSize(leaves).first, SSystem::kMaxTreeLeaves);
  }
  // Huge counts are clamped to their caps before anything is allocated, and
  // the build stops at the generated-vertex cap.
  {
    TreeGen tree;
    tree.SetIntegerParameter(TreeGen::rowTrunkDivCount, 2000000000);
    tree.SetIntegerParameter(TreeGen::rowTipLeafCount, 2000000000);
    tree.SetIntegerParameter(TreeGen::rowTopLeafCount, 2000000000);
    S3DRenderBuffer rings, leaves;
    S3DVertexBufferInterface* buffers[2] = {&rings, &leaves};
    tree.BuildMesh(nullptr, nullptr, buffers, 2);
    S3DVertexBufferInterface::MeshInfo first{};
    ASSERT_EQ(0, rings.GetMeshInfoAt(first, 0, 0, 0, 0));
    EXPECT_EQ(first.countVertex, 2u * SSystem::kMaxTreeRingDivisions + 2);
    const uint64_t vertices = TreeBufferSize(rings).second + TreeBufferSize(leaves).second;
    EXPECT_LE(vertices, SSystem::kMaxGeneratedVertices);
    EXPECT_LE(TreeBufferSize(leaves).first, SSystem::kMaxTreeLeaves);
    // A tip cluster laid its 4096 leaves (3 of them, with side leaves).
    EXPECT_GT(TreeBufferSize(leaves).first, uint64_t{SSystem::kMaxTreeClusterLeaves});
  }
}

TEST(TreeGenerator, Parameters) {
  TreeGen tree;
  EXPECT_EQ(tree.GetParameterCount(), 28u);
  EXPECT_EQ(tree.FindParameterID(u"leaf_face_angle"), 27);
  EXPECT_EQ(tree.GetParameterAttributes(TreeGen::rowRootThickness), 0x41u);
  EXPECT_EQ(tree.GetParameterAttributes(TreeGen::rowLeafShape), 0xdu);
  EXPECT_EQ(tree.GetParameterAttributes(TreeGen::rowRandomSeed), 0x1u);
  double lo = 0, hi = 0;
  EXPECT_TRUE(tree.GetParameterRange(TreeGen::rowLeafThickness, lo, hi));
  EXPECT_EQ(lo, 0.001);
  EXPECT_EQ(hi, 0.5);
  EXPECT_EQ(Utf8(tree.GetCategoryName(0)), "木生成");
  EXPECT_EQ(Utf8(tree.GetCategoryName(3)), "木生成");
  EXPECT_EQ(tree.GetIntegerParameter(TreeGen::rowTrunkDivCount), 12);
  EXPECT_EQ(tree.GetScalarParameter(TreeGen::rowLeafHangAngle), 0.0);
  const S3DVector colour = tree.GetVectorParameter(TreeGen::rowLeafBaseColor);
  EXPECT_EQ(colour.x, 128.0);
  tree.SetVectorParameter(TreeGen::rowLeafBaseColor, S3DVector{300.0, 63.6, -4.0});
  const S3DVector set = tree.GetVectorParameter(TreeGen::rowLeafBaseColor);
  EXPECT_EQ(set.x, 255.0);
  EXPECT_EQ(set.y, 64.0);
  EXPECT_EQ(set.z, 0.0);
  EXPECT_EQ(tree.GetScalarParameter(TreeGen::rowRandomSeed), 0.0);  // not a scalar row
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(tree.GetParameterEnumeration(TreeGen::rowTopLeafShape, names));
  EXPECT_FALSE(tree.GetParameterEnumeration(TreeGen::rowBranchCount, names));
  ASSERT_EQ(names.GetLength(), 3u);
  EXPECT_EQ(Utf8(names[2]->GetString()), "both_pyramid");
}

}  // namespace
