// ZorvikGL::S3DScene::Timer, S3DScene::Animation and
// S3DScene::LayeredParamBezier: the timed animations a space runs every
// frame. A timer advances by the elapsed time and says when it has ended;
// an animation turns its time into a curve parameter (once forward, or
// there and back, repeated or endless, optionally with a duration per curve
// segment) and writes the curve's value into a transform record: its
// target item's, or the space's own. The curve kinds are in
// s3d_scene_bezier.h. Their stored records start with the owned flag, the
// target as an identifier of the thread's saving mapper, and the timing.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

class ZGLRecordWriter;

class ZORVIK_API S3DScene::Timer : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Timer, ZGLObject)

 public:
  Timer() = default;
  ~Timer() override = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Advances the timer, writes the value of the new time and returns true
  // when it has ended. Ends at once here.
  virtual bool Progress(S3DScene* scene, Space* space, uint32_t elapsedMs);
  // Writes the end value and returns true.
  virtual bool Finish(S3DScene* scene, Space* space);

  // The space that runs the timer deletes it when it ends.
  uint8_t m_bOwned = 1;
};

class ZORVIK_API S3DScene::Animation : public S3DScene::Timer {
  VKL_DECLARE_RUNTIME_CLASS(Animation, Timer)

 public:
  // Modes: once forward; there and back within each pass.
  static constexpr uint32_t modeForward = 0;
  static constexpr uint32_t modeReturn = 1;
  static constexpr uint32_t repeatEndless = 0xFFFFFFFF;
  // What a stored target offset names: the target's local transform record.
  static constexpr uint32_t kTargetRecordOffset = 152;

  Animation() = default;

  // The common part of the record. Writing a target needs the thread's
  // saving mapper (without one only the owned flag is written, and 1
  // returned); reading a target without one reads the owned flag, the
  // identifier and the offset and returns 1. Counts past the limits
  // header's caps or past what the stream holds return 1 with nothing
  // taken over. An identifier the mapper does not know leaves the target.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  bool Progress(S3DScene* scene, Space* space, uint32_t elapsedMs) override;
  bool Finish(S3DScene* scene, Space* space) override;
  // Writes the value at curve parameter t (0 … 1) into target. Nothing here.
  virtual void Apply(S3DScene* scene, TransformRecord* target, double t);

  // The curve parameter of the current time, or a negative value when the
  // animation has ended (it then applies the end value).
  double AdvanceTime(uint32_t elapsedMs);
  // The item whose local transform record the target is (null for the
  // space's own record, or when the item is gone).
  Item* GetTargetItem() const;
  // Null makes the space's own record the target.
  void SetTargetItem(Item* item);

  SSystem::SArray<uint32_t> m_arraySegmentDurations;
  uint32_t m_nDuration = 0;
  uint32_t m_nCurrentTime = 0;
  uint32_t m_nMode = modeForward;
  uint32_t m_nRepeatCount = 1;

 protected:
  // The record part of each curve kind: written behind the common part,
  // read when the common part was read whole, emptied when a read failed.
  virtual void WriteCurves(ZGLRecordWriter& writer) const;
  virtual bool ReadCurves(SSystem::SFileInterface* file);
  virtual void ClearCurves();
  // The owned flag, target, segment durations and timing; false for a short
  // or bad record, or a target without a saving mapper.
  bool ReadCommon(SSystem::SFileInterface* file);
  TransformRecord* ResolveTarget(Space* space) const;
  // The parameter of the end: 1 once forward, 0 for the other modes.
  double EndParameter() const { return m_nMode == modeForward ? 1.0 : 0.0; }

  // The target item, held by a reference that clears when the item dies
  // (the animation then writes nothing).
  SSystem::SSyncReference m_refTarget;
  bool m_bHasTarget = false;
};

class ZORVIK_API S3DScene::LayeredParamBezier : public S3DScene::Timer {
  VKL_DECLARE_RUNTIME_CLASS(LayeredParamBezier, Timer)

 public:
  LayeredParamBezier() = default;

  // Owned flag, duration, current time, the curve.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // Writes the space's layer transparency from the curve at the current
  // time's share of the duration; ends when the time reaches it.
  bool Progress(S3DScene* scene, Space* space, uint32_t elapsedMs) override;
  bool Finish(S3DScene* scene, Space* space) override;

  uint32_t m_nDuration = 0;
  uint32_t m_nCurrentTime = 0;
  SSystem::SArray<double> m_curve;

 private:
  void ApplyAt(Space* space, double t) const;
};

}  // namespace ZorvikGL
