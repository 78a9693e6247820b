// Physics actors: integration under gravity and the medium, the response to
// a surface contact and to another actor, and the angular velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_physics_actor.h"

namespace {

using namespace ZorvikGL;
using Actor = S3DPhysicsScene::Actor;
using Material = S3DPhysicsScene::Material;

const float kUp[3] = {0, -1, 0};  // +y is down: a floor's normal points up
const float kStill[3] = {0, 0, 0};

// The flags replace the default ones on a copy, so the shared default material stays as it is.
// Actors keep only the address of a material, so the result has to be held in a variable that
// outlives its use by the actor.
Material WithFlags(uint32_t flags) {
  Material m = S3DPhysicsScene::defaultMaterial;
  m.flags = flags;
  return m;
}

TEST(PhysicsActor, DefaultsAndRuntimeClass) {
  Actor actor(nullptr);
  EXPECT_EQ(&S3DPhysicsScene::defaultMaterial, actor.m_pMaterial);
  EXPECT_EQ(1.0f, actor.m_orientation.q0);
  EXPECT_EQ(1.0f, actor.m_rotationAxis.x);
  EXPECT_EQ(1.0f, actor.m_scale.z);
  EXPECT_EQ(0u, actor.m_nSphereCount);
  EXPECT_EQ(&actor, actor.GetActor());
  EXPECT_EQ(nullptr, actor.GetOwner());
  // Asked through the base pointer, the object still has to answer with its own class and name.
  VKLObject* root = &actor;
  EXPECT_TRUE(root->IsKindOf(&S3DPhysicsScene::Object::m_RuntimeClass));
  EXPECT_TRUE(root->IsKindOf(&ZGLObject::m_RuntimeClass));
  EXPECT_STREQ("ZorvikGL::S3DPhysicsScene::Actor", root->GetClassName());
}

TEST(PhysicsActor, OneStepFromRest) {
  const S3DPhysicsScene::Environment environment;
  for (float dt : {1.0f / 60, 0.5f, 1.0f}) {
    Actor actor(nullptr);
    actor.Integrate(environment, dt);
    // Gravity is added first and the damping then covers the whole step: for dt = 1 that is 9.8 /
    // 1.01, about 9.703, and for dt = 0.5 it is 4.9 / 1.01^0.5, about 4.876.
    const double expected = 9.8 * dt * std::pow(1 / 1.01, double(dt));
    EXPECT_EQ(0.0f, actor.m_velocity.x);
    EXPECT_NEAR(expected, actor.m_velocity.y, 1e-6 * expected) << dt;
    EXPECT_EQ(0.0f, actor.m_velocity.z);
    // The position moves with the velocity after the update. With the velocity from before it, an
    // actor at rest would not move at all in its first step. The product is taken in double, so
    // the match is exact.
    EXPECT_EQ(double(actor.m_velocity.y) * dt, actor.m_position.y) << dt;
    // The previous fields hold the state from the start of the step.
    EXPECT_EQ(0.0, actor.m_previousPosition.y);
    EXPECT_EQ(0.0f, actor.m_previousVelocity.y);
  }
}

TEST(PhysicsActor, FlagsKeepPositionAndOrientation) {
  const S3DPhysicsScene::Environment environment;
  struct Case {
    uint32_t flags;
    bool moves, turns;
  } cases[] = {{0, true, true}, {S3DPhysicsScene::noMove, false, true},
               {S3DPhysicsScene::noRotation, true, false},
               {S3DPhysicsScene::noMove | S3DPhysicsScene::noRotation, false, false}};
  for (const Case& c : cases) {
    const Material material = WithFlags(c.flags);
    Actor actor(nullptr);
    actor.m_pMaterial = &material;
    actor.m_rotationAxis = {0, 0, 1};
    actor.m_angularSpeed = 2;
    for (int i = 0; i < 10; ++i) actor.Integrate(environment, 0.1f);
    EXPECT_EQ(c.moves, actor.m_position.y != 0.0) << c.flags;
    EXPECT_EQ(c.turns, actor.m_orientation.q0 != 1.0f) << c.flags;
    // The axis is z, so only q0 and q3 can differ from zero and their hypotenuse is the length of
    // the whole quaternion. It has to stay 1 over the ten steps.
    EXPECT_NEAR(1.0, std::hypot(actor.m_orientation.q0, actor.m_orientation.q3), 1e-6);
  }
  // Without a material nothing happens.
  Actor none(nullptr);
  // A null material is allowed: both calls then return and leave the velocity at zero, even with
  // gravity and a contact.
  none.m_pMaterial = nullptr;
  none.Integrate(environment, 1);
  none.Respond({0, 0, 0}, kUp, kStill, 1);
  EXPECT_EQ(0.0f, none.m_velocity.y);
}

TEST(PhysicsActor, QuarterTurnAboutZ) {
  const S3DPhysicsScene::Environment environment;
  const Material material = WithFlags(0);
  Actor actor(nullptr);
  Material still = material;
  still.volume = 0;  // no drag on the spin
  actor.m_pMaterial = &still;
  actor.m_rotationAxis = {0, 0, 2};  // normalised on use
  actor.m_angularSpeed = float(M_PI / 2);
  actor.Integrate(environment, 1);
  // A quaternion holds half the angle: a turn of pi/2 gives cos(pi/4) = sin(pi/4), about 0.7071.
  // The axis length of 2 must not show up in q3.
  EXPECT_NEAR(std::cos(M_PI / 4), actor.m_orientation.q0, 1e-6);
  EXPECT_NEAR(std::sin(M_PI / 4), actor.m_orientation.q3, 1e-6);
  EXPECT_EQ(0.0f, actor.m_orientation.q1);
}

TEST(PhysicsActor, SurfaceResponses) {
  struct Case {
    const char* what;
    uint32_t flags;
    S3DFloatVector velocity, other;
    bool changes;
  } cases[] = {
      {"falling onto a floor", 0, {0, 2, 0}, {0, 0, 0}, true},
      {"rising away from the floor", 0, {0, -2, 0}, {0, 0, 0}, false},
      {"floor moving away faster", 0, {0, 2, 0}, {0, 3, 0}, false},
      {"no rotation, falling", S3DPhysicsScene::noRotation, {1, 2, 0}, {0, 0, 0}, true},
      {"no rotation, floor moving away", S3DPhysicsScene::noRotation, {0, 2, 0}, {0, 5, 0}, false},
  };
  for (const Case& c : cases) {
    const Material material = WithFlags(c.flags);
    Actor actor(nullptr);
    actor.m_pMaterial = &material;
    actor.m_velocity = c.velocity;
    actor.m_rotationAxis = {0, 0, 1};
    actor.m_angularSpeed = 0.5f;
    // The contact lies 0.5 to the side of the actor's centre, so a spin of 0.5 changes the
    // vertical speed there by 0.25 at most. That cannot turn an approach into a separation in
    // these cases: a floor moving at 3 still outruns an actor falling at 2.
    actor.Respond({0.5, 1, 0}, kUp, &c.other.x, 1);
    // The comparison is exact because a separating contact must leave velocity and spin untouched,
    // not merely close.
    const bool changed = actor.m_velocity.x != c.velocity.x || actor.m_velocity.y != c.velocity.y ||
                         actor.m_angularSpeed != 0.5f || actor.m_rotationAxis.z != 1.0f;
    EXPECT_EQ(c.changes, changed) << c.what;
    if (c.changes) {
      EXPECT_LT(actor.m_velocity.y, c.velocity.y) << c.what << ": bounces back";
    }
    if (c.flags & S3DPhysicsScene::noRotation) {
      EXPECT_EQ(0.5f, actor.m_angularSpeed) << c.what;
      EXPECT_EQ(1.0f, actor.m_rotationAxis.z) << c.what;
    }
  }
  // Straight down without rotation, no friction share: the bounce is the elasticity.
  const Material material = WithFlags(S3DPhysicsScene::noRotation);
  Actor actor(nullptr);
  actor.m_pMaterial = &material;
  actor.m_velocity = {0, 2, 0};
  actor.Respond({0, 1, 0}, kUp, kStill, 1);
  // A fall at 2 turns into a rise at 1, so this number follows the default material's elasticity.
  EXPECT_NEAR(-1.0, actor.m_velocity.y, 1e-6);
}

TEST(PhysicsActor, ContactAtTheOriginStopsTheRotation) {
  Actor actor(nullptr);
  actor.m_velocity = {0.3f, 2, 0};
  actor.m_rotationAxis = {0, 1, 0};
  actor.m_angularSpeed = 4;
  actor.Respond({0, 0, 0}, kUp, kStill, 1);
  // With the contact at the actor's own centre there is no lever arm. The spin is dropped and the
  // axis goes back to x, its default, while the bounce still happens.
  EXPECT_EQ(0.0f, actor.m_angularSpeed);
  EXPECT_EQ(1.0f, actor.m_rotationAxis.x);
  EXPECT_LT(actor.m_velocity.y, 0.0f);
}

TEST(PhysicsActor, AngularVelocitySums) {
  Actor actor(nullptr);
  const float y[3] = {0, 1, 0}, minusY[3] = {0, -3, 0}, z[3] = {0, 0, 1};
  actor.AddAngularVelocity(2, y);
  EXPECT_EQ(2.0f, actor.m_angularSpeed);
  EXPECT_EQ(1.0f, actor.m_rotationAxis.y);
  // The axis is normalised before the sum: 2 about (0, -3, 0) counts as -2 about y and cancels the
  // first spin. A zero sum has no direction, so the axis falls back to x.
  actor.AddAngularVelocity(2, minusY);
  EXPECT_EQ(0.0f, actor.m_angularSpeed);
  EXPECT_EQ(1.0f, actor.m_rotationAxis.x);
  EXPECT_EQ(0.0f, actor.m_rotationAxis.y);
  actor.AddAngularVelocity(3, y);
  actor.AddAngularVelocity(4, z);
  // The spins add as vectors: 3 about y and 4 about z give speed 5 about (0, 0.6, 0.8).
  EXPECT_NEAR(5.0f, actor.m_angularSpeed, 1e-6);
  EXPECT_NEAR(0.6f, actor.m_rotationAxis.y, 1e-6);
  EXPECT_NEAR(0.8f, actor.m_rotationAxis.z, 1e-6);
}

TEST(PhysicsActor, PairsAnswerOncePerStep) {
  S3DPhysicsScene scene;
  Actor a(nullptr), b(nullptr);
  a.m_velocity = {0, 2, 0};
  b.m_velocity = {0, -2, 0};
  const float downToA[3] = {0, -1, 0};
  // One call answers for both actors: it changes both velocities and enters each in the other's
  // touched list.
  a.RespondPair(scene, &b, {0, 1, 0}, downToA);
  const S3DFloatVector afterA = a.m_velocity, afterB = b.m_velocity;
  EXPECT_LT(afterA.y, 2.0f);
  EXPECT_GT(afterB.y, -2.0f);
  // Equal weights: the momentum along the normal is kept.
  EXPECT_NEAR(0.0f, afterA.y + afterB.y, 1e-5);
  ASSERT_EQ(1u, a.m_touched.GetLength());
  EXPECT_EQ(&b, a.m_touched[0]);
  EXPECT_EQ(&a, b.m_touched[0]);
  const float upToB[3] = {0, 1, 0};
  // The pair is already recorded, so neither the call from the other side with the reversed normal
  // nor a repeat of the first may push the actors again.
  b.RespondPair(scene, &a, {0, 1, 0}, upToB);
  a.RespondPair(scene, &b, {0, 1, 0}, downToA);
  EXPECT_EQ(afterA.y, a.m_velocity.y);
  EXPECT_EQ(afterB.y, b.m_velocity.y);
  EXPECT_EQ(1u, b.m_touched.GetLength());
  // The scene's lock must be free after an answered pair and after the early return for a known
  // one.
  EXPECT_FALSE(scene.GetLock().IsOwnedByCurrentThread());
}

TEST(PhysicsActor, PairResponsesFromManyThreadsAnswerEachPairOnce) {
  S3DPhysicsScene scene;
  constexpr int kActors = 16;
  std::vector<Actor*> actors;
  for (int i = 0; i < kActors; ++i) {
    actors.push_back(new Actor(nullptr));
    actors.back()->m_velocity = {0, float(i % 3) - 1, 0};
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kActors; ++i) {
        for (int j = 0; j < kActors; ++j) {
          // Even threads take pairs with an even index sum, odd threads the others. Each pair is
          // thus tried by four threads and from both sides: 1 and 3 meet in threads 0, 2, 4 and 6,
          // eight calls for one answer.
          if (i != j && (i + j + t) % 2 == 0) {
            actors[size_t(i)]->RespondPair(scene, actors[size_t(j)], {0, 0, 0}, kUp);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (Actor* actor : actors) {
    // Each actor meets the 15 others once. A lost entry would make the list shorter, a pair
    // answered twice would make it longer.
    EXPECT_EQ(unsigned(kActors - 1), actor->m_touched.GetLength());
    delete actor;
  }
}

TEST(PhysicsActor, AcceptContactByEntryClass) {
  Actor actor(nullptr);
  S3DCollisionQuery query;
  S3DCollisionEntry entry{}, outer{};
  struct Case {
    uint64_t entryMask, outerMask;
    bool nested, accepted;
  } cases[] = {
      {uint64_t{1} << 26, 0, false, false},                      // class 4 only
      {(uint64_t{1} << 26) | (uint64_t{1} << 22), 0, false, true},  // classes 4 and 0
      {(uint64_t{1} << 26) | (uint64_t{1} << 28), 0, false, true},  // classes 4 and 6
      {uint64_t{1} << 26, uint64_t{1} << 28, true, true},         // enclosed by class 6
      {uint64_t{1} << 26, uint64_t{1} << 27, true, false},        // enclosed by class 5
  };
  for (const Case& c : cases) {
    entry.mask = c.entryMask;
    outer.mask = c.outerMask;
    S3DCollisionQuery::ChainNode node = {nullptr, &outer};
    query.chain = c.nested ? &node : nullptr;
    // Class 4 alone is refused. It passes when the entry itself is also of class 0 or 6, or when
    // an enclosing entry in the query's chain is of class 6; class 5 around it does not help.
    EXPECT_EQ(c.accepted, actor.AcceptContact(query, nullptr, kStill, kUp, &entry, 0)) << std::hex << c.entryMask;
  }
  // The node lived in the loop body, so the query must not keep its address.
  query.chain = nullptr;
  // By default an actor does not handle a contact itself; an override returns true when it does.
  EXPECT_FALSE(actor.OnContact(nullptr, {0, 0, 0}, kUp, 0.1f));
}

}  // namespace
