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
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DStandardMeshController {
 public:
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

 private:
  Surface m_surface;
};

}  // namespace ZorvikGL
