// ZorvikGL::S3DPolyhedronMeshController: the generator of tag
// "polyhedron". It appends one flat polygon (triangle, square, pentagon,
// hexagon, star) or one polyhedron (the five regular solids, a sphere of
// the icosahedron refined once and two truncated spheres) to a vertex
// buffer, one triangle list per face (two when bevelled). Every face can be
// bevelled at its edges and swollen into a dome of rings; its texture
// coordinates come from a projection onto the face or from a fixed
// cube-cross layout, mapped into the atlas rectangle.
//
// Shapes are built in a local frame and mapped by M = rotation × zoom and
// the position (normals by M alone, not renormalised); flat shapes lie in
// y = 0 and face −y. The swelling rings are kept between 1 and the limits
// header's cap. "uv_atlas" names an image asset of the item's document
// whose atlas rectangle is looked up when the name changes and when
// references are resolved.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DPolyhedronMeshController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DPolyhedronMeshController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowShapeType = 0, rowUVProjection, rowBackFace, rowPosition, rowRotation, rowZoom, rowUVAtlas, rowUVPosition,
    rowUVScale, rowBevelType, rowBevelSize, rowBevelDepth, rowSwelling, rowSwellDiv
  };
  enum ShapeType : int32_t {
    shapeTriangle = 0, shapeSquare, shapePentagon, shapeHexagon, shapeStar, shapeTetrahedron, shapeHexahedron,
    shapeOctahedron, shapeDodecahedron, shapeIcosahedron, shapeTruncatedIcosahedron, shapeIcosahedronX4,
    shapeTruncatedIcosahedronX4, shapeCount
  };
  enum Projection : int32_t { projectionOrthogonal = 0, projectionCube };
  enum Bevel : int32_t { bevelNo = 0, bevelFlat, bevelCurved, bevelCutOff };
  static const char16_t* const kShapeNames[shapeCount];
  static const char16_t* const kProjectionNames[2];
  static const char16_t* const kBevelNames[4];

  struct Solid {
    int32_t shape = shapeHexahedron;
    int32_t projection = projectionOrthogonal;
    bool backFace = false;
    S3DVector position{0.0, 0.0, 0.0};
    S3DMatrix rotation{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    S3DVector zoom{1.0, 1.0, 1.0};
    int32_t atlas[4] = {0, 0, 1, 1};  // x, y, w, h
    double uvPosition[2] = {0.0, 0.0};  // kept with the document, not read by the build
    double uvScale[2] = {1.0, 1.0};
    int32_t bevel = bevelNo;
    double bevelSize = 0.1;
    double bevelDepth = 1.0;
    double swelling = 0.0;
    int32_t swellDivisions = 1;
  };

  // The most corners one face has (the star).
  static constexpr unsigned kMaxCorners = 10;

  S3DPolyhedronMeshController();
  ~S3DPolyhedronMeshController() override;
  // The creation function of the "polyhedron" tag.
  static VKLObject* CreateObject();

  const Solid& GetSolid() const { return m_solid; }
  Solid& GetSolid() { return m_solid; }

  // Selects the value of that name in names (exact match) into value;
  // false, and nothing changed, for another text.
  static bool SelectName(const char16_t* const* names, int32_t count, const char16_t* text, int32_t& value);

  // Appends the shape's faces to buffer: 0; 1 without a buffer, 2 when the
  // buffer refused a face (the faces before it stay).
  int Build(S3DVertexBufferInterface* buffer);

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // "uv_position" and "uv_scale" as two doubles (16 bytes; 0 asks for the
  // size, another size answers 0).
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The base's, then the atlas again with bit 1 of flags.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, ItemSerializer* item,
                             uint32_t flags) override;

  // ---- generator: Build on the first buffer
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  // One face: n corners (changed by a bevel), their normals, the face
  // normal and the edge factor of the bevel depth.
  int BuildPolygonFace(S3DVertexBufferInterface* buffer, unsigned n, S3DFloatVector* corners,
                       const S3DFloatVector* normals, const S3DFloatVector& faceNormal, float edgeFactor);
  int BuildBevelRing(S3DVertexBufferInterface* buffer, unsigned n, S3DFloatVector* corners,
                     const S3DFloatVector* normals, float edgeFactor, const S3DFloatVector& centre,
                     const S3DFloatVector& faceNormal);
  // Sets the texture projection of a face of normal faceNormal.
  void PrepareProjection(unsigned n, const S3DFloatVector* corners, const S3DFloatVector& faceNormal);
  S2DVector Project(const S3DFloatVector& p) const;
  void Emit(S3DVertexPosition& position, S3DVertexPosition& normal, const S3DFloatVector& p,
            const S3DFloatVector& n) const;
  // Faces of a polyhedron given by corner indices; normals from the corners.
  int BuildSolid(S3DVertexBufferInterface* buffer, const S3DFloatVector* vertices, const uint8_t* faces,
                 unsigned faceCount, unsigned cornersPerFace, float edgeFactor);
  int BuildFlat(S3DVertexBufferInterface* buffer, unsigned n, const S3DFloatVector* corners, float edgeFactor);
  int BuildIcosahedron(S3DVertexBufferInterface* buffer);
  int BuildRefined(S3DVertexBufferInterface* buffer, int refinements);
  int BuildTruncated(S3DVertexBufferInterface* buffer, int refinements);
  void PrepareSphere(int refinements, bool truncation);

  Solid m_solid;
  SSystem::SString m_strAtlas;
  // Per build and per face.
  S3DFloatMatrix m_build{};
  S3DFloatVector m_offset{};
  float m_uvRows[2][3] = {};
  float m_uvOffsets[2] = {};
  // The cached work sphere and its truncation cells.
  S3DMeshShaper::GeodesicSphere m_sphere;
  S3DMeshShaper::GeodesicCells m_cells;
  int m_nSphereRefinements = -1;
  bool m_bTruncationBuilt = false;
};

}  // namespace ZorvikGL
