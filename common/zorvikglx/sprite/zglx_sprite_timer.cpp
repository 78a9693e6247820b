// ZorvikGL::ZGLSpriteTimer.
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace ZorvikGL {

// Supplies the default timer, whose OnTimer returns true and so ends after one tick.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteTimer, "ZorvikGL::ZGLSpriteTimer", ZGLObject, zglNewSpriteTimer)

bool ZGLSpriteTimer::OnTimer(ZGLSprite* sprite, int msecPast) { return true; }

}  // namespace ZorvikGL
