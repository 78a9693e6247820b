// The "bullet_drawer" controller: the point on the trail, frames, colours
// and sizes handed to a plain target, orientations and trails handed to an
// instance target, the two turning rules, and its parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bullet_test_support.h"

namespace {

using namespace BulletTest;
using D = ZorvikGL::S3DBulletDrawController;

// Drives a bullet drawer built from parsed XML through the pool's draw pass and checks what a
// recording target was handed. Make builds a composition and aims target, item and drawer at its
// objects, Spawn puts a bullet with a known trail into the item's pool, and Draw runs one pass and
// returns the newest record. Make has to come first, because the other two work through item and
// target. Expected values are worked out by hand from the trail (k, 10k, 0).
struct BulletDrawer : ::testing::Test {
  EngineScope engine;
  BulletComposer document;
  // Owns the objects the raw pointers below refer to. Standing after engine and document, it is
  // destroyed before them. Earlier compositions stay alive when a test calls Make again, while the
  // pointers follow the newest one.
  std::vector<std::unique_ptr<Composition>> compositions;
  ParticleTargetItem* target = nullptr;
  S3DBulletItemSerializer* item = nullptr;
  D* drawer = nullptr;

  // A target "t" and a bullet item "b" of trail capacity 4 with a drawer
  // "d" that has the given parameters.
  void Make(const std::string& parameters, const std::string& targetParameters = "") {
    compositions.emplace_back(document.Instantiate(CompositionWith(
        "<particle_target id='t'>" + targetParameters +
        "</particle_target><bullet id='b'><max_track_count value='4'/><controllers>"
        "<bullet_drawer id='d'><render_target value='t'/>" +
        parameters + "</bullet_drawer></controllers></bullet>")));
    ASSERT_NE(compositions.back(), nullptr);
    target = vkl_cast<ParticleTargetItem>(compositions.back()->FindItem(u"t"));
    item = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b"));
    ASSERT_NE(item, nullptr);
    drawer = vkl_cast<D>(item->GetControllerByID(u"d"));
    ASSERT_NE(drawer, nullptr);
    // The drawer gives back the render interface, so the item is converted to that base before
    // comparing; a base may lie at a different address than the whole object.
    ASSERT_EQ(drawer->GetRenderTarget(), static_cast<ZorvikGL::S3DParticleRenderTarget*>(target));
  }
  // A bullet at (100, 0, 0) with trail points k = (k, 10k, 0) for k up to
  // trailCount.
  Bullet* Spawn(uint32_t trailCount, float age = 0.0f, uint32_t opacity = 255, float thickness = 2.0f) {
    // The position is far from trail point 0 at (0, 0, 0), so drawing the bullet itself cannot be
    // mistaken for drawing the head of its trail.
    Bullet* b = item->GetPool().SpawnBullet({100, 0, 0}, {0, 0, 1}, thickness, nullptr);
    EXPECT_NE(b, nullptr);
    b->trailCount = trailCount;
    // Writes trailCount + 1 points, because point 0 comes on top of the count: Spawn(3) fills 0 to
    // 3, and Spawn(4) fills five points at the capacity of 4.
    for (uint32_t k = 0; k <= trailCount; ++k) {
      b->Trail()[k] = {double(k), 10.0 * k, 0.0};
    }
    b->age = age;
    b->opacity = opacity;
    return b;
  }
  const Handed& Draw() {
    const size_t before = target->handed.size();
    // Null goes in here, so the expected orientations are those of a draw without a camera.
    item->GetPool().DrawBullets(nullptr);
    // Exactly one record per pass is required, so tests that expect nothing to be handed call
    // DrawBullets themselves. The returned reference points into target->handed, to which the next
    // Draw appends; finish reading it before drawing again.
    EXPECT_EQ(target->handed.size(), before + 1);
    return target->handed.back();
  }
};

// The tolerance is absolute and far below the spacing of the trail points, 1 in x and 10 in y, so
// a wrongly chosen point fails. The text names the table row in the message.
void ExpectPoint(const S3DParticleVector& p, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-4) << what;
  EXPECT_NEAR(p.y, y, 1e-4) << what;
  EXPECT_NEAR(p.z, z, 1e-4) << what;
}

// Reads the matrix as consecutive floats from m11, four to a row, so row 1 column 2 is e[6]. The
// fourth column must be exactly 0; the fourth row is not looked at.
void ExpectRows(const S3DFloatMatrix& m, const float (&rows)[3][3], const std::string& what) {
  const float* e = &m.m11;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(e[r * 4 + c], rows[r][c], 1e-5) << what << " row " << r << " column " << c;
    }
    EXPECT_EQ(e[r * 4 + 3], 0.0f) << what;
  }
}

TEST_F(BulletDrawer, ThePointOnTheTrail) {
  struct Case {
    double position;
    double x, y;
    const char* what;
  };
  // Positions up to 0 select the bullet itself, and 0.00001 must already read the trail, near 0
  // and not at 100. 1.5 lies halfway between (1, 10) and (2, 20), which gives (1.5, 15). 1e12 does
  // not fit a 32-bit index, so it checks that the limit to the last point holds for huge values
  // too.
  const Case cases[] = {
      {0.0, 100, 0, "0 draws the bullet's own position"},
      {-3.0, 100, 0, "a negative position draws the bullet's position"},
      {0.00001, 0.00001, 0.0001, "0.00001 interpolates from trail point 0"},
      {1.5, 1.5, 15, "between trail points 1 and 2"},
      {3.0, 3, 30, "the last trail point itself"},
      {3.75, 3, 30, "past the trail count: the last point"},
      {1e12, 3, 30, "far past the trail"},
  };
  Make("");
  Spawn(3);
  for (const Case& c : cases) {
    drawer->SetScalarParameter(D::rowRenderPosition, c.position);
    const Handed& h = Draw();
    // A plain target gets one position per bullet, however long the trail is.
    ASSERT_EQ(h.positions.size(), 1u) << c.what;
    ExpectPoint(h.positions[0], c.x, c.y, 0, c.what);
  }
}

TEST_F(BulletDrawer, FramesColoursAndSizes) {
  Make("<render_zoom value='1.5'/>");
  Pool& pool = item->GetPool();
  Spawn(1, 0.6f, 300, 2.0f);
  Spawn(1, 1.9f, 128, 4.0f);
  Bullet* stopped = Spawn(1);
  // The bullet stays in the pool's array with only its state changed, so the two frames expected
  // below show that the draw pass skips it.
  stopped->state |= Pool::stateStopped;
  const Handed& plain = Draw();
  EXPECT_FALSE(plain.instances);
  ASSERT_EQ(plain.frames.size(), 2u) << "a stopped bullet is not drawn";
  EXPECT_EQ(plain.frames, (std::vector<int32_t>{0, 0})) << "a target without animation shows frame 0";
  // Opacity lands in the top byte and the other three stay at FF: 300 is limited to 255 and gives
  // FF, 128 gives 80.
  EXPECT_EQ(plain.colours[0].rgbMul, 0xFFFFFFFFu) << "opacity above 255 is drawn with 255";
  EXPECT_EQ(plain.colours[1].rgbMul, 0x80FFFFFFu) << "opacity 128 tints the particle";
  EXPECT_EQ(plain.colours[1].rgbAdd, 0u);
  // 1.5 × 2 = 3 for the first bullet and 1.5 × 4 = 6 for the second.
  EXPECT_FLOAT_EQ(plain.sizes[0], 3.0f) << "zoom × thickness";
  EXPECT_FLOAT_EQ(plain.sizes[1], 6.0f);
  EXPECT_TRUE(plain.orientations.empty());

  // An animation of 8 frames over 2 s: 0.6 s gives round(2.4) = 2; 1.9 s
  // gives round(7.6) = 8, which wraps to 0. A frame count of 0 counts as 1.
  target->animated = true;
  target->duration = 2.0;
  target->frameCount = 8;
  EXPECT_EQ(Draw().frames, (std::vector<int32_t>{2, 0}));
  // With one frame, 1.9 s gives round(0.95) = 1, which wraps to 0 just as 0.6 s rounds to 0.
  target->frameCount = 0;
  EXPECT_EQ(Draw().frames, (std::vector<int32_t>{0, 0}));
  // Back to 8 frames, so that the zero duration alone accounts for the result.
  target->frameCount = 8;
  target->duration = 0.0;
  EXPECT_EQ(Draw().frames, (std::vector<int32_t>{0, 0})) << "a zero duration gives frame 0";

  // Without bullets, or once every bullet is stopped, nothing is handed.
  for (Bullet* b : {pool.GetBullets()[0], pool.GetBullets()[1]}) {
    // The third bullet was stopped earlier, so these two complete the set. The OR leaves the other
    // state bits as they are.
    b->state |= Pool::stateStopped;
  }
  const size_t before = target->handed.size();
  pool.DrawBullets(nullptr);
  EXPECT_EQ(target->handed.size(), before);
}

TEST_F(BulletDrawer, InstancesCarryTheirTrailAndOrientation) {
  // The third column of each expected matrix is where the local direction (0, 0, 1) ends up: (1,
  // 0, 0) for the velocity row, (0, 1, 0) for the reference direction, (0, 0, −1) with rotation
  // off.
  struct Case {
    const char* parameters;
    // The spin angle is speed times age, so 90 at 1 s is a quarter turn. The row for axis w has an
    // age of 3 s and must still give the identity.
    float age;
    float rows[3][3];
    const char* what;
  };
  // Zoom 2 and thickness 0.5 cancel, so the rows are the turns alone.
  const Case cases[] = {
      {"", 0.0f, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, "rotation off and no camera: faces (0, 0, −1)"},
      {"<enable_rot value='true'/>", 3.0f, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "axis w: only the turn to (0, 0, 1)"},
      {"<enable_rot value='true'/><rot_for_dir value='true'/>", 0.0f, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
       "turned toward the velocity (1, 0, 0)"},
      {"<enable_rot value='true'/><rot_axis value='z'/><rot_speed value='90'/>", 1.0f,
       {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, "90 degrees about z"},
      {"<enable_rot value='true'/><rot_axis value='x'/><rot_speed value='90'/>", 1.0f,
       {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, "90 degrees about x"},
      {"<enable_rot value='true'/><rot_axis value='y'/><rot_speed value='90'/>", 1.0f,
       {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, "90 degrees about y"},
      {"<enable_rot value='true'/><rot_for_angle value='0 1 0'/>", 0.0f, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
       "turned toward the reference direction (0, 1, 0)"},
  };
  for (const Case& c : cases) {
    Make(std::string("<render_zoom value='2'/><render_position value='1'/>") + c.parameters);
    // Make replaced the target in this round, so the switch has to be set again after it and
    // before the draw.
    target->instanceTarget = true;
    Bullet* b = Spawn(3, c.age, 255, 0.5f);
    // The velocity is the same for all rows, but only rot_for_dir may turn toward it. The row
    // about y reaches the same matrix by its spin.
    b->velocity = {1, 0, 0};
    const Handed& h = Draw();
    ASSERT_TRUE(h.instances) << c.what;
    ASSERT_EQ(h.entries.size(), 1u);
    ExpectRows(h.matrices[0], c.rows, c.what);
    // Draw position 1 of a 3-point trail: trail points 1, 2 and 3.
    EXPECT_EQ(h.entries[0].nFirst, 0u);
    EXPECT_EQ(h.entries[0].nCount, 3u) << c.what;
    EXPECT_EQ(h.entries[0].nSerial, 0u);
    for (uint32_t k = 0; k < 3; ++k) {
      ExpectPoint(h.positions[k], k + 1, 10.0 * (k + 1), 0, c.what);
    }
  }
}

// The three bullets share one flat position array. Their point counts differ, so an entry with a
// wrong offset would show.
TEST_F(BulletDrawer, InstanceEntriesFollowOneAnother) {
  Make("<render_position value='2.5'/>");
  target->instanceTarget = true;
  Spawn(3);
  Spawn(0);
  Spawn(4);
  const Handed& h = Draw();
  ASSERT_EQ(h.entries.size(), 3u);
  // 2.5 on a 3-point trail: the point and trail point 3; on an empty trail
  // the last point alone; on a 4-point trail the point and points 3 and 4.
  EXPECT_EQ(h.entries[0].nFirst, 0u);
  EXPECT_EQ(h.entries[0].nCount, 2u);
  // Each start is the sum of the counts before it: 0, then 2, then 2 + 1 = 3. That makes six
  // positions, and index 5 is the last.
  EXPECT_EQ(h.entries[1].nFirst, 2u);
  EXPECT_EQ(h.entries[1].nCount, 1u);
  EXPECT_EQ(h.entries[2].nFirst, 3u);
  EXPECT_EQ(h.entries[2].nCount, 3u);
  ExpectPoint(h.positions[0], 2.5, 25, 0, "interpolated");
  ExpectPoint(h.positions[1], 3, 30, 0, "trail point 3");
  // The empty trail yields its point 0 at the origin, not the bullet's own position (100, 0, 0),
  // because the draw position 2.5 is above 0.
  ExpectPoint(h.positions[2], 0, 0, 0, "an empty trail draws its only point");
  ExpectPoint(h.positions[5], 4, 40, 0, "trail point 4");
}

TEST_F(BulletDrawer, AMovedTargetSeesTheSamePicture) {
  // The target sits at (10, 0, 0) turned 90 degrees about z: scene point
  // (x, y) is (y, 10 − x) in its space, for the point and the trail behind.
  Make("<render_position value='1'/>", "<position value='10 0 0'/><rotation value='0 -1 0 1 0 0 0 0 1'/>");
  target->instanceTarget = true;
  Spawn(2);
  const Handed& h = Draw();
  ASSERT_EQ(h.entries.size(), 1u);
  ASSERT_EQ(h.entries[0].nCount, 2u);
  // Trail point 1 is (1, 10) and becomes (10, 10 − 1) = (10, 9); point 2 is (2, 20) and becomes
  // (20, 8).
  ExpectPoint(h.positions[0], 10, 9, 0, "the drawn point");
  ExpectPoint(h.positions[1], 20, 8, 0, "the trail point behind it");
}

TEST_F(BulletDrawer, Parameters) {
  Make("<rot_axis value='y'/><render_zoom value='3'/><rot_for_angle value='1 0 0'/><rot_speed value='45'/>");
  EXPECT_EQ(Utf8(drawer->GetTag()), "bullet_drawer");
  EXPECT_EQ(drawer->GetParameterCount(), 8u);
  EXPECT_EQ(Utf8(drawer->GetParameterID(D::rowRotationAxis)), "rot_axis");
  EXPECT_EQ(Utf8(drawer->GetCommandParameter(D::rowRotationAxis)), "y");
  // An unknown axis name is ignored and leaves the previous axis in force.
  drawer->SetCommandParameter(D::rowRotationAxis, u"Z");
  EXPECT_EQ(Utf8(drawer->GetCommandParameter(D::rowRotationAxis)), "y") << "matched case-sensitively";
  drawer->SetCommandParameter(D::rowRotationAxis, u"z");
  EXPECT_EQ(Utf8(drawer->GetCommandParameter(D::rowRotationAxis)), "z");
  EXPECT_DOUBLE_EQ(drawer->GetScalarParameter(D::rowRenderZoom), 3.0);
  EXPECT_DOUBLE_EQ(drawer->GetScalarParameter(D::rowRotationSpeed), 45.0);
  EXPECT_DOUBLE_EQ(drawer->GetVectorParameter(D::rowReferenceDirection).x, 1.0);
  double low = 5, high = 5;
  EXPECT_FALSE(drawer->GetParameterRange(D::rowRenderPosition, low, high)) << "no slider";
  SSystem::SObjectArray<SSystem::SString> axes, targets;
  ASSERT_TRUE(drawer->GetParameterEnumeration(D::rowRotationAxis, axes));
  ASSERT_EQ(axes.GetLength(), 4u);
  EXPECT_EQ(Utf8(axes[3]->GetString()), "w");
  ASSERT_TRUE(drawer->GetParameterEnumeration(D::rowRenderTarget, targets));
  // The composition holds both t and b, so a single entry shows that the list is filtered.
  ASSERT_EQ(targets.GetLength(), 1u) << "only the items that draw for others";
  EXPECT_EQ(Utf8(targets[0]->GetString()), "t");

  // A path that names no render target clears the reference and is
  // reported by the reference pass; an empty one resolves.
  drawer->SetCommandParameter(D::rowRenderTarget, u"b");
  EXPECT_EQ(drawer->GetRenderTarget(), nullptr) << "the bullet item draws for nobody";
  Composition* c = compositions.back().get();
  // The bit comes back set for the path b and clear for the empty path. The drawer therefore has
  // to remember a path it could not bind, and not just a null target.
  EXPECT_EQ(drawer->ResolveReferences(c, item, 0x2) & 0x2, 0x2u);
  drawer->SetCommandParameter(D::rowRenderTarget, u"");
  EXPECT_EQ(drawer->ResolveReferences(c, item, 0x2) & 0x2, 0u);
  // Bound again before writing, because the copy read back below is expected to have a target.
  drawer->SetCommandParameter(D::rowRenderTarget, u"t");
  EXPECT_NE(drawer->GetRenderTarget(), nullptr);

  // What is written reads back the same.
  const std::string text = Written(*item);
  // The written text covers the bullet item alone, so a new target t is placed beside it for the
  // path to resolve.
  compositions.emplace_back(document.Instantiate(CompositionWith("<particle_target id='t'/>" + text)));
  auto* again = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b"));
  ASSERT_NE(again, nullptr) << text;
  auto* read = vkl_cast<D>(again->GetControllerByID(u"d"));
  ASSERT_NE(read, nullptr) << text;
  EXPECT_EQ(Utf8(read->GetCommandParameter(D::rowRotationAxis)), "z") << text;
  EXPECT_DOUBLE_EQ(read->GetScalarParameter(D::rowRotationSpeed), 45.0);
  EXPECT_NE(read->GetRenderTarget(), nullptr) << text;
}

TEST_F(BulletDrawer, ADisabledOrUnboundDrawerDrawsNothing) {
  Make("");
  Pool& pool = item->GetPool();
  Spawn(1);
  pool.DrawBullets(nullptr);
  EXPECT_EQ(target->handed.size(), 1u);
  drawer->SetFlags(drawer->GetFlags() | Controller::flagDisabled);
  pool.DrawBullets(nullptr);
  EXPECT_EQ(target->handed.size(), 1u) << "disabled";
  // The drawer is enabled again first, so that the lost target alone explains why the count stays
  // at 1.
  drawer->SetFlags(drawer->GetFlags() & ~Controller::flagDisabled);
  drawer->SetCommandParameter(D::rowRenderTarget, u"nowhere");
  pool.DrawBullets(nullptr);
  EXPECT_EQ(target->handed.size(), 1u) << "no target";
}

TEST(BulletEffectTags, TheManagerCreatesTheControllersByTag) {
  // Declared before the manager so that the engine is set up first and torn down last.
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  struct Case {
    const char16_t* tag;
    const VKLRuntimeClass* kind;
  };
  const Case cases[] = {{u"bullet_drawer", &D::m_RuntimeClass},
                        {u"bullet_particle", &ZorvikGL::S3DBulletParticleController::m_RuntimeClass}};
  for (const Case& c : cases) {
    // The caller owns the controller it gets, so each one is released at the end of its round.
    std::unique_ptr<Controller> made(manager.CreateController(c.tag));
    ASSERT_NE(made, nullptr) << Utf8(c.tag);
    EXPECT_TRUE(made->IsKindOf(c.kind)) << Utf8(c.tag);
    EXPECT_TRUE(made->IsKindOf(&Pool::BulletController::m_RuntimeClass));
    EXPECT_EQ(Utf8(made->GetTag()), Utf8(c.tag));
  }
}

}  // namespace
