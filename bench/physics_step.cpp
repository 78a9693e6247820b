// The physics step: 1,000 spheres dropped in a 25 × 40 grid onto the
// 100,352-triangle terrain, walled round its edge, and stepped 600 times at
// 1/60 s on 2 workers, by the physics scene (integration, the collision step
// against the terrain nested in the scene's collision set, the spheres'
// shapes registered anew every step as a scene does) and by ODE
// (dSpaceCollide over a hash space with the walled terrain as a trimesh,
// contact joints, dWorldQuickStep). The counters say how many spheres ended
// outside the wall or below the surface: 0 and 0 on both sides, so both
// carry all 1,000 contacts to the end.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <memory>
#include <vector>

#include "collision_terrain.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_physics_collision_proc.h"

namespace {

using namespace ZorvikGL;

constexpr int kSpheres = 1000;
constexpr int kSteps = 600;
constexpr float kRadius = 0.4f;
constexpr float kDt = 1.0f / 60;

// The terrain with a wall round its edge, so that what rolls downhill stays
// on it and both engines keep all 1,000 spheres in contact to the end.
struct Arena : collision_bench::HeightField {
  Arena() {
    const float e = collision_bench::kExtent, top = -10, bottom = 10;
    const float corner[4][2] = {{0, 0}, {e, 0}, {e, e}, {0, e}};
    for (int side = 0; side < 4; ++side) {
      const float* a = corner[side];
      const float* b = corner[(side + 1) % 4];
      const uint32_t base = uint32_t(vertices.size());
      vertices.insert(vertices.end(), {{a[0], top, a[1], 1}, {b[0], top, b[1], 1}, {b[0], bottom, b[1], 1},
                                       {a[0], bottom, a[1], 1}});
      // Wound so that the normals face the middle.
      indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
};

const Arena& TheField() {
  static const Arena field;
  return field;
}

// Spheres whose centre has left the arena or is below the surface.
struct Census {
  int left = 0;
  int sunk = 0;

  void Count(const double p[3]) {
    const double e = collision_bench::kExtent;
    if (p[0] < 0 || p[2] < 0 || p[0] > e || p[2] > e) {
      ++left;
    } else if (p[1] > collision_bench::Height(float(p[0]), float(p[2]))) {
      ++sunk;
    }
  }
};

// Where sphere i starts: above the terrain (+y down), in a grid.
void Start(int i, double p[3]) {
  p[0] = 5 + (i % 25) * 4.0;
  p[2] = 5 + (i / 25) * 2.5;
  p[1] = collision_bench::Height(float(p[0]), float(p[2])) - 3 - (i % 3);
}

class Ground : public S3DPhysicsScene::Object {
 public:
  S3DPhysicsScene::Actor* GetActor() override { return nullptr; }
  ZGLObject* GetOwner() override { return this; }
  S3DVector& GetPosition(S3DVector& out) override { return out = {0, 0, 0}; }
  void SetPosition(const S3DVector&) override {}
  S3DFloatQuaternion& GetOrientation(S3DFloatQuaternion& out) override { return out = {1, 0, 0, 0}; }
  void SetOrientation(const S3DFloatQuaternion&) override {}
};

const float kSphere[1][4] = {{0, 0, 0, kRadius}};

Census RunEngine() {
  const auto& field = TheField();
  S3DCollision terrain;
  terrain.AddIndexedTriangleList(nullptr, 0, unsigned(field.indices.size() / 3), unsigned(field.vertices.size()),
                                 field.vertices.data(), nullptr, nullptr, nullptr, field.indices.data());
  Ground ground;
  S3DPhysicsScene scene;
  std::vector<std::unique_ptr<S3DPhysicsScene::Actor>> actors;
  for (int i = 0; i < kSpheres; ++i) {
    auto a = std::make_unique<S3DPhysicsScene::Actor>(nullptr);
    double p[3];
    Start(i, p);
    a->m_position = {p[0], p[1], p[2]};
    a->m_pSpheres = kSphere;
    a->m_nSphereCount = 1;
    scene.GetActors().Add(a.get());
    actors.push_back(std::move(a));
  }
  S3DCollision& set = scene.GetCollision();
  for (int step = 0; step < kSteps; ++step) {
    set.ClearBuffer();
    set.BeginBatch();
    set.m_pOwnerTag = static_cast<VKLObject*>(&ground);
    set.AddCollider(&terrain, nullptr, 0);
    for (auto& a : actors) {
      set.m_pOwnerTag = static_cast<VKLObject*>(a.get());
      const float c[3] = {float(a->m_position.x), float(a->m_position.y), float(a->m_position.z)};
      set.AddSphere(c, kRadius, 0);
    }
    set.EndBatch();
    scene.Step(set, 0.01f, 0, kDt, 2);
  }
  Census census;
  for (auto& a : actors) {
    const double p[3] = {a->m_position.x, a->m_position.y, a->m_position.z};
    census.Count(p);
  }
  return census;
}

struct OdeWorld {
  dWorldID world;
  dSpaceID space;
  dJointGroupID contacts;
};

void NearCallback(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<OdeWorld*>(data);
  dContact contact[4];
  const int n = dCollide(a, b, 4, &contact[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    contact[i].surface.mode = dContactBounce;
    contact[i].surface.mu = 0.3;
    contact[i].surface.bounce = 0.5;
    contact[i].surface.bounce_vel = 0.1;
    dJointID j = dJointCreateContact(w->world, w->contacts, &contact[i]);
    dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
  }
}

Census RunOde() {
  const auto& field = TheField();
  OdeWorld w;
  w.world = dWorldCreate();
  w.space = dHashSpaceCreate(nullptr);
  w.contacts = dJointGroupCreate(0);
  dWorldSetGravity(w.world, 0, 9.8, 0);
  dTriMeshDataID data = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(data, field.vertices.data(), sizeof(S3DVertexPosition), int(field.vertices.size()),
                              field.indices.data(), int(field.indices.size()), 3 * sizeof(uint32_t));
  dGeomID ground = dCreateTriMesh(w.space, data, nullptr, nullptr, nullptr);
  std::vector<dBodyID> bodies;
  for (int i = 0; i < kSpheres; ++i) {
    dBodyID body = dBodyCreate(w.world);
    dMass mass;
    dMassSetSphereTotal(&mass, 1.0, kRadius);
    dBodySetMass(body, &mass);
    double p[3];
    Start(i, p);
    dBodySetPosition(body, p[0], p[1], p[2]);
    dGeomSetBody(dCreateSphere(w.space, kRadius), body);
    bodies.push_back(body);
  }
  for (int step = 0; step < kSteps; ++step) {
    dSpaceCollide(w.space, &w, &NearCallback);
    dWorldQuickStep(w.world, kDt);
    dJointGroupEmpty(w.contacts);
  }
  Census census;
  for (dBodyID body : bodies) {
    census.Count(dBodyGetPosition(body));
  }
  dGeomDestroy(ground);
  dGeomTriMeshDataDestroy(data);
  dJointGroupDestroy(w.contacts);
  dSpaceDestroy(w.space);
  dWorldDestroy(w.world);
  return census;
}

struct Engine {};
struct Ode {};

Census Run(Engine) { return RunEngine(); }
Census Run(Ode) { return RunOde(); }

template <class Subject>
void BM_FallingSpheres(benchmark::State& state) {
  TheField();
  // What the engine's start-up finds out: the triangle tests take their
  // four-wide path where the processor has it.
  SSystem::g_cpuFeatures = SSystem::GetCPUFeatures();
  static const bool ode = (dInitODE2(0), true);
  benchmark::DoNotOptimize(ode);
  Census census;
  for (auto _ : state) {
    census = Run(Subject{});
  }
  state.counters["left"] = census.left;
  state.counters["sunk"] = census.sunk;
}

}  // namespace

BENCHMARK_TEMPLATE(BM_FallingSpheres, Engine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_FallingSpheres, Ode)->Unit(benchmark::kMillisecond)->Iterations(1);
