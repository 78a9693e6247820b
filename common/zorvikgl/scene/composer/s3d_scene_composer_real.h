// Reals of scene documents stored in single precision: a double outside the
// float range becomes the largest float of its sign (a conversion of such a
// value would be undefined), not-a-number stays not-a-number.
#pragma once

#include <cfloat>

namespace ZorvikGL::S3DComposerReal {

inline float ToFloat(double x) {
  if (x > FLT_MAX) {
    return FLT_MAX;
  }
  if (x < -FLT_MAX) {
    return -FLT_MAX;
  }
  return static_cast<float>(x);
}

}  // namespace ZorvikGL::S3DComposerReal
