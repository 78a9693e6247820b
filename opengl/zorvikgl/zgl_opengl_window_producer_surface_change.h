// ZGLOpenGLWindowProducer::SurfaceChange, shared by the producer's files
// that change the window's surfaces.
#pragma once

#include "common/system/s_platform_services.h"
#include "common/system/s_synchronism.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"

namespace ZorvikGL {

// Holds the context mutex while the window's surfaces change, so that no
// thread attaches a context that is going; a thread that keeps the context
// beyond the wait (it waits for this one) does not stop the change.
class ZGLOpenGLWindowProducer::SurfaceChange {
 public:
  explicit SurfaceChange(ZGLOpenGLWindowProducer* producer)
      : m_pProducer(producer), m_bHeld(producer->m_mutexContext.Wait(kWaitMs) == SSystem::WAIT_ACQUIRED) {
    if (!m_bHeld) {
      SSystem::Trace("ZGLOpenGLWindowProducer: the GL context is held elsewhere while its surface changes\n");
    }
  }
  ~SurfaceChange() {
    if (m_bHeld) {
      m_pProducer->m_mutexContext.Release();
    }
  }
  SurfaceChange(const SurfaceChange&) = delete;
  SurfaceChange& operator=(const SurfaceChange&) = delete;

  // How long a change waits for a thread that has the window context
  // attached to let it go.
  static constexpr int64_t kWaitMs = 2000;

 private:
  ZGLOpenGLWindowProducer* m_pProducer;
  bool m_bHeld;
};

}  // namespace ZorvikGL
