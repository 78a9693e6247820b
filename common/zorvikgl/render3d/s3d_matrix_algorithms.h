// The 3 × 3 matrix and quaternion algorithms, written once for the double
// types and their single-precision twins. Sums and products run in the
// element type; square roots, reciprocals and thresholds in double, so the
// float twins keep the precision the double routines state. Internal to the
// matrix sources.
#pragma once

#include <cmath>

namespace ZorvikGL::S3DMatrixAlgorithms {

// M × G, G the identity but G[a][a] = G[b][b] = c, G[a][b] = s and
// G[b][a] = −s: for each row, new m_ia = m_ia·c − m_ib·s and new
// m_ib = m_ib·c + m_ia·s. With double c and s a float matrix is turned in
// double and stored rounded.
template <class Matrix, class Scalar>
void TurnColumns(Matrix& m, int a, int b, Scalar c, Scalar s) {
  for (int i = 0; i < 3; ++i) {
    const auto ma = m.At(i, a), mb = m.At(i, b);
    m.At(i, a) = ma * c - mb * s;
    m.At(i, b) = mb * c + ma * s;
  }
}

// this = this × n on the 3 × 3 parts, row by row from the old row.
template <class Matrix>
void MultiplyRows(Matrix& m, const Matrix& n) {
  for (int i = 0; i < 3; ++i) {
    const auto a = m.At(i, 0), b = m.At(i, 1), c = m.At(i, 2);
    for (int j = 0; j < 3; ++j) {
      m.At(i, j) = (a * n.At(0, j) + b * n.At(1, j)) + c * n.At(2, j);
    }
  }
}

template <class Matrix>
void MultiplyMatrix(Matrix& m, const Matrix& n) {
  if (&m == &n) {
    const Matrix copy = n;
    MultiplyRows(m, copy);
    return;
  }
  MultiplyRows(m, n);
}

// Cofactors over the determinant; the reciprocal is taken in double and
// an infinite one (a singular or nearly singular source) becomes 0.
template <class Matrix>
void Inverse(Matrix& m, const Matrix& s) {
  using T = decltype(s.m11 + s.m11);
  const T c11 = s.m22 * s.m33 - s.m32 * s.m23;
  const T det = (s.m23 * s.m31 - s.m21 * s.m33) * s.m12 + c11 * s.m11 + (s.m32 * s.m21 - s.m22 * s.m31) * s.m13;
  T r = T(1.0 / double(det));
  if (std::isinf(r)) {
    r = T(0);
  }
  const T e[9] = {c11,
                  s.m32 * s.m13 - s.m33 * s.m12,
                  s.m12 * s.m23 - s.m22 * s.m13,
                  s.m23 * s.m31 - s.m33 * s.m21,
                  s.m33 * s.m11 - s.m13 * s.m31,
                  s.m13 * s.m21 - s.m23 * s.m11,
                  s.m32 * s.m21 - s.m22 * s.m31,
                  s.m12 * s.m31 - s.m32 * s.m11,
                  s.m22 * s.m11 - s.m12 * s.m21};
  for (int k = 0; k < 9; ++k) {
    m.At(k / 3, k % 3) = r * e[k];
  }
}

// The horizontal length h = √(x² + z²) and the full length l = √(y² + h²)
// of a direction, rounded to the vector's precision.
template <class Vector>
void DirectionLengths(const Vector& d, decltype(d.x)& h, decltype(d.x)& l) {
  using T = decltype(d.x);
  h = T(std::sqrt(double(d.x * d.x + d.z * d.z)));
  l = T(std::sqrt(double(d.y * d.y + h * h)));
}

// m = m × R, R the rotation that turns d onto +z.
template <class Matrix, class Vector>
void RotateToDirection(Matrix& m, const Vector& d) {
  decltype(d.x) h, l;
  DirectionLengths(d, h, l);
  if (!(double(l) > 1e-10)) {
    return;
  }
  TurnColumns(m, 1, 2, h / l, -d.y / l);
  if (double(h) > 1e-10) {
    TurnColumns(m, 0, 2, d.z / h, -d.x / h);
  }
}

// m = m × Rᵀ: the rotation that turns +z onto d.
template <class Matrix, class Vector>
void RotateFromDirection(Matrix& m, const Vector& d) {
  decltype(d.x) h, l;
  DirectionLengths(d, h, l);
  if (double(h) > 1e-10) {
    TurnColumns(m, 0, 2, d.z / h, d.x / h);
  }
  if (double(l) > 1e-10) {
    TurnColumns(m, 1, 2, h / l, d.y / l);
  }
}

// R = identity × (rotation of d onto +z), and m = R⁻¹.
template <class Matrix, class Vector>
void DirectionFrame(Matrix& m, Matrix& r, const Vector& d) {
  r.SetIdentity();
  RotateToDirection(r, d);
  Inverse(m, r);
}

template <class Matrix, class Vector>
void SetRotationBetween(Matrix& m, const Vector& from, const Vector& to) {
  using T = decltype(from.x);
  Vector n;
  from.CrossProduct(n, to);
  Matrix r;
  if (n.Length() > 1e-8) {
    n.Normalize();
    Vector f = from, t = to;
    f.Normalize();
    t.Normalize();
    DirectionFrame(m, r, n);
    Vector fp, tp;
    r.TransformVector(fp, f);
    r.TransformVector(tp, t);
    const T c = tp.y * fp.y + tp.x * fp.x;
    const T s = tp.y * fp.x - fp.y * tp.x;
    Matrix z;
    z.SetIdentity();
    z.m11 = c;
    z.m12 = -s;
    z.m21 = s;
    z.m22 = c;
    MultiplyMatrix(m, z);
    MultiplyMatrix(m, r);
    return;
  }
  if (from.DotProduct(to) < 0) {
    DirectionFrame(m, r, from);
    Matrix flip;
    flip.SetIdentity();
    flip.m11 = T(-1);
    flip.m33 = T(-1);
    MultiplyMatrix(m, flip);
    MultiplyMatrix(m, r);
    return;
  }
  m.SetIdentity();
}

// R⁻¹ × Z × R, R turning the axis onto +z and Z the turn about z; the
// column turn runs in double whatever the matrix holds.
template <class Matrix, class Vector>
void SetAxisRotation(Matrix& m, double sin, double cos, const Vector& axis) {
  Matrix r;
  DirectionFrame(m, r, axis);
  TurnColumns(m, 0, 1, cos, -sin);
  MultiplyMatrix(m, r);
}

// The unit quaternion (q0 scalar) of a rotation matrix: magnitudes from the
// diagonal, signs from the off-diagonal elements, then normalised. A part
// whose value lies within the element type's rounding of 0 (below 1e-6 in
// single precision, 1e-12 in double) and whose off-diagonal pairs
// square-sum to less than four times its value (a rotation's give sixteen
// times it, less its square) is what a half turn's diagonal leaves: its
// pairs hold no signs, and the next part gives them.
template <class Quaternion, class Matrix>
void QuaternionFromMatrix(Quaternion& q, const Matrix& m) {
  using T = decltype(q.q0);
  T v[4] = {((m.m11 + m.m22) + m.m33 + T(1)) * T(0.25), ((m.m11 - m.m22) - m.m33 + T(1)) * T(0.25),
            ((m.m22 - m.m11) - m.m33 + T(1)) * T(0.25), ((-m.m11 - m.m22) + m.m33 + T(1)) * T(0.25)};
  double value[4];
  for (int k = 0; k < 4; ++k) {
    value[k] = v[k] < T(0) ? 0.0 : double(v[k]);
    v[k] = T(std::sqrt(value[k]));
  }
  const double roundingGate = sizeof(T) < sizeof(double) ? 1e-6 : 1e-12;
  const auto roundingOnly = [roundingGate](double part, double x, double y, double z) {
    return part < roundingGate && (x * x + y * y) + z * z < 4.0 * part;
  };
  if (double(v[0]) >= 1e-10 &&
      !roundingOnly(value[0], double(m.m32 - m.m23), double(m.m13 - m.m31), double(m.m21 - m.m12))) {
    if (m.m32 - m.m23 < T(0)) v[1] = -v[1];
    if (m.m13 - m.m31 < T(0)) v[2] = -v[2];
    if (m.m21 - m.m12 < T(0)) v[3] = -v[3];
  } else if (double(v[1]) >= 1e-10 && !roundingOnly(value[1], double(m.m12 + m.m21), double(m.m13 + m.m31), 0.0)) {
    v[0] = T(0);
    if (m.m12 + m.m21 < T(0)) v[2] = -v[2];
    if (m.m13 + m.m31 < T(0)) v[3] = -v[3];
  } else {
    v[0] = v[1] = T(0);
    if (m.m32 + m.m23 < T(0)) v[3] = -v[3];
  }
  q = Quaternion{v[0], v[1], v[2], v[3]};
  q.Normalize();
}

// The rotation matrix of a unit quaternion (q0 scalar).
template <class Matrix, class Quaternion>
void QuaternionToMatrix(Matrix& m, const Quaternion& q) {
  using T = decltype(q.q0);
  const T q0 = q.q0, q1 = q.q1, q2 = q.q2, q3 = q.q3;
  m.m11 = T(1) - T(2) * (q2 * q2 + q3 * q3);
  m.m12 = T(2) * (q1 * q2 - q0 * q3);
  m.m13 = T(2) * (q1 * q3 + q0 * q2);
  m.m21 = T(2) * (q1 * q2 + q0 * q3);
  m.m22 = T(1) - T(2) * (q1 * q1 + q3 * q3);
  m.m23 = T(2) * (q2 * q3 - q0 * q1);
  m.m31 = T(2) * (q1 * q3 - q0 * q2);
  m.m32 = T(2) * (q2 * q3 + q0 * q1);
  m.m33 = T(1) - T(2) * (q1 * q1 + q2 * q2);
}

// In place to unit length: len = √(((q0² + q1²) + q2²) + q3²) rounded to
// the element type; multiplied by 1/len (rounded) when len ≥ 1e-10.
template <class Quaternion>
void NormalizeQuaternion(Quaternion& q) {
  using T = decltype(q.q0);
  const T sum = ((q.q0 * q.q0 + q.q1 * q.q1) + q.q2 * q.q2) + q.q3 * q.q3;
  const T length = T(std::sqrt(double(sum)));
  if (!(double(length) >= 1e-10)) {
    return;
  }
  const T f = T(1.0 / double(length));
  q.q0 *= f;
  q.q1 *= f;
  q.q2 *= f;
  q.q3 *= f;
}

}  // namespace ZorvikGL::S3DMatrixAlgorithms
