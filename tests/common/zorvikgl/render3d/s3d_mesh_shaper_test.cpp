// The mesh shaper's grids, lightning paths, geodesic spheres and cells.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace {

using namespace ZorvikGL;
using Shaper = S3DMeshShaper;
using Triangles = std::vector<std::vector<uint32_t>>;

// Builds the layout and its index list together and leaves the layout with the caller for further
// checks. Three extra indices hold a marker, so writing past the layout's size shows up, as does
// an end pointer that disagrees with the triangle count.
Triangles GridTriangles(uint32_t flags, uint32_t columns, uint32_t rows, Shaper::GRID_LAYOUT& layout) {
  Shaper::CalcGridLayout(layout, flags, columns, rows);
  std::vector<uint32_t> indices(size_t(layout.triangleCount) * 3 + 3, 0xDEADu);
  uint32_t* end = Shaper::FillGridIndices(flags, columns, layout, indices.data());
  EXPECT_EQ(indices.data() + size_t(layout.triangleCount) * 3, end);
  EXPECT_EQ(0xDEADu, indices[size_t(layout.triangleCount) * 3]) << "written past the layout";
  Triangles out;
  for (uint32_t t = 0; t < layout.triangleCount; ++t) {
    out.push_back({indices[t * 3], indices[t * 3 + 1], indices[t * 3 + 2]});
  }
  return out;
}

// Wrapping adds a column or a row of quads but no vertices. An apex turns one row into a fan: with
// 4 columns wrapped to 5, 3 rows and both apexes, the count is 5 + 10 + 5 triangles over 1 + 5 * 2
// + 1 = 12 vertices. The largest accepted case has 4096 * 2048 vertices and 50,294,790 indices;
// 4095 × 4095 would need 100,614,150 indices and is refused.
TEST(MeshShaperGrid, Layouts) {
  struct Case {
    const char* what;
    uint32_t flags, columns, rows;
    // firstRow is the first vertex behind the start apex, and rowCount counts the rows of quads
    // without the fans. With no end apex, endApex equals the vertex count.
    uint32_t triangles, vertices, firstRow, endApex, rowCount;
  } cases[] = {
      {"2 × 1 plain", 0, 2, 1, 4, 6, 0, 6, 1},
      {"3 × 2 wrap u", Shaper::gridWrapU, 3, 2, 16, 12, 0, 12, 2},
      {"3 × 2 wrap v", Shaper::gridWrapV, 3, 2, 18, 12, 0, 12, 3},
      {"apexes ignored with wrap v", Shaper::gridWrapV | 0x30, 3, 2, 18, 12, 0, 12, 3},
      {"both apexes, 1 row", Shaper::gridStartApex | Shaper::gridEndApex, 4, 1, 0, 0, 0, 0, 0},
      {"start apex, 0 rows", Shaper::gridStartApex, 4, 0, 0, 0, 0, 0, 0},
      {"start apex, 2 rows", Shaper::gridStartApex, 3, 2, 3 + 6, 9, 1, 9, 1},
      {"both apexes, 3 rows, wrap u", 0x31, 4, 3, 5 + 10 + 5, 12, 1, 11, 1},
      {"no columns", 0, 0, 5, 0, 6, 0, 6, 5},
      {"past the vertex cap", 0, 1u << 12, 1u << 12, 0, 0, 0, 0, 0},
      {"32-bit overflow of (c+1)(r+1)", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
      {"past the index cap", 0, 4095, 4095, 0, 0, 0, 0, 0},
      {"just under the caps", 0, 4095, 2047, 2 * 4095 * 2047, 4096 * 2048, 0, 4096 * 2048, 2047},
  };
  for (const Case& c : cases) {
    Shaper::GRID_LAYOUT layout;
    EXPECT_EQ(c.triangles, Shaper::CalcGridLayout(layout, c.flags, c.columns, c.rows)) << c.what;
    EXPECT_EQ(c.triangles, layout.triangleCount) << c.what;
    // When a grid yields no triangles only the zero count is checked, so the other numbers in
    // those table rows are not compared.
    if (c.triangles) {
      EXPECT_EQ(c.vertices, layout.vertexCount) << c.what;
      EXPECT_EQ(c.firstRow, layout.firstRowVertex) << c.what;
      EXPECT_EQ(c.endApex, layout.endApex) << c.what;
      EXPECT_EQ(c.rowCount, layout.rowCount) << c.what;
    }
  }
}

TEST(MeshShaperGrid, Indices) {
  Shaper::GRID_LAYOUT layout;
  // Vertices are numbered row by row, 0 1 2 above 3 4 5. A quad with upper left a and lower left b
  // becomes (a, a + 1, b) and (a + 1, b + 1, b).
  EXPECT_EQ((Triangles{{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}}), GridTriangles(0, 2, 1, layout));
  // Flipping swaps the last two indices of each triangle, which turns the winding round and keeps
  // the order of the triangles.
  EXPECT_EQ((Triangles{{0, 3, 1}, {1, 3, 4}, {1, 4, 2}, {2, 4, 5}}), GridTriangles(Shaper::gridFlip, 2, 1, layout));

  const Triangles wrapped = GridTriangles(Shaper::gridWrapU, 3, 2, layout);
  ASSERT_EQ(16u, wrapped.size());
  EXPECT_EQ((std::vector<uint32_t>{3, 0, 7}), wrapped[6]);  // (a + 3, a, b + 3) with a = 0, b = 4
  EXPECT_EQ((std::vector<uint32_t>{0, 4, 7}), wrapped[7]);
  // The closing quad comes last in its row of 8 triangles, so in the second row it is at 14 and
  // 15, with a = 4 and b = 8.
  EXPECT_EQ((std::vector<uint32_t>{7, 4, 11}), wrapped[14]);
  EXPECT_EQ((std::vector<uint32_t>{4, 8, 11}), wrapped[15]);

  // Wrap in v: the last row joins the first.
  const Triangles ring = GridTriangles(Shaper::gridWrapV, 1, 1, layout);
  // Rows here have two vertices, {0, 1} and {2, 3}. The second row of quads takes {2, 3} as its
  // upper side and {0, 1} as its lower one.
  EXPECT_EQ((Triangles{{0, 1, 2}, {1, 3, 2}, {2, 3, 0}, {3, 1, 0}}), ring);

  // Apexes: a fan from vertex 0 and to the last vertex.
  const Triangles capped = GridTriangles(Shaper::gridStartApex | Shaper::gridEndApex, 2, 3, layout);
  EXPECT_EQ(2u + 4u + 2u, capped.size());
  // The fan keeps the half of each quad that survives when its upper side shrinks to the apex: (a
  // + 1, b + 1, b) becomes (0, 2, 1). At the other end (a, a + 1, b) survives, which gives (4, 5,
  // 7).
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 1}), capped[0]);
  EXPECT_EQ((std::vector<uint32_t>{0, 3, 2}), capped[1]);
  EXPECT_EQ((std::vector<uint32_t>{4, 5, 7}), capped[6]);
  EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), capped[7]);
  for (const auto& t : capped) {
    for (uint32_t i : t) EXPECT_LT(i, layout.vertexCount);
  }
}

TEST(MeshShaperGrid, AddGridMeshDrawsOneList) {
  S3DRenderBuffer buffer;
  Shaper shaper;
  std::vector<S3DVertexPosition> positions(6);
  for (int i = 0; i < 6; ++i) positions[size_t(i)] = {float(i % 3), float(i / 3), 0, 1};
  EXPECT_EQ(0, shaper.AddGridMesh(&buffer, nullptr, 2, 1, positions.data()));
  EXPECT_EQ(1u, buffer.GetMeshCount());
  EXPECT_EQ(1, shaper.AddGridMesh(&buffer, nullptr, 0, 0, positions.data()));
  // Only six positions exist, so the size must be refused before they are read. In 32 bits (2^20 +
  // 1)^2 would wrap to 2,097,153, a vertex count small enough to pass.
  EXPECT_EQ(1, shaper.AddGridMesh(&buffer, nullptr, 1u << 20, 1u << 20, positions.data()));
  EXPECT_EQ(1u, buffer.GetMeshCount());
}

// ---- lightning paths

TEST(ThunderPath, GeneratorGoldenStates) {
  int32_t state = 0;
  // One draw sets state = state * 251 + 9685387 and returns the new state times the amplitude over
  // 2^31. From state 0 only the added constant is left.
  EXPECT_EQ(9685387.0 * 2 / 2147483648.0, Shaper::ThunderContext::Draw(state, 2));
  EXPECT_EQ(9685387, state);
  state = 1;
  Shaper::ThunderContext::Draw(state, 1);
  EXPECT_EQ(9685387 + 251, state);
  // Wraps modulo 2^32 as a signed value, and stays within [−a, a).
  state = 0x7FFFFFFF;
  const double drawn = Shaper::ThunderContext::Draw(state, 1);
  // The expected value is computed unsigned because signed overflow is undefined in C++. The
  // result is -2137798512, so the draw comes out near -0.995, close to the lower bound.
  EXPECT_EQ(int32_t(uint32_t(0x7FFFFFFF) * 251u + 9685387u), state);
  EXPECT_GE(drawn, -1.0);
  EXPECT_LT(drawn, 1.0);
  std::vector<int32_t> sequence;
  state = 12345;
  for (int i = 0; i < 4; ++i) {
    Shaper::ThunderContext::Draw(state, 1);
    sequence.push_back(state);
  }
  // The first value is 12345 * 251 + 9685387 = 12783982. These states are fixed on purpose:
  // changing the generator would change each path drawn from a given seed.
  EXPECT_EQ((std::vector<int32_t>{12783982, -1076502427, 390515858, -755082063}), sequence);
}

TEST(ThunderPath, StepCountsAndParameters) {
  struct Case {
    double distance, step;
    unsigned steps;
  } cases[] = {{10, 3, 3}, {10, 4, 2}, {14, 4, 4}, {1000, 1, 16}, {1, 0, 1}, {0.1, 3, 1}, {10, -1, 16}};
  // The step count is distance / step rounded to nearest, with halves going to the even number
  // (2.5 gives 2, 3.5 gives 4), and it stays within 1 to 16. A zero step gives a single step, a
  // negative one the full 16.
  for (const Case& c : cases) {
    const Shaper::THUNDER_SHAPE shape = {0, c.step, 0, 1.5};
    Shaper::ThunderContext path;
    int32_t state = 7;
    const double start[3] = {0, 0, 0}, end[3] = {c.distance, 0, 0};
    path.InitThunderPath(state, start, shape);
    path.AddThunderPoint(state, end, shape);
    ASSERT_EQ(c.steps + 1, path.m_points.GetLength()) << c.distance << "/" << c.step;
    for (unsigned i = 0; i <= c.steps; ++i) {
      // Zero amplitudes: the points lie on the segment at fractions i/n.
      EXPECT_NEAR(c.distance * i / c.steps, path.m_points[i].x, 1e-4 * c.distance) << i;
      EXPECT_EQ(0.0f, path.m_points[i].y);
      EXPECT_EQ(0.0f, path.m_points[i].w);
      // The start has parameter 0 and the points of the first segment run over (1, 2], so with
      // three steps the second point has 1.333. DropFirstSegment relies on this numbering to find
      // where a segment ends.
      EXPECT_DOUBLE_EQ(i == 0 ? 0.0 : 1.0 + double(i) / c.steps, path.m_parameters[i]) << i;
    }
    EXPECT_EQ(2u, path.m_nSourceCount);
  }
}

// Follows one path through its life: start, a point too near to count, two segments of ten steps
// each, then drops until a single point is left.
TEST(ThunderPath, DrawsNearPointsAndDrops) {
  const Shaper::THUNDER_SHAPE shape = {0.2, 0.3, 0.5, 1.5};
  Shaper::ThunderContext path;
  int32_t state = 99;
  const double start[3] = {1, 2, 3}, near[3] = {1 + 5e-8, 2, 3}, next[3] = {1, 5, 3}, last[3] = {4, 5, 3};
  path.InitThunderPath(state, start, shape);
  const int32_t afterInit = state;
  int32_t expected = 99;
  // Starting a path takes four draws. The amplitude passed here doesn't matter, as it scales the
  // returned value and not the state.
  for (int i = 0; i < 4; ++i) Shaper::ThunderContext::Draw(expected, 1);
  EXPECT_EQ(expected, afterInit);
  path.AddThunderPoint(state, near, shape);
  // A point only 5e-8 away is ignored altogether. It must not use up a draw either, or the shape
  // of the later segments would depend on it.
  EXPECT_EQ(afterInit, state);
  EXPECT_EQ(1u, path.m_points.GetLength());
  EXPECT_EQ(1u, path.m_nSourceCount);

  path.AddThunderPoint(state, next, shape);  // 3 / 0.3 = 10 steps, a vertical segment
  ASSERT_EQ(11u, path.m_points.GetLength());
  for (unsigned i = 1; i <= 10; ++i) {
    const S3DVertexPosition& p = path.m_points[i];
    // The bound 0.7 is the sum of the two amplitudes in the shape, 0.2 and 0.5.
    EXPECT_NEAR(2 + 0.3 * i, p.y, 0.7) << "jitter and wave stay within their amplitudes";
    EXPECT_LE(std::fabs(p.x - 1), 0.7f + 1e-5f);
  }
  path.AddThunderPoint(state, last, shape);
  const unsigned total = path.m_points.GetLength();
  ASSERT_EQ(21u, total);

  path.DropFirstSegment();  // the start point only
  EXPECT_EQ(20u, path.m_points.GetLength());
  EXPECT_EQ(2u, path.m_nSourceCount);
  // A drop removes the points with a parameter below 1 and lowers the rest by 1. The first call
  // thus takes only the start, and 1.1 becomes 0.1.
  EXPECT_NEAR(0.1, path.m_parameters[0], 1e-12);
  path.DropFirstSegment();  // the first segment but its end, whose parameter becomes 0
  // Parameters 0.1 to 0.9 go, nine points, which leaves 11 of 20. The segment's end stays as the
  // start of the next one, with 1.0 lowered to 0.
  EXPECT_EQ(11u, path.m_points.GetLength());
  EXPECT_EQ(0.0, path.m_parameters[0]);
  EXPECT_EQ(1u, path.m_nSourceCount);
  path.DropFirstSegment();
  EXPECT_EQ(1u, path.m_points.GetLength());
  EXPECT_EQ(0u, path.m_nSourceCount);
  path.DropFirstSegment();  // nothing left to drop: harmless
  EXPECT_EQ(1u, path.m_points.GetLength());
  // The source count must stop at 0; as an unsigned number it would wrap if it were lowered again.
  EXPECT_EQ(0u, path.m_nSourceCount);
}

// ---- geodesic spheres

std::vector<uint32_t> Neighbours(const Shaper::GeodesicSphere& sphere, uint32_t v) {
  const auto& list = sphere.m_neighbours[v];
  // Only the first count entries of the list are filled. Their order is kept because the tests
  // compare it.
  return std::vector<uint32_t>(list.index, list.index + list.count);
}

// Checks that each vertex has length 1 and that each triangle's normal, (b - a) × (c - a), points
// the same way as the sum of its corners, which means away from the centre.
void ExpectOutwardUnitMesh(const Shaper::GeodesicSphere& sphere) {
  for (const auto& v : sphere.m_vertices) {
    EXPECT_NEAR(1.0, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z), 1e-6);
  }
  for (const auto& t : sphere.m_triangles) {
    const auto &a = sphere.m_vertices[t.a], &b = sphere.m_vertices[t.b], &c = sphere.m_vertices[t.c];
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    EXPECT_GT(n[0] * (a.x + b.x + c.x) + n[1] * (a.y + b.y + c.y) + n[2] * (a.z + b.z + c.z), 0);
  }
}

TEST(GeodesicSphere, BaseAndOneSubdivision) {
  Shaper::GeodesicSphere sphere;
  EXPECT_EQ(1, sphere.Subdivide()) << "nothing to subdivide before Initialize";
  sphere.Initialize();
  ASSERT_EQ(12u, sphere.m_vertices.GetLength());
  ASSERT_EQ(20u, sphere.m_triangles.GetLength());
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), Neighbours(sphere, 0));
  EXPECT_EQ((std::vector<uint32_t>{6, 7, 8, 9, 10}), Neighbours(sphere, 11));
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 6, 5, 10}), Neighbours(sphere, 1));
  for (uint32_t v = 0; v < 12; ++v) EXPECT_EQ(5u, sphere.m_neighbours[v].count) << v;
  EXPECT_EQ(-0.5f, sphere.m_vertices[1].y);
  EXPECT_EQ(0.5f, sphere.m_vertices[6].y);
  ExpectOutwardUnitMesh(sphere);

  EXPECT_EQ(0, sphere.Subdivide());
  // Each of the 30 edges gains one midpoint, 12 + 30 = 42, and each triangle is split into four.
  ASSERT_EQ(42u, sphere.m_vertices.GetLength());
  ASSERT_EQ(80u, sphere.m_triangles.GetLength());
  const auto& m = sphere.m_vertices[12];
  const double length = std::sqrt(0 + 1.5 * 1.5 + std::pow(std::sqrt(3.0) / 2, 2));
  // The sum of both vertices is (0.866, -1.5, 0) with length sqrt(3), so normalising gives x = 0.5
  // and y = -0.866.
  EXPECT_NEAR(std::sqrt(3.0) / 2 / length, m.x, 1e-6) << "midpoint of vertices 0 and 1";
  EXPECT_NEAR(-1.5 / length, m.y, 1e-6);
  // Old vertices keep their number and their five neighbours; those added on the edges have six.
  for (uint32_t v = 0; v < 42; ++v) EXPECT_EQ(v < 12 ? 5u : 6u, sphere.m_neighbours[v].count) << v;
  ExpectOutwardUnitMesh(sphere);
}

TEST(GeodesicSphere, LevelsUpToTheCap) {
  Shaper::GeodesicSphere sphere;
  sphere.Initialize();
  for (unsigned k = 1; k <= 4; ++k) {
    ASSERT_EQ(0, sphere.Subdivide());
    // Each level multiplies the triangles by four, so level k has 20 * 4^k triangles and 10 * 4^k
    // + 2 vertices. Level 4 has 5120 and 2562.
    EXPECT_EQ(10u * (1u << (2 * k)) + 2, sphere.m_vertices.GetLength());
    EXPECT_EQ(20u * (1u << (2 * k)), sphere.m_triangles.GetLength());
  }
  ExpectOutwardUnitMesh(sphere);
  // Every edge belongs to exactly two triangles.
  std::set<std::pair<uint32_t, uint32_t>> directed;
  for (const auto& t : sphere.m_triangles) {
    // A directed edge may occur once. A second insertion would mean that two triangles run along
    // the edge in the same direction, so their windings disagree.
    for (auto e : {std::pair{t.a, t.b}, {t.b, t.c}, {t.c, t.a}}) EXPECT_TRUE(directed.insert(e).second);
  }
  for (const auto& e : directed) EXPECT_EQ(1u, directed.count({e.second, e.first}));
  // The cap: past it nothing changes.
  Shaper::GeodesicSphere capped;
  capped.Initialize();
  for (unsigned k = 0; k < SSystem::kMaxGeodesicSubdivisions; ++k) ASSERT_EQ(0, capped.Subdivide());
  EXPECT_EQ(int(SSystem::kMaxGeodesicSubdivisions), capped.GetLevel());
  const unsigned vertices = capped.m_vertices.GetLength();
  EXPECT_EQ(1, capped.Subdivide());
  EXPECT_EQ(vertices, capped.m_vertices.GetLength());
  // Initialize also works on a sphere in use and takes it back to level 0 with the 12 base
  // vertices.
  capped.Initialize();
  EXPECT_EQ(0, capped.GetLevel());
  EXPECT_EQ(12u, capped.m_vertices.GetLength());
}

// Takes each pair of neighbouring corners, the last one with the first, and checks that they turn
// counter-clockwise round the cell's centre when seen from outside.
void ExpectCounterClockwiseCells(const Shaper::GeodesicCells& cells) {
  for (unsigned i = 0; i < cells.GetLength(); ++i) {
    const auto& cell = cells[i];
    for (unsigned k = 0; k < cell.cornerCount; ++k) {
      const float* a = cell.corners[k];
      const float* b = cell.corners[(k + 1) % cell.cornerCount];
      const float* c = cell.centre;
      // (a − c) × (b − c) points outward, along c.
      const double u[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]}, v[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      EXPECT_GT(n[0] * c[0] + n[1] * c[1] + n[2] * c[2], 0) << "cell " << i << " corner " << k;
    }
  }
}

TEST(GeodesicCells, FootballAndItsRefinement) {
  Shaper::GeodesicSphere sphere;
  sphere.Initialize();
  Shaper::GeodesicCells cells;
  cells.Build(sphere);
  // There is one cell per vertex and one per triangle, 12 + 20 = 32. The vertex cells come first,
  // which is why cell 0 can be compared with vertex 0 below.
  ASSERT_EQ(32u, cells.GetLength());
  for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(i < 12 ? 5u : 6u, cells[i].cornerCount) << i;
  // Pentagon corners lie a third of the way along the edges of their vertex.
  const auto& v0 = sphere.m_vertices[0];
  for (unsigned k = 0; k < 5; ++k) {
    const float* corner = cells[0].corners[k];
    // The edges from vertex 0 run from y = -1 to y = -0.5, so a third of the way is -0.833. The
    // corners stay on the straight edges and are not pushed out to the sphere.
    EXPECT_NEAR(-1 + 0.5 / 3, corner[1], 1e-6);
    EXPECT_NEAR(std::sqrt(3.0) / 2 / 3, std::hypot(corner[0] - v0.x, corner[2] - v0.z), 1e-6);
  }
  ExpectCounterClockwiseCells(cells);

  sphere.Subdivide();
  cells.Build(sphere);
  // A second Build replaces the earlier cells: 42 vertices and 80 triangles give 122, with nothing
  // left of the first 32.
  ASSERT_EQ(122u, cells.GetLength());
  unsigned pentagons = 0;
  for (unsigned i = 0; i < cells.GetLength(); ++i) pentagons += cells[i].cornerCount == 5;
  // Only the 12 base vertices have five neighbours, so the number of pentagons stays the same
  // after subdividing.
  EXPECT_EQ(12u, pentagons);
  ExpectCounterClockwiseCells(cells);
}

}  // namespace
