// ZorvikGL::S3DStandardMeshController: the generator of tag
// "simple_mesh_builder". It appends one parametric surface (plane,
// cylinder, sphere, torus or paraboloid) to a vertex buffer: a grid of
// (horizontal divisions + 1) × (vertical divisions + 1) vertices over an
// angular range around the vertical axis (columns) and along it (rows),
// texture coordinates spread evenly over the grid inside the atlas
// rectangle, one colour multiplier and adder, and a per-vertex alpha
// blended from five alphas (centre, top, bottom, left, right) under a
// master alpha.
//
// The surface is built in a local frame, turned by the rotation (not
// renormalising normals) and moved by the position. Divisions are kept
// between 1 and the limits header's cap per direction; a grid past the
// generated-vertex cap builds nothing.
//
// "uv_atlas" names an image asset of the item's document; its atlas
// rectangle is looked up when the name changes.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DStandardMeshController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DStandardMeshController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowShapeType = 0, rowBackFace, rowPosition, rowRotation, rowZoom, rowRadius, rowHorzDiv, rowVertDiv,
    rowStartLatitude, rowRangeLatitude, rowStartLongitude, rowRangeLongitude, rowUVAtlas, rowUVScale, rowUVOffset,
    rowColorMul, rowColorAdd, rowAlphaMaster, rowAlphaCenter, rowAlphaTop, rowAlphaBottom, rowAlphaLeft,
    rowAlphaRight
  };
  enum ShapeType : int32_t { shapePlane = 0, shapeCylinder, shapeSphere, shapeTorus, shapeParabola };
  static const char16_t* const kShapeNames[5];

  // What the build reads; the defaults are those of a new controller.
  struct Surface {
    int32_t shape = shapeSphere;
    bool backFace = false;
    S3DVector position{0.0, 0.0, 0.0};
    S3DMatrix rotation{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    S3DVector zoom{1.0, 1.0, 1.0};
    double radius = 1.0;
    int32_t horzDivisions = 16;
    int32_t vertDivisions = 16;
    double startLatitude = 0.0;  // around the vertical axis, degrees
    double rangeLatitude = 360.0;
    double startLongitude = 0.0;  // along it, degrees
    double rangeLongitude = 180.0;
    int32_t atlas[4] = {0, 0, 1, 1};  // x, y, w, h
    double uvScale[2] = {1.0, 1.0};
    double uvOffset[2] = {0.0, 0.0};
    uint32_t colorMul = 0xFFFFFFFF;
    uint32_t colorAdd = 0;
    double alphaMaster = 1.0;
    double alphaCenter = 1.0;
    double alphaTop = 1.0;
    double alphaBottom = 1.0;
    double alphaLeft = 1.0;
    double alphaRight = 1.0;
  };

  S3DStandardMeshController();
  ~S3DStandardMeshController() override;
  // The creation function of the "simple_mesh_builder" tag.
  static VKLObject* CreateObject();

  const Surface& GetSurface() const { return m_surface; }
  Surface& GetSurface() { return m_surface; }

  // Stores the divisions, a value of 0 or less as 1 and one past the cap
  // as the cap.
  void SetDivisions(int32_t horizontal, int32_t vertical);
  // Selects the shape of that name (exact match); false, and nothing
  // changed, for another text.
  bool SetShapeName(const char16_t* name);

  // Appends the surface to buffer as one indexed triangle list without a
  // material: 0; 1 when nothing was built (no buffer, divisions below 1,
  // a grid past the cap, or the buffer refused it).
  int Build(S3DVertexBufferInterface* buffer) const;

  // The vertex alpha of row i of rows and column j of columns.
  static uint8_t BlendAlpha(const Surface& surface, int32_t i, int32_t rows, int32_t j, int32_t columns);

  // The atlas rectangle of the image asset name of the document of
  // controller's item into rect: (0, 0, 1, 1) for an empty name or an image
  // without one; unchanged when the item, its document or the asset is
  // missing.
  static void LookUpAtlas(S3DSceneComposer::Controller* controller, const SSystem::SString& name, int32_t* rect);
  // Two doubles through the binary parameter protocol: size 0 asks for
  // the size (16), 16 copies, another size answers 0.
  static uint32_t GetPairParameter(const double* pair, void* buffer, uint32_t bytes);
  static uint32_t SetPairParameter(double* pair, const void* data, uint32_t bytes);
  // Packed colours (blue in the lowest byte) and the colour parameter's
  // red, green and blue from 0 to 255; the top byte of keep stays.
  static S3DVector ColorToVector(uint32_t packed);
  static uint32_t ColorFromVector(const S3DVector& color, uint32_t keep);

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // "uv_scale" and "uv_offset" as two doubles: size 0 asks for the size
  // (16), 16 copies, another size answers 0.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  // The shape names, and the document's image assets for "uv_atlas".
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- generator
  // Build on the first buffer.
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  Surface m_surface;
  SSystem::SString m_strAtlas;
};

}  // namespace ZorvikGL
