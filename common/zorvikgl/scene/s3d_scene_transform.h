// ZorvikGL::S3DSceneTransform: a matrix with a translation as the scene
// graph composes them. (M, p) followed by a child's (L, l) is
// (M × L, p + M·l); a transformation seen from a frame (F, f) is
// (F⁻¹ × M, F⁻¹·(p − f)).
#pragma once

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

struct S3DSceneTransform {
  S3DMatrix matrix;
  S3DVector position;

  static S3DSceneTransform Identity() {
    S3DSceneTransform identity;
    identity.matrix.SetIdentity();
    identity.position = {0.0, 0.0, 0.0};
    return identity;
  }

  S3DSceneTransform Compose(const S3DMatrix& childMatrix, const S3DVector& childPosition) const {
    S3DSceneTransform out;
    matrix.TransformVector(out.position, childPosition);
    out.position = {position.x + out.position.x, position.y + out.position.y, position.z + out.position.z};
    matrix.Multiply(out.matrix, childMatrix);
    return out;
  }

  // Compose for an attachment transformation, which is mostly the
  // identity: that one is skipped (for finite values the result is the
  // same, without the work).
  S3DSceneTransform Attach(const S3DMatrix& m, const S3DVector& p) const {
    const bool identity = m.m11 == 1.0 && m.m22 == 1.0 && m.m33 == 1.0 && m.m12 == 0.0 && m.m13 == 0.0 &&
                          m.m21 == 0.0 && m.m23 == 0.0 && m.m31 == 0.0 && m.m32 == 0.0 && p.x == 0.0 &&
                          p.y == 0.0 && p.z == 0.0;
    return identity ? *this : Compose(m, p);
  }

  S3DSceneTransform RelativeTo(const S3DMatrix& frameMatrix, const S3DVector& framePosition) const {
    S3DSceneTransform out;
    S3DMatrix inverse;
    inverse.Inverse(frameMatrix);
    inverse.Multiply(out.matrix, matrix);
    S3DVector offset;
    position.Subtract(offset, framePosition);
    inverse.TransformVector(out.position, offset);
    return out;
  }

  // The rotation of the quaternion (q0 the scalar part), not normalised.
  static S3DMatrix QuaternionMatrix(double q0, double q1, double q2, double q3) {
    return {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2.0 * (q1 * q2 - q0 * q3),
            2.0 * (q1 * q3 + q0 * q2),             2.0 * (q1 * q2 + q0 * q3),
            q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2.0 * (q2 * q3 - q0 * q1),
            2.0 * (q1 * q3 - q0 * q2),             2.0 * (q2 * q3 + q0 * q1),
            q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3};
  }

  void Store(S3DMatrix* outMatrix, S3DVector* outPosition) const {
    if (outMatrix != nullptr) {
      *outMatrix = matrix;
    }
    if (outPosition != nullptr) {
      *outPosition = position;
    }
  }
};

// What items and spaces share (defined with the item).
// The colour effect of a local record under a parent space (or none): the
// multiplier with the alpha of the transparency, the adder, both put
// through the parent's effect.
ZGLColorEffect zglSceneColorEffect(const S3DScene::TransformRecord& record, S3DScene::Space* parent);
// The transformation set on a buffer for a view mode (flags 0x10, 0x20,
// 0x40): the local one, turned by the camera's orientation (0x40), moved by
// the eye point (0x20, 0x40) and by the view origin.
S3DSceneTransform zglSceneViewTransform(const S3DScene::TransformRecord& record, uint32_t flags, S3DScene* scene);
// The effect handed to a buffer with the transformation (the transparency
// goes beside it, so the multiplier's alpha byte leaves alpha unchanged).
ZGLColorEffect zglSceneDrawEffect(const S3DScene::TransformRecord& record);
// A transparency for a buffer, 0 to 256.
unsigned zglSceneBufferTransparency(int32_t transparency);
// The bit of a render class in a class mask (0 for a class past 31).
inline uint32_t zglSceneClassBit(int32_t renderClass) {
  return renderClass >= 0 && renderClass < 32 ? uint32_t{1} << renderClass : 0;
}

}  // namespace ZorvikGL
