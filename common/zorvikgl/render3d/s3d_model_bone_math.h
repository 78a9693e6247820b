// Small value-returning vector and matrix helpers that the bone physics
// and the inverse kinematics share (matrices act on column vectors).
#pragma once

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL::BoneMath {

inline S3DVector Scaled(const S3DVector& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
inline S3DVector Sum(const S3DVector& a, const S3DVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline S3DVector Difference(const S3DVector& a, const S3DVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline S3DVector Applied(const S3DMatrix& m, const S3DVector& v) {
  S3DVector out;
  return m.TransformVector(out, v);
}
inline S3DMatrix Product(const S3DMatrix& a, const S3DMatrix& b) {
  S3DMatrix out;
  return a.Multiply(out, b);
}
inline S3DMatrix InverseOf(const S3DMatrix& m) {
  S3DMatrix out;
  return out.Inverse(m);
}
// v / |v|, or fallback when v has no length.
inline S3DVector UnitOr(const S3DVector& v, const S3DVector& fallback) {
  const double length = v.Length();
  return length > 0.0 ? Scaled(v, 1.0 / length) : fallback;
}
inline S3DVector Unit(const S3DVector& v) { return UnitOr(v, v); }
inline S3DMatrix RotationBetween(const S3DVector& from, const S3DVector& to) {
  S3DMatrix rotation;
  rotation.SetRotationBetween(from, to);
  return rotation;
}
inline S3DQuaternion QuaternionOf(const S3DMatrix& m) {
  S3DQuaternion q;
  q.FromMatrix(m);
  return q;
}
inline S3DMatrix MatrixOf(const S3DQuaternion& q) {
  S3DMatrix m;
  return q.ToMatrix(m);
}

}  // namespace ZorvikGL::BoneMath
