// ZorvikGL::S3DFloatQuaternion: the single-precision twin of S3DQuaternion
// (q0 the scalar part), as orientations in records and scripts hold it.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct S3DFloatMatrix;

struct ZORVIK_API S3DFloatQuaternion {
  float q0, q1, q2, q3;

  // this = the unit quaternion of the rotation matrix m's 3 × 3 part.
  void FromMatrix(const S3DFloatMatrix& m);
  // out's 3 × 3 part = the rotation matrix of this unit quaternion.
  S3DFloatMatrix& ToMatrix(S3DFloatMatrix& out) const;
  // len = √(((q0² + q1²) + q2²) + q3²) rounded to single precision; when it
  // is at least 1e-10 each component is multiplied by (float)(1/len).
  void Normalize();
};
static_assert(sizeof(S3DFloatQuaternion) == 16, "records hold a float quaternion as four floats");

}  // namespace ZorvikGL
