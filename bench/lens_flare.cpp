// The lens flare's occlusion test: every frame a light source somewhere
// behind a 20,000-triangle corrugated screen (a grid of 100 × 100 cells,
// some rays pass beside it) is tested by 27 casts from the camera to a
// disc round the source, by the flare item against the scene's collision
// mesh and by Bullet's btCollisionWorld::rayTest against a
// btBvhTriangleMeshShape of the same triangles, on the same rays. 1,000
// frames an iteration; both report the summed occlusion, which agree.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_lens_flare_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace {

using namespace ZorvikGL;

constexpr int kCells = 100;  // 2 × 100 × 100 = 20,000 triangles
constexpr int kFrames = 1000;
constexpr double kRadius = 3.0;
constexpr double kPi = 3.14159265358979323846;

struct Screen {
  std::vector<S3DVertexPosition> vertices;
  std::vector<uint32_t> indices;
  std::vector<S3DVector> sources;

  Screen() {
    // 100 units wide at depth 50 to 60, the sources at depth 100 over a
    // field three times as wide as the screen's shadow there.
    for (int j = 0; j <= kCells; ++j) {
      for (int i = 0; i <= kCells; ++i) {
        const float x = -50.0f + i, y = -50.0f + j;
        vertices.push_back({x, y, 55.0f + 5.0f * std::sin(x * 0.3f) * std::cos(y * 0.2f), 1.0f});
      }
    }
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        const uint32_t a = uint32_t(j * (kCells + 1) + i), b = a + 1, c = a + kCells + 1, d = c + 1;
        for (uint32_t v : {a, b, d, a, d, c}) {
          indices.push_back(v);
        }
      }
    }
    std::mt19937 random(158);
    std::uniform_real_distribution<double> across(-150.0, 150.0);
    for (int f = 0; f < kFrames; ++f) {
      sources.push_back({across(random), across(random), 100.0});
    }
  }
};

const Screen& TheScreen() {
  static const Screen screen;
  return screen;
}

// The screen as a static collision item.
class ScreenItem : public S3DScene::Item {
 public:
  ScreenItem() {
    m_nRenderClass = S3DScene::classStaticItem1;
    m_flags = flagCollide;
  }
  void AddCollisionGeometry(S3DScene*, S3DRenderBufferInterface* collision) override {
    const Screen& s = TheScreen();
    collision->AddIndexedTriangleList(nullptr, 0, unsigned(s.indices.size() / 3), unsigned(s.vertices.size()),
                                      s.vertices.data(), nullptr, nullptr, nullptr, s.indices.data());
  }
};

struct EngineWorld {
  ScreenItem screen;
  S3DScene::Camera camera;
  S3DScene scene;
  std::unique_ptr<S3DLensFlareSerializer> flare{
      static_cast<S3DLensFlareSerializer*>(static_cast<S3DScene::Item*>(S3DLensFlareSerializer::CreateObject()))};

  EngineWorld() {
    scene.GetRootSpace().AddItem(&camera);
    scene.GetRootSpace().AddItem(&screen);
    scene.SetViewCamera(&camera);
    scene.CollisionStep();
    flare->SetScalarParameter(S3DLensFlareSerializer::rowFadeRadius, kRadius);
  }
  ~EngineWorld() { scene.GetRootSpace().DetachAllItems(); }
};

EngineWorld& TheEngine() {
  static EngineWorld world;
  return world;
}

struct BulletWorld {
  btTriangleIndexVertexArray mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btCollisionObject object;

  BulletWorld() {
    const Screen& s = TheScreen();
    btIndexedMesh part;
    part.m_numTriangles = int(s.indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = int(s.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(s.vertices.data());
    part.m_vertexStride = sizeof(S3DVertexPosition);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh.addIndexedMesh(part, PHY_INTEGER);
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    object.setCollisionShape(shape.get());
    world.addCollisionObject(&object);
    world.updateAabbs();
  }
};

BulletWorld& TheBullet() {
  static BulletWorld world;
  return world;
}

struct Engine {};
struct Bullet {};

double Occlusion(Engine) {
  EngineWorld& e = TheEngine();
  const S3DVector eye{0.0, 0.0, 0.0};
  double sum = 0.0;
  for (const S3DVector& source : TheScreen().sources) {
    sum += e.flare->MeasureOcclusion(&e.scene, eye, source);
  }
  return sum;
}

// The same 27 points as the flare's: rings of 1, 6, 8 and 12 samples at
// radius k × 3 / 3 on the disc facing the camera.
double Occlusion(Bullet) {
  BulletWorld& b = TheBullet();
  const S3DMatrix& toWorld = TheEngine().scene.m_matCameraOrientation;
  const unsigned rings[4] = {1, 6, 8, 12};
  const btVector3 eye(0, 0, 0);
  double sum = 0.0;
  for (const S3DVector& source : TheScreen().sources) {
    for (unsigned ring = 0; ring < 4; ++ring) {
      const double r = ring * kRadius / 3.0;
      for (unsigned j = 0; j < rings[ring]; ++j) {
        const double angle = j * 2.0 * kPi / rings[ring];
        S3DVector point;
        toWorld.TransformVector(point, {r * std::cos(angle), r * std::sin(angle), 0.0}).Add(point, source);
        const btVector3 to(btScalar(point.x), btScalar(point.y), btScalar(point.z));
        btCollisionWorld::ClosestRayResultCallback callback(eye, to);
        b.world.rayTest(eye, to, callback);
        sum += callback.hasHit() ? 0.25 / rings[ring] : 0.0;
      }
    }
  }
  return sum;
}

template <class Subject>
void BM_FlareOcclusion(benchmark::State& state) {
  TheScreen();
  TheEngine();
  double occlusion = 0.0;
  for (auto _ : state) {
    occlusion = Occlusion(Subject{});
    benchmark::DoNotOptimize(occlusion);
  }
  state.counters["occlusion"] = occlusion;
  state.counters["casts"] = double(kFrames) * S3DLensFlareSerializer::kOcclusionSamples;
}

}  // namespace

BENCHMARK_TEMPLATE(BM_FlareOcclusion, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FlareOcclusion, Bullet)->Unit(benchmark::kMillisecond);
