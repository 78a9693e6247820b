// The single-precision 3 × 3 matrix steps of the script structure
// "Matrix3D": row storage, column vectors, sums and products in single
// precision in the order written, square roots and the elementary
// rotations' sines and cosines in double precision, each product rounded to
// float.
#pragma once

#include <array>

namespace Palimor::Matrix3Math {

using Matrix = std::array<float, 9>;  // m11, m12, m13, m21, ... m33
using Vector = std::array<float, 3>;

Matrix Identity();
// The rotation matrix of the quaternion (q0, q1, q2, q3) as stored, not
// normalised first.
Matrix FromQuaternion(const std::array<float, 4>& q);
// a × b.
Matrix Multiply(const Matrix& a, const Matrix& b);
// m·v: each row ((r1·x + r2·y) + r3·z).
Vector Transform(const Matrix& m, const Vector& v);
float Determinant(const Matrix& m);
// The adjugate times (float)(1/determinant); the zero matrix when that
// reciprocal is infinite.
Matrix Inverse(const Matrix& m);
Matrix Transpose(const Matrix& m);
// m × Rx(s, c), m × Ry(s, c), m × Rz(s, c).
Matrix RotateX(const Matrix& m, double s, double c);
Matrix RotateY(const Matrix& m, double s, double c);
Matrix RotateZ(const Matrix& m, double s, double c);
// m × R(v) (turns v onto +Z) and m × F(v) (turns +Z onto v).
Matrix RotateOntoZ(const Matrix& m, const Vector& v);
Matrix RotateFromZ(const Matrix& m, const Vector& v);
// m × diag(x, y, z).
Matrix ScaleColumns(const Matrix& m, float x, float y, float z);
// The double root of the single-precision sum of squares in order.
double Length(const Vector& v);
// In place by (float)(1/length); unchanged when the length is 0.
Vector Normalized(const Vector& v);
Vector Cross(const Vector& a, const Vector& b);
float Dot(const Vector& a, const Vector& b);

// The whole-matrix operations of the script methods.
Matrix MagnifyOnVector(const Matrix& m, const Vector& v, float s);
Matrix RotateOnVector(const Vector& v, double s, double c);
Matrix RotationBetween(const Vector& v0, const Vector& v1);
// this becomes the camera rotation; eye receives the eye point in camera
// coordinates.
Matrix CameraAngle(const Vector& target, const Vector& view, const Vector& top, Vector& eye);

}  // namespace Palimor::Matrix3Math
