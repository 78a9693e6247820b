// The curve kinds of the scene animations.
#include "common/zorvikgl/scene/s3d_scene_bezier.h"

#include <cmath>

#include "common/zorvikgl/scene/s3d_scene_curve_io.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Evaluates piecewise cubic Bezier curves at a parameter from 0 to 1 and writes the result into a
// transform record. An Apply finds the segment and its local parameter, then blends that segment's
// four control points: quaternions and positions are summed here in double, float triples and
// plain doubles go through the zglBezier helpers. Angle and zoom curves share a base class that
// stores a matrix ahead of the curve and multiplies it in. WriteCurves and ReadCurves of a kind
// must handle their parts in the same order, because the reader takes them by position.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::RotationBezier, "ZorvikGL::S3DScene::RotationBezier", S3DScene::Animation,
                        zglNewSceneRotationBezier)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::AngleBezier, "ZorvikGL::S3DScene::AngleBezier", S3DScene::Animation,
                        zglNewSceneAngleBezier)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::ZoomBezier, "ZorvikGL::S3DScene::ZoomBezier", S3DScene::Animation,
                        zglNewSceneZoomBezier)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::MoveBezier, "ZorvikGL::S3DScene::MoveBezier", S3DScene::Animation,
                        zglNewSceneMoveBezier)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::TransparencyBezier, "ZorvikGL::S3DScene::TransparencyBezier", S3DScene::Animation,
                        zglNewSceneTransparencyBezier)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::ColorBezier, "ZorvikGL::S3DScene::ColorBezier", S3DScene::Animation,
                        zglNewSceneColorBezier)

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

// The segment of a curve of count points that t falls in and the local
// parameter u there; false when the curve has no such segment.
bool FindSegment(uint32_t count, double t, int& segment, double& u) {
  // Three points or fewer cannot form a cubic segment, so the helper is not asked about them.
  if (count < 4) {
    return false;
  }
  u = t;
  segment = zglBezierCurveSegment(count, &u);
  // Segment s reads points 3s to 3s + 3. With 7 points, segment 1 needs 7 and passes, segment 2
  // would need 10 and fails. The sign test must come first: -1 turned into 64 bits wraps to 3 *
  // (-1) + 4 = 1 and would pass the second test.
  return segment >= 0 && 3 * uint64_t(segment) + 4 <= count;
}

// The four weights of a cubic segment at u.
void Weights(double u, double w[4]) {
  const double v = 1.0 - u;
  // The weights add up to 1 for every u. At u = 0 they are 1, 0, 0, 0, so the curve starts exactly
  // on the segment's first point; at u = 0.5 they are 0.125, 0.375, 0.375, 0.125.
  w[0] = v * v * v;
  w[1] = 3.0 * u * v * v;
  w[2] = 3.0 * u * u * v;
  w[3] = u * u * u;
}

// A curve of float triples at t; false (out untouched) without a segment.
bool EvaluateFloatCurve(const SSystem::SArray<S3DFloatVector>& curve, double t, S3DFloatVector& out) {
  int segment;
  double u;
  if (!FindSegment(curve.GetLength(), t, segment, u)) {
    return false;
  }
  zglBezierSegmentPoint(curve.GetData(), curve.GetLength(), u, &out, segment);
  return true;
}

// Rounds to the nearest integer (ties to even) and clamps to 0 … high; not
// a number gives 0.
int32_t RoundClamp(double value, int32_t high) {
  // Ties go to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // Written as a negated comparison because comparisons with a NaN are false; "rounded <= 0.0"
  // would let it through to the integer cast, which is undefined for it.
  if (!(rounded > 0.0)) {
    return 0;
  }
  // The limit is tested while the value is still a double, so one too large for 32 bits never
  // reaches the cast.
  return rounded > high ? high : static_cast<int32_t>(rounded);
}

uint32_t WithColour(uint32_t word, const S3DFloatVector& rgb) {
  const auto r = static_cast<uint32_t>(RoundClamp(rgb.x, 255));
  const auto g = static_cast<uint32_t>(RoundClamp(rgb.y, 255));
  const auto b = static_cast<uint32_t>(RoundClamp(rgb.z, 255));
  // Each channel is already clamped to 8 bits and cannot spill into its neighbour. Colour (255,
  // 128, 0) on the word 0x80123456 gives 0x80FF8000.
  return (word & 0xFF000000) | (r << 16) | (g << 8) | b;
}

}  // namespace

// ---- rotation

void S3DScene::RotationBezier::Apply(S3DScene*, TransformRecord* target, double t) {
  int segment;
  double u;
  if (target == nullptr || !FindSegment(m_curve.GetLength(), t, segment, u)) {
    return;
  }
  double w[4];
  Weights(u, w);
  S3DQuaternion q{0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 4; ++i) {
    // Neighbouring segments share a control point: segment 0 reads points 0 to 3, segment 1 points
    // 3 to 6. FindSegment has already made sure that the last index exists.
    const S3DQuaternion& p = m_curve[static_cast<unsigned>(3 * segment + i)];
    q = {q.q0 + p.q0 * w[i], q.q1 + p.q1 * w[i], q.q2 + p.q2 * w[i], q.q3 + p.q3 * w[i]};
  }
  target->matRotation = S3DSceneTransform::QuaternionMatrix(q.q0, q.q1, q.q2, q.q3);
}

void S3DScene::RotationBezier::WriteCurves(ZGLRecordWriter& writer) const { zglWriteSceneCurve(writer, m_curve); }

bool S3DScene::RotationBezier::ReadCurves(SSystem::SFileInterface* file) { return zglReadSceneCurve(file, m_curve); }

// ---- angle and zoom

S3DSceneBaseMatrixBezier::S3DSceneBaseMatrixBezier() : m_matBase{} {}

void S3DSceneBaseMatrixBezier::WriteCurves(ZGLRecordWriter& writer) const {
  // Takes the nine doubles as lying one after another from m11 on; ReadCurves fills them the same
  // way, so the order of the matrix members is part of the record format.
  for (int i = 0; i < 9; ++i) {
    writer.F64((&m_matBase.m11)[i]);
  }
  zglWriteSceneCurve(writer, m_curve);
}

bool S3DSceneBaseMatrixBezier::ReadCurves(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  // Nine doubles of 8 bytes. They are loaded before the matrix is touched, so a short record
  // leaves the base as it was.
  if (!reader.Load(file, 72)) {
    return false;
  }
  for (int i = 0; i < 9; ++i) {
    (&m_matBase.m11)[i] = reader.F64();
  }
  return zglReadSceneCurve(file, m_curve);
}

void S3DSceneBaseMatrixBezier::ApplyMatrix(S3DScene::TransformRecord* target, const S3DMatrix& matrix) const {
  // The product starts from the stored base and not from the target's present matrix, so running
  // this every frame replaces the rotation and does not accumulate it.
  matrix.Multiply(target->matRotation, m_matBase);
}

void S3DScene::AngleBezier::Apply(S3DScene*, TransformRecord* target, double t) {
  S3DFloatVector angles{0.0f, 0.0f, 0.0f};
  if (target == nullptr || !EvaluateFloatCurve(m_curve, t, angles)) {
    return;
  }
  const double x = angles.x * kDegree, y = angles.y * kDegree, z = angles.z * kDegree;
  const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y);
  const double sz = std::sin(z), cz = std::cos(z);
  // Read as rows, this is the turn about z times the turn about x times the turn about y, with the
  // sign of the x angle reversed. Angles (0, 0, 90) give the rows (0, -1, 0), (1, 0, 0), (0, 0,
  // 1). Swapping factors changes the result as soon as two angles are not zero.
  const S3DMatrix rotation{cz * cy + sz * sx * sy, -sz * cx, cz * sy - sz * sx * cy,
                           sz * cy - cz * sx * sy, cz * cx,  sz * sy + cz * sx * cy,
                           -cx * sy,               -sx,      cx * cy};
  ApplyMatrix(target, rotation);
}

void S3DScene::ZoomBezier::Apply(S3DScene*, TransformRecord* target, double t) {
  S3DFloatVector zoom{0.0f, 0.0f, 0.0f};
  if (target == nullptr || !EvaluateFloatCurve(m_curve, t, zoom)) {
    return;
  }
  // Standing on the left of the base, the diagonal scales the base's rows: a zoom of (2, 1, 1)
  // doubles its first row, and (1, 1, 1) yields the base itself.
  const S3DMatrix diagonal{zoom.x, 0.0, 0.0, 0.0, zoom.y, 0.0, 0.0, 0.0, zoom.z};
  ApplyMatrix(target, diagonal);
}

// ---- move

void S3DScene::MoveBezier::Apply(S3DScene*, TransformRecord* target, double t) {
  int segment;
  double u;
  if (target == nullptr || !FindSegment(m_curve.GetLength(), t, segment, u)) {
    return;
  }
  double w[4];
  Weights(u, w);
  S3DVector v{0.0, 0.0, 0.0};
  for (int i = 0; i < 4; ++i) {
    const S3DVector& p = m_curve[static_cast<unsigned>(3 * segment + i)];
    v = {v.x + p.x * w[i], v.y + p.y * w[i], v.z + p.z * w[i]};
  }
  target->vPosition = v;
}

void S3DScene::MoveBezier::WriteCurves(ZGLRecordWriter& writer) const { zglWriteSceneCurve(writer, m_curve); }

bool S3DScene::MoveBezier::ReadCurves(SSystem::SFileInterface* file) { return zglReadSceneCurve(file, m_curve); }

// ---- transparency

void S3DScene::TransparencyBezier::Apply(S3DScene*, TransformRecord* target, double t) {
  // The helper below takes the parameter of the whole curve, so FindSegment is not used and the
  // minimum length has to be checked here.
  if (target == nullptr || m_curve.GetLength() < 4) {
    return;
  }
  // Narrowing to float comes before rounding and can turn a value into a tie: 0.5000000001 becomes
  // 0.5 and rounds to 0, where the double would round to 1.
  const auto value = static_cast<float>(zglBezierCurveValue(m_curve.GetData(), m_curve.GetLength(), t));
  target->nTransparency = RoundClamp(value, 256);
}

void S3DScene::TransparencyBezier::WriteCurves(ZGLRecordWriter& writer) const { zglWriteSceneCurve(writer, m_curve); }

bool S3DScene::TransparencyBezier::ReadCurves(SSystem::SFileInterface* file) {
  return zglReadSceneCurve(file, m_curve);
}

// ---- colour

void S3DScene::ColorBezier::Apply(S3DScene*, TransformRecord* target, double t) {
  if (target == nullptr) {
    return;
  }
  S3DFloatVector rgb{0.0f, 0.0f, 0.0f};
  // The two curves are independent: an empty one leaves its colour word alone while the other is
  // still applied.
  if (EvaluateFloatCurve(m_curveMul, t, rgb)) {
    target->rgbColorMul = WithColour(target->rgbColorMul, rgb);
  }
  rgb = {0.0f, 0.0f, 0.0f};
  if (EvaluateFloatCurve(m_curveAdd, t, rgb)) {
    target->rgbColorAdd = WithColour(target->rgbColorAdd, rgb);
  }
}

void S3DScene::ColorBezier::WriteCurves(ZGLRecordWriter& writer) const {
  zglWriteSceneCurve(writer, m_curveMul);
  zglWriteSceneCurve(writer, m_curveAdd);
}

bool S3DScene::ColorBezier::ReadCurves(SSystem::SFileInterface* file) {
  // Stops at the first curve that fails, possibly with the multiplier already filled; ClearCurves
  // therefore empties both.
  return zglReadSceneCurve(file, m_curveMul) && zglReadSceneCurve(file, m_curveAdd);
}

}  // namespace ZorvikGL
