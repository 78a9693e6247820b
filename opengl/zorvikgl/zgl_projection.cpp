// The projection builders.
#include "opengl/zorvikgl/zgl_projection.h"

namespace {

// Builds projection matrices to clip space and multiplies 4 × 4 matrices of doubles. Each
// projection builder starts from an S4DMatrix{} and assigns only the elements its projection uses,
// so the rest must start at zero. Perspective results take w from z through m43, orthographic ones
// hold w at 1 through m44. An affine map, when given, is multiplied in after the plain projection
// is complete.
ZorvikGL::S4DMatrix ZeroProjectionMatrix() { return ZorvikGL::S4DMatrix{}; }

}  // namespace

namespace ZorvikGL {

S4DMatrix zglScreenProjection(const ZGLScreenProjection& screen, const float pixelsToClip[2][3]) {
  const bool orthographic = screen.distance == 0.0f;
  const float d = orthographic ? screen.scale : screen.distance;
  const float(*r)[3] = pixelsToClip;
  S4DMatrix m = ZeroProjectionMatrix();
  // Pixel X = cx·w + d·x over w, with w = z (perspective) or 1.
  const int centreColumn = orthographic ? 3 : 2;
  for (int row = 0; row < 2; ++row) {
    m.At(row, 0) = r[row][0] * d;
    m.At(row, 1) = r[row][1] * d * screen.aspect;
    m.At(row, centreColumn) = r[row][0] * screen.cx + r[row][1] * screen.cy + r[row][2];
  }
  // The two depths must differ, since both branches divide by f - n. In perspective, n = 1 and f =
  // 3 give m33 = 2 and m34 = -3: z = 1 yields -1 / 1 = -1, z = 3 yields 3 / 3 = 1.
  const double n = screen.zNear, f = screen.zFar;
  if (orthographic) {
    m.m33 = float(2.0 / (f - n));
    m.m34 = float(-(f + n) / (f - n));
    m.m44 = 1.0f;
  } else {
    m.m33 = float((f + n) / (f - n));
    m.m34 = float(-2.0 * f * n / (f - n));
    m.m43 = 1.0f;
  }
  return m;
}

}  // namespace ZorvikGL

extern "C" {

void zglMakePerspectiveMatrix(int kind, const float* a, float cx, float cy, float d, float width, float height,
                              float zNear, float zFar, float viewLeft, float viewTop, float offsetX, float offsetY,
                              ZorvikGL::S4DMatrix* out) {
  ZorvikGL::S4DMatrix p = ZeroProjectionMatrix();
  const float hw = width * 0.5f, hh = height * 0.5f;
  const float x = cx + offsetX, y = cy + offsetY;
  if (a == nullptr) {
    p.m11 = d / hw;
    p.m13 = (x - viewLeft - hw) / hw;
    p.m22 = -d / hh;
    p.m23 = -(y - viewTop - hh) / hh;
  } else {
    // The centre goes through the whole map here, translation included, so the matrix multiplied
    // in below carries only the linear part; a[4] and a[5] there would count twice.
    const float xt = a[0] * x + a[2] * y + a[4];
    const float yt = a[1] * x + a[3] * y + a[5];
    p.m11 = d / hh;
    p.m13 = (xt - viewLeft - hh) / hh;
    p.m22 = -d / hw;
    p.m23 = -(yt - viewTop - hw) / hw;
  }
  switch (kind) {
    case 1:
      p.m33 = (zFar + zNear) / (zFar - zNear);
      p.m34 = -2.0f * zFar * zNear / (zFar - zNear);
      break;
    case 2:
      p.m33 = zFar / (zFar - zNear);
      p.m34 = -zFar * zNear / (zFar - zNear);
      break;
    default:
      p.m33 = 1.0f;
      p.m34 = -d;
      break;
  }
  p.m43 = 1.0f;
  if (a != nullptr) {
    const ZorvikGL::S4DMatrix m{a[0], a[2], 0, 0, a[1], a[3], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p.Multiply(m);
  }
  *out = p;
}

void zglMakeOrthoMatrix(bool flip, const float* a, float l, float r, float b, float t, float zNear, float zFar,
                        float shiftX, float shiftY, ZorvikGL::S4DMatrix* out) {
  ZorvikGL::S4DMatrix p = ZeroProjectionMatrix();
  p.m11 = 2.0f / (r - l);
  p.m14 = -(r + l) / (r - l);
  p.m22 = 2.0f / (t - b);
  p.m24 = -(t + b) / (t - b);
  if (flip) {
    p.m22 = -p.m22;
    p.m24 = -p.m24;
  }
  p.m33 = 2.0f / (zFar - zNear);
  p.m34 = (zNear + zFar) / (zNear - zFar);
  p.m44 = 1.0f;
  if (a != nullptr) {
    const ZorvikGL::S4DMatrix m{a[0], a[2], 0, a[4], a[1], a[3], 0, a[5], 0, 0, 1, 0, 0, 0, 0, 1};
    p.Multiply(m);
  }
  for (int i = 0; i < 4; ++i) {
    // Equals p times a translation, so the shift is added to the point before the map and the
    // projection. With l = 0, r = 200, no map and shiftX = 10, m14 goes from -1 to -0.9.
    p.At(i, 3) = p.At(i, 0) * shiftX + p.At(i, 1) * shiftY + p.At(i, 3);
  }
  *out = p;
}

void zglMultiplyMatrixDouble(double* m, const double* n) {
  for (int r = 0; r < 4; ++r) {
    // The row is copied because its elements are overwritten while still needed. n must not
    // overlap m, as later rows read all of n again.
    const double row[4] = {m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]};
    for (int k = 0; k < 4; ++k) {
      m[r * 4 + k] = row[0] * n[k] + row[1] * n[4 + k] + row[2] * n[8 + k] + row[3] * n[12 + k];
    }
  }
}

}
