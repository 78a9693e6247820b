// The engine's OpenGL windows: generic windows whose view producer is the
// OpenGL device. Class questions a window cannot answer go to its producer,
// so a ZGLWindow casts to its ZGLOpenGLContext, S3DRenderDevice or
// ZGLOpenGLWindowProducer.
#pragma once

#include "linux/zorvikgl/zgl_generic_window.h"

namespace ZorvikGL {

class ZORVIK_API ZGLOpenGLWindow : public ZGLGenericWindow {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLWindow, ZGLGenericWindow)

 public:
  // producer (may be null) becomes the window's view producer, owned.
  explicit ZGLOpenGLWindow(ZGLWindowViewProducer* producer = nullptr) : ZGLGenericWindow(producer) {}
};

// The engine's standard window.
class ZORVIK_API ZGLWindow : public ZGLOpenGLWindow {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindow, ZGLOpenGLWindow)

 public:
  // With an OpenGL window producer of its own.
  ZGLWindow();
  // With the given producer (owned) instead.
  explicit ZGLWindow(ZGLWindowViewProducer* producer) : ZGLOpenGLWindow(producer) {}
};

}  // namespace ZorvikGL
