// The "marker" item: its types and shapes, the collide flag, what it
// writes by shape, the shapes it registers in the scene's collision with
// its collider class, and a bone swinging against a sphere marker whose
// frame is far from the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bone_test_support.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace {

using namespace BoneTest;
using ZorvikGL::S3DCollision;
using ZorvikGL::S3DCollisionEntry;
using ZorvikGL::S3DScene;
using Mk = S3DMarkerItemSerializer;

// Tests the marker item alone, through its written XML, and inside a live scene. Gather loads
// markers into a composition, hangs it under the scene's root and runs one collision step, after
// which the static entries can be compared or probed with FindContact. The scene and the
// composition are shared between Gather, the test body and TearDown, which takes the composition
// out of the root again. Gather is meant to be called once per test, since it overwrites the
// pointer that TearDown uses.
struct Markers : BoneFixture {
  S3DScene scene;
  Composition* composition = nullptr;

  // The composition under the scene's root, its static collision gathered.
  const std::vector<S3DCollisionEntry*>& Gather(const std::string& children) {
    composition = Load(children);
    EXPECT_EQ(scene.GetRootSpace().AddChildSpace(composition), 0);
    scene.CollisionStep();
    return scene.GetStaticCollision().GetEntries();
  }
  void TearDown() override {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition);
    }
  }
};

TEST_F(Markers, NewMarkerIsACollidingBoneColliderSphere) {
  Mk marker;
  EXPECT_EQ(Utf8(marker.GetCommandParameter(Mk::rowMarkerType)), "bone_collider");
  EXPECT_EQ(Utf8(marker.GetCommandParameter(Mk::rowShapeType)), "sphere");
  EXPECT_EQ(Utf8(marker.GetCommandParameter(17)), "static_item1");
  // With no class set, the marker is still registered under class 0, as the default sphere in
  // RegistersItsShapeWithItsClass shows.
  EXPECT_EQ(marker.GetIntegerParameter(Mk::rowColliderClass), -1);
  EXPECT_EQ(marker.GetScalarParameter(Mk::rowRadius), 1.0);
  EXPECT_EQ(marker.GetScalarParameter(Mk::rowLength), 1.0);
  EXPECT_EQ(marker.GetVectorParameter(Mk::rowDirection).z, 1.0);
  EXPECT_NE(marker.m_flags & S3DScene::Item::flagCollide, 0u);
  EXPECT_EQ(marker.GetParameterAttributes(Mk::rowMarkerType), 0x101du);
  EXPECT_EQ(marker.GetParameterAttributes(Mk::rowDirection), 0x1002u);
  EXPECT_EQ(marker.GetParameterAttributes(Mk::rowLength), 0x1000u);
  EXPECT_EQ(Utf8(marker.GetCategoryName(1)), "マーカー");
  // Types set and clear the flag; names compare exactly.
  struct Row {
    const char16_t* text;
    const char* type;
    bool collides;
  };
  // One marker goes through all rows, so their order matters. An unknown or empty name keeps the
  // type before it: Collision leaves position, and the empty text leaves effector. The second
  // position clears the flag, so that collider has to set it again.
  const Row rows[] = {{u"position", "position", false}, {u"Collision", "position", false},
                      {u"effector", "effector", true},  {u"", "effector", true},
                      {u"position", "position", false}, {u"collider", "collider", true}};
  for (const Row& row : rows) {
    marker.SetCommandParameter(Mk::rowMarkerType, row.text);
    EXPECT_EQ(Utf8(marker.GetCommandParameter(Mk::rowMarkerType)), row.type);
    EXPECT_EQ((marker.m_flags & S3DScene::Item::flagCollide) != 0, row.collides);
  }
  // The capital letter makes this an unknown shape, so sphere stays.
  marker.SetCommandParameter(Mk::rowShapeType, u"Tube");
  EXPECT_EQ(Utf8(marker.GetCommandParameter(Mk::rowShapeType)), "sphere");
  marker.SetCommandParameter(Mk::rowShapeType, u"tube");
  EXPECT_EQ(Utf8(marker.GetCommandParameter(Mk::rowShapeType)), "tube");
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(marker.GetParameterEnumeration(Mk::rowMarkerType, names));
  // The second call adds to the same list without clearing it. That is why effector, a marker
  // type, stands at index 4 and tube, a shape, at 7 of 8.
  ASSERT_TRUE(marker.GetParameterEnumeration(Mk::rowShapeType, names));
  ASSERT_EQ(names.GetLength(), 8u);
  EXPECT_EQ(Utf8(names[4]->GetString()), "effector");
  EXPECT_EQ(Utf8(names[7]->GetString()), "tube");
}

// A sphere needs only a radius, a cube neither radius nor direction nor length, and a tube all
// three. A position marker writes no shape but keeps direction and radius.
TEST_F(Markers, WritesTheRowsItsShapeUses) {
  struct Row {
    std::string parameters;
    bool shape, direction, radius, length;
  };
  const Row rows[] = {
      {"", true, false, true, false},
      {"<shape_type value='cube'/>", true, false, false, false},
      {"<shape_type value='tube'/>", true, true, true, true},
      {"<marker_type value='position'/>", false, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parameters);
    Composition* c = Load("<marker id='m'>" + row.parameters + "</marker>");
    const std::string text = Written(*c->FindItem(u"m"));
    // Comparing found with expected checks both ways: a needed row must be there and an unused one
    // must not.
    EXPECT_EQ(text.find("<shape_type") != std::string::npos, row.shape) << text;
    EXPECT_EQ(text.find("<direction") != std::string::npos, row.direction);
    EXPECT_EQ(text.find("<marker_radius") != std::string::npos, row.radius);
    EXPECT_EQ(text.find("<marker_length") != std::string::npos, row.length);
    // From here on the rows do not depend on the shape: type, class and position are written in
    // all four cases, transparency in none.
    EXPECT_NE(text.find("<marker_type"), std::string::npos);
    EXPECT_NE(text.find("<collider_class"), std::string::npos);
    EXPECT_EQ(text.find("<transparency"), std::string::npos);
    EXPECT_NE(text.find("<position"), std::string::npos);
  }
}

TEST_F(Markers, RegistersItsShapeWithItsClass) {
  const auto& entries = Gather(
      "<space id='s'><position value='5 2 -1'/><children>"
      "<marker id='a'><marker_radius value='0.5'/></marker>"
      "<marker id='b'><shape_type value='cube'/><collider_class value='3'/></marker>"
      "<marker id='c'><shape_type value='tube'/><direction value='0 0 0'/><marker_radius value='0.2'/></marker>"
      "<marker id='d'><shape_type value='tube'/><direction value='0 3 4'/><marker_length value='2'/>"
      "<collider_class value='35'/></marker>"
      "<marker id='e'><marker_type value='position'/></marker>"
      "</children></space>");
  // Five markers give four entries, because e is of type position and does not collide. The
  // entries follow document order, which the indices below rely on.
  ASSERT_EQ(entries.size(), 4u);
  // Class n is bit 22 + n, with n taken modulo 32: class 3 is bit 25, and 35 - 32 = 3 gives the
  // same bit.
  const uint64_t classZero = uint64_t{1} << 22;
  const S3DCollisionEntry& sphere = *entries[0];
  EXPECT_EQ(sphere.kind, ZorvikGL::collisionSphere);
  EXPECT_EQ(sphere.localSphere[3], 0.5f);
  // The marker has no position of its own, so this is the x of the space around it.
  EXPECT_EQ(sphere.position[0], 5.0);
  EXPECT_EQ(sphere.mask, classZero);
  EXPECT_EQ(entries[1]->kind, ZorvikGL::collisionBox);
  EXPECT_EQ(entries[1]->mask, uint64_t{1} << 25);
  // A tube of direction 0 runs from the origin to the origin; class 35 is
  // class 3.
  EXPECT_EQ(entries[2]->kind, ZorvikGL::collisionSegmentStrip);
  EXPECT_EQ(entries[2]->mask, classZero);
  EXPECT_EQ(entries[3]->mask, uint64_t{1} << 25);
  // The marker found by a contact where it stands in the scene.
  ZorvikGL::S3DCollisionQuery query;
  query.excludeMask = uint64_t{1} << 25;  // not the cube and the long tube
  // The sphere's top is at y = 2 + 0.5 = 2.5. The probe's centre is at 2.55 with radius 0.1, so it
  // overlaps by 0.05. The zero-length tube of radius 0.2 is still in the query but ends at 2.2,
  // too low to be hit.
  EXPECT_TRUE(scene.FindContact(S3DVector{5.0, 2.0 + 0.55, -1.0}, 0.1f, query));
  EXPECT_NEAR(query.worldPoint[1], 2.5, 1e-5);
  EXPECT_EQ(query.hitEntry, entries[0]);
  ZorvikGL::S3DCollisionQuery along;
  along.excludeMask = classZero;  // only the class-3 shapes remain
  // The direction 0 3 4 has length 5, so a tube of length 2 ends at 2 * 3 / 5 = 1.2 in y and 2 * 4
  // / 5 = 1.6 in z from the space's position. The probe sits on that end.
  EXPECT_TRUE(scene.FindContact(S3DVector{5.0, 2.0 + 1.2, -1.0 + 1.6}, 0.05f, along));  // on the tube's axis
  EXPECT_EQ(along.hitEntry, entries[3]);
}

// A bone in a frame turned and moved far from the origin swings against a
// sphere marker placed beside its tip's path: the tip never enters it.
TEST_F(Markers, BoneSwingsAgainstAMarkerFarFromTheOrigin) {
  const std::string bone = BoneElement(
      "b",
      "<position value='0.5 0 0'/><enable_physics value='true'/><pose_weight value='0'/>"
      "<collision_radius value='0.05'/>");
  Gather("<space id='s'><position value='5 2 -1'/><rotation value='0 0 -1 0 1 0 1 0 0'/><children>"
         "<marker id='ball'><position value='0.8 0 0.954'/><marker_radius value='0.1'/></marker>" +
         bone + "</children></space>");
  S3DBoneSerializer* b = Bone(composition, u"b");
  ASSERT_NE(b, nullptr);
  // This first update must come before the tip is set, because it fills the state from the handle
  // and would overwrite the tip.
  b->Update(&scene, 16);  // the state starts at the handle
  // The length stays 1, as 0.36 + 0.64 = 1, so the bone is turned and not stretched.
  b->GetPhysicsState().tip = {0.6, 0.0, 0.8};
  S3DMatrix frame;
  S3DVector origin;
  // The qualified call takes the Space version and skips any override in the bone. It gives the
  // frame that the bone and the marker share.
  b->S3DScene::Space::GetParentTransformation(&frame, &origin);
  // The marker's position 0.8 0 0.954 carried into the scene, with the y terms left out as they
  // are 0. Seen from the bone at x = 0.5 it is at 0.3 0 0.954, about 1 away, so it stands in the
  // way of a tip swinging from 0.6 0 0.8 towards the z axis.
  const S3DVector centre{origin.x + frame.m13 * 0.954 + frame.m11 * 0.8, origin.y + frame.m23 * 0.954 + frame.m21 * 0.8,
                         origin.z + frame.m33 * 0.954 + frame.m31 * 0.8};
  bool touched = false;
  for (int k = 0; k < 60; ++k) {
    b->Update(&scene, 16);
    const S3DVector& t = b->GetPhysicsState().tip;
    // The tip is relative to the bone, so its x position of 0.5 is added before the frame's
    // rotation is applied.
    S3DVector inFrame{t.x + 0.5, t.y, t.z}, seen;
    frame.TransformVector(seen, inFrame);
    const double dx = seen.x + origin.x - centre.x, dy = seen.y + origin.y - centre.y,
                 dz = seen.z + origin.z - centre.z;
    // The limit is the marker's own radius, without the bone's 0.05.
    EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1) << "step " << k;
    // The countdown may be back at 0 by the last step, so a non-zero value at any step is
    // remembered.
    touched = touched || b->GetPhysicsState().countdown != 0;
  }
  // Without this, a bone that never came near the marker would pass the distance check.
  EXPECT_TRUE(touched);
}

}  // namespace
