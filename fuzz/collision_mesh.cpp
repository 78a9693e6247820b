// Builds collision meshes from fuzzer-chosen geometry (triangle lists and
// strips, point and line lists with raw indices, spheres, boxes, tubes,
// nested meshes with raw instance matrices, transformations, batches,
// updates) and queries them with overlap, contact and sweep tests on the
// plain and the SSE triangle paths, through a filter whose answers the input
// also chooses. Every sweep without a filter is asked again of the walk of
// the groups in order (the sweep trees taken away), which must give the same
// answer bit for bit. Every float comes raw from the input, so NaN,
// infinities, zero and huge values all reach the mesh. Nothing may crash,
// read out of bounds or leave a nesting chain behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace {

using namespace ZorvikGL;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  float Float() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      bits |= uint32_t(Byte()) << (8 * i);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Small values more often than not: coordinates a scene could hold.
  float Coordinate() { return (Byte() & 1) != 0 ? Float() : float(int8_t(Byte())) * 0.25f; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

std::vector<S3DVertexPosition> Vertices(Input& in, unsigned n) {
  std::vector<S3DVertexPosition> v(n);
  for (auto& p : v) {
    p = {in.Coordinate(), in.Coordinate(), in.Coordinate(), 1};
  }
  return v;
}

void Build(S3DCollision& mesh, S3DCollision& other, Input& in) {
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    const uint8_t op = in.Byte();
    switch (op % 11) {
      case 0: {
        const unsigned triangles = 1 + in.Byte() % 40;
        auto v = Vertices(in, triangles * 3);
        mesh.AddIndexedTriangleList(nullptr, 0, triangles, unsigned(v.size()), v.data(), nullptr, nullptr, nullptr,
                                    nullptr);
        break;
      }
      case 1: {
        const unsigned triangles = 1 + in.Byte() % 40;
        auto v = Vertices(in, triangles + 2);
        mesh.AddTriangleStrip(nullptr, 0, triangles, v.data(), nullptr, nullptr, nullptr);
        break;
      }
      case 2: {
        const float c[3] = {in.Coordinate(), in.Coordinate(), in.Coordinate()};
        mesh.AddSphere(c, in.Coordinate(), in.Byte());
        break;
      }
      case 3: {
        const float p[3] = {in.Coordinate(), in.Coordinate(), in.Coordinate()};
        const float h[3] = {in.Coordinate(), in.Coordinate(), in.Coordinate()};
        mesh.AddBox(p, h, in.Byte());
        break;
      }
      case 4: {
        std::vector<S3DFloatVector> points(in.Byte() % 20);
        for (auto& p : points) {
          p = {in.Coordinate(), in.Coordinate(), in.Coordinate()};
        }
        mesh.AddPolyline(points.data(), unsigned(points.size()), in.Coordinate());
        break;
      }
      case 5: {
        float m[16];
        for (float& f : m) {
          f = (in.Byte() & 3) != 0 ? float(int8_t(in.Byte()) % 3) : in.Float();
        }
        mesh.AddCollider(&other, (op & 0x80) != 0 ? m : nullptr, in.Byte());
        break;
      }
      case 6: {
        const int32_t type = in.Byte() % 6;
        const unsigned vertexCount = 1 + in.Byte() % 16;
        const unsigned indexCount = in.Byte() % 24;
        auto v = Vertices(in, vertexCount);
        std::vector<uint32_t> indices(indexCount);
        for (auto& i : indices) {
          i = in.Byte() % 20;
        }
        mesh.m_fpMargin = in.Coordinate();
        mesh.AddIndexedPrimitiveList(nullptr, 0, type, indexCount, vertexCount, v.data(), nullptr, nullptr, nullptr,
                                     (op & 0x80) != 0 ? indices.data() : nullptr);
        break;
      }
      case 7: {
        S3DMatrix m;
        for (int i = 0; i < 9; ++i) {
          (&m.m11)[i] = in.Coordinate();
        }
        mesh.PushTransformation();
        mesh.AddMatrixTransformation(m, S3DVector{in.Coordinate(), in.Coordinate(), in.Coordinate()}, nullptr, 0);
        mesh.m_nMask = uint64_t{in.Byte()} << 20;
        break;
      }
      case 8:
        mesh.PopTransformation();
        break;
      case 9:
        if ((op & 0x80) != 0) {
          mesh.BeginBatch();
        } else {
          mesh.EndBatch();
        }
        break;
      case 10: {
        const unsigned meshIndex = in.Byte() % 8;
        const unsigned vertexCount = 1 + in.Byte() % 16;
        auto v = Vertices(in, vertexCount);
        mesh.UpdateIndexedPrimitiveList(meshIndex, 0, vertexCount, vertexCount, v.data(), nullptr, nullptr, nullptr,
                                        nullptr);
        break;
      }
    }
  }
}

int32_t ChosenAnswer(S3DCollisionQuery* q, const float*, const float*, S3DCollisionEntry* e, int32_t) {
  if (e == nullptr) {
    std::abort();
  }
  auto* in = static_cast<Input*>(q->userData);
  return in->Byte() % 3;
}

// The same sweep with the meshes' sweep trees taken away (so every entry
// walks its groups in order) must give the same answer bit for bit.
void ExpectTheGroupWalksAnswer(S3DCollision& mesh, S3DCollision& other, const S3DVector& p, const S3DVector& e,
                               float r, float nearest, bool treeHit, const S3DCollisionQuery& tree) {
  std::vector<std::pair<S3DCollisionEntry*, void*>> saved;
  for (S3DCollision* m : {&mesh, &other}) {
    for (S3DCollisionEntry* entry : m->GetEntries()) {
      saved.emplace_back(entry, entry->sweepTree);
      entry->sweepTree = nullptr;
    }
  }
  S3DCollisionQuery linear;
  linear.nearestDistance = nearest;
  const bool hit = mesh.SweepSphere(p, e, r, linear);
  for (const auto& [entry, t] : saved) {
    entry->sweepTree = t;
  }
  if (hit != treeHit) {
    std::abort();
  }
  if (hit && (std::memcmp(&linear.nearestDistance, &tree.nearestDistance, sizeof(float)) != 0 ||
      linear.element != tree.element || linear.innerEntry != tree.innerEntry || linear.hitEntry != tree.hitEntry ||
      std::memcmp(linear.worldNormal, tree.worldNormal, sizeof linear.worldNormal) != 0)) {
    std::abort();
  }
}

void Query(S3DCollision& mesh, S3DCollision& other, Input& in) {
  for (int i = 0; i < 16 && !in.Empty(); ++i) {
    const uint8_t op = in.Byte();
    SSystem::g_cpuFeatures = (op & 0x40) != 0 ? SSystem::CPU_FEATURE_SSE : 0;
    S3DCollisionQuery q;
    if ((op & 0x20) != 0) {
      q.filter = ChosenAnswer;
      q.userData = &in;
    }
    q.nearestDistance = in.Coordinate();
    const S3DVector p{in.Coordinate(), in.Coordinate(), in.Coordinate()};
    const S3DVector e{in.Coordinate(), in.Coordinate(), in.Coordinate()};
    const float r = in.Coordinate();
    switch (op % 3) {
      case 0:
        mesh.IsColliding(p, r, q);
        break;
      case 1:
        if (mesh.FindContact(p, r, q) && q.hitTriangle != nullptr) {
          q.GetTriangleCoordinates();
        }
        break;
      default: {
        const float nearest = q.nearestDistance;
        const bool hit = mesh.SweepSphere(p, e, r, q);
        if (q.filter == nullptr) {
          ExpectTheGroupWalksAnswer(mesh, other, p, e, r, nearest, hit, q);
        }
        break;
      }
    }
    if (q.chain != nullptr) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint64_t features = SSystem::g_cpuFeatures;
  Input in(data, size);
  S3DCollision other, mesh;
  Build(other, mesh, in);
  Build(mesh, other, in);
  Query(mesh, other, in);
  SSystem::g_cpuFeatures = features;
  return 0;
}
