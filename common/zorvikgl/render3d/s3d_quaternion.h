// ZorvikGL::S3DQuaternion: a rotation as a unit quaternion in double
// precision, q0 the scalar part and q1, q2, q3 the parts along x, y, z.
// It stands for the matrix m11 = 1 − 2(q2² + q3²), m12 = 2(q1q2 − q0q3),
// m13 = 2(q1q3 + q0q2), m21 = 2(q1q2 + q0q3), m22 = 1 − 2(q1² + q3²),
// m23 = 2(q2q3 − q0q1), m31 = 2(q1q3 − q0q2), m32 = 2(q2q3 + q0q1),
// m33 = 1 − 2(q1² + q2²) (column vectors, see S3DMatrix).
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct S3DMatrix;

struct ZORVIK_API S3DQuaternion {
  double q0, q1, q2, q3;

  // this = the unit quaternion of the rotation matrix m (q0 ≥ 0).
  void FromMatrix(const S3DMatrix& m);
  // out = the rotation matrix this unit quaternion stands for.
  S3DMatrix& ToMatrix(S3DMatrix& out) const;
  // In place to unit length; nothing changes below a length of 1e-10.
  void Normalize();
  // Spherical interpolation from a (t = 0) to b (t = 1) along the shorter
  // arc, linear when they are nearly parallel; normalised.
  static S3DQuaternion Slerp(const S3DQuaternion& a, S3DQuaternion b, double t);
  // The Hamilton product a ⊗ b (b's rotation first).
  static S3DQuaternion Product(const S3DQuaternion& a, const S3DQuaternion& b);
};
static_assert(sizeof(S3DQuaternion) == 32, "records hold a quaternion as four doubles");

}  // namespace ZorvikGL
