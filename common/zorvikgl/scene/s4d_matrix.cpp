// The 4 × 4 matrix's arithmetic, in single precision.
#include "common/zorvikgl/scene/s4d_matrix.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace ZorvikGL {
namespace {

// The determinant of the 3 × 3 minor of s without row r and column c.
float MatrixMinor(const S4DMatrix& s, int r, int c) {
  // The kept indices stay in ascending order, so the minor needs no sign of its own: r = 1 gives
  // rows 0, 2, 3.
  int rows[3], columns[3];
  for (int i = 0, n = 0; i < 4; ++i) {
    if (i != r) {
      rows[n++] = i;
    }
  }
  for (int i = 0, n = 0; i < 4; ++i) {
    if (i != c) {
      columns[n++] = i;
    }
  }
  auto e = [&](int i, int j) { return s.At(rows[i], columns[j]); };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// The sign alternates like a chessboard: element (0, 1) has an odd index sum and is negated, (1,
// 1) is not.
float MatrixCofactor(const S4DMatrix& s, int r, int c) {
  const float minor = MatrixMinor(s, r, c);
  return ((r + c) & 1) != 0 ? -minor : minor;
}

}  // namespace

S4DMatrix& S4DMatrix::Multiply(const S4DMatrix& m) {
  for (int r = 0; r < 4; ++r) {
    // The row is read in full before its elements are overwritten. m is read while this matrix
    // changes, so m must be another object; operator* meets this by multiplying into a copy.
    const float a = At(r, 0), b = At(r, 1), c = At(r, 2), d = At(r, 3);
    for (int k = 0; k < 4; ++k) {
      At(r, k) = ((a * m.At(0, k) + b * m.At(1, k)) + c * m.At(2, k)) + d * m.At(3, k);
    }
  }
  return *this;
}

S4DMatrix S4DMatrix::operator*(const S4DMatrix& m) const {
  S4DMatrix product = *this;
  return product.Multiply(m);
}

S4DMatrix& S4DMatrix::Inverse(const S4DMatrix& s) {
  float cofactors[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      cofactors[r][c] = MatrixCofactor(s, r, c);
    }
  }
  // Expansion along the first row; the cofactors already carry their signs, so the terms are
  // simply added.
  const float det = s.m11 * cofactors[0][0] + s.m12 * cofactors[0][1] + s.m13 * cofactors[0][2] +
                    s.m14 * cofactors[0][3];
  float q = float(1.0 / double(det));
  // A zero determinant gives an infinite reciprocal, and q = 0 then clears the result instead of
  // spreading infinities and NaNs.
  if (std::isinf(q)) {
    q = 0.0f;
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The swapped indices transpose the cofactors, as the inverse requires: element (0, 1) comes
      // from cofactor (1, 0).
      At(i, j) = cofactors[j][i] * q;
    }
  }
  return *this;
}

S4DMatrix& S4DMatrix::SetTransform(const S3DFloatMatrix& r, const S3DFloatVector& t) {
  *this = {r.m11, r.m12, r.m13, t.x, r.m21, r.m22, r.m23, t.y, r.m31, r.m32, r.m33, t.z, 0, 0, 0, 1};
  return *this;
}

bool S4DMatrix::IsDifferent(const S4DMatrix& other) const {
  for (int i = 0; i < 16; ++i) {
    // Compares values and not bits, so 0 and -0 count as equal.
    if (!((&m11)[i] == (&other.m11)[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace ZorvikGL
