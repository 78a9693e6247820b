// Tessellation of the draw context's curves into the painter's primitives:
// counts and places of the points, argument order, failures, and the
// bounds on shapes of any size or of values that are not numbers.
#include "common/zorvikgl/zgl_draw_context_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paint_test_support.h"

namespace {

using namespace ZorvikGL;
using paint_test::RecordingPainter;
using paint_test::ShapeCall;

// Kept in double, so the half step in the ellipse test is computed without float rounding; it is
// narrowed only where a case stores an angle as float.
constexpr double kShapeTestPi = 3.14159265358979323846;
constexpr float kShapeNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kShapeInf = std::numeric_limits<float>::infinity();

// Distance of p from the ellipse's outline, relative to the radius.
double OffEllipse(S2DVector p, float cx, float cy, float rw, float rh) {
  // Dividing by the radii maps the ellipse onto the unit circle, where a point of the outline has
  // length 1 and the result is 0. Both radii must be nonzero.
  const double u = (p.x - cx) / rw, v = (p.y - cy) / rh;
  return std::fabs(std::sqrt(u * u + v * v) - 1.0);
}

TEST(DrawContextTest, EllipseOutlineSegments) {
  struct Case {
    float rw, rh;
    unsigned segments;
  };
  // round((rw + rh) pi / 8) with the low two bits cleared, within 32 to 90.
  const Case cases[] = {{10, 10, 32}, {200, 200, 90}, {0, 0, 32},   {-50, -50, 32}, {50, 50, 36},
                        {52, 50, 40}, {100, 80, 68},  {110, 110, 84}, {1e30f, 1e30f, 90}};
  // For 50 x 50, 100 pi / 8 = 39.27 rounds to 39 and clears to 36. For 200 x 200, 157 clears to
  // 156 and is cut to 90; as 90 is no multiple of four, the limit has to be applied after the bits
  // are cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rw << " x " << c.rh);
    RecordingPainter painter;
    // A nonzero answer is needed to see that DrawEllipse passes on what the primitive returns;
    // with 0 a dropped result would look the same.
    painter.shapeResult = 7;
    EXPECT_EQ(painter.DrawEllipse(5, 6, c.rw, c.rh, 0xFF123456, 0.25, 9), 7) << "the primitive's answer";
    ASSERT_EQ(painter.shapes.size(), 1u);
    const ShapeCall& call = painter.shapes[0];
    EXPECT_EQ(call.kind, ShapeCall::ThinLines);
    // The first point is repeated at the end, so 32 segments take 33 points.
    ASSERT_EQ(call.points.size(), c.segments + 1);
    EXPECT_EQ(call.points.front(), call.points.back()) << "closed";
    EXPECT_EQ(call.argb, 0xFF123456u);
    EXPECT_EQ(call.z, 0.25);
    EXPECT_EQ(call.flags, 9u);
    // A zero radius would make OffEllipse divide by zero, and at 1e30 neighbouring floats lie much
    // further apart than 1e-3. Such cases check just the count, the closing point and the
    // arguments.
    if (c.rw > 0 && c.rw < 1e6f) {
      const double half = kShapeTestPi / c.segments;  // half a step: no point on the axes
      EXPECT_NEAR(call.points[0].x, 5 + std::cos(half) * c.rw, 1e-3);
      EXPECT_NEAR(call.points[0].y, 6 + std::sin(half) * c.rh, 1e-3);
      for (const S2DVector& p : call.points) {
        EXPECT_LT(OffEllipse(p, 5, 6, c.rw, c.rh), 1e-5);
      }
    }
  }
}

TEST(DrawContextTest, ArcOutline) {
  struct Case {
    float first, end;
    float rw;
    // The three extra points are the centre at both ends and the one arc point more than there are
    // steps: 12 steps give 15 points.
    unsigned n;  // steps: n + 3 points
  };
  const Case cases[] = {{0, 1, 10, 12}, {1, 0, 10, 12}, {0, 3, 100, 48}, {0, kShapeTestPi, 176, 88}, {0, 2 * kShapeTestPi, 200, 90}, {0.5f, 0.5f, 50, 12},
                        {-3, 3, 1e30f, 90}};
  // The counts agree with round(span * (rw + rh) / (4 pi)) held within 12 to 90: a span of 3 at
  // radius 100 gives 600 / 12.57 = 47.7, so 48, while a span of 1 at radius 10 gives 1.6 and is
  // raised to 12.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " to " << c.end << " r " << c.rw);
    RecordingPainter painter;
    EXPECT_EQ(painter.DrawArc(1, 2, c.rw, c.rw, c.first, c.end, 0, 0, 0), 0);
    ASSERT_EQ(painter.shapes.size(), 1u);
    const auto& points = painter.shapes[0].points;
    ASSERT_EQ(points.size(), c.n + 3);
    EXPECT_EQ(points.front(), (S2DVector{1, 2})) << "from the centre";
    EXPECT_EQ(points.back(), (S2DVector{1, 2})) << "back to the centre";
    if (c.rw < 1e6f) {
      // The angles may come in either order. For {1, 0} the arc still begins at angle 0, so
      // points[1] is expected at (11, 2).
      const double lo = std::min(c.first, c.end);
      EXPECT_NEAR(points[1].x, 1 + std::cos(lo) * c.rw, 1e-3) << "the arc starts at the smaller angle";
      EXPECT_NEAR(points[1].y, 2 + std::sin(lo) * c.rw, 1e-3);
    }
  }
  // Unequal radii and exact comparison: the two lists match only if the angles are put in order
  // before the points are stepped out, since stepping down from 2.1 would reverse them.
  RecordingPainter forward, backward;
  forward.DrawArc(10, 10, 30, 20, 0.3f, 2.1f, 0, 0, 0);
  backward.DrawArc(10, 10, 30, 20, 2.1f, 0.3f, 0, 0, 0);
  EXPECT_EQ(forward.shapes[0].points, backward.shapes[0].points) << "swapped angles draw the same arc";
}

TEST(DrawContextTest, BezierChains) {
  struct Case {
    unsigned nPoints;
    int result;
    // Neighbouring segments share an end point, so n points hold (n - 1) / 3 whole segments: 7
    // give 2, 6 give 1 with two points left over, and 3 give none and answer 1.
    size_t segments;
  };
  const Case cases[] = {{7, 0, 2}, {6, 0, 1}, {4, 0, 1}, {3, 1, 0}, {0, 1, 0}, {10, 0, 3}};
  std::vector<S2DVector> control;
  for (int i = 0; i < 10; ++i) {
    // A zigzag: (0,0), (3,4), (6,0), (9,4) and so on. Each side is 5 long, so a segment's control
    // polygon measures 15.
    control.push_back({static_cast<float>(i * 3), static_cast<float>((i % 2) * 4)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nPoints << " points");
    RecordingPainter painter;
    EXPECT_EQ(painter.DrawBezier(control.data(), c.nPoints, 0, 0, 0), c.result);
    if (c.segments == 0) {
      EXPECT_TRUE(painter.shapes.empty());
      // Nothing was recorded, so reading shapes[0] below would be out of range.
      continue;
    }
    ASSERT_EQ(painter.shapes.size(), 1u);
    const auto& points = painter.shapes[0].points;
    // Short segments take the least steps: 8 each.
    ASSERT_EQ(points.size(), 1 + 8 * c.segments);
    for (size_t s = 0; s <= c.segments; ++s) {
      // Exact equality: the ends must be the control points themselves, not values that carry
      // rounding from the curve formula.
      EXPECT_EQ(points[8 * s], control[3 * s]) << "segment ends at its control points";
    }
    // Point 4 of 8 steps is t = 1/2, where the weights are 1, 3, 3, 1 over 8: x = (0 + 9 + 18 + 9)
    // / 8 = 4.5 and y = (0 + 12 + 0 + 4) / 8 = 2.
    EXPECT_NEAR(points[4].x, 4.5, 1e-5) << "B(1/2) of the first segment";
    EXPECT_NEAR(points[4].y, 2.0, 1e-5);
  }
  const S2DVector longCurve[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};  // L = 300: 75 steps
  RecordingPainter painter;
  painter.DrawBezier(longCurve, 4, 0, 0, 0);
  // One step per 4 units of control polygon length: 300 / 4 = 75 steps and 76 points. The zigzag's
  // 15 / 4 falls below the least 8.
  EXPECT_EQ(painter.shapes[0].points.size(), 76u);
  // The count of 4 is enough for a segment, so the 3 comes from the null pointer; too few points
  // answer 1.
  EXPECT_EQ(painter.DrawBezier(nullptr, 4, 0, 0, 0), 3);
}

TEST(DrawContextTest, RectangleLineAndEllipseFill) {
  RecordingPainter painter;
  painter.shapeResult = 4;
  EXPECT_EQ(painter.FillRectangle(0, 0, 10, 5, 0xFFFFFFFF, 1.5, 2), 4);
  ASSERT_EQ(painter.shapes.size(), 1u);
  EXPECT_EQ(painter.shapes[0].kind, ShapeCall::Polygon);
  EXPECT_EQ(painter.shapes[0].points, (std::vector<S2DVector>{{0, 0}, {10, 0}, {10, 5}, {0, 5}}));
  EXPECT_EQ(painter.shapes[0].z, 1.5);
  // In float both sums round to a magnitude of 2147483648, so this check does not see the last ten
  // units. It tells a wrap by its sign: INT32_MAX + 10 wrapped in int would be negative.
  painter.FillRectangle(INT32_MAX, INT32_MIN, 10, -10, 0, 0, 0);
  EXPECT_EQ(painter.shapes[1].points[2], (S2DVector{2147483657.0f, -2147483658.0f})) << "no wrap past the int range";

  EXPECT_EQ(painter.DrawThinLine(-1, 2, 3, -4, 0, 0, 0), 4);
  EXPECT_EQ(painter.shapes[2].kind, ShapeCall::ThinLines);
  EXPECT_EQ(painter.shapes[2].points, (std::vector<S2DVector>{{-1, 2}, {3, -4}}));

  struct Case {
    float r;
    size_t points;
  };
  // The counts agree with round((rw + rh) pi / 4), low two bits cleared, within 12 to 4096: radius
  // 20 gives 31.4, then 31, then 28. A negative radius falls to the least count.
  const Case fills[] = {{1, 12}, {10, 16}, {20, 28}, {100, 156}, {1000, 1568}, {1e30f, 4096}, {-5, 12}};
  for (const Case& c : fills) {
    RecordingPainter fill;
    EXPECT_EQ(fill.FillEllipse(0, 0, c.r, c.r, 0, 0, 0), 0);
    ASSERT_EQ(fill.shapes.size(), 1u);
    EXPECT_EQ(fill.shapes[0].points.size(), c.points) << "radius " << c.r;
  }
}

TEST(DrawContextTest, PieFill) {
  struct Case {
    float first, end, r;
    // A piece of k steps has k + 1 points on the rim and the centre as its last point.
    std::vector<size_t> pieces;  // points of each polygon: k + 2
  };
  const Case cases[] = {
      {0, static_cast<float>(2 * kShapeTestPi), 20, {22, 22}},  // two half-pies of round(pi * 40 / 2pi) = 20 steps
      {0, 3, 20, {21}},                                // one piece of round(3 * 40 / 2pi) = 19 steps
      {0.5f, 0.5f, 20, {}},                            // nothing
      {1, 0, 2, {8}},                                 // swapped, 6 steps at least
      {0, 100, 1000, {182, 182}},                     // more than a turn: one turn, 180 steps at most
      {0, 1e30f, 10, {12, 12}},                       // the loop ends whatever the angle
      {-1e30f, 1e30f, 10, {12, 12}},
  };
  // 2 pi stored as float is slightly more than a full turn; two pieces are still expected, so the
  // excess must not add a third sliver.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " to " << c.end << " r " << c.r);
    RecordingPainter painter;
    painter.shapeResult = 1;
    EXPECT_EQ(painter.FillArc(3, 4, c.r, c.r, c.first, c.end, 0, 0, 0), 0) << "0 whatever the pieces answer";
    // For equal angles the list is empty: no polygon may be drawn, yet the answer is still 0.
    ASSERT_EQ(painter.shapes.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(painter.shapes[i].points.size(), c.pieces[i]);
      EXPECT_EQ(painter.shapes[i].points.back(), (S2DVector{3, 4})) << "each piece closes at the centre";
    }
  }
  RecordingPainter painter;
  painter.FillArc(0, 0, 20, 20, 0, static_cast<float>(2 * kShapeTestPi), 0, 0, 0);
  EXPECT_NEAR(painter.shapes[0].points.front().x, 20, 1e-4);
  EXPECT_NEAR(painter.shapes[1].points.front().x, -20, 1e-4) << "the second half starts at pi";
  // With 20 steps the rim takes indices 0 to 20 and the centre index 21, so point 20 is the last
  // one on the rim.
  EXPECT_NEAR(painter.shapes[1].points[20].x, 20, 1e-4) << "and ends at the start";
}

// Values that are not numbers reach no primitive and answer 3; huge values
// draw at most the bounded number of points.
TEST(DrawContextTest, NonFiniteInputIsRefused) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture; they use the namespace
    // constants and their own locals.
    int (*call)(RecordingPainter&);
  };
  const Case cases[] = {
      {"ellipse NaN radius", [](RecordingPainter& p) { return p.DrawEllipse(0, 0, kShapeNaN, 10, 0, 0, 0); }},
      {"ellipse infinite centre", [](RecordingPainter& p) { return p.DrawEllipse(kShapeInf, 0, 10, 10, 0, 0, 0); }},
      {"arc NaN angle", [](RecordingPainter& p) { return p.DrawArc(0, 0, 10, 10, kShapeNaN, 1, 0, 0, 0); }},
      {"arc infinite angle", [](RecordingPainter& p) { return p.DrawArc(0, 0, 10, 10, 0, kShapeInf, 0, 0, 0); }},
      {"fill NaN radius", [](RecordingPainter& p) { return p.FillEllipse(0, 0, 10, kShapeNaN, 0, 0, 0); }},
      {"pie infinite angle", [](RecordingPainter& p) { return p.FillArc(0, 0, 10, 10, -kShapeInf, 0, 0, 0, 0); }},
      {"pie NaN radius", [](RecordingPainter& p) { return p.FillArc(0, 0, kShapeNaN, 10, 0, 1, 0, 0, 0); }},
      {"bezier NaN point",
       [](RecordingPainter& p) {
         const S2DVector points[4] = {{0, 0}, {1, kShapeNaN}, {2, 2}, {3, 3}};
         return p.DrawBezier(points, 4, 0, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    // A fresh painter for each case, so that an empty record speaks for that call alone.
    RecordingPainter painter;
    EXPECT_EQ(c.call(painter), 3) << c.name;
    EXPECT_TRUE(painter.shapes.empty()) << c.name;
  }
  // A NaN past the last whole segment is never read.
  const S2DVector tail[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {kShapeNaN, kShapeNaN}};
  RecordingPainter painter;
  // (5 - 1) / 3 = 1 segment, which uses the first four points.
  EXPECT_EQ(painter.DrawBezier(tail, 5, 0, 0, 0), 0);
}

TEST(DrawContextTest, HugeCurvesHaveBoundedPoints) {
  // The last side spans 6e38, more than the largest float (about 3.4e38), although each coordinate
  // is finite. Its length would be infinite in float, and the curve must still be accepted.
  const S2DVector far[4] = {{0, 0}, {3e38f, 0}, {3e38f, 3e38f}, {-3e38f, 3e38f}};
  RecordingPainter painter;
  EXPECT_EQ(painter.DrawBezier(far, 4, 0, 0, 0), 0);
  EXPECT_EQ(painter.shapes[0].points.size(), 4097u) << "one segment: 4096 steps at most";
  // A long chain shares the bound, each segment keeping its 8 steps.
  std::vector<S2DVector> chain(3 * 1000 + 1);
  // Each segment is 3e6 long and would want 750000 steps. An even share of 4096 among 1000
  // segments is only 4, so the least 8 wins and the total of 8000 steps goes past 4096.
  for (size_t i = 0; i < chain.size(); ++i) {
    chain[i] = {static_cast<float>(i) * 1e6f, 0};
  }
  painter.DrawBezier(chain.data(), static_cast<unsigned>(chain.size()), 0, 0, 0);
  EXPECT_EQ(painter.shapes[1].points.size(), 1u + 8 * 1000);
  // Shrinking keeps the first 13 points, which make 4 segments of the same length as before.
  chain.resize(3 * 4 + 1);
  painter.DrawBezier(chain.data(), static_cast<unsigned>(chain.size()), 0, 0, 0);
  EXPECT_EQ(painter.shapes[2].points.size(), 1u + 4 * 1024) << "long segments: 4096 / 4 steps each";
}

}  // namespace
