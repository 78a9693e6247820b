// ZorvikGL::S4DMatrix: the engine's single-precision 4 × 4 matrix, row
// after row, in the row-vector convention (v × A × B applies A first).
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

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
  // Whether any element compares unequal (a NaN element always does).
  bool IsDifferent(const S4DMatrix& other) const;
};

static_assert(sizeof(S4DMatrix) == 64, "scripts hold the matrix as 64 bytes");

}  // namespace ZorvikGL
