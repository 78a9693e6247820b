#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DStandardMeshController, "ZorvikGL::S3DStandardMeshController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DStandardMeshController::CreateObject)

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

uint32_t LatLongColorChannel(double value) {
  if (!(value > 0.0)) {
    return 0;
  }
  return value >= 255.0 ? 255u : uint32_t(std::lround(value));
}

}  // namespace

S3DStandardMeshController::S3DStandardMeshController() : MeshController(u"simple_mesh_builder") {
  using C = S3DSceneComposer;
  const uint32_t enumeration = C::attrConstant | C::attrStringEnumeration;
  AddParameterDescriptor(u"shape_type", C::typeSelector, enumeration | C::attrUIOnlyEnumeration, u"形状");
  AddParameterDescriptor(u"back_face", C::typeBoolean, 0, u"面反転");
  AddParameterDescriptor(u"position", C::typePosition, C::attrNoLocalTransform, u"位置");
  AddParameterDescriptor(u"rotation", C::typeRotation, 0, u"回転");
  AddParameterDescriptor(u"zoom", C::typeZoom, 0, u"サイズ");
  AddParameterDescriptor(u"radius", C::typeScalar, C::attrUIScalarSlider, u"スケール", nullptr, 0.0, 2.0);
  AddParameterDescriptor(u"horz_div", C::typeInteger, 0, u"経度分割数", u"回転／ｘ方向分割数");
  AddParameterDescriptor(u"vert_div", C::typeInteger, 0, u"緯度分割数", u"垂直／ｙ方向分割数");
  AddParameterDescriptor(u"start_latitude", C::typeScalar, C::attrUIScalarSlider, u"開始経度", u"開始経度 [deg]",
                         -180.0, 180.0);
  AddParameterDescriptor(u"range_latitude", C::typeScalar, C::attrUIScalarSlider, u"経度幅", u"経度幅 [deg]", 0.0,
                         360.0);
  AddParameterDescriptor(u"start_longitude", C::typeScalar, C::attrUIScalarSlider, u"開始緯度", u"開始緯度 [deg]",
                         -180.0, 180.0);
  AddParameterDescriptor(u"range_longitude", C::typeScalar, C::attrUIScalarSlider, u"緯度幅", u"緯度幅 [deg]", 0.0,
                         180.0);
  AddParameterDescriptor(u"uv_atlas", C::typeSelector, enumeration, u"アトラス画像参照");
  AddParameterDescriptor(u"uv_scale", C::typeVector2, 0, u"UVスケール");
  AddParameterDescriptor(u"uv_offset", C::typeVector2, 0, u"UVオフセット");
  AddParameterDescriptor(u"color_mul", C::typeColor, 0, u"乗算色");
  AddParameterDescriptor(u"color_add", C::typeColor, 0, u"加算色");
  AddParameterDescriptor(u"alpha_master", C::typeScalar, 0, u"全体α");
  AddParameterDescriptor(u"alpha_center", C::typeScalar, 0, u"中心α");
  AddParameterDescriptor(u"alpha_top", C::typeScalar, 0, u"上辺α");
  AddParameterDescriptor(u"alpha_bottom", C::typeScalar, 0, u"底辺α");
  AddParameterDescriptor(u"alpha_left", C::typeScalar, 0, u"左辺α");
  AddParameterDescriptor(u"alpha_right", C::typeScalar, 0, u"右辺α");
}

S3DStandardMeshController::~S3DStandardMeshController() = default;

VKLObject* S3DStandardMeshController::CreateObject() { return new S3DStandardMeshController; }

uint32_t S3DStandardMeshController::GetPairParameter(const double* pair, void* buffer, uint32_t bytes) {
  if (bytes == 0) {
    return 16;
  }
  if (bytes != 16 || buffer == nullptr) {
    return 0;
  }
  std::memcpy(buffer, pair, 16);
  return 16;
}

uint32_t S3DStandardMeshController::SetPairParameter(double* pair, const void* data, uint32_t bytes) {
  if (bytes == 0) {
    return 16;
  }
  if (bytes != 16 || data == nullptr) {
    return 0;
  }
  std::memcpy(pair, data, 16);
  return 16;
}

S3DVector S3DStandardMeshController::ColorToVector(uint32_t packed) {
  return {double((packed >> 16) & 0xFF), double((packed >> 8) & 0xFF), double(packed & 0xFF)};
}

uint32_t S3DStandardMeshController::ColorFromVector(const S3DVector& color, uint32_t keep) {
  return (keep & 0xFF000000u) | (LatLongColorChannel(color.x) << 16) | (LatLongColorChannel(color.y) << 8) |
         LatLongColorChannel(color.z);
}

void S3DStandardMeshController::LookUpAtlas(S3DSceneComposer::Controller* controller, const SSystem::SString& name,
                                            int32_t* rect) {
  if (name.IsEmpty()) {
    rect[0] = 0, rect[1] = 0, rect[2] = 1, rect[3] = 1;
    return;
  }
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(controller->GetOwner());
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  ZGLImageObject* image = document != nullptr ? document->GetAssets().GetImage(name) : nullptr;
  if (image == nullptr) {
    return;
  }
  ZGLImageRect found{};
  if (image->GetReferenceOffset(&found, -1) == 0) {
    rect[0] = found.x, rect[1] = found.y, rect[2] = found.w, rect[3] = found.h;
  } else {
    rect[0] = 0, rect[1] = 0, rect[2] = 1, rect[3] = 1;
  }
}

S3DMatrix S3DStandardMeshController::GetMatrixParameter(uint32_t index) {
  if (index == rowRotation) {
    return m_surface.rotation;
  }
  S3DMatrix identity;
  return identity.SetIdentity();
}

S3DVector S3DStandardMeshController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowPosition: return m_surface.position;
    case rowZoom: return m_surface.zoom;
    case rowColorMul: return ColorToVector(m_surface.colorMul);
    case rowColorAdd: return ColorToVector(m_surface.colorAdd);
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DStandardMeshController::GetScalarParameter(uint32_t index) {
  const Surface& s = m_surface;
  switch (index) {
    case rowRadius: return s.radius;
    case rowStartLatitude: return s.startLatitude;
    case rowRangeLatitude: return s.rangeLatitude;
    case rowStartLongitude: return s.startLongitude;
    case rowRangeLongitude: return s.rangeLongitude;
    case rowAlphaMaster: return s.alphaMaster;
    case rowAlphaCenter: return s.alphaCenter;
    case rowAlphaTop: return s.alphaTop;
    case rowAlphaBottom: return s.alphaBottom;
    case rowAlphaLeft: return s.alphaLeft;
    case rowAlphaRight: return s.alphaRight;
    default: return 0.0;
  }
}

int32_t S3DStandardMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowHorzDiv ? m_surface.horzDivisions : index == rowVertDiv ? m_surface.vertDivisions : 0;
}

bool S3DStandardMeshController::GetBooleanParameter(uint32_t index) {
  return index == rowBackFace && m_surface.backFace;
}

const char16_t* S3DStandardMeshController::GetCommandParameter(uint32_t index) {
  if (index == rowShapeType) {
    return m_surface.shape >= 0 && m_surface.shape < 5 ? kShapeNames[m_surface.shape] : nullptr;
  }
  return index == rowUVAtlas ? m_strAtlas.GetString() : nullptr;
}

uint32_t S3DStandardMeshController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  switch (index) {
    case rowUVScale: return GetPairParameter(m_surface.uvScale, buffer, bytes);
    case rowUVOffset: return GetPairParameter(m_surface.uvOffset, buffer, bytes);
    default: return MeshController::GetBinaryParameter(buffer, bytes, index);
  }
}

void S3DStandardMeshController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_surface.rotation = value;
  }
}

void S3DStandardMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowPosition: m_surface.position = value; return;
    case rowZoom: m_surface.zoom = value; return;
    case rowColorMul: m_surface.colorMul = ColorFromVector(value, m_surface.colorMul); return;
    case rowColorAdd: m_surface.colorAdd = ColorFromVector(value, m_surface.colorAdd); return;
    default: return;
  }
}

void S3DStandardMeshController::SetScalarParameter(uint32_t index, double value) {
  Surface& s = m_surface;
  switch (index) {
    case rowRadius: s.radius = value; return;
    case rowStartLatitude: s.startLatitude = value; return;
    case rowRangeLatitude: s.rangeLatitude = value; return;
    case rowStartLongitude: s.startLongitude = value; return;
    case rowRangeLongitude: s.rangeLongitude = value; return;
    case rowAlphaMaster: s.alphaMaster = value; return;
    case rowAlphaCenter: s.alphaCenter = value; return;
    case rowAlphaTop: s.alphaTop = value; return;
    case rowAlphaBottom: s.alphaBottom = value; return;
    case rowAlphaLeft: s.alphaLeft = value; return;
    case rowAlphaRight: s.alphaRight = value; return;
    default: return;
  }
}

void S3DStandardMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowHorzDiv) {
    m_surface.horzDivisions = LatLongDivisions(value);
  } else if (index == rowVertDiv) {
    m_surface.vertDivisions = LatLongDivisions(value);
  }
}

void S3DStandardMeshController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowBackFace) {
    m_surface.backFace = value;
  }
}

void S3DStandardMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (text == nullptr) {
    return;
  }
  if (index == rowShapeType) {
    SetShapeName(text);
  } else if (index == rowUVAtlas && SSystem::SString::Compare(m_strAtlas.GetString(), text) != 0) {
    m_strAtlas = text;
    LookUpAtlas(this, m_strAtlas, m_surface.atlas);
  }
}

uint32_t S3DStandardMeshController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  switch (index) {
    case rowUVScale: return SetPairParameter(m_surface.uvScale, data, bytes);
    case rowUVOffset: return SetPairParameter(m_surface.uvOffset, data, bytes);
    default: return MeshController::SetBinaryParameter(index, data, bytes);
  }
}

bool S3DStandardMeshController::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowShapeType) {
    for (const char16_t* name : kShapeNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  if (index != rowUVAtlas) {
    return false;
  }
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  if (document != nullptr) {
    document->GetAssets().ListResourceIds(names, &ZGLImageObject::m_RuntimeClass);
  }
  return true;
}

const char16_t* S3DStandardMeshController::GetCategoryName(uint32_t) { return u"形状"; }

void S3DStandardMeshController::BuildMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const* buffers,
                                          uint32_t count) {
  if (count != 0) {
    Build(buffers[0]);
  }
}

void S3DStandardMeshController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) {}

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
