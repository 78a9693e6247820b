#include "common/zorvikgl/render3d/s3d_quaternion.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"

namespace ZorvikGL {

namespace {

// Lanes (a, b) negated where the lanes of d are below 0.
__m128d QuaternionNegateWhere(__m128d value, __m128d d) {
  const __m128d sign = _mm_set1_pd(-0.0);
  return _mm_xor_pd(value, _mm_and_pd(_mm_cmplt_pd(d, _mm_setzero_pd()), sign));
}

// 1/sum, or 1 below 1e-20. The sum of a rotation's values is 1 within a
// few units in the last place: there 2 − sum, the first Newton step from 1,
// is the reciprocal within (1 − sum)² (below half a unit), without the
// division.
double QuaternionReciprocal(double sum) {
  const double off = sum - 1.0;
  if (off > -0x1p-27 && off < 0x1p-27) {
    return 1.0 - off;
  }
  return sum >= 1e-20 ? 1.0 / sum : 1.0;
}

}  // namespace

// The magnitudes come from the diagonal, each (value + 1)/4 held at 0 or
// above; the signs from the off-diagonal elements, by whichever of q0 and
// q1 is at least 1e-10; the result is normalised when its length is at
// least 1e-10. The squares of the roots are the values themselves, so the
// length is taken from their sum, and each magnitude comes out normalised
// as √(value / sum): one division and four roots, two at a time, in place
// of four roots, their squares, a fifth root and a division. The
// thresholds compare the values with 1e-20, the squares of the roots'.
// The sums run in the stated order, two lanes at once.
void S3DQuaternion::FromMatrix(const S3DMatrix& m) {
  const __m128d one = _mm_set1_pd(1.0), quarter = _mm_set1_pd(0.25), zero = _mm_setzero_pd();
  // (m11 + m22 + m33 + 1, m11 − m22 − m33 + 1) and
  // (m22 − m11 − m33 + 1, −m11 − m22 + m33 + 1), each / 4.
  __m128d low = _mm_add_pd(_mm_add_pd(_mm_set1_pd(m.m11), _mm_set_pd(-m.m22, m.m22)), _mm_set_pd(-m.m33, m.m33));
  __m128d high = _mm_add_pd(_mm_set_pd(-m.m11, m.m22), _mm_set_pd(-m.m22, -m.m11));
  high = _mm_add_pd(high, _mm_set_pd(m.m33, -m.m33));
  low = _mm_max_pd(zero, _mm_mul_pd(_mm_add_pd(low, one), quarter));  // a NaN stays
  high = _mm_max_pd(zero, _mm_mul_pd(_mm_add_pd(high, one), quarter));
  const double v0 = _mm_cvtsd_f64(low), v1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
  const double sum = ((v0 + v1) + _mm_cvtsd_f64(high)) + _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  const __m128d scale = _mm_set1_pd(QuaternionReciprocal(sum));
  low = _mm_sqrt_pd(_mm_mul_pd(low, scale));
  high = _mm_sqrt_pd(_mm_mul_pd(high, scale));
  if (v0 >= 1e-20) {
    low = QuaternionNegateWhere(low, _mm_set_pd(m.m32 - m.m23, 0.0));
    high = QuaternionNegateWhere(high, _mm_set_pd(m.m21 - m.m12, m.m13 - m.m31));
  } else if (v1 >= 1e-20) {
    low = _mm_move_sd(low, zero);
    high = QuaternionNegateWhere(high, _mm_set_pd(m.m13 + m.m31, m.m12 + m.m21));
  } else {
    low = zero;
    high = QuaternionNegateWhere(high, _mm_set_pd(m.m32 + m.m23, 0.0));
  }
  double q[4];
  _mm_storeu_pd(q, low);
  _mm_storeu_pd(q + 2, high);
  q0 = q[0];
  q1 = q[1];
  q2 = q[2];
  q3 = q[3];
}

S3DMatrix& S3DQuaternion::ToMatrix(S3DMatrix& out) const {
  S3DMatrixAlgorithms::QuaternionToMatrix(out, *this);
  return out;
}

void S3DQuaternion::Normalize() { S3DMatrixAlgorithms::NormalizeQuaternion(*this); }

S3DQuaternion S3DQuaternion::Slerp(const S3DQuaternion& a, S3DQuaternion b, double t) {
  double cosine = a.q0 * b.q0 + a.q1 * b.q1 + a.q2 * b.q2 + a.q3 * b.q3;
  if (cosine < 0.0) {
    cosine = -cosine;
    b = {-b.q0, -b.q1, -b.q2, -b.q3};
  }
  double wa = 1.0 - t;
  double wb = t;
  if (cosine < 1.0 - 1e-6) {
    const double angle = std::acos(std::min(cosine, 1.0));
    const double sine = std::sin(angle);
    wa = std::sin((1.0 - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  S3DQuaternion out{wa * a.q0 + wb * b.q0, wa * a.q1 + wb * b.q1, wa * a.q2 + wb * b.q2, wa * a.q3 + wb * b.q3};
  out.Normalize();
  return out;
}

S3DQuaternion S3DQuaternion::Product(const S3DQuaternion& a, const S3DQuaternion& b) {
  return {a.q0 * b.q0 - a.q1 * b.q1 - a.q2 * b.q2 - a.q3 * b.q3, a.q0 * b.q1 + a.q1 * b.q0 + a.q2 * b.q3 - a.q3 * b.q2,
          a.q0 * b.q2 - a.q1 * b.q3 + a.q2 * b.q0 + a.q3 * b.q1, a.q0 * b.q3 + a.q1 * b.q2 - a.q2 * b.q1 + a.q3 * b.q0};
}

}  // namespace ZorvikGL
