// The physics collision step: contact bookkeeping, the filters, and spheres
// dropped on a box that come to rest on it without sinking, with the same
// bits for any number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"
#include "common/zorvikgl/render3d/s3d_physics_collision_proc.h"

namespace {

using namespace ZorvikGL;
using Actor = S3DPhysicsScene::Actor;

// A scene item standing still: what static geometry's owner tag is.
class Item : public S3DPhysicsScene::Object {
 public:
  Actor* GetActor() override { return nullptr; }
  ZGLObject* GetOwner() override { return this; }
  S3DVector& GetPosition(S3DVector& out) override { return out = {0, 0, 0}; }
  void SetPosition(const S3DVector&) override {}
  S3DFloatQuaternion& GetOrientation(S3DFloatQuaternion& out) override { return out = {1, 0, 0, 0}; }
  void SetOrientation(const S3DFloatQuaternion&) override {}
};

void* Tag(VKLObject* object) { return object; }

// A closed box with outward normals over [lo, hi].
void AddBoxMesh(S3DCollision& mesh, const float lo[3], const float hi[3]) {
  std::vector<S3DVertexPosition> v;
  const float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const float h[3] = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
  for (int k = 0; k < 3; ++k) {
    for (int s : {-1, 1}) {
      // u × v points along s · axis k.
      float u[3] = {}, w[3] = {}, f[3] = {c[0], c[1], c[2]};
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      u[a] = h[a] * s;
      w[b] = h[b];
      f[k] += h[k] * s;
      auto corner = [&](float i, float j) {
        return S3DVertexPosition{f[0] + u[0] * i + w[0] * j, f[1] + u[1] * i + w[1] * j, f[2] + u[2] * i + w[2] * j, 1};
      };
      v.insert(v.end(), {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, -1), corner(1, 1), corner(-1, 1)});
    }
  }
  ASSERT_EQ(0, mesh.AddIndexedTriangleList(nullptr, 0, unsigned(v.size() / 3), unsigned(v.size()), v.data(), nullptr,
                                            nullptr, nullptr, nullptr));
}

constexpr float kRadius = 0.5f;
const float kSphere[1][4] = {{0, 0, 0, kRadius}};

// Spheres over a 20 × 20 box whose top face is at y = 10 (+y is down).
struct Drop {
  S3DPhysicsScene scene;
  Item floor;
  std::vector<std::unique_ptr<Actor>> actors;
  // Boxes of the static geometry, lo then hi corner: the floor at first.
  std::vector<std::array<float, 6>> boxes{{-10, 10, -10, 10, 12, 10}};
  // The collision mask of the static geometry's entries.
  uint64_t floorMask = collisionClassDefault;

  explicit Drop(int layers) {
    for (int layer = 0; layer < layers; ++layer) {
      for (int i = 0; i < 16; ++i) {
        auto a = std::make_unique<Actor>(nullptr);
        a->m_position = {-6.0 + 3 * (i % 4) + 0.2 * layer, 5.0 - 1.5 * layer, -6.0 + 3 * (i / 4) + 0.1 * layer};
        a->m_pSpheres = kSphere;
        a->m_nSphereCount = 1;
        scene.GetActors().Add(a.get());
        actors.push_back(std::move(a));
      }
    }
  }

  // The scene's collision set as it stands before a step: the box and
  // every actor's sphere, tagged with its owner.
  void Register() {
    S3DCollision& mesh = scene.GetCollision();
    mesh.ClearBuffer();
    mesh.PushTransformation();
    mesh.m_pOwnerTag = Tag(&floor);
    mesh.m_nMask = floorMask;
    for (const auto& box : boxes) {
      AddBoxMesh(mesh, box.data(), box.data() + 3);
    }
    mesh.m_nMask = collisionClassDefault;
    for (auto& a : actors) {
      mesh.m_pOwnerTag = Tag(a.get());
      const float c[3] = {float(a->m_position.x), float(a->m_position.y), float(a->m_position.z)};
      mesh.AddSphere(c, kRadius, 0);
    }
    mesh.PopTransformation();
  }

  void Step(unsigned workers) {
    Register();
    scene.Step(scene.GetCollision(), 0.01f, 0, 1.0f / 60, workers);
  }
};

TEST(PhysicsCollisionProc, SpheresComeToRestOnTheBoxWithoutSinking) {
  Drop drop(1);
  for (int step = 0; step < 600; ++step) {
    drop.Step(2);
    for (auto& a : drop.actors) {
      ASSERT_LT(a->m_position.y, 10.0) << "step " << step;
    }
  }
  for (auto& a : drop.actors) {
    EXPECT_NEAR(10 - kRadius, a->m_position.y, 0.05);
    EXPECT_LT(std::fabs(a->m_velocity.y), 0.5f);
  }
}

// The step looks for contacts in collision classes 0, 4 and 6 only (one of
// class 4 alone an actor takes by default only when it is also of class 0
// or 6): a floor in another class, low (1) or high (25, 31: bits 47 and 53
// of the mask), lets the spheres fall through.
TEST(PhysicsCollisionProc, OnlyFloorsOfTheStepsClassesHoldTheSpheres) {
  const struct {
    int floorClass;
    bool holds;
  } kCases[] = {{0, true}, {6, true}, {4, false}, {1, false}, {25, false}, {31, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.floorClass);
    Drop drop(1);
    drop.floorMask = uint64_t{1} << (collisionClassShift + c.floorClass);
    for (int step = 0; step < 120; ++step) {
      drop.Step(1);
    }
    EXPECT_EQ(drop.actors[0]->m_position.y < 10.0, c.holds) << drop.actors[0]->m_position.y;
  }
}

TEST(PhysicsCollisionProc, AnyWorkerCountGivesTheSameBits) {
  std::vector<std::vector<double>> runs;
  for (unsigned workers : {1u, 2u, 8u}) {
    Drop drop(2);
    for (int step = 0; step < 240; ++step) {
      drop.Step(workers);
    }
    std::vector<double> state;
    for (auto& a : drop.actors) {
      state.insert(state.end(), {a->m_position.x, a->m_position.y, a->m_position.z, a->m_velocity.x,
                                 a->m_velocity.y, a->m_velocity.z, a->m_angularSpeed});
    }
    runs.push_back(state);
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  EXPECT_EQ(0, std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(double)));
  EXPECT_EQ(0, std::memcmp(runs[0].data(), runs[2].data(), runs[0].size() * sizeof(double)));
}

TEST(PhysicsCollisionProc, StillAndFixedActorsFindNothing) {
  Drop drop(1);
  S3DPhysicsScene::Material fixed = S3DPhysicsScene::defaultMaterial;
  fixed.flags = S3DPhysicsScene::noMove;
  Actor* a = drop.actors[0].get();
  a->m_pMaterial = &fixed;
  a->m_position = {0, 9.6, 0};  // in the box's face
  a->m_previousPosition = a->m_position;
  Actor* still = drop.actors[1].get();
  still->m_position = still->m_previousPosition = {3, 9.6, 0};
  drop.Register();
  S3DPhysicsScene::CollisionProc proc(drop.scene, drop.scene.GetCollision(), 0.01f, 0, 1.0f / 60);
  proc.ProcessActor(0);
  proc.ProcessActor(1);
  EXPECT_EQ(9.6, a->m_position.y);
  EXPECT_EQ(9.6, still->m_position.y);
}

// An actor that handles its contacts itself, keeping what the step passed.
class Recorder : public Actor {
 public:
  Recorder() : Actor(nullptr) {}
  bool OnContact(Object* other, const S3DVector& at, const float* n, float) override {
    ++calls;
    object = other;
    point = at;
    normal = {n[0], n[1], n[2]};
    return true;
  }
  int calls = 0;
  Object* object = nullptr;
  S3DVector point{};
  S3DFloatVector normal{};
};

// Runs the collision step of one actor that moved from previous to now.
Recorder* ProcessMoved(Drop& drop, const float (*spheres)[4], uint32_t count, const S3DVector& previous,
                       const S3DVector& now) {
  auto recorder = std::make_unique<Recorder>();
  Recorder* a = recorder.get();
  a->m_pSpheres = spheres;
  a->m_nSphereCount = count;
  a->m_previousPosition = previous;
  a->m_position = now;
  drop.scene.GetActors().Add(a);
  drop.actors.push_back(std::move(recorder));
  drop.Register();
  S3DPhysicsScene::CollisionProc proc(drop.scene, drop.scene.GetCollision(), 0.01f, 0, 1.0f / 60);
  proc.ProcessActor(drop.scene.GetActors().GetLength() - 1);
  return a;
}

// Small spheres at x = 1, 2, 4, 8 fall 0.8 onto the floor: the sphere that
// sat lowest hits first. The contact point is the mean of the touching
// points, so its x tells which three contacts were kept.
TEST(PhysicsCollisionProc, FullStepKeepsTheThreeNearestContacts) {
  struct Case {
    const char* name;
    uint32_t count;
    float lows[4];  // local y of each sphere (+y is down)
    double meanX;
  } cases[] = {
      {"three contacts", 3, {0.5f, 0.6f, 0.7f, 0}, 7.0 / 3},
      {"a fourth farther contact is dropped", 4, {0.5f, 0.6f, 0.7f, 0.3f}, 7.0 / 3},
      {"a fourth nearer contact pushes out the farthest", 4, {0.3f, 0.5f, 0.6f, 0.7f}, 14.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float spheres[4][4];
    float lowest = 0;
    for (uint32_t k = 0; k < c.count; ++k) {
      const float x[4] = {1, 2, 4, 8};
      spheres[k][0] = x[k], spheres[k][1] = c.lows[k], spheres[k][2] = 0, spheres[k][3] = 0.1f;
      lowest = std::max(lowest, c.lows[k]);
    }
    Drop drop(0);
    Recorder* a = ProcessMoved(drop, spheres, c.count, {0, 9.0, 0}, {0, 9.8, 0});
    ASSERT_EQ(1, a->calls);
    EXPECT_EQ(&drop.floor, a->object);
    EXPECT_NEAR(c.meanX, a->point.x, 1e-3);
    EXPECT_NEAR(-1.0f, a->normal.y, 1e-6f);
    // Pushed out of the floor by the lowest sphere's depth only.
    EXPECT_NEAR(10 - 0.1 - lowest, a->m_position.y, 1e-3);
  }
}

// A dumbbell along x turns about y: its two ends swing into walls on
// opposite sides, so the two contact normals cancel.
TEST(PhysicsCollisionProc, CancellingNormalsUseTheNearestContactsNormal) {
  static const float kEnds[2][4] = {{1, 0, 0, 0.1f}, {-1, 0, 0, 0.1f}};
  Drop drop(0);
  // Walls on both sides of each end, the +x end's nearer.
  drop.boxes = {{0.5f, -1, 0.1f, 1.5f, 1, 0.3f},
                {0.5f, -1, -0.3f, 1.5f, 1, -0.1f},
                {-1.5f, -1, 0.15f, -0.5f, 1, 0.35f},
                {-1.5f, -1, -0.35f, -0.5f, 1, -0.15f}};
  auto recorder = std::make_unique<Recorder>();
  Recorder* a = recorder.get();
  a->m_pSpheres = kEnds;
  a->m_nSphereCount = 2;
  const float half = 0.1f;  // a turn of 0.2 radians
  a->m_orientation = {std::cos(half), 0, std::sin(half), 0};
  drop.scene.GetActors().Add(a);
  drop.actors.push_back(std::move(recorder));
  drop.Register();
  S3DPhysicsScene::CollisionProc proc(drop.scene, drop.scene.GetCollision(), 0.01f, 0, 1.0f / 60);
  proc.ProcessActor(0);
  ASSERT_EQ(1, a->calls);
  S3DFloatMatrix m;
  S3DFloatVector end;
  a->GetScaledRotation(m, a->m_orientation).TransformVector(end, {1, 0, 0});
  // The +x end moved into the wall on its far side: that wall faces back.
  const float facing = end.z < 0 ? 1.0f : -1.0f;
  EXPECT_EQ(0.0f, a->normal.x);
  EXPECT_EQ(0.0f, a->normal.y);
  EXPECT_FLOAT_EQ(facing, a->normal.z);
}

// A dumbbell resting on the floor spins about its own line and about the
// vertical: once both ends touch it keeps turning about the line through
// the two touching points only, so the line stays where it is.
TEST(PhysicsCollisionProc, TwoContactsTurnOnlyAboutTheirLine) {
  static const float kEnds[2][4] = {{1, 0, 0, 0.5f}, {-1, 0, 0, 0.5f}};
  Drop drop(0);
  auto actor = std::make_unique<Actor>(nullptr);
  Actor* a = actor.get();
  a->m_pSpheres = kEnds;
  a->m_nSphereCount = 2;
  a->m_position = {0, 9.5, 0};
  a->m_rotationAxis = {float(M_SQRT1_2), float(M_SQRT1_2), 0};
  a->m_angularSpeed = 4;
  drop.scene.GetActors().Add(a);
  drop.actors.push_back(std::move(actor));
  auto line = [&] {
    S3DFloatMatrix m;
    S3DFloatVector v;
    a->GetScaledRotation(m, a->m_orientation).TransformVector(v, {1, 0, 0});
    return v;
  };
  drop.Step(1);
  const S3DFloatVector first = line();
  int turning = 0;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    if (step > 0) {
      drop.Step(1);
    }
    const S3DFloatVector now = line();
    EXPECT_NEAR(0, s3d_float_ops::Cross(a->m_rotationAxis, now).Length(), 1e-3);
    EXPECT_NEAR(0, s3d_float_ops::Minus(now, first).Length(), 1e-4) << "neither tips nor swings round";
    turning += a->m_angularSpeed != 0;
  }
  EXPECT_GT(turning, 0) << "the spin about the line is kept";
}

TEST(PhysicsCollisionProc, ContactSetKeepsTheThreeNearest) {
  Item item;
  S3DCollisionEntry entry{};
  entry.ownerTag = Tag(&item);
  S3DCollisionQuery q;
  q.hitEntry = q.innerEntry = &entry;
  S3DPhysicsScene::ContactSet set{};
  const float p[3] = {0, 0, 0}, n[3] = {0, -2, 0};
  for (float d : {3.0f, 1.0f, 2.0f}) {
    EXPECT_TRUE(S3DPhysicsScene::CollisionProc::AddContact(set, q, d, 0, uint32_t(d), p, p, n));
  }
  EXPECT_FALSE(S3DPhysicsScene::CollisionProc::AddContact(set, q, 4.0f, 0, 4, p, p, n)) << "farther than all";
  EXPECT_TRUE(S3DPhysicsScene::CollisionProc::AddContact(set, q, 0.5f, 0, 5, p, p, n));
  ASSERT_EQ(3u, set.count);
  const uint32_t order[3] = {5, 1, 2};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(order[j], set.contacts[j].sphere);
  }
  EXPECT_EQ(-1.0f, set.contacts[0].normal[1]);
  // An entry whose owner is no physics object is not a contact.
  S3DCollisionEntry bare{};
  q.hitEntry = q.innerEntry = &bare;
  EXPECT_FALSE(S3DPhysicsScene::CollisionProc::AddContact(set, q, 0.1f, 0, 6, p, p, n));
}

TEST(PhysicsCollisionProc, FiltersTakeOnlySurfacesMovedInto) {
  Item item;
  Actor actor(nullptr);
  S3DCollisionEntry entry{}, own{}, bare{};
  entry.ownerTag = Tag(&item);
  own.ownerTag = Tag(&actor);
  entry.mask = own.mask = bare.mask = collisionClassDefault;
  entry.matrix.SetIdentity();
  S3DPhysicsScene::ContactSet set{};
  set.actor = &actor;
  S3DCollisionQuery q;
  q.userData = &set;
  const float p[3] = {0, 0, 0}, up[3] = {0, -1, 0};
  using Proc = S3DPhysicsScene::CollisionProc;
  set.direction[1] = 1;  // falling
  EXPECT_EQ(0, Proc::FilterSweptContact(&q, p, up, &entry, 0));
  EXPECT_EQ(2, Proc::FilterSweptContact(&q, p, up, &own, 0)) << "its own shape";
  EXPECT_EQ(2, Proc::FilterSweptContact(&q, p, up, &bare, 0)) << "no physics object";
  set.direction[1] = -1;  // rising: moving away
  EXPECT_EQ(1, Proc::FilterSweptContact(&q, p, up, &entry, 0));
  actor.m_velocity = {0, 0, 0};
  EXPECT_EQ(1, Proc::FilterStaticContact(&q, p, up, &entry, 0));
  actor.m_velocity = {0, 2, 0};
  EXPECT_EQ(0, Proc::FilterStaticContact(&q, p, up, &entry, 0));
}

}  // namespace
