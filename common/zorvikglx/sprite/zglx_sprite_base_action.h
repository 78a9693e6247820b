// ZorvikGL::ZGLSprite::Action: animates a sprite's parameter block over time.
// The sprite hands each action, once a frame, a work copy of the parameters
// it had when its first action was added; the action writes its values at
// the normalised time of its pass into that copy.
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSprite::Action : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Action, ZGLObject)

 public:
  // Types.
  static constexpr uint32_t typeOnce = 0;
  static constexpr uint32_t typeLoop = 1;
  static constexpr uint32_t typeTurn = 2;  // forwards, then backwards, for ever

  // Bits of the set and add flags: which parameters the action drives. A
  // group named in the add flags offsets the base value; one named only in
  // the set flags replaces it.
  static constexpr uint32_t flagMoveX = 0x0001;
  static constexpr uint32_t flagMoveY = 0x0002;
  static constexpr uint32_t flagMoveZ = 0x0004;
  static constexpr uint32_t flagMove = 0x0007;
  static constexpr uint32_t flagCenterX = 0x0010;
  static constexpr uint32_t flagCenterY = 0x0020;
  static constexpr uint32_t flagCenter = 0x0030;
  static constexpr uint32_t flagZoomX = 0x0100;
  static constexpr uint32_t flagZoomY = 0x0200;
  static constexpr uint32_t flagZoom = 0x0300;
  static constexpr uint32_t flagAngle = 0x1000;
  static constexpr uint32_t flagTransparency = 0x2000;
  static constexpr uint32_t flagFilter = 0x4000;
  static constexpr uint32_t flagFilter2 = 0x8000;

  // A new action with the same members.
  ZGLObject* Duplicate() override;
  // Seven u32: type, delay flag, time, delay, duration, set flags, add flags.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // Advances by msecElapsed and applies the action to block; true when it
  // has finished (it is then removed).
  virtual bool Advance(Parameter& block, uint32_t msecElapsed);
  // Applies the end of the pass (t = 1).
  virtual void Finish(Parameter& block);
  // Writes the values at normalised time t into block; nothing here.
  virtual void Apply(Parameter& block, double t);

  uint32_t m_type = typeOnce;
  bool m_bDelay = false;  // the delay counts down (and the script's pause)
  uint32_t m_msecTime = 0;
  uint32_t m_msecDelay = 0;
  uint32_t m_msecDuration = 0;
  uint32_t m_flagsSet = 0;
  uint32_t m_flagsAdd = 0;
};

}  // namespace ZorvikGL
