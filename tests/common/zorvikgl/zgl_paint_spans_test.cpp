// Span lists of polygons and segments, Bezier points and pixel pairs: the
// exact pixels each line gets, clipping, and values from outside.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "common/zorvikgl/zgl_paint_spans.h"

namespace paint_spans_test {

using namespace ZorvikGL;

// Checks the geometry that turns shapes into runs of pixels, with no image involved. The span
// builders write into storage owned by each test, and a helper turns the result into inclusive
// line, first and last triples that tables can compare exactly. A builder's return value is tested
// along with its spans, since it must be false when nothing is visible. Inputs that are not
// finite, enormous or outside the clip appear beside the ordinary shapes. The curve and pixel pair
// tests at the end compare exact values too, so rounding order matters there.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The pixels of one line: first to last.
struct Row {
  int32_t y;
  int32_t first;
  int32_t last;
  bool operator==(const Row& o) const { return y == o.y && first == o.first && last == o.last; }
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "line " << r.y << ": " << r.first << ".." << r.last;
}

// Span storage for a clip of height up to 256.
struct SpanStorage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(ZGLSpanListBytes(256));
  // A view into bytes, which this struct owns, so the pointer must not outlive the storage. A
  // second build into the same storage replaces the first.
  ZGLSpanList* List() { return reinterpret_cast<ZGLSpanList*>(bytes.data()); }

  // The lines that cover pixels; the pixel count must be their sum.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    uint32_t pixels = 0;
    const ZGLSpanList& list = *List();
    for (int32_t y = list.firstLine; y <= list.lastLine; ++y) {
      const ZGLSpan& span = list.Spans()[y - list.firstLine];
      const int32_t first = SpanFirstPixel(span), last = SpanLastPixel(span);
      // A line without pixels has its first pixel after its last. It is left out of the rows and
      // adds nothing to the count.
      if (first <= last) {
        rows.push_back({y, first, last});
        pixels += static_cast<uint32_t>(last - first + 1);
      }
    }
    EXPECT_EQ(list.countPixels, pixels) << "the pixel count is the sum of the spans";
    return rows;
  }
};

// Both ends are inclusive in each direction: Block(20, 24, 10, 29) is five lines of twenty pixels.
std::vector<Row> Block(int32_t top, int32_t bottom, int32_t first, int32_t last) {
  std::vector<Row> rows;
  for (int32_t y = top; y <= bottom; ++y) {
    rows.push_back({y, first, last});
  }
  return rows;
}

// The right and bottom bounds belong to the clip, so this one is 100 by 100 pixels.
constexpr ZGLRect kClip = {0, 0, 99, 99};

// For shapes whose exact pixels are not pinned down, where only the bounds can be required.
void ExpectInsideClip(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_GE(row.first, kClip.left);
    EXPECT_LE(row.last, kClip.right);
    EXPECT_GE(row.y, kClip.top);
    EXPECT_LE(row.y, kClip.bottom);
  }
}

TEST(PaintPolygonSpansTest, Table) {
  struct Case {
    const char* name;
    std::vector<S2DVector> points;
    ZGLRect clip;
    std::vector<Row> rows;  // empty: nothing visible
  };
  std::vector<Row> triangle;
  for (int32_t y = 0; y < 10; ++y) {
    // Edges x = y / 2 and x = 10 - y / 2: from the first whole pixel to
    // the last one the right edge passes.
    triangle.push_back({y, (y + 1) / 2, (20 - y + 1) / 2 - 1});
  }
  const Case cases[] = {
      {"rectangle (10, 20) to (30, 25)", {{10, 20}, {30, 20}, {30, 25}, {10, 25}}, kClip, Block(20, 24, 10, 29)},
      {"the same wound the other way", {{10, 20}, {10, 25}, {30, 25}, {30, 20}}, kClip, Block(20, 24, 10, 29)},
      {"top vertex repeated: starts at the first of them", {{0, 0}, {10, 0}, {5, 10}}, kClip, triangle},
      {"outline turning upwards: down to the shorter chain's bottom",
       {{0, 0}, {40, 0}, {40, 10}, {30, 5}, {20, 30}, {0, 30}},
       kClip,
       Block(0, 9, 0, 39)},
      {"fractional top starts on the next line", {{0, 0.5f}, {8, 0.5f}, {8, 3}, {0, 3}}, kClip, Block(1, 2, 0, 7)},
      {"fractional edges", {{0.5f, 0}, {7.25f, 0}, {7.25f, 2}, {0.5f, 2}}, kClip, Block(0, 1, 1, 7)},
      {"left overhang clipped", {{-10, 0}, {5, 0}, {5, 3}, {-10, 3}}, kClip, Block(0, 2, 0, 4)},
      {"right and bottom overhang clipped", {{90, 95}, {120, 95}, {120, 130}, {90, 130}}, kClip, Block(95, 99, 90, 99)},
      {"inside an offset clip", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {10, 20, 12, 21}, Block(20, 21, 10, 12)},
      {"entirely left of the clip", {{-30, 0}, {-10, 0}, {-10, 10}, {-30, 10}}, kClip, {}},
      {"entirely below the clip", {{0, 100}, {10, 100}, {10, 110}}, kClip, {}},
      {"bottom at the clip top", {{0, -10}, {10, -10}, {10, 0}, {0, 0}}, kClip, {}},
      {"thinner than a pixel", {{5.2f, 0}, {5.8f, 0}, {5.8f, 4}, {5.2f, 4}}, kClip, {}},
      {"flat", {{0, 5}, {10, 5}, {20, 5}}, kClip, {}},
      {"huge coordinates cover the clip",
       {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}},
       kClip,
       Block(0, 99, 0, 99)},
      {"not a number", {{0, 0}, {kNaN, 0}, {10, 10}}, kClip, {}},
      {"infinite", {{0, 0}, {kInf, 0}, {10, 10}}, kClip, {}},
      {"two points", {{0, 0}, {10, 10}}, kClip, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpanStorage storage;
    const bool built =
        zglBuildPolygonSpans(storage.List(), &c.clip, c.points.data(), static_cast<unsigned>(c.points.size()), nullptr);
    EXPECT_EQ(built, !c.rows.empty());
    if (built) {
      EXPECT_EQ(storage.Rows(), c.rows);
    }
  }
}

// Shapes whose points lie near the float limit cross the clip where double
// precision puts them (within 10^22 of the exact place): whatever they
// cover lies in the clip.
TEST(PaintPolygonSpansTest, LargestFloatsStayInsideTheClip) {
  // Just below the largest float, so the distance from -m to m no longer fits in one. Either
  // return value is accepted; only spans that were built are checked.
  const float m = 3.4e38f;
  const std::vector<std::vector<S2DVector>> shapes = {
      {{-m, -m}, {m, -m}, {0, m}}, {{-m, -m}, {m, -m}, {m, m}}, {{-m, 0}, {m, 1}, {0, m}}};
  for (const auto& shape : shapes) {
    SpanStorage storage;
    if (zglBuildPolygonSpans(storage.List(), &kClip, shape.data(), 3, nullptr)) {
      ExpectInsideClip(storage.Rows());
    }
  }
}

TEST(PaintPolygonSpansTest, VertexColoursFollowTheEdgesAndTheClip) {
  // Left vertices 0, right vertices white: the left edge carries 0, the
  // right edge white; a clip at x = 4 re-interpolates the left end with
  // weight ((4 - 0) << 8) / 7 = 146 towards the right colour.
  const S2DVector points[4] = {{0, 0}, {8, 0}, {8, 4}, {0, 4}};
  // Each vertex carries a pair, the multiplied colour first and the added one second. Giving them
  // different values shows that both are interpolated.
  const ZGLPixelPair colours[4] = {{0, 0}, {0xFFFFFFFF, 0x80808080}, {0xFFFFFFFF, 0x80808080}, {0, 0}};
  SpanStorage storage;
  ASSERT_TRUE(zglBuildPolygonSpans(storage.List(), &kClip, points, 4, colours));
  const ZGLSpan& top = storage.List()->Spans()[0];
  EXPECT_EQ(top.colorLeft.rgbMul, 0u);
  EXPECT_EQ(top.colorRight.rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(top.colorRight.rgbAdd, 0x80808080u);
  // Halfway down the edge both ends weigh 128 and each half is truncated.
  EXPECT_EQ(storage.List()->Spans()[2].colorRight.rgbMul, 0xFEFEFEFEu);

  // The clip cuts off only the left part, so the left colour changes while the right one must stay
  // exactly white.
  const ZGLRect clip = {4, 0, 99, 99};
  ASSERT_TRUE(zglBuildPolygonSpans(storage.List(), &clip, points, 4, colours));
  const ZGLSpan& cut = storage.List()->Spans()[0];
  EXPECT_EQ(SpanFirstPixel(cut), 4);
  EXPECT_EQ(cut.colorLeft.rgbMul, 0x91919191u);  // 255 * 146 >> 8
  EXPECT_EQ(cut.colorLeft.rgbAdd, 0x49494949u);  // 128 * 146 >> 8
  EXPECT_EQ(cut.colorRight.rgbMul, 0xFFFFFFFFu);

  // Down an edge the colours mix by round(t * 256).
  const S2DVector tall[3] = {{0, 0}, {10, 0}, {0, 4}};
  const ZGLPixelPair ramp[3] = {{0, 0}, {0, 0}, {0xFFFFFFFF, 0}};
  ASSERT_TRUE(zglBuildPolygonSpans(storage.List(), &kClip, tall, 3, ramp));
  EXPECT_EQ(storage.List()->Spans()[1].colorLeft.rgbMul, 0x3F3F3F3Fu);  // t = 1/4: w 64, 255 * 64 >> 8
}

TEST(PaintSegmentSpansTest, Table) {
  struct Case {
    const char* name;
    S2DVector start;
    S2DVector end;
    unsigned flags;
    ZGLRect clip;
    std::vector<Row> rows;
  };
  std::vector<Row> diagonal, steep, huge;
  // Used for a slope of exactly one pixel a line; both ends count, hence the inclusive bound.
  for (int32_t i = 0; i <= 10; ++i) {
    diagonal.push_back({i, i, i});
  }
  for (int32_t i = 0; i < 100; ++i) {
    steep.push_back({i, 50 + i / 2, 50 + i / 2});  // half a pixel to the right each line
  }
  for (int32_t i = 0; i < 100; ++i) {
    huge.push_back({i, i, i});
  }
  const Case cases[] = {
      {"one line", {0, 5}, {10, 5}, 0, kClip, {{5, 0, 10}}},
      {"one line without its start", {0, 5}, {10, 5}, segmentSkipStart, kClip, {{5, 1, 10}}},
      {"one line without its end", {0, 5}, {10, 5}, segmentSkipEnd, kClip, {{5, 0, 9}}},
      {"one line leftwards without its start", {10, 5}, {0, 5}, segmentSkipStart, kClip, {{5, 0, 9}}},
      {"one line without either end", {0, 5.5f}, {10, 5.9f}, 3, kClip, {{5, 1, 9}}},
      {"a point left out", {3, 3}, {3.5f, 3.5f}, segmentSkipStart, kClip, {}},
      {"excluded end left of the clip keeps the first visible pixel", {-5, 5}, {10, 5}, segmentSkipStart, kClip,
       {{5, 0, 10}}},
      {"one line above the clip", {0, -1}, {10, -1}, 0, kClip, {}},
      {"vertical on pixel edges", {5, 0}, {5, 10}, 0, kClip, Block(0, 10, 5, 5)},
      {"vertical without its start", {5, 0}, {5, 10}, segmentSkipStart, kClip, Block(1, 10, 5, 5)},
      {"vertical upwards without its start", {5, 10}, {5, 0}, segmentSkipStart, kClip, Block(0, 9, 5, 5)},
      {"vertical through pixel centres", {5.5f, 0.5f}, {5.5f, 3.5f}, 0, kClip, Block(0, 3, 5, 5)},
      {"diagonal", {0, 0}, {10, 10}, 0, kClip, diagonal},
      {"shallow: runs of ten", {0, 0}, {20, 2}, 0, kClip, {{0, 0, 9}, {1, 10, 19}, {2, 20, 20}}},
      {"shallow leftwards", {20, 0}, {0, 2}, 0, kClip, {{0, 11, 20}, {1, 1, 10}, {2, 0, 0}}},
      {"steep, clipped at line 0, starts where it crosses it", {0, -100}, {100, 100}, 0, kClip, steep},
      {"right end past the clip", {90, 1}, {200, 1}, 0, kClip, {{1, 90, 99}}},
      {"huge coordinates, one line", {-1e9f, 5.5f}, {1e9f, 5.5f}, 0, kClip, {{5, 0, 99}}},
      {"huge diagonal", {-1e9f, -1e9f}, {1e9f, 1e9f}, 0, kClip, huge},
      {"outside", {200, 0}, {300, 50}, 0, kClip, {}},
      {"not a number", {kNaN, 0}, {10, 10}, 0, kClip, {}},
      {"infinite", {0, 0}, {10, kInf}, 0, kClip, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpanStorage storage;
    const bool built = zglBuildSegmentSpans(storage.List(), &c.clip, &c.start, &c.end, c.flags);
    EXPECT_EQ(built, !c.rows.empty());
    // After a refusal only the return value is checked, and the list is not read.
    if (!built) {
      continue;
    }
    EXPECT_EQ(storage.Rows(), c.rows);
  }
}

TEST(PaintSegmentSpansTest, LargestFloatsStayInsideTheClip) {
  const float m = 3.4e38f;
  // The last pair mixes magnitudes many powers of ten apart, where a crossing computed with too
  // little precision could land far from the clip.
  const S2DVector ends[][2] = {{{-m, -m}, {m, m}},
                               {{-m, 5}, {m, 7}},
                               {{5, -m}, {6, m}},
                               {{m, -m}, {-m, m}},
                               {{2.49884e34f, -1.06792e37f}, {-17705.1f, -3.34566e20f}}};
  for (const auto& end : ends) {
    SpanStorage storage;
    if (zglBuildSegmentSpans(storage.List(), &kClip, &end[0], &end[1], 0)) {
      ExpectInsideClip(storage.Rows());
    }
  }
}

// A width of 40000 is past 32767, the largest whole number signed 16.16 holds, and must be refused
// even though the shapes themselves are small. The empty clip has its right bound one below its
// left; with inclusive bounds, equal values would still be one pixel.
TEST(PaintSegmentSpansTest, RefusesClipsBeyondFixedPoint) {
  SpanStorage storage;
  const S2DVector a = {0, 0}, b = {10, 10};
  const ZGLRect tooWide = {0, 0, 40000, 10};
  const ZGLRect empty = {5, 5, 4, 10};
  EXPECT_FALSE(zglBuildSegmentSpans(storage.List(), &tooWide, &a, &b, 0));
  EXPECT_FALSE(zglBuildSegmentSpans(storage.List(), &empty, &a, &b, 0));
  const S2DVector square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_FALSE(zglBuildPolygonSpans(storage.List(), &tooWide, square, 4, nullptr));
}

TEST(PaintBezierTest, EndsAndSegments) {
  // Seven points make two segments that share the fourth point, (40, 0). Segment n uses points 3n
  // to 3n + 3, so it needs 3n + 4 of them.
  const S2DVector chain[7] = {{0, 0}, {10, 20}, {30, 20}, {40, 0}, {50, -20}, {70, -20}, {80, 0}};
  S2DVector out = {-1, -1};
  ASSERT_EQ(zglCubicBezierPoint(chain, 7, 0, 0.0, &out), 0);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  ASSERT_EQ(zglCubicBezierPoint(chain, 7, 0, 1.0, &out), 0);
  EXPECT_EQ(out.x, 40.0f);
  EXPECT_EQ(out.y, 0.0f);
  ASSERT_EQ(zglCubicBezierPoint(chain, 7, 1, 0.5, &out), 0);
  EXPECT_EQ(out.x, 60.0f);
  EXPECT_EQ(out.y, -15.0f);  // 0.125 * 0 + 0.375 * -20 + 0.375 * -20 + 0.125 * 0

  // Terms of double precision summed in single precision, in order.
  const double t = 0.3, s = 1.0 - t;
  ASSERT_EQ(zglCubicBezierPoint(chain, 4, 0, t, &out), 0);
  // Each term is rounded to float before it is added, and the comparison is exact. Summing in
  // double and rounding once could differ in the last bit.
  const float expectedX = static_cast<float>(0.0 * s * s * s) + static_cast<float>(10.0 * 3.0 * t * s * s) +
                          static_cast<float>(30.0 * 3.0 * t * t * s) + static_cast<float>(40.0 * t * t * t);
  EXPECT_EQ(out.x, expectedX);

  // Puts back a marker value so that the refused call can be shown to leave the output alone.
  // Refusals return 1 for a segment the points do not cover and 3 for a null pointer.
  out = {-1, -1};
  EXPECT_EQ(zglCubicBezierPoint(chain, 6, 1, 0.5, &out), 1) << "segment 1 needs 7 points";
  EXPECT_EQ(out.x, -1.0f) << "nothing written";
  EXPECT_EQ(zglCubicBezierPoint(chain, 3, 0, 0.5, &out), 1);
  EXPECT_EQ(zglCubicBezierPoint(nullptr, 7, 0, 0.5, &out), 3);
  EXPECT_EQ(zglCubicBezierPoint(chain, 7, 0, 0.5, nullptr), 3);
  EXPECT_EQ(zglCubicBezierPoint(chain, 7, 0x60000000u, 0.5, &out), 1) << "a segment index past any array";
}

// Scaling truncates each byte by itself: at 128, 0xFF becomes 0x7F and 0x01 becomes 0. Both calls
// return the output they were given, which allows chaining.
TEST(PaintPixelPairTest, ScaleAndAddByteWise) {
  const ZGLPixelPair pair = {0xFF804001, 0x00FF7F10};
  ZGLPixelPair out{};
  EXPECT_EQ(&pair.Scale(out, 128), &out);
  EXPECT_EQ(out.rgbMul, 0x7F402000u);
  EXPECT_EQ(out.rgbAdd, 0x007F3F08u);
  pair.Scale(out, 256);
  EXPECT_EQ(out.rgbMul, pair.rgbMul);
  EXPECT_EQ(out.rgbAdd, pair.rgbAdd);
  pair.Scale(out, 0);
  EXPECT_EQ(out.rgbMul, 0u);
  pair.Scale(out, 1000);
  EXPECT_EQ(out.rgbMul, pair.rgbMul) << "weights above 256 count as 256";

  // Chosen so that some bytes overflow: 0x80 + 0x80 must stop at 0xFF without carrying into the
  // byte above, while 0x40 + 0x80 = 0xC0 passes through as it is.
  const ZGLPixelPair other = {0x02808080, 0xFF0101F0};
  EXPECT_EQ(&pair.Add(out, other), &out);
  EXPECT_EQ(out.rgbMul, 0xFFFFC081u);
  EXPECT_EQ(out.rgbAdd, 0xFFFF80FFu);
  ZGLPixelPair self = pair;
  self.Add(self, self);
  EXPECT_EQ(self.rgbMul, 0xFFFF8002u) << "out may be the pair itself";
}

}  // namespace paint_spans_test
