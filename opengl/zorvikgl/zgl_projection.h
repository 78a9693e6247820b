// The projection builders of the OpenGL views and the fixed-function path,
// and the double-precision matrix product. Matrices are row-major: element
// (row, column). A 2-D affine map A is six floats A0 … A5 taking (x, y) to
// (A0·x + A2·y + A4, A1·x + A3·y + A5); null means none.
#pragma once

#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

// The projection screen of the 3D renderers in target pixels: a view point
// (x, y, z) of the engine's view space (y down, z forward) lands on pixel
// (cx + d·x / z, cy + d·a·y / z), d the screen distance times the z scale
// and a the pixel aspect; with d 0 the view is orthographic, on
// (cx + s·x, cy + s·a·y). View z from near to far becomes depth -1 to 1,
// the same z the CPU renderer clips at.
struct ZGLScreenProjection {
  float cx = 0, cy = 0;
  float distance = 0;
  float scale = 1;
  float aspect = 1;
  double zNear = 1, zFar = 2;
};

// The projection of screen followed by pixelsToClip, the 2-D map of target
// pixels onto clip x (row 0) and y (row 1): (X, Y) → (r0·X + r1·Y + r2).
ZORVIK_API S4DMatrix zglScreenProjection(const ZGLScreenProjection& screen, const float pixelsToClip[2][3]);

}  // namespace ZorvikGL

extern "C" {

// Perspective of kind k (1: depth -1 to 1, 2: depth 0 to 1, other: w
// only) for a screen of width × height seen from distance at the centre
// (cx + ox, cy + oy), the viewport's left and top at (vl, vt). With an
// affine map (a layout turned by a quarter) the half sizes change places
// and the result is multiplied by the map.
ZORVIK_API void zglMakePerspectiveMatrix(int kind, const float* affine, float cx, float cy, float distance,
                                         float width, float height, float zNear, float zFar, float viewLeft,
                                         float viewTop, float offsetX, float offsetY, ZorvikGL::S4DMatrix* out);
// Orthographic projection of the box l..r, b..t, n..f (the y row negated
// when flip is set), through the affine map, then shifted by (sx, sy).
ZORVIK_API void zglMakeOrthoMatrix(bool flip, const float* affine, float left, float right, float bottom, float top,
                                   float zNear, float zFar, float shiftX, float shiftY, ZorvikGL::S4DMatrix* out);
// m = m × n for 4 × 4 matrices of doubles, in place.
ZORVIK_API void zglMultiplyMatrixDouble(double* m, const double* n);

}
