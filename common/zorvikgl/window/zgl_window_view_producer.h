// What produces and presents a window's views: render contexts for the scene
// and the client area, the end of a frame, the mapping between the internal
// display and the client area, full screen and stereo methods.
//
// The window calls these on its UI thread (or, for producers that set bit 0
// of GetDisplayFlags, on the thread that updates it) with the window lock
// held. Rectangles are {x, y, width, height}; points are {x, y} doubles.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZGLAbstractWindow;
class ZGLImage;
class S3DRenderContextInterface;

// Bit 0 of GetDisplayFlags: the producer can render on a calling thread.
constexpr uint64_t ZGL_DISPLAY_RENDER_ON_CALLER = 1;

class ZORVIK_API ZGLWindowViewProducer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowViewProducer, VKLObject)

 public:
  virtual uint64_t GetDisplayFlags() = 0;
  virtual void OnDisplaySizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) = 0;
  virtual void OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) = 0;
  virtual void OnWindowCreated(ZGLAbstractWindow* window) = 0;
  virtual void OnWindowDestroyed(ZGLAbstractWindow* window) = 0;
  virtual void OnWindowMoved(ZGLAbstractWindow* window) = 0;
  // True when the producer itself handled the change to full screen.
  virtual bool EnterFullScreen(ZGLAbstractWindow* window, uint32_t bitsPerPixel, uint32_t frequency,
                               bool changePhysicalMode, const char* deviceName) = 0;
  virtual void LeaveFullScreen(ZGLAbstractWindow* window) = 0;
  virtual void GetViewportRect(int32_t rect[4]) = 0;
  virtual bool GetInternalDisplayRect(int32_t rect[4]) = 0;
  // The affine {a, b, c, d, tx, ty} mapping a display point (x, y) to the
  // client point (a·x + c·y + tx, b·x + d·y + ty).
  virtual void GetDisplayToClientTransform(float affine[6]) = 0;
  // Through GetDisplayToClientTransform, starting from the identity.
  virtual void DisplayToClient(double point[2]);
  // The inverse of that transform (left as it is when it is singular).
  virtual void ClientToDisplay(double point[2]);
  // 0 when rendering has begun; EndRender closes what it began.
  virtual int BeginRender(ZGLAbstractWindow* window) = 0;
  virtual int EndRender(ZGLAbstractWindow* window) = 0;
  virtual S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow* window, bool onRenderingThread,
                                                      const int32_t* origin, ZGLImage* colour, ZGLImage* depth,
                                                      ZGLImage* colour2, ZGLImage* depth2) = 0;
  virtual void ReleaseRenderContext(ZGLAbstractWindow* window, S3DRenderContextInterface* context,
                                    bool onRenderingThread) = 0;
  virtual S3DRenderContextInterface* GetClientRenderContext(ZGLAbstractWindow* window, bool onRenderingThread,
                                                            const int32_t* origin, ZGLImage* colour,
                                                            ZGLImage* depth, ZGLImage* colour2,
                                                            ZGLImage* depth2) = 0;
  virtual void ReleaseClientRenderContext(ZGLAbstractWindow* window, S3DRenderContextInterface* context,
                                          bool onRenderingThread) = 0;
  virtual void EndFrame(ZGLAbstractWindow* window, bool verticalSync, bool onRenderingThread) = 0;
  virtual int EnableZBuffer(ZGLAbstractWindow* window, bool enable) = 0;
  virtual int EnableLayered(ZGLAbstractWindow* window, bool enable) = 0;
  // method: a stereo method id (UTF-16; null or empty is mono).
  virtual int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint64_t parameter,
                                   uint64_t extra) = 0;
  virtual bool IsStereoDisplayActive() = 0;
  virtual bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) = 0;
  // Fills size {width, height} and returns it.
  virtual int32_t* GetDisplaySize(int32_t size[2]) = 0;
  // The producing object (for the OpenGL producer its render device).
  virtual VKLObject* GetViewProducer() = 0;
};

}  // namespace ZorvikGL
