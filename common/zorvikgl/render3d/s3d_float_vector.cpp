/*
 * Scales a vector to unit length; the length is read before the target is written, because
 * Normalize passes the vector as its own target.
 */
#include "common/zorvikgl/render3d/s3d_float_vector.h"

#include <cmath>

namespace ZorvikGL {

S3DFloatVector& S3DFloatVector::Normalize() { return NormalizeTo(*this); }

S3DFloatVector& S3DFloatVector::NormalizeTo(S3DFloatVector& out) const {
  const double length = Length();
  out = *this;
  if (length > 0.0) {
    const float f = float(1.0 / length);
    out.x *= f;
    out.y *= f;
    out.z *= f;
  }
  return out;
}

}  // namespace ZorvikGL
