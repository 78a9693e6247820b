// The OpenGL window producer's render contexts: the scene's and the client
// area's, handed to the rendering thread, to a thread that can attach the
// window's context, or else recorded off-screen and drawn by the rendering
// thread at its next frame; and the end of a frame.
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer_lock.h"

namespace ZorvikGL {

namespace {

enum : int { kOffscreenColour, kOffscreenDepth };

}  // namespace

void ZGLOpenGLWindowProducer::FitImage(ZGLImageObject*& image, uint32_t format, int32_t width, int32_t height,
                                       uint64_t flags) {
  if (image == nullptr) {
    image = new ZGLSmartImage;
  }
  ZGLImageInfo info{};
  if (image->GetImageInfo(&info) == 0 && info.width == width && info.height == height) {
    return;
  }
  info = ZGLImageInfo{};
  info.format = format;
  info.depth = 32;
  info.width = width;
  info.height = height;
  image->CreateBuffer(&info, flags, 1, 0);
}

void ZGLOpenGLWindowProducer::CreateRenderers() {
  for (S3DOpenGLBufferedRenderer*& renderer : m_pRenderers) {
    renderer = new S3DOpenGLBufferedRenderer(this);
  }
  m_pRenderers[rendererScene]->SetViewRecord(&m_viewScene);
  m_pRenderers[rendererClient]->SetViewRecord(&m_viewClient);
}

void ZGLOpenGLWindowProducer::ReleaseRenderers() {
  for (S3DOpenGLBufferedRenderer*& renderer : m_pRenderers) {
    delete renderer;
    renderer = nullptr;
  }
  for (ZGLImageObject*& image : m_pOffscreen) {
    delete image;
    image = nullptr;
  }
}

void ZGLOpenGLWindowProducer::AttachRendererTargets(S3DOpenGLBufferedRenderer* renderer, const int32_t* origin,
                                                    ZGLImage* colour, ZGLImage* depth, ZGLImage* colour2,
                                                    ZGLImage* depth2) {
  const ZGLImageRect clip = origin != nullptr ? ZGLImageRect{origin[0], origin[1], origin[2], origin[3]}
                                             : ZGLImageRect{0, 0, 0, 0};
  const ZGLImageRect* view = origin != nullptr ? &clip : nullptr;
  if (m_stereo.mode != stereoNone) {
    ZGLImageObject* const eyes[4] = {m_stereo.eyes[stereoRightColor], m_stereo.eyes[stereoLeftColor],
                                     m_stereo.eyes[stereoRightDepth], m_stereo.eyes[stereoLeftDepth]};
    renderer->SetStereoTargets(eyes);
    renderer->SetMultiTarget(true);
    const int eye = renderer->CurrentParallaxView() == 1 ? 1 : 0;
    renderer->AttachTargetImage(eyes[eye], eyes[2 + eye], view);
  } else if (colour2 == nullptr) {
    renderer->SetMultiTarget(false);
    renderer->AttachTargetImage(colour, depth, view);
  } else {
    ZGLImageObject* const targets[4] = {colour, colour2, depth, depth2};
    renderer->SetStereoTargets(targets);
    renderer->SetMultiTarget(true);
    renderer->AttachTargetImage(colour, depth, view);
  }
  renderer->ResetTransformation();
  renderer->SelectParallaxView(-1);
}

bool ZGLOpenGLWindowProducer::AttachCallerRendering() {
  if ((GetDisplayFlags() & ZGL_DISPLAY_RENDER_ON_CALLER) == 0 || SSystem::LockSystem(SSystem::WAIT_INFINITE) != 0) {
    return false;
  }
  if (AttachGLCurrent() != 0) {
    SSystem::g_mutexGlobal->Release();
    return false;
  }
  m_bCallerRendering = true;
  return true;
}

void ZGLOpenGLWindowProducer::DetachCallerRendering() {
  m_bCallerRendering = false;
  DetachGLCurrent();
  SSystem::g_mutexGlobal->Release();
}

// The frame goes into the off-screen images, recorded: the calling thread
// needs no GL context.
S3DRenderContextInterface* ZGLOpenGLWindowProducer::BeginOffscreenFrame(ZGLAbstractWindow* window) {
  ZGLProducerWindowLock lock(window);
  const int32_t width = m_viewScene.screenWidth, height = m_viewScene.screenHeight;
  FitImage(m_pOffscreen[kOffscreenColour], formatABGR, width, height, bufferForRenderTarget);
  FitImage(m_pOffscreen[kOffscreenDepth], formatDepth, width, height, bufferOnDeviceOnly);
  S3DOpenGLBufferedRenderer* renderer = m_pRenderers[rendererOffscreen];
  renderer->SetMultiTarget(false);
  renderer->AttachTargetImage(m_pOffscreen[kOffscreenColour], m_pOffscreen[kOffscreenDepth], nullptr);
  renderer->ResetTransformation();
  renderer->Begin3DRenderer(0);
  return renderer;
}

S3DRenderContextInterface* ZGLOpenGLWindowProducer::GetRenderContext(ZGLAbstractWindow* window,
                                                                      bool onRenderingThread, const int32_t* origin,
                                                                      ZGLImage* colour, ZGLImage* depth,
                                                                      ZGLImage* colour2, ZGLImage* depth2) {
  S3DOpenGLBufferedRenderer* scene = m_pRenderers[rendererScene];
  if (onRenderingThread) {
    SetCurrentView(&m_viewScene);
    AttachRendererTargets(scene, origin, colour, depth, colour2, depth2);
    if (!m_bFramePending.exchange(false)) {
      return scene;
    }
    // The frame drawn off-screen is this frame: the caller draws nothing,
    // so it is finished here.
    ZGLPaintParam param{};
    scene->DrawImage(&param, m_pOffscreen[kOffscreenColour], nullptr);
    ReleaseRenderer(scene, scene, true);
    return nullptr;
  }
  if (AttachCallerRendering()) {
    SetCurrentView(&m_viewScene);
    AttachRendererTargets(scene, origin, colour, depth, colour2, depth2);
    return scene;
  }
  return BeginOffscreenFrame(window);
}

// The rendering thread's context is finished and let go; one that painted
// directly also lets the window's context and the engine lock go; one
// from another path (the off-screen frame) is finished: its recording is
// drawn on the GL thread now.
void ZGLOpenGLWindowProducer::ReleaseRenderer(S3DRenderContextInterface* context, S3DOpenGLBufferedRenderer* owner,
                                              bool onRenderingThread) {
  if (onRenderingThread) {
    owner->Finish();
    owner->DetachTargetImage();
    return;
  }
  if (context == owner && m_bCallerRendering) {
    owner->Finish();
    owner->DetachTargetImage();
    DetachCallerRendering();
    return;
  }
  if (auto* renderer = vkl_cast<S3DOpenGLBufferedRenderer>(context)) {
    renderer->End3DRenderer(0);
    renderer->Finish();
    if (renderer == m_pRenderers[rendererOffscreen]) {
      m_bOffscreenFrame = true;
    }
  }
}

void ZGLOpenGLWindowProducer::ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface* context,
                                                   bool onRenderingThread) {
  ReleaseRenderer(context, m_pRenderers[rendererScene], onRenderingThread);
}

// The client area: in side by side it lies in the eye images, which the
// scene renderer draws; the client renderer draws into the eyes of the
// other stereo methods, else into the window. Without a way to paint
// directly there is none.
S3DRenderContextInterface* ZGLOpenGLWindowProducer::GetClientRenderContext(ZGLAbstractWindow*,
                                                                            bool onRenderingThread,
                                                                            const int32_t* origin, ZGLImage* colour,
                                                                            ZGLImage* depth, ZGLImage* colour2,
                                                                            ZGLImage* depth2) {
  if (!onRenderingThread && !AttachCallerRendering()) {
    return nullptr;
  }
  const bool sideBySide = m_stereo.mode == stereoSideBySide;
  S3DOpenGLBufferedRenderer* renderer = m_pRenderers[sideBySide ? rendererScene : rendererClient];
  SetCurrentView(sideBySide ? &m_viewScene : &m_viewClient);
  AttachRendererTargets(renderer, origin, colour, depth, colour2, depth2);
  return renderer;
}

void ZGLOpenGLWindowProducer::ReleaseClientRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface* context,
                                                         bool onRenderingThread) {
  S3DOpenGLBufferedRenderer* owner =
      m_pRenderers[m_stereo.mode == stereoSideBySide ? rendererScene : rendererClient];
  if (onRenderingThread || (context == owner && m_bCallerRendering)) {
    ReleaseRenderer(context, owner, onRenderingThread);
  } else if (context != nullptr) {
    context->Flush();
  }
}

// A frame drawn off-screen, or ended on a thread that cannot present,
// waits for the rendering thread. Only the painter's own end takes its
// off-screen frame: frames of the rendering thread may come in between.
void ZGLOpenGLWindowProducer::EndFrame(ZGLAbstractWindow* window, bool, bool onRenderingThread) {
  const bool offscreen = !onRenderingThread && m_bOffscreenFrame.exchange(false);
  if (!onRenderingThread && (offscreen || (GetDisplayFlags() & ZGL_DISPLAY_RENDER_ON_CALLER) == 0)) {
    if (offscreen) {
      m_bFramePending = true;
    }
    if (window != nullptr) {
      window->PostUpdate(nullptr);
    }
    return;
  }
  Present();
}

}  // namespace ZorvikGL
