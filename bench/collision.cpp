// Collision queries on a terrain: a 100,352-triangle height field (one
// triangle list) asked 100,000 sphere sweeps (falling through the surface)
// and 100,000 contact tests (spheres near the surface), by the collision
// mesh and by Bullet's BVH triangle mesh (convexSweepTest of a sphere,
// contactTest of a sphere object) on the same queries.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "collision_terrain.h"
#include "common/zorvikgl/render3d/s3d_collision.h"

namespace {

using namespace ZorvikGL;

// Builds one terrain and one set of query lists on first use, then has two collision worlds answer
// exactly the same queries, so their times and hit counts can be set side by side. The empty tags
// Engine and Bullet pick the overload of Sweeps or Contacts at compile time, and each overload
// reaches its own world through a function-local static. Both worlds take their triangles from the
// arrays of the shared terrain, which therefore has to be complete before either is built.
constexpr int kQueries = 100000;
constexpr float kRadius = 0.25f;

struct Terrain : collision_bench::HeightField {
  std::vector<std::array<float, 6>> sweeps;    // start, end
  std::vector<std::array<float, 3>> contacts;  // centre

  Terrain() {
    using collision_bench::Height;
    std::mt19937 random(77);
    // The margins keep each sweep over the mesh: starts lie in 1 to 111, drift takes ends to 0.5
    // to 111.5, and the radius of 0.25 still leaves room before the border at 0 and 112. Contact
    // offsets reach 0.3, a little past the radius, so some spheres can miss.
    std::uniform_real_distribution<float> across(1, collision_bench::kExtent - 1), drift(-0.5f, 0.5f), near(-0.3f, 0.3f);
    for (int q = 0; q < kQueries; ++q) {
      const float x = across(random), z = across(random);
      const float h = Height(x, z);
      // The drift draws run left to right because a braced list fixes that order, so the fixed
      // seed assigns the same draws to the same fields. From h + 3 to h - 3, the path crosses the
      // surface moving towards -y.
      sweeps.push_back({x, h + 3, z, x + drift(random), h - 3, z + drift(random)});
      const float cx = across(random), cz = across(random);
      contacts.push_back({cx, Height(cx, cz) + near(random), cz});
    }
  }
};

const Terrain& TheTerrain() {
  static const Terrain terrain;
  return terrain;
}

struct Engine {};
struct Bullet {};

struct EngineWorld {
  S3DCollision mesh;
  EngineWorld() {
    const Terrain& t = TheTerrain();
    mesh.AddIndexedTriangleList(nullptr, 0, unsigned(t.indices.size() / 3), unsigned(t.vertices.size()),
                                t.vertices.data(), nullptr, nullptr, nullptr, t.indices.data());
  }
};

EngineWorld& TheEngine() {
  static EngineWorld world;
  return world;
}

// Members are built in declaration order, so the configuration, dispatcher and broadphase must
// stay ahead of the world that takes their addresses.
struct BulletWorld {
  btTriangleIndexVertexArray mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btCollisionObject ground;
  btSphereShape sphere{kRadius};
  btCollisionObject probe;

  BulletWorld() {
    const Terrain& t = TheTerrain();
    btIndexedMesh part;
    part.m_numTriangles = int(t.indices.size() / 3);
    // Bullet keeps this pointer and the vertex pointer instead of copying the arrays. They stay
    // valid because the static terrain is finished before this world is and is therefore destroyed
    // after it.
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(t.indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = int(t.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(t.vertices.data());
    // The stride spans the whole vertex, so Bullet reads x, y and z and steps over the fourth
    // component.
    part.m_vertexStride = sizeof(S3DVertexPosition);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh.addIndexedMesh(part, PHY_INTEGER);
    // The constructor builds the BVH at once from the mesh, so the part has to be added first;
    // that is why the shape is held by pointer and made here.
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    ground.setCollisionShape(shape.get());
    world.addCollisionObject(&ground);
    // The probe is never added to the world: contactTest takes it as an argument and tests it
    // against the ground.
    probe.setCollisionShape(&sphere);
    world.updateAabbs();
  }
};

BulletWorld& TheBullet() {
  static BulletWorld world;
  return world;
}

size_t Sweeps(Engine) {
  S3DCollision& mesh = TheEngine().mesh;
  size_t hits = 0;
  for (const auto& s : TheTerrain().sweeps) {
    S3DCollisionQuery q;
    const S3DVector from{s[0], s[1], s[2]}, to{s[3], s[4], s[5]};
    // Longer than any sweep, whose length is at most sqrt(6² + 0.5² + 0.5²), about 6.04.
    q.nearestDistance = 7;
    hits += mesh.SweepSphere(from, to, kRadius, q) ? 1 : 0;
  }
  return hits;
}

size_t Sweeps(Bullet) {
  BulletWorld& b = TheBullet();
  size_t hits = 0;
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  for (const auto& s : TheTerrain().sweeps) {
    from.setOrigin({s[0], s[1], s[2]});
    to.setOrigin({s[3], s[4], s[5]});
    // A fresh callback for each sweep, since it holds the closest hit found so far and would carry
    // it into the next query.
    btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
    b.world.convexSweepTest(&b.sphere, from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  return hits;
}

size_t Contacts(Engine) {
  S3DCollision& mesh = TheEngine().mesh;
  size_t hits = 0;
  for (const auto& c : TheTerrain().contacts) {
    S3DCollisionQuery q;
    hits += mesh.FindContact(S3DVector{c[0], c[1], c[2]}, kRadius, q) ? 1 : 0;
  }
  return hits;
}

// Reduces however many contact points Bullet reports for one probe to a single flag, so a sphere
// touching several triangles counts once, as it does in the engine's count.
struct AnyContact : btCollisionWorld::ContactResultCallback {
  bool found = false;
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    found = true;
    return 0;
  }
};

size_t Contacts(Bullet) {
  BulletWorld& b = TheBullet();
  size_t hits = 0;
  btTransform at;
  at.setIdentity();
  for (const auto& c : TheTerrain().contacts) {
    at.setOrigin({c[0], c[1], c[2]});
    b.probe.setWorldTransform(at);
    AnyContact callback;
    b.world.contactTest(&b.probe, callback);
    hits += callback.found ? 1 : 0;
  }
  return hits;
}

template <class Subject>
void BM_SphereSweeps(benchmark::State& state) {
  // Generates the terrain and queries ahead of the timed loop.
  TheTerrain();
  size_t hits = 0;
  for (auto _ : state) {
    hits = Sweeps(Subject{});
  }
  // Each pass counts from zero, so this is the count of one pass and does not grow with the number
  // of iterations.
  state.counters["hits"] = double(hits);
}

template <class Subject>
void BM_SphereContacts(benchmark::State& state) {
  TheTerrain();
  size_t hits = 0;
  for (auto _ : state) {
    hits = Contacts(Subject{});
  }
  state.counters["hits"] = double(hits);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SphereSweeps, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SphereSweeps, Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SphereContacts, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SphereContacts, Bullet)->Unit(benchmark::kMillisecond);
