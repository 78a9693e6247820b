// Bone physics: a chain of 100 links, 0.1 long and hanging down from a fixed
// top, through which four spheres swing sideways (a sine of 0.5 amplitude,
// 2 s period), stepped 10,000 frames at 1/60 s. Ours: the physics bones'
// spring step with every tip (radius 0.03) tested against a collision mesh
// of the four spheres, the local matrices set back to the identity every
// frame as an animated model's poses do. The peer: Bullet's btMultiBody with
// 100 spherical joints (each link a rod of its length), a sphere collider of
// the same radius on every link, the four spheres as kinematic bodies moved
// along the same path, gravity pulling. (Moving the multi-body's fixed base
// instead threw Bullet's chain above its top within seconds.) The counters
// give the end tip's height at the end and its highest point over the run
// (Bullet's chain is thrown about by the kinematic spheres at this frame
// rate; ours keeps hanging) and, for ours, the tips in contact in the last
// frame.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Featherstone/btMultiBody.h>
#include <BulletDynamics/Featherstone/btMultiBodyConstraintSolver.h>
#include <BulletDynamics/Featherstone/btMultiBodyDynamicsWorld.h>
#include <BulletDynamics/Featherstone/btMultiBodyLinkCollider.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"

namespace {

using namespace ZorvikGL;

constexpr int kLinks = 100;
constexpr int kFrames = 10000;
constexpr double kSegment = 0.1;
constexpr double kTipRadius = 0.03;
constexpr double kDt = 1.0 / 60;
// The spheres the chain swings through: centre x, y and radius.
constexpr double kSpheres[4][3] = {{0.35, -2.0, 0.3}, {-0.35, -4.0, 0.3}, {0.3, -6.5, 0.4}, {-0.3, -8.5, 0.4}};

double SphereX(int frame) { return 0.5 * std::sin(frame * kDt * M_PI); }

S3DMatrix Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

struct OurChain {
  S3DModelBoneSpace root;
  std::vector<std::unique_ptr<S3DModelBoneSpace>> bones;
  S3DCollision spheres;
  S3DModelBoneSpace::MotionRecord motion{Identity(), {0, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  S3DModelBoneSpace::CollisionContext context{&spheres, 0x3FFFFF, Identity(), Identity(), {0, 0, 0}};

  OurChain() {
    S3DScene::Space* parent = &root;
    for (int i = 0; i < kLinks; ++i) {
      bones.push_back(std::make_unique<S3DModelBoneSpace>());
      S3DModelBoneSpace* bone = bones.back().get();
      bone->m_nFlags = boneFlagPhysics;
      bone->m_transform.vPosition = {0, i == 0 ? 0.0 : -kSegment, 0};
      bone->m_vRestVector = {0, -kSegment, 0};
      bone->m_physParameter.collision_radius = kTipRadius;
      parent->AddChildSpace(bone);
      parent = bone;
    }
    for (const auto& s : kSpheres) {
      const float centre[3] = {float(s[0]), float(s[1]), 0.0f};
      spheres.AddSphere(centre, float(s[2]), 0);
    }
    root.ResetPhysics();
  }
  ~OurChain() {
    for (auto it = bones.rbegin(); it != bones.rend(); ++it) {
      (*it)->DetachAllChildSpaces();
    }
    root.DetachAllChildSpaces();
  }

  void Step(int frame) {
    for (const auto& bone : bones) {
      bone->m_transform.matRotation = Identity();
    }
    // The spheres move by x: model point p is at p − x among them.
    context.translation = {-SphereX(frame), 0, 0};
    root.SimulatePhysics(motion, root.m_physParameter, Identity(), {0, 0, 0}, &context, kDt);
    motion.previousPosition = motion.currentPosition;
  }

  double LowestTip() const {
    S3DMatrix m;
    S3DVector p;
    bones.back()->GetGlobalTransform(m, p);
    return p.y - kSegment;
  }
  unsigned Contacts() const {
    unsigned count = 0;
    for (const auto& bone : bones) {
      count += bone->m_physState.contactCountdown == 4 ? 1 : 0;
    }
    return count;
  }
};

void BM_BoneChain(benchmark::State& state) {
  double lowest = 0;
  unsigned contacts = 0;
  for (auto _ : state) {
    OurChain chain;
    for (int frame = 0; frame < kFrames; ++frame) {
      chain.Step(frame);
    }
    lowest = chain.LowestTip();
    contacts = chain.Contacts();
    benchmark::DoNotOptimize(lowest);
  }
  state.counters["lowest"] = lowest;
  state.counters["contacts"] = contacts;
}

struct BulletChain {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btMultiBodyConstraintSolver solver;
  btMultiBodyDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btSphereShape linkShape{btScalar(kTipRadius)};
  std::vector<std::unique_ptr<btSphereShape>> sphereShapes;
  std::vector<std::unique_ptr<btRigidBody>> statics;
  std::vector<std::unique_ptr<btMultiBodyLinkCollider>> colliders;
  std::unique_ptr<btMultiBody> body;

  BulletChain() {
    world.setGravity({0, btScalar(-9.81), 0});
    // Each link a rod of its length.
    const btScalar mass = 0.1;
    const btScalar across = btScalar(mass * kSegment * kSegment / 12);
    const btVector3 inertia(across, btScalar(mass * kTipRadius * kTipRadius / 2), across);
    body = std::make_unique<btMultiBody>(kLinks, btScalar(1), btVector3(1, 1, 1), true, false);
    body->setBasePos({0, 0, 0});
    const btVector3 half(0, btScalar(-kSegment / 2), 0);
    for (int i = 0; i < kLinks; ++i) {
      body->setupSpherical(i, mass, inertia, i - 1, btQuaternion::getIdentity(), i == 0 ? btVector3(0, 0, 0) : half,
                           half, true);
    }
    body->finalizeMultiDof();
    body->setLinearDamping(btScalar(0.05));
    body->setAngularDamping(btScalar(0.05));
    world.addMultiBody(body.get());
    for (int i = 0; i < kLinks; ++i) {
      colliders.push_back(std::make_unique<btMultiBodyLinkCollider>(body.get(), i));
      colliders.back()->setCollisionShape(&linkShape);
      world.addCollisionObject(colliders.back().get(), btBroadphaseProxy::DefaultFilter,
                               btBroadphaseProxy::AllFilter);
      body->getLink(i).m_collider = colliders.back().get();
    }
    for (const auto& s : kSpheres) {
      sphereShapes.push_back(std::make_unique<btSphereShape>(btScalar(s[2])));
      btTransform at;
      at.setIdentity();
      at.setOrigin({btScalar(s[0]), btScalar(s[1]), 0});
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, sphereShapes.back().get());
      info.m_startWorldTransform = at;
      statics.push_back(std::make_unique<btRigidBody>(info));
      statics.back()->setCollisionFlags(statics.back()->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      statics.back()->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(statics.back().get());
    }
    UpdateTransforms();
  }
  ~BulletChain() {
    for (auto& s : statics) {
      world.removeRigidBody(s.get());
    }
    for (auto& c : colliders) {
      world.removeCollisionObject(c.get());
    }
    world.removeMultiBody(body.get());
  }

  void UpdateTransforms() {
    btAlignedObjectArray<btQuaternion> rotations;
    btAlignedObjectArray<btVector3> offsets;
    body->forwardKinematics(rotations, offsets);
    body->updateCollisionObjectWorldTransforms(rotations, offsets);
  }

  void Step(int frame) {
    const btScalar x = btScalar(SphereX(frame));
    for (size_t i = 0; i < statics.size(); ++i) {
      btTransform at;
      at.setIdentity();
      at.setOrigin({btScalar(kSpheres[i][0]) + x, btScalar(kSpheres[i][1]), 0});
      statics[i]->setWorldTransform(at);
    }
    world.stepSimulation(btScalar(kDt), 1, btScalar(kDt));
  }

  double LowestTip() const { return body->localPosToWorld(kLinks - 1, {0, btScalar(-kSegment / 2), 0}).y(); }
};

void BM_BulletMultiBody(benchmark::State& state) {
  double lowest = 0, highest = -1e9;
  for (auto _ : state) {
    BulletChain chain;
    for (int frame = 0; frame < kFrames; ++frame) {
      chain.Step(frame);
      highest = std::max(highest, chain.LowestTip());
    }
    lowest = chain.LowestTip();
    benchmark::DoNotOptimize(lowest);
  }
  state.counters["lowest"] = lowest;
  state.counters["highest"] = highest;
}

}  // namespace

BENCHMARK(BM_BoneChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletMultiBody)->Unit(benchmark::kMillisecond);
