#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

const char16_t* const S3DStandardMeshController::kShapeNames[5] = {u"plane", u"cylinder", u"sphere", u"torus",
                                                                    u"parabola"};

namespace {

constexpr double kLatLongPi = std::numbers::pi;

int32_t LatLongDivisions(int32_t value) { return std::clamp(value, 1, SSystem::kMaxMeshGeneratorDivisions); }

// The unit vector of (x, y, z); a zero vector stays as it is.
S3DVertexPosition LatLongUnit(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0) {
    x /= length;
    y /= length;
    z /= length;
  }
  return {float(x), float(y), float(z), 0.0f};
}

S3DVertexPosition LatLongPoint(double x, double y, double z) { return {float(x), float(y), float(z), 0.0f}; }

// Position and normal of grid vertex (i, j), before the rotation.
void LatLongVertex(const S3DStandardMeshController::Surface& s, int32_t i, int32_t j, int32_t a, int32_t b,
                 S3DVertexPosition& position, S3DVertexPosition& normal) {
  const double r = s.radius, zx = s.zoom.x, zy = s.zoom.y, zz = s.zoom.z;
  const double theta = j * s.rangeLatitude * kLatLongPi / (a * 180.0) + s.startLatitude * kLatLongPi / 180.0;
  const double phi = i * s.rangeLongitude * kLatLongPi / (b * 180.0) + s.startLongitude * kLatLongPi / 180.0;
  const double ct = std::cos(theta), st = std::sin(theta);
  switch (s.shape) {
    case S3DStandardMeshController::shapePlane: {
      const double x = j * r * zx * s.rangeLatitude / (a * 360.0) + (s.startLatitude - 180.0) * r * zx / 360.0;
      const double z = (b - i) * r * zz * s.rangeLongitude / (b * 180.0) + (s.startLongitude - 90.0) * r * zz / 180.0;
      position = LatLongPoint(x, 0.0, z);
      normal = {0.0f, -1.0f, 0.0f, 0.0f};
      return;
    }
    case S3DStandardMeshController::shapeCylinder: {
      const double x = r * zx * ct, z = r * zz * st;
      const double y = i * r * zy * s.rangeLongitude / (b * 180.0) + (s.startLongitude - 90.0) * r * zy / 180.0;
      position = LatLongPoint(x, y, z);
      normal = LatLongUnit(x, 0.0, z);
      return;
    }
    case S3DStandardMeshController::shapeSphere: {
      const double x = r * zx * ct * std::sin(phi), y = -r * zy * std::cos(phi), z = r * zz * st * std::sin(phi);
      position = LatLongPoint(x, y, z);
      normal = LatLongUnit(x, y, z);
      return;
    }
    case S3DStandardMeshController::shapeTorus: {
      const double t = r * zx * std::sin(phi), y = -r * zy * std::cos(phi);
      position = LatLongPoint(ct * (r * zz + t), y, st * (r * zz + t));
      normal = LatLongUnit(t * ct, y, t * st);
      return;
    }
    default: {
      const double v = (b - i) * s.rangeLongitude / (b * 180.0) + s.startLongitude / 180.0;
      position = LatLongPoint(r * zx * v * ct, -v * v * r * zy, r * zz * v * st);
      normal = LatLongUnit(r * zy * v * ct, 1.0, r * zy * v * st);
      return;
    }
  }
}

void LatLongIndices(uint32_t* out, uint32_t a, uint32_t b, bool backFace) {
  for (uint32_t r = 0; r < b; ++r) {
    for (uint32_t c = 0; c < a; ++c) {
      const uint32_t v00 = r * (a + 1) + c, v01 = v00 + 1, v10 = v00 + a + 1, v11 = v10 + 1;
      if (backFace) {
        *out++ = v00, *out++ = v01, *out++ = v10;
        *out++ = v01, *out++ = v11, *out++ = v10;
      } else {
        *out++ = v00, *out++ = v10, *out++ = v01;
        *out++ = v01, *out++ = v10, *out++ = v11;
      }
    }
  }
}

}  // namespace

void S3DStandardMeshController::SetDivisions(int32_t horizontal, int32_t vertical) {
  m_surface.horzDivisions = LatLongDivisions(horizontal);
  m_surface.vertDivisions = LatLongDivisions(vertical);
}

bool S3DStandardMeshController::SetShapeName(const char16_t* name) {
  for (int32_t i = 0; i < 5; ++i) {
    if (std::char_traits<char16_t>::compare(name, kShapeNames[i],
                                            std::char_traits<char16_t>::length(kShapeNames[i]) + 1) == 0) {
      m_surface.shape = i;
      return true;
    }
  }
  return false;
}

uint8_t S3DStandardMeshController::BlendAlpha(const Surface& s, int32_t i, int32_t rows, int32_t j, int32_t columns) {
  const float g = 2.0f * float(i) / float(rows), l = 2.0f * float(j) / float(columns);
  const float centre = float(s.alphaCenter);
  const float vertical = g < 1.0f ? float(s.alphaTop) + (centre - float(s.alphaTop)) * g
                                  : centre + (float(s.alphaBottom) - centre) * (g - 1.0f);
  const float horizontal = l < 1.0f ? float(s.alphaLeft) + (centre - float(s.alphaLeft)) * l
                                    : centre + (float(s.alphaRight) - centre) * (l - 1.0f);
  // Round to nearest, ties to even (the default rounding mode).
  const float alpha = std::nearbyint((vertical + horizontal - centre) * (float(s.alphaMaster) * 255.0f));
  if (!(alpha > 0.0f)) {
    return 0;
  }
  return alpha >= 255.0f ? 255 : uint8_t(alpha);
}

int S3DStandardMeshController::Build(S3DVertexBufferInterface* buffer) const {
  const Surface& s = m_surface;
  const int32_t a = s.horzDivisions, b = s.vertDivisions;
  if (buffer == nullptr || a < 1 || b < 1 || a > SSystem::kMaxMeshGeneratorDivisions ||
      b > SSystem::kMaxMeshGeneratorDivisions) {
    return 1;
  }
  const uint64_t vertices = uint64_t(a + 1) * uint64_t(b + 1);
  if (vertices > SSystem::kMaxGeneratedVertices) {
    return 1;
  }
  const uint32_t indices = 6u * uint32_t(a) * uint32_t(b);
  S3DVertexBufferInterface::PrimitiveBuffer out;
  if (buffer->AllocatePrimitiveBuffer(out, primitiveTriangle, indices, uint32_t(vertices)) != 0) {
    return 1;
  }
  const uint32_t colorMul = (s.colorMul & 0x00FFFFFF);
  for (int32_t i = 0; i <= b; ++i) {
    for (int32_t j = 0; j <= a; ++j) {
      const uint32_t v = uint32_t(i) * uint32_t(a + 1) + uint32_t(j);
      LatLongVertex(s, i, j, a, b, out.pvVertex[v], out.pvNormal[v]);
      if (s.backFace) {
        out.pvNormal[v] = {-out.pvNormal[v].x, -out.pvNormal[v].y, -out.pvNormal[v].z, 0.0f};
      }
      out.pvUVMap[v] = {float(s.atlas[0] + s.uvOffset[0] + (s.uvScale[0] / a) * s.atlas[2] * j),
                        float(s.atlas[1] + s.uvOffset[1] + (s.uvScale[1] / b) * s.atlas[3] * i)};
      out.pColor[v] = {colorMul | (uint32_t(BlendAlpha(s, i, b, j, a)) << 24), s.colorAdd};
    }
  }
  S3DFloatMatrix rotation;
  S3DFloatMatrix::Copy(s.rotation, rotation);
  const S3DFloatVector offset{float(s.position.x), float(s.position.y), float(s.position.z)};
  S3DFloatMatrix::TransformVectors(rotation, out.pvVertex, out.pvVertex, uint32_t(vertices), offset);
  S3DFloatMatrix::TransformVectors(rotation, out.pvNormal, out.pvNormal, uint32_t(vertices), {0.0f, 0.0f, 0.0f});
  LatLongIndices(out.pIndexedList, uint32_t(a), uint32_t(b), s.backFace);
  return buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, out, indices, uint32_t(vertices)) == 0 ? 0 : 1;
}

}  // namespace ZorvikGL
