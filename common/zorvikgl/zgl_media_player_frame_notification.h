// ZorvikGL::ZGLMediaPlayerFrameNotification: what a media player tells its
// listener: a new frame is in its frame image, and the media reached its end
// (or its loop end; told before the player decides whether to stop or start
// again at the loop start). The results are ignored.
#pragma once

#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZGLMediaPlayerInterface;

class ZORVIK_API ZGLMediaPlayerFrameNotification {
  VKL_DECLARE_INTERFACE_CLASS(ZGLMediaPlayerFrameNotification)

 public:
  virtual ~ZGLMediaPlayerFrameNotification() = default;
  virtual int NotifyFrameUpdate(ZGLMediaPlayerInterface* player) = 0;
  virtual int NotifyEndOfDuration(ZGLMediaPlayerInterface* player) = 0;
};

}  // namespace ZorvikGL
