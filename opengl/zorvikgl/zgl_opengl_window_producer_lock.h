// The lock under which the OpenGL window producer changes its views: the
// window's lock, or the engine's when it has no window, held for a scope.
#pragma once

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace ZorvikGL {

class ZGLProducerWindowLock {
 public:
  explicit ZGLProducerWindowLock(ZGLAbstractWindow* window) : m_pWindow(window) {
    m_bHeld = (window != nullptr ? window->Lock(SSystem::WAIT_INFINITE) : SSystem::LockSystem(SSystem::WAIT_INFINITE)) == 0;
  }
  ~ZGLProducerWindowLock() {
    if (!m_bHeld) {
      return;
    }
    if (m_pWindow != nullptr) {
      m_pWindow->Unlock();
    } else {
      SSystem::g_mutexGlobal->Release();
    }
  }
  ZGLProducerWindowLock(const ZGLProducerWindowLock&) = delete;
  ZGLProducerWindowLock& operator=(const ZGLProducerWindowLock&) = delete;

 private:
  ZGLAbstractWindow* m_pWindow;
  bool m_bHeld;
};

}  // namespace ZorvikGL
