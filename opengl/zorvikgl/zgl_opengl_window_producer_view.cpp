// The OpenGL window producer's views: the window's sizes, the viewport,
// and the present at the end of a frame (after the eyes of a stereo
// method were composed).
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_gl.h"
#include "linux/platform/pf_thread.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer_lock.h"

namespace ZorvikGL {

uint64_t ZGLOpenGLWindowProducer::GetDisplayFlags() {
  return uint64_t(m_surfaceWindow.flags) | uint64_t(m_surfaceWindow.flagsHigh) << 32;
}

void ZGLOpenGLWindowProducer::OnDisplaySizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) {
  ZGLProducerWindowLock lock(window);
  m_viewScene.screenWidth = width;
  m_viewScene.screenHeight = height;
  m_viewScene.UpdateLayout();
  if (m_stereo.mode == stereoSideBySide) {
    m_viewScene.clientWidth = width;
    m_viewScene.clientHeight = height;
    m_viewScene.UpdateLayout();
    UpdateStereoTargets(window);
  }
}

void ZGLOpenGLWindowProducer::OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) {
  ZGLProducerWindowLock lock(window);
  if (m_stereo.mode != stereoSideBySide) {
    m_viewScene.clientWidth = width;
    m_viewScene.clientHeight = height;
    m_viewScene.UpdateLayout();
  }
  m_viewClient.screenWidth = m_viewClient.clientWidth = width;
  m_viewClient.screenHeight = m_viewClient.clientHeight = height;
  m_viewClient.UpdateLayout();
  if (m_stereo.mode != stereoNone) {
    UpdateStereoTargets(window);
  }
}

bool ZGLOpenGLWindowProducer::EnterFullScreen(ZGLAbstractWindow*, uint32_t, uint32_t, bool, const char*) {
  return false;
}

void ZGLOpenGLWindowProducer::LeaveFullScreen(ZGLAbstractWindow*) {}

void ZGLOpenGLWindowProducer::GetViewportRect(int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) {
    rect[i] = m_viewScene.fittedViewport[i];
  }
}

int ZGLOpenGLWindowProducer::BeginRender(ZGLAbstractWindow*) { return AttachGLCurrent(); }

int ZGLOpenGLWindowProducer::EndRender(ZGLAbstractWindow*) { return DetachGLCurrent(); }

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
  if (m_stereo.mode != stereoNone) {
    ComposeStereo();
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

VKLObject* ZGLOpenGLWindowProducer::GetViewProducer() { return static_cast<ZGLOpenGLContext*>(this); }

}  // namespace ZorvikGL
