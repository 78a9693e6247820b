// The particle emitter: emission rate, directions and angle windows, the
// motion (attenuation, absorption, collision), the life limit, the
// hand-over to its target (trails, fades, instances, mapping into the
// target's space), the caps and the lock order.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_limits.h"
#include "particle_test_support.h"
#include "support/python_script.h"

namespace {

using namespace ParticleTest;
using E = S3DParticleSerializer;

// Each Make adds a composition and keeps the earlier ones alive, so emitters and targets from
// different rounds of a loop stay valid until the test ends. They are then destroyed before the
// document and the engine, which are declared first.
struct Emitter : ::testing::Test {
  EngineScope engine;
  ParticleComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  // A composition with an emitter "e" (with parameters) and a target "t".
  Composition* Make(const std::string& emitter, const std::string& target = "") {
    // The emitter names its target by the id "t". The parameter text comes last, and where it
    // repeats an element the later value counts, which lets a test override one of the exact
    // settings.
    compositions.emplace_back(document.Instantiate(CompositionWith(
        "<particle_target id='t'>" + target + "</particle_target><particle_emitter id='e'><render_target value='t'/>" +
        emitter + "</particle_emitter>")));
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  static E* Of(Composition* c) { return vkl_cast<E>(c->FindItem(u"e")); }
  static ParticleTargetItem* TargetOf(Composition* c) { return vkl_cast<ParticleTargetItem>(c->FindItem(u"t")); }
  // Emits one particle at position along direction with speed, spread-free.
  static void EmitOne(E* e, S3DVector at, S3DFloatVector direction, float speed) {
    const float d[3] = {direction.x, direction.y, direction.z};
    // The second vector is passed as zeros rather than null, and the factor before the speed is 0,
    // so the particle leaves along the direction with just the given speed.
    const float none[3] = {0, 0, 0};
    e->EmitParticles(1, at, d, none, nullptr, nullptr, 1.0f, 1.0f, 0.0f, speed);
  }
};

// Emission settings that give exact directions and speeds.
const std::string kExact =
    "<emission_angle value='0'/><emission_indefinition value='0'/><emission_scale value='0'/>"
    "<acceleration_velocity value='0'/><use_duration value='true'/><life_duration value='100'/>"
    "<emission_count value='0'/>";

TEST_F(Emitter, TheFractionOfTheRateIsHonouredAtRandom) {
  Composition* c = Make("<emission_count value='100'/>");
  E* e = Of(c);
  ASSERT_NE(e, nullptr);
  e->SetSeed(12345);
  const int frames = 6000;
  uint32_t total = 0;
  for (int f = 0; f < frames; ++f) {
    // Nothing is updated in this test, so no particle dies and the difference is what the frame
    // emitted. The total reaches about 10000, which the cap per emitter has to exceed.
    const uint32_t before = e->GetParticleCount();
    e->EmitForFrame(100.0 / 60.0);
    const uint32_t made = e->GetParticleCount() - before;
    ASSERT_TRUE(made == 1 || made == 2) << made << " at frame " << f;
    total += made;
  }
  // 100 / 60 is 1.667, so a frame makes one particle and a second one with probability 0.667. Over
  // 6000 frames the mean has a standard deviation of about 0.006, so 0.03 is roughly five of them.
  // The fixed seed makes the result repeatable.
  EXPECT_NEAR(double(total) / frames, 100.0 / 60.0, 0.03);
}

TEST_F(Emitter, DirectionsIncludingZeroAndVerticalOnes) {
  // A zero direction cannot be normalised and falls back to +z. The others are reduced to unit
  // length before the speed applies: (1, 2, 2) has length 3, which gives thirds.
  struct Case {
    S3DFloatVector direction;
    S3DFloatVector expected;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}},   {{0, 1, 0}, {0, 1, 0}},       {{0, -3, 0}, {0, -1, 0}},
      {{1, 0, 0}, {1, 0, 0}},   {{0, 0, -2}, {0, 0, -1}},     {{1, 2, 2}, {1 / 3.f, 2 / 3.f, 2 / 3.f}},
  };
  Composition* c = Make(kExact);
  E* e = Of(c);
  for (const Case& k : cases) {
    EmitOne(e, {0, 0, 0}, k.direction, 5.0f);
    // New particles go to the end of the pool. The record is copied by value because the array
    // that CopyParticles returns is gone after this statement.
    const Particle p = e->CopyParticles()[e->GetParticleCount() - 1];
    EXPECT_NEAR(p.velocity.x, 5 * k.expected.x, 1e-5) << k.direction.x << " " << k.direction.y << " " << k.direction.z;
    EXPECT_NEAR(p.velocity.y, 5 * k.expected.y, 1e-5) << k.direction.y;
    EXPECT_NEAR(p.velocity.z, 5 * k.expected.z, 1e-5) << k.direction.z;
    EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y));
  }
}

TEST_F(Emitter, AngleWindows) {
  struct Case {
    // The window reaches from the minimum angle minus the range to the minimum angle plus the
    // range, cut off at 0: 60 and 10 give 50 to 70, while 0 and 30 give 0 to 30.
    double minAngle, range, low, high;
  } cases[] = {{0, 30, 0, 30}, {60, 10, 50, 70}, {90, 0, 90, 90}};
  for (const Case& k : cases) {
    Composition* c = Make("<emission_angle value='" + std::to_string(k.range) + "'/><emission_min_angle value='" +
                          std::to_string(k.minAngle) +
                          "'/><emission_indefinition value='0'/><emission_count value='0'/>"
                          "<emission_direction value='1 1 0'/>");
    E* e = Of(c);
    e->SetSeed(7);
    const float d[3] = {1, 1, 0};
    e->EmitParticles(2000, {0, 0, 0}, d, nullptr, nullptr, nullptr, 1.0f, 1.0f, 1.0f, 0.0f);
    double lowest = 180, highest = 0;
    for (const Particle& p : e->CopyParticles()) {
      const double a = AngleBetween(p.velocity, {1, 1, 0});
      lowest = std::min(lowest, a);
      highest = std::max(highest, a);
    }
    EXPECT_GE(lowest, k.low - 1e-3) << k.minAngle << "/" << k.range;
    EXPECT_LE(highest, k.high + 1e-3) << k.minAngle << "/" << k.range;
    // Staying inside the window is not enough, since a fixed angle would do that too. For a range
    // of 30 the widest of the 2000 particles has to reach at least 28.5 degrees.
    EXPECT_GE(highest, k.high - 0.05 * k.range - 1e-3) << "the window is filled";
    // Mirrors the check above at the lower edge, 50.5 degrees for the second row. A window that
    // starts on the axis gets one more degree of slack.
    EXPECT_LE(lowest, k.low + 0.05 * k.range + 1e-3 + (k.minAngle == 0 ? 1.0 : 0.0));
  }
}

TEST_F(Emitter, AttenuationRelativeToTheStream) {
  struct Case {
    const char* attenuation;
    int steps;
    uint32_t ms;
    double left;  // share of the velocity relative to the stream that is left
  } cases[] = {{"0.99", 1, 1000, 0.01}, {"0.99", 10, 100, 0.01}, {"0", 5, 200, 1.0}, {"1", 1, 16, 0.0}};
  for (const Case& k : cases) {
    Composition* c = Make(kExact + "<attenuation value='" + k.attenuation +
                          "'/><stream_direction value='0 1 0'/><stream_velocity value='2'/>");
    E* e = Of(c);
    EmitOne(e, {0, 0, 0}, {1, 0, 0}, 10.0f);
    for (int s = 0; s < k.steps; ++s) {
      e->UpdateParticles(nullptr, k.ms);
    }
    ASSERT_EQ(e->GetParticleCount(), 1u);
    const Particle p = e->CopyParticles()[0];
    EXPECT_NEAR(p.velocity.x, 10 * k.left, 1e-4) << k.attenuation;
    // The stream moves at (0, 2, 0), so the particle starts with −2 in y relative to it. With 0.01
    // of that left, y is 2 − 0.02 = 1.98.
    EXPECT_NEAR(p.velocity.y, 2 - 2 * k.left, 1e-4) << "the stream's own speed is kept: " << k.attenuation;
  }
}

TEST_F(Emitter, AbsorptionCatchesParticlesThatPassThroughTheSphere) {
  struct Case {
    double y;
    bool absorbed;
  } cases[] = {{0.0, true}, {0.3, true}, {0.6, false}, {-0.45, true}};
  // A step of 100 × 0.1 = 10 units starts and ends 5 away from the centre in x, so neither end
  // lies in the sphere of radius 0.5. Only a test of the whole path finds the hit, and it depends
  // on |y| alone.
  for (const Case& k : cases) {
    Composition* c = Make(kExact + "<with_absorption value='true'/><absorb_radius value='0.5'/>"
                                   "<absorb_accel value='0'/><absorb_ex_accel value='0'/>");
    E* e = Of(c);
    EmitOne(e, {-5, k.y, 0}, {1, 0, 0}, 100.0f);
    e->UpdateParticles(nullptr, 100);  // from x = −5 to x = +5 in one step
    EXPECT_EQ(e->GetParticleCount(), k.absorbed ? 0u : 1u) << k.y;
  }
  // The pull outside the emission area grows with the distance.
  Composition* c = Make(kExact + "<with_absorption value='true'/><absorb_accel value='0'/>"
                                 "<absorb_ex_accel value='0.5'/>");
  E* e = Of(c);
  EmitOne(e, {10, 0, 0}, {1, 0, 0}, 0.0f);
  e->UpdateParticles(nullptr, 10);
  // At distance 10 the pull is 10 × 0.5 = 5 towards the centre, added in full. Scaled by the step
  // of 0.01 s it would be only −0.05.
  EXPECT_NEAR(e->CopyParticles()[0].velocity.x, -5.0, 1e-4) << "r × absorb_ex_accel, not scaled by dt";
}

// Survivors are moved down over the places of the absorbed ones: in order,
// each with its whole record, stepped as if it were alone.
TEST_F(Emitter, SurvivorsMoveDownWholeOverTheAbsorbed) {
  Composition* c = Make(kExact + "<with_absorption value='true'/><absorb_radius value='0.5'/>"
                                 "<absorb_accel value='0'/><absorb_ex_accel value='0'/><attenuation value='0'/>");
  E* e = Of(c);
  const struct {
    double y;
    // Three of the seven rows are absorbed, each with |y| below the radius of 0.5. They stand at
    // the start, in the middle and near the end, so survivors move down by one, two or three
    // places within a round.
    bool absorbed;
  } rows[] = {{0.0, true}, {0.6, false}, {0.8, false}, {-0.3, true}, {-0.7, false}, {0.2, true}, {0.9, false}};
  // Five rounds of the seven rows: 35 particles, enough to span several
  // stretches of the pool that are stepped together.
  constexpr uint32_t kRounds = 5, kRows = sizeof(rows) / sizeof(rows[0]);
  for (uint32_t round = 0; round < kRounds; ++round) {
    for (const auto& row : rows) {
      EmitOne(e, {-5, row.y, 0}, {1, 0, 0}, 100.0f);
    }
  }
  // Kept for comparison, because serials, sizes and colours are the emitter's own choice and
  // cannot be written down here.
  const auto before = e->CopyParticles();
  e->UpdateParticles(nullptr, 100);  // x from −5 to +5, through the sphere or past it
  // Survivors are beyond the sphere after the first step, so this one absorbs nothing. It shows
  // that the records which were moved down still step correctly from their new places.
  e->UpdateParticles(nullptr, 100);  // on to +15
  const auto after = e->CopyParticles();
  // Four rows of each round survive, which makes 20 of 35.
  ASSERT_EQ(after.GetLength(), 4u * kRounds);
  uint32_t k = 0;
  for (uint32_t i = 0; i < before.GetLength(); ++i) {
    const double y = rows[i % kRows].y;
    if (rows[i % kRows].absorbed) {
      continue;
    }
    const Particle& was = before[i];
    // k advances only for survivors, so it pairs the particles in their order of emission. A swap
    // with the last particle in place of moving down would fail on the serials.
    const Particle& p = after[k++];
    EXPECT_EQ(p.serial, was.serial) << i;
    EXPECT_FLOAT_EQ(p.position.x, 15.0f) << i;
    EXPECT_FLOAT_EQ(p.position.y, float(y)) << i;
    EXPECT_EQ(p.historyCount, 2u) << i;
    // Two updates leave two old positions, the newest first: x = 5 after the first step, then the
    // start at −5.
    EXPECT_FLOAT_EQ(p.history[0].x, 5.0f) << i;
    EXPECT_FLOAT_EQ(p.history[1].x, -5.0f) << i;
    EXPECT_FLOAT_EQ(p.history[1].y, float(y)) << i;
    EXPECT_FLOAT_EQ(p.velocity.x, 100.0f) << i;
    // The age grows by the time stepped times the particle's own rate, and is measured from the
    // earlier record rather than from 0.
    EXPECT_FLOAT_EQ(p.age, was.age + 0.2f * was.ageRate) << i;
    EXPECT_EQ(p.size, was.size) << i;
    EXPECT_EQ(p.colour.rgbMul, was.colour.rgbMul) << i;
    EXPECT_EQ(p.colour.rgbAdd, was.colour.rgbAdd) << i;
    // Compared byte for byte: the facing has to be carried along with its particle, not computed
    // anew or taken from a neighbour.
    EXPECT_EQ(std::memcmp(&p.facing, &was.facing, sizeof p.facing), 0) << i;
  }
}

TEST_F(Emitter, CollisionExtinguishesOrBounces) {
  struct Case {
    bool extinction;
    const char* reaction;
    double vx;  // after the hit
    size_t left;
  } cases[] = {{true, "0.5", 0, 0}, {false, "1", -10, 1}, {false, "0", 0, 1}, {false, "0.5", -5, 1}};
  for (const Case& k : cases) {
    S3DScene scene;
    // The box reaches from x = 4 to x = 6 and is wide enough in y and z that the particle cannot
    // pass beside it.
    const float centre[3] = {5, 0, 0}, half[3] = {1, 10, 10};
    ASSERT_EQ(scene.GetDynamicCollision().AddBox(centre, half, 1), 0);
    // Attenuation is off so that the particle still has its full speed of 10 at the hit. After a
    // bounce its x velocity is −10 times the reaction: −5 for 0.5, and standing still for 0.
    Composition* c = Make(kExact + "<attenuation value='0'/><with_collision value='true'/><with_extinction value='" +
                          (k.extinction ? "true" : "false") + "'/><reaction value='" + k.reaction + "'/>");
    E* e = Of(c);
    EmitOne(e, {0, 0, 0}, {1, 0, 0}, 10.0f);
    e->UpdateParticles(&scene, 100);  // reaches x = 1: no hit yet
    ASSERT_EQ(e->GetParticleCount(), 1u);
    e->UpdateParticles(&scene, 500);  // would reach x = 6, through the face at x = 4
    ASSERT_EQ(e->GetParticleCount(), k.left) << k.reaction;
    if (k.left == 0) {
      continue;
    }
    const Particle p = e->CopyParticles()[0];
    EXPECT_NEAR(p.velocity.x, k.vx, 1e-3) << k.reaction;
    // The particle stays on the face for the rest of the step in which it hits; the time left over
    // does not carry it back along its new direction.
    EXPECT_NEAR(p.position.x, 4.0, 1e-2) << "placed on the hit point";
  }
}

TEST_F(Emitter, LifeLimits) {
  struct Case {
    std::string parameters;
    bool animated;
    double duration;
    // A particle dies in the update that takes it past its limit. With 0.35 s it lives through
    // ages 0.1, 0.2 and 0.3 and is gone at 0.4. An animation of 0.5 s at speed 2 lasts 0.25 s,
    // which leaves two updates.
    int survives;  // updates of 100 ms a particle lives through
  } cases[] = {
      {"<use_duration value='true'/><life_duration value='0.35'/>", false, 0, 3},
      {"<use_duration value='false'/>", false, 0, 0},
      {"<use_duration value='false'/><animation_speed value='2'/>", true, 0.5, 2},
      // A still animation takes the life duration, not an endless life.
      {"<use_duration value='false'/><animation_speed value='0'/><life_duration value='0.25'/>", true, 1.0, 2},
  };
  for (const Case& k : cases) {
    Composition* c = Make("<emission_count value='0'/><acceleration_velocity value='0'/>" + k.parameters);
    // The target is set up before the particle is emitted, so the length of its animation is known
    // wherever the emitter asks for it.
    TargetOf(c)->animated = k.animated;
    TargetOf(c)->duration = k.duration;
    E* e = Of(c);
    EmitOne(e, {0, 0, 0}, {1, 0, 0}, 1.0f);
    int lived = 0;
    // The bound ends the loop for a particle that never dies, so an endless life shows up as a
    // wrong count instead of a hang.
    while (lived < 100) {
      e->UpdateParticles(nullptr, 100);
      if (e->GetParticleCount() == 0) {
        break;
      }
      ++lived;
    }
    EXPECT_EQ(lived, k.survives) << k.parameters;
  }
}

TEST_F(Emitter, SerialsSkipZeroAndCountsStopAtTheCap) {
  Composition* c = Make(kExact);
  E* e = Of(c);
  // The next serial after 0xFFFFFFFF would wrap round to 0, so the counter has to step over it to
  // 1.
  e->SetNextSerial(0xFFFFFFFFu);
  EmitOne(e, {0, 0, 0}, {1, 0, 0}, 1.0f);
  EmitOne(e, {0, 0, 0}, {1, 0, 0}, 1.0f);
  const auto pool = e->CopyParticles();
  EXPECT_EQ(pool[0].serial, 0xFFFFFFFFu);
  EXPECT_EQ(pool[1].serial, 1u) << "0 is never a serial";
  // NaN, negative, zero and infinite amounts emit nothing. Converting NaN or infinity to an
  // integer is undefined in C++, so they have to be sorted out before that.
  for (double amount : {std::nan(""), -5.0, 0.0, HUGE_VAL}) {
    e->EmitForFrame(amount);
    EXPECT_EQ(e->GetParticleCount(), 2u) << amount;
  }
  // A finite amount too large for 32 bits has to be held to the cap before it becomes a count;
  // otherwise it could wrap to some small number.
  e->EmitForFrame(1e12);
  EXPECT_EQ(e->GetParticleCount(), SSystem::kMaxParticlesPerEmitter);
  EmitOne(e, {0, 0, 0}, {1, 0, 0}, 1.0f);
  EXPECT_EQ(e->GetParticleCount(), SSystem::kMaxParticlesPerEmitter) << "emission stops at the cap";
}

// At speed 10 and 100 ms an update moves the particle by one unit. The points are the current
// position plus, for each history step used, its length divided by the supplement, but at least
// one. The steps used are limited by blur_frames, by the updates made and by the four positions
// the history keeps.
TEST_F(Emitter, TrailsFadeToTheOldestPosition) {
  struct Case {
    int blurFrames;
    int updates;
    float supplement;
    uint32_t points;  // handed for the one particle
  } cases[] = {
      {0, 3, 1, 1},   // no trail
      {4, 0, 1, 1},   // no history yet
      {2, 3, 1, 3},   // steps of 1 unit, one point per unit: 1 + 1 + 1
      {6, 5, 1, 5},   // as 4
      {4, 5, 0.5f, 9},  // two points per step: 1 + 4 × 2
      {1, 1, 100, 2},   // a step far shorter than the supplement still gets one point
  };
  for (const Case& k : cases) {
    // Without attenuation all steps stay one unit long, which the counts in the table rely on.
    Composition* c = Make(kExact + "<attenuation value='0'/><blur_frames value='" + std::to_string(k.blurFrames) +
                          "'/><blur_supplement value='" + std::to_string(k.supplement) + "'/>");
    E* e = Of(c);
    EmitOne(e, {0, 0, 0}, {1, 0, 0}, 10.0f);
    for (int u = 0; u < k.updates; ++u) {
      e->UpdateParticles(nullptr, 100);
    }
    e->DrawParticles(nullptr);
    ParticleTargetItem* t = TargetOf(c);
    ASSERT_EQ(t->handed.size(), 1u);
    const Handed& h = t->handed[0];
    ASSERT_EQ(h.positions.size(), k.points) << k.blurFrames << " " << k.updates;
    // With only two points the second is also the last and has to be faded out, so this check
    // needs a third.
    if (k.points > 2) {
      EXPECT_GT(h.colours[1].rgbMul >> 24, 0u);
    }
    if (k.points > 1) {
      const uint32_t last = h.colours.back().rgbMul >> 24;
      EXPECT_EQ(last, 0u) << "faded to nothing at the oldest kept position";
      // The particle flies towards +x, so older positions have a smaller x.
      EXPECT_LT(h.positions.back().x, h.positions.front().x) << "the trail runs back along the path";
    }
  }
}

TEST_F(Emitter, FadesSizesFramesAndTransparency) {
  // The life given here replaces the 100 s of the exact settings. use_duration stays on, so the
  // life is 1 s although the target's animation takes 2 s.
  Composition* c = Make(kExact + "<life_duration value='1'/><fadein_duration value='0.2'/>"
                                 "<fadeout_duration value='0.5'/><particle_scale_end value='3'/>"
                                 "<transparency value='0.5'/>");
  E* e = Of(c);
  ParticleTargetItem* t = TargetOf(c);
  t->animated = true;
  t->duration = 2.0;
  t->frameCount = 5;
  const ZGLColorEffect opaque{0xFF102030u, 0};
  const float d[3] = {1, 0, 0};
  e->EmitParticles(1, {0, 0, 0}, d, nullptr, nullptr, &opaque, 1, 1, 1, 0);
  e->UpdateParticles(nullptr, 100);
  e->DrawParticles(nullptr);
  ASSERT_EQ(t->handed.size(), 1u);
  const Handed& h = t->handed[0];
  // Alpha: ((255 + 1) × ((255 × 128) >> 8)) >> 8 = 127, faded in to half.
  EXPECT_EQ(h.colours[0].rgbMul >> 24, uint32_t(std::lround(127 * 0.5)));
  EXPECT_EQ(h.colours[0].rgbMul & 0xFFFFFF, 0x102030u);
  EXPECT_NEAR(h.sizes[0], 1.0 + 0.1 * 2.0, 1e-5) << "grows to particle_scale_end over the life";
  EXPECT_EQ(h.frames[0], 0) << "round(2 per second × 0.1 s)";
  for (int u = 0; u < 7; ++u) {
    e->UpdateParticles(nullptr, 100);
  }
  e->DrawParticles(nullptr);
  // Eight updates make an age of 0.8 s. Of the alpha of 127 a share of 0.2 / 0.5 is left, which is
  // 50.8 and rounds to 51.
  EXPECT_EQ(t->handed[1].colours[0].rgbMul >> 24, uint32_t(std::lround(127 * 0.4))) << "0.2 s of 0.5 s fade-out left";
  // 2 per second × 0.8 s is 1.6, which rounds up to frame 2; cutting off would give 1.
  EXPECT_EQ(t->handed[1].frames[0], 2);
  e->SetScalarParameter(3, 1.0);
  e->DrawParticles(nullptr);
  EXPECT_EQ(t->handed.size(), 2u) << "a fully transparent emitter hands nothing over";
}

TEST_F(Emitter, PositionsAreMappedIntoTheTargetsSpace) {
  // The target sits at (10, 0, 0), turned 90 degrees about z.
  Composition* c = Make(kExact, "<position value='10 0 0'/><rotation value='0 -1 0 1 0 0 0 0 1'/>");
  E* e = Of(c);
  // Relative to the target the particle is at (0, 2, 0). The quarter turn lays the target's x axis
  // along the scene's y, so this becomes (2, 0, 0) in its own space.
  EmitOne(e, {10, 2, 0}, {1, 0, 0}, 0.0f);
  e->DrawParticles(nullptr);
  ParticleTargetItem* t = TargetOf(c);
  ASSERT_EQ(t->handed.size(), 1u);
  EXPECT_NEAR(t->handed[0].positions[0].x, 2, 1e-5) << "(0, 2) from the target, along its own x";
  EXPECT_NEAR(t->handed[0].positions[0].y, 0, 1e-5);
  // An identity target at the origin gets scene positions.
  Composition* plain = Make(kExact);
  EmitOne(Of(plain), {3, 4, 5}, {1, 0, 0}, 0.0f);
  Of(plain)->DrawParticles(nullptr);
  const S3DParticleVector p = TargetOf(plain)->handed[0].positions[0];
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 4);
  EXPECT_FLOAT_EQ(p.z, 5);
}

TEST_F(Emitter, LocalSpaceParticlesFollowTheEmitter) {
  Composition* c = Make(kExact + "<local_space_particle value='true'/><position value='5 0 0'/>");
  E* e = Of(c);
  // Emitted through the frame path, because EmitOne passes a position of its own instead of the
  // emitter's. A whole amount leaves no fraction to chance, so exactly one particle appears.
  e->EmitForFrame(1.0);
  ASSERT_EQ(e->GetParticleCount(), 1u);
  EXPECT_NEAR(e->CopyParticles()[0].position.x, 0, 1e-6) << "kept in the emitter's space";
  e->DrawParticles(nullptr);
  EXPECT_NEAR(TargetOf(c)->handed[0].positions[0].x, 5, 1e-5);
  // Only the emitter moves; the particle is not updated. The second hand-over differs because the
  // emitter's place is added when drawing, not when emitting.
  e->SetVectorParameter(0, {7, 0, 0});
  e->DrawParticles(nullptr);
  EXPECT_NEAR(TargetOf(c)->handed[1].positions[0].x, 7, 1e-5) << "moves with the emitter";
}

TEST_F(Emitter, InstanceTargetsGetEntriesWithTheHistory) {
  Composition* c = Make(kExact + "<attenuation value='0'/><particle_zoom value='2'/><use_face_dir value='true'/>"
                                 "<face_dir value='0 0 1'/>");
  E* e = Of(c);
  ParticleTargetItem* t = TargetOf(c);
  // Switches the target to the other way of handing over: one flat list of positions plus an entry
  // per particle that says where its stretch starts and how long it is.
  t->instanceTarget = true;
  EmitOne(e, {0, 0, 0}, {1, 0, 0}, 10.0f);
  EmitOne(e, {0, 0, 0}, {1, 0, 0}, 10.0f);
  e->UpdateParticles(nullptr, 100);
  e->UpdateParticles(nullptr, 100);
  e->DrawParticles(nullptr);
  ASSERT_EQ(t->handed.size(), 1u);
  const Handed& h = t->handed[0];
  ASSERT_TRUE(h.instances);
  ASSERT_EQ(h.entries.size(), 2u);
  // Each particle has its position and two old ones, so the first takes places 0 to 2 and the
  // second starts at 3. The serials differ, which tells the two apart although they fly on the
  // same path.
  EXPECT_EQ(h.entries[0].nFirst, 0u);
  EXPECT_EQ(h.entries[0].nCount, 3u) << "the position and two history positions";
  EXPECT_EQ(h.entries[1].nFirst, 3u);
  EXPECT_NE(h.entries[0].nSerial, h.entries[1].nSerial);
  // Two steps of one unit: the particle is at x = 2 and came through 1 from 0.
  EXPECT_NEAR(h.positions[0].x, 2, 1e-5);
  EXPECT_NEAR(h.positions[1].x, 1, 1e-5) << "newest history first";
  EXPECT_NEAR(h.positions[2].x, 0, 1e-5);
  // Facing +z with angle 1: the scale 2 turned by one radian in the plane.
  EXPECT_NEAR(h.matrices[0].m11, 2 * std::cos(1.0), 1e-5);
  EXPECT_NEAR(h.matrices[0].m12, -2 * std::sin(1.0), 1e-5);
  EXPECT_NEAR(h.matrices[0].m21, 2 * std::sin(1.0), 1e-5);
  EXPECT_NEAR(h.matrices[0].m33, 2, 1e-5);
}

// The trace of particle_reference.py (the same settings): emission with
// its draws of the generator, steps, and the sizes handed to the target.
TEST_F(Emitter, FollowsTheReferenceTraceFromAFixedSeed) {
  struct Case {
    // 0 stands for the sphere and 1 for the disc, as the parameter text below chooses.
    int shape;
    uint32_t seed;
    int count, steps;
  } cases[] = {{0, 12345, 3, 3}, {1, 7, 4, 2}, {0, 0xDEADBEEF, 2, 5}};
  for (const Case& k : cases) {
    std::string output;
    // The script gets the shape, seed, count, number of steps and step length in milliseconds. It
    // prints "emit", "step n" and "draw" lines, each followed by one line per particle, so the
    // reading below has to keep exactly that order.
    ASSERT_EQ(ZorvikTest::RunPythonScript(
                  ZorvikTest::TestSourceFile("common/zorvikgl/scene/particles/particle_reference.py"),
                  {std::to_string(k.shape), std::to_string(k.seed), std::to_string(k.count),
                   std::to_string(k.steps), "50"},
                  output),
              0)
        << output;
    // These values are not passed to the script, which holds its own. A change here has to be made
    // there as well, or the traces part.
    Composition* c = Make(std::string("<emission_direction value='1 2 3'/><emission_base_speed value='0.5 0 0'/>"
                                      "<emission_min_angle value='10'/><emission_angle value='40'/>"
                                      "<emission_speed value='10'/><emission_indefinition value='0.5'/>"
                                      "<emission_scale value='2'/><particle_zoom value='1.5'/>"
                                      "<particle_zoom_indefinition value='0.3'/><rotation_type value='rotation_2d'/>"
                                      "<rotation_speed value='20'/><acceleration_direction value='0 -1 0'/>"
                                      "<acceleration_velocity value='9.8'/><stream_direction value='0 0 1'/>"
                                      "<stream_velocity value='2'/><attenuation value='0.5'/>"
                                      "<use_duration value='true'/><life_duration value='2'/>"
                                      "<particle_scale_end value='2'/><emission_count value='0'/>"
                                      "<emission_shape value='") +
                          (k.shape == 1 ? "disc" : "sphere") + "'/>");
    E* e = Of(c);
    // The seed is set right before the emission, since every draw taken in between would shift all
    // later ones against the reference.
    e->SetSeed(k.seed);
    e->EmitParticles(k.count, {1, 2, 3}, nullptr, nullptr, nullptr, nullptr, 1, 1, 1, 0);
    std::istringstream lines(output);
    std::string line;
    int compared = 0;
    // Reads one line per particle from the shared stream, in pool order, and compares nine values.
    // A failed ASSERT leaves only this lambda, not the test, which is why the comparisons are
    // counted and checked at the end.
    auto expectPool = [&](const std::string& stage) {
      const auto pool = e->CopyParticles();
      ASSERT_EQ(int(pool.GetLength()), k.count);
      for (const Particle& p : pool) {
        ASSERT_TRUE(std::getline(lines, line)) << stage;
        std::istringstream values(line);
        double x[9];
        for (double& v : x) {
          values >> v;
        }
        const double got[9] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y,
                               p.velocity.z, p.size,       p.rotation.z, p.spin.z};
        for (int i = 0; i < 9; ++i) {
          // The tolerance is relative for values above 1 and absolute below, so numbers near zero
          // do not demand impossible precision.
          EXPECT_NEAR(got[i], x[i], 1e-5 * std::max(1.0, std::fabs(x[i]))) << stage << " value " << i;
          ++compared;
        }
      }
    };
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line, "emit");
    expectPool("emit");
    for (int s = 1; s <= k.steps; ++s) {
      e->UpdateParticles(nullptr, 50);
      ASSERT_TRUE(std::getline(lines, line));
      ASSERT_EQ(line, "step " + std::to_string(s));
      expectPool(line);
    }
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line, "draw");
    e->DrawParticles(nullptr);
    const Handed& h = TargetOf(c)->handed.at(0);
    for (int i = 0; i < k.count; ++i) {
      ASSERT_TRUE(std::getline(lines, line));
      std::istringstream values(line);
      double x, y, z, size;
      values >> x >> y >> z >> size;
      // The target is neither moved nor turned, so what it receives can be compared with the scene
      // positions of the script.
      EXPECT_NEAR(h.positions[i].x, x, 1e-5 * std::max(1.0, std::fabs(x)));
      EXPECT_NEAR(h.positions[i].y, y, 1e-5 * std::max(1.0, std::fabs(y)));
      EXPECT_NEAR(h.positions[i].z, z, 1e-5 * std::max(1.0, std::fabs(z)));
      EXPECT_NEAR(h.sizes[i], size, 1e-5 * std::max(1.0, size));
    }
    // One pool after the emission and one after each step: for the first case 9 × 3 × 4 = 108.
    // Fewer means that a stage broke off early.
    EXPECT_EQ(compared, 9 * k.count * (k.steps + 1));
  }
}

TEST_F(Emitter, ParametersReadAndWrite) {
  Composition* c = Make("<rotation_type value='rotation_3d'/><emission_shape value='disc'/><blur_frames value='-3'/>"
                        "<acceleration_direction value='0 -2 0'/><acceleration_velocity value='3'/>");
  E* e = Of(c);
  EXPECT_EQ(e->GetParticleParameters().blurFrames, 0) << "a negative count is stored as 0";
  // (0, −2, 0) times 3 gives −6; with the direction normalised first it would be −3.
  EXPECT_NEAR(e->GetPhysics().acceleration.y, -6, 1e-6) << "direction × velocity, the direction not normalised";
  EXPECT_EQ(Utf8(e->GetCommandParameter(E::rowRotationType)), "rotation_3d");
  e->SetCommandParameter(E::rowEmissionShape, u"cube");
  EXPECT_EQ(Utf8(e->GetCommandParameter(E::rowEmissionShape)), "disc") << "an unknown shape keeps the value";
  e->SetCommandParameter(E::rowRotationType, u"spin");
  // Unlike the shape, an unknown rotation type does not keep the earlier value: "rotation_3d" is
  // replaced by the default.
  EXPECT_EQ(Utf8(e->GetCommandParameter(E::rowRotationType)), "no_rotation");
  EXPECT_FALSE(e->IsParameterValidation(1));
  EXPECT_FALSE(e->IsParameterValidation(17));
  EXPECT_TRUE(e->IsParameterValidation(3));
  const std::string text = Written(*e);
  EXPECT_NE(text.find("emission_shape"), std::string::npos) << text;
  // The space after the name matters: rotation_type is a row of its own, and a search without it
  // could find that instead.
  EXPECT_EQ(text.find("<rotation "), std::string::npos) << "unavailable rows are not written";
  EXPECT_EQ(e->GetRenderTarget(), static_cast<S3DParticleRenderTarget*>(TargetOf(c)));
  // A path naming nothing, or an item that draws no particles, binds nothing.
  e->SetCommandParameter(E::rowRenderTarget, u"nowhere");
  EXPECT_EQ(e->GetRenderTarget(), nullptr);
  // The bit asked for comes back set, which reports the target path as unresolved.
  EXPECT_EQ(e->ResolveReferences(c, 2) & 2u, 2u);
  SSystem::SObjectArray<SSystem::SString> names;
  e->GetParameterEnumeration(E::rowRenderTarget, names);
  // The emitter itself is an item of the same composition but draws no particles, so "t" is the
  // only choice offered.
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "t");
}

TEST_F(Emitter, EmittersOnSeveralThreadsAndTheLockOrder) {
  Composition* c = Make("<emission_count value='600'/><use_duration value='true'/><life_duration value='0.2'/>"
                        "<blur_frames value='2'/>");
  E* e = Of(c);
  ParticleTargetItem* t = TargetOf(c);
  // Gives the target the emitter to look at, so that it can record on each hand-over whether the
  // emitter is locked.
  t->emitter = e;
  std::atomic<bool> stop{false};
  std::vector<std::thread> feeders;
  for (int i = 0; i < 2; ++i) {
    feeders.emplace_back([&] {
      // The feeders end after 3000 rounds or as soon as the flag is set, so the test finishes
      // whichever side is faster. They emit while the main thread steps and draws the same pool.
      for (int n = 0; n < 3000 && !stop.load(); ++n) {
        EmitOne(e, {0, 0, 0}, {0, 1, 0}, 1.0f);
        e->DrawUnsigned();
      }
    });
  }
  // 200 steps of 16 ms make 3.2 s, many times the life of 0.2 s, so particles keep dying while
  // others are added.
  for (int f = 0; f < 200; ++f) {
    e->UpdateParticles(nullptr, 16);
    e->DrawParticles(nullptr);
  }
  // Set before joining so that the feeders stop early. The lambdas hold references to locals of
  // this test, so the threads have to be joined before it returns.
  stop = true;
  for (std::thread& f : feeders) {
    f.join();
  }
  // Without a single hand-over the loop below would check nothing and pass. The records are read
  // after the join, when no other thread runs.
  ASSERT_FALSE(t->handed.empty());
  for (const Handed& h : t->handed) {
    EXPECT_TRUE(h.emitterLocked) << "the target is called under the emitter's lock";
  }
}

}  // namespace
