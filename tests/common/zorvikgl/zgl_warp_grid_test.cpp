// Warp grid mapping both ways: the identity lattice, the edges, the
// diagonal shared by a cell's two triangles, round trips through a bent
// grid, and grids or points that must be refused.
#include "common/zorvikgl/zgl_warp_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using ZorvikGL::S2DVector;

// The lattice is row-major with one more point than cells each way, so point (c, r) sits at index
// r * (columns + 1) + c. UnitGrid(4, 3) has 5 * 4 = 20 points. Each point's position equals its
// grid coordinate, which makes the expected result of either mapping the input itself.
std::vector<S2DVector> UnitGrid(int columns, int rows) {
  std::vector<S2DVector> grid;
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= columns; ++c) {
      grid.push_back({static_cast<float>(c), static_cast<float>(r)});
    }
  }
  return grid;
}

// A lattice bent by a smooth wave and scaled, as a warped display would be.
std::vector<S2DVector> BentGrid(int columns, int rows) {
  // Same row-major layout as UnitGrid.
  std::vector<S2DVector> grid;
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= columns; ++c) {
      // The wave is small against the 40 by 30 spacing, so neighbouring points keep their order
      // and no cell folds over. That keeps the inverse unique, which the round trip below relies
      // on.
      grid.push_back({40.0f * c + 6.0f * std::sin(r * 0.7f), 30.0f * r + 5.0f * std::cos(c * 0.9f) + 2.0f * c});
    }
  }
  return grid;
}

TEST(WarpGridTest, UnitGridIsTheIdentityBothWays) {
  const std::vector<S2DVector> grid = UnitGrid(4, 3);
  // The list holds lattice points, points in both triangles of a cell (u = 0.7, v = 0.3 and u =
  // 0.3, v = 0.7), one on the shared diagonal and one close to the far corner. The far corner
  // itself is outside the accepted range.
  const S2DVector points[] = {{0, 0}, {1.5f, 2.25f}, {2.7f, 0.3f}, {0.3f, 2.7f}, {3.999f, 2.999f}, {2, 1}, {0.5f, 0.5f}};
  for (const S2DVector& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    // The starting value is no valid answer for these points, so a call that returned true without
    // writing would fail the comparisons.
    S2DVector out = {-1, -1};
    ASSERT_TRUE(zglMapWarpGridPoint(grid.data(), 4, 3, &out, p));
    EXPECT_NEAR(out.x, p.x, 1e-5);
    EXPECT_NEAR(out.y, p.y, 1e-5);
    S2DVector back = {-1, -1};
    ASSERT_TRUE(zglUnmapWarpGridPoint(grid.data(), 4, 3, &back, p));
    EXPECT_NEAR(back.x, p.x, 1e-5);
    EXPECT_NEAR(back.y, p.y, 1e-5);
  }
}

TEST(WarpGridTest, ForwardMappingEdges) {
  const std::vector<S2DVector> grid = UnitGrid(4, 3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    S2DVector in;
    bool inside;
  };
  // The accepted range is half open: 0 <= x < 4 and 0 <= y < 3, so the far edges are refused while
  // 0 is taken. NaN, the infinities and 1e30 have no int value, and converting them to one is
  // undefined in C++, so they must be refused while they are still floats.
  const Case cases[] = {
      {{4, 1}, false},       {{1, 3}, false},         {{4, 3}, false},     {{3.999f, 1}, true}, {{1, 2.999f}, true},
      {{-0.001f, 1}, false}, {{1, -0.0001f}, false},  {{0, 0}, true},      {{nan, 1}, false},   {{1, nan}, false},
      {{inf, 1}, false},     {{-inf, 1}, false},      {{1e30f, 1}, false}, {{-1e30f, 1}, false},
  };
  for (const Case& c : cases) {
    S2DVector out = {-7, -7};
    EXPECT_EQ(zglMapWarpGridPoint(grid.data(), 4, 3, &out, c.in), c.inside) << c.in.x << ", " << c.in.y;
    if (!c.inside) {
      EXPECT_EQ(out.x, -7) << "left alone";
    }
  }
  S2DVector out;
  // This point falls in column 3 with u = 0.999, so the last cell is interpolated up to its right
  // side.
  ASSERT_TRUE(zglMapWarpGridPoint(grid.data(), 4, 3, &out, {3.999f, 1.5f}));
  EXPECT_NEAR(out.x, 3.999f, 1e-5) << "inside the last column";
}

TEST(WarpGridTest, DiagonalPointsAgreeInBothTriangles) {
  const std::vector<S2DVector> grid = BentGrid(3, 2);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 2; ++r) {
      // A row of three cells has four points, hence the stride of 4.
      const S2DVector& p00 = grid[r * 4 + c];
      const S2DVector& p01 = grid[r * 4 + c + 1];
      const S2DVector& p11 = grid[(r + 1) * 4 + c + 1];
      // t stops short of 1 because c + t would then belong to the next cell, and in the last
      // column or row it would be refused.
      for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        S2DVector out;
        ASSERT_TRUE(zglMapWarpGridPoint(grid.data(), 3, 2, &out, {c + t, r + t}));
        // The upper triangle's map at u = v = t.
        const S2DVector upper = {p00.x + t * (p01.x - p00.x) + t * (p11.x - p01.x),
                                 p00.y + t * (p01.y - p00.y) + t * (p11.y - p01.y)};
        // With u = v = t the terms in P01 cancel, leaving P00 + t * (P11 - P00). The upper and the
        // lower triangle therefore have to give the same point here, or the picture would tear
        // along the diagonal.
        EXPECT_NEAR(out.x, upper.x, 1e-3);
        EXPECT_NEAR(out.y, upper.y, 1e-3);
        // Both lie on the diagonal from P00 to P11.
        EXPECT_NEAR(out.x, p00.x + t * (p11.x - p00.x), 1e-3);
      }
    }
  }
}

TEST(WarpGridTest, RoundTripsThroughABentGrid) {
  const int columns = 6, rows = 5;
  const std::vector<S2DVector> grid = BentGrid(columns, rows);
  // The fixed seed gives the same points on each run, so a failure can be repeated.
  std::mt19937 rng(28);
  // The upper bounds stay just below the far edges, which the forward mapping refuses.
  std::uniform_real_distribution<float> gx(0.0f, columns - 0.0001f), gy(0.0f, rows - 0.0001f);
  for (int i = 0; i < 2000; ++i) {
    const S2DVector g = {gx(rng), gy(rng)};
    S2DVector screen, back;
    ASSERT_TRUE(zglMapWarpGridPoint(grid.data(), columns, rows, &screen, g));
    ASSERT_TRUE(zglUnmapWarpGridPoint(grid.data(), columns, rows, &back, screen)) << g.x << ", " << g.y;
    // The tolerance is in grid units: 0.002 of a 40-wide cell is 0.08 on the screen side. It
    // leaves room for float rounding in both directions.
    EXPECT_NEAR(back.x, g.x, 2e-3);
    EXPECT_NEAR(back.y, g.y, 2e-3);
  }
}

TEST(WarpGridTest, RefusedGridsAndPoints) {
  const std::vector<S2DVector> grid = BentGrid(3, 3);
  S2DVector out = {-7, -7};
  EXPECT_FALSE(zglUnmapWarpGridPoint(grid.data(), 3, 3, &out, {1000, 1000})) << "outside the warped area";
  // The lattice's smallest x is 0, at its first point, so -30 lies outside whatever the row.
  EXPECT_FALSE(zglUnmapWarpGridPoint(grid.data(), 3, 3, &out, {-30, 40})) << "left of the first column";
  EXPECT_FALSE(zglUnmapWarpGridPoint(grid.data(), 3, 3, &out, {std::nanf(""), 1}));
  EXPECT_EQ(out.x, -7);
  const S2DVector one[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Each count is tried as the number of columns and as the number of rows, in both directions.
  for (int columns : {0, -1}) {
    EXPECT_FALSE(zglMapWarpGridPoint(one, columns, 1, &out, {0.5f, 0.5f}));
    EXPECT_FALSE(zglUnmapWarpGridPoint(one, columns, 1, &out, {0.5f, 0.5f}));
    EXPECT_FALSE(zglMapWarpGridPoint(one, 1, columns, &out, {0.5f, 0.5f}));
    EXPECT_FALSE(zglUnmapWarpGridPoint(one, 1, columns, &out, {0.5f, 0.5f}));
  }
  EXPECT_FALSE(zglMapWarpGridPoint(nullptr, 1, 1, &out, {0.5f, 0.5f}));
  EXPECT_FALSE(zglUnmapWarpGridPoint(nullptr, 1, 1, &out, {0.5f, 0.5f}));
  // Still the starting value, so none of the refused calls above wrote to x.
  EXPECT_EQ(out.x, -7);
  // A cell squashed to a point has no inverse: the determinant scales the
  // solution instead of its reciprocal, which here lands on the cell's origin.
  const S2DVector flat[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
  // The output still holds -7 from the refusals, so the zeros below are written by this call.
  EXPECT_TRUE(zglUnmapWarpGridPoint(flat, 1, 1, &out, {5.5f, 5.5f}));
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
}

TEST(WarpGridTest, VectorLength) {
  EXPECT_EQ((S2DVector{3, 4}).Length(), 5.0f);
  EXPECT_EQ((S2DVector{0, 0}).Length(), 0.0f);
  // The true length is about 4.2e38, beyond the largest float of about 3.4e38, so the result
  // becomes infinity.
  EXPECT_EQ((S2DVector{-3e38f, 3e38f}).Length(), std::numeric_limits<float>::infinity()) << "too long for a float";
  // The squares are 1e-60, which a float would round to 0. The sum has to be formed in a wider
  // type and narrowed after the root.
  EXPECT_EQ((S2DVector{1e-30f, 1e-30f}).Length(), static_cast<float>(std::sqrt(2.0) * 1e-30)) << "no underflow";
}

}  // namespace
