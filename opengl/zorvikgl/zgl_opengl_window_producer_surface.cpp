// The OpenGL window producer's GL contexts: the window's pixel format with
// its fallbacks, the shared off-screen context, layered mode.
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "linux/platform/pf_gl.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer_surface_change.h"

namespace ZorvikGL {
namespace {

// Gives the producer's window a GL context and swaps it for an off-screen one in layered mode.
// CreateGLContext works in two passes: a plain format first yields a context under which the
// display's abilities are read, then the surface is rebuilt from a ladder of better formats, with
// the plain one as the way back. The pbuffer code then makes the small shared context, or the
// window-sized one that EnableLayered puts in the window surface's place. These steps share
// m_surfaceWindow and m_bSRGBFormats, so the sRGB flag must be set before a drawable is made.
ZPlatform::GLFormatRequest PlatformFormatRequest(const ZGLOpenGLWindowProducer::PixelFormatRequest& request) {
  return ZPlatform::GLFormatRequest{request.flags,     request.colorBits, request.channelBits,
                                    request.alphaBits, request.depthBits, request.stencilBits};
}

int ChooseFormatsOfProducer(void* user, int32_t* list, const ZGLOpenGLWindowProducer::PixelFormatRequest& request) {
  return static_cast<ZGLOpenGLWindowProducer*>(user)->ChooseARBPixelFormats(list, request);
}

uint64_t NativeWindowIdOf(void* window) {
  return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window));
}

}  // namespace

// The display goes once neither surface has a drawable left, so the surfaces have to be destroyed
// before this call has an effect.
void ZGLOpenGLWindowProducer::ReleaseDisplay() {
  if (m_surfaceWindow.drawable == nullptr && m_surfaceAsync.drawable == nullptr) {
    ZPlatform::ReleaseGLDisplay(m_pDisplay);
    m_pDisplay = nullptr;
  }
}

void ZGLOpenGLWindowProducer::LoadWGLExtensions() {
  m_bPbufferSupported = ZPlatform::HasGLPbuffers(m_pDisplay);
  m_bARBPixelFormatSupported = m_pDisplay != nullptr;
}

// Returns 0 on success and 1 on failure, and refuses a surface that already has a context. A
// failed context leaves the new drawable in the surface, so the caller must run DestroyGLSurface
// before it tries again or gives up.
int ZGLOpenGLWindowProducer::SetPixelFormatAndCreateContext(GLSurface& surface, int32_t format,
                                                            const PixelFormatRequest*) {
  if (surface.context != nullptr) {
    return 1;
  }
  surface.flags = GetOpenGLSettings().disableAnyThread != 0 ? 1 : 0;
  surface.pixelFormat = 0;
  const uint64_t window = NativeWindowIdOf(surface.window);
  surface.drawable = ZPlatform::CreateGLWindowDrawable(m_pDisplay, window, format, m_bSRGBFormats);
  if (surface.drawable == nullptr) {
    return 1;
  }
  // Every window drawable here presents by swapping its buffers.
  surface.flags |= 1;
  surface.context = ZPlatform::CreateGLContext(surface.drawable, nullptr);
  if (surface.context == nullptr) {
    return 1;
  }
  // The number is stored last, so a failed attempt leaves pixelFormat at 0.
  surface.pixelFormat = format;
  return 0;
}

int ZGLOpenGLWindowProducer::ChooseBasicPixelFormat(GLSurface& surface, void* window, const PixelFormatRequest& request) {
  if (m_surfaceWindow.context != nullptr) {
    return 1;
  }
  surface.window = window;
  const int32_t format = ZPlatform::ChooseClosestGLFormat(m_pDisplay, PlatformFormatRequest(request));
  if (format == 0) {
    return 1;
  }
  return SetPixelFormatAndCreateContext(surface, format, &request);
}

int ZGLOpenGLWindowProducer::ChooseARBPixelFormats(int32_t list[kMaxPixelFormats], const PixelFormatRequest& request) {
  // Zeros mark the end of the list for the loop in CreateGLContext. A list with all
  // kMaxPixelFormats entries filled has no such mark, which is why that loop also checks its
  // index.
  for (int i = 0; i < kMaxPixelFormats; ++i) {
    list[i] = 0;
  }
  if (!m_bARBPixelFormatSupported) {
    return 0;
  }
  const int count =
      ZPlatform::ChooseGLFormats(m_pDisplay, ZPlatform::glDrawWindow, PlatformFormatRequest(request), list,
                                 kMaxPixelFormats);
  return count > 0 ? list[0] : 0;
}

// Steps down from the best request until the chooser returns a format: flags 3 with 32 depth bits,
// then flags 2 with 32, 24 and 16. The request is left at the step that succeeded, and the caller
// reads its flags to decide on sRGB.
int ZGLOpenGLWindowProducer::ChooseFormatLadder(int32_t list[kMaxPixelFormats], PixelFormatRequest& request,
                                                int (*chooser)(void*, int32_t*, const PixelFormatRequest&),
                                                void* user) {
  request = PixelFormatRequest{3, 32, 8, 8, 32, 0};
  if (int format = chooser(user, list, request)) {
    return format;
  }
  request.flags = 2;
  if (int format = chooser(user, list, request)) {
    return format;
  }
  request.depthBits = 24;
  if (int format = chooser(user, list, request)) {
    return format;
  }
  request.depthBits = 16;
  return chooser(user, list, request);
}

// Lets the context go from the calling thread, then destroys it, then its drawable. It copes with
// a half-built surface that has a drawable but no context. The window handle stays in place, so
// the same surface can be built again at once.
void ZGLOpenGLWindowProducer::DestroyGLSurface(GLSurface& surface) {
  if (surface.context != nullptr) {
    if (surface.drawable != nullptr) {
      ZPlatform::ReleaseGLCurrent(surface.drawable);
    }
    ZPlatform::DestroyGLContext(surface.context);
    surface.context = nullptr;
  }
  ZPlatform::DestroyGLDrawable(surface.drawable);
  surface.drawable = nullptr;
  surface.pbuffer = false;
}

int ZGLOpenGLWindowProducer::CreateGLContext() {
  if (m_surfaceWindow.window == nullptr ||
      !ZPlatform::IsNativeWindow(static_cast<ZPlatform::NativeWindow*>(m_surfaceWindow.window))) {
    return 1;
  }
  // Old contexts must go first, because ChooseBasicPixelFormat refuses to work while the window
  // surface has a context.
  if (m_surfaceWindow.context != nullptr) {
    ReleaseContextAttached();
    DestroyGLContexts();
  }
  if (m_pDisplay == nullptr && (m_pDisplay = ZPlatform::OpenGLWindowDisplay()) == nullptr) {
    return 1;
  }
  m_bSRGBFormats = false;
  const int basic = ChooseBasicPixelFormat(m_surfaceWindow, m_surfaceWindow.window, PixelFormatRequest{0, 32, 8, 8, 32, 0});
  if (basic != 0) {
    DestroyGLSurface(m_surfaceWindow);
    return basic;
  }
  // Kept aside because each later attempt overwrites the surface's pixelFormat, and the last
  // fallback needs this number.
  const int32_t basicFormat = m_surfaceWindow.pixelFormat;
  g_defaultImageFormat = formatABGR;
  g_defaultImageDepth = 32;
  g_typeDefaultRenderer = s3dRendererOpenGL;
  AttachGLCurrent();
  LoadWGLExtensions();
  int32_t list[kMaxPixelFormats];
  PixelFormatRequest request{};
  const int32_t chosen = m_bARBPixelFormatSupported ? ChooseFormatLadder(list, request, ChooseFormatsOfProducer, this) : 0;
  // sRGB is a property of the surface here, not of the format: a format
  // chosen for it is a different one even where the number is the same.
  const bool srgb = (request.flags & 2) != 0;
  if (chosen != 0 && (chosen != m_surfaceWindow.pixelFormat || srgb)) {
    DetachGLCurrent();
    DestroyGLSurface(m_surfaceWindow);
    m_bSRGBFormats = srgb;
    int index = 0;
    // Tries the formats in order and clears away each failed drawable before the next. With a list
    // of 7, 9, 0: if 7 fails and 9 works, index stops at 1 on a non-zero entry and the fallback is
    // skipped; if 9 fails too, index 2 holds 0 and the basic format is used.
    while (index < kMaxPixelFormats && list[index] != 0 &&
           SetPixelFormatAndCreateContext(m_surfaceWindow, list[index], nullptr) != 0) {
      DestroyGLSurface(m_surfaceWindow);
      ++index;
    }
    if (index == kMaxPixelFormats || list[index] == 0) {
      // The basic format was proven without sRGB, so it is restored under the same condition.
      m_bSRGBFormats = false;
      if (SetPixelFormatAndCreateContext(m_surfaceWindow, basicFormat, nullptr) != 0) {
        DestroyGLSurface(m_surfaceWindow);
        return 1;
      }
    }
    AttachGLCurrent();
    LoadWGLExtensions();
  }
  InitializeGLContext();
  DetachGLCurrent();
  // A failure here does not fail the window: its context stays usable and m_bAsyncSurfaceShared is
  // simply not set.
  if (CreatePbufferContext(m_surfaceAsync, 8, 8, true) == 0) {
    m_bAsyncSurfaceShared = true;
  }
  return 0;
}

// Fills the surface only on success, so after a failure the caller's surface is as it was. The
// window context is attached for the duration and detached on both ways out.
int ZGLOpenGLWindowProducer::CreatePbufferContext(GLSurface& surface, int32_t width, int32_t height, bool share) {
  if (AttachGLCurrent() != 0) {
    return 1;
  }
  const ZPlatform::GLFormatRequest request{0, 32, 8, 8, 16, 0};
  int32_t format = 0;
  ZPlatform::GLDrawable* drawable = nullptr;
  if (m_bPbufferSupported &&
      ZPlatform::ChooseGLFormats(m_pDisplay, ZPlatform::glDrawPbuffer, request, &format, 1) == 1) {
    // Work that only uploads needs no pixels of its own.
    drawable = share ? ZPlatform::CreateGLSurfacelessDrawable(m_pDisplay, format) : nullptr;
    if (drawable == nullptr) {
      drawable = ZPlatform::CreateGLPbufferDrawable(m_pDisplay, format, width, height);
    }
  }
  // A shared context sees the window context's objects such as textures and buffers. The layered
  // one does not share, since it replaces the window context.
  ZPlatform::GLContext* context =
      drawable != nullptr ? ZPlatform::CreateGLContext(drawable, share ? m_surfaceWindow.context : nullptr) : nullptr;
  DetachGLCurrent();
  if (context == nullptr) {
    ZPlatform::DestroyGLDrawable(drawable);
    return 1;
  }
  surface.drawable = drawable;
  surface.context = context;
  // Set for a surfaceless drawable as well: Present skips surfaces with this mark, as there are no
  // window buffers to swap.
  surface.pbuffer = true;
  surface.pixelFormat = format;
  surface.width = width;
  surface.height = height;
  return 0;
}

// The shared context of the render queue's thread is let go on that thread
// before its surface goes, and taken again when a new one is made.
int ZGLOpenGLWindowProducer::EnableLayered(ZGLAbstractWindow* window, bool enable) {
  if (enable == m_bLayered) {
    return 0;
  }
  m_bLayered = enable;
  // Without a context there is nothing to rebuild yet, so just the wish is recorded.
  if (m_surfaceWindow.context == nullptr) {
    return 0;
  }
  if (!enable) {
    {
      // The inner block gives the context mutex back before the other thread is asked to attach
      // its context again.
      SurfaceChange change(this);
      ReleaseContextAttached();
      DestroyGLContexts();
      CreateGLContext();
    }
    AttachAsyncOnItsThread(window != nullptr ? window : AttachedWindow());
    return 0;
  }
  if (!m_bPbufferSupported || !m_bARBPixelFormatSupported) {
    m_bLayered = false;
    return -1;
  }
  const int32_t width = m_viewClient.clientWidth, height = m_viewClient.clientHeight;
  if (width == m_surfaceWindow.width && height == m_surfaceWindow.height) {
    return 0;
  }
  DetachAsyncOnItsThread(window != nullptr ? window : AttachedWindow());
  SurfaceChange change(this);
  GLSurface layered{};
  // The new surface is made while the old one still exists, so a failure leaves the window's
  // surface in use and only the async context has to be attached again.
  const int result = CreatePbufferContext(layered, width, height, false);
  if (result != 0) {
    m_bLayered = false;
    AttachAsyncOnItsThread(window != nullptr ? window : AttachedWindow());
    return result;
  }
  ReleaseContextAttached();
  // A pbuffer has no window of its own; the handle is carried over because CreateGLContext needs
  // it when layered mode ends.
  layered.window = m_surfaceWindow.window;
  DestroyGLContexts();
  m_surfaceWindow = layered;
  AttachGLCurrent();
  // A new context starts with GL's default state, so it is set up again while it is current.
  InitializeGLContext();
  DetachGLCurrent();
  return 0;
}

}  // namespace ZorvikGL
