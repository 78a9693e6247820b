// ZorvikGL::ZGLSpriteCameraAction.
#include "common/zorvikglx/sprite/zglx_sprite_camera_action.h"

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

// Moves a sprite's view point along two stored Bezier curves as timer ticks come in. OnTimer adds
// the elapsed time, turns it into a parameter t from 0 to 1, has PointOf evaluate each curve at t
// and hands both points to the sprite. m_msecDuration doubles as the running state: 0 means idle,
// and the end of a run sets it back to 0 and empties the curves. WriteObject and ReadObject must
// keep the same field order, since the record has no tags.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteCameraAction, "ZorvikGL::ZGLSpriteCameraAction", ZGLSpriteTimer,
                        zglNewSpriteCameraAction)

namespace {

constexpr unsigned kPointBytes = 24;

void WritePoints(ZGLRecordWriter& writer, const SSystem::SArray<S3DVector>& curve) {
  writer.U32(curve.GetLength());
  for (const S3DVector& p : curve) {
    writer.F64(p.x).F64(p.y).F64(p.z);
  }
}

bool ReadPoints(SSystem::SFileInterface* file, SSystem::SArray<S3DVector>& curve) {
  uint32_t count;
  ZGLRecordReader reader;
  // The count is checked against the limit and the bytes left before Load is asked for the points;
  // the 64-bit product cannot wrap.
  if (!zglReadCount(file, count) || count > SSystem::kMaxSpriteCurvePoints ||
      uint64_t{count} * kPointBytes > zglBytesLeftInFile(file) || !reader.Load(file, count * kPointBytes)) {
    return false;
  }
  curve.SetLength(count);
  for (S3DVector& p : curve) {
    // Braces evaluate left to right, so the three reads land in x, y, z order as WritePoints
    // stored them.
    p = {reader.F64(), reader.F64(), reader.F64()};
  }
  return true;
}

ZGLDoublePoint3 PointOf(const SSystem::SArray<S3DVector>& curve, double t, const ZGLDoublePoint3& current) {
  if (curve.GetLength() <= 3) {
    return current;
  }
  S3DVector value;
  zglBezierCurveValue3D(curve.GetData(), curve.GetLength(), t, &value);
  return {value.x, value.y, value.z};
}

}  // namespace

ZGLObject* ZGLSpriteCameraAction::Duplicate() { return new ZGLSpriteCameraAction(*this); }

int ZGLSpriteCameraAction::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.U32(0);
  WritePoints(writer, m_curveEye);
  WritePoints(writer, m_curveTarget);
  writer.U32(m_msecDuration).U32(m_msecTime);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteCameraAction::ReadObject(SSystem::SFileInterface* file) {
  uint32_t placeholder;
  ZGLRecordReader reader;
  if (!zglReadCount(file, placeholder) || !ReadPoints(file, m_curveEye) || !ReadPoints(file, m_curveTarget) ||
      !reader.Load(file, 8)) {
    return 1;
  }
  m_msecDuration = reader.U32();
  m_msecTime = reader.U32();
  return 0;
}

bool ZGLSpriteCameraAction::OnTimer(ZGLSprite* sprite, int msecPast) {
  const ZGLSprite::Projection* projection = sprite->GetProjection();
  if (m_msecDuration == 0 || projection == nullptr) {
    return false;
  }
  // Summed in 64 bits so a long run cannot wrap; a negative step counts as 0. With duration 1000,
  // time 900 and a step of 200, 1100 is cut to 1000 and t is exactly 1.
  const uint64_t time = uint64_t{m_msecTime} + static_cast<uint32_t>(msecPast > 0 ? msecPast : 0);
  m_msecTime = time > m_msecDuration ? m_msecDuration : static_cast<uint32_t>(time);
  const double t = static_cast<double>(m_msecTime) / m_msecDuration;
  const ZGLDoublePoint3 eye = PointOf(m_curveEye, t, projection->vEye);
  const ZGLDoublePoint3 target = PointOf(m_curveTarget, t, projection->vTarget);
  sprite->SetViewPoint(eye, target);
  if (m_msecTime >= m_msecDuration) {
    m_msecDuration = 0;
    m_msecTime = 0;
    m_curveEye.SetLength(0);
    m_curveTarget.SetLength(0);
  }
  return false;
}

}  // namespace ZorvikGL
