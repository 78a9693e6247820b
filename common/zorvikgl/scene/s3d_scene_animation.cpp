// Timers, the timing of animations and their common record, and the
// layer-parameter animation.
#include "common/zorvikgl/scene/s3d_scene_animation.h"

#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_scene_curve_io.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Advances timed effects on spaces and items, and saves and loads their state. Progress adds the
// elapsed milliseconds, turns the time into a curve parameter and applies it, returning true once
// the effect has ended; Finish jumps straight to the end value. An Animation leaves the writing of
// values to its Apply hook and stores its common record ahead of whatever WriteCurves adds, while
// LayeredParamBezier keeps simpler timing of its own and writes the layer transparency of a space.
// The read methods must take fields in the order the write methods put them.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene::Timer, "ZorvikGL::S3DScene::Timer", ZGLObject)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::Animation, "ZorvikGL::S3DScene::Animation", S3DScene::Timer, zglNewSceneAnimation)
ZGL_IMPLEMENT_DYNCREATE(S3DScene::LayeredParamBezier, "ZorvikGL::S3DScene::LayeredParamBezier", S3DScene::Timer,
                        zglNewSceneLayeredParamBezier)

bool S3DScene::Timer::Progress(S3DScene*, Space*, uint32_t) { return true; }

bool S3DScene::Timer::Finish(S3DScene*, Space*) { return true; }

// ---- Animation

S3DScene::Item* S3DScene::Animation::GetTargetItem() const {
  // The result is null both when the reference holds nothing and when the object it holds is not
  // an Item.
  SSystem::SObject* target = m_refTarget.GetTarget();
  return target != nullptr ? vkl_cast<Item>(target) : nullptr;
}

void S3DScene::Animation::SetTargetItem(Item* item) {
  m_bHasTarget = item != nullptr;
  m_refTarget.Attach(item);
}

// m_bHasTarget separates an animation that never had an item, which drives the space, from one
// whose item cannot be resolved. The latter gets null and never falls back to the space, so an
// item's motion cannot move the whole space.
S3DScene::TransformRecord* S3DScene::Animation::ResolveTarget(Space* space) const {
  if (m_bHasTarget) {
    Item* item = GetTargetItem();
    return item != nullptr ? &item->m_transform : nullptr;
  }
  return space != nullptr ? &space->m_transform : nullptr;
}

// Returns a negative value once the passes are used up or when the duration is 0, otherwise the
// curve parameter for the current time.
double S3DScene::Animation::AdvanceTime(uint32_t elapsedMs) {
  if (m_nDuration != 0) {
    m_nCurrentTime += elapsedMs;
    if (m_nRepeatCount == repeatEndless) {
      m_nCurrentTime %= m_nDuration;
    } else {
      // Whole passes at once (a stored count can be billions of passes).
      const uint32_t passes = m_nCurrentTime / m_nDuration;
      // With duration 100, time 250 and 3 passes left, 2 passes are used, leaving 1 pass and time
      // 50. Capping at the remaining count keeps the unsigned count from wrapping below 0.
      const uint32_t used = passes < m_nRepeatCount ? passes : m_nRepeatCount;
      m_nRepeatCount -= used;
      m_nCurrentTime -= used * m_nDuration;
    }
  }
  if (m_nRepeatCount == 0 || m_nDuration == 0) {
    return -1.0;
  }
  uint32_t g = m_nCurrentTime;
  if (m_nMode == modeReturn) {
    // Return mode runs there and back within one duration: with duration 100, time 30 gives 60 and
    // time 75 gives 50 on the way back.
    g = g <= m_nDuration / 2 ? 2 * g : g < m_nDuration ? 2 * (m_nDuration - g) : 0;
  }
  // Each of the n segments covers 1/n of the parameter however long it lasts. With segments of 100
  // and 300, g = 250 leaves 150 in the second one: 1/2 + 150 / (300 × 2) = 0.75. A segment of
  // length 0 is passed over, so it never divides.
  const unsigned n = m_arraySegmentDurations.GetLength();
  for (unsigned i = 0; i < n; ++i) {
    const uint32_t segment = m_arraySegmentDurations[i];
    if (g < segment) {
      return double(i) / double(n) + double(g) / (double(segment) * double(n));
    }
    g -= segment;
  }
  return double(g) / double(m_nDuration);
}

bool S3DScene::Animation::Progress(S3DScene* scene, Space* space, uint32_t elapsedMs) {
  TransformRecord* target = ResolveTarget(space);
  const double t = AdvanceTime(elapsedMs);
  if (t < 0.0) {
    // Apply is called even when the target resolved to null, so an override has to accept that.
    Apply(scene, target, EndParameter());
    return true;
  }
  Apply(scene, target, t);
  return false;
}

bool S3DScene::Animation::Finish(S3DScene* scene, Space* space) {
  Apply(scene, ResolveTarget(space), EndParameter());
  return true;
}

void S3DScene::Animation::Apply(S3DScene*, TransformRecord*, double) {}

void S3DScene::Animation::WriteCurves(ZGLRecordWriter&) const {}

bool S3DScene::Animation::ReadCurves(SSystem::SFileInterface*) { return true; }

void S3DScene::Animation::ClearCurves() {}

int S3DScene::Animation::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.U32(m_bOwned);
  Item* item = GetTargetItem();
  int result = 0;
  if (item != nullptr) {
    ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
    if (mapper == nullptr) {
      // Without a mapper the target cannot be named, so the record stops after the owned flag and
      // the result reports failure.
      writer.WriteTo(file);
      return 1;
    }
    const SSystem::SString name = mapper->GetObjectName(item);
    // A target without a name still gets a complete record, but the result is 1.
    result = name.GetLength() == 0 ? 1 : 0;
    writer.String(name).U32(name.GetLength() != 0 ? kTargetRecordOffset : 0);
  } else {
    writer.U32(0).U32(0);
  }
  writer.U32(m_arraySegmentDurations.GetLength());
  for (uint32_t duration : m_arraySegmentDurations) {
    writer.U32(duration);
  }
  writer.U32(m_nDuration).U32(m_nCurrentTime).U32(m_nMode).U32(m_nRepeatCount);
  WriteCurves(writer);
  return writer.WriteTo(file) ? result : 1;
}

bool S3DScene::Animation::ReadCommon(SSystem::SFileInterface* file) {
  uint32_t owned;
  SSystem::SString name;
  uint32_t offset;
  if (!zglReadCount(file, owned) || !zglReadBoundedString(file, name, SSystem::kMaxSceneIdentifierUnits) ||
      !zglReadCount(file, offset)) {
    return false;
  }
  m_bOwned = owned & 1;
  if (name.GetLength() != 0) {
    ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
    if (mapper == nullptr) {
      return false;
    }
    // An identifier the mapper does not know leaves the target empty: the
    // animation then writes nothing.
    SSystem::SObject* found = mapper->FindObject(name);
    Item* item = found != nullptr ? vkl_cast<Item>(found) : nullptr;
    m_refTarget.Attach(item);
    m_bHasTarget = true;
  }
  // The four words follow the order in which WriteObject stores them.
  return zglReadSceneArray(file, m_arraySegmentDurations, SSystem::kMaxSceneSegments) &&
         zglReadSceneWords(file, {&m_nDuration, &m_nCurrentTime, &m_nMode, &m_nRepeatCount});
}

int S3DScene::Animation::ReadObject(SSystem::SFileInterface* file) {
  if (ReadCommon(file) && ReadCurves(file)) {
    return 0;
  }
  // A failed read drops the segments and curves, so no partly read curve is left to be played.
  m_arraySegmentDurations.RemoveAll();
  ClearCurves();
  return 1;
}

// ---- LayeredParamBezier

void S3DScene::LayeredParamBezier::ApplyAt(Space* space, double t) const {
  // Fewer than four control points leave the space's transparency untouched.
  if (space != nullptr && m_curve.GetLength() >= 4) {
    space->m_fLayerTransparency = static_cast<float>(zglBezierCurveValue(m_curve.GetData(), m_curve.GetLength(), t));
  }
}

bool S3DScene::LayeredParamBezier::Progress(S3DScene*, Space* space, uint32_t elapsedMs) {
  m_nCurrentTime += elapsedMs;
  // Testing for the end first also keeps a duration of 0 out of the division. At 300 of 400 ms the
  // parameter is 0.75.
  const bool ended = m_nCurrentTime >= m_nDuration;
  ApplyAt(space, ended ? 1.0 : double(m_nCurrentTime) / double(m_nDuration));
  return ended;
}

bool S3DScene::LayeredParamBezier::Finish(S3DScene*, Space* space) {
  ApplyAt(space, 1.0);
  return true;
}

int S3DScene::LayeredParamBezier::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.U32(m_bOwned).U32(m_nDuration).U32(m_nCurrentTime);
  zglWriteSceneCurve(writer, m_curve);
  return writer.WriteTo(file) ? 0 : 1;
}

int S3DScene::LayeredParamBezier::ReadObject(SSystem::SFileInterface* file) {
  uint32_t owned;
  if (zglReadSceneWords(file, {&owned, &m_nDuration, &m_nCurrentTime}) && zglReadSceneCurve(file, m_curve)) {
    m_bOwned = owned & 1;
    return 0;
  }
  m_curve.RemoveAll();
  return 1;
}

}  // namespace ZorvikGL
