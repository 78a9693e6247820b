// Piecewise cubic Bezier paths stored as point arrays: 3n + 1 points for n
// segments, P0 and then each segment's two control points and its end
// point (segment i uses points 3i to 3i + 3). Exported with C linkage.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {
struct S3DFloatVector;
struct S3DVector;
}

extern "C" {

// The segment of a path of count points at the global parameter *t in
// 0..1: with n = (count − 1) / 3 segments, the smallest i below n − 1 with
// (i + 1) / n ≥ *t, else n − 1; *t becomes the segment's local parameter
// (*t − i / n) · n. t is not clamped, so values outside 0..1 extrapolate
// the first or last segment. A path without a segment gives 0 and leaves
// *t as it is.
ZORVIK_API int zglBezierCurveSegment(uint32_t count, double* t);

// The point of the whole path at the global parameter t; (0, 0, 0) for a
// path of three points or fewer. The cubic's four weights are doubles, each
// product is rounded to single precision and the four are added in order.
ZORVIK_API ZorvikGL::S3DFloatVector* zglBezierCurvePoint(const ZorvikGL::S3DFloatVector* points, uint32_t count,
                                                         double t, ZorvikGL::S3DFloatVector* out);

// The point of segment at its local parameter t; out is left as it is when
// the path holds fewer than 3 · segment + 4 points (or segment < 0).
ZORVIK_API ZorvikGL::S3DFloatVector* zglBezierSegmentPoint(const ZorvikGL::S3DFloatVector* points, uint32_t count,
                                                           double t, ZorvikGL::S3DFloatVector* out, int segment);

// The value of a path of one-component points at the global parameter t
// (its segment and local parameter as zglBezierCurveSegment finds them), in
// double precision: P0·(1−u)³ + P1·3u(1−u)² + P2·3u²(1−u) + P3·u³. A path
// of fewer than four points gives 0.
ZORVIK_API double zglBezierCurveValue(const double* points, uint32_t count, double t);
// The same for points of two components (x, y pairs, count pairs), written
// to out[0] and out[1]; (0, 0) for a path of fewer than four points.
ZORVIK_API double* zglBezierCurveValue2D(const double* points, uint32_t count, double t, double* out);
// The same for three-component points.
ZORVIK_API ZorvikGL::S3DVector* zglBezierCurveValue3D(const ZorvikGL::S3DVector* points, uint32_t count, double t,
                                                      ZorvikGL::S3DVector* out);

// One third of the first segment's derivative at t, by nested linear
// interpolation; out is left as it is for fewer than four points. Callers
// hand it a four-point copy of the segment they need.
ZORVIK_API void zglBezierCurveTangent(const ZorvikGL::S3DFloatVector* points, uint32_t count, double t,
                                      ZorvikGL::S3DFloatVector* out);
}
