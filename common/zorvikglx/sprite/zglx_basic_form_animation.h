// ZorvikGL::ZGLBasicForm::ItemAnimation: a keyframe animation of one form
// item's position, zoom, rotation and transparency along cubic Bezier
// segments, each key with its own duration and easing. The item's form owns
// it and ticks it once a frame; it removes itself after its last segment or
// once its item is gone.
#pragma once

#include <vector>

#include "common/zorvikglx/sprite/zglx_basic_form.h"

namespace ZorvikGL {

class ZORVIK_API ZGLBasicForm::ItemAnimation : public ZGLBasicForm::TimerListener {
  VKL_DECLARE_RUNTIME_CLASS(ItemAnimation, ZGLBasicForm::TimerListener)

 public:
  // Every track starts at the item's current value.
  explicit ItemAnimation(Item* item);

  // Appends a segment of msecDuration towards the targets; a null target
  // holds the value of the previous key. Position and zoom ease by the
  // control points P0 + (P3 - P0) / 3 * ease1 and P3 - (P3 - P0) / 3 *
  // ease2 (1, 1 is linear); transparency changes linearly; rotation holds.
  void AddKey(int32_t msecDuration, const S2DVector* position, const int32_t* transparency,
              const S2DVector* zoom, float ease1, float ease2);
  int OnTick(ZGLBasicForm* form, uint32_t msecElapsed) override;
  // Puts the item at the last values. tickDelete.
  int Flush() override;

  Item* GetItem() { return m_refItem.Get(); }
  unsigned GetSegmentCount() const { return static_cast<unsigned>(m_durations.size()); }
  unsigned GetSegment() const { return m_nSegment; }

 private:
  void Apply(Item* item, float t) const;

  SSystem::SSmartReference<Item> m_refItem;
  unsigned m_nSegment = 0;
  int64_t m_nTime = 0;
  std::vector<int32_t> m_durations;
  std::vector<S2DVector> m_position;
  std::vector<S2DVector> m_zoom;
  std::vector<float> m_rotation;
  std::vector<float> m_opacity;
};

}  // namespace ZorvikGL
