// ZorvikGL::ZGLSecondaryViewProducer: an additional view of a window, painted
// before the main view with the window's paint interface (a multi-view
// sprite's second camera, for example). An active exclusive one that claims
// the window replaces the main view. While one is painted, the thread-local
// value "ZGLSecondaryViewProducer::Current" points at it (null while the
// main view is painted), so that what is painted can tell the view.
#pragma once

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZGLAbstractWindow;
class S3DRenderContextInterface;

class ZORVIK_API ZGLSecondaryViewProducer : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSecondaryViewProducer, SSystem::SObject)

 public:
  // Null when the view cannot be painted now.
  virtual S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow* window) = 0;
  virtual void ReleaseRenderContext(ZGLAbstractWindow* window, S3DRenderContextInterface* context) = 0;
  virtual bool IsStereo() = 0;
  virtual bool IsExclusive() = 0;
  virtual bool IsActive() = 0;

  // The producer painted on the calling thread now, or null.
  static ZGLSecondaryViewProducer* Current();
  static void SetCurrent(ZGLSecondaryViewProducer* producer);
};

}  // namespace ZorvikGL
