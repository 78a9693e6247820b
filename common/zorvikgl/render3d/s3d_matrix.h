// ZorvikGL::S3DMatrix: a 3 × 3 rotation-and-scale matrix in double
// precision, m11 to m33 row after row (72 bytes, no constructor).
//
// It acts on column vectors: M·v has x = m11·x + m12·y + m13·z, and so on
// row by row. The product A × B is the ordinary one, so (A × B)·v = A·(B·v):
// the right-hand factor acts first. A transformation is a matrix M with a
// translation p (v ↦ M·v + p); a child at (L, l) inside a parent at (P, p)
// is at (P × L, P·l + p). Texts that write v × M mean this same transform.
#pragma once

#include "common/system/zorvik_api.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {

struct ZORVIK_API S3DMatrix {
  double m11, m12, m13;
  double m21, m22, m23;
  double m31, m32, m33;

  // Element (row, column), both 0 to 2.
  double& At(int row, int column) { return (&m11)[row * 3 + column]; }
  double At(int row, int column) const { return (&m11)[row * 3 + column]; }

  S3DMatrix& SetIdentity();
  // out = this·v; out may be v. (Inline, as the products: they run per
  // vertex and per item.)
  S3DVector& TransformVector(S3DVector& out, const S3DVector& v) const {
    const double x = v.x, y = v.y, z = v.z;
    out.x = (m11 * x + m12 * y) + m13 * z;
    out.y = (m21 * x + m22 * y) + m23 * z;
    out.z = (m31 * x + m32 * y) + m33 * z;
    return out;
  }
  // v = this·v in place.
  S3DVector& MultiplyVector(S3DVector& v) const { return TransformVector(v, v); }
  // out = this × m, formed in a copy, so out may be this or m: element ij
  // is (m_i1·n_1j + m_i2·n_2j) + m_i3·n_3j.
  S3DMatrix& Multiply(S3DMatrix& out, const S3DMatrix& m) const {
    const S3DMatrix product{(m11 * m.m11 + m12 * m.m21) + m13 * m.m31, (m11 * m.m12 + m12 * m.m22) + m13 * m.m32,
                            (m11 * m.m13 + m12 * m.m23) + m13 * m.m33, (m21 * m.m11 + m22 * m.m21) + m23 * m.m31,
                            (m21 * m.m12 + m22 * m.m22) + m23 * m.m32, (m21 * m.m13 + m22 * m.m23) + m23 * m.m33,
                            (m31 * m.m11 + m32 * m.m21) + m33 * m.m31, (m31 * m.m12 + m32 * m.m22) + m33 * m.m32,
                            (m31 * m.m13 + m32 * m.m23) + m33 * m.m33};
    out = product;
    return out;
  }
  // this = this × m (m may be this).
  S3DMatrix& MultiplyMatrix(const S3DMatrix& m) { return Multiply(*this, m); }
  // this = the inverse of source (source may be this) by cofactors. A
  // singular source (a reciprocal of the determinant that overflows) gives
  // the zero matrix, a determinant that is not a number a matrix of them:
  // callers that divide by a scale taken from the result must check for 0.
  S3DMatrix& Inverse(const S3DMatrix& source);
  // this = this × R, R the rotation that turns the direction onto +z (the
  // direction's unit vector is R's third row). A zero direction changes
  // nothing; a vertical one turns only about x.
  void RotateToDirection(const S3DVector& direction);
  // this = the rotation that turns the direction of from into that of to;
  // a half turn about an axis perpendicular to from when they are opposite,
  // the identity when they are parallel or either is zero.
  void SetRotationBetween(const S3DVector& from, const S3DVector& to);
  // this = the stretch by scale along direction that leaves the plane across
  // it unchanged (I + (scale − 1)·d̂·d̂ᵀ, symmetric); the former content is
  // dropped. A direction of length 1e-8 or less leaves this unchanged.
  void SetDirectionalScale(double scale, const S3DVector& direction);
  // this = the rotation about axis by the angle with that sine and cosine.
  void SetAxisRotation(double sin, double cos, const S3DVector& axis);
  // The world-to-camera rotation of an eye looking at target: the viewing
  // direction goes onto +z and the up vector's image onto −y (when it has
  // a part across the view). Returns position = this·eye, so a world point
  // x is seen at this·x − position.
  S3DVector& SetLookAt(S3DVector& position, const S3DVector& target, const S3DVector& eye, const S3DVector& up);
};
static_assert(sizeof(S3DMatrix) == 72, "records hold a matrix as nine doubles");

}  // namespace ZorvikGL
