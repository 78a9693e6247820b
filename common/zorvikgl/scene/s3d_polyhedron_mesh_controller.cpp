/*
 * Generates the vertices, normals, texture coordinates and indices of one flat polygon or one
 * closed polyhedron from a set of editable parameters. The accessors read and write the fields of
 * m_solid, and the mesh picks them up at the next BuildMesh. Build fixes the transform in m_build
 * and m_offset and chooses the shape, whose faces go one at a time to BuildPolygonFace. There
 * PrepareProjection has to run first, because Project reads the m_uvRows and m_uvOffsets it
 * leaves; then an optional bevel shrinks the face and rings of vertices fill it. Spheres and their
 * truncated cells are kept between builds.
 */
#include "common/zorvikgl/scene/s3d_polyhedron_mesh_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DPolyhedronMeshController, "ZorvikGL::S3DPolyhedronMeshController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DPolyhedronMeshController::CreateObject)

const char16_t* const S3DPolyhedronMeshController::kShapeNames[shapeCount] = {
    u"triangle", u"squeare", u"pentagon", u"hexagon", u"star", u"tetrahedron", u"hexahedron", u"octahedron",
    u"dodecahedron", u"icosahedron", u"truncated_icosahedron", u"icosahedron_x4", u"truncated_icosahedron_x4"};
// The position of a name in its table is the number kept in m_solid, and SelectName matches the
// text exactly. Reordering a table therefore changes the meaning of the stored numbers, and
// respelling an entry makes the old text stop matching.
const char16_t* const S3DPolyhedronMeshController::kProjectionNames[2] = {u"orthogonal", u"cube"};
const char16_t* const S3DPolyhedronMeshController::kBevelNames[4] = {u"no", u"flat", u"curved", u"cut_off"};

namespace {

constexpr double kPolyPi = std::numbers::pi;
constexpr uint32_t kPolyWhite = 0xFFFFFFFF;

using PolyVector = S3DFloatVector;

PolyVector PolyAdd(const PolyVector& a, const PolyVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
PolyVector PolySub(const PolyVector& a, const PolyVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
PolyVector PolyScale(const PolyVector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
PolyVector PolyNegated(const PolyVector& a) { return {-a.x, -a.y, -a.z}; }
// The unit vector of a; a zero vector stays as it is.
PolyVector PolyUnit(const PolyVector& a) {
  // The length test keeps a zero vector from being divided by zero, as happens for a corner that
  // coincides with the face centre in BuildBevelRing.
  const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return length > 0.0f ? PolyScale(a, 1.0f / length) : a;
}
PolyVector PolyCross(const PolyVector& a, const PolyVector& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The edge factor of the refined and truncated spheres: h = 2^r.
float PolyRefinedEdgeFactor(int refinements) {
  // With no refinement h is 1 and the angle is 4π/12, so the factor is cos 60° = 0.5; with one
  // refinement h is 2 and the angle is 10π/24, giving cos 75° = 0.259. Finer spheres have flatter
  // edges and so get a shallower bevel.
  const double h = double(1 << refinements);
  return float(std::cos(((6.0 * h - 2.0) * kPolyPi / 2.0) / (6.0 * h)));
}

// A regular polygon of n corners in y = 0 of radius 0.5 (odd corners of the
// star at 0.25).
void PolyFlatCorners(unsigned n, bool star, PolyVector* out) {
  for (unsigned i = 0; i < n; ++i) {
    const double theta = 2.0 * kPolyPi * i / n;
    // The star is asked for with n = 10: even corners are the tips at 0.5, odd ones the notches at
    // 0.25. Corner 0 lies on +z, and corner 1 follows 36° further towards +x.
    const double radius = star && (i & 1) != 0 ? 0.25 : 0.5;
    out[i] = {float(radius * std::sin(theta)), 0.0f, float(radius * std::cos(theta))};
  }
}

// Corner indices of the faces, laid end to end with a fixed number per face. The order within a
// face matters: BuildSolid takes the normal as (c2 − c0) × (c1 − c0), which has to point outwards.
// For the hexahedron's first face 0, 1, 2, 3 this is (−2, 0, −2) × (0, 0, −2) = (0, −4, 0), away
// from the solid at its y = −1 side.
constexpr uint8_t kPolyTetrahedronFaces[] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
constexpr uint8_t kPolyHexahedronFaces[] = {0, 1, 2, 3, 0, 3, 7, 4, 1, 0, 4, 5, 2, 1, 5, 6, 3, 2, 6, 7, 7, 6, 5, 4};
constexpr uint8_t kPolyOctahedronFaces[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4, 5};
constexpr uint8_t kPolyDodecahedronFaces[] = {1,  14, 2,  9,  8,  0,  8,  9, 3,  16, 0,  10, 11, 1,  8,  9,  2,  13, 12, 3,
                                          1,  11, 5,  15, 14, 14, 15, 6, 13, 2,  3,  12, 7,  17, 16, 16, 17, 4,  10, 0,
                                          10, 4,  18, 5,  11, 13, 6,  19, 7, 12, 15, 5,  18, 19, 6,  17, 7,  19, 18, 4};

}  // namespace

S3DPolyhedronMeshController::S3DPolyhedronMeshController() : MeshController(u"polyhedron") {
  using C = S3DSceneComposer;
  const uint32_t editorEnumeration = C::attrStringEnumeration | C::attrUIOnlyEnumeration;
  // No row number is passed to these calls, so their order has to agree with the row constants
  // that the accessors below switch on.
  AddParameterDescriptor(u"shape_type", C::typeSelector, editorEnumeration, u"形状");
  AddParameterDescriptor(u"uv_projection", C::typeSelector, editorEnumeration, u"UV投影");
  AddParameterDescriptor(u"back_face", C::typeBoolean, 0, u"面反転");
  AddParameterDescriptor(u"position", C::typePosition, C::attrNoLocalTransform, u"位置");
  AddParameterDescriptor(u"rotation", C::typeRotation, 0, u"回転");
  AddParameterDescriptor(u"zoom", C::typeZoom, 0, u"サイズ");
  AddParameterDescriptor(u"uv_atlas", C::typeSelector, C::attrConstant | C::attrStringEnumeration,
                         u"アトラス画像参照");
  AddParameterDescriptor(u"uv_position", C::typeVector2, 0, u"UV位置");
  AddParameterDescriptor(u"uv_scale", C::typeVector2, 0, u"UVスケール");
  AddParameterDescriptor(u"bevel_type", C::typeSelector, editorEnumeration, u"ベベル");
  // The limits given here go to the descriptor; SetScalarParameter stores what it receives without
  // clamping, so the build code can meet values outside them.
  AddParameterDescriptor(u"bevel_size", C::typeScalar, C::attrUIScalarSlider, u"ベベルサイズ", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"bevel_depth", C::typeScalar, C::attrUIScalarSlider, u"ベベル切込係数", nullptr, 0.0,
                         2.0);
  AddParameterDescriptor(u"swelling", C::typeScalar, C::attrUIScalarSlider, u"面膨らみ", nullptr, -1.0, 1.0);
  AddParameterDescriptor(u"swell_div", C::typeInteger, 0, u"面分割");
}

S3DPolyhedronMeshController::~S3DPolyhedronMeshController() = default;

VKLObject* S3DPolyhedronMeshController::CreateObject() { return new S3DPolyhedronMeshController; }

S3DMatrix S3DPolyhedronMeshController::GetMatrixParameter(uint32_t index) {
  if (index == rowRotation) {
    return m_solid.rotation;
  }
  // Rows that hold no matrix answer with the identity, just as the vector and scalar getters
  // answer with zeros.
  S3DMatrix identity;
  return identity.SetIdentity();
}

S3DVector S3DPolyhedronMeshController::GetVectorParameter(uint32_t index) {
  return index == rowPosition ? m_solid.position : index == rowZoom ? m_solid.zoom : S3DVector{0.0, 0.0, 0.0};
}

double S3DPolyhedronMeshController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowBevelSize: return m_solid.bevelSize;
    case rowBevelDepth: return m_solid.bevelDepth;
    case rowSwelling: return m_solid.swelling;
    default: return 0.0;
  }
}

int32_t S3DPolyhedronMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowSwellDiv ? m_solid.swellDivisions : 0;
}

bool S3DPolyhedronMeshController::GetBooleanParameter(uint32_t index) {
  return index == rowBackFace && m_solid.backFace;
}

const char16_t* S3DPolyhedronMeshController::GetCommandParameter(uint32_t index) {
  // A stored number outside its table yields a null pointer instead of reading past the end of the
  // names.
  auto named = [](const char16_t* const* names, int32_t count, int32_t value) {
    return value >= 0 && value < count ? names[value] : nullptr;
  };
  switch (index) {
    case rowShapeType: return named(kShapeNames, shapeCount, m_solid.shape);
    case rowUVProjection: return named(kProjectionNames, 2, m_solid.projection);
    case rowBevelType: return named(kBevelNames, 4, m_solid.bevel);
    case rowUVAtlas: return m_strAtlas.GetString();
    default: return nullptr;
  }
}

uint32_t S3DPolyhedronMeshController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  switch (index) {
    case rowUVPosition: return S3DStandardMeshController::GetPairParameter(m_solid.uvPosition, buffer, bytes);
    case rowUVScale: return S3DStandardMeshController::GetPairParameter(m_solid.uvScale, buffer, bytes);
    default: return MeshController::GetBinaryParameter(buffer, bytes, index);
  }
}

void S3DPolyhedronMeshController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_solid.rotation = value;
  }
}

void S3DPolyhedronMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowPosition) {
    m_solid.position = value;
  } else if (index == rowZoom) {
    m_solid.zoom = value;
  }
}

void S3DPolyhedronMeshController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowBevelSize: m_solid.bevelSize = value; return;
    case rowBevelDepth: m_solid.bevelDepth = value; return;
    case rowSwelling: m_solid.swelling = value; return;
    default: return;
  }
}

void S3DPolyhedronMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowSwellDiv) {
    m_solid.swellDivisions = value;
  }
}

void S3DPolyhedronMeshController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowBackFace) {
    m_solid.backFace = value;
  }
}

void S3DPolyhedronMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  switch (index) {
    case rowShapeType: SelectName(kShapeNames, shapeCount, text, m_solid.shape); return;
    case rowUVProjection: SelectName(kProjectionNames, 2, text, m_solid.projection); return;
    case rowBevelType: SelectName(kBevelNames, 4, text, m_solid.bevel); return;
    case rowUVAtlas:
      // A null or unchanged text is ignored. A new one is looked up at once, so that
      // m_solid.atlas, which the projection reads, keeps step with m_strAtlas.
      if (text != nullptr && SSystem::SString::Compare(m_strAtlas.GetString(), text) != 0) {
        m_strAtlas = text;
        S3DStandardMeshController::LookUpAtlas(this, m_strAtlas, m_solid.atlas);
      }
      return;
    default: return;
  }
}

uint32_t S3DPolyhedronMeshController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  switch (index) {
    case rowUVPosition: return S3DStandardMeshController::SetPairParameter(m_solid.uvPosition, data, bytes);
    case rowUVScale: return S3DStandardMeshController::SetPairParameter(m_solid.uvScale, data, bytes);
    default: return MeshController::SetBinaryParameter(index, data, bytes);
  }
}

bool S3DPolyhedronMeshController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  // Adds one newly allocated string per name, in table order, so an entry's position in the list
  // equals the value SelectName would store for it.
  auto list = [&](const char16_t* const* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      names.Add(new SSystem::SString(values[i]));
    }
    return true;
  };
  switch (index) {
    case rowShapeType: return list(kShapeNames, shapeCount);
    case rowUVProjection: return list(kProjectionNames, 2);
    case rowBevelType: return list(kBevelNames, 4);
    case rowUVAtlas: {
      auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
      S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
      // Without an owning item or a composer no ids are added, yet the row still reports that it
      // has an enumeration. With one, the ids are limited to resources of the image class.
      if (document != nullptr) {
        document->GetAssets().ListResourceIds(names, &ZGLImageObject::m_RuntimeClass);
      }
      return true;
    }
    default: return false;
  }
}

const char16_t* S3DPolyhedronMeshController::GetCategoryName(uint32_t) { return u"多角形・多面体"; }

uint32_t S3DPolyhedronMeshController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                        ItemSerializer* item, uint32_t flags) {
  const uint32_t result = MeshController::ResolveReferences(composition, item, flags);
  // The atlas text may be unchanged while the resource it refers to is not, so the lookup is
  // repeated here, without the comparison that guards it in SetCommandParameter.
  if ((flags & 2) != 0) {
    S3DStandardMeshController::LookUpAtlas(this, m_strAtlas, m_solid.atlas);
  }
  return result;
}

void S3DPolyhedronMeshController::BuildMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const* buffers,
                                            uint32_t count) {
  // The whole mesh goes into the first buffer; further buffers are left alone. The result code of
  // Build is dropped, so a failed allocation shows itself as missing faces and not as an error.
  if (count != 0) {
    Build(buffers[0]);
  }
}

// Does nothing: the geometry is made in BuildMesh, and a changed parameter has no effect on the
// buffer until that runs again.
void S3DPolyhedronMeshController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) {}

bool S3DPolyhedronMeshController::SelectName(const char16_t* const* names, int32_t count, const char16_t* text,
                                             int32_t& value) {
  if (text == nullptr) {
    return false;
  }
  // The comparison is exact and case-sensitive. With a null or unknown text the value keeps its
  // previous setting, and the callers here do not look at the result.
  const std::u16string_view wanted(text);
  for (int32_t i = 0; i < count; ++i) {
    if (wanted == names[i]) {
      value = i;
      return true;
    }
  }
  return false;
}

int S3DPolyhedronMeshController::Build(S3DVertexBufferInterface* buffer) {
  if (buffer == nullptr) {
    return 1;
  }
  // Scaling the columns of the rotation gives rotation × zoom, so a point is first stretched along
  // the solid's own axes and then turned. Scaling rows instead would stretch along the axes of the
  // turned result and shear the shape.
  S3DMatrix zoomed = m_solid.rotation;
  for (int i = 0; i < 3; ++i) {
    zoomed.At(i, 0) *= m_solid.zoom.x;
    zoomed.At(i, 1) *= m_solid.zoom.y;
    zoomed.At(i, 2) *= m_solid.zoom.z;
  }
  // m_build and m_offset must be set before a shape is built, since Emit applies them to each
  // vertex. Bevel, swelling and projection all work on the coordinates before this transform.
  S3DFloatMatrix::Copy(zoomed, m_build);
  m_offset = {float(m_solid.position.x), float(m_solid.position.y), float(m_solid.position.z)};
  // The edge factor scales the bevel depth. For the regular flat polygons it is the cosine of half
  // the interior angle: 30° for the triangle, 45° for the square, 54° for the pentagon and 60° for
  // the hexagon.
  const float cos30 = float(std::cos(kPolyPi / 6.0)), cos45 = float(std::cos(kPolyPi / 4.0));
  const float cos60 = float(std::cos(kPolyPi / 3.0));
  // PolyFlatCorners writes its n corners unchecked, so kMaxCorners must not be less than the ten
  // the star needs.
  PolyVector corners[kMaxCorners];
  switch (m_solid.shape) {
    case shapeTriangle:
      PolyFlatCorners(3, false, corners);
      return BuildFlat(buffer, 3, corners, cos30);
    case shapeSquare: {
      const PolyVector square[4] = {{1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {-1, 0, 1}};
      return BuildFlat(buffer, 4, square, cos45);
    }
    case shapePentagon:
      PolyFlatCorners(5, false, corners);
      return BuildFlat(buffer, 5, corners, float(std::cos(0.3 * kPolyPi)));
    case shapeHexagon:
      PolyFlatCorners(6, false, corners);
      return BuildFlat(buffer, 6, corners, cos60);
    case shapeStar:
      PolyFlatCorners(10, true, corners);
      // A factor of zero makes the bevel depth zero, so the outer rim of a bevelled star stays in
      // the plane of its face.
      return BuildFlat(buffer, 10, corners, 0.0f);
    case shapeTetrahedron: {
      const PolyVector vertices[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
      return BuildSolid(buffer, vertices, kPolyTetrahedronFaces, 4, 3, cos30);
    }
    case shapeHexahedron: {
      const PolyVector vertices[8] = {{1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1},
                             {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},  {-1, 1, 1}};
      return BuildSolid(buffer, vertices, kPolyHexahedronFaces, 6, 4, cos45);
    }
    case shapeOctahedron: {
      const PolyVector vertices[6] = {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
      return BuildSolid(buffer, vertices, kPolyOctahedronFaces, 8, 3, cos45);
    }
    case shapeDodecahedron: {
      // b is the golden ratio 1.618 and a its inverse 0.618. All twenty vertices lie √3 from the
      // origin, since 1 + 1 + 1 = a² + b² = 3. The scaling by a below brings the largest
      // coordinate to 1 and the cube corners to ±0.618.
      const float b = float((1.0 + std::sqrt(5.0)) / 2.0), a = 1.0f / b;
      PolyVector vertices[20] = {{1, -1, 1},  {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, 1, 1},   {1, 1, -1},  {-1, 1, -1},
                        {-1, 1, 1},  {a, -b, 0},  {-a, -b, 0},  {b, 0, a},   {b, 0, -a},  {-b, 0, a},  {-b, 0, -a},
                        {0, -a, -b}, {0, a, -b},  {0, -a, b},   {0, a, b},   {a, b, 0},   {-a, b, 0}};
      for (PolyVector& v : vertices) {
        v = PolyScale(v, a);
      }
      return BuildSolid(buffer, vertices, kPolyDodecahedronFaces, 12, 5, cos60);
    }
    case shapeIcosahedron:
      return BuildIcosahedron(buffer);
    case shapeTruncatedIcosahedron:
      return BuildTruncated(buffer, 0);
    case shapeIcosahedronX4:
      return BuildRefined(buffer, 1);
    case shapeTruncatedIcosahedronX4:
      return BuildTruncated(buffer, 1);
    // A shape number outside the list adds no geometry and counts as success.
    default:
      return 0;
  }
}

int S3DPolyhedronMeshController::BuildFlat(S3DVertexBufferInterface* buffer, unsigned n, const PolyVector* corners,
                                           float edgeFactor) {
  // The corners are copied because BuildBevelRing moves them in place and the caller's array is
  // const. Each corner normal equals the face normal, so a bevel shifts the outer rim straight
  // along +y.
  PolyVector moved[kMaxCorners], normals[kMaxCorners];
  for (unsigned i = 0; i < n; ++i) {
    moved[i] = corners[i];
    normals[i] = {0.0f, -1.0f, 0.0f};
  }
  return BuildPolygonFace(buffer, n, moved, normals, {0.0f, -1.0f, 0.0f}, edgeFactor);
}

int S3DPolyhedronMeshController::BuildSolid(S3DVertexBufferInterface* buffer, const PolyVector* vertices,
                                            const uint8_t* faces, unsigned faceCount, unsigned cornersPerFace,
                                            float edgeFactor) {
  for (unsigned f = 0; f < faceCount; ++f) {
    PolyVector corners[kMaxCorners], normals[kMaxCorners];
    for (unsigned i = 0; i < cornersPerFace; ++i) {
      corners[i] = vertices[faces[f * cornersPerFace + i]];
      // The corner normal is the direction from the origin, so faces meeting at a vertex share it.
      // The bevel rings of neighbouring faces thus push their outer corners along the same line
      // and still meet; the face normal computed below would pull them apart.
      normals[i] = PolyUnit(corners[i]);
    }
    const PolyVector normal = PolyUnit(PolyCross(PolySub(corners[2], corners[0]), PolySub(corners[1], corners[0])));
    // Any failure becomes code 2 and ends the loop; faces already added stay in the buffer.
    if (BuildPolygonFace(buffer, cornersPerFace, corners, normals, normal, edgeFactor) != 0) {
      return 2;
    }
  }
  return 0;
}

int S3DPolyhedronMeshController::BuildIcosahedron(S3DVertexBufferInterface* buffer) {
  // The twelve vertices lie on the unit sphere: two poles and two rings of five at y = ∓0.5 with
  // radius sin 60° = 0.866, as 0.75 + 0.25 = 1. The second ring is turned by 36° against the
  // first.
  const double radius = std::sin(kPolyPi / 3.0);
  PolyVector upper[5], lower[5];
  for (int k = 0; k < 5; ++k) {
    const double a = 2.0 * kPolyPi * k / 5.0, b = (k + 0.5) * 2.0 * kPolyPi / 5.0;
    upper[k] = {float(radius * std::cos(a)), float(std::cos(2.0 * kPolyPi / 3.0)), float(radius * std::sin(a))};
    lower[k] = {float(radius * std::cos(b)), float(std::cos(kPolyPi / 3.0)), float(radius * std::sin(b))};
  }
  const PolyVector bottom{0.0f, -1.0f, 0.0f}, top{0.0f, 1.0f, 0.0f};
  PolyVector vertices[12] = {bottom, top};
  std::copy(upper, upper + 5, vertices + 2);
  std::copy(lower, lower + 5, vertices + 7);
  uint8_t faces[60];
  // Indices 0 and 1 are the poles, 2 to 6 the ring at y = −0.5 and 7 to 11 the ring at y = 0.5.
  // Each of the five sectors gives four triangles: one at pole 0, two between the rings and one at
  // pole 1. The modulo closes the circle: for k = 4, u is 6 and u1 is 2.
  for (uint8_t k = 0; k < 5; ++k) {
    const uint8_t u = 2 + k, u1 = 2 + (k + 1) % 5, l = 7 + k, l1 = 7 + (k + 1) % 5;
    const uint8_t sector[12] = {0, u1, u, u, u1, l, u1, l1, l, l, l1, 1};
    std::copy(sector, sector + 12, faces + 12 * k);
  }
  return BuildSolid(buffer, vertices, faces, 20, 3, float(std::cos(kPolyPi / 3.0)));
}

void S3DPolyhedronMeshController::PrepareSphere(int refinements, bool truncation) {
  // The sphere is rebuilt when the number of subdivisions differs from the last one. The cells are
  // derived from it, so they are marked stale at the same time; otherwise a truncated shape would
  // be drawn from the previous sphere.
  if (m_nSphereRefinements != refinements) {
    m_sphere.Initialize();
    for (int i = 0; i < refinements; ++i) {
      m_sphere.Subdivide();
    }
    m_nSphereRefinements = refinements;
    m_bTruncationBuilt = false;
  }
  // Cells are built when first asked for, so the refined icosahedron does not pay for them. If the
  // sphere is already at the right level, this adds the cells without subdividing again.
  if (truncation && !m_bTruncationBuilt) {
    m_cells.RemoveAll();
    m_cells.Build(m_sphere);
    m_bTruncationBuilt = true;
  }
}

int S3DPolyhedronMeshController::BuildRefined(S3DVertexBufferInterface* buffer, int refinements) {
  PrepareSphere(refinements, false);
  const float edge = PolyRefinedEdgeFactor(refinements);
  for (const auto& t : m_sphere.m_triangles) {
    // The corners are taken in reverse, since both the cross product below and the triangles of
    // BuildPolygonFace depend on the direction in which they run round the face.
    const uint32_t order[3] = {t.c, t.b, t.a};
    PolyVector corners[3], normals[3];
    for (int i = 0; i < 3; ++i) {
      const auto& p = m_sphere.m_vertices[order[i]];
      corners[i] = {p.x, p.y, p.z};
      normals[i] = PolyUnit(corners[i]);
    }
    const PolyVector normal = PolyUnit(PolyCross(PolySub(corners[2], corners[0]), PolySub(corners[1], corners[0])));
    if (BuildPolygonFace(buffer, 3, corners, normals, normal, edge) != 0) {
      return 2;
    }
  }
  return 0;
}

int S3DPolyhedronMeshController::BuildTruncated(S3DVertexBufferInterface* buffer, int refinements) {
  PrepareSphere(refinements, true);
  const float edge = PolyRefinedEdgeFactor(refinements);
  for (const auto& cell : m_cells) {
    // The cap fits the pentagons and hexagons of a truncated sphere. A cell with fewer than three
    // corners would be skipped by BuildPolygonFace without an error.
    const unsigned n = std::min<unsigned>(cell.cornerCount, 6);
    PolyVector corners[kMaxCorners], normals[kMaxCorners];
    for (unsigned i = 0; i < n; ++i) {
      // Corners are read backwards, so with n = 5 the first one taken is number 4. The face normal
      // comes from the cell centre and not from the corners, so this order affects the triangles'
      // winding and not the normal.
      const float* p = cell.corners[n - 1 - i];
      corners[i] = {p[0], p[1], p[2]};
      normals[i] = PolyUnit(corners[i]);
    }
    const PolyVector normal = PolyUnit({cell.centre[0], cell.centre[1], cell.centre[2]});
    if (BuildPolygonFace(buffer, n, corners, normals, normal, edge) != 0) {
      return 2;
    }
  }
  return 0;
}

void S3DPolyhedronMeshController::PrepareProjection(unsigned n, const PolyVector* corners, const PolyVector& faceNormal) {
  // The scale is folded into the rows at the end, so the code between here and there can work in a
  // 0 to 1 square regardless of the atlas area.
  const double sx = double(m_solid.atlas[2]) * m_solid.uvScale[0];
  const double sy = double(m_solid.atlas[3]) * m_solid.uvScale[1];
  float rows[2][3];
  float offsets[2];
  if (m_solid.projection == projectionCube) {
    // The cube layout has four columns and three rows. A coordinate from −1 to 1 times 1/8 covers
    // a quarter of the width, times 1/6 a third of the height. For a face towards −y, u = x/8 +
    // 0.375 runs from 0.25 to 0.5 and v = 1/6 − z/6 from 0 to 1/3: second column, first row.
    const float t = 0.70710677f;
    const float eighth = 0.125f, sixth = 0.16666667f;
    auto set = [&](float ux, float uy, float uz, float ou, float vx, float vy, float vz, float ov) {
      rows[0][0] = ux, rows[0][1] = uy, rows[0][2] = uz, offsets[0] = ou;
      rows[1][0] = vx, rows[1][1] = vy, rows[1][2] = vz, offsets[1] = ov;
    };
    if (faceNormal.y < -t) {
      set(eighth, 0, 0, 0.375f, 0, 0, -sixth, sixth);
    } else if (faceNormal.y > t) {
      set(eighth, 0, 0, 0.375f, 0, 0, -sixth, 0.8333334f);
    } else if (faceNormal.z < -t) {
      set(eighth, 0, 0, 0.375f, 0, sixth, 0, 0.5f);
    } else if (faceNormal.z > t) {
      set(-eighth, 0, 0, 0.875f, 0, sixth, 0, 0.5f);
    } else if (faceNormal.x >= -t) {
      set(0, 0, eighth, 0.625f, 0, sixth, 0, 0.5f);
    } else {
      set(0, 0, -eighth, 0.125f, 0, sixth, 0, 0.5f);
    }
  } else {
    // A basis whose third axis runs along D = −N: columns turned by the
    // elevation, then by the heading of D.
    const double dx = -faceNormal.x, dy = -faceNormal.y, dz = -faceNormal.z;
    double b[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // b[row][column]
    auto turn = [&](int p, int q, double c, double d) {
      for (int r = 0; r < 3; ++r) {
        const double bp = b[r][p], bq = b[r][q];
        b[r][p] = float(c * bp - d * bq);
        b[r][q] = float(d * bp + c * bq);
      }
    };
    // l is the horizontal length of D and h its full length, so l/h and dy/h are the cosine and
    // sine of the elevation. The tests skip a turn whose divisor is about zero: a face towards −y
    // has l = 0, gets the first turn alone and ends with u = x and v = −z.
    const double l = std::sqrt(dx * dx + dz * dz), h = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (h > 1e-10) {
      turn(1, 2, l / h, -dy / h);
    }
    if (l > 1e-10) {
      turn(0, 2, dz / l, -dx / l);
    }
    // The range starts at ±0.5 and can only grow, so the division for s below never meets zero,
    // and a small face keeps its size in the texture instead of being blown up to fill it.
    float umin = -0.5f, umax = 0.5f, vmin = -0.5f, vmax = 0.5f;
    for (unsigned i = 0; i < n; ++i) {
      const PolyVector& p = corners[i];
      const float u = float(b[0][0]) * p.x + float(b[0][1]) * p.y + float(b[0][2]) * p.z;
      const float v = float(b[1][0]) * p.x + float(b[1][1]) * p.y + float(b[1][2]) * p.z;
      umin = std::min(umin, u), umax = std::max(umax, u);
      vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    }
    // Dividing both axes by the larger extent keeps the proportions of the face. A hexahedron face
    // spans −1 to 1 both ways, so s is 0.5.
    const float s = 1.0f / std::max(umax - umin, vmax - vmin);
    for (int k = 0; k < 3; ++k) {
      rows[0][k] = float(b[0][k]) * s;
      rows[1][k] = float(b[1][k]) * s;
    }
    offsets[0] = 0.5f - (umax + umin) * s;
    offsets[1] = 0.5f - (vmax + vmin) * s;
  }
  for (int k = 0; k < 3; ++k) {
    m_uvRows[0][k] = float(rows[0][k] * sx);
    m_uvRows[1][k] = float(rows[1][k] * sy);
  }
  // atlas[0] and atlas[1] place the origin of the area, atlas[2] and atlas[3] its size. With an
  // area starting at 0.5 and 0.25 wide and a scale of 1, u = 0.4 lands at 0.6.
  m_uvOffsets[0] = float(m_solid.atlas[0] + offsets[0] * sx);
  m_uvOffsets[1] = float(m_solid.atlas[1] + offsets[1] * sy);
}

S2DVector S3DPolyhedronMeshController::Project(const PolyVector& p) const {
  // Expects a point before zoom, rotation and offset, so the texture moves with the solid when it
  // is placed or stretched.
  return {m_uvRows[0][0] * p.x + m_uvRows[0][1] * p.y + m_uvRows[0][2] * p.z + m_uvOffsets[0],
          m_uvRows[1][0] * p.x + m_uvRows[1][1] * p.y + m_uvRows[1][2] * p.z + m_uvOffsets[1]};
}

void S3DPolyhedronMeshController::Emit(S3DVertexPosition& position, S3DVertexPosition& normal, const PolyVector& p,
                                       const PolyVector& n) const {
  const S3DFloatMatrix& m = m_build;
  position = {m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m_offset.x,
              m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m_offset.y,
              m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m_offset.z, 0.0f};
  // Negating the normal belongs together with the reversed index order in BuildBevelRing and
  // BuildPolygonFace; changing one without the other would light the inner side wrongly. The
  // offset is left out below because a normal is a direction.
  const PolyVector turned = m_solid.backFace ? PolyNegated(n) : n;
  normal = {m.m11 * turned.x + m.m12 * turned.y + m.m13 * turned.z,
            m.m21 * turned.x + m.m22 * turned.y + m.m23 * turned.z,
            m.m31 * turned.x + m.m32 * turned.y + m.m33 * turned.z, 0.0f};
}

int S3DPolyhedronMeshController::BuildBevelRing(S3DVertexBufferInterface* buffer, unsigned n, PolyVector* corners,
                                                const PolyVector* normals, float edgeFactor, const PolyVector& centre,
                                                const PolyVector& faceNormal) {
  const float size = float(m_solid.bevelSize);
  // For a hexahedron with size 0.1 and depth factor 1 the depth is 0.1 × 0.7071 = 0.0707 when flat
  // and 0.0471 when curved.
  const float depth =
      size * (m_solid.bevel == bevelCurved ? 0.66667f : 1.0f) * float(m_solid.bevelDepth) * edgeFactor;
  PolyVector outer[kMaxCorners];
  for (unsigned i = 0; i < n; ++i) {
    // The outer rim sinks along the corner normal while the corner itself slides towards the
    // centre by size. The outer point has to be taken first, because the next line overwrites
    // corners, which the caller then uses as the outline of the reduced face.
    outer[i] = PolySub(corners[i], PolyScale(normals[i], depth));
    corners[i] = PolySub(corners[i], PolyScale(PolyUnit(PolySub(corners[i], centre)), size));
  }
  // A cut-off bevel keeps the reduced corners but adds no ring, which leaves open gaps between the
  // faces.
  if (m_solid.bevel == bevelCutOff) {
    return 0;
  }
  S3DVertexBufferInterface::PrimitiveBuffer out;
  if (buffer->AllocatePrimitiveBuffer(out, primitiveTriangle, 6 * n, 2 * n) != 0) {
    return 1;
  }
  // The first n vertices are the outer rim, the next n the inner one. A curved bevel gives the
  // inner rim the face normal, so the shading runs smoothly from the corner direction into the
  // face; a flat one uses the corner normal on both rims.
  for (unsigned i = 0; i < n; ++i) {
    Emit(out.pvVertex[i], out.pvNormal[i], outer[i], normals[i]);
    Emit(out.pvVertex[n + i], out.pvNormal[n + i], corners[i], m_solid.bevel == bevelCurved ? faceNormal : normals[i]);
    out.pvUVMap[i] = Project(outer[i]);
    out.pvUVMap[n + i] = Project(corners[i]);
    out.pColor[i] = out.pColor[n + i] = {kPolyWhite, 0};
    const uint32_t j = (i + 1) % n;
    uint32_t* x = out.pIndexedList + 6 * i;
    if (m_solid.backFace) {
      x[0] = i, x[1] = n + j, x[2] = n + i, x[3] = i, x[4] = j, x[5] = n + j;
    } else {
      x[0] = i, x[1] = n + i, x[2] = n + j, x[3] = i, x[4] = n + j, x[5] = j;
    }
  }
  return buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, out, 6 * n, 2 * n);
}

int S3DPolyhedronMeshController::BuildPolygonFace(S3DVertexBufferInterface* buffer, unsigned n, PolyVector* corners,
                                                  const PolyVector* normals, const PolyVector& faceNormal, float edgeFactor) {
  // An outline that is no polygon, or is too large for the fixed arrays, is skipped and reported
  // as success, so the remaining faces are still built.
  if (n < 3 || n > kMaxCorners) {
    return 0;
  }
  PolyVector centre{0.0f, 0.0f, 0.0f};
  for (unsigned i = 0; i < n; ++i) {
    centre = PolyAdd(centre, corners[i]);
  }
  centre = PolyScale(centre, 1.0f / float(n));
  // The projection is fitted to the original outline before the bevel moves the corners. Ring and
  // face then share one mapping, and the texture continues across the bevel.
  PrepareProjection(n, corners, faceNormal);
  if (m_solid.bevel != bevelNo && BuildBevelRing(buffer, n, corners, normals, edgeFactor, centre, faceNormal) != 0) {
    return 1;
  }
  // The clamp turns zero or a negative count into 1, which protects the division by d and the
  // unsigned counts below, and the upper limit bounds the size of the buffer.
  const uint32_t d = uint32_t(std::clamp(m_solid.swellDivisions, 1, SSystem::kMaxPolyhedronSwellDivisions));
  // d rings of n vertices plus the middle one; d − 1 bands of 2n triangles plus a closing fan of
  // n. With n = 4 and d = 3 that is 13 vertices and 60 indices, or 16 + 4 triangles.
  const uint32_t vertices = d * n + 1, indices = ((d - 1) * 6 + 3) * n;
  S3DVertexBufferInterface::PrimitiveBuffer out;
  if (buffer->AllocatePrimitiveBuffer(out, primitiveTriangle, indices, vertices) != 0) {
    return 1;
  }
  const float swelling = float(m_solid.swelling);
  for (uint32_t i = 0; i < n; ++i) {
    const PolyVector radial = PolySub(corners[i], centre), direction = PolyUnit(radial);
    for (uint32_t k = 0; k < d; ++k) {
      // t is 0 at the outline and approaches 1 at the centre, which is added separately. The lift
      // follows half a cosine wave: none at the outline, so the edges stay joined, half the
      // swelling midway and all of it in the middle. A negative swelling dents the face.
      const double t = double(k) / d;
      const PolyVector base = PolyAdd(centre, PolyScale(radial, float(1.0 - t)));
      const PolyVector lifted = PolyAdd(base, PolyScale(faceNormal, swelling * float(0.5 - 0.5 * std::cos(kPolyPi * t))));
      // The normal leans outwards most at t = 0.5 and not at all at the outline, where it equals
      // the face normal and so agrees with the inner rim of a curved bevel.
      const PolyVector normal = PolyUnit(PolyAdd(faceNormal, PolyScale(direction, 0.5f * swelling * float(std::sin(kPolyPi * t)))));
      const uint32_t v = k * n + i;
      Emit(out.pvVertex[v], out.pvNormal[v], lifted, normal);
      // The unlifted point is projected, so swelling a face does not shift its texture.
      out.pvUVMap[v] = Project(base);
      out.pColor[v] = {kPolyWhite, 0};
    }
  }
  const uint32_t middle = d * n;
  Emit(out.pvVertex[middle], out.pvNormal[middle], PolyAdd(centre, PolyScale(faceNormal, swelling)), faceNormal);
  out.pvUVMap[middle] = Project(centre);
  out.pColor[middle] = {kPolyWhite, 0};
  uint32_t* x = out.pIndexedList;
  // Joins ring k to ring k + 1 with two triangles per side. With d = 1 there are no bands, and the
  // fan below spans the whole face from the outline.
  for (uint32_t k = 0; k + 1 < d; ++k) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t j = (i + 1) % n, a = k * n, b = (k + 1) * n;
      if (m_solid.backFace) {
        *x++ = a + i, *x++ = b + j, *x++ = b + i, *x++ = a + i, *x++ = a + j, *x++ = b + j;
      } else {
        *x++ = a + i, *x++ = b + i, *x++ = b + j, *x++ = a + i, *x++ = b + j, *x++ = a + j;
      }
    }
  }
  const uint32_t inner = (d - 1) * n;
  // Counting from 1 lets i − 1 and i % n name neighbouring corners: with n = 4 the last triangle
  // joins corners 3 and 0 to the middle vertex.
  for (uint32_t i = 1; i <= n; ++i) {
    if (m_solid.backFace) {
      *x++ = inner + i - 1, *x++ = inner + (i % n), *x++ = middle;
    } else {
      *x++ = inner + i - 1, *x++ = middle, *x++ = inner + (i % n);
    }
  }
  return buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, out, indices, vertices);
}

}  // namespace ZorvikGL
