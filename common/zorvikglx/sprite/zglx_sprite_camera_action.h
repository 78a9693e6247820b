// ZorvikGL::ZGLSpriteCameraAction: moves the eye and target points of a
// sprite's projection settings along Bezier curves over a duration. It is a
// timer of the sprite, not one of its actions, and stays attached (idle)
// once it has run.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteCameraAction : public ZGLSpriteTimer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteCameraAction, ZGLSpriteTimer)

 public:
  ZGLObject* Duplicate() override;
  // A u32 placeholder 0, the eye curve and the target curve (u32 count and
  // 24 bytes a point each), the duration and the time.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // Moves the view point to the curves' values (a curve of 3 points or
  // fewer keeps its point as it is); at the end it goes idle. False: it
  // stays attached.
  bool OnTimer(ZGLSprite* sprite, int msecPast) override;

  SSystem::SArray<S3DVector> m_curveEye;
  SSystem::SArray<S3DVector> m_curveTarget;
  uint32_t m_msecDuration = 0;  // 0: idle
  uint32_t m_msecTime = 0;
};

}  // namespace ZorvikGL
