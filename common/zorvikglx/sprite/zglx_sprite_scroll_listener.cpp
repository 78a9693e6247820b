// ZorvikGL::ZGLSpriteScrollListener.
#include "common/zorvikglx/sprite/zglx_sprite_scroll_listener.h"

namespace ZorvikGL {

// Default scroll listener that declines every scroll report, so the bar goes on to tell its
// parent.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteScrollListener, "ZorvikGL::ZGLSpriteScrollListener", SSystem::SObject)

bool ZGLSpriteScrollListener::OnScroll(ZGLSpriteScrollBar*, int) { return false; }

}  // namespace ZorvikGL
