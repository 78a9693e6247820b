// The "bullet_particle" controller: its triggers, the direction rule, the
// counts (thickness, per second, the refused and the unbounded), colours,
// where along the trail particles start, its parameters, and the draw
// order of the emitter's generator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "bullet_test_support.h"
#include "common/system/s_limits.h"

namespace {

using namespace BulletTest;
using P = ZorvikGL::S3DBulletParticleController;
using FV = S3DFloatVector;

// The three raw pointers belong to the latest composition and are replaced by each Make. Earlier
// compositions live until the fixture ends, so a table test can call Make once per case and start
// with an emitter that holds no particles.
struct BulletParticles : ::testing::Test {
  EngineScope engine;
  BulletComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;
  S3DParticleSerializer* emitter = nullptr;
  S3DBulletItemSerializer* item = nullptr;
  P* controller = nullptr;

  // An emitter "e" that emits nothing by itself and a bullet item "b" of
  // trail capacity 4 with the controller "c".
  void Make(const std::string& parameters, const std::string& emitterParameters = "") {
    // Emission count and scale are 0, so GetParticleCount shows just what the bullet controller
    // emitted. The bullet life of 100 s outlasts the runs below, the longest of which takes 100
    // frames of 1/60 s.
    compositions.emplace_back(document.Instantiate(CompositionWith(
        "<particle_emitter id='e'><emission_count value='0'/><emission_scale value='0'/>" + emitterParameters +
        "</particle_emitter><bullet id='b'><max_track_count value='4'/><bullet_life value='100'/><controllers>"
        "<bullet_particle id='c'><particle_target value='e'/>" +
        parameters + "</bullet_particle></controllers></bullet>")));
    ASSERT_NE(compositions.back(), nullptr);
    emitter = vkl_cast<S3DParticleSerializer>(compositions.back()->FindItem(u"e"));
    item = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b"));
    ASSERT_NE(item, nullptr);
    controller = vkl_cast<P>(item->GetControllerByID(u"c"));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetEmitter(), emitter);
    // A fixed seed makes the random draws the same in each run, so the checks on spread and
    // position cannot fail by chance.
    emitter->SetSeed(12345);
  }
  Pool& pool() { return item->GetPool(); }
  // Calls the pool directly with a time in seconds, past the item's conversion from milliseconds.
  void Update(float seconds) {
    S3DMatrix identity;
    identity.SetIdentity();
    pool().UpdateBullets(nullptr, identity, {0, 0, 0}, seconds);
  }
  // A bullet whose trail points k are (k, 0, 0) for k up to trailCount.
  Bullet* Placed(uint32_t trailCount, float thickness = 1.0f) {
    // The bullet list is changed by hand here, so the pool's lock is held until the record is
    // filled in. Callers must not rely on a launch: adding the bullet this way tells no listener,
    // and the emitter stays empty until the test calls a hook.
    SSystem::SCriticalSection::Scope lock(pool().GetLock());
    Bullet* b = pool().NewBullet();
    pool().GetBullets().Add(b);
    b->thickness = b->baseThickness = thickness;
    b->opacity = 255;
    b->life = 100;
    b->velocity = {-1, 0, 0};
    b->trailCount = trailCount;
    // The loop includes trailCount itself: a count of 4 fills five points, 0 to 4. The item's
    // trail capacity is 4, so callers must not ask for more.
    for (uint32_t k = 0; k <= trailCount; ++k) {
      b->Trail()[k] = {double(k), 0.0, 0.0};
    }
    // Point 0 and the position agree, as for a bullet in flight. A test that wants to tell the two
    // apart has to change one of them afterwards.
    b->position = b->Trail()[0];
    return b;
  }
};

TEST_F(BulletParticles, TheDirectionRule) {
  Make("<direction value='0 0 5'/>");
  const FV fallback{7, 8, 9};
  const FV v{1, -1, 0};
  // The normal is deliberately two units long. Reflecting (1, −1, 0) on the unit normal gives (1,
  // 1, 0); with the raw normal the formula v − 2(v·n)n would give (1, 7, 0).
  const float normal[3] = {0, 2, 0};
  struct Case {
    uint32_t type;
    bool withNormal;
    FV expected;
    const char* what;
  };
  const Case cases[] = {
      {P::directionDefault, true, fallback, "default"},
      {P::directionFront, false, v, "front"},
      {P::directionBack, false, {-1, 1, 0}, "back"},
      {P::directionHitNormal, true, {0, 2, 0}, "the normal"},
      {P::directionHitNormal, false, fallback, "no normal"},
      {P::directionHitReflect, true, {1, 1, 0}, "(1, −1, 0) reflected on (0, 1, 0)"},
      {P::directionHitReflect, false, fallback, "no normal to reflect on"},
      {P::directionOption, true, {0, 0, 5}, "option, as stored"},
      {99, true, fallback, "an unknown type"},
  };
  for (const Case& c : cases) {
    // A null pointer stands for a missing normal. The two hit types then return the fallback,
    // while the front, back, default and option types do not look at the normal.
    const FV d = controller->ChooseDirection(c.type, fallback, v, c.withNormal ? normal : nullptr);
    EXPECT_FLOAT_EQ(d.x, c.expected.x) << c.what;
    EXPECT_FLOAT_EQ(d.y, c.expected.y) << c.what;
    EXPECT_FLOAT_EQ(d.z, c.expected.z) << c.what;
  }
  // A zero normal cannot be brought to unit length. It is also not treated like a missing one: the
  // result keeps the velocity's y of −1, not the fallback's 8.
  const float zero[3] = {0, 0, 0};
  const FV reflected = controller->ChooseDirection(P::directionHitReflect, fallback, v, zero);
  EXPECT_FLOAT_EQ(reflected.y, -1) << "a zero normal reflects nothing";
}

TEST_F(BulletParticles, Triggers) {
  // The two counts are the particles added at each event, not running totals. The guide state
  // decides only between hit_pre, which needs it, and hit_no_pre, which needs it absent; hit
  // reacts either way. A timing text that is not known behaves like fire.
  struct Case {
    const char* timing;
    bool guide;
    uint32_t atLaunch, atHit;
  };
  const Case cases[] = {
      {"fire", false, 5, 0},       {"hit", false, 0, 5},       {"hit", true, 0, 5},
      {"hit_pre", true, 0, 5},     {"hit_pre", false, 0, 0},   {"hit_no_pre", false, 0, 5},
      {"hit_no_pre", true, 0, 0},  {"flight", false, 0, 0},    {"nonsense", false, 5, 0},
  };
  for (const Case& c : cases) {
    Make(std::string("<gen_count value='5'/><timing value='") + c.timing + "'/>");
    Bullet* b = pool().SpawnBullet({3, 4, 5}, {0, 0, 1}, 1.0f, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(emitter->GetParticleCount(), c.atLaunch) << c.timing;
    if (c.atLaunch != 0) {
      for (const Particle& p : emitter->CopyParticles()) {
        EXPECT_FLOAT_EQ(p.position.x, 3) << "at the bullet's position";
        EXPECT_FLOAT_EQ(p.position.z, 5);
      }
    }
    // The state is set after the launch, so the launch count above is taken without it.
    b->state |= c.guide ? Pool::stateGuide : 0;
    const float point[3] = {9, 9, 9}, normal[3] = {0, 1, 0};
    {
      // The hook is called by hand with the pool's lock held. No collision step runs, so the
      // result depends on the timing and the guide state alone.
      SSystem::SCriticalSection::Scope lock(pool().GetLock());
      controller->OnBulletHit(&pool(), nullptr, nullptr, point, normal, b, 0);
    }
    EXPECT_EQ(emitter->GetParticleCount(), c.atLaunch + c.atHit) << c.timing << (c.guide ? " guided" : "");
    if (c.atHit != 0) {
      const auto particles = emitter->CopyParticles();
      // New particles are added at the end of the list, so the last one stems from the hit.
      EXPECT_FLOAT_EQ(particles[particles.GetLength() - 1].position.x, 9) << "at the hit point";
    }
  }
}

TEST_F(BulletParticles, CountsFollowThicknessAndAreBounded) {
  // The expected count is gen_count × |thickness| to the power of the exponent, for example 4 ×
  // 0.5² = 1. An exponent of 1e308 at thickness 2 gives infinity, and then nothing is emitted,
  // even if the infinite value is the size or the speed. In the last case 2147483647 × 4 is about
  // 8.6 thousand million, past 32 bits, so the bound has to be applied before the number becomes
  // an integer.
  struct Case {
    const char* parameters;
    float thickness;
    uint32_t expected;
    const char* what;
  };
  const Case cases[] = {
      {"<gen_count value='4'/>", 2.0f, 4, "exponent 0 ignores the thickness"},
      {"<gen_count value='4'/><gen_count_by_thickness value='1'/>", 2.0f, 8, "exponent 1 doubles at 2"},
      {"<gen_count value='4'/><gen_count_by_thickness value='1'/>", -2.0f, 8, "the thickness's magnitude"},
      {"<gen_count value='4'/><gen_count_by_thickness value='2'/>", 0.5f, 1, "4 × 0.25"},
      {"<gen_count value='0'/>", 1.0f, 0, "zero"},
      {"<gen_count value='-3'/>", 1.0f, 0, "a negative count makes nothing"},
      {"<gen_count value='4'/><zoom_by_thickness value='1e308'/>", 2.0f, 0, "an infinite size power"},
      {"<gen_count value='4'/><speed_by_thickness value='1e308'/>", 2.0f, 0, "an infinite speed power"},
      {"<gen_count value='4'/><gen_count_by_thickness value='1e308'/>", 2.0f, 0, "an infinite count"},
      {"<gen_count value='2147483647'/><gen_count_by_thickness value='1'/>", 4.0f,
       SSystem::kMaxParticlesPerEmitter, "the emitter's cap bounds the rest"},
  };
  for (const Case& c : cases) {
    // No timing is given, so the default one, which reacts to the launch, does the emitting when
    // the bullet spawns.
    Make(c.parameters);
    pool().SpawnBullet({0, 0, 0}, {0, 0, 1}, c.thickness, nullptr);
    EXPECT_EQ(emitter->GetParticleCount(), c.expected) << c.what;
  }
}

TEST_F(BulletParticles, FlightAtSixtyPerSecondGivesOnePerBulletAndFrame) {
  // For flight, gen_count is a rate per second and bullet, not a count per event.
  Make("<gen_count value='60'/><timing value='flight'/><flight_tracks value='2'/>");
  for (int k = 0; k < 3; ++k) {
    Placed(4);
  }
  // 60 × 1/60 s is one particle per bullet, with a fraction too small to
  // add another; the pool tells the listeners once per update.
  uint32_t last = 0;
  for (int f = 0; f < 100; ++f) {
    Update(1.0f / 60.0f);
    // The growth is checked frame by frame. A total of 300 at the end could hide a frame of four
    // particles made up for by one of two. The emitter itself is not updated here, so no particle
    // ages away in between.
    const uint32_t now = emitter->GetParticleCount();
    EXPECT_EQ(now - last, 3u) << "frame " << f;
    last = now;
  }
}

TEST_F(BulletParticles, FlightParticlesSpreadOverTheTrackedSegments) {
  // Both speeds are 0, so the particles carry no motion that would blur where along the trail they
  // started.
  Make("<gen_count value='600'/><timing value='flight'/><flight_tracks value='2'/><gen_speed value='0'/>",
       "<emission_speed value='0'/>");
  Bullet* b = Placed(4);
  {
    SSystem::SCriticalSection::Scope lock(pool().GetLock());
    Bullet* only[1] = {b};
    // The hook gets a whole second at once, which makes 600 particles. Calling it directly also
    // leaves the trail where Placed put it; a pool update would move the bullet first.
    controller->OnUpdateBullets(&pool(), 1.0f, only, 1);
  }
  // Trail points 0 … 4 on x; two tracks give three choices: the segments
  // behind points 0 and 1 (x in [0, 2]) and point 2 itself.
  const auto particles = emitter->CopyParticles();
  ASSERT_EQ(particles.GetLength(), 600u);
  int counts[3] = {0, 0, 0};
  for (const Particle& p : particles) {
    ASSERT_GE(p.position.x, 0.0f);
    ASSERT_LE(p.position.x, 2.0f);
    // The exact comparison with 2 is intended: the third choice is trail point 2 itself, without
    // interpolation. Anything below 1 belongs to the first segment, the rest to the second.
    counts[p.position.x == 2.0f ? 2 : p.position.x < 1.0f ? 0 : 1] += 1;
  }
  for (int c : counts) {
    // An even choice gives about 200 each with a standard deviation near 11.5. The limit of 140
    // lies more than five deviations lower, yet it still catches a choice that is left out or
    // clearly too rare.
    EXPECT_GT(c, 140) << counts[0] << " " << counts[1] << " " << counts[2];
  }
}

TEST_F(BulletParticles, PreMoveAndBeamFirePlaceTheirParticles) {
  Make("<gen_count value='100'/><timing value='beam_fire'/>");
  Bullet* b = Placed(3);
  // The position is moved off the trail, whose point 0 stays at the origin. An x of 7 therefore
  // proves that beam_fire reads the position and not the trail.
  b->position = {7, 7, 7};
  {
    SSystem::SCriticalSection::Scope lock(pool().GetLock());
    Bullet* only[1] = {b};
    // 100 per second over 0.5 s make 50 particles.
    controller->OnUpdateBullets(&pool(), 0.5f, only, 1);
    ASSERT_EQ(emitter->GetParticleCount(), 50u);
    for (const Particle& p : emitter->CopyParticles()) {
      ASSERT_FLOAT_EQ(p.position.x, 7) << "at the bullet's position";
    }
    // The same controller goes on with another timing, and its particles follow the 50 of
    // beam_fire in the list. That is why the last loop starts at index 50.
    controller->SetCommandParameter(P::rowTiming, u"pre_move");
    controller->SetIntegerParameter(P::rowFlightTracks, 0);
    controller->OnUpdateBullets(&pool(), 0.5f, only, 1);
  }
  // With no tracks only point 0 is chosen, and the particle lies ahead of
  // it by up to half a second of the velocity (−1, 0, 0).
  const auto particles = emitter->CopyParticles();
  ASSERT_EQ(particles.GetLength(), 100u);
  for (uint32_t i = 50; i < 100; ++i) {
    EXPECT_LE(particles[i].position.x, 0.0f);
    EXPECT_GE(particles[i].position.x, -0.5f);
  }
}

TEST_F(BulletParticles, ColoursAndOpacity) {
  // Colours are packed with the alpha in the top byte, then red, green and blue. An alpha of 0.5
  // becomes round(127.5) = 128, or 0x80, and the add colour (0, 16, 0) becomes 0x001000. A bullet
  // opacity of 255 leaves the colour's alpha alone; a lower one takes its place and is not
  // multiplied with it: 64 over an alpha of 0.5 gives 0x40, not 0x20.
  struct Case {
    const char* parameters;
    uint32_t opacity;
    uint32_t mul, add;
    const char* what;
  };
  // The emitter's own colour effect is white, opaque.
  const Case cases[] = {
      {"", 255, 0xFFFFFFFFu, 0, "the emitter's colour"},
      {"", 128, 0x80FFFFFFu, 0, "opacity 128 tints without use_color"},
      {"<use_color value='true'/><color_mul value='255 0 0'/><color_add value='0 16 0'/><color_alpha value='0.5'/>",
       255, 0x80FF0000u, 0x00001000u, "the controller's colour"},
      {"<use_color value='true'/><color_mul value='255 0 0'/><color_alpha value='0.5'/>", 64, 0x40FF0000u, 0,
       "the bullet's opacity replaces the colour's"},
  };
  for (const Case& c : cases) {
    Make(std::string("<gen_count value='1'/>") + c.parameters);
    // The bullet is placed rather than spawned, so that its opacity can be set before the launch
    // hook reads it.
    Bullet* b = Placed(0);
    b->opacity = c.opacity;
    {
      SSystem::SCriticalSection::Scope lock(pool().GetLock());
      controller->OnBulletLaunched(&pool(), b);
    }
    ASSERT_EQ(emitter->GetParticleCount(), 1u) << c.what;
    const ZGLColorEffect colour = emitter->CopyParticles()[0].colour;
    EXPECT_EQ(colour.rgbMul, c.mul) << c.what;
    EXPECT_EQ(colour.rgbAdd, c.add) << c.what;
  }
}

TEST_F(BulletParticles, ParametersAndBinding) {
  // The colour rows are read only while use_color is set.
  Make("<timing value='hit'/><dir_type value='hit_reflect'/><use_color value='true'/><color_alpha value='0.2'/>"
       "<color_mul value='10 20 30'/>");
  EXPECT_EQ(controller->GetParameterCount(), 18u);
  EXPECT_EQ(Utf8(controller->GetCommandParameter(P::rowTiming)), "hit");
  EXPECT_EQ(Utf8(controller->GetCommandParameter(P::rowDirectionType)), "hit_reflect");
  // Neither of these two rows is in the text above, so this line and the next check the defaults:
  // speed goes back, facing stays with the emitter's default.
  EXPECT_EQ(Utf8(controller->GetCommandParameter(P::rowSpeedDirectionType)), "back");
  EXPECT_EQ(Utf8(controller->GetCommandParameter(P::rowFaceDirectionType)), "default");
  // 0x33 is the alpha 51, and 0A, 14, 1E are the colour 10, 20, 30.
  EXPECT_EQ(controller->GetColorEffect().rgbMul, 0x330A141Eu) << "round(0.2 × 255) = 51";
  EXPECT_NEAR(controller->GetScalarParameter(P::rowColorAlpha), 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(controller->GetVectorParameter(P::rowColorMul).y, 20);
  controller->SetCommandParameter(P::rowDirectionType, u"sideways");
  // An unknown name sets the row to default; it does not keep the hit_reflect from before.
  EXPECT_EQ(Utf8(controller->GetCommandParameter(P::rowDirectionType)), "default");
  controller->SetScalarParameter(P::rowColorAlpha, 7.0);
  // The alpha is held to 0–1 before it is packed: 7 ends as 255 and −1 as 0. Without that, the
  // value would spill over the top byte or wrap.
  EXPECT_EQ(controller->GetColorEffect().rgbMul >> 24, 255u);
  controller->SetScalarParameter(P::rowColorAlpha, -1.0);
  EXPECT_EQ(controller->GetColorEffect().rgbMul >> 24, 0u);
  EXPECT_EQ(controller->GetColorEffect().rgbMul & 0xFFFFFF, 0x0A141Eu) << "the alpha alone changes";
  // Availability of the colour rows and the enumerations.
  EXPECT_TRUE(controller->IsParameterValidation(P::rowColorAlpha));
  controller->SetBooleanParameter(P::rowUseColor, false);
  EXPECT_FALSE(controller->IsParameterValidation(P::rowColorMul));
  // The switch itself has to stay available while the colour rows are not, or it could not be
  // turned on again.
  EXPECT_TRUE(controller->IsParameterValidation(P::rowUseColor));
  // Switched on again because the colour rows and the last check of the read-back controller need
  // it.
  controller->SetBooleanParameter(P::rowUseColor, true);
  EXPECT_EQ(Utf8(controller->GetCategoryName(0)), "パーティクル生成");
  SSystem::SObjectArray<SSystem::SString> timings, directions, targets;
  ASSERT_TRUE(controller->GetParameterEnumeration(P::rowTiming, timings));
  ASSERT_EQ(timings.GetLength(), 7u);
  EXPECT_EQ(Utf8(timings[6]->GetString()), "pre_move");
  ASSERT_TRUE(controller->GetParameterEnumeration(P::rowFaceDirectionType, directions));
  ASSERT_EQ(directions.GetLength(), 6u);
  EXPECT_EQ(Utf8(directions[5]->GetString()), "option");
  ASSERT_TRUE(controller->GetParameterEnumeration(P::rowParticleTarget, targets));
  // The composition also holds the bullet item, but the list offers just the emitter.
  ASSERT_EQ(targets.GetLength(), 1u);
  EXPECT_EQ(Utf8(targets[0]->GetString()), "e");
  // Binding takes any item; only an emitter receives particles.
  controller->SetCommandParameter(P::rowParticleTarget, u"b");
  EXPECT_EQ(controller->GetEmitter(), nullptr);
  Composition* c = compositions.back().get();
  // Bit 0x2 in the result reports a path that finds no item. The path "b" does find one, so
  // nothing is reported although GetEmitter is null.
  EXPECT_EQ(controller->ResolveReferences(c, item, 0x2) & 0x2, 0u) << "the path names an item";
  controller->SetCommandParameter(P::rowParticleTarget, u"missing");
  EXPECT_EQ(controller->ResolveReferences(c, item, 0x2) & 0x2, 0x2u);
  controller->SetCommandParameter(P::rowParticleTarget, u"");
  // An empty path means no target was chosen, which is not an error.
  EXPECT_EQ(controller->ResolveReferences(c, item, 0x2) & 0x2, 0u);
  // What is written reads back.
  controller->SetCommandParameter(P::rowParticleTarget, u"e");
  const std::string text = Written(*item);
  // The written text holds the bullet item alone, so the new composition brings its own emitter
  // "e" for the path to bind to.
  compositions.emplace_back(document.Instantiate(CompositionWith("<particle_emitter id='e'/>" + text)));
  auto* again = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b"));
  ASSERT_NE(again, nullptr) << text;
  auto* read = vkl_cast<P>(again->GetControllerByID(u"c"));
  ASSERT_NE(read, nullptr) << text;
  EXPECT_EQ(Utf8(read->GetCommandParameter(P::rowTiming)), "hit") << text;
  EXPECT_NE(read->GetEmitter(), nullptr) << text;
  EXPECT_TRUE(read->GetBooleanParameter(P::rowUseColor));
}

TEST_F(BulletParticles, TheGeneratorIsSteppedInItsWrittenOrder) {
  // One launch particle of a bullet without a trail: the fractional count
  // draw, the index draw, then the emitter's own draws of one particle.
  Make("<gen_count value='1'/>");
  // A trail count of 0 still leaves point 0 to choose from, and the index draw is made even for
  // that single choice.
  Bullet* b = Placed(0);
  const uint32_t seed = 777;
  // Set after Make, which seeds the emitter with 12345 itself.
  emitter->SetSeed(seed);
  {
    SSystem::SCriticalSection::Scope lock(pool().GetLock());
    controller->OnBulletLaunched(&pool(), b);
  }
  // The seed is kept before the second Make, which points emitter at a new, empty one.
  const uint32_t afterController = emitter->GetSeed();
  // The same particle emitted directly from the seed two steps on.
  Make("");
  uint32_t s = seed;
  // The two steps stand for the controller's own draws, count and index. If the controller drew
  // once more or once less, the two final seeds would part.
  s = ZorvikCL::SCLRandomizer::Step(ZorvikCL::SCLRandomizer::Step(s));
  emitter->SetSeed(s);
  const float zero[3] = {0, 0, 0};
  const float down[3] = {0, -1, 0};
  emitter->EmitParticles(1, {0, 0, 0}, zero, down, zero, nullptr, 1.0f, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(emitter->GetSeed(), afterController);
}

TEST_F(BulletParticles, TwoBulletItemsFeedOneEmitterFromTwoThreads) {
  // Two bullet items, each updated on its own thread, emit flight particles
  // into one emitter while the main thread hands its particles to their
  // target: nothing is lost.
  compositions.emplace_back(document.Instantiate(CompositionWith(
      "<particle_target id='t'/><particle_emitter id='e'><render_target value='t'/><emission_count value='0'/>"
      "</particle_emitter>"
      "<bullet id='b1'><bullet_life value='1000'/><controllers><bullet_particle id='c'><particle_target value='e'/>"
      "<timing value='flight'/><gen_count value='64'/></bullet_particle></controllers></bullet>"
      "<bullet id='b2'><bullet_life value='1000'/><controllers><bullet_particle id='c'><particle_target value='e'/>"
      "<timing value='flight'/><gen_count value='64'/></bullet_particle></controllers></bullet>")));
  ASSERT_NE(compositions.back(), nullptr);
  auto* e = vkl_cast<S3DParticleSerializer>(compositions.back()->FindItem(u"e"));
  auto* b1 = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b1"));
  auto* b2 = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b2"));
  ASSERT_NE(e, nullptr);
  ASSERT_NE(b2, nullptr);
  // Two items × 4 bullets × 150 frames come to 1200 particles. The frames cover about 2.3 s, far
  // below the bullet life of 1000 s, so no bullet drops out of the sum.
  constexpr int kBullets = 4, kFrames = 150;
  for (S3DBulletItemSerializer* b : {b1, b2}) {
    for (int k = 0; k < kBullets; ++k) {
      // The bullets are spawned before the threads start. With the flight timing a launch emits
      // nothing, so the emitter is still empty at that point.
      b->GetPool().SpawnBullet({double(k), 0, 0}, {0, 0, 1}, 1.0f, nullptr);
    }
  }
  // The lambda captures nothing: kFrames is a compile-time constant, and each thread gets its item
  // as an argument. The emitter is thus the object the two threads have in common.
  auto run = [](S3DBulletItemSerializer* b) {
    S3DMatrix identity;
    identity.SetIdentity();
    for (int f = 0; f < kFrames; ++f) {
      // 64 per second over 1/64 s: exactly one particle per bullet.
      b->GetPool().UpdateBullets(nullptr, identity, {0, 0, 0}, 1.0f / 64.0f);
    }
  };
  std::thread first(run, b1), second(run, b2);
  for (int f = 0; f < kFrames; ++f) {
    // Drawing runs against both writers on purpose. It must neither lose particles that arrive
    // meanwhile nor take any out of the emitter, since the total is checked afterwards.
    e->DrawParticles(nullptr);
  }
  // Both threads have to end before the count is read, or it would be taken in mid-run.
  first.join();
  second.join();
  EXPECT_EQ(e->GetParticleCount(), uint32_t(2 * kBullets * kFrames));
}

}  // namespace
