// ZorvikGL::ZGLSpriteScrollListener: what a scroll bar tells when the user
// moved it. Views that scroll with a bar derive from it.
#pragma once

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZGLSpriteScrollBar;

class ZORVIK_API ZGLSpriteScrollListener : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteScrollListener, SSystem::SObject)

 public:
  // Scroll codes.
  enum Code : int {
    scrollThumb = 0,      // thumb dragged
    scrollBack = 1,       // one step back (Left/Up, a negative wheel amount)
    scrollForward = 2,    // one step forward
    scrollJump = 3,       // jumped to a clicked track point
    scrollTrackStart = 4, // tracking started
    scrollTrackEnd = 5,   // tracking ended
  };

  // True when the change was handled (the bar then tells nobody else).
  virtual bool OnScroll(ZGLSpriteScrollBar* bar, int code);
};

}  // namespace ZorvikGL
