// Component-wise arithmetic on S3DFloatVector for the geometry code (sums,
// differences and products in single precision, the cross product of the
// vector type itself).
#pragma once

#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace ZorvikGL::s3d_float_ops {

inline S3DFloatVector Plus(const S3DFloatVector& a, const S3DFloatVector& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline S3DFloatVector Minus(const S3DFloatVector& a, const S3DFloatVector& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline S3DFloatVector Times(const S3DFloatVector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline S3DFloatVector Cross(const S3DFloatVector& a, const S3DFloatVector& b) {
  S3DFloatVector out;
  return a.CrossProduct(out, b);
}
inline S3DFloatVector FromArray(const float* a) { return {a[0], a[1], a[2]}; }
// x, y and z of any point record (a vertex position's w dropped).
template <class Point>
S3DFloatVector XYZ(const Point& p) {
  return {p.x, p.y, p.z};
}

}  // namespace ZorvikGL::s3d_float_ops
