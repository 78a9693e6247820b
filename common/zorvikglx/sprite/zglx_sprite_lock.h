// ZorvikGL::ZGLSpriteLock: holds a sprite's lock for one scope, noted at the
// caller's source line; nothing is locked for a null sprite.
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZGLSpriteLock {
 public:
  explicit ZGLSpriteLock(ZGLSprite* sprite, const char* sourceFile = __builtin_FILE(), int line = __builtin_LINE())
      : m_pSprite(sprite) {
    if (m_pSprite != nullptr) {
      m_pSprite->Lock(sourceFile, line, -1);
    }
  }
  ~ZGLSpriteLock() {
    if (m_pSprite != nullptr) {
      m_pSprite->Unlock();
    }
  }
  ZGLSpriteLock(const ZGLSpriteLock&) = delete;
  ZGLSpriteLock& operator=(const ZGLSpriteLock&) = delete;

 private:
  ZGLSprite* m_pSprite;
};

}  // namespace ZorvikGL
