// The 3 × 3 matrix steps of the script structure "Matrix3D".
#include "common/palimor/classes/pl_matrix3_math.h"

#include <cmath>

namespace Palimor::Matrix3Math {

namespace {

// Computes rotations, scalings and inverses on 3 × 3 float matrices stored row by row and applied
// to column vectors. The rotate and scale steps multiply on the right, so the step added last acts
// on a vector first. Most axis-based functions turn the axis onto z with RotateOntoZ, do their
// work there and turn back with the inverse. Nothing is shared between calls; results are returned
// by value, with CameraAngle also filling its eye argument.
float At(const Matrix& m, int row, int column) { return m[row * 3 + column]; }

}  // namespace

Matrix Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// q[0] is the scalar part. The quaternion is not normalised: (1, 0, 0, 0) gives the identity, but
// (2, 0, 0, 0) gives four times it.
Matrix FromQuaternion(const std::array<float, 4>& q) {
  const float q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  return {((q0 * q0 + q1 * q1) - q2 * q2) - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q0 * q2 + q1 * q3),
          2 * (q0 * q3 + q1 * q2), ((q0 * q0 - q1 * q1) + q2 * q2) - q3 * q3, 2 * (q2 * q3 - q0 * q1),
          2 * (q1 * q3 - q0 * q2), 2 * (q0 * q1 + q2 * q3), ((q0 * q0 - q1 * q1) - q2 * q2) + q3 * q3};
}

// The product a·b, which applies b to a vector first and then a.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The brackets fix the order of the float additions; regrouping them can change the last
      // bits of a result.
      out[i * 3 + j] = (At(a, i, 0) * At(b, 0, j) + At(a, i, 1) * At(b, 1, j)) + At(a, i, 2) * At(b, 2, j);
    }
  }
  return out;
}

Vector Transform(const Matrix& m, const Vector& v) {
  Vector out;
  for (int i = 0; i < 3; ++i) {
    out[i] = (At(m, i, 0) * v[0] + At(m, i, 1) * v[1]) + At(m, i, 2) * v[2];
  }
  return out;
}

namespace {

// The nine cofactors, each (a·b − c·d) in single precision.
Matrix Cofactors(const Matrix& m) {
  const float m11 = m[0], m12 = m[1], m13 = m[2], m21 = m[3], m22 = m[4], m23 = m[5], m31 = m[6], m32 = m[7],
              m33 = m[8];
  // Laid out by row with the signs already included, so DeterminantOf can use the first row
  // directly and Inverse just has to transpose.
  return {m22 * m33 - m32 * m23, m23 * m31 - m21 * m33, m32 * m21 - m22 * m31,
          m13 * m32 - m12 * m33, m11 * m33 - m13 * m31, m12 * m31 - m11 * m32,
          m12 * m23 - m13 * m22, m13 * m21 - m11 * m23, m11 * m22 - m12 * m21};
}

float DeterminantOf(const Matrix& m, const Matrix& cofactors) {
  return (m[0] * cofactors[0] + m[1] * cofactors[1]) + m[2] * cofactors[2];
}

}  // namespace

float Determinant(const Matrix& m) { return DeterminantOf(m, Cofactors(m)); }

// The transposed cofactors times 1/determinant. For diag(2, 1, 1) the cofactors are diag(1, 2, 2)
// and the factor is 0.5, giving diag(0.5, 1, 1).
Matrix Inverse(const Matrix& m) {
  const Matrix cofactors = Cofactors(m);
  float e = static_cast<float>(1.0 / static_cast<double>(DeterminantOf(m, cofactors)));
  // A determinant of 0, or one too small for its reciprocal to fit a float, gives infinity here.
  // With 0 instead, finite cofactors yield the zero matrix rather than infinities and NaN.
  if (std::isinf(e)) {
    e = 0.0f;
  }
  Matrix out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The swapped indices j and i do the transposing.
      out[i * 3 + j] = cofactors[j * 3 + i] * e;
    }
  }
  return out;
}

Matrix Transpose(const Matrix& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

namespace {

// Columns p and q of m mixed: new p = p·pp + q·qp, new q = p·pq + q·qq, in
// double, each rounded to float.
Matrix MixColumns(const Matrix& m, int p, int q, double pp, double qp, double pq, double qq) {
  Matrix out = m;
  for (int i = 0; i < 3; ++i) {
    // Both old values are read before either is written, since new q still needs the old p.
    const double a = At(m, i, p);
    const double b = At(m, i, q);
    out[i * 3 + p] = static_cast<float>(a * pp + b * qp);
    out[i * 3 + q] = static_cast<float>(a * pq + b * qq);
  }
  return out;
}

}  // namespace

// Rx = [[1, 0, 0], [0, c, s], [0, −s, c]].
Matrix RotateX(const Matrix& m, double s, double c) { return MixColumns(m, 1, 2, c, -s, s, c); }
// Ry = [[c, 0, s], [0, 1, 0], [−s, 0, c]].
Matrix RotateY(const Matrix& m, double s, double c) { return MixColumns(m, 0, 2, c, -s, s, c); }
// Rz = [[c, −s, 0], [s, c, 0], [0, 0, 1]].
Matrix RotateZ(const Matrix& m, double s, double c) { return MixColumns(m, 0, 1, c, s, -s, c); }

namespace {

// l is the length of the vector's shadow on the xz plane and h its full length; their ratio is the
// cosine of the tilt out of that plane.
struct DirectionLengths {
  float l;  // √(x² + z²)
  float h;  // √(x² + y² + z²)
};

DirectionLengths LengthsOf(const Vector& v) {
  return {static_cast<float>(std::sqrt(static_cast<double>(v[0] * v[0] + v[2] * v[2]))),
          static_cast<float>(Length(v))};
}

}  // namespace

// Returns m·Rx·Ry, where Rx·Ry takes v to (0, 0, h). For v = (3, 0, 4), l and h are 5, the X step
// does nothing, and the Y step with s = -0.6, c = 0.8 gives (0, 0, 5).
Matrix RotateOntoZ(const Matrix& m, const Vector& v) {
  const DirectionLengths d = LengthsOf(v);
  Matrix out = m;
  // A vector of almost no length has no direction; both steps are skipped and m comes back
  // unchanged.
  if (d.h > 1e-10) {
    out = RotateX(out, -static_cast<double>(v[1]) / d.h, static_cast<double>(d.l) / d.h);
  }
  // A vector along y has l = 0, and the X step alone already puts it on z.
  if (d.l > 1e-10) {
    out = RotateY(out, -static_cast<double>(v[0]) / d.l, static_cast<double>(v[2]) / d.l);
  }
  return out;
}

// Undoes RotateOntoZ by taking the same angles with opposite signs in reverse order, so it turns
// the z axis onto v.
Matrix RotateFromZ(const Matrix& m, const Vector& v) {
  const DirectionLengths d = LengthsOf(v);
  Matrix out = m;
  if (d.l > 1e-10) {
    out = RotateY(out, static_cast<double>(v[0]) / d.l, static_cast<double>(v[2]) / d.l);
  }
  if (d.h > 1e-10) {
    out = RotateX(out, static_cast<double>(v[1]) / d.h, static_cast<double>(d.l) / d.h);
  }
  return out;
}

// Equals m·diag(x, y, z): a vector is scaled along the axes before m acts on it.
Matrix ScaleColumns(const Matrix& m, float x, float y, float z) {
  Matrix out = m;
  for (int i = 0; i < 3; ++i) {
    out[i * 3] *= x;
    out[i * 3 + 1] *= y;
    out[i * 3 + 2] *= z;
  }
  return out;
}

double Length(const Vector& v) { return std::sqrt(static_cast<double>((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2])); }

Vector Normalized(const Vector& v) {
  const double length = Length(v);
  // Catches a zero length and NaN alike, returning v as it is instead of dividing by zero.
  if (!(length > 0.0)) {
    return v;
  }
  const float k = static_cast<float>(1.0 / length);
  return {v[0] * k, v[1] * k, v[2] * k};
}

Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const Vector& a, const Vector& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

Matrix MagnifyOnVector(const Matrix& m, const Vector& v, float s) {
  if (Length(v) <= 1e-8) {
    return m;
  }
  const Matrix r = RotateOntoZ(Identity(), v);
  // Turns the axis onto z, stretches z by s and turns back. With v = (0, 0, 2) and s = 3, r is the
  // identity and the result diag(1, 1, 3).
  return Multiply(ScaleColumns(Inverse(r), 1.0f, 1.0f, s), r);
}

// s and c are the sine and cosine of the angle. With v along z, s = 1 and c = 0, x turns onto y. A
// v of almost no length leaves r the identity, so the turn is then about z.
Matrix RotateOnVector(const Vector& v, double s, double c) {
  const Matrix r = RotateOntoZ(Identity(), v);
  return Multiply(RotateZ(Inverse(r), s, c), r);
}

Matrix RotationBetween(const Vector& v0, const Vector& v1) {
  Vector a = Cross(v0, v1);
  const double n = Length(a);
  // The cross product is the turning axis, and it is usable only when the vectors are not nearly
  // parallel.
  if (n > 1e-8) {
    const float nf = static_cast<float>(n);
    a = {a[0] / nf, a[1] / nf, a[2] / nf};
    const Matrix r = RotateOntoZ(Identity(), a);
    const Vector p = Transform(r, Normalized(v0));
    const Vector q = Transform(r, Normalized(v1));
    // With the axis on z, p and q lie in the xy plane as unit vectors, so these are the sine and
    // cosine of the angle from p to q. From (1, 0, 0) to (0, 1, 0) they are 1 and 0.
    const float s = p[0] * q[1] - p[1] * q[0];
    const float c = p[0] * q[0] + p[1] * q[1];
    return Multiply(RotateZ(Inverse(r), s, c), r);
  }
  // Nearly parallel vectors of the same direction need no turn; a zero vector also ends here.
  if (Dot(v0, v1) >= 0.0f) {
    return Identity();
  }
  const Matrix r = RotateOntoZ(Identity(), v0);
  // Opposite vectors need a half turn about some axis across v0. Flipping x and z in the turned
  // frame is one, and the two signs keep it a rotation rather than a mirror.
  return Multiply(ScaleColumns(Inverse(r), -1.0f, 1.0f, -1.0f), r);
}

Matrix CameraAngle(const Vector& target, const Vector& view, const Vector& top, Vector& eye) {
  const Vector direction = {target[0] - view[0], target[1] - view[1], target[2] - view[2]};
  // The line of sight goes onto z first; the roll about z that follows does not disturb it.
  Matrix m = RotateOntoZ(Identity(), direction);
  const Vector up = Transform(m, top);
  const float a = up[0];
  const float b = up[1];
  const float t = static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b)));
  // When top lies along the line of sight, its x and y parts vanish and no roll can be derived, so
  // the step is left out.
  if (t > 1e-8) {
    // Rolls the up vector onto negative y: (a, b) goes to (0, -t). For a = 0, b = 3 the matrix is
    // diag(-1, -1, 1).
    const Matrix q = {-b / t, a / t, 0, -a / t, -b / t, 0, 0, 0, 1};
    m = Multiply(q, m);
  }
  // Must come after the roll, because eye is the view point expressed in the finished camera axes.
  eye = Transform(m, view);
  return m;
}

}  // namespace Palimor::Matrix3Math
