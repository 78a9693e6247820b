// The "bullet_subcomp" controller: launch and hit instances placed at the
// bullet in their item's space, warheads riding on their bullets and
// leaving with them, drops at their interval with the draws of the
// controller's own generator, finished effects removed, the lists held to
// the item's cap, items that yield no instance, and the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bullet_test_support.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"

namespace {

using namespace BulletTest;
using B = ZorvikGL::S3DBulletSubCompositionController;
using ZorvikGL::S3DSubCompositionSerializer;

// The draws of a generator started at seed 1: seed × 251 + 9685387, the
// seed as a signed 32-bit value × 2^−31.
std::vector<double> Draws(int n) {
  std::vector<double> out;
  uint32_t seed = 1;
  for (int i = 0; i < n; ++i) {
    // The unsigned product wraps modulo 2^32. The first step gives 1 × 251 + 9685387 = 9685638,
    // about 0.00451 after scaling. The cast makes states from 2^31 up negative, so each draw lies
    // in [−1, 1).
    seed = seed * 251u + 9685387u;
    out.push_back(double(int32_t(seed)) * (1.0 / 2147483648.0));
  }
  return out;
}

// The members are destroyed in reverse order, so the host composition goes before the document and
// the engine. The item and controller pointers are borrowed from the host and are replaced by each
// Make. A pointer a test got from Sub() before a second Make must be fetched again.
struct BulletSubComp : ::testing::Test {
  EngineScope engine;
  BulletComposer document;
  std::unique_ptr<Composition> host;
  S3DBulletItemSerializer* item = nullptr;
  B* controller = nullptr;

  // A host composition with the items "fire" (moved to (10, 0, 0)),
  // "hit", "warhead" and "drops" showing "boom" (frames at 60 a second),
  // "empty" showing nothing, and a bullet item "b" whose controller "c"
  // has the given parameters.
  void Make(const std::string& parameters, uint64_t boomFrames = 600) {
    // The extra text is used only by "fire", which gets its position there. The other items stay
    // at the origin, where scene and item coordinates agree.
    auto sub = [](const std::string& id, const std::string& ref, const std::string& extra = "") {
      return "<sub_composition id='" + id + "'><ref_composition value='" + ref +
             "'/><comp_visible value='false'/>" + extra + "</sub_composition>";
    };
    const std::string hostText =
        "<composition id='host'><space><children>" + sub("fire", "boom", "<position value='10 0 0'/>") +
        sub("hit", "boom") + sub("warhead", "boom") + sub("drops", "boom") +
        "<sub_composition id='empty'/><bullet id='b'><controllers><bullet_subcomp id='c'>" + parameters +
        "</bullet_subcomp></controllers></bullet></children></space></composition>";
    // At 60 frames a second the default of 600 frames lasts ten seconds, and a test that passes 6
    // gets effects that end after 0.1 s.
    const std::string boomText = "<composition id='boom' total_frames='" + std::to_string(boomFrames) +
                                 "' frames_per_sec='60' frame_scale='1'><space><children/></space></composition>";
    std::unique_ptr<SSystem::SXMLDocument> parsed =
        ParseXML("<scene><compositions>" + hostText + boomText + "</compositions></scene>");
    ASSERT_EQ(document.ReadDocument(*FirstElement(*parsed), u"."), 0);
    // The new composition is created before reset deletes the one of an earlier Make, and the
    // pointers below are then looked up in the new one.
    host.reset(document.CreateComposition(document.S3DSceneComposer::FindComposition(u"host", true), nullptr, false));
    ASSERT_NE(host, nullptr);
    item = vkl_cast<S3DBulletItemSerializer>(host->FindItem(u"b"));
    ASSERT_NE(item, nullptr);
    controller = vkl_cast<B>(item->GetControllerByID(u"c"));
    ASSERT_NE(controller, nullptr);
  }
  S3DSubCompositionSerializer* Sub(const char16_t* id) {
    return vkl_cast<S3DSubCompositionSerializer>(host->FindItem(id));
  }
  // Placements reach an instance when its item next walks them.
  void Settle() {
    // "empty" is left out because it shows no composition and so has no instance to place. Sub()
    // is used without a check, so Make must have run first.
    for (const char16_t* id : {u"fire", u"hit", u"warhead", u"drops"}) {
      Sub(id)->ApplyPlacements();
    }
  }
  // Settles first, as otherwise the position read could be one from before the last placement.
  S3DVector PositionOf(Composition* instance) {
    Settle();
    S3DVector p;
    return instance->GetLocalPosition(p);
  }
  S3DMatrix MatrixOf(Composition* instance) {
    Settle();
    S3DMatrix m;
    return instance->GetLocalMatrix(m);
  }
  Bullet* Launch(const S3DVector& position, const S3DVector& velocity, float thickness = 1.0f) {
    // Spawning through the pool also tells the controller, so launch effects and warheads exist as
    // soon as this returns. A test that needs a bullet without that notice takes NewBullet
    // instead.
    Bullet* b = item->GetPool().SpawnBullet(position, velocity, thickness, nullptr);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Steps the pool, which calls the controller. The playback of the effect instances does not
  // advance here; a test that wants an effect to end updates the sub-composition item itself.
  void Update(float seconds) {
    S3DMatrix identity;
    identity.SetIdentity();
    item->GetPool().UpdateBullets(nullptr, identity, {0, 0, 0}, seconds);
  }
};

void ExpectVector(const S3DVector& v, double x, double y, double z, const std::string& what) {
  // Bullets keep their positions in doubles stepped by 32-bit times.
  EXPECT_NEAR(v.x, x, 1e-6) << what;
  EXPECT_NEAR(v.y, y, 1e-6) << what;
  EXPECT_NEAR(v.z, z, 1e-6) << what;
}


TEST_F(BulletSubComp, LaunchInstancesSitAtTheBulletInTheirItemsSpace) {
  Make("<fire_effect_subcomp value='fire'/><fire_effect_matrix value='identity'/>"
       "<fire_effect_size value='1 2 3'/><bullet_subcomp value='warhead'/>");
  // "fire" stands at (10, 0, 0), so an instance placed in scene coordinates without going through
  // the item's space would show x = 12 instead of 2.
  S3DSubCompositionSerializer* fire = Sub(u"fire");
  S3DSubCompositionSerializer* warhead = Sub(u"warhead");
  ASSERT_NE(fire, nullptr);
  ASSERT_EQ(controller->GetItem(B::groupFire), fire);
  Bullet* b = Launch({12, 3, 4}, {0, 0, 5}, 2.0f);
  ASSERT_EQ(fire->GetDynamicCount(), 1u);
  Composition* flash = fire->GetDynamicInstance(0);
  ExpectVector(PositionOf(flash), 2, 3, 4, "the bullet seen from the item at (10, 0, 0)");
  const S3DMatrix m = MatrixOf(flash);
  EXPECT_DOUBLE_EQ(m.m11, 2.0) << "identity scaled by thickness 2 × size";
  EXPECT_DOUBLE_EQ(m.m22, 4.0);
  EXPECT_DOUBLE_EQ(m.m33, 6.0);
  EXPECT_DOUBLE_EQ(m.m12, 0.0);
  EXPECT_EQ(controller->GetListedCount(B::groupFire), 1u);

  B::Container* container = B::FindContainer(b);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(warhead->GetDynamicCount(), 1u);
  // The container attached to the bullet names both the instance and the item it came from. The
  // cast below makes both sides of the comparison the same base pointer type.
  EXPECT_EQ(container->GetInstance(), warhead->GetDynamicInstance(0));
  EXPECT_EQ(container->GetItem(), static_cast<ItemSerializer*>(warhead));
}

// No matrix kind is given, so this also holds "direction" as the default for launch effects.
// Thickness and size are left at values that scale by 1, which lets the matrix be compared with a
// pure rotation.
TEST_F(BulletSubComp, DirectionTurnsTheInstanceToTheVelocity) {
  struct Case {
    S3DVector velocity;
    const char* what;
  };
  // The velocities are not all of unit length, so speed leaking into the matrix as a scale would
  // show. The straight-down case is parallel to the y axis, where a cross product with that axis
  // gives no direction.
  const Case cases[] = {{{1, 0, 0}, "along x"}, {{0, 0, 3}, "along z"}, {{0, -2, 0}, "straight down"},
                        {{1, 1, 1}, "a diagonal"}};
  Make("<fire_effect_subcomp value='hit'/>");
  S3DSubCompositionSerializer* target = Sub(u"hit");
  for (const Case& c : cases) {
    Launch({0, 0, 0}, c.velocity);
    // A new instance is the last one in the item's list. No update runs in this loop, so nothing
    // is removed in between and count − 1 is the effect of this launch.
    Composition* instance = target->GetDynamicInstance(target->GetDynamicCount() - 1);
    S3DMatrix want;
    want.SetIdentity();
    want.RotateToDirection(c.velocity);
    const S3DMatrix got = MatrixOf(instance);
    // Walks the nine entries from m11 to m33 through one pointer, which relies on the matrix
    // storing them one after another, row by row.
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR((&got.m11)[k], (&want.m11)[k], 1e-12) << c.what;
    }
    S3DVector d = c.velocity;
    d.Normalize();
    ExpectVector({got.m31, got.m32, got.m33}, d.x, d.y, d.z, std::string(c.what) + ": the forward axis");
  }
}

TEST_F(BulletSubComp, HitsPlaceAtTheBulletNotTheReportedPoint) {
  Make("<hit_effect_subcomp value='hit'/><hit_effect_size value='2 2 2'/>");
  Bullet* b = Launch({1, 2, 3}, {0, 0, 1});
  // The reported point is far from the bullet at (1, 2, 3), so the two placements cannot be
  // confused. The hit is reported by a direct call, and no update has moved the bullet since its
  // launch.
  const float point[3] = {50, 50, 50}, normal[3] = {0, 1, 0};
  controller->OnBulletHit(&item->GetPool(), nullptr, nullptr, point, normal, b, 0);
  S3DSubCompositionSerializer* hit = Sub(u"hit");
  ASSERT_EQ(hit->GetDynamicCount(), 1u);
  ExpectVector(PositionOf(hit->GetDynamicInstance(0)), 1, 2, 3, "at the bullet");
  EXPECT_DOUBLE_EQ(MatrixOf(hit->GetDynamicInstance(0)).m11, 2.0) << "\"identity\" is the hit default";
  EXPECT_EQ(controller->GetListedCount(B::groupHit), 1u);
}

TEST_F(BulletSubComp, DropsFollowTheirInterval) {
  struct Case {
    const char* interval;
    float frame;
    int frames;
    std::vector<uint32_t> counts;  // drops after each update
    const char* what;
  };
  // The controller sees the bullet's age before the step, so update f comes at age f × frame. In
  // the first row ten updates cover ages 0 to 0.9, with drops due at 0, 0.2, 0.4, 0.6 and 0.8:
  // five. In the second, three drops are due by age 0.5, but the update makes only one, giving 2.
  const Case cases[] = {
      {"0.2", 0.1f, 10, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, "0.2 s at 0.1 s frames: at ages 0, 0.2, 0.4, …"},
      {"0.2", 0.5f, 4, {1, 2, 3, 4}, "long frames fall behind and catch up one per update"},
      {"0", 0.1f, 5, {1, 2, 3, 4, 5}, "an interval of 0 drops every update"},
  };
  for (const Case& c : cases) {
    Make(std::string("<drop_subcomp value='drops'/><drop_interval value='") + c.interval + "'/>");
    Bullet* b = Launch({0, 0, 0}, {0, 0, 1});
    // The longest row runs for 4 × 0.5 = 2 s, so with this life the bullet cannot end before its
    // last drop.
    b->life = 100.0f;
    S3DSubCompositionSerializer* drops = Sub(u"drops");
    ASSERT_NE(B::FindContainer(b), nullptr) << "the drop count rides on the bullet without a warhead";
    for (int f = 0; f < c.frames; ++f) {
      Update(c.frame);
      EXPECT_EQ(drops->GetDynamicCount(), c.counts[size_t(f)]) << c.what << ", update " << f;
    }
    // The next drop depends on this count, so it has to agree with the instances that were made.
    EXPECT_EQ(B::FindContainer(b)->m_nDropCount, c.counts.back()) << c.what;
  }
}

TEST_F(BulletSubComp, DropsAreScatteredByTheControllersOwnDraws) {
  // Identity orientation, thickness 1: the placed frame is the identity, so
  // the offset is (s3·kx, s2·ky, s1·kz) and the matrix Q × (1 + s10 × 0.5).
  Make("<drop_subcomp value='drops'/><drop_matrix value='identity'/><drop_rnd_pos value='1 2 3'/>"
       "<drop_rnd_zoom value='0.5'/><drop_rnd_angle2 value='0 0 90'/>");
  Launch({5, 0, 0}, {0, 0, 1});
  // One short update is enough: the first drop is due at age 0, and the controller places it
  // before the pool moves the bullet away from (5, 0, 0).
  Update(0.01f);
  S3DSubCompositionSerializer* drops = Sub(u"drops");
  ASSERT_EQ(drops->GetDynamicCount(), 1u);
  // The vector counts from 0, so s[0] is the draw called s1 above. A drop takes the offset from s1
  // to s3, the sixth angle from s9 and the zoom from s10. The draws between are used up even
  // though their angle ranges are not set; skipping them would shift the zoom.
  const std::vector<double> s = Draws(10);
  Composition* first = drops->GetDynamicInstance(0);
  ExpectVector(PositionOf(first), 5 + s[2] * 1, s[1] * 2, s[0] * 3, "the offset of the first drop");
  // A draw in [−1, 1) times 0.5 keeps the factor from 0.5 up to but not including 1.5.
  const double zoom = 1 + s[9] * 0.5;
  EXPECT_GE(zoom, 0.5);
  EXPECT_LT(zoom, 1.5);
  // Only θ6 = s9 × 90° turns: Q = Rz(θ6) scaled.
  const double theta = s[8] * 90.0 * 0.017453292519943295;
  const S3DMatrix m = MatrixOf(first);
  // A turn about z leaves the z axis alone, so m33 holds the bare zoom while the upper left
  // entries hold it times the cosine or sine.
  EXPECT_NEAR(m.m11, std::cos(theta) * zoom, 1e-12);
  EXPECT_NEAR(m.m12, -std::sin(theta) * zoom, 1e-12);
  EXPECT_NEAR(m.m21, std::sin(theta) * zoom, 1e-12);
  EXPECT_NEAR(m.m33, zoom, 1e-12);

  // Every controller starts at seed 1: a second one drops alike.
  Make("<drop_subcomp value='drops'/><drop_matrix value='identity'/><drop_rnd_pos value='1 2 3'/>"
       "<drop_rnd_zoom value='0.5'/><drop_rnd_angle2 value='0 0 90'/>");
  Launch({5, 0, 0}, {0, 0, 1});
  Update(0.01f);
  ExpectVector(PositionOf(Sub(u"drops")->GetDynamicInstance(0)), 5 + s[2] * 1, s[1] * 2, s[0] * 3, "run again");

  // The zoom stays within 0.5 … 1.5 over many drops.
  item->GetPool().GetBullets()[0]->life = 100.0f;
  for (int f = 0; f < 40; ++f) {
    Update(0.25f);
  }
  // The second Make replaced the host, so the item has to be looked up again. There is at most one
  // drop per update, so the 41 updates since then allow at most 41 drops.
  drops = Sub(u"drops");
  ASSERT_GT(drops->GetDynamicCount(), 30u);
  for (unsigned i = 0; i < drops->GetDynamicCount(); ++i) {
    const S3DMatrix q = MatrixOf(drops->GetDynamicInstance(i));
    // The length of the first column of a rotation times a uniform scale is the scale itself,
    // whichever way the drop is turned. The lower bound can be reached, hence its allowance for
    // rounding.
    const double scale = std::sqrt(q.m11 * q.m11 + q.m21 * q.m21 + q.m31 * q.m31);
    EXPECT_GE(scale, 0.5 - 1e-9) << i;
    EXPECT_LT(scale, 1.5) << i;
  }
}

TEST_F(BulletSubComp, AWarheadRidesOnItsBulletAndLeavesWithIt) {
  Make("<bullet_subcomp value='warhead'/><bullet_matrix value='identity'/><bullet_size value='3 3 3'/>");
  S3DSubCompositionSerializer* warhead = Sub(u"warhead");
  S3DScene scene;
  // The scene gets the host as a child space although the fixture owns it. The scene is a local
  // and ends before the fixture does, so the host is detached again on the last line of the test.
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(host.get()), 0);
  Bullet* b = Launch({0, 0, 0}, {0, 0, 10}, 0.5f);
  b->life = 0.25f;
  item->GetPool().m_fFadeOut = 0.1;
  Composition* rider = B::FindContainer(b)->GetInstance();
  ASSERT_NE(rider, nullptr);
  // The controllers hear the update before the pool steps the bullet.
  Update(0.1f);
  Update(0.1f);
  // The first update places the warhead at z = 0 and then moves the bullet by 10 × 0.1 = 1. The
  // second places it at z = 1 and moves the bullet on to 2, so the warhead trails by one step.
  ExpectVector(PositionOf(rider), 0, 0, 1, "placed again where the bullet went");
  EXPECT_DOUBLE_EQ(MatrixOf(rider).m22, 1.5) << "size × thickness";
  EXPECT_EQ(warhead->GetDynamicCount(), 1u);
  // The bullet has age 0.2 here, and three more updates bring it to 0.5, beyond its life of 0.25
  // even with the fade-out of 0.1 added. The conditions stop the loop as soon as the bullet or the
  // warhead is gone.
  for (int f = 0; f < 3 && item->GetPool().GetBullets().GetLength() > 0 && warhead->GetDynamicCount() > 0; ++f) {
    Update(0.1f);
  }
  EXPECT_EQ(warhead->GetDynamicCount(), 0u) << "the bullet's end removed its warhead";
  EXPECT_GE(warhead->GetPooledCount() + warhead->GetRemovalRequestCount(), 1u)
      << "pooled or handed on: nothing freed inside the frame work";
  // Runs after the counts above are read, so that they show the state the bullet's end left
  // behind.
  scene.PrepareFrame(nullptr, 1, nullptr);
  scene.GetRootSpace().RemoveChildSpace(host.get());
}

TEST_F(BulletSubComp, FinishedEffectsAreRemovedAndTheListsStayWithinTheCap) {
  Make("<fire_effect_subcomp value='fire'/>", 6);
  S3DSubCompositionSerializer* fire = Sub(u"fire");
  Launch({0, 0, 0}, {0, 0, 1});
  Launch({0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(controller->GetListedCount(B::groupFire), 2u);
  Update(0.01f);
  EXPECT_EQ(controller->GetListedCount(B::groupFire), 2u) << "still playing";
  // The item advances its instances, and the next pool update lets the controller notice that they
  // are over. Only then do both the list and the item's instances go.
  fire->Update(nullptr, 500);
  ASSERT_FALSE(fire->IsInstancePlaying(fire->GetDynamicInstance(0))) << "6 frames at 60 a second are over";
  Update(0.01f);
  EXPECT_EQ(controller->GetListedCount(B::groupFire), 0u);
  EXPECT_EQ(fire->GetDynamicCount(), 0u) << "removed from the item too";

  // A composition that never ends: the list stops at the item's cap.
  Make("<fire_effect_subcomp value='fire'/><hit_effect_subcomp value='empty'/>");
  fire = Sub(u"fire");
  const uint32_t cap = SSystem::kMaxSubCompositionInstances;
  // No update runs in this loop, so no effect can finish and make room. The last 20 launches
  // therefore meet a full list.
  for (uint32_t i = 0; i < cap + 20; ++i) {
    Launch({0, 0, 0}, {0, 0, 1});
  }
  EXPECT_EQ(controller->GetListedCount(B::groupFire), cap);
  EXPECT_LE(fire->GetInstanceCount(), cap);

  // An item that yields no instance lists nothing.
  Bullet* b = Launch({0, 0, 0}, {0, 0, 1});
  const float zero[3] = {0, 0, 0};
  controller->OnBulletHit(&item->GetPool(), nullptr, nullptr, zero, zero, b, 0);
  EXPECT_EQ(controller->GetListedCount(B::groupHit), 0u);
}

TEST_F(BulletSubComp, ItemsThatYieldNothingAndFullBullets) {
  // Two different misses: "empty" is a sub-composition item without a composition to show, while
  // "b" exists but is a bullet item, so the launch effect gets no item at all.
  Make("<bullet_subcomp value='empty'/><drop_subcomp value='empty'/><fire_effect_subcomp value='b'/>");
  EXPECT_EQ(controller->GetItem(B::groupFire), nullptr) << "not a sub-composition item";
  Bullet* b = Launch({0, 0, 0}, {0, 0, 1});
  B::Container* container = B::FindContainer(b);
  ASSERT_NE(container, nullptr) << "attached for the drop count though the warhead yielded nothing";
  EXPECT_EQ(container->GetInstance(), nullptr);
  Update(0.1f);
  Update(0.1f);
  // The first update, at age 0, counts its failed drop. The second comes at age 0.1, before the
  // default interval is over, so the count stays at 1.
  EXPECT_EQ(container->m_nDropCount, 1u) << "a drop that yielded nothing counts, so it is not asked every frame";

  // A bullet whose slots are taken gets no container and never drops.
  Make("<bullet_subcomp value='warhead'/><drop_subcomp value='drops'/><drop_interval value='0'/>");
  // Taken without a launch, because the slots must be full before the controller hears of the
  // bullet; a launched one would already carry its container.
  Bullet* full = item->GetPool().NewBullet();
  ASSERT_NE(full, nullptr);
  struct Other : VKLObject {};
  for (uint32_t k = 0; k < Pool::kMaxAttachments; ++k) {
    ASSERT_TRUE(full->Attach(new Other));
  }
  controller->OnBulletLaunched(&item->GetPool(), full);
  // Without a container nothing could remove the warhead again when the bullet ends, so no
  // instance may be made for it.
  EXPECT_EQ(Sub(u"warhead")->GetDynamicCount(), 0u);
  Bullet* list[1] = {full};
  // With an interval of 0 a bullet that has a container would drop here at once.
  controller->OnUpdateBullets(&item->GetPool(), 0.1f, list, 1);
  EXPECT_EQ(Sub(u"drops")->GetDynamicCount(), 0u);
  item->GetPool().DeleteBullet(full);
}

TEST_F(BulletSubComp, Parameters) {
  Make("<bullet_subcomp value='warhead'/><drop_matrix value='identity'/><drop_rnd_pos value='1 2 3'/>"
       "<drop_rnd_zoom value='0.25'/><drop_interval value='0.5'/><drop_rnd_angle1 value='4 5 6'/>");
  EXPECT_EQ(Utf8(controller->GetTag()), "bullet_subcomp");
  ASSERT_EQ(controller->GetParameterCount(), 17u);
  EXPECT_EQ(Utf8(controller->GetParameterID(7)), "hit_effect_matrix");
  EXPECT_EQ(controller->GetParameterAttributes(0), 0x5u);
  EXPECT_EQ(controller->GetParameterAttributes(1), 0xdu);
  EXPECT_EQ(controller->GetParameterAttributes(B::rowDropRandomZoom), 0x41u);
  EXPECT_EQ(Utf8(controller->GetCommandParameter(1)), "direction");
  EXPECT_EQ(Utf8(controller->GetCommandParameter(7)), "identity");
  // The capital letter makes this an unknown text: the names are compared with regard to case.
  controller->SetCommandParameter(1, u"Identity");
  EXPECT_EQ(Utf8(controller->GetCommandParameter(1)), "direction") << "another text keeps the value";
  SSystem::SObjectArray<SSystem::SString> paths, kinds;
  ASSERT_TRUE(controller->GetParameterEnumeration(9, paths));
  // These are "fire", "hit", "warhead", "drops" and "empty". An item counts by its kind, even if
  // it shows nothing; the bullet item "b" is left out.
  EXPECT_EQ(paths.GetLength(), 5u) << "the sub-composition items only";
  ASSERT_TRUE(controller->GetParameterEnumeration(4, kinds));
  EXPECT_EQ(kinds.GetLength(), 2u);
  EXPECT_EQ(controller->ResolveReferences(host.get(), item, 0x2) & 0x2, 0u);
  controller->SetCommandParameter(0, u"nowhere");
  EXPECT_EQ(controller->GetItem(B::groupWarhead), nullptr);
  EXPECT_EQ(controller->ResolveReferences(host.get(), item, 0x2) & 0x2, 0u) << "no unresolved path is reported";
  // Put back because the written text is searched for "warhead" below.
  controller->SetCommandParameter(0, u"warhead");

  const std::string text = Written(*item);
  for (const char* expected : {"drop_rnd_pos", "drop_rnd_angle1", "warhead"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  }
  EXPECT_DOUBLE_EQ(controller->GetScalarParameter(B::rowDropInterval), 0.5);
  EXPECT_DOUBLE_EQ(controller->GetScalarParameter(B::rowDropRandomZoom), 0.25);
  EXPECT_DOUBLE_EQ(controller->GetVectorParameter(B::rowDropRandomAngle1).y, 5.0);
  EXPECT_DOUBLE_EQ(controller->GetVectorParameter(B::rowDropRandomPosition).z, 3.0);
}

}  // namespace
