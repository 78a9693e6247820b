// Warp grid mapping: a lattice of screen points through which a picture is
// shown bent. For C columns and R rows of cells the grid holds (C + 1) x
// (R + 1) points row by row. Cell (c, r) has the corners P00 = grid[r(C + 1)
// + c], P01 to its right, P10 below P00 and P11 below P01, and is split along
// its diagonal P00-P11 into the lower triangle (P00, P10, P11) and the upper
// triangle (P00, P01, P11); each triangle maps linearly, and the two agree on
// the diagonal.
//
// Grid coordinates (gx, gy) name cell (floor gx, floor gy) and the place
// (u, v) = the fractions inside it; v >= u lies in the lower triangle.
#pragma once

#include "common/zorvikgl/s2d_vector.h"

extern "C" {

// Grid coordinates -> screen point. False, leaving out alone, when the point
// lies outside the grid (the far edges gx = C and gy = R included), when it
// is not finite, or when the grid is null or has no cell.
ZORVIK_API bool zglMapWarpGridPoint(const ZorvikGL::S2DVector* grid, int columns, int rows, ZorvikGL::S2DVector* out,
                                    ZorvikGL::S2DVector in);
// Screen point -> grid coordinates, searched in the four cells around the
// grid point nearest to it. False, leaving out alone, when no triangle there
// contains the point, or when the grid is null or has no cell.
ZORVIK_API bool zglUnmapWarpGridPoint(const ZorvikGL::S2DVector* grid, int columns, int rows,
                                      ZorvikGL::S2DVector* out, ZorvikGL::S2DVector in);

}  // extern "C"
