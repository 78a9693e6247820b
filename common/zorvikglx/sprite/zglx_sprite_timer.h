// ZorvikGL::ZGLSpriteTimer: ticked once a frame by the sprites that list it.
#pragma once

#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

class ZGLSprite;

class ZORVIK_API ZGLSpriteTimer : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteTimer, ZGLObject)

 public:
  // Called by the sprite's FrameUpdate with the elapsed milliseconds; true
  // takes the timer off the sprite. A plain timer leaves at its first tick.
  virtual bool OnTimer(ZGLSprite* sprite, int msecPast);
};

}  // namespace ZorvikGL
