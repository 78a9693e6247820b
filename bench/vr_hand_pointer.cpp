// One hand controller's pointer ray against 1,000 flat sprite planes a
// frame, against the same intersections written with glm. The engine runs
// the hand controller's plane test (each plane's normal from its axes, the
// ray's distance to it, the nearest kept, its point in the plane's axes and
// then in the sprite's own coordinates); the peer keeps the same planes in
// plain arrays of glm 0.9.9 double vectors and meets them with
// glm::intersectRayPlane, taking the sprite's placement off the nearest
// point as the engine does. One frame is one ray of a recorded set of 64,
// so both meet the same planes in turn. Both find the same sprite, distance
// and point for every ray, checked before the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/intersect.hpp>
#include <memory>
#include <random>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikglx/render/zglx3d_vr_hand_controller.h"

namespace {

using ZorvikGL::S3DVector;
using ZorvikGL::S3DVRHandController;
using ZorvikGL::ZGLDoublePoint;
using ZorvikGL::ZGLSprite;

constexpr size_t kPlanes = 1000;
constexpr size_t kRays = 64;

// One sprite plane: where it lies (origin and axes) and where the sprite
// sits in its parent's coordinates.
struct Plane {
  S3DVector origin, u, v;
  double x, y;
};
struct Ray {
  S3DVector origin, direction;
};
struct Hit {
  size_t plane;  // kPlanes: none
  double distance;
  ZGLDoublePoint point;
};

// A sprite's placement is kept in single precision: sixteenths of a unit
// stay exact.
double Sixteenths(double x) { return std::round(x * 16.0) / 16.0; }

// Planes 2 to 50 ahead, tilted up to about 35 degrees, over a field wider
// than the rays sweep; rays from the hand's reach within about 20 degrees
// of straight ahead.
struct Recording {
  Recording() {
    std::mt19937 random(163);
    std::uniform_real_distribution<double> across(-20.0, 20.0), ahead(2.0, 50.0), tilt(-0.6, 0.6),
        place(-100.0, 100.0), reach(-0.3, 0.3), aim(-0.35, 0.35);
    for (size_t i = 0; i < kPlanes; ++i) {
      const double a = tilt(random), b = tilt(random);
      planes.push_back({{across(random), across(random), ahead(random)},
                        {std::cos(a), 0.0, std::sin(a)},
                        {0.0, std::cos(b), std::sin(b)},
                        Sixteenths(place(random)),
                        Sixteenths(place(random))});
    }
    for (size_t i = 0; i < kRays; ++i) {
      rays.push_back({{reach(random), reach(random), reach(random)}, {aim(random), aim(random), 1.0}});
    }
  }
  std::vector<Plane> planes;
  std::vector<Ray> rays;
};

const Recording& Recorded() {
  static const Recording recording;
  return recording;
}

// ---- the engine

struct EnginePointer {
  EnginePointer() {
    SSystem::Initialize();
    for (const Plane& p : Recorded().planes) {
      sprites.push_back(std::make_unique<ZGLSprite>());
      sprites.back()->SetPosition(p.x, p.y);
      hand.AddSpritePlane(sprites.back().get(), p.origin, p.u, p.v);
    }
  }
  Hit Point(const Ray& ray) {
    Hit hit{kPlanes, 0.0, {0.0, 0.0}};
    ZGLSprite* sprite = hand.HitSpritePlanes(nullptr, &hit.point, &hit.distance, ray.direction, ray.origin);
    for (size_t i = 0; i < kPlanes && sprite != nullptr; ++i) {
      hit.plane = sprites[i].get() == sprite ? i : hit.plane;
    }
    return hit;
  }
  // One frame: only the plane test is timed.
  bool Frame(const Ray& ray) {
    ZGLDoublePoint point;
    double distance = 0.0;
    return hand.HitSpritePlanes(nullptr, &point, &distance, ray.direction, ray.origin) != nullptr;
  }
  std::vector<std::unique_ptr<ZGLSprite>> sprites;
  S3DVRHandController hand;
};

// ---- the peer

glm::dvec3 G(const S3DVector& v) { return {v.x, v.y, v.z}; }

struct GlmPointer {
  GlmPointer() {
    for (const Plane& p : Recorded().planes) {
      origins.push_back(G(p.origin));
      us.push_back(G(p.u));
      vs.push_back(G(p.v));
      placements.push_back({p.x, p.y});
    }
  }
  // The nearest plane ahead (the later at equal distances) and its point.
  Hit Point(const Ray& ray) const {
    const glm::dvec3 from = G(ray.origin);
    const glm::dvec3 way = glm::normalize(G(ray.direction));
    Hit hit{kPlanes, 0.0, {0.0, 0.0}};
    double area = 0.0;
    glm::dvec3 normal;
    for (size_t i = 0; i < origins.size(); ++i) {
      const glm::dvec3 n = glm::cross(us[i], vs[i]);
      const double length = glm::length(n);
      double s;
      if (glm::intersectRayPlane(from, way, origins[i], n / length, s) && (hit.plane == kPlanes || s <= hit.distance)) {
        hit = {i, s, {0.0, 0.0}};
        area = length;
        normal = n / length;
      }
    }
    if (hit.plane == kPlanes) {
      return hit;
    }
    const glm::dvec3 offset = from + way * hit.distance - origins[hit.plane];
    hit.point = {glm::dot(glm::cross(offset, vs[hit.plane]), normal) / area - placements[hit.plane].x,
                 glm::dot(glm::cross(us[hit.plane], offset), normal) / area - placements[hit.plane].y};
    return hit;
  }
  bool Frame(const Ray& ray) const { return Point(ray).plane != kPlanes; }
  std::vector<glm::dvec3> origins, us, vs;
  std::vector<ZGLDoublePoint> placements;
};

struct Engine {
  using Pointer = EnginePointer;
};
struct Glm {
  using Pointer = GlmPointer;
};

// Both subjects find the same sprite, distance and point for every ray.
bool SameHits() {
  EnginePointer engine;
  GlmPointer peer;
  size_t hits = 0;
  for (const Ray& ray : Recorded().rays) {
    const Hit a = engine.Point(ray), b = peer.Point(ray);
    if (a.plane != b.plane || std::fabs(a.distance - b.distance) > 1e-9 || std::fabs(a.point.x - b.point.x) > 1e-9 ||
        std::fabs(a.point.y - b.point.y) > 1e-9) {
      return false;
    }
    hits += a.plane != kPlanes ? 1 : 0;
  }
  return hits == kRays;
}

template <class Subject>
void BM_PointerFrame(benchmark::State& state) {
  static const bool same = SameHits();
  if (!same) {
    state.SkipWithError("the engine's and glm's hits differ");
    return;
  }
  typename Subject::Pointer pointer;
  const std::vector<Ray>& rays = Recorded().rays;
  size_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pointer.Frame(rays[frame++ % kRays]));
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kPlanes));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_PointerFrame, Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PointerFrame, Glm)->Unit(benchmark::kMicrosecond);
