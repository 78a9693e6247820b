// Defaults of the window's callback interfaces.
#include "common/zorvikgl/window/zgl_window_interfaces.h"

namespace ZorvikGL {

// Empty bodies rather than pure virtuals let an implementer override only the operations it needs.
void ZGLTimerInterface::OnTimer(ZGLAbstractWindow*, uint32_t, uint32_t) {}

void ZGLPaintInterface::Paint(ZGLAbstractWindow*, S3DRenderContextInterface*) {}
void ZGLPaintInterface::PrePaint(ZGLAbstractWindow*) {}
void ZGLPaintInterface::PostPaint(ZGLAbstractWindow*) {}

// False tells the window the event was not handled; OnMouseLeave has no result to give.
bool ZGLMouseInterface::OnMouseMove(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }
void ZGLMouseInterface::OnMouseLeave(ZGLAbstractWindow*, int64_t) {}
bool ZGLMouseInterface::OnMouseWheel(ZGLAbstractWindow*, int32_t, int32_t, int32_t, int64_t) { return false; }

// Only bits 16 to 23 choose the variant, so 0x10000 goes to OnRButtonDown, while the middle
// button's 0x20000 matches no case and returns false. The variant receives the whole pointer id,
// not the masked value. An override of this method replaces the dispatch, so the left and right
// variants then run only if it calls them or this base version.
bool ZGLMouseInterface::OnButtonDown(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) {
  switch (pointer & ZGL_POINTER_BUTTON_MASK) {
    case ZGL_POINTER_LEFT:
      return OnLButtonDown(window, x, y, pointer);
    case ZGL_POINTER_RIGHT:
      return OnRButtonDown(window, x, y, pointer);
    default:
      return false;
  }
}

// Dispatches as OnButtonDown does, so an implementer that handles a press through a variant gets
// the release through the matching one.
bool ZGLMouseInterface::OnButtonUp(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) {
  switch (pointer & ZGL_POINTER_BUTTON_MASK) {
    case ZGL_POINTER_LEFT:
      return OnLButtonUp(window, x, y, pointer);
    case ZGL_POINTER_RIGHT:
      return OnRButtonUp(window, x, y, pointer);
    default:
      return false;
  }
}

bool ZGLMouseInterface::OnButtonDoubleClick(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) {
  switch (pointer & ZGL_POINTER_BUTTON_MASK) {
    case ZGL_POINTER_LEFT:
      return OnLButtonDoubleClick(window, x, y, pointer);
    case ZGL_POINTER_RIGHT:
      return OnRButtonDoubleClick(window, x, y, pointer);
    default:
      return false;
  }
}

// End points of the dispatch above; a button without an override therefore counts as not handled.
bool ZGLMouseInterface::OnLButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }
bool ZGLMouseInterface::OnLButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }
bool ZGLMouseInterface::OnLButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }
bool ZGLMouseInterface::OnRButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }
bool ZGLMouseInterface::OnRButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }
bool ZGLMouseInterface::OnRButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) { return false; }

// An unhandled key reports false, whatever its modifiers.
bool ZGLKeyInterface::OnKeyDown(ZGLAbstractWindow*, uint32_t, uint32_t, int64_t) { return false; }
bool ZGLKeyInterface::OnKeyUp(ZGLAbstractWindow*, uint32_t, uint32_t, int64_t) { return false; }
void ZGLKeyInterface::OnSetFocus(ZGLAbstractWindow*) {}
void ZGLKeyInterface::OnKillFocus(ZGLAbstractWindow*) {}

// With these defaults the composition form is neither filled nor applied, and a composition result
// is not consumed.
bool ZGLCharInputInterface::OnChar(ZGLAbstractWindow*, char16_t) { return false; }
bool ZGLCharInputInterface::OnStartComposition(ZGLAbstractWindow*, ZGLCompositionForm*) { return false; }
bool ZGLCharInputInterface::OnEndComposition(ZGLAbstractWindow*) { return false; }
bool ZGLCharInputInterface::OnComposition(ZGLAbstractWindow*, const ZGLCompositionRecord*) { return false; }

bool ZGLCommandInterface::OnCommand(ZGLAbstractWindow*, const char16_t*, uint32_t, uint32_t, int64_t) {
  return false;
}

// The monitor's two operations are pure virtual, so there are no defaults for it, only its class
// record.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLWindowMonitorInterface, "ZorvikGL::ZGLWindowMonitorInterface", nullptr, nullptr)

}  // namespace ZorvikGL
