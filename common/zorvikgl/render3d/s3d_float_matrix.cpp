#include "common/zorvikgl/render3d/s3d_float_matrix.h"

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

S3DFloatMatrix& S3DFloatMatrix::SetIdentity() {
  *this = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  return *this;
}

S3DFloatVector& S3DFloatMatrix::TransformVector(S3DFloatVector& out, const S3DFloatVector& v) const {
  const float x = v.x, y = v.y, z = v.z;
  out.x = (m11 * x + m12 * y) + m13 * z;
  out.y = (m21 * x + m22 * y) + m23 * z;
  out.z = (m31 * x + m32 * y) + m33 * z;
  return out;
}

S3DFloatMatrix& S3DFloatMatrix::MultiplyMatrix(const S3DFloatMatrix& m) {
  S3DMatrixAlgorithms::MultiplyMatrix(*this, m);
  return *this;
}

S3DFloatMatrix& S3DFloatMatrix::Inverse(const S3DFloatMatrix& source) {
  S3DMatrixAlgorithms::Inverse(*this, source);
  return *this;
}

void S3DFloatMatrix::RotateToDirection(const S3DFloatVector& direction) {
  S3DMatrixAlgorithms::RotateToDirection(*this, direction);
}

void S3DFloatMatrix::RotateFromDirection(const S3DFloatVector& direction) {
  S3DMatrixAlgorithms::RotateFromDirection(*this, direction);
}

S3DFloatMatrix& S3DFloatMatrix::SetRotationBetween(const S3DFloatVector& from, const S3DFloatVector& to) {
  S3DMatrixAlgorithms::SetRotationBetween(*this, from, to);
  return *this;
}

void S3DFloatMatrix::SetAxisRotation(double sin, double cos, const S3DFloatVector& axis) {
  S3DMatrixAlgorithms::SetAxisRotation(*this, sin, cos, axis);
}

S3DFloatMatrix& S3DFloatMatrix::Copy(const S4DMatrix& source, S3DFloatMatrix& out) {
  out = {source.m11, source.m12, source.m13, 0, source.m21, source.m22, source.m23, 0,
         source.m31, source.m32, source.m33, 0};
  return out;
}

S3DFloatVector& S3DFloatMatrix::GetTranslation(const S4DMatrix& source, S3DFloatVector& out) {
  out = {source.m14, source.m24, source.m34};
  return out;
}

}  // namespace ZorvikGL
