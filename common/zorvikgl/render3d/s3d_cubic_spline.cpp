/*
 * Turns keys into cubic segment records and evaluates them. The build methods cut the keys into
 * runs wherever a slope is not finite, solve each run for its second derivatives M, and write the
 * resulting records straight into the array's storage. Long runs in the windowed build solve
 * overlapping six-key systems instead of one large one. Evaluation finds a record by its knot and
 * applies its cubic to the distance from that knot.
 */
#include "common/zorvikgl/render3d/s3d_cubic_spline.h"

#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_square_matrix.h"

namespace ZorvikGL {

namespace {

using SEGMENT = S3DCubicSpline::SEGMENT;

// Equal knots divide by zero and give an infinity or a NaN; BuildRuns and FillSegments test for
// that instead of comparing knots.
double Slope(const double* y, const double* x, unsigned i) {
  return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

bool IsFinite(const SEGMENT& s) {
  return std::isfinite(s.a3) && std::isfinite(s.a2) && std::isfinite(s.a1);
}

// out[0..n-1] from the second derivatives M[0..n-1] (M[0] = M[n-1] = 0);
// false when a coefficient came out non-finite.
bool FillSegments(const double* y, const double* x, unsigned n, const double* M, SEGMENT* out) {
  bool finite = true;
  for (unsigned i = 0; i + 1 < n; ++i) {
    const double h = x[i + 1] - x[i];
    const double slope = Slope(y, x, i);
    // Runs cut by BuildRuns have finite slopes, so this matters when BuildNaturalWindow is called
    // directly with repeated knots: the segment then holds its left key's value.
    if (!std::isfinite(slope)) {
      out[i] = {0, 0, 0, y[i], x[i]};
      continue;
    }
    // Keys 0, 1, 0 at knots 0, 1, 2 have M = 0, −3, 0, so the first record is a3 = −0.5, a2 = 0,
    // a1 = 1.5, which reaches 1 at t = 1.
    out[i] = {(M[i + 1] - M[i]) / (6 * h), 0.5 * M[i], slope - (2 * M[i] + M[i + 1]) * h / 6, y[i], x[i]};
    finite = finite && IsFinite(out[i]);
  }
  out[n - 1] = {0, 0, 0, y[n - 1], x[n - 1]};
  return finite;
}

// As FillSegments, falling back to straight segments when the curve would
// not be finite.
void FillSegmentsOrLines(const double* y, const double* x, unsigned n, std::vector<double>& M, SEGMENT* out) {
  if (!FillSegments(y, x, n, M.data(), out)) {
    M.assign(n, 0.0);
    FillSegments(y, x, n, M.data(), out);
  }
}

// Right-hand side of the system for M(1) … M(n-2).
double RightHandSide(const double* y, const double* x, unsigned k) {
  return 6 * (Slope(y, x, k) - Slope(y, x, k - 1));
}

}  // namespace

void S3DCubicSpline::BuildNatural(const double* y, const double* x, unsigned n) {
  if (n == 0) {
    SetLength(0);
    return;
  }
  if (n <= 2) {
    const double slope = n == 2 ? Slope(y, x, 0) : 0.0;
    SetLength(1);
    (*this)[0] = {0, 0, std::isfinite(slope) ? slope : 0.0, y[0], x[0]};
    return;
  }
  SetLength(n);
  BuildRuns(y, x, n, [this](const double* ry, const double* rx, unsigned m, SEGMENT* out) {
    BuildNaturalRun(ry, rx, m, out);
  });
}

void S3DCubicSpline::BuildWindowed(const double* y, const double* x, unsigned n) {
  if (n < windowKeys) {
    BuildNatural(y, x, n);
    return;
  }
  SetLength(n);
  BuildRuns(y, x, n, [this](const double* ry, const double* rx, unsigned m, SEGMENT* out) {
    BuildWindowedRun(ry, rx, m, out);
  });
}

template <class BuildRun>
void S3DCubicSpline::BuildRuns(const double* y, const double* x, unsigned n, BuildRun buildRun) {
  unsigned start = 0;
  for (unsigned i = 0; i + 1 < n; ++i) {
    // Knots 0, 1, 1, 2 split into keys 0–1 and 2–3. Record 1 is then a constant, and Evaluate at 1
    // already takes record 2.
    if (!std::isfinite(Slope(y, x, i))) {
      buildRun(y + start, x + start, i + 1 - start, GetData() + start);
      start = i + 1;
    }
  }
  buildRun(y + start, x + start, n - start, GetData() + start);
}

void S3DCubicSpline::BuildNaturalRun(const double* y, const double* x, unsigned n, SEGMENT* out) {
  std::vector<double> M(n, 0.0);
  if (n >= 3) {
    // Elimination along the three diagonals: row i (for M(i+1)) has h(i)
    // left of the diagonal 2(x(i+2) − x(i)) and h(i+1) right of it.
    const unsigned k = n - 2;
    std::vector<double> diagonal(k), rhs(k);
    for (unsigned i = 0; i < k; ++i) {
      diagonal[i] = 2 * (x[i + 2] - x[i]);
      rhs[i] = RightHandSide(y, x, i + 1);
      if (i > 0) {
        // The element left of this diagonal equals the one right of the previous diagonal, so one
        // difference serves both. With increasing knots the diagonal outweighs its neighbours and
        // no pivoting is needed.
        const double w = (x[i + 1] - x[i]) / diagonal[i - 1];
        diagonal[i] -= w * (x[i + 1] - x[i]);
        rhs[i] -= w * rhs[i - 1];
      }
    }
    M[k] = rhs[k - 1] / diagonal[k - 1];
    for (unsigned i = k - 1; i-- > 0;) {
      M[i + 1] = (rhs[i] - (x[i + 2] - x[i + 1]) * M[i + 2]) / diagonal[i];
    }
  }
  FillSegmentsOrLines(y, x, n, M, out);
}

void S3DCubicSpline::BuildNaturalWindow(const double* y, const double* x, SEGMENT out[windowKeys]) {
  double A[16] = {};
  double r[4];
  for (int i = 0; i < 4; ++i) {
    // The unknowns are M(1) to M(4). M(0) and M(5) are zero, so their terms drop out of the first
    // and last row.
    A[i * 4 + i] = 2 * (x[i + 2] - x[i]);
    if (i > 0) {
      A[i * 4 + i - 1] = x[i + 1] - x[i];
    }
    if (i < 3) {
      A[i * 4 + i + 1] = x[i + 2] - x[i + 1];
    }
    r[i] = RightHandSide(y, x, unsigned(i + 1));
  }
  double inverse[16];
  S3DSquareMatrix::Inverse4(A, inverse);
  std::vector<double> M(windowKeys, 0.0);
  for (int i = 0; i < 4; ++i) {
    const double* row = inverse + i * 4;
    M[size_t(i + 1)] = row[0] * r[0] + row[1] * r[1] + row[2] * r[2] + row[3] * r[3];
  }
  FillSegmentsOrLines(y, x, windowKeys, M, out);
}

void S3DCubicSpline::BuildWindowedRun(const double* y, const double* x, unsigned n, SEGMENT* out) {
  if (n < windowKeys) {
    BuildNaturalRun(y, x, n, out);
    return;
  }
  SEGMENT window[windowKeys];
  for (unsigned w = 0; w + windowKeys <= n; ++w) {
    BuildNaturalWindow(y + w, x + w, window);
    // Later windows overwrite the tail of earlier ones, so an inner segment ends up from the
    // window where it is the middle one of five. With seven keys, records 0–2 stay from the first
    // window and 3–6 come from the second.
    const unsigned first = w == 0 ? 0 : 2;
    for (unsigned i = first; i < windowKeys; ++i) {
      out[w + i] = window[i];
    }
  }
}

double S3DCubicSpline::Evaluate(double position) const {
  const unsigned count = GetLength();
  if (count == 0) {
    return 0.0;
  }
  unsigned lo = 0, hi = count;
  // Record lo starts at or before position, or is record 0; record hi, if it exists, starts after
  // it. Equal knots move lo right, so the last of them wins.
  while (lo + 1 < hi) {
    const unsigned mid = (lo + hi) / 2;
    if (position < (*this)[mid].x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const SEGMENT& s = (*this)[lo];
  const double t = position - s.x;
  return ((s.a3 * t + s.a2) * t + s.a1) * t + s.y;
}

void S3DVectorSpline::Build(const double (*keys)[3], const double* knots, unsigned n) {
  // Each axis is gathered into a contiguous array, which the builder only reads during the call.
  std::vector<double> component(n);
  for (int axis = 0; axis < 3; ++axis) {
    for (unsigned i = 0; i < n; ++i) {
      component[i] = keys[i][axis];
    }
    m_splines[axis].BuildWindowed(component.data(), knots, n);
  }
}

void S3DVectorSpline::EvaluateSegment(double position, unsigned segment, double out[3]) const {
  for (int axis = 0; axis < 3; ++axis) {
    const S3DCubicSpline& spline = m_splines[axis];
    const unsigned count = spline.GetLength();
    if (segment < count) {
      const S3DCubicSpline::SEGMENT& s = spline[segment];
      const double t = position - s.x;
      out[axis] = ((s.a3 * t + s.a2) * t + s.a1) * t + s.y;
    } else {
      out[axis] = count > 0 ? spline[count - 1].y : 0.0;
    }
  }
}

}  // namespace ZorvikGL
