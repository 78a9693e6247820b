// The side-by-side eye layout and the lens-distortion grids.
#include "opengl/zorvikgl/zgl_stereo_lens_mesh.h"

#include <algorithm>
#include <cmath>

namespace ZorvikGL {

namespace {

// The eye rectangle's size fitted into half × viewHeight keeping the
// aspect of width × height.
void LensFit(int64_t half, int64_t viewHeight, int64_t width, int64_t height, ZGLStereoEyeLayout& layout) {
  // Compares half / viewHeight with width / height by cross-multiplying in 64 bits, which avoids
  // rounding. For half 960, view height 1080 and an eye of 1920 × 1080, 1036800 < 2073600, so the
  // width limits: 960 × 540. Width and height must be positive, as they are divisors.
  if (half * height < viewHeight * width) {
    layout.width = int32_t(half);
    layout.height = int32_t(half * height / width);
  } else {
    layout.width = int32_t(viewHeight * width / height);
    layout.height = int32_t(viewHeight);
  }
}

// Limits to -1 … 1; a NaN fails the comparison and comes back unchanged.
float LensClamp(float value) { return std::fabs(value) > 1.0f ? (value < 0.0f ? -1.0f : 1.0f) : value; }

// Barycentric coordinates of p in triangle (a, b, c): false when it lies
// outside (with a small tolerance for the shared edges).
bool LensBarycentric(const double a[2], const double b[2], const double c[2], double px, double py, double& u,
                     double& v) {
  // Twice the signed area of the triangle. Dividing by it makes u and v independent of the
  // winding, and a collapsed triangle, such as clamped grid points can form, is rejected before
  // the division.
  const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
  if (std::fabs(det) < 1e-12) {
    return false;
  }
  u = ((px - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (py - a[1])) / det;
  v = ((b[0] - a[0]) * (py - a[1]) - (px - a[0]) * (b[1] - a[1])) / det;
  constexpr double kEdge = -1e-9;
  return u >= kEdge && v >= kEdge && u + v <= 1.0 - kEdge;
}

void LensPoint(const float* grid, int32_t columns, int32_t i, int32_t j, double out[2]) {
  // A row holds columns + 1 points of two floats each, one more point than it has cells.
  const int64_t k = int64_t(j) * (columns + 1) + i;
  out[0] = grid[2 * k];
  out[1] = grid[2 * k + 1];
}

// The grid coordinates of p inside cell (i, j), when one of its triangles
// holds it.
bool LensCellUnmap(const float* grid, int32_t columns, int32_t i, int32_t j, double px, double py, double out[2]) {
  double p00[2], p10[2], p01[2], p11[2];
  LensPoint(grid, columns, i, j, p00);
  LensPoint(grid, columns, i + 1, j, p10);
  LensPoint(grid, columns, i, j + 1, p01);
  LensPoint(grid, columns, i + 1, j + 1, p11);
  double u = 0.0, v = 0.0;
  // Lower triangle (0,0) (1,0) (1,1); upper (0,0) (1,1) (0,1).
  if (LensBarycentric(p00, p10, p11, px, py, u, v)) {
    // u weighs the corner (1,0) and v the corner (1,1), so both move the column but only v moves
    // the row. In cell (2, 3), u = 0.5 and v = 0.25 give (2.75, 3.25).
    out[0] = i + u + v;
    out[1] = j + v;
    return true;
  }
  if (LensBarycentric(p00, p11, p01, px, py, u, v)) {
    // Here u weighs (1,1) and v weighs (0,1), so the sum goes to the row instead.
    out[0] = i + u;
    out[1] = j + u + v;
    return true;
  }
  return false;
}

}  // namespace

void zglBuildLensMesh(int32_t eyeWidth, int32_t eyeHeight, int32_t viewWidth, int32_t viewHeight, uint32_t parameter,
                      const ZGLStereoLens& lens, ZGLStereoEyeLayout& layout) {
  const int64_t half = viewWidth / 2;
  const int64_t W = eyeWidth;
  const int64_t H = eyeHeight;
  // Cleared first so that each early return leaves the layout marked as having no mesh, whatever
  // an earlier call stored.
  layout.columns = layout.rows = 0;
  if (W <= 0 || H <= 0) {
    // Nothing to keep the aspect of or to divide into cells.
    layout.width = int32_t(half);
    layout.height = viewHeight;
    layout.x = layout.y = 0;
    return;
  }
  // kStereoFitEye wins when both fit bits are set. The W / 2 test keeps an eye one pixel wide from
  // giving LensFit a zero divisor.
  if ((parameter & kStereoFitEye) != 0) {
    LensFit(half, viewHeight, W, H, layout);
  } else if ((parameter & kStereoFitHalfEye) != 0 && W / 2 > 0) {
    LensFit(half, viewHeight, W / 2, H, layout);
  } else {
    layout.width = int32_t(half);
    layout.height = viewHeight;
  }
  // Only shrinks: a scale of 1 or more leaves the rectangle as fitted.
  if ((parameter & kStereoLensScale) != 0 && lens.scale < 1.0f) {
    layout.width = int32_t(std::lround(layout.width * lens.scale));
    layout.height = int32_t(std::lround(layout.height * lens.scale));
  }
  layout.x = int32_t((half - layout.width) / 2);
  layout.y = int32_t((viewHeight - layout.height) / 2);
  if ((parameter & kStereoLensMesh) == 0) {
    return;
  }
  // Rounds up, so a partial block still gets a cell. W = 1000 gives 63 columns, each su = 1000 /
  // 63, about 15.9 wide, which puts the last grid point on the image edge rather than beyond it.
  const int32_t columns = int32_t((W + 15) / 16);
  const int32_t rows = int32_t((H + 15) / 16);
  const unsigned points = unsigned((columns + 1) * (rows + 1));
  for (SSystem::SArray<float>* grid : {&layout.texture, &layout.left, &layout.right}) {
    // The arrays can stay longer than the current mesh needs, so its extent must be taken from
    // columns and rows, not from their length.
    if (grid->GetLength() < 2 * points) {
      grid->SetLength(2 * points);
    }
  }
  layout.columns = columns;
  layout.rows = rows;
  // A quarter of the view width, because -1 … 1 spans one eye's half, not the whole view.
  const float hx = float(viewWidth) * 0.5f * 0.5f;
  const float hy = float(viewHeight) * 0.5f;
  const float su = float(W) / float(columns);
  const float sv = float(H) / float(rows);
  for (int32_t j = 0; j <= rows; ++j) {
    for (int32_t i = 0; i <= columns; ++i) {
      const unsigned k = unsigned(j * (columns + 1) + i);
      const float u = float(i) * su;
      const float v = float(j) * sv;
      layout.texture[2 * k] = u;
      layout.texture[2 * k + 1] = v;
      // Takes an eye image pixel through the layout rectangle to -1 … 1 with 0 at the centre of
      // the half. For viewWidth 1920, layout.width 960 and layout.x 0, hx is 480: u = 0 gives -1
      // and u = W gives 1.
      const float x = (float(layout.width) / float(W) / hx) * u + (float(layout.x) / hx - 1.0f);
      const float y = (float(layout.height) / float(H) / hy) * v + (float(layout.y) / hy - 1.0f);
      const float r2 = x * x + y * y;
      // Radial factor in even powers of the distance from the centre. The default lens gives 1.1
      // at the centre and 1.1 - 0.1 = 1.0 at r2 = 1.
      const float f = lens.k0 + lens.k1 * r2 + lens.k2 * r2 * r2 + lens.k3 * r2 * r2 * r2;
      const float xd = x * f;
      const float yd = LensClamp(y * f);
      // The eyes differ only in the sign of the shift. Clamping after the shift keeps each point
      // within 0 … viewWidth / 2, so both grids are relative to their own half.
      layout.left[2 * k] = (LensClamp(xd - lens.shift) + 1.0f) * hx;
      layout.left[2 * k + 1] = (yd + 1.0f) * hy;
      layout.right[2 * k] = (LensClamp(xd + lens.shift) + 1.0f) * hx;
      layout.right[2 * k + 1] = (yd + 1.0f) * hy;
    }
  }
}

bool zglMeshGridMapPoint(const float* grid, int32_t columns, int32_t rows, double gx, double gy, double out[2]) {
  // The negated comparisons also reject NaN, which gx < 0.0 would let through to the integer casts
  // below.
  if (grid == nullptr || columns <= 0 || rows <= 0 || !(gx >= 0.0) || !(gy >= 0.0) || gx > columns || gy > rows) {
    return false;
  }
  // The far edge belongs to the last cell: with 4 columns, gx = 4 gives i = 3 and fx = 1 instead
  // of reading points past the grid.
  const int32_t i = std::min(int32_t(gx), columns - 1);
  const int32_t j = std::min(int32_t(gy), rows - 1);
  const double fx = gx - i;
  const double fy = gy - j;
  double p00[2], p10[2], p01[2], p11[2];
  LensPoint(grid, columns, i, j, p00);
  LensPoint(grid, columns, i + 1, j, p10);
  LensPoint(grid, columns, i, j + 1, p01);
  LensPoint(grid, columns, i + 1, j + 1, p11);
  // Uses the same diagonal as LensCellUnmap, which keeps the two directions inverse to each other;
  // change both together. At fx = 0.75, fy = 0.25 the weights are 0.5 for p10 and 0.25 for p11.
  for (int axis = 0; axis < 2; ++axis) {
    // Below the diagonal: (0,0) (1,0) (1,1); above: (0,0) (1,1) (0,1).
    out[axis] = fx >= fy ? p00[axis] + (p10[axis] - p00[axis]) * (fx - fy) + (p11[axis] - p00[axis]) * fy
                         : p00[axis] + (p11[axis] - p00[axis]) * fx + (p01[axis] - p00[axis]) * (fy - fx);
  }
  return true;
}

bool zglMeshGridUnmapPoint(const float* grid, int32_t columns, int32_t rows, double px, double py, double out[2]) {
  if (grid == nullptr || columns <= 0 || rows <= 0) {
    return false;
  }
  // The nearest grid point, then the cells around it.
  int32_t bestI = 0, bestJ = 0;
  double best = INFINITY;
  for (int32_t j = 0; j <= rows; ++j) {
    for (int32_t i = 0; i <= columns; ++i) {
      double p[2];
      LensPoint(grid, columns, i, j, p);
      const double d = (p[0] - px) * (p[0] - px) + (p[1] - py) * (p[1] - py);
      // Strict, so among equally near points the first in row order is kept.
      if (d < best) {
        best = d;
        bestI = i;
        bestJ = j;
      }
    }
  }
  // The nearest point is a corner of up to four cells; the range test below drops those outside
  // the grid. The first cell that holds the point wins, which settles points on a shared edge.
  for (int32_t j = bestJ - 1; j <= bestJ; ++j) {
    for (int32_t i = bestI - 1; i <= bestI; ++i) {
      if (i >= 0 && j >= 0 && i < columns && j < rows && LensCellUnmap(grid, columns, i, j, px, py, out)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace ZorvikGL
