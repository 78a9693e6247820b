// The engine's abstract window.
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAbstractWindow, "ZorvikGL::ZGLAbstractWindow", VKLObject)

ZGLAbstractWindow* ZGLAbstractWindow::m_pFirstWindow = nullptr;

}  // namespace ZorvikGL
