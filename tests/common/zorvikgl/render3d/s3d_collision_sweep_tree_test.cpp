// The sweeps' box tree against the walk of the groups in order: the same
// answer (hit or not, distance, point, normal, triangle, entry) bit for
// bit, on random soups with needles and degenerate triangles, a corrugated
// screen, flat grids swept along and onto their faces and shared edges,
// zero-length sweeps, and through whole meshes of transformed entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "collision_fixture.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace {

using namespace ZorvikGL;
using namespace collision_fixture;

using Corners = std::vector<std::array<float, 3>>;

// n random triangles in a cube of side 20: a third of them needles, every
// seventh with two corners equal or all three in a line.
Corners Soup(std::mt19937& random, unsigned n) {
  std::uniform_real_distribution<float> at(-10, 10), small(-0.5f, 0.5f), size(0.05f, 4);
  Corners c;
  for (unsigned i = 0; i < n; ++i) {
    const std::array<float, 3> a{at(random), at(random), at(random)};
    const float s = size(random);
    std::array<float, 3> b{a[0] + s * small(random) * 4, a[1] + s * small(random) * 4, a[2] + s * small(random) * 4};
    std::array<float, 3> d{a[0] + s * small(random) * 4, a[1] + s * small(random) * 4, a[2] + s * small(random) * 4};
    if (i % 3 == 1) {  // a needle: d close to the line ab
      for (int k = 0; k < 3; ++k) {
        d[k] = a[k] + (b[k] - a[k]) * 0.5f + small(random) * 1e-3f;
      }
    }
    if (i % 7 == 3) {
      b = a;
    } else if (i % 7 == 5) {
      for (int k = 0; k < 3; ++k) {
        d[k] = a[k] + (b[k] - a[k]) * 2;
      }
    }
    c.insert(c.end(), {a, b, d});
  }
  return c;
}

// A cells × cells grid of unit squares at height h(x, z), two triangles each.
template <class Height>
Corners Grid(int cells, Height h) {
  Corners c;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const float x0 = float(i - cells / 2), z0 = float(j - cells / 2), x1 = x0 + 1, z1 = z0 + 1;
      const std::array<float, 3> a{x0, h(x0, z0), z0}, b{x1, h(x1, z0), z0}, d{x1, h(x1, z1), z1},
          e{x0, h(x0, z1), z1};
      c.insert(c.end(), {a, d, b, a, e, d});
    }
  }
  return c;
}

struct Sweep {
  S3DFloatVector start, end;
  float radius, nearest;
};

float Length(const Sweep& s) {
  const float d[3] = {s.end.x - s.start.x, s.end.y - s.start.y, s.end.z - s.start.z};
  return std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
}

// Both walks' answers to one sweep of the entry's local frame.
void ExpectSameAnswer(S3DCollisionEntry* e, const Sweep& s) {
  S3DCollisionQuery tree, linear;
  tree.nearestDistance = linear.nearestDistance = s.nearest;
  const bool gotTree = S3DCollision::SweepTriangles(e, s.start, s.radius, s.end, tree);
  const bool gotLinear = S3DCollision::SweepTrianglesLinear(e, s.start, s.radius, s.end, linear);
  const auto where = [&s] {
    return testing::Message() << "from " << s.start.x << " " << s.start.y << " " << s.start.z << " to " << s.end.x
                              << " " << s.end.y << " " << s.end.z << " radius " << s.radius << " nearest "
                              << s.nearest;
  };
  ASSERT_EQ(gotTree, gotLinear) << where();
  ASSERT_EQ(std::memcmp(&tree.nearestDistance, &linear.nearestDistance, sizeof(float)), 0) << where();
  ASSERT_EQ(tree.element, linear.element) << where();
  ASSERT_EQ(tree.hitTriangle, linear.hitTriangle) << where();
  ASSERT_EQ(tree.hitEntry, linear.hitEntry) << where();
  ASSERT_EQ(std::memcmp(tree.localPoint, linear.localPoint, sizeof tree.localPoint), 0) << where();
  ASSERT_EQ(std::memcmp(tree.localNormal, linear.localNormal, sizeof tree.localNormal), 0) << where();
}

// Sweeps that start and end in the box [-r, r]³, radii from none to large,
// the nearest distance at the length, half of it or unbounded.
std::vector<Sweep> RandomSweeps(std::mt19937& random, unsigned n, float r) {
  std::uniform_real_distribution<float> at(-r, r);
  const float radii[] = {0, 1e-6f, 0.01f, 0.3f, 2};
  std::vector<Sweep> out;
  for (unsigned i = 0; i < n; ++i) {
    Sweep s{{at(random), at(random), at(random)}, {at(random), at(random), at(random)}, radii[i % 5], 0};
    const float length = Length(s);
    s.nearest = i % 3 == 0 ? length : i % 3 == 1 ? length * 0.5f : INFINITY;
    out.push_back(s);
  }
  return out;
}

class CollisionSweepTree : public testing::TestWithParam<bool> {
 protected:
  S3DCollisionEntry* Mesh(const Corners& corners) {
    m_mesh.ClearBuffer();
    EXPECT_EQ(AddTriangles(m_mesh, corners), 0);
    EXPECT_EQ(m_mesh.GetEntries().size(), 1u);
    S3DCollisionEntry* e = m_mesh.GetEntries()[0];
    EXPECT_NE(e->sweepTree, nullptr);
    return e;
  }

  S3DCollision m_mesh;
  ForcePath m_path{GetParam()};
};

TEST_P(CollisionSweepTree, RandomSoupsOfEverySize) {
  std::mt19937 random(158);
  for (unsigned n : {1u, 2u, 3u, 4u, 5u, 9u, 31u, 100u, 1000u, 4000u}) {
    SCOPED_TRACE(n);
    S3DCollisionEntry* e = Mesh(Soup(random, n));
    for (const Sweep& s : RandomSweeps(random, n >= 1000 ? 3000 : 600, 14)) {
      ExpectSameAnswer(e, s);
    }
  }
}

TEST_P(CollisionSweepTree, CorrugatedScreenFromAfar) {
  // The lens flare benchmark's screen: long sweeps from far in front.
  S3DCollisionEntry* e = Mesh(Grid(60, [](float x, float z) { return 5 * std::sin(x * 0.3f) * std::cos(z * 0.2f); }));
  std::mt19937 random(27);
  std::uniform_real_distribution<float> across(-90, 90);
  int hits = 0;
  for (int i = 0; i < 4000; ++i) {
    const Sweep s{{across(random) / 3, 60, across(random) / 3}, {across(random), -60, across(random)},
                  i % 2 == 0 ? 0.0f : 1e-6f * float(i % 5), 200};
    S3DCollisionQuery q;
    q.nearestDistance = s.nearest;
    hits += S3DCollision::SweepTrianglesLinear(e, s.start, s.radius, s.end, q) ? 1 : 0;
    ExpectSameAnswer(e, s);
  }
  EXPECT_GT(hits, 1000);
}

TEST_P(CollisionSweepTree, FlatGridsSweptAlongOntoAndThroughSharedEdges) {
  // Coplanar neighbours meet a sweep at equal distances: at a shared edge or
  // corner the first in stored order must win, as in the walk of the groups.
  S3DCollisionEntry* e = Mesh(Grid(16, [](float, float) { return 0.0f; }));
  std::vector<Sweep> sweeps;
  for (float radius : {0.0f, 0.25f, 1.0f}) {
    for (int i = -8; i <= 8; ++i) {
      for (int j = -8; j <= 8; j += 2) {
        const float x = float(i), z = float(j);
        sweeps.push_back({{x, 5, z}, {x, -5, z}, radius, 20});                   // onto a corner
        sweeps.push_back({{x + 0.5f, 5, z}, {x + 0.5f, -5, z}, radius, 20});     // onto an edge
        sweeps.push_back({{x + 0.5f, 5, z + 0.5f}, {x - 0.5f, -5, z - 0.5f}, radius, 20});  // along a diagonal
        sweeps.push_back({{-9, 0, z}, {9, 0, z}, radius, 30});                   // in the plane
        sweeps.push_back({{-9, radius * 0.5f, z}, {9, radius * 0.5f, z + 1}, radius, 30});  // grazing
        sweeps.push_back({{x, 0, z}, {x, 0, z}, radius, 10});                    // no length, on the face
        sweeps.push_back({{x, 3, z}, {x, 3, z}, radius, 10});                    // no length, above it
      }
    }
  }
  for (const Sweep& s : sweeps) {
    ExpectSameAnswer(e, s);
  }
}

TEST_P(CollisionSweepTree, OnlyDegenerateTriangles) {
  Corners c;
  for (int i = 0; i < 40; ++i) {
    const float x = float(i) * 0.5f;
    c.insert(c.end(), {{x, 0, 0}, {x, 0, 0}, {x, 0, 0}});          // a point
    c.insert(c.end(), {{x, 1, 0}, {x + 1, 1, 0}, {x + 2, 1, 0}});  // a line
    c.insert(c.end(), {{x, 2, 0}, {x, 2, 0}, {x, 3, 1}});          // two corners equal
  }
  S3DCollisionEntry* e = Mesh(c);
  std::mt19937 random(5);
  for (const Sweep& s : RandomSweeps(random, 2000, 12)) {
    ExpectSameAnswer(e, s);
  }
}

TEST_P(CollisionSweepTree, FiltersSeeTheCandidatesOfTheGroupWalk) {
  // A filter's answers depend on the order it is asked in: filtered
  // queries keep the walk of the groups, call for call.
  struct Log {
    std::vector<int32_t> elements;
    int stopAfter;
  };
  auto filter = [](S3DCollisionQuery* q, const float*, const float*, S3DCollisionEntry*, int32_t element) -> int32_t {
    auto* log = static_cast<Log*>(q->userData);
    log->elements.push_back(element);
    if (int(log->elements.size()) >= log->stopAfter) {
      return S3DCollisionQuery::filterRejectEntry;
    }
    return element % 2 == 0 ? S3DCollisionQuery::filterReject : S3DCollisionQuery::filterAccept;
  };
  std::mt19937 random(9);
  S3DCollisionEntry* e = Mesh(Soup(random, 800));
  for (const Sweep& s : RandomSweeps(random, 500, 14)) {
    Log tree{{}, 3}, linear{{}, 3};
    S3DCollisionQuery a, b;
    a.filter = b.filter = filter;
    a.userData = &tree;
    b.userData = &linear;
    a.nearestDistance = b.nearestDistance = s.nearest;
    ASSERT_EQ(S3DCollision::SweepTriangles(e, s.start, s.radius, s.end, a),
              S3DCollision::SweepTrianglesLinear(e, s.start, s.radius, s.end, b));
    ASSERT_EQ(tree.elements, linear.elements);
    ASSERT_EQ(a.element, b.element);
    ASSERT_EQ(a.nearestDistance, b.nearestDistance);
  }
}

TEST_P(CollisionSweepTree, WholeMeshesOfTransformedEntriesAndUpdatedLists) {
  // Through SweepSphere: several entries in their own frames, and one list
  // updated to new corners (its tree rebuilt); the walk of the groups is
  // had by taking the entries' trees away for a moment.
  std::mt19937 random(21);
  m_mesh.ClearBuffer();
  for (int i = 0; i < 4; ++i) {
    m_mesh.PushTransformation();
    const double a = 0.4 * i;
    S3DMatrix turn{};
    turn.m11 = std::cos(a), turn.m13 = std::sin(a), turn.m22 = 1.5, turn.m31 = -std::sin(a), turn.m33 = std::cos(a);
    m_mesh.AddMatrixTransformation(turn, S3DVector{double(i), -double(i), 0.5 * i}, nullptr, 0);
    ASSERT_EQ(AddTriangles(m_mesh, Soup(random, 300)), 0);
    m_mesh.PopTransformation();
  }
  const Corners moved = Soup(random, 300);
  std::vector<S3DVertexPosition> v;
  for (const auto& c : moved) {
    v.push_back({c[0] + 3, c[1], c[2], 1});
  }
  ASSERT_EQ(m_mesh.UpdateIndexedPrimitiveList(1, 0, unsigned(v.size()), unsigned(v.size()), v.data(), nullptr,
                                              nullptr, nullptr, nullptr),
            0);
  auto sweepAll = [this](const Sweep& s, bool trees, S3DCollisionQuery& q) {
    std::vector<void*> saved;
    for (S3DCollisionEntry* e : m_mesh.GetEntries()) {
      saved.push_back(e->sweepTree);
      e->sweepTree = trees ? e->sweepTree : nullptr;
    }
    q.nearestDistance = s.nearest;
    const bool hit = m_mesh.SweepSphere({s.start.x, s.start.y, s.start.z}, {s.end.x, s.end.y, s.end.z}, s.radius, q);
    for (size_t i = 0; i < saved.size(); ++i) {
      m_mesh.GetEntries()[i]->sweepTree = saved[i];
    }
    return hit;
  };
  int hits = 0;
  for (const Sweep& s : RandomSweeps(random, 2000, 14)) {
    S3DCollisionQuery tree, linear;
    const bool gotTree = sweepAll(s, true, tree);
    ASSERT_EQ(gotTree, sweepAll(s, false, linear));
    ASSERT_EQ(tree.nearestDistance, linear.nearestDistance);
    ASSERT_EQ(tree.element, linear.element);
    ASSERT_EQ(tree.innerEntry, linear.innerEntry);
    ASSERT_EQ(std::memcmp(tree.worldPoint, linear.worldPoint, sizeof tree.worldPoint), 0);
    ASSERT_EQ(std::memcmp(tree.worldNormal, linear.worldNormal, sizeof tree.worldNormal), 0);
    hits += gotTree ? 1 : 0;
  }
  EXPECT_GT(hits, 200);
}

INSTANTIATE_TEST_SUITE_P(Paths, CollisionSweepTree, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Sse" : "Plain"; });

}  // namespace
