// ZorvikGL::S4DMatrix: the engine's single-precision 4 × 4 matrix, row
// after row. It acts on column vectors like every matrix of the engine: a
// point p goes to M·p, A × B applies B first, and as a transform it holds
// the rotation and scale in its upper-left 3 × 3 part and the translation
// in m14, m24, m34 over a last row (0, 0, 0, 1). OpenGL takes it transposed
// (glUniformMatrix4fv with GL_TRUE).
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct S3DFloatMatrix;
struct S3DFloatVector;

// Sixteen floats and nothing else: copied as 64 bytes.
struct ZORVIK_API S4DMatrix {
  float m11, m12, m13, m14;
  float m21, m22, m23, m24;
  float m31, m32, m33, m34;
  float m41, m42, m43, m44;

  // Element (row, column), both 0 to 3.
  float& At(int row, int column) { return (&m11)[row * 4 + column]; }
  float At(int row, int column) const { return (&m11)[row * 4 + column]; }

  // this = this × m, returned.
  S4DMatrix& Multiply(const S4DMatrix& m);
  // this × m, computed on a copy: the result may be stored over either.
  S4DMatrix operator*(const S4DMatrix& m) const;
  // this = the inverse of source (not this matrix) by cofactors; all zeros
  // when the reciprocal of the determinant is infinite.
  S4DMatrix& Inverse(const S4DMatrix& source);
  // this = rows (m11, m12, m13, t.x), (m21, m22, m23, t.y),
  // (m31, m32, m33, t.z), (0, 0, 0, 1) of rotation and translation.
  S4DMatrix& SetTransform(const S3DFloatMatrix& rotation, const S3DFloatVector& translation);
  // Whether any element compares unequal (a NaN element always does).
  bool IsDifferent(const S4DMatrix& other) const;
};

static_assert(sizeof(S4DMatrix) == 64, "scripts hold the matrix as 64 bytes");

}  // namespace ZorvikGL
