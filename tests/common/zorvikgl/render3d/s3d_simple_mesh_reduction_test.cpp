// Simple mesh reduction: which vertices collapse (flat, inner, untouched in
// the pass), what the output keeps (input order, no degenerate triangle,
// a closed surface closed, an outline unchanged) and how far the reduced
// surface strays from the original.
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "common/zorvikgl/render3d/s3d_simple_mesh_reduction.h"

namespace s3d_simple_mesh_reduction_test {

using namespace ZorvikGL;

// Grids and tori with known shape are loaded into a merge buffer, reduced, and the remaining
// triangles are checked by counting edges, area and distance. A reduction object is used in a set
// order: Prepare builds its data from a list, Reduce makes one pass of collapses, and Refresh
// comes before a further pass. Output indices still refer to the original positions, so the checks
// need both the reduction and its input mesh. One soundness check is shared by the tests that
// collapse vertices, and each test adds what its own shape makes predictable.
struct Mesh {
  std::vector<S3DVertexPosition> positions;
  std::vector<uint32_t> indices;
};

// A flat grid of columns × rows quads in z = 0, two triangles each.
Mesh Grid(uint32_t columns, uint32_t rows) {
  Mesh m;
  // Both loops include their upper limit, as a row of n quads needs n + 1 vertices: Grid(12, 9)
  // has 13 × 10 = 130 vertices and 216 triangles.
  for (uint32_t r = 0; r <= rows; ++r) {
    for (uint32_t c = 0; c <= columns; ++c) {
      m.positions.push_back({float(c), float(r), 0.0f, 1.0f});
    }
  }
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      // a is the quad's corner at (c, r) and b the one a row further on. With 12 columns, r = 1
      // and c = 2 give a = 15 and b = 28.
      const uint32_t a = r * (columns + 1) + c, b = a + columns + 1;
      // Both triangles wind the same way, so each adds +0.5 to the signed area.
      m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  }
  return m;
}

// Distance from the torus's axis to the centre of its tube, and the tube's radius. The mesh and
// the distance check must use the same pair.
constexpr double kMajor = 3.0, kMinor = 1.0;

// A closed torus of 2 × around × across triangles.
Mesh Torus(uint32_t around, uint32_t across) {
  Mesh m;
  const double pi = std::acos(-1.0);
  for (uint32_t i = 0; i < around; ++i) {
    for (uint32_t j = 0; j < across; ++j) {
      // Neither angle reaches 2π, so no vertex is stored twice at the seam; the index loop closes
      // the surface instead.
      const double u = 2 * pi * i / around, v = 2 * pi * j / across;
      const double d = kMajor + kMinor * std::cos(v);
      m.positions.push_back({float(d * std::cos(u)), float(d * std::sin(u)), float(kMinor * std::sin(v)), 1.0f});
    }
  }
  for (uint32_t i = 0; i < around; ++i) {
    for (uint32_t j = 0; j < across; ++j) {
      // The remainders lead the last row and column back to the first. In Torus(48, 24) the quad
      // at i = 47, j = 23 has a = 1151, b = 1128, c = 23 and d = 0. Separate seam vertices would
      // leave open edges there.
      const uint32_t a = i * across + j, b = i * across + (j + 1) % across;
      const uint32_t c = ((i + 1) % around) * across + j, d = ((i + 1) % around) * across + (j + 1) % across;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  }
  return m;
}

void Fill(S3DRenderBuffer::MergeBuffer& list, const Mesh& mesh, int32_t type = primitiveTriangle) {
  // A failed ASSERT leaves only this helper, not the test that called it. The optional arrays are
  // passed as null, since only positions and indices matter here.
  ASSERT_EQ(list.Append(nullptr, type, uint32_t(mesh.indices.size()), uint32_t(mesh.positions.size()), 0,
                        mesh.positions.data(), nullptr, nullptr, nullptr, nullptr, mesh.indices.data(), nullptr),
            0);
}

// How many triangles use each undirected edge of the list.
using EdgeCounts = std::unordered_map<uint64_t, int>;

EdgeCounts EdgeUse(const uint32_t* indices, size_t count) {
  EdgeCounts use;
  use.reserve(count);
  // Testing t + 2 against count skips an incomplete last triangle, and with count 0 it avoids the
  // wrap that count - 2 would give.
  for (size_t t = 0; t + 2 < count; t += 3) {
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
      // The smaller index goes into the upper 32 bits, so both directions of an edge share a key:
      // 7 to 3 and 3 to 7 both count under 3 << 32 | 7.
      ++use[uint64_t(std::min(a, b)) << 32 | std::max(a, b)];
    }
  }
  return use;
}

size_t OpenEdges(const EdgeCounts& use) {
  size_t open = 0;
  for (const auto& [edge, n] : use) {
    // Only an edge with exactly one triangle is open. An edge used by three or more is not counted
    // here.
    open += n == 1 ? 1 : 0;
  }
  return open;
}

// Checks that hold after any pass: indices in range, no degenerate
// triangle, no vertex both retired and touched, no border vertex retired.
void ExpectSoundOutput(const S3DSimpleMeshReduction& reduction, const Mesh& mesh) {
  // Valid only after a pass, because it reads the flags that the pass set as well as its output.
  // Its ASSERTs return from this helper and the calling test goes on.
  const auto& out = reduction.GetOutput();
  ASSERT_EQ(out.GetLength() % 3, 0u);
  for (unsigned t = 0; t < out.GetLength(); t += 3) {
    // The range is checked against the input's vertex count, since collapsing does not renumber
    // vertices.
    ASSERT_LT(std::max({out[t], out[t + 1], out[t + 2]}), mesh.positions.size());
    ASSERT_TRUE(out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2]) << "triangle " << t / 3;
  }
  for (uint32_t v = 0; v < mesh.positions.size(); ++v) {
    const auto* rec = reduction.GetVertex(v);
    ASSERT_FALSE(rec->retired != 0 && rec->touched != 0) << "vertex " << v << " collapsed after being a target";
    ASSERT_FALSE(rec->retired != 0 && rec->border != 0) << "border vertex " << v << " collapsed";
  }
}

double SignedArea(const Mesh& mesh, const uint32_t* indices, size_t count) {
  double area = 0.0;
  for (size_t t = 0; t + 2 < count; t += 3) {
    const auto& a = mesh.positions[indices[t]];
    const auto& b = mesh.positions[indices[t + 1]];
    const auto& c = mesh.positions[indices[t + 2]];
    // Half the cross product of two sides, taken in x and y only. A triangle whose winding is
    // reversed counts as negative, so it lowers the sum instead of hiding in it.
    area += 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
  }
  return area;
}

TEST(SimpleMeshReduction, FlatGridLosesInnerVerticesAndKeepsItsOutline) {
  const Mesh grid = Grid(12, 9);
  S3DRenderBuffer::MergeBuffer list;
  Fill(list, grid);
  S3DSimpleMeshReduction reduction;
  ASSERT_EQ(reduction.Prepare(list), 0);
  EXPECT_EQ(reduction.GetMean(), 0.0) << "a flat grid bends nowhere";
  for (uint32_t v = 0; v < grid.positions.size(); ++v) {
    const float x = grid.positions[v].x, y = grid.positions[v].y;
    // Comparing floats with == works here because the coordinates are small whole numbers, which a
    // float holds exactly.
    const bool outline = x == 0 || y == 0 || x == 12 || y == 9;
    EXPECT_EQ(reduction.GetVertex(v)->border != 0, outline) << v;
  }
  const uint32_t collapses = reduction.Reduce(0.5);
  EXPECT_GT(collapses, 0u);
  const auto& out = reduction.GetOutput();
  // Two triangles are six indices: 216 triangles have 648, and ten collapses would leave 588.
  EXPECT_EQ(out.GetLength(), grid.indices.size() - 6 * collapses) << "an inner collapse on a grid takes 2 triangles";
  ExpectSoundOutput(reduction, grid);
  const auto before = EdgeUse(grid.indices.data(), grid.indices.size());
  const auto after = EdgeUse(out.GetData(), out.GetLength());
  // The 12 × 9 grid has 2 × (12 + 9) = 42 outline edges, and each must still belong to exactly one
  // triangle.
  EXPECT_EQ(OpenEdges(after), OpenEdges(before)) << "the outline stays";
  EXPECT_NEAR(SignedArea(grid, out.GetData(), out.GetLength()), 12.0 * 9.0, 1e-6) << "the plane stays covered";

  // Refresh prepares the second pass, which goes on from the reduced list. That is why the
  // expected length subtracts the collapses of both passes from the original size.
  reduction.Refresh();
  const uint32_t more = reduction.Reduce(0.5);
  ExpectSoundOutput(reduction, grid);
  EXPECT_EQ(reduction.GetOutput().GetLength(), grid.indices.size() - 6 * (collapses + more));
}

TEST(SimpleMeshReduction, ClosedSurfaceStaysClosedAndClose) {
  const Mesh torus = Torus(48, 24);
  S3DRenderBuffer::MergeBuffer list;
  Fill(list, torus);
  S3DSimpleMeshReduction reduction;
  ASSERT_EQ(reduction.Prepare(list), 0);
  for (uint32_t v = 0; v < torus.positions.size(); ++v) {
    ASSERT_EQ(reduction.GetVertex(v)->border, 0) << "a closed surface has no border";
  }
  const double mean = reduction.GetMean(), variance = reduction.GetVariance();
  EXPECT_GE(variance, 0.0);
  size_t triangles = torus.indices.size() / 3;
  // Torus(48, 24) starts with 2304 triangles, so the loop ends at 1152 or fewer, or after eight
  // passes if that is not reached.
  for (int pass = 0; pass < 8 && triangles * 2 > torus.indices.size() / 3; ++pass) {
    // The first pass works on what Prepare built, so Refresh is needed only from the second pass
    // on.
    if (pass > 0) {
      reduction.Refresh();
    }
    reduction.Reduce(1.0);
    ExpectSoundOutput(reduction, torus);
    triangles = reduction.GetOutput().GetLength() / 3;
    // Exact equality is right because the value must be kept from Prepare, not worked out again
    // from the reduced surface.
    EXPECT_EQ(reduction.GetMean(), mean) << "every pass measures against the first statistics";
  }
  EXPECT_LE(triangles * 2, torus.indices.size() / 3) << "reduced to half within eight passes";
  const auto& out = reduction.GetOutput();
  EXPECT_EQ(OpenEdges(EdgeUse(out.GetData(), out.GetLength())), 0u) << "no new open edge";
}

TEST(SimpleMeshReduction, DegenerateTrianglesGoAtOnce) {
  Mesh mesh = Grid(2, 2);
  // Counted before the degenerate triangle is added, so the output must fit into the 8 real
  // triangles of the grid.
  const size_t inputTriangles = mesh.indices.size() / 3;
  mesh.positions.push_back({5, 5, 0, 1});
  const uint32_t lone = uint32_t(mesh.positions.size() - 1);
  // The triangle names the lone vertex twice and vertex 0 once. It is the only one to use the lone
  // vertex, so any edge found there must have come from it.
  mesh.indices.insert(mesh.indices.end(), {lone, lone, 0});
  S3DRenderBuffer::MergeBuffer list;
  Fill(list, mesh);
  S3DSimpleMeshReduction reduction;
  ASSERT_EQ(reduction.Prepare(list), 0);
  EXPECT_EQ(reduction.GetVertex(lone)->edgeCount, 0u) << "a degenerate triangle makes no edges";
  // Even a pass with factor 0 must drop the degenerate triangle from the output.
  reduction.Reduce(0.0);
  ExpectSoundOutput(reduction, mesh);
  EXPECT_LE(reduction.GetOutput().GetLength() / 3, inputTriangles);
}

TEST(SimpleMeshReduction, NothingToCollapseGivesTheInputBack) {
  const struct {
    const char* what;
    Mesh mesh;
  } cases[] = {
      {"one triangle", {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {0, 1, 2}}},
      {"an open strip of two", {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, {0, 1, 2, 1, 3, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DRenderBuffer::MergeBuffer list;
    Fill(list, c.mesh);
    S3DSimpleMeshReduction reduction;
    ASSERT_EQ(reduction.Prepare(list), 0);
    EXPECT_EQ(reduction.GetMean(), 0.0);
    EXPECT_EQ(reduction.GetVariance(), 0.0);
    EXPECT_EQ(reduction.Reduce(0.5), 0u);
    const auto& out = reduction.GetOutput();
    // Comparing the whole sequence also checks that the triangles keep their order and their
    // winding.
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), c.mesh.indices);
  }
}

TEST(SimpleMeshReduction, RefusesListsOfAnotherKind) {
  const Mesh grid = Grid(3, 3);
  for (int32_t type : {primitiveLine, primitiveTriangleStrip}) {
    SCOPED_TRACE(type);
    S3DRenderBuffer::MergeBuffer list;
    Fill(list, grid, type);
    S3DSimpleMeshReduction reduction;
    EXPECT_EQ(reduction.Prepare(list), 1);
    // After a refused Prepare the object can still be used: a pass makes no collapses, the output
    // is empty and Refresh can be called.
    EXPECT_EQ(reduction.Reduce(0.5), 0u);
    EXPECT_EQ(reduction.GetOutput().GetLength(), 0u);
    reduction.Refresh();
  }
  // An empty list holds no triangles to reduce, and reducing it gives them
  // back: none.
  S3DRenderBuffer::MergeBuffer empty;
  S3DSimpleMeshReduction reduction;
  EXPECT_EQ(reduction.Prepare(empty), 0) << "an empty list is a list of no triangles";
  EXPECT_EQ(reduction.Reduce(0.5), 0u);
  EXPECT_EQ(reduction.GetOutput().GetLength(), 0u);
}

TEST(SimpleMeshReduction, RefusesIndicesPastTheVertices) {
  const Mesh grid = Grid(3, 3);
  const uint32_t count = uint32_t(grid.positions.size());
  const struct {
    const char* what;
    size_t at;
    uint32_t index;
  } cases[] = {
      {"the vertex count", 0, count},
      {"one past it, in the last triangle", grid.indices.size() - 1, count + 1},
      {"the largest index", 7, UINT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> indices = grid.indices;
    indices[c.at] = c.index;
    S3DSimpleMeshReduction reduction;
    // A good list is loaded and reduced first, so the empty results further down show that the
    // refused Prepare discarded it.
    ASSERT_EQ(reduction.Prepare(primitiveTriangle, count, grid.positions.data(), uint32_t(grid.indices.size()),
                                grid.indices.data()),
              0);
    ASSERT_GT(reduction.Reduce(1.0), 0u) << "the sound list reduces";
    EXPECT_EQ(
        reduction.Prepare(primitiveTriangle, count, grid.positions.data(), uint32_t(indices.size()), indices.data()),
        1);
    EXPECT_EQ(reduction.GetVertex(0), nullptr) << "nothing built, the earlier list let go";
    EXPECT_EQ(reduction.Reduce(1.0), 0u);
    EXPECT_EQ(reduction.GetOutput().GetLength(), 0u);
    reduction.Refresh();
  }
}

TEST(SimpleMeshReduction, FloorEndsThePassAtTheTriangleCount) {
  const Mesh grid = Grid(12, 9);
  const uint32_t triangles = uint32_t(grid.indices.size() / 3);
  S3DRenderBuffer::MergeBuffer list;
  Fill(list, grid);
  S3DSimpleMeshReduction unbounded;
  ASSERT_EQ(unbounded.Prepare(list), 0);
  // The number of collapses without a floor; it is the upper limit for the floored passes below.
  const uint32_t all = unbounded.Reduce(0.5);
  // The floor of triangles - 21 needs 11 collapses, so the unbounded pass must offer at least that
  // many.
  ASSERT_GT(all, 10u);
  for (uint32_t least : {triangles - 2, triangles - 20, triangles - 21, triangles - 2 * all}) {
    SCOPED_TRACE(least);
    S3DSimpleMeshReduction reduction;
    ASSERT_EQ(reduction.Prepare(list), 0);
    EXPECT_EQ(reduction.GetTriangleCount(), triangles);
    const uint32_t collapses = reduction.Reduce(0.5, least);
    ExpectSoundOutput(reduction, grid);
    // Each inner collapse of a grid takes two triangles: the pass stops at
    // the floor or one below it.
    EXPECT_EQ(collapses, (triangles - least + 1) / 2);
    EXPECT_EQ(reduction.GetTriangleCount(), triangles - 2 * collapses);
    EXPECT_EQ(reduction.GetOutput().GetLength(), 3 * reduction.GetTriangleCount());
    for (uint32_t v = 0; v < grid.positions.size(); ++v) {
      if (reduction.GetVertex(v)->retired != 0) {
        // The floor may only cut the pass short, not change its choices, so each vertex retired
        // here must be retired in the unbounded pass as well.
        EXPECT_NE(unbounded.GetVertex(v)->retired, 0)
            << "vertex " << v << ": the floored pass is the start of the unbounded one";
      }
    }
  }
}

// An upper bound of the Hausdorff distance between the reduced torus and
// the true one, both ways: from the reduced triangles' centroids and edge
// midpoints to the torus, and from every original vertex along the
// original mesh's edges to the nearest vertex the reduced surface still
// uses (a path's length is at least the straight distance).
double HausdorffBound(const Mesh& mesh, const SSystem::SArray<uint32_t>& out) {
  auto toTorus = [](double x, double y, double z) {
    // Distance from the axis less kMajor, joined with z, gives the distance to the tube's centre
    // circle; its difference from kMinor is the distance to the surface. The point (5, 0, 0) has
    // ring 2 and so lies 1 away.
    const double ring = std::sqrt(x * x + y * y) - kMajor;
    return std::fabs(std::sqrt(ring * ring + z * z) - kMinor);
  };
  auto distance = [&](uint32_t a, uint32_t b) {
    const auto &p = mesh.positions[a], &q = mesh.positions[b];
    return std::sqrt(double(p.x - q.x) * (p.x - q.x) + double(p.y - q.y) * (p.y - q.y) +
                     double(p.z - q.z) * (p.z - q.z));
  };
  double worst = 0.0;
  const size_t n = mesh.positions.size();
  // 1e9 marks a vertex not yet reached. It is far larger than any distance on the torus, so it
  // cannot be taken for a real one.
  std::vector<double> reach(n, 1e9);
  std::vector<uint32_t> queue;
  for (unsigned t = 0; t < out.GetLength(); t += 3) {
    const auto& a = mesh.positions[out[t]];
    const auto& b = mesh.positions[out[t + 1]];
    const auto& c = mesh.positions[out[t + 2]];
    worst = std::max(worst, toTorus((a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0));
    worst = std::max(worst, toTorus((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0));
    for (unsigned k = 0; k < 3; ++k) {
      // Several triangles share a vertex; this test puts it into the queue once, as a start point
      // at distance 0.
      if (reach[out[t + k]] != 0.0) {
        reach[out[t + k]] = 0.0;
        queue.push_back(out[t + k]);
      }
    }
  }
  std::vector<std::vector<uint32_t>> neighbours(n);
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      // Neighbours come from the original mesh, because retired vertices no longer appear in the
      // reduced one. An edge shared by two triangles is entered twice, but the search visits a
      // vertex only once.
      neighbours[mesh.indices[t + k]].push_back(mesh.indices[t + (k + 1) % 3]);
      neighbours[mesh.indices[t + (k + 1) % 3]].push_back(mesh.indices[t + k]);
    }
  }
  // The queue grows during the loop, so it is walked by index; an iterator could be invalidated by
  // push_back.
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t v = queue[head];
    for (uint32_t w : neighbours[v]) {
      if (reach[w] == 1e9) {
        // The first path found is kept even if another is shorter. That can only make the distance
        // too large, so the result is still an upper bound.
        reach[w] = reach[v] + distance(v, w);
        queue.push_back(w);
      }
    }
  }
  // A vertex the search did not reach still holds 1e9 here, which makes the bound fail instead of
  // leaving the vertex out.
  for (double r : reach) {
    worst = std::max(worst, r);
  }
  return worst;
}

TEST(SimpleMeshReduction, MillionTriangleTorusHalvedStaysClosedAndNear) {
  const Mesh torus = Torus(1000, 500);  // 1,000,000 triangles
  // Three indices per triangle and half of the triangles make a divisor of 6: 3,000,000 / 6 =
  // 500,000.
  const uint32_t half = uint32_t(torus.indices.size() / 6);
  S3DRenderBuffer::MergeBuffer list;
  Fill(list, torus);
  // Passes until half or fewer are left, and passes that stop at half.
  for (uint32_t least : {0u, half}) {
    SCOPED_TRACE(least);
    S3DSimpleMeshReduction reduction;
    ASSERT_EQ(reduction.Prepare(list), 0);
    for (int pass = 0; pass < 8 && reduction.GetTriangleCount() > half; ++pass) {
      if (pass > 0) {
        reduction.Refresh();
      }
      reduction.Reduce(1.0, least);
    }
    const auto& out = reduction.GetOutput();
    const uint32_t triangles = out.GetLength() / 3;
    EXPECT_EQ(triangles, reduction.GetTriangleCount());
    EXPECT_LE(triangles, half);
    // The count can land exactly on half because the 500,000 triangles to be removed are an even
    // number, taken two at a time.
    if (least != 0) {
      EXPECT_EQ(triangles, half) << "each collapse on a closed grid takes two triangles";
    }
    // The closed surface is checked by its edges as well as by distance, since a missing triangle
    // could leave every vertex in use and the distance bound unchanged.
    EXPECT_EQ(OpenEdges(EdgeUse(out.GetData(), out.GetLength())), 0u);
    // The grid's edges are about 2π·4/1000 ≈ 0.025 long at most: the
    // reduced surface stays within a few of them of the true torus.
    const double edge = 2 * std::acos(-1.0) * (kMajor + kMinor) / 1000;
    // Six edges are about 0.15, small against the tube's radius of 1, so the limit would not allow
    // the tube to collapse.
    EXPECT_LE(HausdorffBound(torus, out), 6 * edge);
  }
}

}  // namespace s3d_simple_mesh_reduction_test
