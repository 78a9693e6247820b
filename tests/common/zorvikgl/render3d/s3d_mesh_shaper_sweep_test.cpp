// Ribbons and tubes written into caller arrays: counts, offsets, colours
// and alphas, rings and caps; ribbons recorded into a vertex buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/mesh_shaper_test_support.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

namespace {

using namespace ZorvikGL;
using Shaper = S3DMeshShaper;

// Arrays for n vertices with a guard element behind each.
struct Arrays {
  // Every element starts with the guard value, not just the extra one at index n. The tests for
  // rejected input depend on this: they look at element 0 to see that nothing was written.
  explicit Arrays(uint32_t n) : positions(n + 1, kGuard), normals(n + 1, kGuard), uv(n + 1, {-7, -7}), colors(n + 1, {7, 7}) {}
  // The pointers refer to this object's vectors and are good only while it lives. The index list
  // is null because the vertex functions are tested here without indices.
  Shaper::PRIMITIVE_ARRAYS Get() { return {positions.data(), normals.data(), uv.data(), colors.data(), nullptr}; }
  // Pass the same n as to the constructor, since the guard is the element just behind the n
  // vertices.
  void ExpectGuards(uint32_t n) {
    EXPECT_EQ(-7.0f, positions[n].x);
    EXPECT_EQ(-7.0f, normals[n].x);
    EXPECT_EQ(-7.0f, uv[n].x);
    EXPECT_EQ(7u, colors[n].rgbMul);
  }
  static constexpr S3DVertexPosition kGuard = {-7, -7, -7, -7};
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> colors;
};

// Index 0 is the centre line and higher indices lie further out. The differing alphas and add
// values show which entry a vertex was given.
const S3DVertexColorPair kRibbonColors[3] = {{0xFF112233, 1}, {0x80445566, 2}, {0x10778899, 3}};

// A half count of 2 gives 2 * 2 - 1 = 3 vertices per cross-section: one edge, the centre, the
// other edge. Three points therefore fill 9 vertices.
TEST(MeshShaperRibbon, CrossSectionsAlongAStraightPath) {
  const S3DVertexPosition points[3] = {{0, 0, 0, 5}, {2, 0, 0, 5}, {4, 0, 0, 5}};
  const float widths[3] = {2, 4, 2};
  const Shaper::RIBBON_STYLE style = {0, 1.0f, 0.5f, 0.25f, 0.0f, kRibbonColors, 2, nullptr};
  Arrays arrays(9);
  Shaper::FillRibbonVertices(arrays.Get(), {0, 0, 1}, style, 3, points, widths, nullptr);
  arrays.ExpectGuards(9);
  // Seen along +z, the side vector is z × x = +y: offsets ±width/2.
  for (uint32_t i = 0; i < 3; ++i) {
    const S3DVertexPosition* p = &arrays.positions[i * 3];
    EXPECT_EQ(2.0f * i, p[1].x);
    EXPECT_EQ(5.0f, p[1].w) << "the centre keeps the point's w";
    EXPECT_NEAR(widths[i] / 2, p[2].y, 1e-6);
    EXPECT_NEAR(-widths[i] / 2, p[0].y, 1e-6);
    // The edges get w = 0 although the points have w = 5; only the centre vertex takes it over.
    EXPECT_EQ(0.0f, p[0].w);
    for (uint32_t k = 0; k < 3; ++k) {
      // The normals point against the view direction, back towards the viewer.
      EXPECT_EQ(-1.0f, arrays.normals[i * 3 + k].z);
      EXPECT_EQ(0.5f * k, arrays.uv[i * 3 + k].x);
      // Points are 2 apart and the v scale is 0.5, so v grows by 1 per point from the offset 0.25:
      // 0.25, 1.25, 2.25.
      EXPECT_EQ(0.25f + i, arrays.uv[i * 3 + k].y) << "v grows by v scale × 2 per point";
    }
    EXPECT_EQ(kRibbonColors[0].rgbMul, arrays.colors[i * 3 + 1].rgbMul);
    // Both edges share colour 1, as colours are picked by the distance from the centre and not by
    // the position in the section.
    EXPECT_EQ(kRibbonColors[1].rgbAdd, arrays.colors[i * 3].rgbAdd);
    EXPECT_EQ(kRibbonColors[1].rgbAdd, arrays.colors[i * 3 + 2].rgbAdd);
  }
  // The grid over the cross-sections: 2n − 2 columns, m − 1 rows.
  Shaper::GRID_LAYOUT layout;
  EXPECT_EQ(8u, Shaper::CalcGridLayout(layout, 0, 2, 2));
  EXPECT_EQ(9u, layout.vertexCount);
}

// Half count 3 makes 5 vertices per section with the centre at index 2, so two points fill 10.
TEST(MeshShaperRibbon, ProfileDepthBiasAlphasAndGuards) {
  const S3DVertexPosition points[2] = {{0, 0, 0, 1}, {0, 3, 0, 1}};
  const float widths[2] = {1, 1};
  const float profile[3] = {0, 0.25f, 2};
  const uint32_t alphas[2] = {300, uint32_t(-5)};
  const Shaper::RIBBON_STYLE style = {0, 1, 1, 0, 2.0f, kRibbonColors, 3, profile};
  Arrays arrays(10);
  Shaper::FillRibbonVertices(arrays.Get(), {0, 0, 4}, style, 2, points, widths, alphas);
  arrays.ExpectGuards(10);
  // The view vector has length 4 and the bias is 2. A result of 2 rather than 8 shows that the
  // vector is normalised before the bias is applied.
  EXPECT_EQ(2.0f, arrays.positions[2].z) << "centre moved along the view";
  EXPECT_NEAR(-0.25f, arrays.positions[3].x, 1e-6) << "z × y = −x side";
  // With a profile the side offset is width times the profile entry, here 1 * 2. Entries may
  // exceed one half, which would be the edge of a ribbon without a profile.
  EXPECT_NEAR(-2.0f, arrays.positions[4].x, 1e-6);
  // Ribbon alphas are unsigned, so -5 arrives as 4294967291 and is clamped to 255 just like 300.
  // They replace the colour's own alpha: entries with 0x80 and 0x10 come out as 0xFF too.
  for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(0xFFu, arrays.colors[k].rgbMul >> 24) << k;
  EXPECT_EQ(0x445566u, arrays.colors[1].rgbMul & 0xFFFFFF);

  // Fewer than two points, or a half count below 2, leave no surface to span. Both calls must
  // return without touching the arrays.
  Arrays untouched(4);
  Shaper::FillRibbonVertices(untouched.Get(), {0, 0, 1}, style, 1, points, widths, nullptr);
  Shaper::RIBBON_STYLE narrow = style;
  narrow.halfCount = 1;
  Shaper::FillRibbonVertices(untouched.Get(), {0, 0, 1}, narrow, 2, points, widths, nullptr);
  EXPECT_EQ(-7.0f, untouched.positions[0].x);
}

TEST(MeshShaperRibbon, ClosedRibbonStartsWithTheMeanTangent) {
  const S3DVertexPosition square[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
  const float widths[4] = {2, 2, 2, 2};
  const Shaper::RIBBON_STYLE style = {Shaper::ribbonClosed, 1, 1, 0, 0, kRibbonColors, 2, nullptr};
  Arrays arrays(12);
  Shaper::FillRibbonVertices(arrays.Get(), {0, 0, 1}, style, 4, square, widths, nullptr);
  // The running tangent starts as the mean of the closing edge's direction
  // (0, −1) and the first edge's (1, 0); the first cross-section then faces
  // (0.5, −0.5) + (1, 0), so its side vertex 0 lies at −(0.316, 0.949).
  EXPECT_NEAR(-1 / std::sqrt(10.0), arrays.positions[0].x, 1e-6);
  // The tangent sum is (1.5, -0.5), and z × that is (0.5, 1.5) with length sqrt(2.5). Half the
  // width is 1, so y = -1.5 / 1.581 = -0.949, which equals -3 / sqrt(10).
  EXPECT_NEAR(-3 / std::sqrt(10.0), arrays.positions[0].y, 1e-6);
  Shaper::GRID_LAYOUT layout;
  // The call passes m - 1 = 3 rows and gridWrapV adds the closing one: 4 rows * 2 columns * 2
  // triangles = 16. The vertices stay at 3 * 4 = 12, as the first section is shared and not
  // repeated.
  EXPECT_EQ(4u * 4, Shaper::CalcGridLayout(layout, Shaper::gridWrapV, 2, 3)) << "m rows of quads";
  EXPECT_EQ(12u, layout.vertexCount);
}

// Radius 0.5 and v scale 0.5 are the numbers the expectations below are worked out from. The alpha
// 0xC0 is below full so that scaling by a point's alpha can be told apart from replacing it.
Shaper::TUBE_STYLE Tube(uint32_t flags, uint32_t segments, uint32_t capRings) {
  return {flags, 0.5f, segments, capRings, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0xC0FFFFFF, 0x10};
}

// The result agrees with y × the first edge, normalised: for (3, 1, 0) that is (0, 0, -3), hence z
// = -1. A vertical edge makes this product zero, and the x axis is used instead, as it is for a
// single point.
TEST(MeshShaperTube, StartVectors) {
  const S3DVertexPosition vertical[2] = {{0, 0, 0, 0}, {0, 5, 0, 0}};
  const S3DVertexPosition along[2] = {{0, 0, 0, 0}, {3, 1, 0, 0}};
  S3DFloatVector v;
  EXPECT_EQ(1.0f, Shaper::GetTubeStartVector(v, 2, vertical).x);
  EXPECT_EQ(1.0f, Shaper::GetTubeStartVector(v, 1, along).x) << "one point: nothing past it is read";
  Shaper::GetTubeStartVector(v, 2, along);
  EXPECT_EQ(0.0f, v.x);
  EXPECT_EQ(-1.0f, v.z);
}

TEST(MeshShaperTube, RingsWithoutCaps) {
  const S3DVertexPosition points[2] = {{0, 0, 0, 3}, {0, 0, 4, 3}};
  const Shaper::TUBE_STYLE style = Tube(0, 8, 0);
  Shaper::GRID_LAYOUT layout;
  // Eight segments are passed as 7 columns because gridWrapU supplies the eighth. One row of 8
  // quads gives 16 triangles over two rings of 8 vertices.
  EXPECT_EQ(16u, Shaper::CalcGridLayout(layout, Shaper::gridWrapU, 7, 1));
  ASSERT_EQ(16u, layout.vertexCount);
  Arrays arrays(16);
  S3DFloatVector start;
  Shaper::GetTubeStartVector(start, 2, points);
  Shaper::FillTubeVertices(arrays.Get(), style, start, 2, points, nullptr, nullptr);
  arrays.ExpectGuards(16);
  for (uint32_t i = 0; i < 16; ++i) {
    const S3DVertexPosition& p = arrays.positions[i];
    EXPECT_NEAR(0.5, std::hypot(p.x, p.y), 1e-6) << i;
    EXPECT_EQ(i < 8 ? 0.0f : 4.0f, p.z) << "rings lie across a straight path";
    EXPECT_EQ(3.0f, p.w);
    // Without an alpha array the style's colour reaches the vertices unchanged.
    EXPECT_EQ(0xC0FFFFFFu, arrays.colors[i].rgbMul);
    EXPECT_EQ(float(i % 8) / 8, arrays.uv[i].x);
  }
  // Both rings share their start vector; the ring turns by 1/8 per vertex.
  EXPECT_NEAR(arrays.positions[0].x, arrays.positions[8].x, 1e-6);
  EXPECT_NEAR(arrays.positions[0].y, arrays.positions[8].y, 1e-6);
  // Neighbouring normals of an 8-sided ring are 45 degrees apart, so their dot product is cos 45°
  // = sqrt(0.5).
  EXPECT_NEAR(std::sqrt(0.5), std::fabs(arrays.normals[1].x * arrays.normals[0].x + arrays.normals[1].y * arrays.normals[0].y), 1e-6);
  EXPECT_EQ(0.0f, arrays.uv[0].y);
  EXPECT_EQ(2.0f, arrays.uv[8].y) << "v grows with the distance × v scale";
}

// Rings are stored from one pole to the other, 6 vertices each: start cap 0 to 17, point 0 at 18,
// point 1 at 24, end cap 30 to 47 with its pole at 42. Two points and two caps of 3 rings make 8
// rings, so the grid has 1 + 3 + 3 = 7 rows.
TEST(MeshShaperTube, CapsPolesAndAlphas) {
  const S3DVertexPosition points[2] = {{0, 0, 0, 0}, {2, 0, 0, 0}};
  const float factors[2] = {2, 1};
  const int32_t alphas[2] = {300, -5};
  const Shaper::TUBE_STYLE style = Tube(Shaper::tubeStartCap | Shaper::tubeEndCap, 6, 3);
  Shaper::GRID_LAYOUT layout;
  Shaper::CalcGridLayout(layout, Shaper::gridWrapU, 5, 1 + 3 + 3);
  ASSERT_EQ(48u, layout.vertexCount);
  Arrays arrays(48);
  S3DFloatVector start;
  Shaper::GetTubeStartVector(start, 2, points);
  Shaper::FillTubeVertices(arrays.Get(), style, start, 2, points, factors, alphas);
  arrays.ExpectGuards(48);
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(-1.0, arrays.positions[k].x, 1e-6) << "pole behind point 0 (radius 0.5 × 2)";
    EXPECT_NEAR(0.0, std::hypot(arrays.positions[k].y, arrays.positions[k].z), 1e-6);
    // The factor at point 1 is 1, so its radius is 0.5 and the pole lies at 2 + 0.5. A pole is a
    // full ring of 6 vertices at one place, not a single apex.
    EXPECT_NEAR(2.5, arrays.positions[42 + k].x, 1e-6) << "pole beyond point 1";
    EXPECT_NEAR(0.0, std::hypot(arrays.positions[42 + k].y, arrays.positions[42 + k].z), 1e-6);
    // Unlike ribbon alphas, these are signed, are limited to 0..256 and multiply the style's
    // alpha. 256 stands for one, so 0xC0 stays 0xC0.
    EXPECT_EQ(0xC0u, arrays.colors[k].rgbMul >> 24) << "alpha 300 counts as 256";
    EXPECT_EQ(0u, arrays.colors[42 + k].rgbMul >> 24) << "alpha −5 counts as 0";
    EXPECT_EQ(0x10u, arrays.colors[k].rgbAdd);
  }
  // The last start-cap ring lies just short of the equator; the body rings on it.
  EXPECT_LT(arrays.positions[12].x, 0.0f);
  EXPECT_NEAR(0.0, arrays.positions[18].x, 1e-6);
  EXPECT_NEAR(1.0, std::hypot(arrays.positions[18].y, arrays.positions[18].z), 1e-6);
  EXPECT_NEAR(1.0f, arrays.uv[18].y, 1e-6) << "a cap advances v by its length";
  EXPECT_NEAR(2.0f, arrays.uv[24].y, 1e-6) << "and the body by distance × v scale";
  EXPECT_NEAR(2.0f, arrays.uv[30].y, 1e-6);
  // The first end-cap ring at vertex 30 repeats the v of the last body ring. From there v moves on
  // by a third per ring, as the cap has three.
  EXPECT_NEAR(2.0f + 1.0f / 3, arrays.uv[36].y, 1e-6);

  // One point, or one segment per ring, gives no tube, and neither call may write a vertex.
  Arrays untouched(4);
  Shaper::FillTubeVertices(untouched.Get(), style, start, 1, points, nullptr, nullptr);
  Shaper::FillTubeVertices(untouched.Get(), Tube(0, 1, 0), start, 2, points, nullptr, nullptr);
  EXPECT_EQ(-7.0f, untouched.positions[0].x);
}

}  // namespace

namespace mesh_ribbon_test {

using namespace ZorvikGL;
using Shaper = S3DMeshShaper;

// A buffer whose arrays cannot be had.
class RefusingBuffer : public S3DRenderBuffer {
 public:
  // The code 3 differs from the 1 that AddRibbon returns for bad arguments, so the test can tell
  // that the buffer's own result is passed on. The arrays are cleared, so there is nothing to
  // write to.
  int AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t, uint32_t, uint32_t) override {
    buffer = {};
    return 3;
  }
};

const S3DVertexColorPair kColors[3] = {{0xFF112233, 1}, {0x80445566, 2}, {0x10778899, 3}};

// Each case draws into a fresh buffer and is checked against the grid functions. The bad calls
// afterwards share one buffer that has to stay empty.
TEST(MeshShaperRibbon, AddRibbonRecordsOneTriangleList) {
  const S3DVertexPosition points[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
  const float widths[4] = {2, 2, 2, 2};
  const uint32_t alphas[4] = {10, 20, 300, 40};
  struct Case {
    const char* what;
    uint32_t flags, halfCount, points;
    unsigned vertices, triangles;
  } cases[] = {
      {"half count 2, 3 points", 0, 2, 3, 9, 8},
      {"half count 3, 4 points", 0, 3, 4, 20, 24},
      {"closed: the last cross-section joins the first", Shaper::ribbonClosed, 2, 4, 12, 16},
  };
  for (const Case& c : cases) {
    S3DRenderBuffer buffer;
    const Shaper::RIBBON_STYLE style = {c.flags, 1, 1, 0, 0, kColors, c.halfCount, nullptr};
    ASSERT_EQ(0, Shaper::AddRibbon(&buffer, {0, 0, 1}, style, c.points, points, widths, alphas)) << c.what;
    ASSERT_EQ(1u, buffer.GetMeshCount());
    const mesh_shaper_test::RecordedMesh mesh = mesh_shaper_test::ReadMesh(buffer, 0);
    EXPECT_EQ(c.vertices, mesh.positions.size()) << c.what;
    EXPECT_EQ(c.triangles, mesh.triangles) << c.what;
    Shaper::GRID_LAYOUT layout;
    // A closed ribbon is a grid wrapped in v. The row count passed is points - 1 in both cases:
    // for 4 closed points, 3 rows plus the wrapped one give 4 * 2 * 2 = 16 triangles.
    const uint32_t gridFlags = c.flags ? Shaper::gridWrapV : 0;
    Shaper::CalcGridLayout(layout, gridFlags, 2 * c.halfCount - 2, c.points - 1);
    std::vector<uint32_t> expected(size_t(layout.triangleCount) * 3);
    Shaper::FillGridIndices(gridFlags, 2 * c.halfCount - 2, layout, expected.data());
    // The whole index list is compared, so both the order of the triangles and their winding must
    // match a plain, unflipped grid.
    EXPECT_EQ(expected, mesh.indices) << c.what;
    const uint32_t section = 2 * c.halfCount - 1;
    EXPECT_EQ(0xFFu, mesh.colors[2 * section].rgbMul >> 24) << "alpha 300 clamped";
    // The first vertex of the second section is an edge whose colour has alpha 0x80 or 0x10.
    // Finding 20 there shows that the point's alpha replaced it.
    EXPECT_EQ(20u, mesh.colors[section].rgbMul >> 24) << c.what;
  }

  S3DRenderBuffer buffer;
  const Shaper::RIBBON_STYLE style = {0, 1, 1, 0, 0, kColors, 2, nullptr};
  Shaper::RIBBON_STYLE narrow = style, huge = style;
  narrow.halfCount = 1;
  // Twice 0x80000001 less 2 is 2^32, which is 0 in 32 bits, so a wrapped column count would look
  // like an empty grid instead of a huge one.
  huge.halfCount = 0x80000001u;  // 2n − 2 would wrap 32 bits
  EXPECT_EQ(1, Shaper::AddRibbon(&buffer, {0, 0, 1}, style, 1, points, widths, nullptr)) << "one point";
  EXPECT_EQ(1, Shaper::AddRibbon(&buffer, {0, 0, 1}, narrow, 3, points, widths, nullptr));
  EXPECT_EQ(1, Shaper::AddRibbon(&buffer, {0, 0, 1}, huge, 3, points, widths, nullptr));
  // The arrays hold only four points, so the size has to be refused before any point is read.
  EXPECT_EQ(1, Shaper::AddRibbon(&buffer, {0, 0, 1}, style, 1u << 24, points, widths, nullptr)) << "past the caps";
  EXPECT_EQ(0u, buffer.GetMeshCount());
  RefusingBuffer refusing;
  EXPECT_EQ(3, Shaper::AddRibbon(&refusing, {0, 0, 1}, style, 3, points, widths, nullptr));
  // A failed allocation must not leave a half-recorded mesh behind.
  EXPECT_EQ(0u, refusing.GetMeshCount());
}

}  // namespace mesh_ribbon_test
