#include "common/zorvikgl/render3d/s3d_matrix.h"

#include <cmath>

namespace ZorvikGL {

S3DMatrix& S3DMatrix::Inverse(const S3DMatrix& source) {
  const double(&s)[3][3] = source.m;
  double adjugate[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The cofactor of (c, r), by the cyclic rows and columns after them.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      adjugate[r][c] = s[r1][c1] * s[r2][c2] - s[r1][c2] * s[r2][c1];
    }
  }
  const double det = s[0][0] * adjugate[0][0] + s[0][1] * adjugate[1][0] + s[0][2] * adjugate[2][0];
  double q = 1.0 / det;
  if (!std::isfinite(q)) {
    q = 0.0;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      m[r][c] = adjugate[r][c] * q;
    }
  }
  return *this;
}

}  // namespace ZorvikGL
