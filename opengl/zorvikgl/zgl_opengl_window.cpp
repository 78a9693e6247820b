// The OpenGL windows' run-time classes and the standard window's producer.
#include "opengl/zorvikgl/zgl_opengl_window.h"

#include "opengl/zorvikgl/zgl_opengl_window_producer.h"

namespace ZorvikGL {

S_IMPLEMENT_FORWARDING_CLASS(ZGLOpenGLWindow, "ZorvikGL::ZGLOpenGLWindow", ZGLGenericWindow, ForwardToProducer)
S_IMPLEMENT_FORWARDING_CLASS(ZGLWindow, "ZorvikGL::ZGLWindow", ZGLOpenGLWindow, ForwardToProducer)

ZGLWindow::ZGLWindow() : ZGLOpenGLWindow(new ZGLOpenGLWindowProducer) {}

}  // namespace ZorvikGL
