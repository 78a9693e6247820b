// Bone spaces: 1,000 spring bones in 50 chains of 20 hanging from a space
// that swings sideways (a sine of 0.5 amplitude, 2 s period), one frame of
// 1/60 s a run. Ours: the composition's update of the carrier space, which
// steps every bone's spring (carrier velocity, stretch and bend springs,
// damping, limits, the reaction on its parent) before its children. The
// peer: Bullet's discrete dynamics world stepping 1,000 rigid spheres in 50
// chains, each joined to the one before (the first to a kinematic anchor
// moved along the same path) by a 6-degree-of-freedom spring constraint,
// for one 1/60 s step. Both states carry over from run to run, so every
// run is a frame of a long swing. The counters give the swing of the last
// chain's end from straight down (radians; ours keeps hanging within its
// bend limit, Bullet's chain of springs stretches and sways).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"

namespace {

using ZorvikGL::S3DBoneSerializer;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DVector;

constexpr int kChains = 50;
constexpr int kLinks = 20;
constexpr double kSegment = 0.1;
constexpr double kDt = 1.0 / 60;
constexpr uint32_t kFrameMs = 16;

const bool g_bStarted = [] {
  SSystem::Initialize();
  std::thread([] {}).join();
  return true;
}();

double CarrierX(int frame) { return 0.5 * std::sin(frame * kDt * M_PI); }

struct OurBones {
  S3DSceneComposer::SpaceSerializer carrier;
  std::vector<std::unique_ptr<S3DBoneSerializer>> bones;
  int frame = 0;

  OurBones() {
    for (int c = 0; c < kChains; ++c) {
      ZorvikGL::S3DScene::Space* parent = &carrier;
      for (int i = 0; i < kLinks; ++i) {
        bones.push_back(std::make_unique<S3DBoneSerializer>());
        S3DBoneSerializer* bone = bones.back().get();
        bone->SetVectorParameter(S3DBoneSerializer::rowPosition,
                                 S3DVector{i == 0 ? 0.2 * c : 0.0, i == 0 ? 0.0 : -kSegment, 0.0});
        bone->SetVectorParameter(S3DBoneSerializer::rowBoneHandle, S3DVector{0.0, -kSegment, 0.0});
        bone->SetBooleanParameter(S3DBoneSerializer::rowEnablePhysics, true);
        bone->SetScalarParameter(S3DBoneSerializer::rowPoseWeight, 0.0);
        parent->AddChildSpace(bone);
        parent = bone;
      }
    }
  }
  ~OurBones() {
    for (auto it = bones.rbegin(); it != bones.rend(); ++it) {
      (*it)->DetachAllChildSpaces();
    }
    carrier.DetachAllChildSpaces();
  }
  void Step() {
    carrier.SetVectorParameter(S3DSceneComposer::SpaceSerializer::rowPosition, S3DVector{CarrierX(frame++), 0, 0});
    carrier.Update(nullptr, kFrameMs);
  }
  // How far the last chain's end tip has swung off straight down.
  double Swing() {
    const S3DVector& tip = bones.back()->GetPhysicsState().tip;
    return std::atan2(std::hypot(tip.x, tip.z), -tip.y);
  }
};

void BM_BoneSpaces(benchmark::State& state) {
  static OurBones bones;
  for (auto _ : state) {
    bones.Step();
  }
  state.counters["swing"] = bones.Swing();
}

struct BulletBones {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btSphereShape shape{btScalar(0.02)};
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRigidBody>> anchors;
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> springs;
  int frame = 0;

  BulletBones() {
    world.setGravity({0, 0, 0});
    btVector3 inertia;
    shape.calculateLocalInertia(btScalar(0.1), inertia);
    for (int c = 0; c < kChains; ++c) {
      btTransform at;
      at.setIdentity();
      at.setOrigin({btScalar(0.2 * c), 0, 0});
      motions.push_back(std::make_unique<btDefaultMotionState>(at));
      anchors.push_back(std::make_unique<btRigidBody>(btScalar(0), motions.back().get(), &shape));
      btRigidBody* anchor = anchors.back().get();
      anchor->setCollisionFlags(anchor->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      anchor->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(anchor, 0, 0);  // no contacts: springs only
      btRigidBody* previous = anchor;
      for (int i = 0; i < kLinks; ++i) {
        at.setOrigin({btScalar(0.2 * c), btScalar(-kSegment * (i + 1)), 0});
        motions.push_back(std::make_unique<btDefaultMotionState>(at));
        btRigidBody::btRigidBodyConstructionInfo info(btScalar(0.1), motions.back().get(), &shape, inertia);
        info.m_linearDamping = btScalar(0.5);
        info.m_angularDamping = btScalar(0.5);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* body = bodies.back().get();
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body, 0, 0);
        btTransform inPrevious, inBody;
        inPrevious.setIdentity();
        inBody.setIdentity();
        inBody.setOrigin({0, btScalar(kSegment), 0});
        springs.push_back(std::make_unique<btGeneric6DofSpring2Constraint>(*previous, *body, inPrevious, inBody));
        btGeneric6DofSpring2Constraint* spring = springs.back().get();
        spring->setLinearLowerLimit({btScalar(-0.01), btScalar(-0.01), btScalar(-0.01)});
        spring->setLinearUpperLimit({btScalar(0.01), btScalar(0.01), btScalar(0.01)});
        spring->setAngularLowerLimit({btScalar(-1), btScalar(-1), btScalar(-1)});
        spring->setAngularUpperLimit({btScalar(1), btScalar(1), btScalar(1)});
        for (int axis = 0; axis < 6; ++axis) {
          spring->enableSpring(axis, true);
          spring->setStiffness(axis, btScalar(axis < 3 ? 200 : 2));
          spring->setDamping(axis, btScalar(0.5));
        }
        spring->setEquilibriumPoint();
        world.addConstraint(spring, true);
        previous = body;
      }
    }
  }
  ~BulletBones() {
    for (auto& spring : springs) {
      world.removeConstraint(spring.get());
    }
    for (auto& body : bodies) {
      world.removeRigidBody(body.get());
    }
    for (auto& anchor : anchors) {
      world.removeRigidBody(anchor.get());
    }
  }
  void Step() {
    const btScalar x = btScalar(CarrierX(frame++));
    for (int c = 0; c < kChains; ++c) {
      btTransform at;
      at.setIdentity();
      at.setOrigin({btScalar(0.2 * c) + x, 0, 0});
      anchors[size_t(c)]->getMotionState()->setWorldTransform(at);
    }
    world.stepSimulation(btScalar(kDt), 0);
  }
  double Swing() {
    const btVector3 end = bodies.back()->getWorldTransform().getOrigin();
    const btVector3 top = anchors.back()->getWorldTransform().getOrigin();
    const btVector3 d = end - top;
    return std::atan2(std::hypot(double(d.x()), double(d.z())), -double(d.y()));
  }
};

void BM_BulletSprings(benchmark::State& state) {
  static BulletBones bones;
  for (auto _ : state) {
    bones.Step();
  }
  state.counters["swing"] = bones.Swing();
}

BENCHMARK(BM_BoneSpaces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletSprings)->Unit(benchmark::kMicrosecond);

}  // namespace
