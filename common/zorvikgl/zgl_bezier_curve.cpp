/*
 * Evaluates piecewise cubic Bezier paths in single or double precision. The whole-path functions
 * first turn a global parameter into a segment and a local parameter through
 * zglBezierCurveSegment, then weight that segment's four points. Neighbouring segments share an
 * end point, so segment i starts at point 3i. The single-segment and tangent functions take a
 * local parameter directly and skip that step. No state is kept between calls.
 */
#include "common/zorvikgl/zgl_bezier_curve.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

using ZorvikGL::S3DFloatVector;

namespace {

// P0·(1−t)³ + P1·3t(1−t)² + P2·3t²(1−t) + P3·t³, each product rounded to
// single precision and the four added in that order.
S3DFloatVector BezierCubic(const S3DFloatVector* p, double t) {
  const double u = 1.0 - t;
  const double w[4] = {u * u * u, 3.0 * t * u * u, 3.0 * t * t * u, t * t * t};
  // Takes a pointer to member so that x, y and z go through the same expression and the same
  // rounding order.
  auto component = [&](float S3DFloatVector::*c) {
    return ((float(double(p[0].*c) * w[0]) + float(double(p[1].*c) * w[1])) + float(double(p[2].*c) * w[2])) +
           float(double(p[3].*c) * w[3]);
  };
  return {component(&S3DFloatVector::x), component(&S3DFloatVector::y), component(&S3DFloatVector::z)};
}

// The double-precision value of a path of points of N doubles each, into out.
template <int N>
void BezierValue(const double* points, uint32_t count, double t, double* out) {
  if (count < 4) {
    for (int c = 0; c < N; ++c) {
      out[c] = 0.0;
    }
    return;
  }
  // Rewrites t to the local parameter, so it has to run before the weights are computed.
  const int segment = zglBezierCurveSegment(count, &t);
  // The stride is counted in doubles: for pairs, segment 1 begins at double 3 * 1 * 2 = 6.
  const double* p = points + int64_t{3} * segment * N;
  const double u = 1.0 - t;
  const double w[4] = {u * u * u, 3.0 * t * u * u, 3.0 * t * t * u, t * t * t};
  for (int c = 0; c < N; ++c) {
    out[c] = ((p[c] * w[0] + p[N + c] * w[1]) + p[2 * N + c] * w[2]) + p[3 * N + c] * w[3];
  }
}

}  // namespace

extern "C" {

double zglBezierCurveValue(const double* points, uint32_t count, double t) {
  double value;
  BezierValue<1>(points, count, t, &value);
  return value;
}

double* zglBezierCurveValue2D(const double* points, uint32_t count, double t, double* out) {
  BezierValue<2>(points, count, t, out);
  return out;
}

ZorvikGL::S3DVector* zglBezierCurveValue3D(const ZorvikGL::S3DVector* points, uint32_t count, double t,
                                           ZorvikGL::S3DVector* out) {
  // The cast below reads the vectors as a flat array of doubles, which needs them to be free of
  // padding.
  static_assert(sizeof(ZorvikGL::S3DVector) == 3 * sizeof(double), "a vector is three doubles in a row");
  double value[3];
  BezierValue<3>(reinterpret_cast<const double*>(points), count, t, value);
  *out = {value[0], value[1], value[2]};
  return out;
}

int zglBezierCurveSegment(uint32_t count, double* t) {
  // Seven points give two segments; an eighth and ninth change nothing until a tenth completes the
  // third.
  const int64_t n = count == 0 ? 0 : (int64_t(count) - 1) / 3;
  if (n == 0) {
    return 0;
  }
  const double value = *t;
  const double segments = double(n);
  // The smallest i with (i + 1) / n ≥ t: start near it and settle on the
  // exact rounded comparison, which grows with i.
  int64_t i = 0;
  if (value > 0.0) {
    const double estimate = std::ceil(value * segments) - 1.0;
    // The limit is tested while the estimate is still a double, so a huge or infinite t is never
    // converted to an integer.
    i = estimate >= double(n - 1) ? n - 1 : int64_t(estimate > 0.0 ? estimate : 0.0);
  } else if (!(value <= 0.0)) {
    i = n - 1;  // not a number: no segment's end reaches it
  }
  // Corrects an estimate that rounding left one too high; the next loop does the reverse. With n =
  // 4 and t = 0.5 the result is i = 1 with a local parameter of 1, so a joint belongs to the
  // segment that ends there.
  while (i > 0 && double(i) / segments >= value) {
    --i;
  }
  while (i < n - 1 && !(double(i + 1) / segments >= value)) {
    ++i;
  }
  *t = (value - double(i) / segments) * segments;
  return int(i);
}

S3DFloatVector* zglBezierCurvePoint(const S3DFloatVector* points, uint32_t count, double t, S3DFloatVector* out) {
  if (count <= 3) {
    *out = {0.0f, 0.0f, 0.0f};
    return out;
  }
  const int segment = zglBezierCurveSegment(count, &t);
  *out = BezierCubic(points + 3 * int64_t(segment), t);
  return out;
}

S3DFloatVector* zglBezierSegmentPoint(const S3DFloatVector* points, uint32_t count, double t, S3DFloatVector* out,
                                      int segment) {
  // The sign is tested first because the unsigned conversion would turn a negative segment into a
  // huge one. Segment 1 needs at least 7 points.
  if (segment < 0 || uint64_t(count) < 3 * uint64_t(segment) + 4) {
    return out;
  }
  *out = BezierCubic(points + 3 * int64_t(segment), t);
  return out;
}

// Uses the first four points whatever the count, and t is local to them.
void zglBezierCurveTangent(const S3DFloatVector* points, uint32_t count, double t, S3DFloatVector* out) {
  if (count < 4) {
    return;
  }
  const double u = 1.0 - t;
  auto component = [&](float S3DFloatVector::*c) {
    auto lerp = [&](double a, double b) { return a * u + b * t; };
    const double p0 = points[0].*c, p1 = points[1].*c, p2 = points[2].*c, p3 = points[3].*c;
    const double a = lerp(p0, p1), b = lerp(p1, p2), d = lerp(p2, p3);
    // Two rounds of interpolation leave two points whose difference is a third of the derivative.
    // Coordinates 0, 1, 2, 3 give 1 at every t, where the derivative is 3.
    return float(lerp(b, d) - lerp(a, b));
  };
  *out = {component(&S3DFloatVector::x), component(&S3DFloatVector::y), component(&S3DFloatVector::z)};
}
}
