/*
 * Calls from the window pass through here on their way to the wrapped producer, while the display
 * method hears of window events and receives the finished images. A client size change comes
 * before useful drawing, since that is where the images get their buffers. A render context is
 * then obtained from the inner producer on those images, released through it again, and EndFrame
 * passes the images to the method. With no method set, contexts are made on the caller's own
 * images and EndFrame shows nothing. Either pointer may be null, so each use is guarded and has a
 * fallback result.
 */
#include "common/zorvikgl/window/zgl_window_display_method_producer.h"

#include "common/zorvikgl/window/zgl_window_display_method.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowDisplayMethodProducer, "ZorvikGL::ZGLWindowDisplayMethodProducer",
                            ZGLWindowViewProducer)

ZGLWindowDisplayMethodProducer::ZGLWindowDisplayMethodProducer(ZGLAbstractWindow* window,
                                                               ZGLWindowViewProducer* inner)
    : m_pWindow(window), m_pInner(inner) {}

// After TakeInnerProducer the inner pointer is null, and deleting null does nothing, so a producer
// that was taken back survives this object.
ZGLWindowDisplayMethodProducer::~ZGLWindowDisplayMethodProducer() {
  delete m_pMethod;
  delete m_pInner;
}

// Null is accepted and leaves the producer without a method. Ownership passes in with the call, so
// the caller must not delete the method afterwards.
void ZGLWindowDisplayMethodProducer::ExchangeDisplayMethod(ZGLWindowDisplayMethod* method) {
  if (m_pMethod != nullptr) {
    // The old method must hear of the window's end while it still exists, so this comes before the
    // delete.
    m_pMethod->OnWindowDestroyed(m_pWindow);
    delete m_pMethod;
  }
  m_pMethod = method;
  if (method != nullptr) {
    // The window may have been created and sized long before this method arrived, so the events it
    // missed are replayed from the stored window and client size. The size is 0 by 0 if no size
    // change has come yet.
    method->OnWindowCreated(m_pWindow);
    method->OnClientSizeChanged(m_pWindow, m_sizeClient[0], m_sizeClient[1]);
    method->OnWindowMoved(m_pWindow);
  }
}

// Clearing the member is what moves ownership to the caller. Later calls on this object take their
// null fallbacks, and a second call returns null.
ZGLWindowViewProducer* ZGLWindowDisplayMethodProducer::TakeInnerProducer() {
  ZGLWindowViewProducer* inner = m_pInner;
  m_pInner = nullptr;
  return inner;
}

uint64_t ZGLWindowDisplayMethodProducer::GetDisplayFlags() {
  return m_pInner != nullptr ? m_pInner->GetDisplayFlags() : 0;
}

void ZGLWindowDisplayMethodProducer::OnDisplaySizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) {
  if (m_pInner != nullptr) {
    m_pInner->OnDisplaySizeChanged(window, width, height);
  }
  m_sizeDisplay[0] = width;
  m_sizeDisplay[1] = height;
}

// The images are remade even when no method is set, so one exchanged in later finds them at the
// current size.
void ZGLWindowDisplayMethodProducer::OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) {
  if (m_pInner != nullptr) {
    m_pInner->OnClientSizeChanged(window, width, height);
  }
  if (m_pMethod != nullptr) {
    m_pMethod->OnClientSizeChanged(window, width, height);
  }
  // Kept for ExchangeDisplayMethod, which reports it to a new method.
  m_sizeClient[0] = width;
  m_sizeClient[1] = height;
  m_imageFirst.CreateBuffer(width, height, formatABGR, 32);
  m_imageSecond.CreateBuffer(width, height, formatABGR, 32);
  // One depth image serves both eyes, and unlike the colour images it is not handed to Present.
  m_imageDepth.CreateBuffer(width, height, formatDepth, 32, bufferOnDeviceOnly);
}

void ZGLWindowDisplayMethodProducer::OnWindowCreated(ZGLAbstractWindow* window) {
  if (m_pInner != nullptr) {
    m_pInner->OnWindowCreated(window);
  }
  if (m_pMethod != nullptr) {
    m_pMethod->OnWindowCreated(window);
  }
}

// Only tells both parties; neither is deleted here, as that is left to the destructor or to
// ExchangeDisplayMethod.
void ZGLWindowDisplayMethodProducer::OnWindowDestroyed(ZGLAbstractWindow* window) {
  if (m_pInner != nullptr) {
    m_pInner->OnWindowDestroyed(window);
  }
  if (m_pMethod != nullptr) {
    m_pMethod->OnWindowDestroyed(window);
  }
}

void ZGLWindowDisplayMethodProducer::OnWindowMoved(ZGLAbstractWindow* window) {
  if (m_pInner != nullptr) {
    m_pInner->OnWindowMoved(window);
  }
  if (m_pMethod != nullptr) {
    m_pMethod->OnWindowMoved(window);
  }
}

// The inner producer is not asked, so without a method the answer is false, meaning nothing here
// took the window to full screen.
bool ZGLWindowDisplayMethodProducer::EnterFullScreen(ZGLAbstractWindow* window, uint32_t bitsPerPixel,
                                                     uint32_t frequency, bool changePhysicalMode,
                                                     const char* deviceName) {
  return m_pMethod != nullptr &&
         m_pMethod->EnterFullScreen(window, bitsPerPixel, frequency, changePhysicalMode, deviceName);
}

void ZGLWindowDisplayMethodProducer::LeaveFullScreen(ZGLAbstractWindow* window) {
  if (m_pMethod != nullptr) {
    m_pMethod->LeaveFullScreen(window);
  }
}

// Without an inner producer rect is left as the caller filled it, so it should hold usable values
// beforehand.
void ZGLWindowDisplayMethodProducer::GetViewportRect(int32_t rect[4]) {
  if (m_pInner != nullptr) {
    m_pInner->GetViewportRect(rect);
  }
}

bool ZGLWindowDisplayMethodProducer::GetInternalDisplayRect(int32_t rect[4]) {
  return m_pInner != nullptr && m_pInner->GetInternalDisplayRect(rect);
}

void ZGLWindowDisplayMethodProducer::GetDisplayToClientTransform(float affine[6]) {
  if (m_pInner != nullptr) {
    m_pInner->GetDisplayToClientTransform(affine);
  }
}

// Returns 1 when there is no inner producer to ask, and EndRender does the same.
int ZGLWindowDisplayMethodProducer::BeginRender(ZGLAbstractWindow* window) {
  return m_pInner != nullptr ? m_pInner->BeginRender(window) : 1;
}

int ZGLWindowDisplayMethodProducer::EndRender(ZGLAbstractWindow* window) {
  return m_pInner != nullptr ? m_pInner->EndRender(window) : 1;
}

// The context always comes from the inner producer; what changes is the images it draws to. With a
// method set, the caller's four images are ignored in favour of the ones EndFrame will present.
S3DRenderContextInterface* ZGLWindowDisplayMethodProducer::GetRenderContext(ZGLAbstractWindow* window,
                                                                            bool onRenderingThread,
                                                                            const int32_t* origin, ZGLImage* colour,
                                                                            ZGLImage* depth, ZGLImage* colour2,
                                                                            ZGLImage* depth2) {
  if (m_pInner == nullptr) {
    return nullptr;
  }
  if (m_pMethod == nullptr) {
    return m_pInner->GetRenderContext(window, onRenderingThread, origin, colour, depth, colour2, depth2);
  }
  const bool stereo = m_pMethod->IsStereo();
  // For a method that is not stereo the second pair is null, so one view is drawn. For stereo both
  // eyes get the same depth image, which can hold only one eye's depth at a time.
  return m_pInner->GetRenderContext(window, onRenderingThread, origin, &m_imageFirst, &m_imageDepth,
                                    stereo ? &m_imageSecond : nullptr, stereo ? &m_imageDepth : nullptr);
}

// The inner producer made the context, so it must be the one to release it, even though the images
// belong to this object.
void ZGLWindowDisplayMethodProducer::ReleaseRenderContext(ZGLAbstractWindow* window,
                                                          S3DRenderContextInterface* context,
                                                          bool onRenderingThread) {
  if (m_pInner != nullptr) {
    m_pInner->ReleaseRenderContext(window, context, onRenderingThread);
  }
}

// Chooses images by the same rule as GetRenderContext, so client drawing also ends up in what
// Present shows.
S3DRenderContextInterface* ZGLWindowDisplayMethodProducer::GetClientRenderContext(
    ZGLAbstractWindow* window, bool onRenderingThread, const int32_t* origin, ZGLImage* colour, ZGLImage* depth,
    ZGLImage* colour2, ZGLImage* depth2) {
  if (m_pInner == nullptr) {
    return nullptr;
  }
  if (m_pMethod == nullptr) {
    return m_pInner->GetClientRenderContext(window, onRenderingThread, origin, colour, depth, colour2, depth2);
  }
  const bool stereo = m_pMethod->IsStereo();
  return m_pInner->GetClientRenderContext(window, onRenderingThread, origin, &m_imageFirst, &m_imageDepth,
                                          stereo ? &m_imageSecond : nullptr, stereo ? &m_imageDepth : nullptr);
}

void ZGLWindowDisplayMethodProducer::ReleaseClientRenderContext(ZGLAbstractWindow* window,
                                                                S3DRenderContextInterface* context,
                                                                bool onRenderingThread) {
  if (m_pInner != nullptr) {
    m_pInner->ReleaseClientRenderContext(window, context, onRenderingThread);
  }
}

// Both flags are ignored and the inner producer's EndFrame is not called. The second image is
// passed under the same IsStereo test that decided whether it was drawn to.
void ZGLWindowDisplayMethodProducer::EndFrame(ZGLAbstractWindow* window, bool, bool) {
  // Nothing is swapped: the method shows the images.
  if (m_pMethod != nullptr) {
    m_pMethod->Present(window, &m_imageFirst, m_pMethod->IsStereo() ? &m_imageSecond : nullptr);
  }
}

// Answers 0 without telling the inner producer, as does EnableLayered.
int ZGLWindowDisplayMethodProducer::EnableZBuffer(ZGLAbstractWindow*, bool) { return 0; }

int ZGLWindowDisplayMethodProducer::EnableLayered(ZGLAbstractWindow*, bool) { return 0; }

int ZGLWindowDisplayMethodProducer::SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method,
                                                         uint64_t parameter, uint64_t extra) {
  if (m_pMethod == nullptr) {
    return 1;
  }
  (void)extra;
  // The 64-bit parameter is split into halves for the method: 0x0000000500000002 arrives as low 2
  // and high 5.
  return m_pMethod->SetStereoDisplayMode(window, method, uint32_t(parameter), uint32_t(parameter >> 32));
}

bool ZGLWindowDisplayMethodProducer::IsStereoDisplayActive() { return m_pMethod != nullptr && m_pMethod->IsStereo(); }

bool ZGLWindowDisplayMethodProducer::IsSupportedStereoDisplayMode(ZGLAbstractWindow* window,
                                                                 const char16_t* method) {
  return m_pMethod != nullptr && m_pMethod->IsSupportedStereoDisplayMode(window, method);
}

// Without an inner producer the caller's array comes back unchanged.
int32_t* ZGLWindowDisplayMethodProducer::GetDisplaySize(int32_t size[2]) {
  return m_pInner != nullptr ? m_pInner->GetDisplaySize(size) : size;
}

// Passes on the inner producer's answer instead of naming this wrapper.
VKLObject* ZGLWindowDisplayMethodProducer::GetViewProducer() {
  return m_pInner != nullptr ? m_pInner->GetViewProducer() : nullptr;
}

}  // namespace ZorvikGL
