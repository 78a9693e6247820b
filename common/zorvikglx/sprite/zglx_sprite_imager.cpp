// ZorvikGL::ZGLSprite::Imager.
#include "common/zorvikglx/sprite/zglx_sprite_imager.h"

namespace ZorvikGL {

// Base imager whose two hooks do nothing, so a derived class overrides just the ones it needs.
ZGL_IMPLEMENT_DYNCREATE(ZGLSprite::Imager, "ZorvikGL::ZGLSprite::Imager", ZGLObject, zglNewSpriteImager)

void ZGLSprite::Imager::AttachSprite(ZGLSprite* sprite) {}

void ZGLSprite::Imager::FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) {}

}  // namespace ZorvikGL
