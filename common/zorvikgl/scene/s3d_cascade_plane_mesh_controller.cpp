/*
 * Builds a flat grid around the origin and wraps it in rings whose segments double in length from
 * one ring to the next. The parameter setters only store values in m_plane; nothing is generated
 * until BuildMesh hands the first buffer to Build. Build works out the exact vertex and triangle
 * counts, allocates once, and then fills the arrays through a CascadeWriter, which numbers
 * vertices in the order they are written. The grid's boundary is the inner edge of the first ring,
 * and a finished ring's outer edge is the inner edge of the next. Normals, colours and texture
 * coordinates come last, in one pass over the written positions.
 */
#include "common/zorvikgl/scene/s3d_cascade_plane_mesh_controller.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCascadePlaneMeshController, "ZorvikGL::S3DCascadePlaneMeshController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DCascadePlaneMeshController::CreateObject)

namespace {

// Corner and direction of each side of a ring, in units of its half size.
constexpr double kCascadeCorner[4][2] = {{-1.0, 1.0}, {1.0, 1.0}, {1.0, -1.0}, {-1.0, -1.0}};  // x, z
// Corner q plus twice its direction is corner q + 1, so the sides run round the square in one
// cycle. Build lists the grid's boundary edges in the same order and sense; changing one without
// the other would stitch the wrong vertices together.
constexpr double kCascadeDirection[4][2] = {{1.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}, {0.0, 1.0}};

// Append cursor over the allocated arrays. It does no bounds check, so the counts Build allocates
// must cover everything written through it.
struct CascadeWriter {
  S3DVertexBufferInterface::PrimitiveBuffer& out;
  uint32_t vertices = 0;
  uint32_t indices = 0;

  uint32_t Vertex(double x, double z) {
    out.pvVertex[vertices] = {float(x), 0.0f, float(z), 0.0f};
    return vertices++;
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    out.pIndexedList[indices++] = a;
    out.pIndexedList[indices++] = b;
    out.pIndexedList[indices++] = c;
  }
};

// Stitches the outer edge o (five vertices) to the inner edge in (m + 1
// vertices): m + 4 triangles.
void CascadeStitch(CascadeWriter& w, const uint32_t* o, const uint32_t* in, uint32_t m) {
  // In units of the inner half size the inner edge runs from −1 to 1 and the outer vertices sit at
  // −2, −1, 0, 1 and 2. This triangle fills the corner up to o[1].
  w.Triangle(o[0], in[0], o[1]);
  uint32_t j = 1;
  // Halfway between o[j] and o[j + 1]: at first between −1 and 0.
  double limit = -0.5;
  uint32_t last = in[0];
  for (uint32_t u = 1; u <= m; ++u) {
    const double t = 2.0 * u / m - 1.0;
    // Steps to the next outer vertex once the inner one passes the midpoint. With m = 1 the only t
    // is 1, which passes both −0.5 and 0.5 and gives two triangles here. The next limit, 1.5, is
    // out of reach, so j ends at 3 and o[j + 1] stays within the five.
    while (t > limit) {
      w.Triangle(o[j], last, o[j + 1]);
      ++j;
      limit = j - 1.5;
    }
    w.Triangle(o[j], last, in[u]);
    last = in[u];
  }
  w.Triangle(o[j], in[m], o[j + 1]);
}

}  // namespace

S3DCascadePlaneMeshController::S3DCascadePlaneMeshController() : MeshController(u"cascade_plane_mesh") {
  using C = S3DSceneComposer;
  AddParameterDescriptor(u"position", C::typePosition, C::attrConstant, u"中心座標");
  AddParameterDescriptor(u"unit_scale", C::typeScalar, C::attrConstant, u"単位スケール");
  AddParameterDescriptor(u"division", C::typeInteger, C::attrConstant, u"分割数");
  AddParameterDescriptor(u"cascade", C::typeInteger, C::attrConstant, u"拡張反復数");
}

S3DCascadePlaneMeshController::~S3DCascadePlaneMeshController() = default;

VKLObject* S3DCascadePlaneMeshController::CreateObject() { return new S3DCascadePlaneMeshController; }

S3DVector S3DCascadePlaneMeshController::GetVectorParameter(uint32_t index) {
  return index == rowPosition ? m_plane.position : S3DVector{0.0, 0.0, 0.0};
}

double S3DCascadePlaneMeshController::GetScalarParameter(uint32_t index) {
  return index == rowUnitScale ? m_plane.unitScale : 0.0;
}

int32_t S3DCascadePlaneMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowDivision ? m_plane.division : index == rowCascade ? m_plane.cascade : 0;
}

void S3DCascadePlaneMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowPosition) {
    m_plane.position = value;
  }
}

void S3DCascadePlaneMeshController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowUnitScale) {
    m_plane.unitScale = value;
  }
}

void S3DCascadePlaneMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowDivision) {
    m_plane.division = value;
  } else if (index == rowCascade) {
    m_plane.cascade = value;
  }
}

void S3DCascadePlaneMeshController::BuildMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const* buffers,
                                              uint32_t count) {
  if (count != 0) {
    Build(buffers[0]);
  }
}

void S3DCascadePlaneMeshController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*,
                                               uint32_t) {}

int32_t S3DCascadePlaneMeshController::EffectiveDivision(int32_t division) {
  return std::min(division, SSystem::kMaxMeshGeneratorDivisions);
}

int32_t S3DCascadePlaneMeshController::EffectiveCascade(int32_t cascade) {
  return std::clamp(cascade, 0, SSystem::kMaxCascadePlaneRings);
}

int S3DCascadePlaneMeshController::Build(S3DVertexBufferInterface* buffer) const {
  const int32_t n = EffectiveDivision(m_plane.division);
  const int32_t c = EffectiveCascade(m_plane.cascade);
  if (buffer == nullptr || n <= 0) {
    return 1;
  }
  // Counted in 64 bits, so the cap is tested on the true count before it is narrowed to uint32_t.
  const uint64_t side = uint64_t(n) + 1;
  const uint64_t vertexCount = side * side + 16 * uint64_t(c);
  if (vertexCount > SSystem::kMaxGeneratedVertices) {
    return 1;
  }
  const uint64_t nn = uint64_t(n);
  // The grid takes 2n², the first ring 4(n + 4) since its inner edge has n segments, and a later
  // ring 4 · 8. For n = 4 and c = 4 that is 32 + 32 + 96 = 160 triangles over 25 + 64 = 89
  // vertices.
  const uint64_t triangles = 2 * nn * nn + (c > 0 ? 4 * nn + 16 : 0) + (c > 1 ? 32 * uint64_t(c - 1) : 0);
  S3DVertexBufferInterface::PrimitiveBuffer out;
  if (buffer->AllocatePrimitiveBuffer(out, primitiveTriangle, uint32_t(3 * triangles), uint32_t(vertexCount)) != 0) {
    return 1;
  }
  CascadeWriter w{out};
  const double s = m_plane.unitScale, step = 2.0 * s / n;
  for (int32_t r = 0; r <= n; ++r) {
    for (int32_t k = 0; k <= n; ++k) {
      w.Vertex(k * step - s, s - r * step);
    }
  }
  auto grid = [&](uint32_t r, uint32_t k) { return r * uint32_t(side) + k; };
  for (uint32_t r = 0; r < uint32_t(n); ++r) {
    for (uint32_t k = 0; k < uint32_t(n); ++k) {
      // Both triangles of a cell wind so that their right-hand normal is −y, matching the normals
      // stored below; CascadeStitch keeps the same sense.
      w.Triangle(grid(r, k), grid(r + 1, k), grid(r + 1, k + 1));
      w.Triangle(grid(r, k), grid(r + 1, k + 1), grid(r, k + 1));
    }
  }
  // The boundary: four edges of m + 1 vertices, consecutive edges sharing
  // their corner.
  uint32_t m = uint32_t(n);
  std::vector<uint32_t> edges[4];
  for (uint32_t k = 0; k <= m; ++k) {
    edges[0].push_back(grid(0, k));
    edges[1].push_back(grid(k, m));
    edges[2].push_back(grid(m, m - k));
    edges[3].push_back(grid(m - k, 0));
  }
  double half = 2.0 * s;
  for (int32_t level = 1; level <= c; ++level, half *= 2.0) {
    uint32_t first[4];
    // All four sides get their vertices before any is stitched, because a side's fifth vertex is
    // the first one of the next side, and side 3 closes on side 0.
    for (int q = 0; q < 4; ++q) {
      first[q] = w.vertices;
      for (int p = 0; p < 4; ++p) {
        const double along = 0.5 * p;
        w.Vertex((kCascadeCorner[q][0] + kCascadeDirection[q][0] * along) * half, (kCascadeCorner[q][1] + kCascadeDirection[q][1] * along) * half);
      }
    }
    for (int q = 0; q < 4; ++q) {
      const uint32_t outer[5] = {first[q], first[q] + 1, first[q] + 2, first[q] + 3, first[(q + 1) % 4]};
      CascadeStitch(w, outer, edges[q].data(), m);
      edges[q].assign(outer, outer + 5);
    }
    m = 4;
  }
  // Full width after c doublings: s = 1 and c = 4 give 32, so x from −16 to 16 maps to 0 … 1.
  const double whole = 2.0 * s * std::ldexp(1.0, c);
  for (uint32_t v = 0; v < w.vertices; ++v) {
    out.pvNormal[v] = {0.0f, -1.0f, 0.0f, 0.0f};
    out.pColor[v] = {0xFFFFFFFF, 0};
    out.pvUVMap[v] = {float(out.pvVertex[v].x / whole + 0.5), float(out.pvVertex[v].z / whole + 0.5)};
  }
  return buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, out, w.indices, w.vertices) == 0 ? 0 : 1;
}

}  // namespace ZorvikGL
