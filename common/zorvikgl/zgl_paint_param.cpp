// Transparency composition and the affine products of 2D painting.
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

// Supplies the arithmetic behind combined draws: opacities multiply, and affines are multiplied or
// solved from a pair of triangles. The functions keep no state, so results depend on the arguments
// alone.
uint32_t ComposeTransparency(uint32_t t1, uint32_t t2) {
  const uint32_t o1 = kTransparencyInvisible - (t1 < kTransparencyInvisible ? t1 : kTransparencyInvisible);
  const uint32_t o2 = kTransparencyInvisible - (t2 < kTransparencyInvisible ? t2 : kTransparencyInvisible);
  // Two transparencies of 128 leave an opacity of 128 * 128 >> 8 = 64, so the result is 192.
  return kTransparencyInvisible - ((o1 * o2) >> 8);
}

ZGLAffine MultiplyAffine(const ZGLAffine& a, const ZGLAffine& b) {
  ZGLAffine r;
  r.a11 = a.a11 * b.a11 + a.a12 * b.a21;
  r.a12 = a.a11 * b.a12 + a.a12 * b.a22;
  r.a13 = a.a11 * b.a13 + a.a12 * b.a23 + a.a13;
  r.a21 = a.a21 * b.a11 + a.a22 * b.a21;
  r.a22 = a.a21 * b.a12 + a.a22 * b.a22;
  r.a23 = a.a21 * b.a13 + a.a22 * b.a23 + a.a23;
  return r;
}

ZGLAffine AffineOfTrianglePair(const S2DVector source[3], const S2DVector destination[3]) {
  const S2DVector& s0 = source[0];
  const S2DVector& d0 = destination[0];
  const float ux = source[1].x - s0.x, uy = source[1].y - s0.y;
  const float vx = source[2].x - s0.x, vy = source[2].y - s0.y;
  const float det = ux * vy - vx * uy;
  // A nearly flat source skips the division, which would blow up. The linear part shrinks to
  // almost nothing and the image collapses towards destination[0].
  const float k = (det > 1e-8f || det < -1e-8f) ? 1.0f / det : det;
  const float d1x = destination[1].x - d0.x, d1y = destination[1].y - d0.y;
  const float d2x = destination[2].x - d0.x, d2y = destination[2].y - d0.y;
  ZGLAffine r;
  r.a11 = (d1x * vy - d2x * uy) * k;
  r.a21 = (d1y * vy - d2y * uy) * k;
  r.a12 = -(d1x * vx - d2x * ux) * k;
  r.a22 = -(d1y * vx - d2y * ux) * k;
  // The translation comes last because it needs the finished linear part to land source[0] on
  // destination[0].
  r.a13 = d0.x - (r.a11 * s0.x + r.a12 * s0.y);
  r.a23 = d0.y - (r.a21 * s0.x + r.a22 * s0.y);
  return r;
}

}  // namespace ZorvikGL
