/*
 * Converts a float quaternion from and to the 3 × 3 float matrix and normalises it, each by one
 * call into S3DMatrixAlgorithms, which takes the object to be written first.
 */
#include "common/zorvikgl/render3d/s3d_float_quaternion.h"

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"

namespace ZorvikGL {

void S3DFloatQuaternion::FromMatrix(const S3DFloatMatrix& m) { S3DMatrixAlgorithms::QuaternionFromMatrix(*this, m); }

S3DFloatMatrix& S3DFloatQuaternion::ToMatrix(S3DFloatMatrix& out) const {
  S3DMatrixAlgorithms::QuaternionToMatrix(out, *this);
  return out;
}

void S3DFloatQuaternion::Normalize() { S3DMatrixAlgorithms::NormalizeQuaternion(*this); }

}  // namespace ZorvikGL
