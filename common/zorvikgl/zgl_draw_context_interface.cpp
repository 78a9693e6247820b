// ZorvikGL::ZGLDrawContextInterface: the tessellation of curves into
// polylines and polygons. Trigonometry runs in double precision; points are
// stored as floats; counts round to the nearest integer, ties to even.
#include "common/zorvikgl/zgl_draw_context_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "common/system/s_array.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDrawContextInterface, "ZorvikGL::ZGLDrawContextInterface", VKLObject)

namespace {

constexpr double kDrawPi = 3.14159265358979323846;
// The most points one shape takes, whatever its size.
constexpr int kMaxShapePoints = 4096;
constexpr int kEllipseOutlineMin = 32, kEllipseOutlineMax = 90;
constexpr int kArcOutlineMin = 12, kArcOutlineMax = 90;
constexpr int kEllipseFillMin = 12;
constexpr int kPieStepsMin = 6, kPieStepsMax = 180;
constexpr int kBezierStepsMin = 8;

// value rounded to the nearest integer, limited to [0, upper] (so that huge
// and infinite values cannot reach an integer conversion).
int RoundedShapeCount(double value, int upper) {
  if (!(value > 0.0)) {
    return 0;
  }
  if (!(value < upper)) {
    return upper;
  }
  return static_cast<int>(std::nearbyint(value));
}

int ClampShapeCount(int value, int lower, int upper) { return std::min(std::max(value, lower), upper); }

bool AllShapeValuesFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) {
      return false;
    }
  }
  return true;
}

S2DVector EllipsePoint(double xCenter, double yCenter, double rWidth, double rHeight, double angle) {
  return {static_cast<float>(xCenter + std::cos(angle) * rWidth),
          static_cast<float>(yCenter + std::sin(angle) * rHeight)};
}

// The points of a closed ellipse: round(size / divisor) with the low two bits
// cleared, within [lower, upper].
int EllipsePointCount(float rWidth, float rHeight, double divisor, int lower, int upper) {
  const double size = double{rWidth} + rHeight;
  return ClampShapeCount(RoundedShapeCount(size * kDrawPi / divisor, kMaxShapePoints) & ~3, lower, upper);
}

// n points around the ellipse at angles (i + 1/2) 2 pi / n, so that none
// lies on an axis.
void EllipseRing(S2DVector* out, int n, float xCenter, float yCenter, float rWidth, float rHeight) {
  for (int i = 0; i < n; ++i) {
    out[i] = EllipsePoint(xCenter, yCenter, rWidth, rHeight, (i + 0.5) * 2.0 * kDrawPi / n);
  }
}

// B(t) of the cubic segment p[0..3], in double precision.
S2DVector BezierPoint(const S2DVector* p, double t) {
  const double s = 1.0 - t;
  const double b0 = s * s * s, b1 = 3.0 * t * s * s, b2 = 3.0 * t * t * s, b3 = t * t * t;
  return {static_cast<float>(b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x),
          static_cast<float>(b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y)};
}

S2DVector BezierDelta(const S2DVector& a, const S2DVector& b) { return {b.x - a.x, b.y - a.y}; }

}  // namespace

int ZGLDrawContextInterface::DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb, double z,
                                          unsigned flags) {
  const S2DVector points[2] = {{static_cast<float>(x0), static_cast<float>(y0)},
                               {static_cast<float>(x1), static_cast<float>(y1)}};
  return DrawThinLines(points, 1, argb, z, flags);
}

int ZGLDrawContextInterface::DrawEllipse(float xCenter, float yCenter, float rWidth, float rHeight, uint32_t argb,
                                         double z, unsigned flags) {
  if (!AllShapeValuesFinite({xCenter, yCenter, rWidth, rHeight})) {
    return 3;
  }
  const int n = EllipsePointCount(rWidth, rHeight, 8.0, kEllipseOutlineMin, kEllipseOutlineMax);
  S2DVector points[kEllipseOutlineMax + 1];
  EllipseRing(points, n, xCenter, yCenter, rWidth, rHeight);
  points[n] = points[0];
  return DrawThinLines(points, static_cast<unsigned>(n), argb, z, flags);
}

int ZGLDrawContextInterface::DrawArc(float xCenter, float yCenter, float rWidth, float rHeight, float radFirst,
                                     float radEnd, uint32_t argb, double z, unsigned flags) {
  if (!AllShapeValuesFinite({xCenter, yCenter, rWidth, rHeight, radFirst, radEnd})) {
    return 3;
  }
  const double lo = std::min(radFirst, radEnd);
  const double sweep = double{std::max(radFirst, radEnd)} - lo;
  const double size = double{rWidth} + rHeight;
  const int n = ClampShapeCount(RoundedShapeCount(size * 0.25 * sweep / kDrawPi, kMaxShapePoints) & ~3,
                                kArcOutlineMin, kArcOutlineMax);
  const double step = sweep / n;
  S2DVector points[kArcOutlineMax + 3];
  const S2DVector centre = {xCenter, yCenter};
  points[0] = centre;
  for (int i = 0; i <= n; ++i) {
    points[i + 1] = EllipsePoint(xCenter, yCenter, rWidth, rHeight, lo + i * step);
  }
  points[n + 2] = centre;
  return DrawThinLines(points, static_cast<unsigned>(n + 2), argb, z, flags);
}

int ZGLDrawContextInterface::DrawBezier(const S2DVector* points, unsigned nPoints, uint32_t argb, double z,
                                        unsigned flags) {
  if (nPoints < 4) {
    return 1;
  }
  if (points == nullptr) {
    return 3;
  }
  const size_t segments = (nPoints - 1) / 3;
  if (segments >= UINT32_MAX / kBezierStepsMin) {  // the polyline's count would not fit
    return 3;
  }
  for (size_t i = 0; i <= 3 * segments; ++i) {
    if (!AllShapeValuesFinite({points[i].x, points[i].y})) {
      return 3;
    }
  }
  // A long chain shares the shape's points; each segment keeps its 8 steps.
  const int stepsMax = static_cast<int>(std::max<size_t>(kBezierStepsMin, kMaxShapePoints / segments));
  SSystem::SArray<S2DVector> output;
  output.Add(points[0]);
  for (size_t s = 0; s < segments; ++s) {
    const S2DVector* p = points + 3 * s;
    const double length = double{BezierDelta(p[0], p[1]).Length()} + BezierDelta(p[1], p[2]).Length() +
                          BezierDelta(p[2], p[3]).Length();
    const int k = ClampShapeCount(RoundedShapeCount(length / 4.0, stepsMax), kBezierStepsMin, stepsMax);
    const unsigned base = output.GetLength();
    S2DVector* out = output.Expand(base + static_cast<unsigned>(k)) + base;
    for (int j = 1; j <= k; ++j) {
      out[j - 1] = BezierPoint(p, static_cast<double>(j) / k);
    }
  }
  return DrawThinLines(output.GetData(), output.GetLength() - 1, argb, z, flags);
}

int ZGLDrawContextInterface::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                           double z, unsigned flags) {
  // The sums in 64 bits: a rectangle reaching past the int range stays whole.
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  const float right = static_cast<float>(int64_t{x} + width), bottom = static_cast<float>(int64_t{y} + height);
  const S2DVector points[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  return FillPolygon(points, 4, argb, z, flags);
}

int ZGLDrawContextInterface::FillEllipse(float xCenter, float yCenter, float rWidth, float rHeight, uint32_t argb,
                                         double z, unsigned flags) {
  if (!AllShapeValuesFinite({xCenter, yCenter, rWidth, rHeight})) {
    return 3;
  }
  const int n = EllipsePointCount(rWidth, rHeight, 4.0, kEllipseFillMin, kMaxShapePoints);
  SSystem::SArray<S2DVector> points;
  S2DVector* out = points.Expand(static_cast<unsigned>(n));
  EllipseRing(out, n, xCenter, yCenter, rWidth, rHeight);
  return FillPolygon(out, static_cast<unsigned>(n), argb, z, flags);
}

int ZGLDrawContextInterface::FillArc(float xCenter, float yCenter, float rWidth, float rHeight, float radFirst,
                                     float radEnd, uint32_t argb, double z, unsigned flags) {
  if (!AllShapeValuesFinite({xCenter, yCenter, rWidth, rHeight, radFirst, radEnd})) {
    return 3;
  }
  // At most a full turn, in at most two half turns: a counted loop, from a
  // start within one turn of 0 so that half turns still add to it.
  const double sweep = std::min(double{std::max(radFirst, radEnd)} - std::min(radFirst, radEnd), 2.0 * kDrawPi);
  double lo = std::fmod(double{std::min(radFirst, radEnd)}, 2.0 * kDrawPi);
  const double hi = lo + sweep;
  const double size = double{rWidth} + rHeight;
  S2DVector points[kPieStepsMax + 2];
  for (int half = 0; half < 2 && lo < hi; ++half, lo += kDrawPi) {
    const double end = std::min(hi, lo + kDrawPi);
    const double piece = end - lo;
    const int k = ClampShapeCount(RoundedShapeCount(piece * size * 0.5 / kDrawPi, kPieStepsMax), kPieStepsMin,
                                  kPieStepsMax);
    for (int i = 0; i <= k; ++i) {
      points[i] = EllipsePoint(xCenter, yCenter, rWidth, rHeight, lo + i * piece / k);
    }
    points[k + 1] = {xCenter, yCenter};
    FillPolygon(points, static_cast<unsigned>(k + 2), argb, z, flags);
  }
  return 0;
}

}  // namespace ZorvikGL
