// The curve kinds of the scene animations: piecewise cubic Bezier curves
// of 3n + 1 control points for n segments, evaluated at the animation's
// curve parameter and written into the target record: a rotation from
// quaternions, from Euler angles in degrees, a zoom, a position, a
// transparency, or colour multiplier and adder. A curve without a segment
// for the parameter (fewer than four points) writes nothing.
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/s3d_scene_animation.h"

namespace ZorvikGL {

class ZORVIK_API S3DScene::RotationBezier : public S3DScene::Animation {
  VKL_DECLARE_RUNTIME_CLASS(RotationBezier, Animation)

 public:
  // The matrix of the quaternion at t (not normalised).
  void Apply(S3DScene* scene, TransformRecord* target, double t) override;

  SSystem::SArray<S3DQuaternion> m_curve;

 protected:
  void WriteCurves(ZGLRecordWriter& writer) const override;
  bool ReadCurves(SSystem::SFileInterface* file) override;
  void ClearCurves() override { m_curve.RemoveAll(); }
};

// What angle and zoom curves share: a base matrix that the curve's matrix
// is multiplied by (on the right), and float triples. Not a class of its
// own to the run-time class tests.
class ZORVIK_API S3DSceneBaseMatrixBezier : public S3DScene::Animation {
 public:
  S3DSceneBaseMatrixBezier();

  S3DMatrix m_matBase;
  SSystem::SArray<S3DFloatVector> m_curve;

 protected:
  void WriteCurves(ZGLRecordWriter& writer) const override;
  bool ReadCurves(SSystem::SFileInterface* file) override;
  void ClearCurves() override { m_curve.RemoveAll(); }
  // target's matrix = matrix × the base.
  void ApplyMatrix(S3DScene::TransformRecord* target, const S3DMatrix& matrix) const;
};

class ZORVIK_API S3DScene::AngleBezier : public S3DSceneBaseMatrixBezier {
  VKL_DECLARE_RUNTIME_CLASS(AngleBezier, Animation)

 public:
  // The rotation of the angles about x, y and z (degrees) at t, times the
  // base.
  void Apply(S3DScene* scene, TransformRecord* target, double t) override;
};

class ZORVIK_API S3DScene::ZoomBezier : public S3DSceneBaseMatrixBezier {
  VKL_DECLARE_RUNTIME_CLASS(ZoomBezier, Animation)

 public:
  // The diagonal of the zoom at t, times the base.
  void Apply(S3DScene* scene, TransformRecord* target, double t) override;
};

class ZORVIK_API S3DScene::MoveBezier : public S3DScene::Animation {
  VKL_DECLARE_RUNTIME_CLASS(MoveBezier, Animation)

 public:
  void Apply(S3DScene* scene, TransformRecord* target, double t) override;

  SSystem::SArray<S3DVector> m_curve;

 protected:
  void WriteCurves(ZGLRecordWriter& writer) const override;
  bool ReadCurves(SSystem::SFileInterface* file) override;
  void ClearCurves() override { m_curve.RemoveAll(); }
};

class ZORVIK_API S3DScene::TransparencyBezier : public S3DScene::Animation {
  VKL_DECLARE_RUNTIME_CLASS(TransparencyBezier, Animation)

 public:
  // The value at t rounded (ties to even) and clamped to 0 … 256.
  void Apply(S3DScene* scene, TransformRecord* target, double t) override;

  SSystem::SArray<double> m_curve;

 protected:
  void WriteCurves(ZGLRecordWriter& writer) const override;
  bool ReadCurves(SSystem::SFileInterface* file) override;
  void ClearCurves() override { m_curve.RemoveAll(); }
};

class ZORVIK_API S3DScene::ColorBezier : public S3DScene::Animation {
  VKL_DECLARE_RUNTIME_CLASS(ColorBezier, Animation)

 public:
  // Red, green and blue of the multiplier and the adder at t, each rounded
  // (ties to even) and clamped to 0 … 255; the top bytes stay.
  void Apply(S3DScene* scene, TransformRecord* target, double t) override;

  SSystem::SArray<S3DFloatVector> m_curveMul;
  SSystem::SArray<S3DFloatVector> m_curveAdd;

 protected:
  void WriteCurves(ZGLRecordWriter& writer) const override;
  bool ReadCurves(SSystem::SFileInterface* file) override;
  void ClearCurves() override {
    m_curveMul.RemoveAll();
    m_curveAdd.RemoveAll();
  }
};

}  // namespace ZorvikGL
