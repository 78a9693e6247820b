// ZorvikGL::S3DFloatMatrix: the single-precision 3 × 3 matrix of render
// buffers, instance records and generated meshes, stored as three rows of
// four floats (m11, m12, m13, w1), (m21, m22, m23, w2), (m31, m32, m33, w3).
// The operations read and write the 3 × 3 part and leave w1..w3 as they are
// unless they say otherwise. Column vectors, as S3DMatrix: each operation
// is the float twin of the double one, with sums and products in single
// precision and square roots, reciprocals and thresholds in double.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct S3DFloatVector;
struct S3DVertexPosition;
struct S4DMatrix;
struct S3DMatrix;

struct ZORVIK_API S3DFloatMatrix {
  float m11, m12, m13, w1;
  float m21, m22, m23, w2;
  float m31, m32, m33, w3;

  // Element (row, column) of the 3 × 3 part, both 0 to 2.
  float& At(int row, int column) { return (&m11)[row * 4 + column]; }
  float At(int row, int column) const { return (&m11)[row * 4 + column]; }

  // The identity, with w1..w3 set to 0.
  S3DFloatMatrix& SetIdentity();
  // out = this·v; out may be v.
  S3DFloatVector& TransformVector(S3DFloatVector& out, const S3DFloatVector& v) const;
  // this = this × m on the 3 × 3 parts (m may be this).
  S3DFloatMatrix& MultiplyMatrix(const S3DFloatMatrix& m);
  // this = the inverse of source's 3 × 3 part (source may be this); the zero
  // matrix when the reciprocal of the determinant is infinite.
  S3DFloatMatrix& Inverse(const S3DFloatMatrix& source);
  // this = this × (the rotation that turns direction onto +z).
  void RotateToDirection(const S3DFloatVector& direction);
  // this = this × (the rotation that turns +z onto direction).
  void RotateFromDirection(const S3DFloatVector& direction);
  // As S3DMatrix::SetRotationBetween; its identity case also clears w1..w3.
  S3DFloatMatrix& SetRotationBetween(const S3DFloatVector& from, const S3DFloatVector& to);
  // As S3DMatrix::SetAxisRotation; the turn about the axis runs in double.
  void SetAxisRotation(double sin, double cos, const S3DFloatVector& axis);

  // out = the 3 × 3 part of source, w1..w3 set to 0.
  static S3DFloatMatrix& Copy(const S4DMatrix& source, S3DFloatMatrix& out);
  // out = source rounded to floats, w1..w3 set to 0.
  static S3DFloatMatrix& Copy(const S3DMatrix& source, S3DFloatMatrix& out);
  // out = the translation (m14, m24, m34) of source.
  static S3DFloatVector& GetTranslation(const S4DMatrix& source, S3DFloatVector& out);

  // Stream transforms with an SSE path and a scalar path chosen at every
  // call from SSystem::g_cpuFeatures; both give the same x, y, z (sums in
  // the order ((row·x + row·y) + row·z) + offset) and keep each w.
  // destination[i] = m·source[i] + offset; destination may be source.
  static void TransformVectors(const S3DFloatMatrix& m, S3DVertexPosition* destination,
                               const S3DVertexPosition* source, unsigned count, const S3DFloatVector& offset);
  // destination[i] += weights[i]·(m·source[i] + offset) where the weight
  // is not 0.
  static void TransformVectorsWeighted(const S3DFloatMatrix& m, S3DVertexPosition* destination,
                                       const S3DVertexPosition* source, const float* weights, unsigned count,
                                       const S3DFloatVector& offset);
};
static_assert(sizeof(S3DFloatMatrix) == 48, "records hold a float matrix as three rows of four floats");

}  // namespace ZorvikGL
