// ZorvikGL::S3DFloatVector: the single-precision point of vertex streams,
// instance records and Bezier point arrays (12 bytes, no constructor).
// Sums of squares are formed in single precision, their roots and
// reciprocals in double.
#pragma once

#include <cmath>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API S3DFloatVector {
  float x, y, z;

  // out = this × v (the cross product); out may be this or v.
  S3DFloatVector& CrossProduct(S3DFloatVector& out, const S3DFloatVector& v) const {
    out = {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    return out;
  }
  float DotProduct(const S3DFloatVector& v) const { return (x * v.x + y * v.y) + z * v.z; }
  // The double square root of the single-precision sum (x² + y²) + z².
  double Length() const { return std::sqrt(double((x * x + y * y) + z * z)); }
  // In place to unit length (by 1/length rounded to single precision);
  // unchanged when the length is not above 0.
  S3DFloatVector& Normalize();
  // out = the normalised copy of this (an unchanged copy when the length is
  // not above 0).
  S3DFloatVector& NormalizeTo(S3DFloatVector& out) const;
};
static_assert(sizeof(S3DFloatVector) == 12, "arrays hold a float vector as three floats");

}  // namespace ZorvikGL
