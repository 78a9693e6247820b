// The collision mesh: how additions become entries (triangle data, group
// sizes, strips, instances, batches, the saved state), the guards against
// bad input, and the edge cases of the overlap, contact and sweep tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "collision_fixture.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace {

using namespace ZorvikGL;
using namespace collision_fixture;

// Checks the mesh from both ends: shapes are added and the resulting entries read back, then
// queries are asked whose answers follow from simple geometry. There is no fixture, so each test
// builds its own meshes. Additions return 0 when accepted and 1 when refused, and take up the
// mask, owner, margin and transformation set on the mesh beforehand. A query object carries
// settings in and results out; nearestDistance is both the reach of a sweep and its result, so it
// is set again, or the query replaced, before a sweep that follows a hit.
S3DVector Vec(double x, double y, double z) { return {x, y, z}; }

// Filters of the tests: accept everything / count calls and answer as told.
struct FilterLog {
  // Keeps counting from query to query until the test sets it back to 0.
  int calls = 0;
  // 0 accepts the candidate, 1 rejects it alone, 2 ends the whole entry.
  int32_t answer = 0;
};
// The filter captures nothing, so its log has to travel in the query's userData.
int32_t LoggingFilter(S3DCollisionQuery* q, const float*, const float*, S3DCollisionEntry*, int32_t) {
  auto* log = static_cast<FilterLog*>(q->userData);
  ++log->calls;
  return log->answer;
}

TEST(Collision, EmptyMeshAnswersFalse) {
  S3DCollision mesh;
  S3DVector c;
  double r = 1;
  S3DCollisionQuery q;
  EXPECT_FALSE(mesh.GetBoundingSphere(c, r));
  EXPECT_FALSE(mesh.IsColliding(Vec(0, 0, 0), 1, q));
  EXPECT_FALSE(mesh.FindContact(Vec(0, 0, 0), 1, q));
  EXPECT_FALSE(mesh.SweepSphere(Vec(0, 0, 0), Vec(1, 0, 0), 1, q));
  EXPECT_STREQ("ZorvikGL::S3DCollision", mesh.GetRuntimeClass()->m_pszClassName);
  EXPECT_TRUE(mesh.IsKindOf(&S3DCollider::m_RuntimeClass));
  EXPECT_TRUE(mesh.IsKindOf(&S3DRenderBuffer::m_RuntimeClass));
  // The cast must return the address of the S3DCollider part, which need not be that of the whole
  // object; hence the static_cast on the expected side.
  EXPECT_EQ(static_cast<S3DCollider*>(&mesh), mesh.DynamicCast(&S3DCollider::m_RuntimeClass));
}

TEST(Collision, ZeroLengthEdgeTriangleIsNeverSwept) {
  S3DCollision mesh;
  ASSERT_EQ(0, AddTriangles(mesh, {{0, 0, 0}, {0, 0, 0}, {1, 0, 1}}));
  const S3DCollisionEntry* e = mesh.GetEntries().at(0);
  const auto* block = static_cast<const float*>(e->triangleBlocks);
  for (unsigned k : {S3DCollision::attrNormal + 0u, S3DCollision::attrNormal + 1u, S3DCollision::attrNormal + 2u}) {
    // Each attribute takes four floats in a block, one for each triangle of a group of four, so k
    // * 4 is the value of triangle 0.
    EXPECT_EQ(0.0f, block[k * 4]);
  }
  EXPECT_EQ(1.0f, block[S3DCollision::attrCosB * 4]);
  EXPECT_EQ(0.0f, block[S3DCollision::attrSinB * 4]);
  EXPECT_EQ(1.0f, block[S3DCollision::attrCosC * 4]);
  EXPECT_EQ(0.0f, block[S3DCollision::attrSinC * 4]);
  S3DCollisionQuery q;
  q.nearestDistance = 4;
  // The path crosses (0.5, 0, 0.5), a point on the segment to which the triangle has shrunk, and
  // still nothing is hit.
  EXPECT_FALSE(mesh.SweepSphere(Vec(0.5, 1, 0.5), Vec(0.5, -1, 0.5), 0.1f, q));
}

TEST(Collision, GroupSizeGrowsWithTheSquareRootOfTheCount) {
  struct Case {
    uint32_t triangles;
    int32_t exponent;
  };
  // In each case 2^(exponent + 2) is the square root of the count: 16 gives 2^2 = 4, 256 gives 2^4
  // = 16, and a single triangle 2^0 = 1.
  for (const Case& c : {Case{16, 0}, Case{64, 1}, Case{4, -1}, Case{1, -2}, Case{256, 2}}) {
    S3DCollision mesh;
    std::vector<std::array<float, 3>> corners;
    for (uint32_t t = 0; t < c.triangles; ++t) {
      const float x = float(t);
      corners.insert(corners.end(), {{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0}});
    }
    ASSERT_EQ(0, AddTriangles(mesh, corners));
    const S3DCollisionEntry* e = mesh.GetEntries().at(0);
    EXPECT_EQ(c.exponent, e->groupExponent) << c.triangles;
    EXPECT_EQ(c.triangles, e->elementCount);
    // Every triangle is found through its group.
    for (uint32_t t = 0; t < c.triangles; ++t) {
      S3DCollisionQuery q;
      // The probe is 0.05 above triangle t, inside its two short edges and its long one. It is
      // also 0.25 past the last corner of triangle t - 1, so only t can answer.
      ASSERT_TRUE(mesh.FindContact(Vec(t + 0.25, 0.05, 0.25), 0.1f, q)) << t;
      EXPECT_EQ(int32_t(t), q.element);
    }
  }
}

TEST(Collision, StripTrianglesAlternateTheirOrder) {
  S3DCollision mesh;
  const S3DVertexPosition v[5] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 2, 1}};
  ASSERT_EQ(0, mesh.AddTriangleStrip(nullptr, 0, 3, v, nullptr, nullptr, nullptr));
  const S3DCollisionEntry* e = mesh.GetEntries().at(0);
  ASSERT_EQ(3u, e->elementCount);
  // The middle triangle is 1, 3, 2 and not 1, 2, 3: every second triangle of a strip winds the
  // other way, and the swap makes all three face the same side.
  const int expected[3][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}};
  for (uint32_t t = 0; t < 3; ++t) {
    const auto tri = StoredTriangle(e, t);
    for (int i = 0; i < 3; ++i) {
      // The y values are all 0, so x and z are enough to tell the vertices apart.
      const S3DVertexPosition& p = v[expected[t][i]];
      EXPECT_EQ(p.x, tri[i][0]) << t << i;
      EXPECT_EQ(p.z, tri[i][2]) << t << i;
    }
  }
}

TEST(Collision, WholeMeshWithInstancesBecomesNestedEntries) {
  S3DCollision inner;
  ASSERT_EQ(0, AddFloor(inner, 0, 1));
  S4DMatrix m[3];
  for (int i = 0; i < 3; ++i) {
    m[i] = {};
    m[i].m11 = m[i].m22 = m[i].m33 = m[i].m44 = 1;
    // The translation along x sits in the fourth column, so the copies stand at 0, 10 and 20.
    m[i].m14 = float(10 * i);
  }
  S3DCollision outer;
  ASSERT_EQ(0, outer.AddVertexBuffer(nullptr, 0, &inner, 0, -1, 3, m, nullptr));
  ASSERT_EQ(3u, outer.GetEntries().size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(uint32_t(collisionNested), outer.GetEntries()[i]->kind);
    EXPECT_EQ(i, outer.GetEntries()[i]->id);
    S3DCollisionQuery q;
    ASSERT_TRUE(outer.FindContact(Vec(10 * i, 0.05, 0), 0.1f, q)) << i;
    // The id comes from the outer entry, which is numbered by its instance, and not from the floor
    // inside.
    EXPECT_EQ(i, q.hitId);
    EXPECT_NEAR(10 * i, q.worldPoint[0], 1e-5);
  }
  S3DCollision single;
  // No matrices and a count of 0 still make one entry, with id 0.
  ASSERT_EQ(0, single.AddVertexBuffer(nullptr, 0, &inner, 0, -1, 0, nullptr, nullptr));
  ASSERT_EQ(1u, single.GetEntries().size());
  EXPECT_EQ(0, single.GetEntries()[0]->id);
}

TEST(Collision, BatchNodesJoinAtTheOutermostEnd) {
  S3DCollision mesh;
  const float c[3] = {0, 0, 0};
  mesh.BeginBatch();
  mesh.BeginBatch();
  for (int i = 0; i < 5; ++i) {
    const float p[3] = {float(i * 3), 0, 0};
    ASSERT_EQ(0, mesh.AddSphere(p, 1, i));
  }
  mesh.EndBatch();
  // The inner end leaves the batch open: the spheres are added, but there is no tree over them
  // yet.
  EXPECT_EQ(nullptr, mesh.GetRoot());
  mesh.EndBatch();
  ASSERT_NE(nullptr, mesh.GetRoot());
  for (int i = 0; i < 5; ++i) {
    S3DCollisionQuery q;
    // The centres are 1.5 apart and the radii add up to 1.6. For i < 4 sphere i + 1 is just as
    // near and may answer instead, so the id is not checked; at i = 4 only the last sphere is in
    // reach.
    ASSERT_TRUE(mesh.IsColliding(Vec(i * 3 + 1.5, 0, 0), 0.6f, q)) << i;
  }
  (void)c;
}

// The tree's first pairing pass, against the plain rule: in order of radius
// each node still unpaired takes the later unpaired node with the smallest
// distance plus both radii (the lowest index among equals) as its parent.
// Centres share a few x values and lie in slabs, so the search along x meets
// equal coordinates, long runs and candidates on both sides.
TEST(Collision, TreePairsEachNodeWithItsNearestLaterNode) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(-20, 20);
  std::uniform_int_distribution<int> column(0, 9);
  for (unsigned n : {2u, 3u, 40u, 401u}) {
    std::vector<S3DCollisionNode> leaves(n);
    for (unsigned i = 0; i < n; ++i) {
      // None of the four counts is a multiple of the prime 37, so (i * 37) % n takes each value
      // from 0 to n - 1 once. The radii are therefore all different and the order by radius is
      // unique, while the leaves themselves are not in that order.
      leaves[i] = {{column(random) * 4.0, place(random), place(random)}, 0.1 + 0.001 * ((i * 37) % n), nullptr,
                   nullptr, {nullptr, nullptr}};
    }
    std::vector<S3DCollisionNode*> order;
    for (S3DCollisionNode& leaf : leaves) {
      order.push_back(&leaf);
    }
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->radius < b->radius; });
    std::vector<std::pair<S3DCollisionNode*, S3DCollisionNode*>> pairs;
    std::vector<bool> taken(n, false);
    for (size_t j = 0; j < n; ++j) {
      if (taken[j]) {
        continue;
      }
      // 0 can stand for "none yet" because k starts at j + 1 and so is never 0.
      size_t best = 0;
      double bestCost = 0;
      for (size_t k = j + 1; k < n; ++k) {
        const double dx = order[j]->centre[0] - order[k]->centre[0];
        const double dy = order[j]->centre[1] - order[k]->centre[1];
        const double dz = order[j]->centre[2] - order[k]->centre[2];
        const double cost = std::sqrt(dx * dx + dy * dy + dz * dz) + order[j]->radius + order[k]->radius;
        // The strict comparison keeps the earlier index when two costs are equal.
        if (!taken[k] && (best == 0 || cost < bestCost)) {
          best = k, bestCost = cost;
        }
      }
      if (best != 0) {
        taken[j] = taken[best] = true;
        pairs.emplace_back(order[j], order[best]);
      }
    }
    S3DCollision mesh;
    std::vector<S3DCollisionNode*> nodes = order;
    ASSERT_NE(nullptr, mesh.BuildSphereTree(nodes)) << n;
    // Every node that still has an unpaired one after it finds a partner, so at most the last is
    // left over: 3 nodes make 1 pair, 401 make 200.
    ASSERT_EQ(n / 2, pairs.size()) << n;
    for (const auto& [child, parent] : pairs) {
      // Checked on the finished tree, so the later passes must leave these links alone. The node
      // with the larger radius is the parent and holds the other in its first slot.
      ASSERT_EQ(parent, child->parent) << n;
      ASSERT_EQ(child, parent->child[0]) << n;
    }
  }
}

TEST(Collision, PolylineRestoresTheSavedState) {
  S3DCollision mesh;
  int owner = 0;
  mesh.m_pOwnerTag = &owner;
  mesh.m_nMask = 0x1234;
  mesh.m_fpMargin = 0.25f;
  const S3DFloatVector points[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // The margin passed here applies to this entry alone: the entry shows 0.5 below, while the mesh
  // is back at 0.25.
  ASSERT_EQ(0, mesh.AddPolyline(points, 3, 0.5f));
  EXPECT_EQ(&owner, mesh.m_pOwnerTag);
  EXPECT_EQ(0x1234u, mesh.m_nMask);
  EXPECT_EQ(0.25f, mesh.m_fpMargin);
  const S3DCollisionEntry* e = mesh.GetEntries().at(0);
  EXPECT_EQ(uint32_t(collisionSegmentStrip), e->kind);
  EXPECT_EQ(0.5f, e->margin);
  // A tube without thickness is refused.
  EXPECT_EQ(1, mesh.AddPolyline(points, 3, 0));
  S3DCollisionQuery q;
  // The reach is 0.3 + 0.5 = 0.8. The point is 0.7 from segment 0 and only 0.5 from segment 1, yet
  // element 0 is expected: the contact is not that of the nearest segment.
  EXPECT_TRUE(mesh.FindContact(Vec(0.5, 0.7, 0), 0.3f, q));
  EXPECT_EQ(0, q.element);
  // On the tube's surface: ρ + margin from the segment.
  EXPECT_NEAR(0.8, q.worldPoint[1], 1e-5);
  // Now segment 1 is 0.7 away and the nearest end of segment 0 about 0.86, so only segment 1 is in
  // reach.
  EXPECT_TRUE(mesh.FindContact(Vec(1.7, 0.5, 0), 0.3f, q));
  EXPECT_EQ(1, q.element);
  EXPECT_FALSE(mesh.FindContact(Vec(0.5, 2.5, 0), 0.3f, q));
  q.nearestDistance = 5;
  // Segment 1 runs 0.8 to the side, beyond the 0.6 of radius and margin, so the sweep meets
  // segment 0 alone, at y = 0.6.
  EXPECT_TRUE(mesh.SweepSphere(Vec(0.2, 3, 0), Vec(0.2, -3, 0), 0.1f, q));
  EXPECT_NEAR(3 - 0.6, q.nearestDistance, 1e-4);
}

TEST(Collision, RefusedInputMakesNoEntry) {
  S3DCollision mesh;
  // flat has no extent along y, which makes it no valid half size for a box.
  const float p[3] = {0, 0, 0}, flat[3] = {1, 0, 1};
  EXPECT_EQ(1, mesh.AddSphere(p, 0, 0));
  EXPECT_EQ(1, mesh.AddSphere(p, NAN, 0));
  EXPECT_EQ(1, mesh.AddBox(p, flat, 0));
  // A mesh may not contain itself directly. Longer cycles are accepted and are left to the queries
  // to end.
  EXPECT_EQ(1, mesh.AddCollider(&mesh, nullptr, 0));
  // An index past the vertices: the list is refused and nothing is mapped.
  const S3DVertexPosition v[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const uint32_t bad[3] = {0, 1, 3};
  EXPECT_EQ(1, mesh.AddIndexedTriangleList(nullptr, 0, 1, 3, v, nullptr, nullptr, nullptr, bad));
  EXPECT_TRUE(mesh.GetEntries().empty());
  EXPECT_TRUE(mesh.GetAdditionMap().empty());
  // Instance matrices with element 15 at 0, NaN or a zero scale: no entry,
  // the addition keeps its number, the rest goes on.
  S3DCollision inner;
  ASSERT_EQ(0, AddFloor(inner, 0, 1));
  float zero15[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  float flatScale[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float withNan[16] = {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float good[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (float* m : {zero15, flatScale, withNan, good}) {
    // Returns 0 for the unusable matrices as well, so the return value alone does not tell whether
    // an entry was made.
    EXPECT_EQ(0, mesh.AddCollider(&inner, m, 7));
  }
  EXPECT_EQ(1u, mesh.GetEntries().size());
  EXPECT_EQ(4u, mesh.GetAdditionMap().size());
  // The three skipped additions have used up the numbers 0 to 2, so additions and entries must not
  // be counted as one.
  EXPECT_EQ(3, mesh.GetEntries()[0]->additionNumber);
  S3DCollisionQuery q;
  ASSERT_TRUE(mesh.FindContact(Vec(5, 0.05, 0), 0.1f, q));
  EXPECT_EQ(7, q.hitId);
  EXPECT_EQ(3, q.hitEntry->additionNumber);
  EXPECT_EQ(0, q.hitAddition);  // the inner entry's
}

TEST(Collision, UpdateWithMoreTrianglesGrowsTheStorage) {
  S3DCollision mesh;
  std::vector<S3DVertexPosition> v;
  for (int i = 0; i < 40; ++i) {
    v.push_back({float(i % 20), 0, float(i / 20), 1});
  }
  std::vector<uint32_t> indices = {0, 20, 1};
  // Room for 12 triangles, one used at first.
  indices.resize(36, 0);
  ASSERT_EQ(0, mesh.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 40, v.data(), nullptr, nullptr,
                                             nullptr, indices.data()));
  // The base refuses more indices than the list was made with.
  EXPECT_EQ(1, mesh.UpdateIndexedPrimitiveList(0, 0, 36, 40, nullptr, nullptr, nullptr, nullptr, indices.data()));
  ASSERT_EQ(1u, mesh.GetEntries().at(0)->elementCount);
  S3DCollision grown;
  for (int i = 0; i < 12; ++i) {
    // Vertices 0 to 19 lie at z = 0 and 20 to 39 at z = 1, so triangle i has its right angle at
    // (i, 0, 0) and spans one unit along x and z.
    indices[3 * i] = i, indices[3 * i + 1] = i + 20, indices[3 * i + 2] = i + 1;
  }
  ASSERT_EQ(0, grown.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 40, v.data(), nullptr, nullptr,
                                              nullptr, indices.data()));
  // New indices without vertices: the list keeps the positions it has. The next update is the
  // reverse, new positions with the indices kept.
  EXPECT_EQ(0, grown.UpdateIndexedPrimitiveList(0, 0, 3, 40, nullptr, nullptr, nullptr, nullptr, indices.data()));
  // Moving the vertices moves what is found.
  for (auto& p : v) {
    p.y = 5;
  }
  EXPECT_EQ(0, grown.UpdateIndexedPrimitiveList(0, 0, 3, 40, v.data(), nullptr, nullptr, nullptr, nullptr));
  S3DCollisionQuery q;
  // Triangle 0 covers this point, as 0.3 + 0.3 is below 1. The query after it makes sure that
  // nothing is still found at the old height.
  EXPECT_TRUE(grown.FindContact(Vec(0.3, 5.05, 0.3), 0.1f, q));
  EXPECT_FALSE(grown.FindContact(Vec(0.3, 0.05, 0.3), 0.1f, q));
}

TEST(Collision, SweepEdgeCases) {
  S3DCollision mesh;
  const float centre[3] = {0, 0, 0};
  ASSERT_EQ(0, mesh.AddSphere(centre, 1, 3));
  S3DCollisionQuery q;
  // The start is well inside the sphere, but a path of length 1e-9 has no usable direction and
  // answers false.
  EXPECT_FALSE(mesh.SweepSphere(Vec(0.5, 0, 0), Vec(0.5, 0, 1e-9), 0.1f, q));
  // Inside, away from the centre: at the start, distance at most 0.
  q.nearestDistance = 2;
  ASSERT_TRUE(mesh.SweepSphere(Vec(0.5, 0, 0), Vec(2.5, 0, 0), 0.1f, q));
  EXPECT_LE(q.nearestDistance, 0.0f);
  // The reported point is the start moved by the distance along the sweep, here +x, so taking the
  // distance off again must give the start's 0.5, also when the distance is negative.
  EXPECT_NEAR(0.5, q.worldPoint[0] - q.nearestDistance, 1e-5);
  EXPECT_EQ(3, q.hitId);
  // At the centre: normal (1, 0, 0), nearest distance unchanged.
  q = S3DCollisionQuery();
  q.nearestDistance = 2;
  ASSERT_TRUE(mesh.SweepSphere(Vec(0, 0, 0), Vec(0, 2, 0), 0.1f, q));
  // A hit does not always shorten the distance: a caller that looks only at nearestDistance would
  // miss this one.
  EXPECT_EQ(2.0f, q.nearestDistance);
  EXPECT_EQ(1.0f, q.worldNormal[0]);
  // From outside: touching at 10 − 1.1.
  q = S3DCollisionQuery();
  q.nearestDistance = 20;
  ASSERT_TRUE(mesh.SweepSphere(Vec(-10, 0, 0), Vec(10, 0, 0), 0.1f, q));
  EXPECT_NEAR(8.9, q.nearestDistance, 1e-5);
  EXPECT_NEAR(-1, q.worldNormal[0], 1e-6);
  // Hit head on, the direction +x is turned right back.
  EXPECT_NEAR(-1, q.reflection[0], 1e-6);
}

TEST(Collision, BoxSweepsAndContacts) {
  S3DCollision mesh;
  const float at[3] = {0, 0, 0}, half[3] = {1, 1, 1};
  ASSERT_EQ(0, mesh.AddBox(at, half, 9));
  S3DCollisionQuery q;
  // Inside: distance 0 and the normal of the largest coordinate.
  q.nearestDistance = 5;
  // Of 0.2, -0.5 and 0.1 the y value is the largest in size, and its sign picks the lower face.
  ASSERT_TRUE(mesh.SweepSphere(Vec(0.2, -0.5, 0.1), Vec(3, 0, 0), 0.1f, q));
  EXPECT_EQ(0.0f, q.nearestDistance);
  EXPECT_EQ(-1.0f, q.worldNormal[1]);
  // The nearer face plane is crossed outside its face, the y face later
  // inside it: the box is entered through the y face.
  q = S3DCollisionQuery();
  q.nearestDistance = 100;
  // The path climbs 0.1 for each unit of x. At x = -1.1 it is at y = -1.11, just below the grown
  // box; it reaches y = -1.1 at x = -1, within the face. The reported point is the centre of the
  // swept sphere, hence -1.1 and not -1.
  ASSERT_TRUE(mesh.SweepSphere(Vec(-5, -1.5, 0), Vec(15, 0.5, 0), 0.1f, q));
  EXPECT_EQ(-1.0f, q.worldNormal[1]);
  EXPECT_NEAR(-1.1, q.worldPoint[1], 1e-4);
  // A face plane crossed outside the face and nothing else: no hit.
  q = S3DCollisionQuery();
  q.nearestDistance = 100;
  // At x = -1.1 the path is already at y = 3.195, far above the 1.1 of the grown box.
  EXPECT_FALSE(mesh.SweepSphere(Vec(-5, 3, 0), Vec(5, 3.5, 0), 0.1f, q));
  // Contact: the face of the largest coordinate.
  q = S3DCollisionQuery();
  // A contact reports the point on the box itself, y = 1, where a sweep reports the sphere's
  // centre.
  ASSERT_TRUE(mesh.FindContact(Vec(0.3, 1.05, 0.2), 0.1f, q));
  EXPECT_EQ(1.0f, q.worldNormal[1]);
  EXPECT_NEAR(1.0, q.worldPoint[1], 1e-6);
  EXPECT_EQ(9, q.hitId);
  // A box that is not a cube, turned: contact on its long face.
  S3DCollision turned;
  S3DMatrix rot{};
  // A quarter turn about z that takes local x to world y, so the half size of 4 ends up along y.
  rot.m12 = -1, rot.m21 = 1, rot.m33 = 1;
  turned.PushTransformation();
  turned.AddMatrixTransformation(rot, S3DVector{0, 0, 0}, nullptr, 0);
  const float long_[3] = {4, 1, 1};
  ASSERT_EQ(0, turned.AddBox(at, long_, 0));
  turned.PopTransformation();
  q = S3DCollisionQuery();
  // The centre is 0.1 below the end face at y = 4. Normal and point must come back in world axes,
  // although the face is the box's local x face.
  ASSERT_TRUE(turned.FindContact(Vec(0, 3.9, 0), 0.2f, q));
  EXPECT_NEAR(1, q.worldNormal[1], 1e-5);
  EXPECT_NEAR(4, q.worldPoint[1], 1e-5);
  // Across the long axis the box reaches only to 1; a turn left out or done the wrong way round
  // would find a hit here.
  EXPECT_FALSE(turned.FindContact(Vec(3.9, 0, 0), 0.2f, q));
}

TEST(Collision, ContactAtASphereCentrePointsUp) {
  S3DCollision mesh;
  const float centre[3] = {1, 2, 3};
  ASSERT_EQ(0, mesh.AddSphere(centre, 1, 0));
  S3DCollisionQuery q;
  ASSERT_TRUE(mesh.FindContact(Vec(1, 2, 3), 0.5f, q));
  EXPECT_EQ(0.0f, q.worldNormal[0]);
  EXPECT_EQ(0.0f, q.worldNormal[1]);
  // With the centres on one another there is no direction between them, and a contact falls back
  // to +z. The sweep from a sphere's centre falls back to +x instead.
  EXPECT_EQ(1.0f, q.worldNormal[2]);
  EXPECT_NEAR(4, q.worldPoint[2], 1e-6);
}

TEST(Collision, NestedRotatedMeshNormalsTurnWithBothFrames) {
  S3DCollision inner;
  ASSERT_EQ(0, AddFloor(inner, 0, 1));  // facing +y
  // Inner turned 90° about z (+y becomes −x) inside a middle mesh that is
  // turned 90° about x (−x stays −x) and moved; the outer mesh moves it again.
  float turnZ[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  S3DCollision middle;
  ASSERT_EQ(0, middle.AddCollider(&inner, turnZ, 4));
  float turnX[16] = {1, 0, 0, 2, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  S3DCollision outer;
  ASSERT_EQ(0, outer.AddCollider(&middle, turnX, 5));
  S3DCollisionQuery q;
  // The floor has become the plane x = 2 facing -x, and the probe is 0.05 in front of it.
  ASSERT_TRUE(outer.FindContact(Vec(2 - 0.05, 0.2, 0.3), 0.1f, q));
  EXPECT_NEAR(-1, q.worldNormal[0], 1e-5);
  EXPECT_NEAR(2, q.worldPoint[0], 1e-5);
  // The outermost entry gives the id: 5 from outer, not the 4 given in middle.
  EXPECT_EQ(5, q.hitId);
  q = S3DCollisionQuery();
  q.nearestDistance = 10;
  // From x = -3 to the plane is 5, and the radius of 0.1 is not taken off.
  ASSERT_TRUE(outer.SweepSphere(Vec(-3, 0.2, 0.3), Vec(7, 0.2, 0.3), 0.1f, q));
  EXPECT_NEAR(-1, q.worldNormal[0], 1e-5);
  // Triangle sweeps stop where the centre meets the plane.
  EXPECT_NEAR(5, q.nearestDistance, 1e-4);
  // The hit transform maps the inner frame to the world.
  EXPECT_NEAR(2, q.hitTranslation[0], 1e-5);
}

TEST(Collision, NestingCyclesEndAtTheDepthCap) {
  S3DCollision a, b;
  ASSERT_EQ(0, AddFloor(a, 0, 1));
  ASSERT_EQ(0, a.AddCollider(&b, nullptr, 0));
  // Closes the ring: a holds b and b holds a, so a walk without a limit would never return.
  ASSERT_EQ(0, b.AddCollider(&a, nullptr, 0));
  S3DCollisionQuery q;
  EXPECT_FALSE(a.FindContact(Vec(0, 3, 0), 0.1f, q));
  EXPECT_FALSE(a.IsColliding(Vec(0, 30, 0), 0.1f, q));
  q.nearestDistance = 1;
  EXPECT_FALSE(a.SweepSphere(Vec(5, 3, 0), Vec(6, 3, 0), 0.1f, q));
  // The chain of enclosing entries is taken down again by the end of a query, here after a descent
  // that found nothing.
  EXPECT_EQ(nullptr, q.chain);
  // The ring does not hide a's own floor.
  EXPECT_TRUE(a.FindContact(Vec(0.5, 0.05, 0), 0.1f, q));
  // Several entries naming each other: the walk does not multiply.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, a.AddCollider(&b, nullptr, i));
    ASSERT_EQ(0, b.AddCollider(&a, nullptr, i));
  }
  q = S3DCollisionQuery();
  q.nearestDistance = 1;
  EXPECT_FALSE(a.SweepSphere(Vec(5, 3, 0), Vec(6, 3, 0), 0.1f, q));
  EXPECT_FALSE(a.FindContact(Vec(0, 3, 0), 0.1f, q));
}

TEST(Collision, ClassTestFollowsTheChain) {
  S3DCollision inner, outer;
  inner.m_nMask = uint64_t{1} << 26;  // class 4
  ASSERT_EQ(0, AddFloor(inner, 0, 1));
  outer.m_nMask = uint64_t{1} << 28;  // class 6
  ASSERT_EQ(0, outer.AddCollider(&inner, nullptr, 0));
  struct Seen {
    uint32_t classes = 0;
  } seen;
  S3DCollisionQuery q;
  q.userData = &seen;
  q.filter = [](S3DCollisionQuery* query, const float*, const float*, S3DCollisionEntry* e, int32_t) -> int32_t {
    // 0x41 asks for classes 0 and 6. The entry given is the floor's, of class 4, yet bit 6 comes
    // back because the outer entry that leads to it is of class 6. Class 4 is not asked for and
    // does not appear.
    static_cast<Seen*>(query->userData)->classes = query->TestEntryClass(e, 0x41);
    return 0;
  };
  ASSERT_TRUE(outer.FindContact(Vec(0.2, 0.05, 0.2), 0.1f, q));
  EXPECT_EQ(0x40u, seen.classes);
}

TEST(Collision, TriangleCoordinatesAtTheSecondVertex) {
  // Three corner orders, so each stored rotation is met.
  const std::vector<std::array<float, 3>> orders[3] = {
      {{0, 0, 0}, {2, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {0, 0, 1}, {0, 0, 0}}};
  for (const auto& corners : orders) {
    S3DCollision mesh;
    ASSERT_EQ(0, AddTriangles(mesh, corners));
    S3DCollisionQuery q;
    const auto& second = corners[1];
    ASSERT_TRUE(mesh.FindContact(Vec(second[0], 0.05, second[2]), 0.1f, q));
    ASSERT_EQ(0, q.GetTriangleCoordinates());
    // The coordinates refer to the corners as they were added, so the stored rotation has to be
    // undone: the second corner is (1, 0) in all three orders.
    EXPECT_NEAR(1, q.triangleCoordinates[0], 1e-5);
    EXPECT_NEAR(0, q.triangleCoordinates[1], 1e-5);
  }
  S3DCollisionQuery none;
  // Without a hit there is no triangle to measure in, and the call reports 1.
  EXPECT_EQ(1, none.GetTriangleCoordinates());
}

TEST(Collision, WorldTransformWithoutNesting) {
  S3DCollision mesh;
  int owner = 0;
  // Set before the sphere is added, since the entry takes the owner from the mesh at that moment.
  mesh.m_pOwnerTag = &owner;
  const float centre[3] = {0, 0, 0};
  S3DMatrix m{};
  m.m11 = m.m22 = m.m33 = 2;
  mesh.PushTransformation();
  mesh.AddMatrixTransformation(m, S3DVector{1, 2, 3}, nullptr, 0);
  ASSERT_EQ(0, mesh.AddSphere(centre, 1, 12));
  mesh.PopTransformation();
  const S3DCollisionEntry* e = mesh.GetEntries().at(0);
  S3DCollisionQuery q;
  S3DCollisionWorldTransform w;
  // The query has had no hit and no nesting, so the result is the entry's own frame: scale 2,
  // moved to (1, 2, 3).
  S3DCollision::ComposeWorldTransform(w, q, e);
  EXPECT_EQ(2.0f, w.matrix.m11);
  EXPECT_EQ(0.0f, w.matrix.m12);
  EXPECT_EQ(3.0f, w.translation[2]);
  EXPECT_EQ(&owner, w.ownerTag);
  EXPECT_EQ(12, w.id);
  EXPECT_EQ(e, w.entry);
  // The sphere is scaled with its frame.
  ASSERT_TRUE(mesh.FindContact(Vec(1, 2, 3 + 2.5), 0.6f, q));
  EXPECT_NEAR(5, q.worldPoint[2], 1e-5);
  EXPECT_FALSE(mesh.FindContact(Vec(1, 2, 3 + 2.7), 0.6f, q));
}

TEST(Collision, IgnoredOwnerSkipsANestedColliderWhole) {
  S3DCollision inner, outer;
  ASSERT_EQ(0, AddFloor(inner, 0, 1));
  int item = 0;
  outer.m_pOwnerTag = &item;
  // Only this outer entry carries the tag; the floor inside has none. Leaving out the owner must
  // therefore stop the descent and not just compare the entry that is finally hit.
  ASSERT_EQ(0, outer.AddCollider(&inner, nullptr, 0));
  S3DCollisionQuery q;
  EXPECT_TRUE(outer.FindContact(Vec(0, 0.05, 0), 0.1f, q));
  q.ignoredOwner = &item;
  EXPECT_FALSE(outer.FindContact(Vec(0, 0.05, 0), 0.1f, q));
  EXPECT_FALSE(outer.IsColliding(Vec(0, -0.05, 0), 0.1f, q));
  q.nearestDistance = 2;
  EXPECT_FALSE(outer.SweepSphere(Vec(0, 1, 0), Vec(0, -1, 0), 0.1f, q));
  // Clears the ignored owner, so that the empty mask alone is the reason for the last miss.
  q = S3DCollisionQuery();
  q.includeMask = 0;
  EXPECT_FALSE(outer.FindContact(Vec(0, 0.05, 0), 0.1f, q));
}

TEST(Collision, FilterTwoEndsTheEntryOnBothPaths) {
  S3DCollision mesh;
  std::vector<std::array<float, 3>> corners;
  for (int i = 0; i < 8; ++i) {  // stacked floors, all under the sweep
    const float y = float(-i);
    corners.insert(corners.end(), {{-1, y, -1}, {-1, y, 1}, {1, y, 1}});
  }
  ASSERT_EQ(0, AddTriangles(mesh, corners));
  for (bool sse : {false, true}) {
    ForcePath path(sse);
    for (int32_t answer : {1, 2}) {
      FilterLog log;
      log.answer = answer;
      S3DCollisionQuery q;
      q.filter = LoggingFilter;
      q.userData = &log;
      q.nearestDistance = 20;
      EXPECT_FALSE(mesh.SweepSphere(Vec(-0.5, 1, 0.5), Vec(-0.5, -10, 0.5), 0.1f, q));
      // A rejected floor does not shorten the sweep, so with answer 1 all eight are offered.
      // Answer 2 drops the entry, which holds all the floors, at the first call.
      EXPECT_EQ(answer == 2 ? 1 : 8, log.calls) << sse;
      log.calls = 0;
      EXPECT_FALSE(mesh.FindContact(Vec(-0.5, -3.05, 0.5), 0.1f, q));
      // Only the floor at y = -3 is within 0.1 of the probe, so both answers see a single
      // candidate.
      EXPECT_EQ(1, log.calls) << sse;
    }
  }
}

TEST(Collision, ContactEdgesAndSweepsNearEdges) {
  S3DCollision mesh;
  ASSERT_EQ(0, AddTriangles(mesh, {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}}));
  for (bool sse : {false, true}) {
    ForcePath path(sse);
    S3DCollisionQuery q;
    EXPECT_TRUE(mesh.FindContact(Vec(2, 0.1, 2), 0.2f, q)) << "on the long edge";
    // A contact lets the centre lie a tenth of the radius outside the edge, here 0.02: 0.01 is
    // accepted and the 0.1 of the next probe is not.
    EXPECT_TRUE(mesh.FindContact(Vec(1, 0.1, -0.01), 0.2f, q)) << "within 0.1 ρ";
    EXPECT_FALSE(mesh.FindContact(Vec(1, 0.1, -0.1), 0.2f, q)) << "beyond";
    // The sweep hits below lower this value, so it is set back before each one; a leftover reach
    // could hide a hit or fake a miss.
    q.nearestDistance = 4;
    // A sweep widens the triangle by the whole radius: 0.15 outside the edge still hits, where a
    // contact would allow only 0.02.
    EXPECT_TRUE(mesh.SweepSphere(Vec(1, 1, -0.15), Vec(1, -1, -0.15), 0.2f, q)) << "passing the edge";
    q.nearestDistance = 4;
    EXPECT_FALSE(mesh.SweepSphere(Vec(1, -0.5, 1), Vec(1, -2, 1), 0.2f, q)) << "starting behind";
    q.nearestDistance = 4;
    // The sphere overlaps the face all along its way, but its centre never crosses the plane, so
    // the sweep reports nothing.
    EXPECT_FALSE(mesh.SweepSphere(Vec(-1, 0.05, 1), Vec(5, 0.05, 1), 0.2f, q)) << "parallel";
  }
}

TEST(Collision, PointListsAndSegmentLists) {
  S3DCollision mesh;
  // Points and segments have no thickness of their own; this margin becomes their radius, so it
  // must be set before they are added.
  mesh.m_fpMargin = 0.5f;
  const S3DVertexPosition v[4] = {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 4, 0, 1}, {4, 4, 0, 1}};
  ASSERT_EQ(0, mesh.AddIndexedPrimitiveList(nullptr, 0, primitivePoint, 4, 4, v, nullptr, nullptr, nullptr,
                                             nullptr));
  // Picks the segment from (0, 4, 0) to (4, 4, 0) out of the same four vertices.
  const uint32_t pairs[2] = {2, 3};
  ASSERT_EQ(0, mesh.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 2, 4, v, nullptr, nullptr, nullptr, pairs));
  ASSERT_EQ(uint32_t(collisionPointList), mesh.GetEntries()[0]->kind);
  ASSERT_EQ(uint32_t(collisionSegmentList), mesh.GetEntries()[1]->kind);
  S3DCollisionQuery q;
  ASSERT_TRUE(mesh.FindContact(Vec(4.3, 0, 0), 0.1f, q));
  EXPECT_EQ(1, q.element);
  // The point lies on the surface at radius plus margin: 4 + 0.1 + 0.5.
  EXPECT_NEAR(4.6, q.worldPoint[0], 1e-5);
  ASSERT_TRUE(mesh.FindContact(Vec(2, 4.5, 0), 0.1f, q));
  // The second list made on this mesh, counted from 0.
  EXPECT_EQ(1, q.hitAddition);
  EXPECT_TRUE(mesh.IsColliding(Vec(2, 3.5, 0), 0.1f, q));
  // 2 from the segment and about 2.8 from the points, against a reach of 0.6.
  EXPECT_FALSE(mesh.IsColliding(Vec(2, 2, 0), 0.1f, q));
  q.nearestDistance = 10;
  ASSERT_TRUE(mesh.SweepSphere(Vec(0, -5, 0), Vec(0, 5, 0), 0.1f, q));
  EXPECT_NEAR(5 - 0.6, q.nearestDistance, 1e-4);
  EXPECT_EQ(0, q.element);
}

TEST(Collision, ClearDropsEverything) {
  S3DCollision mesh;
  ASSERT_EQ(0, AddFloor(mesh, 0, 1));
  mesh.m_nMask = 0x55;
  mesh.ClearBuffer();
  EXPECT_EQ(nullptr, mesh.GetRoot());
  EXPECT_TRUE(mesh.GetEntries().empty());
  // Clearing removes the shapes but keeps the state for later additions. The mask goes back to its
  // default only with ResetTransformation, at the end of the test.
  EXPECT_EQ(0x55u, mesh.m_nMask);
  S3DCollisionQuery q;
  EXPECT_FALSE(mesh.FindContact(Vec(0, 0.05, 0), 0.1f, q));
  ASSERT_EQ(0, AddFloor(mesh, 0, 1));
  EXPECT_TRUE(mesh.FindContact(Vec(0, 0.05, 0), 0.1f, q));
  mesh.ResetTransformation();
  EXPECT_EQ(collisionClassDefault, mesh.m_nMask);
}

TEST(Collision, EntriesInALineKeepTheWalksFlat) {
  S3DCollision mesh;
  for (int i = 0; i < 4000; ++i) {
    const float c[3] = {float(i) * 0.5f, 0, 0};
    ASSERT_EQ(0, mesh.AddSphere(c, 0.1f * (1 + (i % 3)), i));
  }
  S3DCollisionQuery q;
  // Sphere 2999 has radius 0.3. Its neighbours are 0.5 away with radii of at most 0.2, so no other
  // can answer.
  ASSERT_TRUE(mesh.IsColliding(Vec(2999 * 0.5, 0, 0), 0.01f, q));
  EXPECT_EQ(2999, q.hitId);
  q.nearestDistance = 1e6f;
  // The path runs through all 4000 spheres, and the nearest, number 0, must win whatever order the
  // tree offers them in.
  ASSERT_TRUE(mesh.SweepSphere(Vec(-5, 0, 0), Vec(20000, 0, 0), 0.01f, q));
  EXPECT_EQ(0, q.hitId);
}

}  // namespace
