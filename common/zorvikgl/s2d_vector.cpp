// ZorvikGL::S2DVector.
#include "common/zorvikgl/s2d_vector.h"

#include <cmath>

namespace ZorvikGL {

// Squaring in double avoids float overflow: 1e30 squared is 1e60, beyond float's range.
float S2DVector::Length() const {
  const double dx = x;
  const double dy = y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace ZorvikGL
