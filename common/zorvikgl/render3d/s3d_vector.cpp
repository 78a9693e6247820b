/*
 * Does the basic arithmetic on double-precision vectors. Operations with an out parameter compute
 * all three components before assigning, so out may be one of the operands. Normalize works in
 * place through Length: (3, 0, 4) has length 5 and becomes about (0.6, 0, 0.8).
 */
#include "common/zorvikgl/render3d/s3d_vector.h"

#include <cmath>

namespace ZorvikGL {

S3DVector& S3DVector::Add(S3DVector& out, const S3DVector& v) const {
  out = {x + v.x, y + v.y, z + v.z};
  return out;
}

S3DVector& S3DVector::Subtract(S3DVector& out, const S3DVector& v) const {
  out = {x - v.x, y - v.y, z - v.z};
  return out;
}

S3DVector& S3DVector::Negate(S3DVector& out) const {
  out = {-x, -y, -z};
  return out;
}

S3DVector& S3DVector::Multiply(double s, S3DVector& out) const {
  out = {x * s, y * s, z * s};
  return out;
}

S3DVector& S3DVector::CrossProduct(S3DVector& out, const S3DVector& v) const {
  out = {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  return out;
}

double S3DVector::Length() const { return std::sqrt((x * x + y * y) + z * z); }

S3DVector& S3DVector::Normalize() {
  const double length = Length();
  if (length > 0.0) {
    const double f = 1.0 / length;
    x *= f;
    y *= f;
    z *= f;
  }
  return *this;
}

}  // namespace ZorvikGL
