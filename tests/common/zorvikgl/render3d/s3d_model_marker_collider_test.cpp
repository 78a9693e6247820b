// Marker colliders: which markers a kind and an id prefix select, the
// collision classes their shapes go in, where the shapes land (at their
// bones, or relative to the model when the bone is unknown), and the
// placement of one marker in a caller's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "model_test_support.h"

namespace s3d_model_marker_collider_test {

using namespace ZorvikGL;
using namespace model_test;

// Builds small models by hand, lets AddMarkerColliders turn their markers into entries of an
// S3DCollision, and examines these by number, by mask or by probing points. AddMarker and AddBone
// insert into the model and return the raw pointer, so a test can shape the marker before the
// colliders are made from it. Touches then asks the collision whether a tiny sphere hits
// something. The last test leaves collisions out and calls GetMarkerTransform directly.
S3DModelMarker* AddMarker(S3DModelBuffer& model, const char16_t* id, uint32_t kind) {
  auto* marker = new S3DModelMarker;
  marker->kind = kind;
  marker->radius = 0.25f;
  model.m_mapMarker.Insert(id, marker);
  return marker;
}

S3DModelBoneSpace* AddBone(S3DModelBuffer& model, const char16_t* name, const S3DVector& position) {
  auto* bone = new S3DModelBoneSpace;
  // The bone is entered twice, in the map for lookup by the name a marker's ref_bone gives, and
  // under the root as a part of the model's hierarchy.
  model.m_mapBone.Insert(name, bone);
  model.GetBoneRoot().AddChildSpace(bone);
  bone->m_pModel = &model;
  bone->m_transform.vPosition = position;
  return bone;
}

// The default radius makes the probe nearly a point, so a hit means that the point lies inside the
// shape or within 0.01 of it.
bool Touches(S3DCollision& collision, const S3DVector& point, float radius = 0.01f) {
  S3DCollisionQuery query;
  return collision.IsColliding(point, radius, query);
}

struct SelectionCase {
  const char* name;
  int32_t kind;
  const char16_t* prefix;
  unsigned expected;
};

TEST(S3DModelMarkerColliderTest, KindAndPrefixSelectTheMarkers) {
  const SelectionCase cases[] = {
      {"every kind, any id", -1, nullptr, 7},
      {"collider kind", int32_t(markerCollider), nullptr, 2},
      {"position kind (a sphere by default)", int32_t(markerPosition), nullptr, 5},
      {"prefix arm: arm, arm_l, armor", -1, u"arm", 3},
      {"empty prefix is any id", -1, u"", 7},
      {"prefix and kind", int32_t(markerCollider), u"c", 2},
      {"kind nobody has", int32_t(markerEffector), nullptr, 0},
  };
  S3DModelBuffer model;
  AddMarker(model, u"p", markerPosition);
  AddMarker(model, u"c1", markerCollider);
  AddMarker(model, u"c2", markerCollider);
  // Seven markers in all, five of them of the position kind. "Arm" is left out by the prefix "arm"
  // because case matters, which leaves three.
  for (const char16_t* id : {u"arm", u"arm_l", u"armor", u"Arm"}) {
    AddMarker(model, id, markerPosition);
  }
  for (const SelectionCase& c : cases) {
    // A new collision for each case, since the entries of earlier cases would otherwise add to the
    // size compared below.
    S3DCollision collision;
    EXPECT_EQ(model.AddMarkerColliders(&collision, c.kind, c.prefix, 0, nullptr), c.expected) << c.name;
    EXPECT_EQ(collision.GetEntries().size(), c.expected) << c.name;
  }
}

struct ClassCase {
  const char* name;
  int32_t index;
  int32_t base;
  uint32_t expected;  // 0: the mesh's own class mask
};

TEST(S3DModelMarkerColliderTest, ColliderIndexPicksOneClassAndTheMaskComesBack) {
  // The class is base + index, as in 16 + 5 = 21. Index 16 at base 0 would be class 16, a bit that
  // exists, so it is the index that is out of range. In the last two rows the sum is negative: 3 -
  // 32 = -29 and 2 - 8 = -6.
  const ClassCase cases[] = {
      {"index 5 at base 16 is class 21", 5, 16, 1u << 21},
      {"index 0 at base 0 is class 0", 0, 0, 1u},
      {"index 15 at base 16 is class 31", 15, 16, 1u << 31},
      {"index -1 keeps the mask", -1, 16, 0},
      {"index 16 keeps the mask", 16, 0, 0},
      {"base -32 turns classes off", 3, -32, 0},
      {"a negative class keeps the mask", 2, -8, 0},
  };
  for (const ClassCase& c : cases) {
    S3DModelBuffer model;
    S3DModelMarker* marker = AddMarker(model, u"m", markerBoneCollider);
    marker->collider_index = c.index;
    S3DCollision collision;
    // The class bits sit above collisionClassShift and the owner bits below it. Both halves are
    // filled so that a change to the wrong one would show.
    collision.m_nMask = 0x3ull << collisionClassShift | 0x5;  // classes 0 and 1, owner bits 0 and 2
    const uint64_t before = collision.m_nMask;
    uint32_t bits = 0;
    EXPECT_EQ(model.AddMarkerColliders(&collision, markerBoneCollider, nullptr, c.base, &bits), 1u) << c.name;
    const uint32_t expected = c.expected != 0 ? c.expected : 0x3u;
    EXPECT_EQ(bits, expected) << c.name;
    // The collision's own mask has to be the same after the call, or shapes added later would land
    // in the marker's class. Only the entry carries the chosen class, beside the unchanged owner
    // bits 0x5.
    EXPECT_EQ(collision.m_nMask, before) << c.name;
    ASSERT_EQ(collision.GetEntries().size(), 1u) << c.name;
    EXPECT_EQ(collision.GetEntries()[0]->mask, uint64_t{expected} << collisionClassShift | 0x5) << c.name;
  }
}

TEST(S3DModelMarkerColliderTest, ShapesLandAtTheirBonesOrRelativeToTheModel) {
  S3DModelBuffer model;
  AddBone(model, u"hand", {0, 5, 0});
  S3DModelMarker* atBone = AddMarker(model, u"a_sphere", markerCollider);
  atBone->ref_bone = u"hand";
  // The bone stands at (0, 5, 0) and the marker 1 along x from it, so the sphere's centre is (1,
  // 5, 0).
  atBone->x = 1;
  S3DModelMarker* lost = AddMarker(model, u"b_sphere", markerCollider);
  lost->ref_bone = u"nobody";
  lost->x = -3;
  S3DModelMarker* cube = AddMarker(model, u"c_cube", markerCollider);
  cube->shape = markerShapeCube;
  cube->z = 10;
  cube->sx = 2;
  cube->sy = cube->sz = 0.5f;
  S3DModelMarker* tube = AddMarker(model, u"d_tube", markerCollider);
  tube->shape = markerShapeTube;
  tube->y = -10;
  // The direction (4, 0, 0) becomes (1, 0, 0) and length 3 puts the far end at x = 3. With the
  // radius of 0.1 a probe at 2.9 hits and one at 3.3 misses; without normalising the tube would
  // run on to 12.
  tube->dx = 4;  // normalised: length gives the extent
  tube->dz = 0;
  tube->length = 3;
  tube->radius = 0.1f;
  S3DModelMarker* flat = AddMarker(model, u"e_tube", markerCollider);
  flat->shape = markerShapeTube;
  flat->y = 20;
  flat->dz = 0;  // no direction: both points at the origin
  flat->radius = 0.1f;
  S3DModelMarker* turned = AddMarker(model, u"f_sphere", markerCollider);
  turned->q0 = turned->q3 = float(std::sqrt(0.5));  // a quarter turn about z
  turned->x = 30;
  // The radius 0.25 stretched 8 times reaches 2, which covers the probe 1.9 along y. Across the
  // stretch it stays 0.25, so the probe 1 away along x misses.
  turned->sx = 8;  // the sphere's frame stretched along its x, which the turn puts on y
  S3DCollision collision;
  ASSERT_EQ(model.AddMarkerColliders(&collision, -1, nullptr, 0, nullptr), 6u);
  struct Probe {
    const char* name;
    S3DVector point;
    bool hit;
  };
  const Probe probes[] = {
      {"sphere at its bone", {1, 5, 0}, true},
      {"not at the model origin", {1, 0, 0}, false},
      {"unknown bone: relative to the model", {-3, 0, 0}, true},
      {"box half size 2 along x", {1.9, 0, 10}, true},
      {"box ends", {2.2, 0, 10}, false},
      {"tube along x to its length", {2.9, -10, 0}, true},
      {"tube ends", {3.3, -10, 0}, false},
      {"zero-direction tube at its origin", {0, 20, 0}, true},
      {"zero-direction tube has no extent", {0, 20, 0.5}, false},
      {"turned stretched sphere along y", {30, 1.9, 0}, true},
      {"not along x", {31.0, 0, 0}, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(Touches(collision, p.point), p.hit) << p.name;
  }
}

TEST(S3DModelMarkerColliderTest, AnInstanceAddsItsMastersMarkersAtItsOwnBones) {
  S3DModelBuffer master;
  ASSERT_EQ(AddRow(master, 4), 0);
  AddBone(master, u"hand", {0, 5, 0});
  AddMarker(master, u"m", markerCollider)->ref_bone = u"hand";
  S3DModelBuffer instance;
  ASSERT_EQ(instance.InstantiateFrom(&master), 0);
  ASSERT_NE(instance.FindBone(u"hand"), nullptr);
  // Moves the bone of the instance while the master's stays at y = 5. The two probes below then
  // tell whose bone placed the marker, which is stored in the master alone.
  instance.FindBone(u"hand")->m_transform.vPosition = {0, -5, 0};
  S3DCollision collision;
  EXPECT_EQ(instance.AddMarkerColliders(&collision, -1, nullptr, 0, nullptr), 1u);
  EXPECT_TRUE(Touches(collision, {0, -5, 0}));
  EXPECT_FALSE(Touches(collision, {0, 5, 0}));
}

struct PlacementCase {
  const char* name;
  S3DVector scale;
  const char16_t* bone;
  S3DMatrix frame;
  float radius;
  S3DVector position;
};

TEST(S3DModelMarkerColliderTest, MarkerTransformPlacesTheMarkerAndScalesItsRadius) {
  const S3DMatrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const S3DMatrix doubled{2, 0, 0, 0, 2, 0, 0, 0, 2};
  // The radius grows by the geometric mean of the scale, the cube root of 1 * 8 * 1 = 2; the
  // arithmetic mean would be 10 / 3. In the last row the marker is at (1, 5, 0) in the model,
  // doubled to (2, 10, 0) and moved by (2, 1, 0) to (4, 11, 0).
  const PlacementCase cases[] = {
      {"uniform scale 2", {2, 2, 2}, u"", identity, 2.0f, {1, 0, 0}},
      {"scale (1, 8, 1) has the mean 2", {1, 8, 1}, u"", identity, 2.0f, {1, 0, 0}},
      {"at its bone", {1, 1, 1}, u"hand", identity, 1.0f, {1, 5, 0}},
      {"unknown bone", {1, 1, 1}, u"nobody", identity, 1.0f, {1, 0, 0}},
      {"caller frame doubled", {1, 1, 1}, u"hand", doubled, 2.0f, {2 + 2, 10 + 1, 0}},
  };
  S3DModelBuffer model;
  AddBone(model, u"hand", {0, 5, 0});
  for (const PlacementCase& c : cases) {
    S3DModelMarker marker;
    marker.x = 1;
    marker.sx = float(c.scale.x), marker.sy = float(c.scale.y), marker.sz = float(c.scale.z);
    marker.ref_bone = c.bone;
    S3DMatrix m = c.frame;
    S3DVector p{0, 0, 0};
    // Picks out the doubled frame and gives it an origin. The exact comparison holds because 2 is
    // stored without rounding.
    if (c.frame.m11 == 2) {
      p = {2, 1, 0};
    }
    float radius = 0;
    // m and p go in as the caller's frame and come back as the marker's, so both are set anew for
    // each case.
    model.GetMarkerTransform(m, p, marker, radius);
    EXPECT_FLOAT_EQ(radius, c.radius) << c.name;
    EXPECT_NEAR(p.x, c.position.x, 1e-12) << c.name;
    EXPECT_NEAR(p.y, c.position.y, 1e-12) << c.name;
    EXPECT_NEAR(p.z, c.position.z, 1e-12) << c.name;
    // The matrix keeps the separate scale along y, 8 in the second case, while the radius gets
    // just the mean.
    EXPECT_NEAR(m.m22, c.frame.m22 * c.scale.y, 1e-12) << c.name;
  }
}

}  // namespace s3d_model_marker_collider_test
