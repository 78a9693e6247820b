// ZorvikGL::S3DEffectSamplePerspective: the matrix the layer-sampling
// effect shaders place their samples with. The scene's perspective takes a
// view position to clip space (x and y from -1 to 1 across the view port,
// y up, z the depth buffer's -1 to 1); the layer images hold that view port
// with their first row at the top. The result takes a view position to
// (column, row, stored depth from 0 to 1) of a layer of width × height,
// before the division by w, so that a shader can both find where a view
// point lies in the layers and rebuild the view point under a texel.
#pragma once

#include <cstddef>

#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

inline void S3DEffectSamplePerspective(const float perspective[16], ZGLSize layer, float result[16]) {
  const float halfW = static_cast<float>(layer.w) * 0.5f;
  const float halfH = static_cast<float>(layer.h) * 0.5f;
  const float* x = perspective;
  const float* y = perspective + 4;
  const float* z = perspective + 8;
  const float* w = perspective + 12;
  for (size_t c = 0; c < 4; ++c) {
    result[c] = halfW * (x[c] + w[c]);
    result[4 + c] = halfH * (w[c] - y[c]);
    result[8 + c] = 0.5f * (z[c] + w[c]);
    result[12 + c] = w[c];
  }
}

}  // namespace ZorvikGL
