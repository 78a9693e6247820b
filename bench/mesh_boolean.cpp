// "gouge_out" of two overlapping spheres of 20,000 triangles each: the
// "boolean_mesh" modifier of a "mesh_editor" item (the target rendered into
// triangles, the cut traced, clipped and written back as patches, in single
// precision) against CGAL's corefinement difference of the same meshes
// (exact predicates). Both start from the same indexed latitude and
// longitude spheres; each iteration works on fresh copies made outside the
// timing. The counters give each result's enclosed volume.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace {

using ZorvikGL::S3DBooleanMeshController;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using PeerMesh = CGAL::Surface_mesh<Kernel::Point_3>;

// Cuts one sphere out of another with the engine's modifier and with CGAL, and reports the time
// and the volume that remains. LatLong builds both spheres as plain points and indices; AddPatch
// turns them into engine patches in single precision, PeerOf into CGAL meshes in double precision.
// Each benchmark keeps its converted target untouched, cuts a fresh copy per iteration and
// measures the result's volume while the clock is stopped.
constexpr int kSegments = 100;
constexpr int kRings = 101;  // 2 × segments × (rings − 1) = 20,000 triangles

struct Sphere {
  std::vector<std::array<double, 3>> points;
  std::vector<uint32_t> indices;
};

// Poles and kRings − 1 rings of kSegments points, faces turned outwards.
Sphere LatLong(std::array<double, 3> centre, double radius) {
  Sphere s;
  const double pi = std::acos(-1.0);
  auto add = [&](double theta, double phi) {
    s.points.push_back({centre[0] + radius * std::sin(theta) * std::cos(phi), centre[1] + radius * std::cos(theta),
                        centre[2] + radius * std::sin(theta) * std::sin(phi)});
  };
  // The order of the points is what the indices below rely on: the pole at +y is point 0, rings 1
  // to 100 follow with 100 points each, and the pole at -y comes last, as point 10,001.
  add(0, 0);
  for (int r = 1; r < kRings; ++r) {
    for (int k = 0; k < kSegments; ++k) {
      add(pi * r / kRings, 2 * pi * k / kSegments);
    }
  }
  add(pi, 0);
  const uint32_t south = uint32_t(s.points.size() - 1);
  // The column wraps, so the last quad of a ring reuses its first points: ring(2, 100) is 1 + 100
  // + 0 = 101, the same as ring(2, 0). Separate points there would leave the sphere open along a
  // seam.
  auto ring = [](int r, int k) { return uint32_t(1 + (r - 1) * kSegments + (k % kSegments)); };
  // The two fans give 200 triangles and the 99 strips between neighbouring rings 200 each, 20,000
  // together.
  for (int k = 0; k < kSegments; ++k) {
    s.indices.insert(s.indices.end(), {0, ring(1, k + 1), ring(1, k)});
    s.indices.insert(s.indices.end(), {south, ring(kRings - 1, k), ring(kRings - 1, k + 1)});
  }
  for (int r = 1; r + 1 < kRings; ++r) {
    for (int k = 0; k < kSegments; ++k) {
      s.indices.insert(s.indices.end(), {ring(r, k), ring(r, k + 1), ring(r + 1, k)});
      s.indices.insert(s.indices.end(), {ring(r, k + 1), ring(r + 1, k + 1), ring(r + 1, k)});
    }
  }
  return s;
}

// Adds a · (b × c) per triangle, six times the signed volume of the tetrahedron it forms with the
// origin. Parts outside the body cancel, so the surface must be closed and turned the same way
// throughout; outward faces give a positive sum. The points (1,0,0), (0,1,0), (0,0,1) add 1, a
// volume of 1/6.
double VolumeOf(const std::vector<std::array<double, 3>>& p, const std::vector<uint32_t>& t) {
  double v = 0;
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const auto& a = p[t[i]];
    const auto& b = p[t[i + 1]];
    const auto& c = p[t[i + 2]];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

const Sphere& Target() {
  static const Sphere s = LatLong({0, 0, 0}, 1.0);
  return s;
}

// The centre lies about 0.68 from the target's, between the difference of the radii, 0.25, and
// their sum, 1.75, so the surfaces cross and there is a real cut to trace.
const Sphere& Operand() {
  static const Sphere s = LatLong({0.63, 0.21, 0.14}, 0.75);
  return s;
}

// Passes the sphere through a triangle mesh record, the form that ImportTriangleMesh takes. The
// patch is built on the seam sets of the same mesh it is then appended to.
void AddPatch(S3DMeshEditor& mesh, const Sphere& s) {
  ZorvikGL::S3DMeshBufferData::Mesh record;
  const uint32_t n = uint32_t(s.points.size());
  record.SetCounts(ZorvikGL::primitiveTriangle, uint32_t(s.indices.size() / 3), n, uint32_t(s.indices.size()));
  record.Positions().SetLength(n);
  record.Normals().SetLength(n);
  record.Indices().SetLength(uint32_t(s.indices.size()));
  for (uint32_t i = 0; i < n; ++i) {
    const auto& p = s.points[i];
    record.Positions()[i] = {float(p[0]), float(p[1]), float(p[2]), 1.0f};
  }
  for (size_t i = 0; i < s.indices.size(); ++i) {
    record.Indices()[uint32_t(i)] = s.indices[i];
  }
  auto* patch = new S3DMeshEditor::Patch(&mesh.SeamSets());
  patch->ImportTriangleMesh(record);
  mesh.InsertPatch(mesh.GetPatchCount(), patch);
}

// A single patch of a cut mesh need not be closed. The sum still gives the enclosed volume,
// because every patch is measured from the same origin. The triangles index their own patch's
// positions, so the points are gathered anew for each patch.
double VolumeOf(const S3DMeshEditor& mesh) {
  double v = 0;
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    const S3DMeshEditor::Patch& p = *mesh.GetPatch(i);
    std::vector<std::array<double, 3>> points;
    for (const auto& q : p.Positions()) {
      points.push_back({q.x, q.y, q.z});
    }
    const auto& t = p.ExtraTriangles();
    v += VolumeOf(points, std::vector<uint32_t>(t.GetData(), t.GetData() + t.GetLength()));
  }
  return v;
}

// Keeps the points' order, so v maps a sphere index straight to its vertex, and the corner order,
// so the faces still turn outwards.
PeerMesh PeerOf(const Sphere& s) {
  PeerMesh mesh;
  std::vector<PeerMesh::Vertex_index> v;
  for (const auto& p : s.points) {
    v.push_back(mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  }
  for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
    mesh.add_face(v[s.indices[i]], v[s.indices[i + 1]], v[s.indices[i + 2]]);
  }
  return mesh;
}

void GougeOutEngine(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles the iteration
  // count; the static runs the initialisation on the first call alone.
  static const bool started = (SSystem::Initialize(), true);
  (void)started;
  std::unique_ptr<S3DMeshEditorSerializer> item(
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject()));
  auto* modifier = new S3DBooleanMeshController;
  item->AddController(modifier);
  modifier->SetCommandParameter(S3DBooleanMeshController::rowBooleanType, u"gouge_out");
  AddPatch(modifier->GetOperand(), Operand());
  S3DMeshEditor target;
  AddPatch(target, Target());
  double volume = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto working = std::make_unique<S3DMeshEditor>();
    // ModifyMesh works in place, so without a new copy the second iteration would cut a mesh that
    // is already cut.
    working->Copy(target);
    state.ResumeTiming();
    modifier->ModifyMesh(working.get(), nullptr);
    state.PauseTiming();
    // Any patch count other than two is taken as an unfinished cut, so its time is not reported as
    // a result.
    if (working->GetPatchCount() != 2) {
      state.SkipWithError("the cut was not finished");
      break;
    }
    volume = VolumeOf(*working);
    // Freed while the clock is stopped, which keeps the destruction out of the measured time.
    working.reset();
    state.ResumeTiming();
  }
  state.counters["volume"] = volume;
}

void GougeOutPeer(benchmark::State& state) {
  const PeerMesh target = PeerOf(Target());
  const PeerMesh operand = PeerOf(Operand());
  double volume = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The corefinement also refines its two inputs, so it gets copies and the originals serve
    // every iteration.
    PeerMesh a = target;
    PeerMesh b = operand;
    PeerMesh out;
    state.ResumeTiming();
    // The order of the arguments decides the result: a minus b, the target without the operand.
    const bool done = CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a, b, out);
    state.PauseTiming();
    if (!done) {
      state.SkipWithError("the corefinement refused the meshes");
      break;
    }
    volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(out));
    state.ResumeTiming();
  }
  state.counters["volume"] = volume;
}

BENCHMARK(GougeOutEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GougeOutPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
