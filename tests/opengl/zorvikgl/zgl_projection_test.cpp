// The projection builders: the worked examples, the quarter-turned layout,
// the flipped and shifted orthographic box, and the double product.
#include "opengl/zorvikgl/zgl_projection.h"

#include <gtest/gtest.h>

namespace {

using ZorvikGL::S4DMatrix;

void ExpectRows(const S4DMatrix& m, const float (&rows)[16]) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR((&m.m11)[i], rows[i], 1e-5f) << "element " << i / 4 << "," << i % 4;
  }
}

TEST(Projection, PerspectiveOfTheWholeScreenSeenFromItsCentre) {
  S4DMatrix p;
  zglMakePerspectiveMatrix(1, nullptr, 400, 300, 400, 800, 600, 1, 101, 0, 0, 0, 0, &p);
  ExpectRows(p, {1, 0, 0, 0, 0, -4.0f / 3.0f, 0, 0, 0, 0, 1.02f, -2.02f, 0, 0, 1, 0});
}

TEST(Projection, PerspectiveKindsDecideTheDepthRow) {
  struct Case {
    int kind;
    float m33, m34;
  };
  for (const Case& c : {Case{1, 1.02f, -2.02f}, Case{2, 1.01f, -1.01f}, Case{0, 1.0f, -400.0f}}) {
    S4DMatrix p;
    zglMakePerspectiveMatrix(c.kind, nullptr, 400, 300, 400, 800, 600, 1, 101, 0, 0, 0, 0, &p);
    EXPECT_NEAR(p.m33, c.m33, 1e-5f) << "kind " << c.kind;
    EXPECT_NEAR(p.m34, c.m34, 1e-5f) << "kind " << c.kind;
    EXPECT_FLOAT_EQ(p.m43, 1.0f);
  }
}

TEST(Projection, AnOffCentreViewMovesTheCentreColumn) {
  S4DMatrix p;
  // Centre (500, 250) plus an offset of (-50, 0), viewport left 50.
  zglMakePerspectiveMatrix(1, nullptr, 500, 250, 400, 800, 600, 1, 101, 50, 0, -50, 0, &p);
  EXPECT_FLOAT_EQ(p.m13, (450.0f - 50.0f - 400.0f) / 400.0f);
  EXPECT_FLOAT_EQ(p.m23, -(250.0f - 300.0f) / 300.0f);
}

TEST(Projection, AQuarterTurnedLayoutSwapsTheHalfSizesAndAppliesTheMap) {
  // The rotation a portrait window gives a landscape screen of height 600.
  const float turn[6] = {0, 1, -1, 0, 600, 0};
  S4DMatrix p;
  zglMakePerspectiveMatrix(1, turn, 400, 300, 400, 800, 600, 1, 101, 0, 0, 0, 0, &p);
  // Before the map: X' = 600 - 300 = 300, Y' = 400.
  S4DMatrix expected{400.0f / 300.0f, 0, (300.0f - 300.0f) / 300.0f, 0, 0, -400.0f / 400.0f,
                     -(400.0f - 400.0f) / 400.0f, 0, 0, 0, 1.02f, -2.02f, 0, 0, 1, 0};
  expected.Multiply(S4DMatrix{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR((&p.m11)[i], (&expected.m11)[i], 1e-5f) << i;
  }
}

TEST(Projection, OrthographicBoxFlippedMappedAndShifted) {
  S4DMatrix p;
  zglMakeOrthoMatrix(false, nullptr, -1, 1, -1, 1, 0, 2, 0, 0, &p);
  ExpectRows(p, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1});
  zglMakeOrthoMatrix(true, nullptr, 0, 640, 0, 480, -1, 1, 0, 0, &p);
  EXPECT_FLOAT_EQ(p.m22, -2.0f / 480.0f);
  EXPECT_FLOAT_EQ(p.m24, 1.0f);
  // A shift of (10, 20) moves the origin by P × (10, 20, 0).
  zglMakeOrthoMatrix(false, nullptr, 0, 640, 0, 480, -1, 1, 10, 20, &p);
  EXPECT_FLOAT_EQ(p.m14, -1.0f + 10.0f * 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(p.m24, -1.0f + 20.0f * 2.0f / 480.0f);
  // With a map, the translation of the map is taken in the fourth column.
  const float map[6] = {2, 0, 0, 2, 5, 7};
  zglMakeOrthoMatrix(false, map, -1, 1, -1, 1, 0, 2, 0, 0, &p);
  ExpectRows(p, {2, 0, 0, 5, 0, 2, 0, 7, 0, 0, 1, -1, 0, 0, 0, 1});
}

// The screen projection the renderers share: a view point lands on the
// pixel of the projection screen, and the clip range's ends on depth -1
// and 1, for a perspective and an orthographic screen and a flipped map.
TEST(Projection, ScreenProjectionPutsViewPointsOnTheirPixels) {
  struct Case {
    const char* name;
    float distance, scale, aspect;
    float flip;
    float x, y, z;
    float pixelX, pixelY;
  };
  const Case kCases[] = {
      {"perspective, centre", 100, 1, 1, 1, 0, 0, 50, 40, 30},
      {"perspective, off centre", 100, 1, 1, 1, 10, -5, 50, 60, 20},
      {"perspective, pixel aspect 2", 100, 1, 2, 1, 10, -5, 50, 60, 10},
      {"perspective, rows upwards", 100, 1, 1, -1, 10, -5, 50, 60, 20},
      {"orthographic", 0, 0.5f, 1, 1, 10, 20, 7, 45, 40},
  };
  for (const Case& c : kCases) {
    ZorvikGL::ZGLScreenProjection screen;
    screen.cx = 40;
    screen.cy = 30;
    screen.distance = c.distance;
    screen.scale = c.scale;
    screen.aspect = c.aspect;
    screen.zNear = 5;
    screen.zFar = 105;
    // Pixels of an 80 × 60 target onto -1 to 1 (y down, or up when
    // flipped).
    const float rows[2][3] = {{2.0f / 80, 0, -1}, {0, c.flip * -2.0f / 60, c.flip}};
    const S4DMatrix p = zglScreenProjection(screen, rows);
    const float point[4] = {c.x, c.y, c.z, 1};
    float clip[4] = {};
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        clip[r] += p.At(r, k) * point[k];
      }
    }
    EXPECT_NEAR((clip[0] / clip[3] + 1) * 40, c.pixelX, 1e-3f) << c.name;
    EXPECT_NEAR((c.flip * -clip[1] / clip[3] + 1) * 30, c.pixelY, 1e-3f) << c.name;
    for (const float z : {5.0f, 105.0f}) {
      const float w = p.m43 * z + p.m44;
      EXPECT_NEAR((p.m33 * z + p.m34) / w, z == 5.0f ? -1.0f : 1.0f, 1e-5f) << c.name;
    }
  }
}

TEST(Projection, DoubleProductReadsEachRowBeforeWritingIt) {
  double m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const double n[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
  zglMultiplyMatrixDouble(m, n);
  const double expected[16] = {10, 13, 19, 4, 22, 29, 39, 8, 34, 45, 59, 12, 46, 61, 79, 16};
  for (int i = 0; i < 16; ++i) {
    EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;
  }
}

}  // namespace
