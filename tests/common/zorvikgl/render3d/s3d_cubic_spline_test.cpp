// Cubic splines and the square-matrix inverses behind them: the tabled
// cases, agreement of the tridiagonal solve with a dense solve for long
// runs, and finite curves for repeated knots.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "common/zorvikgl/render3d/s3d_cubic_spline.h"
#include "common/zorvikgl/render3d/s3d_square_matrix.h"

namespace {

using namespace ZorvikGL;
using SEGMENT = S3DCubicSpline::SEGMENT;

// Braced expectations list the fields in the order a3, a2, a1, y, x. A record is the cubic ((a3·h
// + a2)·h + a1)·h + y in the offset h = position - x. A tolerance of 0 demands exact equality.
void ExpectSegment(const SEGMENT& expected, const SEGMENT& actual, double tolerance, const char* what) {
  EXPECT_NEAR(expected.a3, actual.a3, tolerance) << what;
  EXPECT_NEAR(expected.a2, actual.a2, tolerance) << what;
  EXPECT_NEAR(expected.a1, actual.a1, tolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
  EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
}

TEST(CubicSpline, ThreeKeys) {
  const double x[] = {0, 1, 2}, y[] = {0, 1, 0};
  S3DCubicSpline spline;
  // Values come first and knots second; both are plain double arrays, so swapping them would still
  // compile.
  spline.BuildNatural(y, x, 3);
  ASSERT_EQ(3u, spline.GetLength());
  // The one interior equation is 2·(2 - 0)·M(1) = 6·(-1 - 1), so M(1) = -3. Then a3 = (-3 - 0) / 6
  // = -0.5, and a1 is the chord slope 1 plus 0.5.
  ExpectSegment({-0.5, 0, 1.5, 0, 0}, spline[0], 1e-15, "segment 0");
  ExpectSegment({0.5, -1.5, 0, 1, 1}, spline[1], 1e-15, "segment 1");
  // The last key gets a constant record of its own, which is why position 5 below still yields 0.
  ExpectSegment({0, 0, 0, 0, 2}, spline[2], 0, "last record");
  // M(1) = 2·a2 of segment 1; the ends have no curvature.
  EXPECT_EQ(-3.0, 2 * spline[1].a2);
  EXPECT_EQ(0.0, 2 * spline[0].a2);
  EXPECT_NEAR(0.0, 6 * spline[1].a3 * 1 + 2 * spline[1].a2, 1e-15);
  for (auto [position, value] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {2.0, 0.0}, {5.0, 0.0}}) {
    EXPECT_NEAR(value, spline.Evaluate(position), 1e-15) << position;
  }
}

TEST(CubicSpline, OneAndTwoKeysAndStraightKeys) {
  S3DCubicSpline spline;
  const double x2[] = {1, 3}, y2[] = {3, 7};
  spline.BuildNatural(y2, x2, 2);
  // Two keys make a single straight record with no constant one after it, so the line runs on past
  // both ends: 3 + 2·(5 - 1) = 11 and 3 + 2·(0 - 1) = 1.
  ASSERT_EQ(1u, spline.GetLength());
  ExpectSegment({0, 0, 2, 3, 1}, spline[0], 0, "two keys");
  EXPECT_EQ(11.0, spline.Evaluate(5));
  EXPECT_EQ(1.0, spline.Evaluate(0));

  const double x1[] = {4}, y1[] = {-2};
  spline.BuildNatural(y1, x1, 1);
  ASSERT_EQ(1u, spline.GetLength());
  ExpectSegment({0, 0, 0, -2, 4}, spline[0], 0, "one key");
  for (double p : {-100.0, 4.0, 1e9}) {
    EXPECT_EQ(-2.0, spline.Evaluate(p));
  }

  // Rebuilding the same object with no keys has to drop the earlier record; an empty spline
  // evaluates to 0.
  spline.BuildNatural(nullptr, nullptr, 0);
  EXPECT_EQ(0u, spline.GetLength());
  EXPECT_EQ(0.0, spline.Evaluate(1));

  // Unevenly spaced keys on y = 2x + 1: the chord slopes are all 2, so both builders must find no
  // curvature.
  const double xs[] = {0, 1, 3, 4, 7, 8, 10}, ys[] = {1, 3, 7, 9, 15, 17, 21};
  for (bool windowed : {false, true}) {
    windowed ? spline.BuildWindowed(ys, xs, 7) : spline.BuildNatural(ys, xs, 7);
    ASSERT_EQ(7u, spline.GetLength());
    for (unsigned i = 0; i < 6; ++i) {
      EXPECT_NEAR(0, spline[i].a3, 1e-12) << i;
      EXPECT_NEAR(0, spline[i].a2, 1e-12) << i;
      EXPECT_NEAR(2, spline[i].a1, 1e-12) << i;
      EXPECT_EQ(ys[i], spline.Evaluate(xs[i])) << "value at knot " << i;
    }
    // From three keys on, the constant record holds the last value; the line itself would give 201
    // here.
    EXPECT_EQ(21.0, spline.Evaluate(100));
  }
}

TEST(CubicSpline, WindowedRecordsComeFromTheirWindows) {
  const double x[] = {0, 0.5, 2, 3, 3.5, 5, 7}, y[] = {1, -2, 4, 0, 3, 3, -1};
  S3DCubicSpline first, second, windowed;
  first.BuildNatural(y, x, 6);
  // This window starts one key later, so second[j] describes the segment that begins at key j + 1
  // and is compared with windowed[j + 1].
  second.BuildNatural(y + 1, x + 1, 6);
  windowed.BuildWindowed(y, x, 7);
  ASSERT_EQ(7u, windowed.GetLength());
  ExpectSegment(first[0], windowed[0], 1e-12, "record 0 from keys 0..5");
  ExpectSegment(first[1], windowed[1], 1e-12, "record 1 from keys 0..5");
  ExpectSegment(first[2], windowed[2], 1e-12, "record 2: middle of keys 0..5");
  ExpectSegment(second[2], windowed[3], 1e-12, "record 3: middle of keys 1..6");
  ExpectSegment(second[3], windowed[4], 1e-12, "record 4 from the last window");
  ExpectSegment(second[4], windowed[5], 1e-12, "record 5 from the last window");
  ExpectSegment({0, 0, 0, -1, 7}, windowed[6], 0, "constant last record");
  // Neighbouring records may come from different windows, but both windows pass through the shared
  // keys, so the curve still meets them where the windows change.
  for (unsigned i = 0; i < 7; ++i) {
    EXPECT_NEAR(y[i], windowed.Evaluate(x[i]), 1e-12) << i;
  }

  SEGMENT window[6];
  // No count is passed: the window is six keys long and fills six records, the sixth being the
  // constant one.
  S3DCubicSpline::BuildNaturalWindow(y, x, window);
  for (unsigned i = 0; i < 6; ++i) {
    ExpectSegment(first[i], window[i], 1e-12, "six-key window");
  }
}

// Dense solve of the natural spline's system, as the reference.
std::vector<double> DenseSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y) {
  // The unknowns are the second derivatives at the k interior knots, so at least three keys are
  // needed.
  const int n = int(x.size()), k = n - 2;
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(k, k);
  Eigen::VectorXd r(k);
  for (int i = 0; i < k; ++i) {
    // Row i belongs to knot i + 1. The diagonal is twice the sum of the two adjoining intervals,
    // the neighbours are those intervals, and the right side is six times the change in chord
    // slope.
    A(i, i) = 2 * (x[i + 2] - x[i]);
    if (i > 0) A(i, i - 1) = x[i + 1] - x[i];
    if (i + 1 < k) A(i, i + 1) = x[i + 2] - x[i + 1];
    r(i) = 6 * ((y[i + 2] - y[i + 1]) / (x[i + 2] - x[i + 1]) - (y[i + 1] - y[i]) / (x[i + 1] - x[i]));
  }
  Eigen::VectorXd m = A.partialPivLu().solve(r);
  // The first and last entries stay zero, which is the natural end condition.
  std::vector<double> M(size_t(n), 0.0);
  for (int i = 0; i < k; ++i) M[size_t(i + 1)] = m(i);
  return M;
}

// Random runs of keys against the dense solve, and by what defines the
// natural spline (value, slope and curvature continuous at every knot, no
// curvature at the ends).
TEST(CubicSpline, LongRunsAgreeWithADenseSolve) {
  std::mt19937 random(20240611);
  // Steps of at least 0.05 keep the knots strictly increasing, so the dense reference does not
  // divide by zero.
  std::uniform_real_distribution<double> step(0.05, 3.0), value(-50, 50);
  for (unsigned n : {5u, 6u, 17u, 250u, 2000u}) {
    std::vector<double> x(n), y(n);
    double at = value(random);
    for (unsigned i = 0; i < n; ++i) {
      x[i] = at;
      at += step(random);
      y[i] = value(random);
    }
    S3DCubicSpline spline;
    spline.BuildNatural(y.data(), x.data(), n);
    ASSERT_EQ(n, spline.GetLength());
    const std::vector<double> M = DenseSecondDerivatives(x, y);
    for (unsigned i = 0; i + 1 < n; ++i) {
      // The second derivative of a segment starts at 2·a2 and changes at the rate 6·a3, hence M/2
      // and the difference of M over 6h.
      ASSERT_NEAR(0.5 * M[i], spline[i].a2, 1e-9) << "n " << n << " segment " << i;
      ASSERT_NEAR((M[i + 1] - M[i]) / (6 * (x[i + 1] - x[i])), spline[i].a3, 1e-9) << n << " " << i;
    }
    EXPECT_EQ(0.0, spline[0].a2);
    for (unsigned i = 0; i + 1 < n; ++i) {
      const SEGMENT& s = spline[i];
      const double h = x[i + 1] - x[i];
      const double value = ((s.a3 * h + s.a2) * h + s.a1) * h + s.y;
      const double slope = (3 * s.a3 * h + 2 * s.a2) * h + s.a1;
      const double curvature = 6 * s.a3 * h + 2 * s.a2;
      ASSERT_NEAR(y[i + 1], value, 1e-9) << n << " " << i;
      // The record after the last real segment is the constant one, whose slope need not match, so
      // there only the zero end curvature is checked.
      if (i + 2 < n) {
        ASSERT_NEAR(spline[i + 1].a1, slope, 1e-9) << n << " " << i;
        ASSERT_NEAR(2 * spline[i + 1].a2, curvature, 1e-9) << n << " " << i;
      } else {
        ASSERT_NEAR(0.0, curvature, 1e-9) << n;
      }
    }
  }
}

TEST(CubicSpline, RepeatedKnotsGiveFiniteCurves) {
  const double x[] = {0, 1, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8}, y[] = {0, 2, 5, 1, 4, 4, 9, -3, 0, 2, 2, 1};
  for (bool windowed : {false, true}) {
    // The counts 3 and 7 end the run on a repeated knot, and 4 and 12 have repeats inside it.
    for (unsigned n : {2u, 3u, 4u, 7u, 12u}) {
      S3DCubicSpline spline;
      windowed ? spline.BuildWindowed(y, x, n) : spline.BuildNatural(y, x, n);
      // Steps of 0.125 are exact in binary, so the positions hit the repeated knots themselves as
      // well as both sides of them.
      for (double p = -1; p <= 9; p += 0.125) {
        ASSERT_TRUE(std::isfinite(spline.Evaluate(p))) << "n " << n << " at " << p;
      }
      // Among equal knots the last key wins: with n = 3 the value at 1 is 5, not 2.
      EXPECT_EQ(y[n - 1], spline.Evaluate(x[n - 1])) << n;
    }
  }
  // The run before the repeated key is its own natural spline.
  S3DCubicSpline whole, run;
  whole.BuildNatural(y + 2, x + 2, 4);  // knots 1, 2, 3, 3
  run.BuildNatural(y + 2, x + 2, 3);
  ASSERT_EQ(4u, whole.GetLength());
  ExpectSegment(run[0], whole[0], 0, "run before the repeat");
  ExpectSegment(run[1], whole[1], 0, "run before the repeat");
  EXPECT_EQ(4.0, whole.Evaluate(3));

  SEGMENT window[6];
  S3DCubicSpline::BuildNaturalWindow(y + 3, x + 3, window);  // knots 2, 3, 3, 3, 4, 5
  for (const SEGMENT& s : window) {
    EXPECT_TRUE(std::isfinite(s.a3) && std::isfinite(s.a2) && std::isfinite(s.a1));
  }
}

TEST(VectorSpline, ComponentsAndSegments) {
  const double keys[][3] = {{0, 0, 1}, {1, 2, 1}, {0, 4, 1}};
  const double knots[] = {0, 1, 2};
  S3DVectorSpline spline;
  spline.Build(keys, knots, 3);
  double out[3];
  spline.EvaluateSegment(0.5, 0, out);
  EXPECT_NEAR(0.6875, out[0], 1e-15);  // -0.5·t³ + 1.5·t at 0.5
  EXPECT_NEAR(1.0, out[1], 1e-15);
  EXPECT_EQ(1.0, out[2]);
  // The position is absolute, not an offset into the segment: 1.0 in segment 1 is its start, (1,
  // 2), whereas an offset of 1 would reach (0, 4).
  spline.EvaluateSegment(1.0, 1, out);
  EXPECT_NEAR(1.0, out[0], 1e-15);
  EXPECT_NEAR(2.0, out[1], 1e-15);
  spline.EvaluateSegment(9.0, 7, out);  // past the records: the last values
  EXPECT_EQ(0.0, out[0]);
  EXPECT_EQ(4.0, out[1]);
  EXPECT_EQ(1.0, out[2]);
  S3DVectorSpline empty;
  empty.EvaluateSegment(1.0, 0, out);
  EXPECT_EQ(0.0, out[0]);
}

TEST(SquareMatrix, InversesAndDeterminants) {
  S3DSquareMatrix one(1);
  one.At(0, 0) = 4;
  S3DSquareMatrix inverse;
  inverse.SetInverse(one);
  ASSERT_EQ(1, inverse.GetSize());
  EXPECT_EQ(0.25, inverse.At(0, 0));

  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-3, 3);
  for (int size : {2, 3, 4, 7}) {
    S3DSquareMatrix m(size);
    // Adding 8 puts the diagonal between 5 and 11 while the other entries stay within ±3, making a
    // nearly singular draw unlikely.
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) m.At(r, c) = value(random) + (r == c ? 8 : 0);
    // The same target is reused for growing sizes, so it must take on the size of its argument.
    inverse.SetInverse(m);
    ASSERT_EQ(size, inverse.GetSize());
    Eigen::MatrixXd dense(size, size);
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) dense(r, c) = m.At(r, c);
    const Eigen::MatrixXd reference = dense.inverse();
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) EXPECT_NEAR(reference(r, c), inverse.At(r, c), 1e-12) << size;

    S3DSquareMatrix::MINOR minor;
    minor.SelectWhole(m);
    // The tolerance is relative because determinants grow quickly with size, to the order of 8^7,
    // about two million, for size 7.
    EXPECT_NEAR(dense.determinant(), minor.Determinant(), 1e-9 * std::fabs(dense.determinant())) << size;
    // Row 1 and column 0 are left out, so the minor begins at m(0, 1). For size 2 that is its only
    // element, which is why the far corner is compared only for larger sizes.
    minor.Select(m, 1, 0);
    ASSERT_EQ(size - 1, minor.GetSize());
    EXPECT_EQ(m.At(0, 1), minor.At(0, 0));
    if (size > 2) {
      EXPECT_EQ(m.At(size - 1, size - 1), minor.At(size - 2, size - 2));
    }
    if (size == 4) {
      double out[16];
      // Both arrays are row-major: element i is row i / 4, column i % 4.
      S3DSquareMatrix::Inverse4(m.GetElements(), out);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(reference(i / 4, i % 4), out[i], 1e-12) << i;
    }
  }

  // Rows 0 and 2 are equal, so the determinant is 0 and no inverse exists; the result is then all
  // zeros instead of infinities or NaN.
  const double equalRows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0, 1, 0, 2};
  double out[16];
  S3DSquareMatrix::Inverse4(equalRows, out);
  for (double v : out) EXPECT_EQ(0.0, v);
}

}  // namespace
