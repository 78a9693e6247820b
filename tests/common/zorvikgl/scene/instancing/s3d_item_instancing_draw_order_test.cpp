// The draw list: culling by depth, by the screen rectangle and by the
// frustum planes, the camera-facing turn, the opaque/transparent split and
// the back-to-front order, against a straightforward reference written
// here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <cstring>
#include <vector>

#include "instancing_test_support.h"

namespace {

using namespace InstancingTest;

constexpr uint32_t kOpaque = 0xFFFFFFFF;
constexpr uint32_t kHalf = 0x80FFFFFF;

struct DrawOrder : ::testing::Test {
  EngineScope engine;
  S3DScene scene;
  S3DItemInstancingSerializer holder;
  S3DMatrix identity;

  DrawOrder() {
    identity.SetIdentity();
    S3DScene::ScreenParameter screen;  // centre (320, 240), distance 1000, zoom 1, aspect 1
    scene.SetScreenParameter(&screen);
    scene.m_matView.SetIdentity();
    scene.m_vViewEye = {0, 0, 0};
  }
  void Add(float x, float y, float z, uint32_t mul = kOpaque) {
    holder.m_arrayMatrices.Add(Translation(x, y, z));
    holder.m_arrayColours.Add({mul, 0});
  }
  void Prepare(float radius = 1.0f, float margin = 0.0f) {
    holder.ResetDrawOrder();
    holder.SortAndCullInstances(&scene, identity, {0, 0, 0}, radius, margin);
  }
  std::vector<float> DrawnZ() const {
    std::vector<float> zs;
    for (const S4DMatrix& m : holder.m_arrayDrawMatrices) {
      zs.push_back(m.m34);
    }
    return zs;
  }
  std::vector<float> DrawnX() const {
    std::vector<float> xs;
    for (const S4DMatrix& m : holder.m_arrayDrawMatrices) {
      xs.push_back(m.m14);
    }
    return xs;
  }
};

TEST_F(DrawOrder, TheDepthRangeAppliesInEveryCullingMode) {
  for (const char16_t* mode : {u"no_culling", u"by_z", u"by_frustum"}) {
    holder.m_arrayMatrices.SetLength(0);
    holder.m_arrayColours.SetLength(0);
    holder.SetCullingMode(mode);
    Add(0, 0, -1.5f);
    Add(0, 0, -0.5f);
    Add(0, 0, 10001.5f);
    Add(0, 0, 10000.5f);
    Prepare();
    EXPECT_EQ(DrawnZ(), (std::vector<float>{-0.5f, 10000.5f})) << Utf8(mode);
    EXPECT_EQ(holder.m_nOpaqueCount, 4u) << "stays n without sorting";
  }
}

TEST_F(DrawOrder, ByZKeepsWhatIsOffScreenAndByFrustumTestsThePlanes) {
  holder.SetCullingMode(u"by_z");
  Add(-5000, 0, 100);
  Prepare();
  EXPECT_EQ(holder.m_arrayDrawMatrices.GetLength(), 1u);
  // (−330, 0, 1000) projects 10 screen units left of the edge, about 9.52
  // outside the left plane.
  holder.m_arrayMatrices.SetLength(0);
  holder.m_arrayColours.SetLength(0);
  holder.SetCullingMode(u"by_frustum");
  Add(-330, 0, 1000);
  Prepare(5.0f);
  EXPECT_EQ(holder.m_arrayDrawMatrices.GetLength(), 0u) << "radius 5 culls it";
  Prepare(15.0f);
  EXPECT_EQ(holder.m_arrayDrawMatrices.GetLength(), 1u) << "radius 15 keeps it";
  S3DItemInstancingSerializer::ViewVolume volume{0, 0, 640, 480, 320, 240, 1000, 1.0, 1.0, {}};
  holder.SetupFrustumPlanes(volume, 0.0f);
  const float q[3] = {-330, 0, 1000};
  const float* left = volume.planes[2];
  EXPECT_NEAR(q[0] * left[0] + q[1] * left[1] + q[2] * left[2], 9.52, 0.01);
  // A margin angle widens the view: the same point with radius 5 stays.
  Prepare(5.0f, 0.02f);
  EXPECT_EQ(holder.m_arrayDrawMatrices.GetLength(), 1u);
}

TEST_F(DrawOrder, AParallelProjectionTestsTheScreenRectangle) {
  S3DScene::ScreenParameter screen;
  screen.fpScreenZ = 0;
  scene.SetScreenParameter(&screen);
  holder.SetCullingMode(u"by_frustum");
  struct Case {
    float x, y, radius;
    bool kept;
  } cases[] = {{0, 0, 1, true},     {-321, 0, 1, true},   {-321.5f, 0, 1, false}, {321, 0, 2, true},
               {0, 241, 1, true},   {0, -241.5f, 1, false}, {330, 0, 5, false},   {330, 0, 15, true}};
  for (const Case& c : cases) {
    holder.m_arrayMatrices.SetLength(0);
    holder.m_arrayColours.SetLength(0);
    Add(c.x, c.y, 100);
    Prepare(c.radius);
    EXPECT_EQ(holder.m_arrayDrawMatrices.GetLength() == 1, c.kept) << c.x << "," << c.y << " r " << c.radius;
  }
}

TEST_F(DrawOrder, SortingModesOrderBackToFrontAsAsked) {
  struct Case {
    const char16_t* mode;
    std::vector<uint32_t> colours;
    std::vector<float> depths;
    std::vector<float> order;  // by depth
    uint32_t opaque;
  };
  const Case cases[] = {
      {u"all_items", {kOpaque, kOpaque, kOpaque, kOpaque}, {5, 9, 9, 1}, {9, 9, 5, 1}, 4},
      {u"no_sorting", {kOpaque, kOpaque, kOpaque}, {1, 9, 5}, {1, 9, 5}, 3},
      {u"only_transparenct", {kOpaque, 0xFEFFFFFF, kOpaque}, {1, 9, 5}, {1, 9, 5}, 3},
      {u"only_transparenct", {kHalf, kHalf, kHalf, kHalf}, {5, 9, 9, 1}, {9, 9, 5, 1}, 0},
      {u"only_transparenct", {kHalf, kOpaque, kHalf, kOpaque, kHalf}, {1, 2, 3, 4, 5}, {4, 2, 5, 3, 1}, 2},
      {u"only_transparenct", {kOpaque, kHalf}, {1, 2}, {1, 2}, 1},
      {u"only_transparenct", {kHalf, kOpaque}, {1, 2}, {2, 1}, 1},
      {u"all_items", {kOpaque}, {3}, {3}, 1},
  };
  for (const Case& c : cases) {
    S3DItemInstancingSerializer h;
    holder.m_arrayMatrices.SetLength(0);
    holder.m_arrayColours.SetLength(0);
    holder.m_nSortingMode = 0;
    holder.SetSortingMode(c.mode);
    for (size_t i = 0; i < c.depths.size(); ++i) {
      Add(float(i), 0, c.depths[i], c.colours[i]);
    }
    Prepare();
    EXPECT_EQ(DrawnZ(), c.order) << Utf8(c.mode);
    EXPECT_EQ(holder.m_nOpaqueCount, c.opaque) << Utf8(c.mode);
  }
  // Of the two depths 9 the first walked comes first.
  holder.m_arrayMatrices.SetLength(0);
  holder.m_arrayColours.SetLength(0);
  holder.SetSortingMode(u"all_items");
  for (float depth : {5.0f, 9.0f, 9.0f, 1.0f}) {
    Add(float(holder.m_arrayMatrices.GetLength()), 0, depth);
  }
  Prepare();
  EXPECT_EQ(DrawnX(), (std::vector<float>{1, 2, 0, 3}));
}

TEST_F(DrawOrder, DepthsThatAreNoNumbersGoLastInWalkOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<S3DItemInstancingSerializer::DepthKey> keys;
  const float depths[] = {nan, 3, -0.0f, nan, 0.0f, -std::numeric_limits<float>::infinity(), 7};
  for (uint32_t i = 0; i < 7; ++i) {
    keys.push_back({depths[i], i});
  }
  // Small and large counts take different sorts: both give this order.
  for (size_t copies : {size_t(1), size_t(100)}) {
    std::vector<S3DItemInstancingSerializer::DepthKey> many;
    for (size_t c = 0; c < copies; ++c) {
      for (auto key : keys) {
        key.position += uint32_t(7 * c);
        many.push_back(key);
      }
    }
    holder.SortDepthKeys(many.data(), uint32_t(many.size()));
    std::vector<uint32_t> firstCopy;
    for (const auto& key : many) {
      if (key.position < 7) {
        firstCopy.push_back(key.position);
      }
    }
    EXPECT_EQ(firstCopy, (std::vector<uint32_t>{6, 1, 2, 4, 5, 0, 3})) << copies;
    for (size_t i = 1; i < many.size(); ++i) {
      const bool a = std::isnan(many[i - 1].depth), b = std::isnan(many[i].depth);
      ASSERT_FALSE(a && !b) << "a number after a NaN at " << i;
      if (!a && !b) {
        ASSERT_GE(many[i - 1].depth, many[i].depth);
        if (many[i - 1].depth == many[i].depth) {
          ASSERT_LT(many[i - 1].position, many[i].position) << "ties in walk order";
        }
      }
    }
  }
}

TEST_F(DrawOrder, FacingInstancesKeepTheirFirstTwoAxisLengths) {
  holder.m_flagFacing = true;
  const float s = std::sqrt(0.5f);
  holder.m_matFacing = {s, 0, s, 0, 0, 1, 0, 0, -s, 0, s, 0};
  S4DMatrix m = Translation(1, 2, 30);
  m.m11 = 2;  // first axis length 2
  m.m22 = 0;
  m.m32 = 3;  // second axis length 3
  m.m33 = 7;
  m.m41 = 5;
  holder.m_arrayMatrices.Add(m);
  holder.m_arrayColours.Add({kOpaque, 0});
  Prepare();
  ASSERT_EQ(holder.m_arrayDrawMatrices.GetLength(), 1u);
  const S4DMatrix& d = holder.m_arrayDrawMatrices[0];
  EXPECT_NEAR(d.m11, 2 * s, 1e-6);
  EXPECT_NEAR(d.m31, -2 * s, 1e-6);
  EXPECT_NEAR(d.m22, 3, 1e-6);
  EXPECT_NEAR(d.m13, 3 * s, 1e-6) << "the third axis takes the second's length";
  EXPECT_NEAR(d.m33, 3 * s, 1e-6);
  EXPECT_EQ(d.m14, 1.0f);
  EXPECT_EQ(d.m34, 30.0f);
  EXPECT_EQ(d.m41, 5.0f);
}

// The preparation as described, written plainly: cull each instance in
// walk order, split with the two-ended scan, selection-sort the keys.
struct PlainReference {
  std::vector<S4DMatrix> matrices;
  std::vector<ZGLColorEffect> colours;
  uint32_t opaque = 0;

  void Run(const S3DItemInstancingSerializer& h, const std::vector<S4DMatrix>& in,
           const std::vector<ZGLColorEffect>& colour, float r) {
    S3DItemInstancingSerializer::ViewVolume volume{0, 0, 640, 480, 320, 240, 1000, 1.0, 1.0, {}};
    h.SetupFrustumPlanes(volume, 0.0f);
    std::vector<float> depth;
    for (size_t i = 0; i < in.size(); ++i) {
      const float q[3] = {in[i].m14, in[i].m24, in[i].m34};
      if (h.IsCulled(r, volume, q)) {
        continue;
      }
      matrices.push_back(in[i]);
      colours.push_back(colour[i]);
      depth.push_back(q[2]);
    }
    const size_t k = matrices.size();
    std::vector<uint32_t> order(k);
    for (uint32_t i = 0; i < k; ++i) {
      order[i] = i;
    }
    auto isOpaque = [&](size_t x) { return (colours[x].rgbMul >> 24) >= 254; };
    size_t first = 0;
    opaque = uint32_t(in.size());  // n, the count before culling, unless split
    if (h.m_nSortingMode == 1 && k >= 2) {
      size_t i = 0, j = k - 1;
      for (;;) {
        while (isOpaque(i)) {
          if (++i >= j) goto done;
        }
        for (;;) {
          if (isOpaque(j)) {
            std::swap(order[i], order[j]);
            ++i;
            --j;
            if (i < j) break;
            goto done;
          }
          --j;
          if (!(i < j)) goto done;
        }
      }
    done:
      if (i == j && isOpaque(i)) {
        ++i;
      }
      first = i;
      opaque = uint32_t(i);
    }
    if (h.m_nSortingMode != 0 && k >= 2) {
      for (size_t p = first; p + 1 < k; ++p) {
        size_t best = p;
        for (size_t q = p + 1; q < k; ++q) {
          if (depth[order[q]] > depth[order[best]]) {
            best = q;
          }
        }
        std::swap(order[p], order[best]);
      }
      std::vector<S4DMatrix> m = matrices;
      std::vector<ZGLColorEffect> c = colours;
      for (size_t x = 0; x < k; ++x) {
        matrices[x] = m[order[x]];
        colours[x] = c[order[x]];
      }
    }
  }
};

TEST_F(DrawOrder, AFewThousandRandomInstancesMatchThePlainReference) {
  std::mt19937 random(149);
  std::uniform_real_distribution<float> spread(-1500.0f, 1500.0f);
  std::uniform_real_distribution<float> depth(-50.0f, 12000.0f);
  for (uint32_t sorting = 0; sorting < 3; ++sorting) {
    for (uint32_t culling = 0; culling < 3; ++culling) {
      S3DItemInstancingSerializer h;
      h.m_nSortingMode = sorting;
      h.m_nCullingMode = culling;
      std::vector<S4DMatrix> in;
      std::vector<ZGLColorEffect> colours;
      std::set<float> seen;
      while (in.size() < 3000) {
        const float z = depth(random);
        if (!seen.insert(z).second) {
          continue;  // distinct depths: the selection sort's order is then the only one
        }
        in.push_back(Translation(spread(random), spread(random), z));
        colours.push_back({(random() & 1) != 0 ? kOpaque : kHalf, uint32_t(in.size())});
        h.m_arrayCollectedMatrices.Add(in.back());
        h.m_arrayCollectedColours.Add(colours.back());
      }
      h.ResetDrawOrder();
      h.SortAndCullInstances(&scene, identity, {0, 0, 0}, 4.0f, 0.0f);
      PlainReference reference;
      reference.Run(h, in, colours, 4.0f);
      ASSERT_EQ(h.m_arrayDrawMatrices.GetLength(), reference.matrices.size()) << sorting << culling;
      EXPECT_EQ(h.m_nOpaqueCount, reference.opaque);
      for (size_t i = 0; i < reference.matrices.size(); ++i) {
        ASSERT_EQ(h.m_arrayDrawColours[i].rgbAdd, reference.colours[i].rgbAdd) << sorting << culling << " at " << i;
        ASSERT_EQ(std::memcmp(&h.m_arrayDrawMatrices[i], &reference.matrices[i], sizeof(S4DMatrix)), 0);
      }
    }
  }
}

}  // namespace
