// ZorvikGL::S3DMatrix: a 3 × 3 rotation-and-scale matrix in double
// precision, row after row.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API S3DMatrix {
  double m[3][3];

  // this = the inverse of source by the adjugate over the determinant; all
  // zeros when the determinant's reciprocal is not finite.
  S3DMatrix& Inverse(const S3DMatrix& source);
};

}  // namespace ZorvikGL
