// Outline triangulation: the mesh shaper's ear cutting against the GLU
// tessellator, both turning the same 10,000 seeded random simple outlines
// (star-shaped, 8 to 64 vertices) into n − 2 triangles each.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

namespace {

using ZorvikGL::S3DMeshShaper;
using ZorvikGL::S3DVertexPosition;

// Builds one set of outlines, stored both as engine positions and as GLU doubles, and times a full
// pass over it for each triangulator. The benchmark template picks the RunOnce overload by an
// empty tag type, and each overload returns its triangle total. That total is checked after timing
// against the sum of n − 2 gathered while the outlines were made.
struct Outlines {
  std::vector<std::vector<S3DVertexPosition>> engine;
  std::vector<std::vector<GLdouble>> glu;  // x, y, z per vertex
  size_t triangles = 0;
};

const Outlines& TestOutlines() {
  static const Outlines outlines = [] {
    Outlines o;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> size(8, 64);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 10000; ++i) {
      const int n = size(random);
      std::vector<S3DVertexPosition> outline;
      std::vector<GLdouble> coordinates;
      for (int k = 0; k < n; ++k) {
        // Vertex k stays within the middle 80% of its own sector, so the angles strictly increase
        // and the edges cannot cross. For n = 8 a sector is 45°: vertex 0 falls between 4.5° and
        // 40.5°, vertex 1 starts at 49.5°.
        const float angle = (k + 0.1f + 0.8f * unit(random)) * 6.2831853f / float(n);
        const float r = 0.3f + 0.7f * unit(random);
        outline.push_back({r * std::cos(angle), r * std::sin(angle), 0, 1});
        // GLU gets the already rounded float values, so both sides cut the same points.
        coordinates.insert(coordinates.end(), {outline.back().x, outline.back().y, 0.0});
      }
      o.triangles += size_t(n - 2);
      o.engine.push_back(std::move(outline));
      o.glu.push_back(std::move(coordinates));
    }
    return o;
  }();
  return outlines;
}

struct Engine {};
struct Glu {};

// Triangles of every outline, once.
size_t RunOnce(Engine) {
  static SSystem::SArray<uint32_t> indices;
  static SSystem::SArray<int32_t> links;
  size_t triangles = 0;
  for (const auto& outline : TestOutlines().engine) {
    indices.SetLength(0);
    // The call's result is divided by 3 because it counts indices, not triangles.
    triangles += S3DMeshShaper::TriangulateOutline(indices, links, outline.data(), unsigned(outline.size())) / 3;
  }
  benchmark::DoNotOptimize(indices.GetData());
  return triangles;
}

struct GluSink {
  std::vector<uint32_t> indices;
};

// The vertex pointer is no address but the outline index k that RunOnce passed in, so it must not
// be dereferenced; k = 0 arrives as null.
void GLAPIENTRY OnVertex(void* vertex, void* sink) {
  static_cast<GluSink*>(sink)->indices.push_back(uint32_t(reinterpret_cast<uintptr_t>(vertex)));
}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}  // asks GLU for plain triangles
void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}

// One tessellator for the whole run, as a caller triangulating many
// outlines would keep it.
struct GluTessellator {
  GluTessellator() : tess(gluNewTess()) {
    // The _DATA callbacks receive the pointer given to gluTessBeginPolygon as their last argument,
    // which is how OnVertex finds the sink. No combine callback is set, as GLU needs one only
    // where edges cross or vertices meet.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&OnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    // Giving the normal spares GLU from working out the plane of each outline.
    gluTessNormal(tess, 0, 0, 1);
  }
  ~GluTessellator() { gluDeleteTess(tess); }
  GLUtesselator* tess;
  GluSink sink;
};

size_t RunOnce(Glu) {
  static GluTessellator glu;
  size_t triangles = 0;
  for (const auto& outline : TestOutlines().glu) {
    glu.sink.indices.clear();
    gluTessBeginPolygon(glu.tess, &glu.sink);
    gluTessBeginContour(glu.tess);
    const size_t n = outline.size() / 3;
    for (size_t k = 0; k < n; ++k) {
      gluTessVertex(glu.tess, const_cast<GLdouble*>(&outline[k * 3]), reinterpret_cast<void*>(uintptr_t(k)));
    }
    gluTessEndContour(glu.tess);
    gluTessEndPolygon(glu.tess);
    // Counted only after gluTessEndPolygon, which delivers the triangles. Dividing by 3 holds
    // because the edge flag callback rules out fans and strips.
    triangles += glu.sink.indices.size() / 3;
  }
  benchmark::DoNotOptimize(glu.sink.indices.data());
  return triangles;
}

template <class Subject>
void BM_TriangulateOutlines(benchmark::State& state) {
  size_t triangles = 0;
  for (auto _ : state) triangles = RunOnce(Subject{});
  if (triangles != TestOutlines().triangles) state.SkipWithError("not n - 2 triangles per outline");
}
BENCHMARK_TEMPLATE(BM_TriangulateOutlines, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TriangulateOutlines, Glu)->Unit(benchmark::kMillisecond);

}  // namespace
