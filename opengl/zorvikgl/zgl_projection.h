// The projection builders of the OpenGL views and the fixed-function path,
// and the double-precision matrix product. Matrices are row-major: element
// (row, column). A 2-D affine map A is six floats A0 … A5 taking (x, y) to
// (A0·x + A2·y + A4, A1·x + A3·y + A5); null means none.
#pragma once

#include "common/zorvikgl/scene/s4d_matrix.h"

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
