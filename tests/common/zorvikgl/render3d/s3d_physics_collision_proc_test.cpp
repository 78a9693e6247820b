// The physics collision step: contact bookkeeping, the filters, and spheres
// dropped on a box that come to rest on it without sinking, with the same
// bits for any number of workers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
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
    const float lo[3] = {-10, 10, -10}, hi[3] = {10, 12, 10};
    AddBoxMesh(mesh, lo, hi);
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
