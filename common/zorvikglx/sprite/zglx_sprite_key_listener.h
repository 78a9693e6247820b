// ZorvikGL::ZGLSpriteKeyListener: asked by its sprite before the sprite's own
// key, character, input-method and command handling; true stops it there.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_object.h"

namespace SSystem {
class SString;
}

namespace ZorvikGL {

class ZGLSprite;
struct ZGLInputStartComposition;

// Every operation answers false here.
class ZORVIK_API ZGLSpriteKeyListener : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteKeyListener, ZGLObject)

 public:
  virtual bool OnKeyDown(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags);
  virtual bool OnKeyUp(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags);
  virtual bool OnChar(ZGLSprite* sprite, char16_t codeChar);
  virtual bool OnStartComposition(ZGLSprite* sprite, ZGLInputStartComposition* iscForm);
  virtual bool OnEndComposition(ZGLSprite* sprite);
  virtual bool OnCompositionString(ZGLSprite* sprite, const SSystem::SString* icsComp);
  virtual bool OnCommand(ZGLSprite* sprite, const char16_t* strCmd, uint64_t nParam, uint64_t nCode, int nPriority,
                         bool fOverwritable);
};

}  // namespace ZorvikGL
