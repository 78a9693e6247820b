// The OpenGL window producer as a mono view producer: the window's sizes,
// the mapping of display points, and the present at the end of a frame.
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_gl.h"
#include "linux/platform/pf_thread.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"

namespace ZorvikGL {
namespace {

// Holds the window's lock, or the engine's without a window, for a scope.
class ProducerWindowLock {
 public:
  explicit ProducerWindowLock(ZGLAbstractWindow* window) : m_pWindow(window) {
    m_bHeld = (window != nullptr ? window->Lock(SSystem::WAIT_INFINITE) : SSystem::LockSystem(SSystem::WAIT_INFINITE)) == 0;
  }
  ~ProducerWindowLock() {
    if (!m_bHeld) {
      return;
    }
    if (m_pWindow != nullptr) {
      m_pWindow->Unlock();
    } else {
      SSystem::g_mutexGlobal->Release();
    }
  }
  ProducerWindowLock(const ProducerWindowLock&) = delete;
  ProducerWindowLock& operator=(const ProducerWindowLock&) = delete;

 private:
  ZGLAbstractWindow* m_pWindow;
  bool m_bHeld;
};

}  // namespace

uint64_t ZGLOpenGLWindowProducer::GetDisplayFlags() {
  return uint64_t(m_surfaceWindow.flags) | uint64_t(m_surfaceWindow.flagsHigh) << 32;
}

void ZGLOpenGLWindowProducer::OnDisplaySizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) {
  ProducerWindowLock lock(window);
  m_viewScene.screenWidth = width;
  m_viewScene.screenHeight = height;
  m_viewScene.UpdateLayout();
}

void ZGLOpenGLWindowProducer::OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) {
  ProducerWindowLock lock(window);
  m_viewScene.clientWidth = width;
  m_viewScene.clientHeight = height;
  m_viewScene.UpdateLayout();
  m_viewClient.screenWidth = m_viewClient.clientWidth = width;
  m_viewClient.screenHeight = m_viewClient.clientHeight = height;
  m_viewClient.UpdateLayout();
}

void ZGLOpenGLWindowProducer::OnWindowMoved(ZGLAbstractWindow*) {}

bool ZGLOpenGLWindowProducer::EnterFullScreen(ZGLAbstractWindow*, uint32_t, uint32_t, bool, const char*) {
  return false;
}

void ZGLOpenGLWindowProducer::LeaveFullScreen(ZGLAbstractWindow*) {}

void ZGLOpenGLWindowProducer::GetViewportRect(int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) {
    rect[i] = m_viewScene.fittedViewport[i];
  }
}

bool ZGLOpenGLWindowProducer::GetInternalDisplayRect(int32_t*) { return false; }

void ZGLOpenGLWindowProducer::GetDisplayToClientTransform(float affine[6]) {
  const ZGLViewAffine& m = m_viewScene.layout;
  affine[0] = m.m11;
  affine[1] = m.m12;
  affine[2] = m.m21;
  affine[3] = m.m22;
  affine[4] = m.dx + float(m_viewScene.fittedViewport[0]);
  affine[5] = m.dy + float(m_viewScene.fittedViewport[1]);
}

int ZGLOpenGLWindowProducer::BeginRender(ZGLAbstractWindow*) { return AttachGLCurrent(); }

int ZGLOpenGLWindowProducer::EndRender(ZGLAbstractWindow*) { return DetachGLCurrent(); }

S3DRenderContextInterface* ZGLOpenGLWindowProducer::GetRenderContext(ZGLAbstractWindow*, bool onRenderingThread,
                                                                      const int32_t*, ZGLImage*, ZGLImage*, ZGLImage*,
                                                                      ZGLImage*) {
  if (onRenderingThread) {
    SetCurrentView(&m_viewScene);
    m_bFramePending = false;
  }
  return nullptr;
}

void ZGLOpenGLWindowProducer::ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*, bool) {}

S3DRenderContextInterface* ZGLOpenGLWindowProducer::GetClientRenderContext(ZGLAbstractWindow*, bool onRenderingThread,
                                                                            const int32_t*, ZGLImage*, ZGLImage*,
                                                                            ZGLImage*, ZGLImage*) {
  if (onRenderingThread) {
    SetCurrentView(&m_viewClient);
  }
  return nullptr;
}

void ZGLOpenGLWindowProducer::ReleaseClientRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*, bool) {}

void ZGLOpenGLWindowProducer::EndFrame(ZGLAbstractWindow* window, bool, bool onRenderingThread) {
  if (!onRenderingThread && (GetDisplayFlags() & ZGL_DISPLAY_RENDER_ON_CALLER) == 0) {
    m_bFramePending = true;
    if (window != nullptr) {
      window->PostUpdate(nullptr);
    }
    return;
  }
  Present();
}

// A swap needs the context current on the swapping thread: a thread that
// has not attached it attaches it for the swap, or presents nothing when
// another thread holds it.
void ZGLOpenGLWindowProducer::Present() {
  if (m_surfaceWindow.drawable == nullptr || m_surfaceWindow.pbuffer) {
    return;
  }
  const bool attached = m_nWindowAttachCount.load() != 0 && m_idWindowAttachThread.load() == ZPlatform::CurrentThreadId();
  if (!attached && AttachGLCurrent() != 0) {
    return;
  }
  if (!ZPlatform::SwapGLBuffers(m_surfaceWindow.drawable)) {
    // Rendering from other threads is given up.
    m_surfaceWindow.flags &= ~1u;
  }
  if (!attached) {
    DetachGLCurrent();
  }
}

int ZGLOpenGLWindowProducer::EnableZBuffer(ZGLAbstractWindow*, bool enable) {
  m_bZBuffer = enable;
  return 0;
}

int ZGLOpenGLWindowProducer::SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint64_t,
                                                  uint64_t) {
  if (window != nullptr) {
    window->PostUpdate(nullptr);
  }
  return method == nullptr || method[0] == 0 ? 0 : -1;
}

bool ZGLOpenGLWindowProducer::IsStereoDisplayActive() { return false; }

bool ZGLOpenGLWindowProducer::IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method) {
  return method == nullptr || method[0] == 0;
}

int32_t* ZGLOpenGLWindowProducer::GetDisplaySize(int32_t size[2]) {
  size[0] = m_viewScene.screenWidth;
  size[1] = m_viewScene.screenHeight;
  return size;
}

VKLObject* ZGLOpenGLWindowProducer::GetViewProducer() { return static_cast<ZGLOpenGLContext*>(this); }

}  // namespace ZorvikGL
