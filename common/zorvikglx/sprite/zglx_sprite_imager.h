// ZorvikGL::ZGLSprite::Imager: supplies and animates a sprite's image. The
// sprite owns its imager and calls it first in each frame update.
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSprite::Imager : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Imager, ZGLObject)

 public:
  // Told by ZGLSprite::SetImager; nothing here.
  virtual void AttachSprite(ZGLSprite* sprite);
  // Once a frame, before the sprite's filters, timers and actions; nothing here.
  virtual void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed);
};

}  // namespace ZorvikGL
