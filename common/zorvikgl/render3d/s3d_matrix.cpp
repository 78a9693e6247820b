/*
 * Builds rotations, inverses and stretches, mostly by handing the work to the shared templates
 * with this matrix as the output. The directional stretch and the look-at view are put together
 * here from those steps. RotateToDirection multiplies onto what the matrix already holds, so both
 * start it from an identity.
 */
#include "common/zorvikgl/render3d/s3d_matrix.h"

#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {

S3DMatrix& S3DMatrix::SetIdentity() {
  *this = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  return *this;
}

S3DMatrix& S3DMatrix::Inverse(const S3DMatrix& source) {
  S3DMatrixAlgorithms::Inverse(*this, source);
  return *this;
}

void S3DMatrix::RotateToDirection(const S3DVector& direction) {
  S3DMatrixAlgorithms::RotateToDirection(*this, direction);
}

void S3DMatrix::SetRotationBetween(const S3DVector& from, const S3DVector& to) {
  S3DMatrixAlgorithms::SetRotationBetween(*this, from, to);
}

// R turns the direction onto +z; R⁻¹ × diag(1, 1, s) × R scales along it.
void S3DMatrix::SetDirectionalScale(double scale, const S3DVector& direction) {
  const double length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (length <= 1e-8) {
    return;
  }
  S3DMatrix turn;
  turn.SetIdentity();
  turn.RotateToDirection(direction);
  Inverse(turn);
  const S3DMatrix stretch{1, 0, 0, 0, 1, 0, 0, 0, scale};
  // With scale 3 along (5, 0, 0) the two products leave diag(3, 1, 1).
  MultiplyMatrix(stretch);
  MultiplyMatrix(turn);
}

void S3DMatrix::SetAxisRotation(double sin, double cos, const S3DVector& axis) {
  S3DMatrixAlgorithms::SetAxisRotation(*this, sin, cos, axis);
}

S3DVector& S3DMatrix::SetLookAt(S3DVector& position, const S3DVector& target, const S3DVector& eye,
                                const S3DVector& up) {
  S3DVector direction;
  target.Subtract(direction, eye);
  SetIdentity();
  RotateToDirection(direction);
  S3DVector u;
  TransformVector(u, up);
  const double across = std::sqrt(u.x * u.x + u.y * u.y);
  // An up vector along the view has almost no part across it to divide by; the roll then stays as
  // RotateToDirection left it.
  if (across > 1e-8) {
    // The turn about z that takes (a, b) onto (0, −1) acts after this.
    const double a = u.x / across, b = u.y / across;
    S3DMatrix turn{-b, a, 0, -a, -b, 0, 0, 0, 1};
    turn.MultiplyMatrix(*this);
    *this = turn;
  }
  // Must follow the turn, because the offset has to be in the final camera axes.
  return TransformVector(position, eye);
}

}  // namespace ZorvikGL
