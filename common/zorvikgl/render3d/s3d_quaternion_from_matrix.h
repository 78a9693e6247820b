// The two processor paths of S3DQuaternion::FromMatrix, which gives the
// first that the processor runs. Both give the same bits for every matrix.
// Internal to the quaternion source and its tests.
#pragma once

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"

namespace ZorvikGL {

void QuaternionFromMatrixSse2(S3DQuaternion& out, const S3DMatrix& m);
// Only where the processor has AVX2.
void QuaternionFromMatrixAvx2(S3DQuaternion& out, const S3DMatrix& m);

}  // namespace ZorvikGL
