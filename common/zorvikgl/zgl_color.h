// ZorvikGL::ZGLColor: packing of red, green and blue given as 0 to 255
// doubles into a 0xAARRGGBB word and back.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct S3DVector;

struct ZORVIK_API ZGLColor {
  // out = x as red, y as green, z as blue, each converted to single
  // precision, rounded to nearest (ties to even) and held within 0 to 255
  // (negative values and values past 32 bits give 0); alpha 0.
  static uint32_t& FromVector(uint32_t& out, const S3DVector& rgb);
  // out = (red, green, blue) of color as doubles; alpha takes no part.
  static S3DVector& ToVector(S3DVector& out, uint32_t color);
};

}  // namespace ZorvikGL
