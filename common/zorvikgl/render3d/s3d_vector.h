// ZorvikGL::S3DVector and S3DVector4: points and directions in double
// precision. Plain values (24 and 32 bytes, no constructor), so scripts and
// records hold them as they stand.
//
// The engine's one convention: matrices act on column vectors. S3DMatrix M
// transforms v as M·v (x' = m11·x + m12·y + m13·z), A × B applies B first,
// and a child placed at local (L, l) inside a parent at (P, p) lands at
// (P × L, P·l + p). A text that writes v × M means this same transform.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API S3DVector {
  double x, y, z;

  // out = this + v, this − v; out may be this or v.
  S3DVector& Add(S3DVector& out, const S3DVector& v) const;
  S3DVector& Subtract(S3DVector& out, const S3DVector& v) const;
  // out = −this: every sign flips, so +0 becomes −0.
  S3DVector& Negate(S3DVector& out) const;
  // out = this × s, component by component.
  S3DVector& Multiply(double s, S3DVector& out) const;
  // out = this × v (the cross product); out may be this or v.
  S3DVector& CrossProduct(S3DVector& out, const S3DVector& v) const;
  // (x·v.x + y·v.y) + z·v.z.
  double DotProduct(const S3DVector& v) const { return (x * v.x + y * v.y) + z * v.z; }
  // √((x² + y²) + z²).
  double Length() const;
  // In place to unit length; a vector of length 0 (or not a number) stays.
  S3DVector& Normalize();
};
static_assert(sizeof(S3DVector) == 24, "records hold a vector as three doubles");

struct S3DVector4 {
  double x, y, z, w;
};
static_assert(sizeof(S3DVector4) == 32, "records hold a four-vector as four doubles");

}  // namespace ZorvikGL
