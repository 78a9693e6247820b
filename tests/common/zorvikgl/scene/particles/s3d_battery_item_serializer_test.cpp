// The "battery" item: the countdown in composition frames, the scatter
// patterns (fans against their expected directions, the random ones
// against the reference script), the tracked beams, binding, the caps, and
// batteries and shooters on several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bullet_test_support.h"
#include "common/system/s_limits.h"

namespace {

using namespace BulletTest;
using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DParticleShootSerializer;
using ZorvikGL::S3DScene;
using A = S3DBatteryItemSerializer;

// Builds small compositions in which a battery fires into a bullet item, then drives the battery
// by calling UpdateControllers directly and reads the result from the bullet pool. In most tests
// the pool itself is not updated, so bullets stay where they were spawned, in spawn order, and can
// be compared one by one. The manager supplies the random generator through the document. Members
// are destroyed in reverse order, so compositions go before the document and manager they were
// made with, and the engine scope goes last.
struct Battery : ::testing::Test {
  EngineScope engine;
  S3DCompositionManager manager;
  BulletComposer document{&manager};
  std::vector<std::unique_ptr<Composition>> compositions;

  // A bullet item "b" (with parameters) and a battery "a" firing into it.
  Composition* Make(const std::string& battery, const std::string& bullet = "",
                    const std::string& attributes = "", const std::string& others = "") {
    // The test's own bullet elements follow the default bullet_life, and the others text is placed
    // beside the battery, not inside it.
    compositions.emplace_back(document.Instantiate(
        CompositionWith("<bullet id='b'><bullet_life value='100'/>" + bullet +
                            "</bullet><battery id='a'><bullet_item value='b'/>" + battery + "</battery>" + others,
                        attributes)));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function must
    // return a pointer.
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  static A* BatteryOf(Composition* c, const char16_t* id = u"a") { return vkl_cast<A>(c->FindItem(id)); }
  static Pool& PoolOf(Composition* c) { return vkl_cast<S3DBulletItemSerializer>(c->FindItem(u"b"))->GetPool(); }
  // In the pool's order, which the fan and trace tests rely on when they compare by index.
  static std::vector<S3DVector> Velocities(Composition* c) {
    std::vector<S3DVector> out;
    for (Bullet* b : PoolOf(c).GetBullets()) {
      out.push_back(b->velocity);
    }
    return out;
  }
};

// The updates (1-based) on which a battery fired.
std::vector<int> ShotsOver(A* battery, Pool& pool, int updates, uint32_t ms) {
  std::vector<int> shots;
  for (int u = 1; u <= updates; ++u) {
    // A shot is seen as growth of the pool, however many bullets it adds. This works because only
    // the battery is updated here, so no bullet leaves the pool in between.
    const uint32_t before = pool.GetBullets().GetLength();
    battery->UpdateControllers(nullptr, ms);
    if (pool.GetBullets().GetLength() > before) {
      shots.push_back(u);
    }
  }
  return shots;
}

// The expected updates fit a countdown that starts at 0, loses the elapsed frames, fires at 0 or
// below and then adds the interval of 10, so an overshoot carries over. With one frame per update:
// 0 - 1 = -1 fires and leaves 9, which reaches 0 on update 10; the full 10 then lasts until update
// 20. With 1.5 frames: -1.5 leaves 8.5, update 7 reaches -0.5 and leaves 9.5, and update 14 fires
// again.
TEST_F(Battery, TheCountdownInCompositionFrames) {
  struct Case {
    const char* what;
    std::string battery, attributes;
    uint32_t ms;
    int updates;
    std::vector<int> shots;
  } cases[] = {
      {"60 frames a second, 16 or 17 ms count as one frame", "", "frames_per_sec='60' frame_scale='1'", 16, 31, {1, 10, 20, 30}},
      {"interval 0 fires every update", "<interval value='0'/>", "frames_per_sec='60' frame_scale='1'", 17, 4,
       {1, 2, 3, 4}},
      {"a composition without a frame clock lets no time pass", "", "", 16, 20, {1}},
      {"33 ms is two frames within the tolerance", "", "frames_per_sec='60' frame_scale='1'", 33, 11, {1, 5, 10}},
      {"25 ms is 1.5 frames", "", "frames_per_sec='60' frame_scale='1'", 25, 14, {1, 7, 14}},
      {"frame_scale 0 lets no time pass", "", "frames_per_sec='60' frame_scale='0'", 16, 20, {1}},
      {"fire_count 0 never fires", "<fire_count value='0'/>", "frames_per_sec='60' frame_scale='1'", 16, 20, {}},
  };
  for (const Case& k : cases) {
    // A new composition for each case, so each countdown starts from 0 and each pool is empty.
    Composition* c = Make(k.battery, "", k.attributes);
    A* a = BatteryOf(c);
    ASSERT_NE(a, nullptr) << k.what;
    EXPECT_EQ(ShotsOver(a, PoolOf(c), k.updates, k.ms), k.shots) << k.what;
  }
  // fire_count 0 holds the countdown at 0, so turning it on fires at once.
  Composition* c = Make("<fire_count value='0'/>");
  A* a = BatteryOf(c);
  ShotsOver(a, PoolOf(c), 5, 16);
  // Had the interval been loaded without a shot, the countdown would stand at 10, and in this
  // composition without a frame clock it would never run down.
  EXPECT_EQ(a->GetCountdown(), 0.0);
  a->SetIntegerParameter(A::rowFireCount, 1);
  // ShotsOver numbers its updates afresh, so 1 means the first update after the change.
  EXPECT_EQ(ShotsOver(a, PoolOf(c), 1, 16), std::vector<int>{1});
}

TEST_F(Battery, WithoutACompositionOrItsInformationOneFramePerUpdate) {
  // Alone: no bullet item, but the countdown runs one frame per update.
  std::unique_ptr<VKLObject> alone(A::CreateObject());
  A* a = vkl_cast<A>(alone.get());
  std::vector<double> countdowns;
  for (int u = 0; u < 3; ++u) {
    a->UpdateControllers(nullptr, 1000);
    countdowns.push_back(a->GetCountdown());
  }
  // The first update goes from 0 to -1 and reloads with 10, giving 9, although there is no bullet
  // item to fire into. The 1000 ms passed in have no influence.
  EXPECT_EQ(countdowns, (std::vector<double>{9, 8, 7}));
  // In a composition whose information record is gone: still one frame
  // per update, not 7407 frames of 123456 ms.
  Composition* c = Make("");
  // Make has just instantiated this composition, so its record is the last one in the document.
  document.infos.back().reset();
  ASSERT_EQ(c->GetInfo(), nullptr);
  // The same rhythm as one frame per update at 60 frames a second.
  EXPECT_EQ(ShotsOver(BatteryOf(c), PoolOf(c), 20, 123456), (std::vector<int>{1, 10, 20}));
}

// An odd fan puts the aim first and then pairs on either side, and an even count drops one bullet:
// 4 fires 3. The event_x_way fan leaves out the aim and rounds down to pairs: 3 fires 2 and 1
// fires none. In the cases with sub_direction 1 0 1, which is 45 degrees from z, the first pair
// lies at 45 degrees and the second at 90.
TEST_F(Battery, FansAlongTheirExpectedDirections) {
  const S3DVector z{0, 0, 10}, x{10, 0, 0}, minusX{-10, 0, 0};
  // The components of a velocity of length 10 at 45 degrees, about 7.07.
  const double d = 10 / std::sqrt(2.0);
  struct Case {
    std::string battery;
    std::vector<S3DVector> velocities;
  } cases[] = {
      {"<scatter_type value='1way'/><fire_count value='5'/>", {z}},
      {"<scatter_type value='odd_x_way'/><fire_count value='3'/>", {z, x, minusX}},
      {"<scatter_type value='odd_x_way'/><fire_count value='2'/>", {z}},
      {"<scatter_type value='odd_x_way'/><fire_count value='4'/>", {z, x, minusX}},
      {"<scatter_type value='odd_x_way'/><fire_count value='5'/><sub_direction value='1 0 1'/>",
       {z, {d, 0, d}, {-d, 0, d}, x, minusX}},
      {"<scatter_type value='event_x_way'/><fire_count value='1'/>", {}},
      {"<scatter_type value='event_x_way'/><fire_count value='3'/>", {x, minusX}},
      {"<scatter_type value='event_x_way'/><fire_count value='4'/><sub_direction value='1 0 1'/>",
       {{d, 0, d}, {-d, 0, d}, x, minusX}},
      // A battery turned 90 degrees about y (z to x) turns its whole fan.
      {"<scatter_type value='odd_x_way'/><fire_count value='3'/><rotation value='0 0 1 0 1 0 -1 0 0'/>",
       {x, {0, 0, -10}, z}},
  };
  for (const Case& k : cases) {
    Composition* c = Make(k.battery);
    BatteryOf(c)->UpdateControllers(nullptr, 16);
    const auto v = Velocities(c);
    // Stops on a wrong count, because the loop below indexes both lists with the same i.
    ASSERT_EQ(v.size(), k.velocities.size()) << k.battery;
    // Compared by position in the pool, so the order within a fan is tested as well as its
    // directions.
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(v[i].x, k.velocities[i].x, 1e-9) << k.battery << " bullet " << i;
      EXPECT_NEAR(v[i].y, k.velocities[i].y, 1e-9) << k.battery << " bullet " << i;
      EXPECT_NEAR(v[i].z, k.velocities[i].z, 1e-9) << k.battery << " bullet " << i;
    }
    for (Bullet* b : PoolOf(c).GetBullets()) {
      EXPECT_FLOAT_EQ(b->thickness, 1.0f);
    }
  }
}

TEST_F(Battery, RandomPatternsFollowTheReferenceTrace) {
  const auto lines = ReferenceLines("battery");
  // Set once for all three patterns. Each goes on from the state the previous one left, so
  // reordering the kinds or firing anything in between would shift every later value.
  manager.GetRandomizer().m_nState = 12345;
  const char* kinds[] = {"2d_random", "3d_random", "cone_3d_random"};
  // Advances through the trace by five lines per kind: one with the kind's name, then one for each
  // of the four bullets.
  size_t line = 0;
  for (const char* kind : kinds) {
    Composition* c = Make(std::string("<scatter_type value='") + kind +
                          "'/><fire_count value='4'/><speed value='7'/><scatter_angle value='10'/>"
                          "<cone_angle value='20'/><rotation value='0.8 0 0.6 0 1 0 -0.6 0 0.8'/>"
                          "<position value='1 2 3'/>");
    BatteryOf(c)->UpdateControllers(nullptr, 16);
    ASSERT_LT(line, lines.size());
    // Checks the name line first, so a trace out of step is reported here and not as wrong
    // velocities.
    ASSERT_EQ(lines[line++][0], kind);
    const auto v = Velocities(c);
    ASSERT_EQ(v.size(), 4u) << kind;
    for (const S3DVector& velocity : v) {
      const auto& words = lines[line++];
      for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(Agrees((&velocity.x)[k], std::stod(words[k]))) << kind << " " << (&velocity.x)[k] << " vs "
                                                                   << words[k];
      }
      // The rotation is orthonormal (0.8² + 0.6² = 1), so it must leave the speed of 7 unchanged.
      EXPECT_NEAR(std::sqrt(velocity.DotProduct(velocity)), 7.0, 1e-9) << kind;
    }
    // The pool has not been updated, so the bullet still sits at its spawn point, the battery's
    // position.
    const S3DVector at = PoolOf(c).GetBullets()[0]->position;
    EXPECT_NEAR(at.x, 1, 1e-12);
    EXPECT_NEAR(at.z, 3, 1e-12);
  }
  // The cone: every bullet 20 ± 10 degrees from the aim.
  Composition* c = Make("<scatter_type value='cone_3d_random'/><fire_count value='200'/>"
                        "<scatter_angle value='10'/><cone_angle value='20'/>");
  BatteryOf(c)->UpdateControllers(nullptr, 16);
  for (const S3DVector& v : Velocities(c)) {
    // This battery is not rotated, so its aim is z, and with a speed of 10 the quotient v.z / 10
    // is the cosine of the angle to the aim.
    const double angle = std::acos(v.z / 10.0) * 180.0 / M_PI;
    // The limits hold for any generator state, so this part does not depend on the trace; the
    // small margin absorbs rounding in acos.
    EXPECT_GE(angle, 10.0 - 1e-9);
    EXPECT_LE(angle, 30.0 + 1e-9);
  }
}

TEST_F(Battery, RandomPatternsWithoutAManagerFireNothing) {
  // A document of its own, because the fixture's document is bound to a manager.
  BulletComposer alone;
  std::unique_ptr<Composition> c(alone.Instantiate(CompositionWith(
      "<bullet id='b'/><battery id='a'><bullet_item value='b'/><scatter_type value='3d_random'/></battery>")));
  BatteryOf(c.get())->UpdateControllers(nullptr, 16);
  EXPECT_EQ(PoolOf(c.get()).GetBullets().GetLength(), 0u);
}

TEST_F(Battery, TrackedBeamsFollowTheBattery) {
  // The interval of 1000 keeps the battery from firing a second beam during the test, and
  // enable_direction is what lets the pool's beams be tracked.
  Composition* c = Make("<scatter_type value='1way_beam'/><interval value='1000'/><speed value='4'/>",
                        "<enable_direction value='true'/>");
  A* a = BatteryOf(c);
  a->UpdateControllers(nullptr, 16);
  ASSERT_EQ(a->GetTrackedBeamCount(), 1u);
  Bullet* beam = PoolOf(c).GetBullets()[0];
  a->SetVectorParameter(A::rowPosition, {5, 6, 7});
  a->SetVectorParameter(A::rowDirection, {1, 0, 0});
  // No new shot is due, so this update only moves the existing beam to the battery's new position
  // and direction.
  a->UpdateControllers(nullptr, 16);
  EXPECT_NEAR(beam->position.x, 5, 1e-12) << "the origin follows the battery";
  EXPECT_NEAR(beam->position.z, 7, 1e-12);
  // The new direction (1, 0, 0) times the speed of 4.
  EXPECT_NEAR(beam->velocity.x, 4, 1e-12) << "and so does the direction";
  // A beam the pool deleted is dropped at the next update.
  beam->state |= Pool::stateRetire;
  // Deletes the beam marked for retirement, so the pointer must not be used after this call. The
  // time is in seconds here, not in milliseconds as for the battery.
  PoolOf(c).UpdateBullets(nullptr, S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 0.016f);
  // The battery notices the deletion only in its own update, so the count is read after it.
  a->UpdateControllers(nullptr, 16);
  EXPECT_EQ(a->GetTrackedBeamCount(), 0u);
  // Into a pool without the direction flag the beam is an ordinary bullet,
  // and the list is emptied in the same update.
  Composition* plain = Make("<scatter_type value='1way_beam'/>");
  BatteryOf(plain)->UpdateControllers(nullptr, 16);
  EXPECT_EQ(PoolOf(plain).GetBullets().GetLength(), 1u);
  EXPECT_EQ(BatteryOf(plain)->GetTrackedBeamCount(), 0u);
}

TEST_F(Battery, BindingTextsAndAvailability) {
  Composition* c = Make("<scatter_type value='2d_random'/>");
  A* a = BatteryOf(c);
  EXPECT_NE(a->GetBulletItem(), nullptr);
  EXPECT_EQ(Utf8(a->GetCommandParameter(A::rowScatterType)), "2d_random");
  // An unknown text leaves the previous type in place.
  a->SetCommandParameter(A::rowScatterType, u"2D_RANDOM");
  EXPECT_EQ(a->GetIntegerParameter(A::rowScatterType), 0) << "not an integer row";
  EXPECT_EQ(Utf8(a->GetCommandParameter(A::rowScatterType)), "2d_random") << "matched case-sensitively";
  SSystem::SObjectArray<SSystem::SString> types;
  a->GetParameterEnumeration(A::rowScatterType, types);
  ASSERT_EQ(types.GetLength(), 7u);
  EXPECT_EQ(Utf8(types[3]->GetString()), "event_x_way");
  SSystem::SObjectArray<SSystem::SString> paths;
  a->GetParameterEnumeration(A::rowBulletItem, paths);
  ASSERT_EQ(paths.GetLength(), 1u) << "only bullet items";
  EXPECT_EQ(Utf8(paths[0]->GetString()), "b");
  a->SetCommandParameter(A::rowBulletItem, u"missing");
  // Setting a path that finds nothing drops the old binding at once.
  EXPECT_EQ(a->GetBulletItem(), nullptr);
  // The bit is set while the path names an item that cannot be found, and clear when nothing is
  // left to resolve.
  EXPECT_EQ(a->ResolveReferences(c, 2) & 2u, 2u);
  a->SetCommandParameter(A::rowBulletItem, u"");
  EXPECT_EQ(a->ResolveReferences(c, 2) & 2u, 0u) << "an empty path resolves";
  a->UpdateControllers(nullptr, 16);  // fires into nothing
  // Availability by scatter type.
  struct Row {
    const char16_t* type;
    bool sub, scatter, cone;
  } rows[] = {{u"1way", false, false, false},       {u"odd_x_way", true, false, false},
              {u"2d_random", true, true, false},    {u"3d_random", false, true, false},
              {u"cone_3d_random", false, true, true}};
  // One battery goes through the types in turn, so each answer must follow the current type and
  // not the one before.
  for (const Row& r : rows) {
    a->SetCommandParameter(A::rowScatterType, r.type);
    EXPECT_EQ(a->IsParameterValidation(A::rowSubDirection), r.sub) << Utf8(r.type);
    EXPECT_EQ(a->IsParameterValidation(A::rowScatterAngle), r.scatter) << Utf8(r.type);
    EXPECT_EQ(a->IsParameterValidation(A::rowConeAngle), r.cone) << Utf8(r.type);
  }
  // The loop above leaves the type at cone_3d_random, so these rows and the ones below are checked
  // under that type.
  for (uint32_t row : {0u, 1u, 12u, 18u, 19u, 23u, 25u, 26u}) {
    EXPECT_TRUE(a->IsParameterValidation(row)) << row;
  }
  for (uint32_t row : {2u, 6u, 11u, 15u, 17u}) {
    EXPECT_FALSE(a->IsParameterValidation(row)) << row;
  }
}

TEST_F(Battery, AHugeFireCountStopsAtThePoolsCap) {
  // The count is capped first: the odd fan of the capped count has one
  // bullet less.
  Composition* c = Make("<scatter_type value='odd_x_way'/><fire_count value='-1'/>");
  BatteryOf(c)->UpdateControllers(nullptr, 16);
  // For a cap of 8, the aim and three pairs make 7. The -1 therefore acts as a huge count and not
  // as none.
  EXPECT_EQ(PoolOf(c).GetBullets().GetLength(), SSystem::kMaxBulletsPerPool - 1);
  Composition* random = Make("<scatter_type value='3d_random'/><fire_count value='2147483647'/>");
  BatteryOf(random)->UpdateControllers(nullptr, 16);
  // Random patterns need no pairs, so they fill the pool to the cap exactly.
  EXPECT_EQ(PoolOf(random).GetBullets().GetLength(), SSystem::kMaxBulletsPerPool);
}

TEST_F(Battery, TwoBatteriesAndTwoShootersOnSeveralThreads) {
  // Two batteries of random patterns share the manager's generator and one
  // bullet item; two shooters feed one emitter; the pool and the emitter
  // are updated and drawn meanwhile.
  Composition* c = Make(
      "<scatter_type value='3d_random'/><interval value='0'/><fire_count value='3'/>",
      "<bullet_life value='0.05'/><bullet_fadeout value='0'/>", "",
      "<battery id='a2'><bullet_item value='b'/><scatter_type value='2d_random'/><interval value='0'/>"
      "<fire_count value='2'/></battery>"
      "<particle_target id='t'/><particle_emitter id='e'><render_target value='t'/>"
      "<emission_count value='0'/><use_duration value='true'/><life_duration value='100'/></particle_emitter>"
      "<particle_shooter id='s1'><particle_item value='e'/><gen_count value='3'/><count_per_frame value='true'/>"
      "</particle_shooter><particle_shooter id='s2'><particle_item value='e'/><gen_count value='2'/>"
      "<count_per_frame value='true'/></particle_shooter>");
  A* first = BatteryOf(c);
  A* second = BatteryOf(c, u"a2");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->GetBulletItem(), nullptr);
  auto* bulletItem = vkl_cast<S3DBulletItemSerializer>(c->FindItem(u"b"));
  ASSERT_NE(bulletItem, nullptr);
  // Counts launches as they happen, since bullets may leave the pool during the run and its final
  // length would not tell how many were fired.
  auto* probe = new ProbeBulletController;
  bulletItem->AddController(probe);
  auto* emitter = vkl_cast<S3DParticleSerializer>(c->FindItem(u"e"));
  auto* target = vkl_cast<ParticleTargetItem>(c->FindItem(u"t"));
  // Set before any thread starts: the target reads this pointer on each hand-over, and without it
  // every record would say the lock was not held.
  target->emitter = emitter;
  auto* s1 = vkl_cast<S3DParticleShootSerializer>(c->FindItem(u"s1"));
  auto* s2 = vkl_cast<S3DParticleShootSerializer>(c->FindItem(u"s2"));
  // A reference to the generator's own state, so the final value can be read back below once the
  // threads have ended.
  uint32_t& seed = manager.GetRandomizer().m_nState;
  seed = 777;
  const int frames = 200;
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int f = 0; f < frames; ++f) {
      first->UpdateControllers(nullptr, 16);
      s1->UpdateControllers(nullptr, 16);
    }
  });
  threads.emplace_back([&] {
    for (int f = 0; f < frames; ++f) {
      second->UpdateControllers(nullptr, 16);
      s2->UpdateControllers(nullptr, 16);
    }
  });
  // The main thread updates and draws 50 times while the others fire, so spawning, retiring and
  // drawing compete for the same locks.
  for (int f = 0; f < frames / 4; ++f) {
    bulletItem->UpdateControllers(nullptr, 16);
    bulletItem->OnPrepareClass(nullptr, S3DScene::classPrerender);
    emitter->DrawParticles(nullptr);
  }
  for (std::thread& t : threads) {
    // The seed, the probe's counters and the target's records are read without locks below, which
    // needs both threads finished.
    t.join();
  }
  // Every draw stepped the seed once: 3 × 2 draws and 2 × 1 per frame.
  uint32_t expected = 777;
  // 200 × 8 = 1600 steps. Each step depends only on the state before it, so the final state is the
  // same however the threads interleave, while a lost update would leave it fewer steps on.
  for (int i = 0; i < frames * (3 * 2 + 2 * 1); ++i) {
    expected = ZorvikCL::SCLRandomizer::Step(expected);
  }
  EXPECT_EQ(seed, expected) << "no draw lost between the batteries";
  // 3 + 2 bullets in each of 200 frames make 1000.
  EXPECT_EQ(probe->launched.size(), size_t(frames * 5)) << "every spawn announced";
  // The probe's counters are plain integers and vectors, so they too depend on every hook running
  // under the pool's lock.
  EXPECT_EQ(probe->unlockedCalls, 0);
  // The shooters add 3 + 2 particles a frame. The emitter's own emission_count is 0, so the total
  // comes from them alone.
  EXPECT_EQ(emitter->GetParticleCount(), uint32_t(frames * 5));
  for (const Handed& h : target->handed) {
    EXPECT_TRUE(h.emitterLocked);
  }
}

}  // namespace
