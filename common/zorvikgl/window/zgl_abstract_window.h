// The engine's abstract window: for now only the engine-wide window list that
// the system layer reads to find its main window.
#pragma once

#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZORVIK_API ZGLAbstractWindow : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAbstractWindow, VKLObject)

 public:
  // Head of the engine's window list; the first window is the main window.
  // Read and changed under SSystem::g_csmutexGlobal. Null while no window exists.
  static ZGLAbstractWindow* m_pFirstWindow;

  // The platform window handle, or null while the window has none.
  virtual void* GetWindowHandle() const = 0;
};

}  // namespace ZorvikGL
