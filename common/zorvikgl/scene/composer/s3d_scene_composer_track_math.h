// The blends of keyframe tracks: element-wise linear blends of matrices and
// vectors, the cubic Bezier point of a segment in double precision, the
// spherical blend of unit quaternions and the rotation matrix of a stored
// quaternion, each as the tracks define them.
#pragma once

#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL::S3DComposerTrack {

// (1 − s)·a + s·b element by element.
inline S3DMatrix Blend(const S3DMatrix& a, const S3DMatrix& b, double s) {
  S3DMatrix out;
  const double* x = &a.m11;
  const double* y = &b.m11;
  double* z = &out.m11;
  for (int i = 0; i < 9; ++i) {
    z[i] = (1.0 - s) * x[i] + s * y[i];
  }
  return out;
}

inline S3DVector Blend(const S3DVector& a, const S3DVector& b, double s) {
  return {(1.0 - s) * a.x + s * b.x, (1.0 - s) * a.y + s * b.y, (1.0 - s) * a.z + s * b.z};
}

inline double Blend(double a, double b, double s) { return (1.0 - s) * a + s * b; }

// P0(1−s)³ + 3P1·s(1−s)² + 3P2·s²(1−s) + P3·s³.
inline S3DVector BezierPoint(const S3DVector& p0, const S3DVector& p1, const S3DVector& p2, const S3DVector& p3,
                             double s) {
  const double u = 1.0 - s;
  const double w0 = u * u * u, w1 = 3.0 * s * u * u, w2 = 3.0 * s * s * u, w3 = s * s * s;
  return {p0.x * w0 + p1.x * w1 + p2.x * w2 + p3.x * w3, p0.y * w0 + p1.y * w1 + p2.y * w2 + p3.y * w3,
          p0.z * w0 + p1.z * w1 + p2.z * w2 + p3.z * w3};
}

inline S3DVector Midpoint(const S3DVector& a, const S3DVector& b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

// q divided by its length when that is at least 1e-10.
inline S3DQuaternion NormalizedOrAsIs(S3DQuaternion q) {
  const double length = std::sqrt(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3);
  if (length >= 1e-10) {
    q = {q.q0 / length, q.q1 / length, q.q2 / length, q.q3 / length};
  }
  return q;
}

// The component-wise blend of a and b, normalised.
inline S3DQuaternion NormalizedBlend(const S3DQuaternion& a, const S3DQuaternion& b, double t) {
  return NormalizedOrAsIs({(1.0 - t) * a.q0 + t * b.q0, (1.0 - t) * a.q1 + t * b.q1, (1.0 - t) * a.q2 + t * b.q2,
                           (1.0 - t) * a.q3 + t * b.q3});
}

// a itself when a·b squared is at least 0.9999999999; else the arc blend
// with the sign of a·b on a's weight, normalised.
inline S3DQuaternion Slerp(const S3DQuaternion& a, const S3DQuaternion& b, double t) {
  const double d = a.q0 * b.q0 + a.q1 * b.q1 + a.q2 * b.q2 + a.q3 * b.q3;
  if (d * d >= 0.9999999999) {
    return a;
  }
  const double theta = std::acos(std::fabs(d));
  const double sine = std::sin(theta);
  const double wa = (d < 0.0 ? -1.0 : 1.0) * std::sin((1.0 - t) * theta) / sine;
  const double wb = std::sin(t * theta) / sine;
  return NormalizedOrAsIs({wa * a.q0 + wb * b.q0, wa * a.q1 + wb * b.q1, wa * a.q2 + wb * b.q2, wa * a.q3 + wb * b.q3});
}

// The diagonal as sums of squares (so a quaternion that is not of unit
// length scales the matrix), the off-diagonal elements 2(q1q2 − q0q3) …
inline S3DMatrix MatrixOf(const S3DQuaternion& q) {
  const double a = q.q0, b = q.q1, c = q.q2, d = q.q3;
  return {a * a + b * b - c * c - d * d, 2.0 * (b * c - a * d),         2.0 * (b * d + a * c),
          2.0 * (b * c + a * d),         a * a - b * b + c * c - d * d, 2.0 * (c * d - a * b),
          2.0 * (b * d - a * c),         2.0 * (c * d + a * b),         a * a - b * b - c * c + d * d};
}

inline S3DQuaternion QuaternionOf(const S3DMatrix& m) {
  S3DQuaternion q;
  q.FromMatrix(m);
  return q;
}

}  // namespace ZorvikGL::S3DComposerTrack
