// ZorvikGL::ZGLPixelPair: scaling and saturated sums of two colours.
#include "common/zorvikgl/zgl_pixel_pair.h"

#include "common/zorvikgl/zgl_packed_pixel.h"

namespace ZorvikGL {

// Both operations finish the two new colours in locals before storing either, so out may be one of
// the inputs; Scale caps the weight at 256, which leaves a byte as it was: 255 * 256 >> 8 is 255.
ZGLPixelPair& ZGLPixelPair::Scale(ZGLPixelPair& out, unsigned w) const {
  const uint32_t weight = w < 256 ? w : 256;
  const uint32_t mul = ScalePixel(rgbMul, weight);
  const uint32_t add = ScalePixel(rgbAdd, weight);
  out.rgbMul = mul;
  out.rgbAdd = add;
  return out;
}

ZGLPixelPair& ZGLPixelPair::Add(ZGLPixelPair& out, const ZGLPixelPair& other) const {
  const uint32_t mul = AddPixelSaturate(rgbMul, other.rgbMul);
  const uint32_t add = AddPixelSaturate(rgbAdd, other.rgbAdd);
  out.rgbMul = mul;
  out.rgbAdd = add;
  return out;
}

}  // namespace ZorvikGL
