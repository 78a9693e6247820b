#include "common/zorvikgl/render3d/s3d_quaternion.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"
#include "common/zorvikgl/render3d/s3d_quaternion_from_matrix.h"

namespace ZorvikGL {

namespace {

// Lanes (a, b) negated where the lanes of d are below 0.
__m128d QuaternionNegateWhere(__m128d value, __m128d d) {
  const __m128d sign = _mm_set1_pd(-0.0);
  return _mm_xor_pd(value, _mm_and_pd(_mm_cmplt_pd(d, _mm_setzero_pd()), sign));
}

// 1/√sum, or 1 below 1e-20. The sum of a rotation's values is 1 within a
// few units in the last place: there 1 − (sum − 1)/2, the first term past 1
// of the series, is the factor within 3/8 (sum − 1)² (below a quarter of a
// unit), without the root and the division.
double QuaternionScale(double sum) {
  const double off = sum - 1.0;
  if (std::fabs(off) < 0x1p-27) {
    return 1.0 - 0.5 * off;
  }
  // The instruction: no call to report a negative (none comes, the values
  // being held at 0 or above), so that the callers keep no frame for it.
  return sum >= 1e-20 ? 1.0 / _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(sum))) : 1.0;
}

// Whose signs the off-diagonal elements give: 0 those of q1, q2, q3 against
// q0; 1 those of q2, q3 against q1 (q0 = 0); 2 that of q3 alone (q0 = q1 =
// 0). A part they are read against is at least 1e-10. One below 1e-6
// whose pairs square-sum to less than four times its value (a rotation's
// give sixteen times it, less its own square) is the rounding left in a
// half turn's diagonal: its pairs are rounding too and hold no signs, so
// the next part is taken. Without this a half turn came back as another
// rotation about every third time.
bool QuaternionRoundingOnly(double v, double x, double y, double z) { return (x * x + y * y) + z * z < 4.0 * v; }

[[gnu::always_inline]] inline int QuaternionSignPart(const S3DMatrix& m, double v0, double v1) {
  if (v0 >= 1e-12) {
    return 0;
  }
  if (v0 >= 1e-20 && !QuaternionRoundingOnly(v0, m.m32 - m.m23, m.m13 - m.m31, m.m21 - m.m12)) {
    return 0;
  }
  if (v1 >= 1e-12 || (v1 >= 1e-20 && !QuaternionRoundingOnly(v1, m.m12 + m.m21, m.m13 + m.m31, 0.0))) {
    return 1;
  }
  return 2;
}

}  // namespace

// The magnitudes come from the diagonal, each (value + 1)/4 held at 0 or
// above; the signs from the off-diagonal elements, against the part
// QuaternionSignPart names; the result is normalised when its length is at
// least 1e-10. The squares of the roots are the values themselves, so the
// length is the root of their sum, which the roots' factor reads without
// waiting for the roots. The thresholds compare the values with 1e-20, the
// squares of the roots'. The sums run in the stated order, two lanes at
// once here and four at once in the AVX2 twin, with the same results.
[[gnu::noinline]] void QuaternionFromMatrixSse2(S3DQuaternion& out, const S3DMatrix& m) {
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
  const __m128d scale = _mm_set1_pd(QuaternionScale(sum));
  low = _mm_mul_pd(_mm_sqrt_pd(low), scale);
  high = _mm_mul_pd(_mm_sqrt_pd(high), scale);
  const int part = QuaternionSignPart(m, v0, v1);
  if (part == 0) {
    low = QuaternionNegateWhere(low, _mm_set_pd(m.m32 - m.m23, 0.0));
    high = QuaternionNegateWhere(high, _mm_set_pd(m.m21 - m.m12, m.m13 - m.m31));
  } else if (part == 1) {
    low = _mm_move_sd(low, zero);
    high = QuaternionNegateWhere(high, _mm_set_pd(m.m13 + m.m31, m.m12 + m.m21));
  } else {
    low = zero;
    high = QuaternionNegateWhere(high, _mm_set_pd(m.m32 + m.m23, 0.0));
  }
  _mm_storeu_pd(&out.q0, low);
  _mm_storeu_pd(&out.q2, high);
}

// The four values in one register: the diagonal elements broadcast with
// their signs flipped by lane, so each lane adds what the two-lane code
// adds, in its order. One root instruction serves all four. The
// off-diagonal differences come from two loads of neighbouring elements,
// each with one element put in; lane 0's difference is left out by the
// sign mask (q0 keeps its sign).
[[gnu::noinline]] __attribute__((target("avx2"))) void QuaternionFromMatrixAvx2(S3DQuaternion& out, const S3DMatrix& m) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d a = _mm256_xor_pd(_mm256_broadcast_sd(&m.m11), _mm256_set_pd(-0.0, -0.0, 0.0, 0.0));
  const __m256d b = _mm256_xor_pd(_mm256_broadcast_sd(&m.m22), _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
  const __m256d c = _mm256_xor_pd(_mm256_broadcast_sd(&m.m33), _mm256_set_pd(0.0, -0.0, -0.0, 0.0));
  __m256d v = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a, b), c), _mm256_set1_pd(1.0));
  v = _mm256_max_pd(zero, _mm256_mul_pd(v, _mm256_set1_pd(0.25)));  // a NaN stays
  const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
  const double v0 = _mm_cvtsd_f64(low), v1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
  const double sum = ((v0 + v1) + _mm_cvtsd_f64(high)) + _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  __m256d q = _mm256_mul_pd(_mm256_sqrt_pd(v), _mm256_set1_pd(QuaternionScale(sum)));
  __m256d d;  // negative where a lane is negated
  const int part = QuaternionSignPart(m, v0, v1);
  if (part == 0) {
    // (m11, m32, m13, m21) − (m22, m23, m31, m12).
    const __m256d x = _mm256_blend_pd(_mm256_loadu_pd(&m.m11), _mm256_broadcast_sd(&m.m32), 0x2);
    const __m256d y = _mm256_blend_pd(_mm256_loadu_pd(&m.m22), _mm256_broadcast_sd(&m.m12), 0x8);
    d = _mm256_sub_pd(x, y);
  } else if (part == 1) {
    q = _mm256_blend_pd(q, zero, 0x1);
    d = _mm256_add_pd(_mm256_set_pd(m.m13, m.m12, 0.0, 0.0), _mm256_set_pd(m.m31, m.m21, 0.0, 0.0));
  } else {
    q = _mm256_blend_pd(q, zero, 0x3);
    d = _mm256_set_pd(m.m32 + m.m23, 0.0, 0.0, 0.0);
  }
  q = _mm256_xor_pd(q, _mm256_and_pd(_mm256_cmp_pd(d, zero, _CMP_LT_OQ), _mm256_set_pd(-0.0, -0.0, -0.0, 0.0)));
  _mm256_storeu_pd(&out.q0, q);
}

// The path is chosen once, when the library is bound: a call goes straight
// to it, with no test or jump of its own. The loader may run this before
// any initialiser, the sanitizers' included, so it reads the processor's
// features itself and is not instrumented.
extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) auto zorvik_quaternion_from_matrix_path()
    -> void (*)(S3DQuaternion*, const S3DMatrix&) {
  __builtin_cpu_init();
  // The member's own form: this as the first argument, as the paths take it.
  const auto path = reinterpret_cast<void (*)()>(__builtin_cpu_supports("avx2") ? &QuaternionFromMatrixAvx2
                                                                                 : &QuaternionFromMatrixSse2);
  return reinterpret_cast<void (*)(S3DQuaternion*, const S3DMatrix&)>(path);
}

// Clang takes the member's declaration here only as a definition unless told.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wout-of-line-declaration"
#endif
void S3DQuaternion::FromMatrix(const S3DMatrix& m) __attribute__((ifunc("zorvik_quaternion_from_matrix_path")));
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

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
