// ZorvikGL::ZGLWindowDisplayMethod: how a window shows the frames that the
// display-method producer renders into images of the client size: the
// first image holds the right eye (or the only view), the second the left
// eye when the method is stereo. Made by zglCreateGDIDisplayMethod for a
// method id; owned by the display-method producer, which tells it of the
// window's life.
//
// Method ids are UTF-16 texts compared exactly; null counts as empty.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZGLAbstractWindow;
class ZGLImage;

class ZORVIK_API ZGLWindowDisplayMethod : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowDisplayMethod, VKLObject)

 public:
  virtual void OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) = 0;
  virtual void OnWindowCreated(ZGLAbstractWindow* window) = 0;
  virtual void OnWindowDestroyed(ZGLAbstractWindow* window) = 0;
  virtual void OnWindowMoved(ZGLAbstractWindow* window) = 0;
  // True when the method itself took the window to full screen.
  virtual bool EnterFullScreen(ZGLAbstractWindow* window, uint32_t bitsPerPixel, uint32_t frequency,
                               bool changePhysicalMode, const char* deviceName) = 0;
  virtual void LeaveFullScreen(ZGLAbstractWindow* window) = 0;
  // Shows a frame: first (and second, for stereo methods) at the client size.
  virtual int Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage* second) = 0;
  // 0 when the id is the method's own (taking the parameter), else -1.
  virtual int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint32_t parameterLow,
                                   uint32_t parameterHigh) = 0;
  // Whether the method needs two eye images.
  virtual bool IsStereo() = 0;
  virtual bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) = 0;
};

}  // namespace ZorvikGL

// A new display method for the id ("AnaglyphView", "InterleavedView"), or
// null for any other (the caller owns it).
extern "C" ZORVIK_API ZorvikGL::ZGLWindowDisplayMethod* zglCreateGDIDisplayMethod(const char16_t* method);
