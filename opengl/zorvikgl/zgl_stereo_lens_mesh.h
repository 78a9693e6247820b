// The side-by-side stereo layout of a window: where each eye's image lies
// in its half of the client area, and for head-mounted viewers the lens
// distortion mesh it is drawn through (one grid point per 16 × 16 block of
// the eye image). Pure functions of the sizes, the stereo parameter and
// the lens, so the layout is testable without GL.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace ZorvikGL {

// Stereo parameter bits of the side-by-side method.
constexpr uint32_t kStereoColumns = 0x01;
constexpr uint32_t kStereoSwapEyes = 0x02;
constexpr uint32_t kStereoFitEye = 0x04;
constexpr uint32_t kStereoFitHalfEye = 0x08;
constexpr uint32_t kStereoLensScale = 0x10;
constexpr uint32_t kStereoLensMesh = 0x20;

struct ZGLStereoLens {
  float scale = 1.0f;
  float shift = 0.0f;
  float k0 = 1.1f;
  float k1 = -0.1f;
  float k2 = 0.0f;
  float k3 = 0.0f;
};

// The eye rectangle in a half of the client area, and the lens grids
// (float pairs, (columns + 1) × (rows + 1) points; grown, never shrunk).
struct ZGLStereoEyeLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t columns = 0;  // 0: no mesh (the affine mapping serves)
  int32_t rows = 0;
  SSystem::SArray<float> texture;
  SSystem::SArray<float> left;
  SSystem::SArray<float> right;
};

// The layout of an eye image of eyeWidth × eyeHeight in a client viewport
// of viewWidth × viewHeight. An eye image without pixels on an axis gets
// the plain half and no mesh.
ZORVIK_API void zglBuildLensMesh(int32_t eyeWidth, int32_t eyeHeight, int32_t viewWidth, int32_t viewHeight,
                                 uint32_t parameter, const ZGLStereoLens& lens, ZGLStereoEyeLayout& layout);

// The point of grid coordinates (gx, gy) on a grid of positions: the cell
// floor(g), split on its diagonal into two triangles, interpolated. False
// outside the grid.
ZORVIK_API bool zglMeshGridMapPoint(const float* grid, int32_t columns, int32_t rows, double gx, double gy,
                                    double out[2]);
// The grid coordinates of a point: searched from the nearest grid point in
// the two triangles of each cell around it. False when none holds it.
ZORVIK_API bool zglMeshGridUnmapPoint(const float* grid, int32_t columns, int32_t rows, double px, double py,
                                      double out[2]);

}  // namespace ZorvikGL
