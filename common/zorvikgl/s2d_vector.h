// ZorvikGL::S2DVector: a point or direction of the 2D painters and the warp
// grid, two 32-bit floats.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API S2DVector {
  float x;
  float y;

  // sqrt(x^2 + y^2), computed in double precision.
  float Length() const;
};
static_assert(sizeof(S2DVector) == 8, "S2DVector is two 32-bit floats");

}  // namespace ZorvikGL
