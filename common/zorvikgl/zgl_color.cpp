#include "common/zorvikgl/zgl_color.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {
namespace {

// One channel: single precision, nearest with ties to even (the default
// rounding mode), 255 and above 255, below 0 or past 32 bits 0.
uint32_t ColorPackChannel(double value) {
  const float rounded = std::nearbyint(float(value));
  if (!(rounded >= 0.0f) || !(rounded < 2147483648.0f)) {
    return 0;
  }
  return rounded >= 255.0f ? 255 : uint32_t(rounded);
}

}  // namespace

uint32_t& ZGLColor::FromVector(uint32_t& out, const S3DVector& rgb) {
  out = ColorPackChannel(rgb.x) << 16 | ColorPackChannel(rgb.y) << 8 | ColorPackChannel(rgb.z);
  return out;
}

S3DVector& ZGLColor::ToVector(S3DVector& out, uint32_t color) {
  out = {double((color >> 16) & 0xFF), double((color >> 8) & 0xFF), double(color & 0xFF)};
  return out;
}

}  // namespace ZorvikGL
