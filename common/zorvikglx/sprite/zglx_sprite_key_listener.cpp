// ZorvikGL::ZGLSpriteKeyListener.
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteKeyListener, "ZorvikGL::ZGLSpriteKeyListener", ZGLObject, zglNewSpriteKeyListener)

bool ZGLSpriteKeyListener::OnKeyDown(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags) { return false; }
bool ZGLSpriteKeyListener::OnKeyUp(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags) { return false; }
bool ZGLSpriteKeyListener::OnChar(ZGLSprite* sprite, char16_t codeChar) { return false; }
bool ZGLSpriteKeyListener::OnStartComposition(ZGLSprite* sprite, ZGLInputStartComposition* iscForm) { return false; }
bool ZGLSpriteKeyListener::OnEndComposition(ZGLSprite* sprite) { return false; }
bool ZGLSpriteKeyListener::OnCompositionString(ZGLSprite* sprite, const SSystem::SString* icsComp) { return false; }
bool ZGLSpriteKeyListener::OnCommand(ZGLSprite* sprite, const char16_t* strCmd, uint64_t nParam, uint64_t nCode,
                                     int nPriority, bool fOverwritable) {
  return false;
}

}  // namespace ZorvikGL
