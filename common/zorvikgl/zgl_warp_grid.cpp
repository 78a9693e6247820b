// Warp grid mapping: forward by the cell's triangle, inverse by solving the
// triangles of the cells around the nearest grid point.
#include "common/zorvikgl/zgl_warp_grid.h"

#include <cmath>
#include <cstddef>

namespace {

using ZorvikGL::S2DVector;

// A determinant within this of zero counts as degenerate: the solution is
// then scaled by the determinant itself, which normally puts it outside the
// triangle, so that the triangle is passed over.
constexpr float kWarpDegenerateDeterminant = 1e-8f;

S2DVector WarpSub(S2DVector a, S2DVector b) { return {a.x - b.x, a.y - b.y}; }

struct WarpCell {
  S2DVector p00, p01, p10, p11;
};

WarpCell WarpCellAt(const S2DVector* grid, int columns, int column, int row) {
  const size_t stride = static_cast<size_t>(columns) + 1;
  const size_t i = static_cast<size_t>(row) * stride + static_cast<size_t>(column);
  return {grid[i], grid[i + 1], grid[i + stride], grid[i + stride + 1]};
}

// (u, v) with point - origin = u * e1 + v * e2.
S2DVector WarpSolve(S2DVector point, S2DVector origin, S2DVector e1, S2DVector e2) {
  const S2DVector p = WarpSub(point, origin);
  const float d = e1.x * e2.y - e2.x * e1.y;
  const float k = (d > kWarpDegenerateDeterminant || d < -kWarpDegenerateDeterminant) ? 1.0f / d : d;
  return {(p.x * e2.y - p.y * e2.x) * k, (e1.x * p.y - e1.y * p.x) * k};
}

bool WarpInUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }

// The place of point in cell (column, row) when one of its triangles holds it.
bool WarpSolveCell(const WarpCell& cell, S2DVector point, S2DVector* place) {
  // Lower triangle: point = P00 + u (P11 - P10) + v (P10 - P00).
  S2DVector uv = WarpSolve(point, cell.p00, WarpSub(cell.p11, cell.p10), WarpSub(cell.p10, cell.p00));
  if (uv.y >= uv.x && WarpInUnitRange(uv.x) && WarpInUnitRange(uv.y)) {
    *place = uv;
    return true;
  }
  // Upper triangle: point = P00 + u (P01 - P00) + v (P11 - P01).
  uv = WarpSolve(point, cell.p00, WarpSub(cell.p01, cell.p00), WarpSub(cell.p11, cell.p01));
  if (uv.x >= uv.y && WarpInUnitRange(uv.x) && WarpInUnitRange(uv.y)) {
    *place = uv;
    return true;
  }
  return false;
}

bool WarpGridUsable(const S2DVector* grid, int columns, int rows) {
  return grid != nullptr && columns >= 1 && rows >= 1;
}

}  // namespace

extern "C" {

bool zglMapWarpGridPoint(const S2DVector* grid, int columns, int rows, S2DVector* out, S2DVector in) {
  if (!WarpGridUsable(grid, columns, rows) || out == nullptr) {
    return false;
  }
  const float fx = std::floor(in.x);
  const float fy = std::floor(in.y);
  // Written so that NaN fails too.
  if (!(fx >= 0.0f && fx < static_cast<float>(columns) && fy >= 0.0f && fy < static_cast<float>(rows))) {
    return false;
  }
  const int column = static_cast<int>(fx);
  const int row = static_cast<int>(fy);
  if (column >= columns || row >= rows) {  // float rounding of a huge column count
    return false;
  }
  const float u = in.x - fx;
  const float v = in.y - fy;
  const WarpCell cell = WarpCellAt(grid, columns, column, row);
  S2DVector a, b;
  if (v >= u) {
    a = WarpSub(cell.p11, cell.p10);
    b = WarpSub(cell.p10, cell.p00);
  } else {
    a = WarpSub(cell.p01, cell.p00);
    b = WarpSub(cell.p11, cell.p01);
  }
  *out = {cell.p00.x + u * a.x + v * b.x, cell.p00.y + u * a.y + v * b.y};
  return true;
}

bool zglUnmapWarpGridPoint(const S2DVector* grid, int columns, int rows, S2DVector* out, S2DVector in) {
  if (!WarpGridUsable(grid, columns, rows) || out == nullptr) {
    return false;
  }
  const size_t stride = static_cast<size_t>(columns) + 1;
  const size_t count = stride * (static_cast<size_t>(rows) + 1);
  size_t nearest = 0;
  float best = WarpSub(in, grid[0]).Length();
  for (size_t i = 1; i < count; ++i) {
    const float distance = WarpSub(in, grid[i]).Length();
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  const int h = static_cast<int>(nearest % stride);
  const int l = static_cast<int>(nearest / stride);
  for (int row = l - 1; row <= l; ++row) {
    if (row < 0 || row >= rows) {
      continue;
    }
    for (int column = h - 1; column <= h; ++column) {
      if (column < 0 || column >= columns) {
        continue;
      }
      S2DVector place;
      if (WarpSolveCell(WarpCellAt(grid, columns, column, row), in, &place)) {
        *out = {static_cast<float>(column) + place.x, static_cast<float>(row) + place.y};
        return true;
      }
    }
  }
  return false;
}

}  // extern "C"
