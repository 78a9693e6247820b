// The particle shooter: its rate (per second and per frame), the scale of
// its space, its own directions, binding, and shooters on several threads
// feeding one emitter.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "particle_test_support.h"

namespace {

using namespace ParticleTest;
using ZorvikGL::S3DParticleShootSerializer;

// Members are destroyed in reverse order, so the compositions go before the document that
// instantiated them, and the engine scope goes last. Each Make adds a composition and keeps the
// earlier ones, so pointers from an earlier case stay valid until the test ends.
struct Shooter : ::testing::Test {
  EngineScope engine;
  ParticleComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  // An emitter "e" that makes nothing itself and exact particles, a target
  // "t", and the given shooters.
  Composition* Make(const std::string& shooters) {
    // With emission_count 0, whatever appears in the pool was made by a shooter. Speed 10 along
    // +x, with no angle, indefinition or scale, gives the plain velocity (10, 0, 0) that the tests
    // start their sums from.
    compositions.emplace_back(document.Instantiate(CompositionWith(
        "<particle_target id='t'/><particle_emitter id='e'><render_target value='t'/>"
        "<emission_count value='0'/><emission_angle value='0'/><emission_indefinition value='0'/>"
        "<emission_scale value='0'/><emission_speed value='10'/><emission_direction value='1 0 0'/>"
        "<use_duration value='true'/><life_duration value='100'/></particle_emitter>" +
        shooters)));
    // An EXPECT is used because the ASSERT macros need a function returning void. After a failed
    // instantiation the caller therefore still gets null.
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  static S3DParticleSerializer* EmitterOf(Composition* c) { return vkl_cast<S3DParticleSerializer>(c->FindItem(u"e")); }
  static S3DParticleShootSerializer* ShooterOf(Composition* c, const char16_t* id = u"s") {
    return vkl_cast<S3DParticleShootSerializer>(c->FindItem(id));
  }
};

TEST_F(Shooter, RatesPerSecondAndPerFrame) {
  // fewest and most bound what a single update makes, and mean is the average per update. For 30
  // per second and steps of 16 and 17 ms the mean is 30 × 0.0165 = 0.495, so an update makes 0 or
  // 1. Counts per frame ignore the elapsed time, which is why 2 stays 2 at 0 ms, and a negative
  // count makes none.
  struct Case {
    std::string parameters;
    uint32_t elapsed[2];  // alternating
    uint32_t fewest, most;
    double mean;
  } cases[] = {
      {"<gen_count value='30'/>", {16, 17}, 0, 1, 0.495},
      {"<gen_count value='2.5'/><count_per_frame value='true'/>", {16, 17}, 2, 3, 2.5},
      {"<gen_count value='30'/>", {0, 0}, 0, 0, 0.0},
      {"<gen_count value='2'/><count_per_frame value='true'/>", {0, 0}, 2, 2, 2.0},
      {"<gen_count value='-4'/><count_per_frame value='true'/>", {16, 16}, 0, 0, 0.0},
  };
  for (const Case& k : cases) {
    Composition* c = Make("<particle_shooter id='s'><particle_item value='e'/>" + k.parameters + "</particle_shooter>");
    S3DParticleSerializer* e = EmitterOf(c);
    S3DParticleShootSerializer* s = ShooterOf(c);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetTarget(), static_cast<ItemSerializer*>(e));
    // A fixed seed makes the draws for the fractional part repeatable, so the bounds and the mean
    // below come out the same on each run.
    e->SetSeed(99);
    const int frames = 4000;
    uint32_t fewest = ~0u, most = 0, total = 0;
    for (int f = 0; f < frames; ++f) {
      // The difference is what this update made, as the test does nothing between the two readings
      // but update the shooter. The emitter itself is not updated, so the pool only grows and the
      // unsigned subtraction can't wrap.
      const uint32_t before = e->GetParticleCount();
      s->UpdateControllers(nullptr, k.elapsed[f % 2]);
      const uint32_t made = e->GetParticleCount() - before;
      fewest = std::min(fewest, made);
      most = std::max(most, made);
      total += made;
    }
    // Equality asks for more than staying in range: for a fractional rate both neighbours, such as
    // 2 and 3 for 2.5, must turn up within the 4000 frames.
    EXPECT_EQ(fewest, k.fewest) << k.parameters;
    EXPECT_EQ(most, k.most) << k.parameters;
    EXPECT_NEAR(double(total) / frames, k.mean, 0.03) << k.parameters;
  }
}

TEST_F(Shooter, TheScaleOfItsSpaceScalesSizesAndSpeeds) {
  // The expected factor is the cube root of the absolute product of the three zooms. 2·2·2, −2·2·2
  // and 1·1·8 all have the magnitude 8 and give 2, so neither a mirrored axis nor an uneven zoom
  // changes it. Without use_space_scale it is 1.
  struct Case {
    const char* zoom;
    bool useScale;
    double factor;
  } cases[] = {{"2 2 2", true, 2}, {"2 2 2", false, 1}, {"-2 2 2", true, 2}, {"1 1 8", true, 2}};
  for (const Case& k : cases) {
    Composition* c = Make(std::string("<space id='z'><zoom value='") + k.zoom +
                          "'/><children><particle_shooter id='s'><particle_item value='e'/>"
                          "<gen_count value='1'/><count_per_frame value='true'/><emission_speed value='1'/>"
                          "<use_space_scale value='" + (k.useScale ? "true" : "false") +
                          "'/></particle_shooter></children></space>");
    S3DParticleShootSerializer* s = ShooterOf(c);
    ASSERT_NE(s, nullptr) << k.zoom;
    ASSERT_NE(s->GetTarget(), nullptr) << "a path from the composition's root";
    s->UpdateControllers(nullptr, 16);
    const auto pool = EmitterOf(c)->CopyParticles();
    ASSERT_EQ(pool.GetLength(), 1u) << k.zoom;
    EXPECT_NEAR(pool[0].size, k.factor, 1e-5) << k.zoom;
    // The emitter's speed 10 and the shooter's own emission_speed 1 are both scaled before they
    // add up: 2·10 + 2·1 = 22 with the scale, 11 without.
    EXPECT_NEAR(pool[0].velocity.Length(), k.factor * 10 + k.factor * 1, 1e-4) << "speed and offset scaled: " << k.zoom;
  }
}

TEST_F(Shooter, OwnDirectionSpeedAndFacingTurnWithItsSpace) {
  // The shooter's space is turned 90 degrees about z (x to y).
  Composition* c = Make("<space id='r'><rotation value='0 -1 0 1 0 0 0 0 1'/><children>"
                        "<particle_shooter id='s'><particle_item value='e'/><gen_count value='1'/>"
                        "<count_per_frame value='true'/><use_direction value='true'/><direction value='1 0 0'/>"
                        "<use_speed value='true'/><speed_dir value='0 0 1'/><speed value='3'/>"
                        "<use_face_dir value='true'/><face_dir value='1 0 0'/><position value='4 5 6'/>"
                        "</particle_shooter></children></space>");
  S3DParticleShootSerializer* s = ShooterOf(c);
  s->UpdateControllers(nullptr, 16);
  const auto pool = EmitterOf(c)->CopyParticles();
  ASSERT_EQ(pool.GetLength(), 1u);
  const Particle& p = pool[0];
  // The matrix takes (x, y, z) to (−y, x, z), so the shooter's position (4, 5, 6) lands at (−5, 4,
  // 6). In the same way its direction and facing go from +x to +y, while speed_dir lies on the
  // axis and stays (0, 0, 1).
  EXPECT_NEAR(p.position.x, -5, 1e-5);
  EXPECT_NEAR(p.position.y, 4, 1e-5);
  EXPECT_NEAR(p.position.z, 6, 1e-5);
  EXPECT_NEAR(p.velocity.x, 0, 1e-4);
  EXPECT_NEAR(p.velocity.y, 10, 1e-4) << "its own direction, turned";
  EXPECT_NEAR(p.velocity.z, 3, 1e-4) << "the base velocity speed_dir × speed";
  EXPECT_NEAR(p.facing.y, 1, 1e-6);
  // Without use_direction the emitter's own direction (+x) is taken as is.
  s->SetBooleanParameter(S3DParticleShootSerializer::rowUseDirection, false);
  s->UpdateControllers(nullptr, 16);
  // Index 1 is the second particle, since the one from the first update is still in the pool. A
  // turned direction would give x = 0 here instead of 10.
  EXPECT_NEAR(EmitterOf(c)->CopyParticles()[1].velocity.x, 10, 1e-4);
}

TEST_F(Shooter, BindingAndItemsThatAreNoEmitter) {
  Composition* c = Make("<particle_shooter id='s'><particle_item value='t'/><gen_count value='5'/>"
                        "<count_per_frame value='true'/></particle_shooter>");
  S3DParticleShootSerializer* s = ShooterOf(c);
  EXPECT_NE(s->GetTarget(), nullptr) << "bound without a class check";
  s->UpdateControllers(nullptr, 16);
  EXPECT_EQ(EmitterOf(c)->GetParticleCount(), 0u) << "but nothing is emitted";
  s->SetCommandParameter(S3DParticleShootSerializer::rowParticleItem, u"missing");
  EXPECT_EQ(s->GetTarget(), nullptr);
  // The bit passed in comes back set while the name leads to no item, and clear once "e" is bound.
  EXPECT_EQ(s->ResolveReferences(c, 2) & 2u, 2u);
  s->SetCommandParameter(S3DParticleShootSerializer::rowParticleItem, u"e");
  EXPECT_EQ(s->ResolveReferences(c, 2) & 2u, 0u);
  SSystem::SObjectArray<SSystem::SString> names;
  s->GetParameterEnumeration(S3DParticleShootSerializer::rowParticleItem, names);
  // Only the emitter is offered as a choice, although "t" could be bound by name above. The
  // assertion also guards the index on the next line.
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "e");
  EXPECT_FALSE(s->IsParameterValidation(6));
  EXPECT_TRUE(s->GetBooleanParameter(S3DParticleShootSerializer::rowUseSpaceScale)) << "on by default";
}

TEST_F(Shooter, TwoShootersOnTwoThreadsFeedOneEmitter) {
  Composition* c = Make("<particle_shooter id='a'><particle_item value='e'/><gen_count value='3'/>"
                        "<count_per_frame value='true'/></particle_shooter>"
                        "<particle_shooter id='b'><particle_item value='e'/><gen_count value='2'/>"
                        "<count_per_frame value='true'/></particle_shooter>");
  S3DParticleSerializer* e = EmitterOf(c);
  ParticleTargetItem* t = vkl_cast<ParticleTargetItem>(c->FindItem(u"t"));
  // The target is told its emitter before the threads start, so that it can note at each hand-over
  // whether the emitter was locked.
  t->emitter = e;
  const int frames = 300;
  std::thread first([&] {
    for (int f = 0; f < frames; ++f) {
      ShooterOf(c, u"a")->UpdateControllers(nullptr, 16);
    }
  });
  std::thread second([&] {
    for (int f = 0; f < frames; ++f) {
      ShooterOf(c, u"b")->UpdateControllers(nullptr, 16);
    }
  });
  // Drawing from the main thread while both shooters may be adding particles exercises hand-over
  // and emission against each other.
  for (int f = 0; f < 50; ++f) {
    e->DrawParticles(nullptr);
  }
  // Both joins must precede the count, which is final only then, and the end of the test, because
  // the lambdas refer to its locals. The total is 300 × (3 + 2) = 1500.
  first.join();
  second.join();
  EXPECT_EQ(e->GetParticleCount(), uint32_t(frames * 5)) << "whole counts: no draw decides them, none is lost";
  for (const Handed& h : t->handed) {
    EXPECT_TRUE(h.emitterLocked);
  }
}

}  // namespace
