// ZorvikGL::ZGLSpriteAction and the sprite's linear action.
#include "common/zorvikglx/sprite/zglx_sprite_action.h"

#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteAction, "ZorvikGL::ZGLSpriteAction", ZGLSprite::Action, zglNewSpriteAction)

namespace {

float Single(double value) { return static_cast<float>(value); }

// Writes a curve: its point count, then each point's doubles.
template <class Point>
void WriteCurve(ZGLRecordWriter& writer, const SSystem::SArray<Point>& curve) {
  writer.U32(curve.GetLength());
  for (const Point& point : curve) {
    writer.Bytes(&point, sizeof(Point));
  }
}

// Reads a curve written by WriteCurve; false when the count is short, over
// the cap or more than the file holds, or the points are short.
template <class Point>
bool ReadCurve(SSystem::SFileInterface* file, SSystem::SArray<Point>& curve) {
  // The points are filled below as one flat run of doubles, which needs a size that is a whole
  // multiple of a double.
  static_assert(sizeof(Point) % sizeof(double) == 0, "points are doubles");
  uint32_t count;
  // The byte size is worked out in 64 bits and compared with the rest of the file before the curve
  // is resized, so a bad count is refused without a large allocation and leaves the curve as it
  // was.
  if (!zglReadCount(file, count) || count > SSystem::kMaxSpriteCurvePoints ||
      uint64_t{count} * sizeof(Point) > zglBytesLeftInFile(file)) {
    return false;
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, count * static_cast<unsigned>(sizeof(Point)))) {
    return false;
  }
  curve.SetLength(count);
  double* values = reinterpret_cast<double*>(curve.GetData());
  // Four points of 24 bytes, for example, give 4 · 3 = 12 doubles.
  for (size_t i = 0; i < count * (sizeof(Point) / sizeof(double)); ++i) {
    values[i] = reader.F64();
  }
  return true;
}

// P0 = from, P3 = to, P1 = P0 + (P3 − P0) / 3 · a, P2 = P3 − (P3 − P0) / 3 · b,
// for one component.
void EasedCubic(double from, double to, double a, double b, double out[4]) {
  // From 0 to 90 a third is 30: a = b = 1 gives 0, 30, 60, 90, and a = b = 0 gives 0, 0, 90, 90.
  const double third = (to - from) / 3.0;
  out[0] = from;
  out[1] = from + third * a;
  out[2] = to - third * b;
  out[3] = to;
}

// Applies a value to one parameter: added with the add bit, stored with
// the set bit (only when the group has no add bit). Whole numbers add up
// to the ends of their range, never past them.
void ApplyValue(double& field, double value, uint32_t bit, uint32_t add, uint32_t set) {
  // A bit in neither mask leaves the field alone, so one axis of an active group can stay
  // untouched.
  if ((add & bit) != 0) {
    field += value;
  } else if ((set & bit) != 0) {
    field = value;
  }
}

void ApplyValue(int32_t& field, int32_t value, uint32_t bit, uint32_t add, uint32_t set) {
  if ((add & bit) != 0) {
    // The sum needs 64 bits to be compared with the limits: 2147483647 + 1 is held as 2147483648
    // and cut back to 2147483647.
    const int64_t sum = int64_t{field} + value;
    field = static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
  } else if ((set & bit) != 0) {
    field = value;
  }
}

// The group's flags: its add flags when any is set, else its set flags.
void GroupFlags(uint32_t group, uint32_t flagsAdd, uint32_t flagsSet, uint32_t& add, uint32_t& set) {
  // One add bit turns off setting for the whole group: with flagMoveX in the add flags and
  // flagMoveY in the set flags, x is offset and y keeps its value.
  add = flagsAdd & group;
  set = add != 0 ? 0 : flagsSet & group;
}

// To the nearest whole number (ties to even) within the range of int32_t;
// a stored curve may yield NaN, which gives 0.
int32_t RoundToInt(double value) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // NaN is unequal to itself. It has to be caught here, because both range tests below are false
  // for it and it would reach the cast.
  if (!(rounded == rounded)) {
    return 0;
  }
  // The limits come before the cast, since converting a double outside the range of int32_t is
  // undefined.
  return rounded <= INT32_MIN ? INT32_MIN : rounded >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

}  // namespace

ZGLObject* ZGLSpriteAction::Duplicate() { return new ZGLSpriteAction(*this); }

int ZGLSpriteAction::WriteObject(SSystem::SFileInterface* file) {
  if (Action::WriteObject(file) != 0) {
    return 1;
  }
  ZGLRecordWriter writer;
  // ReadObject takes the curves back in this order; nothing in the record names them, so a change
  // here must be made there too.
  WriteCurve(writer, m_curveMove);
  WriteCurve(writer, m_curveCenter);
  WriteCurve(writer, m_curveZoom);
  WriteCurve(writer, m_curveAngle);
  WriteCurve(writer, m_curveTransparency);
  WriteCurve(writer, m_curveFilter);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteAction::ReadObject(SSystem::SFileInterface* file) {
  if (Action::ReadObject(file) != 0) {
    return 1;
  }
  // The record has no curve for the second filter, so one left from earlier use of this action is
  // dropped.
  m_curveFilter2.SetLength(0);
  // The chain stops at the first curve that fails. Curves read before it have already been
  // replaced, so a failed read can leave the action partly changed.
  return ReadCurve(file, m_curveMove) && ReadCurve(file, m_curveCenter) && ReadCurve(file, m_curveZoom) &&
                 ReadCurve(file, m_curveAngle) && ReadCurve(file, m_curveTransparency) &&
                 ReadCurve(file, m_curveFilter)
             ? 0
             : 1;
}

// Works through the groups one by one and evaluates a curve only when one of its group's flags is
// set. Added values build on what the block already holds, so the result depends on the block
// passed in.
void ZGLSpriteAction::Apply(ZGLSprite::Parameter& block, double t) {
  uint32_t add, set;
  GroupFlags(flagMove, m_flagsAdd, m_flagsSet, add, set);
  if ((add | set) != 0) {
    S3DVector value;
    zglBezierCurveValue3D(m_curveMove.GetData(), m_curveMove.GetLength(), t, &value);
    // The trip through float drops the digits beyond single precision while the fields stay
    // doubles; the angle below is not rounded this way.
    double x = Single(value.x), y = Single(value.y), z = Single(value.z);
    ApplyValue(block.vDst.x, x, flagMoveX, add, set);
    ApplyValue(block.vDst.y, y, flagMoveY, add, set);
    ApplyValue(block.vDst.z, z, flagMoveZ, add, set);
  }
  struct PairGroup {
    uint32_t group, bitX, bitY;
    const SSystem::SArray<ZGLDoublePoint>* curve;
    ZGLDoublePoint* field;
  } pairs[] = {{flagCenter, flagCenterX, flagCenterY, &m_curveCenter, &block.vCenter},
               {flagZoom, flagZoomX, flagZoomY, &m_curveZoom, &block.vZoom}};
  for (const PairGroup& g : pairs) {
    GroupFlags(g.group, m_flagsAdd, m_flagsSet, add, set);
    if ((add | set) == 0) {
      continue;
    }
    double value[2];
    // The evaluator takes plain doubles, so the points are passed as consecutive x, y pairs, with
    // the length still counted in points.
    zglBezierCurveValue2D(reinterpret_cast<const double*>(g.curve->GetData()), g.curve->GetLength(), t, value);
    ApplyValue(g.field->x, static_cast<double>(Single(value[0])), g.bitX, add, set);
    ApplyValue(g.field->y, static_cast<double>(Single(value[1])), g.bitY, add, set);
  }
  GroupFlags(flagAngle, m_flagsAdd, m_flagsSet, add, set);
  if ((add | set) != 0) {
    ApplyValue(block.zAngle, zglBezierCurveValue(m_curveAngle.GetData(), m_curveAngle.GetLength(), t), flagAngle,
               add, set);
  }
  // Each of these groups has a single value, so the same bit serves as group mask and as component
  // bit.
  struct IntGroup {
    uint32_t bit;
    const SSystem::SArray<double>* curve;
    int32_t* field;
  } ints[] = {{flagTransparency, &m_curveTransparency, &block.nTransparency},
              {flagFilter, &m_curveFilter, &block.paramFilter},
              {flagFilter2, &m_curveFilter2, &block.paramFilter2}};
  for (const IntGroup& g : ints) {
    GroupFlags(g.bit, m_flagsAdd, m_flagsSet, add, set);
    if ((add | set) != 0) {
      // The curve's value is rounded before it is added: a field of 10 and a curve value of 2.5
      // give 10 + 2 = 12.
      ApplyValue(*g.field, RoundToInt(zglBezierCurveValue(g.curve->GetData(), g.curve->GetLength(), t)), g.bit, add,
                 set);
    }
  }
}

// The start point is the sprite's position at the time of this call, not when the action begins to
// run. Setting the flag does not clear m_flagsAdd, and an add flag in the move group would still
// win in Apply.
void ZGLSpriteAction::SetMoveTo(ZGLSprite* sprite, double a, double b, double x, double y) {
  const ZGLDoublePoint3 from = sprite->GetParameter().vDst;
  double xs[4], ys[4];
  EasedCubic(from.x, x, a, b, xs);
  EasedCubic(from.y, y, a, b, ys);
  m_curveMove.SetLength(4);
  for (unsigned i = 0; i < 4; ++i) {
    // All four points share the current z, so the curve holds depth constant while x and y move.
    m_curveMove[i] = {xs[i], ys[i], from.z};
  }
  m_flagsSet |= flagMove;
}

void ZGLSpriteAction::SetZoomTo(ZGLSprite* sprite, double a, double b, double x, double y) {
  const ZGLDoublePoint from = sprite->GetParameter().vZoom;
  double xs[4], ys[4];
  EasedCubic(from.x, x, a, b, xs);
  EasedCubic(from.y, y, a, b, ys);
  m_curveZoom.SetLength(4);
  for (unsigned i = 0; i < 4; ++i) {
    m_curveZoom[i] = {xs[i], ys[i]};
  }
  m_flagsSet |= flagZoom;
}

void ZGLSpriteAction::SetTransparencyTo(ZGLSprite* sprite, double transparency) {
  // EasedCubic writes four doubles straight into the array's storage, so the length must be set
  // first.
  m_curveTransparency.SetLength(4);
  EasedCubic(sprite->GetParameter().nTransparency, transparency, 1.0, 1.0, m_curveTransparency.GetData());
  m_flagsSet |= flagTransparency;
}

// Transparency is driven on each call, while a null position or zoom leaves that group without a
// curve or flag from here. The returned pointer is the action already handed to AddAction, so the
// caller can adjust it further but has not been given a separate copy.
ZGLSprite::Action* ZGLSprite::SetActionLinearTo(uint32_t msecDuration, int transparency,
                                                const ZGLDoublePoint* position, const ZGLDoublePoint* zoom,
                                                double ease0, double ease1) {
  auto* action = new ZGLSpriteAction;
  action->SetTransparencyTo(this, transparency);
  if (position != nullptr) {
    action->SetMoveTo(this, ease0, ease1, position->x, position->y);
  }
  if (zoom != nullptr) {
    action->SetZoomTo(this, ease0, ease1, zoom->x, zoom->y);
  }
  action->m_msecDuration = msecDuration;
  action->m_msecDelay = 0;
  AddAction(action);
  return action;
}

}  // namespace ZorvikGL
