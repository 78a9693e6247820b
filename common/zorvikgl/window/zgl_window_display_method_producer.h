// ZorvikGL::ZGLWindowDisplayMethodProducer: the view producer a window puts
// around its own when a stereo method is asked for that its producer cannot
// show itself. It forwards to the inner producer, but renders the views into
// images of its own at the client size (the right eye, or the only view,
// into the first, the left eye into the second) and hands them to its
// display method at the end of each frame instead of letting the inner
// producer swap.
#pragma once

#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

class ZGLWindowDisplayMethod;

class ZORVIK_API ZGLWindowDisplayMethodProducer : public ZGLWindowViewProducer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowDisplayMethodProducer, ZGLWindowViewProducer)

 public:
  // inner (owned) is the producer wrapped; no method yet.
  ZGLWindowDisplayMethodProducer(ZGLAbstractWindow* window, ZGLWindowViewProducer* inner);
  // Deletes the method, and the inner producer unless it was taken back.
  ~ZGLWindowDisplayMethodProducer() override;
  ZGLWindowDisplayMethodProducer(const ZGLWindowDisplayMethodProducer&) = delete;
  ZGLWindowDisplayMethodProducer& operator=(const ZGLWindowDisplayMethodProducer&) = delete;

  // Puts method (owned) in place of the one before, which is told the
  // window is gone and deleted; the new one is told of the window, its
  // client size and its place.
  void ExchangeDisplayMethod(ZGLWindowDisplayMethod* method);
  ZGLWindowDisplayMethod* GetDisplayMethod() const { return m_pMethod; }
  // Gives the inner producer back to the caller (it is no longer deleted).
  ZGLWindowViewProducer* TakeInnerProducer();
  ZGLWindowViewProducer* GetInnerProducer() const { return m_pInner; }
  ZGLImage& GetFirstColorImage() { return m_imageFirst; }
  ZGLImage& GetSecondColorImage() { return m_imageSecond; }

  uint64_t GetDisplayFlags() override;
  void OnDisplaySizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) override;
  void OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) override;
  void OnWindowCreated(ZGLAbstractWindow* window) override;
  void OnWindowDestroyed(ZGLAbstractWindow* window) override;
  void OnWindowMoved(ZGLAbstractWindow* window) override;
  bool EnterFullScreen(ZGLAbstractWindow* window, uint32_t bitsPerPixel, uint32_t frequency,
                       bool changePhysicalMode, const char* deviceName) override;
  void LeaveFullScreen(ZGLAbstractWindow* window) override;
  void GetViewportRect(int32_t rect[4]) override;
  bool GetInternalDisplayRect(int32_t rect[4]) override;
  void GetDisplayToClientTransform(float affine[6]) override;
  int BeginRender(ZGLAbstractWindow* window) override;
  int EndRender(ZGLAbstractWindow* window) override;
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow* window, bool onRenderingThread,
                                              const int32_t* origin, ZGLImage* colour, ZGLImage* depth,
                                              ZGLImage* colour2, ZGLImage* depth2) override;
  void ReleaseRenderContext(ZGLAbstractWindow* window, S3DRenderContextInterface* context,
                            bool onRenderingThread) override;
  S3DRenderContextInterface* GetClientRenderContext(ZGLAbstractWindow* window, bool onRenderingThread,
                                                    const int32_t* origin, ZGLImage* colour, ZGLImage* depth,
                                                    ZGLImage* colour2, ZGLImage* depth2) override;
  void ReleaseClientRenderContext(ZGLAbstractWindow* window, S3DRenderContextInterface* context,
                                  bool onRenderingThread) override;
  void EndFrame(ZGLAbstractWindow* window, bool verticalSync, bool onRenderingThread) override;
  int EnableZBuffer(ZGLAbstractWindow* window, bool enable) override;
  int EnableLayered(ZGLAbstractWindow* window, bool enable) override;
  int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint64_t parameter,
                           uint64_t extra) override;
  bool IsStereoDisplayActive() override;
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) override;
  int32_t* GetDisplaySize(int32_t size[2]) override;
  VKLObject* GetViewProducer() override;

 private:
  ZGLAbstractWindow* m_pWindow;
  int32_t m_sizeDisplay[2] = {0, 0};
  int32_t m_sizeClient[2] = {0, 0};
  ZGLWindowDisplayMethod* m_pMethod = nullptr;
  ZGLWindowViewProducer* m_pInner;
  ZGLImage m_imageFirst;
  ZGLImage m_imageSecond;
  ZGLImage m_imageDepth;
};

}  // namespace ZorvikGL
