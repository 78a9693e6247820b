// ZorvikGL::ZGLWindowDisplayMethod: the class record.
#include "common/zorvikgl/window/zgl_window_display_method.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowDisplayMethod, "ZorvikGL::ZGLWindowDisplayMethod", VKLObject)

}  // namespace ZorvikGL
