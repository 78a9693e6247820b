// ZorvikGL::S3DCubicSpline and S3DVectorSpline: natural cubic splines of
// doubles (second derivative zero at both ends) through runs of keys, for
// keyframe tracks and imported animations.
//
// A spline is one record per knot, in knot order; on its segment the curve
// is ((a3·t + a2)·t + a1)·t + y with t = position − x. For three knots or
// more the last record is the constant {0, 0, 0, y, x} of the last key; one
// or two knots give a single record (a constant or a line) that serves
// every position.
//
// Knots are meant to increase strictly. Where two neighbouring knots do
// not (a repeated key), the run of keys ends there: each run is built on
// its own and the segment between the runs is the constant of the run's
// last key, so a finite input never gives a non-finite curve.
#pragma once

#include "common/system/s_array.h"

namespace ZorvikGL {

struct S3DCubicSplineSegment {
  double a3, a2, a1, y, x;
};

class ZORVIK_API S3DCubicSpline : public SSystem::SArray<S3DCubicSplineSegment> {
 public:
  using SEGMENT = S3DCubicSplineSegment;
  static constexpr unsigned windowKeys = 6;

  // Replaces the records with the natural spline through y[0..n-1] at
  // knots x[0..n-1] (no records when n is 0). Linear in n: the system for
  // the second derivatives is tridiagonal and solved by elimination along
  // its three diagonals.
  void BuildNatural(const double* y, const double* x, unsigned n);
  // Fills out[0..5] with the natural spline of six keys (five segments and
  // the constant record of the last key), solved with Inverse4; a singular
  // system gives straight segments.
  static void BuildNaturalWindow(const double* y, const double* x, SEGMENT out[windowKeys]);
  // As BuildNatural for n ≤ 5; longer runs take each segment from the
  // natural spline of the six keys around it (the first two and the last
  // two from the first and the last window): a fixed cost per key, with
  // values that agree at the knots and derivatives that nearly do.
  void BuildWindowed(const double* y, const double* x, unsigned n);

  // The curve at position: the record whose knot is the last one at or
  // before position (the first record before the first knot); 0 without
  // records.
  double Evaluate(double position) const;

 private:
  void BuildNaturalRun(const double* y, const double* x, unsigned n, SEGMENT* out);
  void BuildWindowedRun(const double* y, const double* x, unsigned n, SEGMENT* out);
  template <class BuildRun>
  void BuildRuns(const double* y, const double* x, unsigned n, BuildRun buildRun);
};

// Three splines, for the x, y and z components of vector keys.
class ZORVIK_API S3DVectorSpline {
 public:
  // Builds each component's windowed spline from keys[0..n-1] (x, y, z).
  void Build(const double (*keys)[3], const double* knots, unsigned n);
  // out = each component's record segment evaluated at position (the last
  // record's y past the records, 0 for a component without records).
  void EvaluateSegment(double position, unsigned segment, double out[3]) const;

  const S3DCubicSpline& GetComponent(int axis) const { return m_splines[axis]; }

 private:
  S3DCubicSpline m_splines[3];
};

}  // namespace ZorvikGL
