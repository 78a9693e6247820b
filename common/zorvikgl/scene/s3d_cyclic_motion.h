// The motion shared by the cyclic controllers: a spin angle advanced at a
// constant speed and kept in [0, 2π), a loop clock that restarts (or runs
// out and back, over twice the loop time), the loop phase the clock gives
// on a path, and the turn about an axis chosen by type.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

namespace ZorvikGL::S3DCyclicMotion {

// Loop times at or below it do not loop: the clock stays at 0.
inline constexpr double kShortestLoop = 1e-5;
enum : int32_t { axisX = 0, axisY = 1, axisZ = 2, axisVector = 3 };

// The angle (radians) after dt seconds at speed degrees per second.
inline double StepAngle(double angle, double dt, double speed) {
  constexpr double twoPi = 2.0 * std::numbers::pi;
  const double w = dt * speed / 360.0 + angle / twoPi;
  return (w - std::floor(w)) * twoPi;
}

// The clock after dt seconds in a loop of loop seconds.
inline double StepClock(double clock, double dt, double loop, bool backAndForth) {
  const double period = backAndForth ? 2.0 * loop : loop;
  clock += dt;
  if (period < clock) {
    clock = period > kShortestLoop ? clock - std::floor(clock / period) * period : 0.0;
  }
  return clock;
}

// The phase on the path (0 … 1) at clock; back-and-forth loops fold the
// second half back.
inline double Phase(double clock, double loop, bool backAndForth) {
  const double v = loop > kShortestLoop ? clock / loop : 0.0;
  return backAndForth && v >= 1.0 ? 2.0 - v : v;
}

// out = the turn by angle about the axis of the type: x, y and z by their
// fixed matrices, axisVector about axis, any other type the identity.
template <class Matrix, class Vector>
void SetTurn(Matrix& out, int32_t axisType, double angle, const Vector& axis) {
  using Real = std::remove_reference_t<decltype(out.At(0, 0))>;
  const auto c = static_cast<Real>(std::cos(angle));
  const auto s = static_cast<Real>(std::sin(angle));
  out.SetIdentity();
  // The two axes the turn moves; the sine sits above the diagonal for x and
  // y, below it for z.
  int a = 1, b = 2;
  Real sign = 1;
  switch (axisType) {
    case axisX: break;
    case axisY: a = 0; break;
    case axisZ: a = 0, b = 1, sign = -1; break;
    case axisVector: out.SetAxisRotation(std::sin(angle), std::cos(angle), axis); return;
    default: return;
  }
  out.At(a, a) = c;
  out.At(b, b) = c;
  out.At(a, b) = sign * s;
  out.At(b, a) = -sign * s;
}

}  // namespace ZorvikGL::S3DCyclicMotion
