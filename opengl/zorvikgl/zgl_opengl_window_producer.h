// ZorvikGL::ZGLOpenGLWindowProducer: what gives a window its OpenGL device.
// It is at once the window's render device (a ZGLOpenGLContext) and its
// view producer.
//
// The window's GL context belongs to whichever thread attaches it: a
// zero-time try on a recursive mutex, so an attach never blocks and nests
// on its thread; normally the UI thread holds it during a present. A second
// context shares the window context's objects and stays current on the
// window's render-queue thread from the attacher until the detacher, so
// uploads that need no frame (procedureNoRender) run there without
// contending for the window context.
//
// Posted GL work runs at once when the caller holds a context (priorities
// 0 to 2), on the thread that serves an offload (0 and 1), directly on the
// caller when the window lock and the context are free within 10 ms (0 and
// 1, where the window surface lets any thread render), or else on the
// window's threads: procedureSync and procedureAsync on the UI thread
// (postNormal), 2 and 3 on the delayed queue (postDelay), procedureNoRender
// on the render-queue thread (postAsyncNoRender) when the shared context
// exists.
//
// Lock order: the window lock, then the context mutex.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_mutex.h"
#include "common/system/s_reference.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_view_record.h"

namespace ZPlatform {
struct GLDisplay;
struct GLDrawable;
struct GLContext;
}  // namespace ZPlatform

namespace ZorvikGL {

class ZGLAbstractWindow;

class ZORVIK_API ZGLOpenGLWindowProducer : public ZGLOpenGLContext, public ZGLWindowViewProducer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLWindowProducer, ZGLOpenGLContext, ZGLWindowViewProducer)

 public:
  class ANRAttacherProc;
  class ANRDetacherProc;
  class GLAsyncProcedure;
  class GLAsyncNoRenderProcedure;
  class GLSyncProcedure;
  class SurfaceChange;

  // A GL drawable with its context: the window's, or an off-screen one.
  struct GLSurface {
    void* window;                    // the platform window; null off-screen
    ZPlatform::GLDrawable* drawable;
    ZPlatform::GLContext* context;
    // Bit 0: the surface presents by swapping, so any thread that attaches
    // the context may render and present (GetDisplayFlags).
    uint32_t flags;
    uint32_t flagsHigh;              // always 0
    int32_t pixelFormat;             // 0 until a context was made
    bool pbuffer;                    // an off-screen buffer of width × height
    int32_t width;
    int32_t height;
  };

  // bit 0 stereo, bit 1 sRGB-capable frame buffer.
  struct PixelFormatRequest {
    uint32_t flags;
    int32_t colorBits;
    int32_t channelBits;
    int32_t alphaBits;
    int32_t depthBits;
    int32_t stencilBits;
  };

  static constexpr int kMaxPixelFormats = 64;

  ZGLOpenGLWindowProducer();
  ~ZGLOpenGLWindowProducer() override;

  // The render device.
  bool IsOnRenderThread() override;
  int PostProcedure(SSystem::SProcedure* procedure, int priority) override;
  int WaitUntilAsyncAllProcedures(int64_t timeout) override;
  void InitializeGLContext() override;
  bool IsOnAttachedThread() override;

  // The view producer. The render contexts, stereo methods and coordinate
  // mappings of the OpenGL renderers are not made here yet: the producer
  // is mono and hands out no render context; a frame ends by presenting
  // the back buffer.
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
  // 0 accepted; -1 where off-screen buffers cannot be made.
  int EnableLayered(ZGLAbstractWindow* window, bool enable) override;
  int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint64_t parameter,
                           uint64_t extra) override;
  bool IsStereoDisplayActive() override;
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) override;
  int32_t* GetDisplaySize(int32_t size[2]) override;
  VKLObject* GetViewProducer() override;

  // The window context: 0 attached to the calling thread (nesting), 1 at
  // once when another thread has it or it cannot be made current.
  int AttachGLCurrent();
  // 0 detached one level, 1 when the calling thread has nothing attached
  // (another thread's attach is not its to undo).
  int DetachGLCurrent();
  // The shared context (the window context where there is none).
  int AttachGLCurrentANR();
  int DetachGLCurrentANR();

  // Making and destroying the GL contexts.
  int CreateGLContext();
  void LoadWGLExtensions();
  int ChooseBasicPixelFormat(GLSurface& surface, void* window, const PixelFormatRequest& request);
  int SetPixelFormatAndCreateContext(GLSurface& surface, int32_t format, const PixelFormatRequest* descriptor);
  // The first format that offers the request (list filled, zeros after
  // the last), or 0.
  int ChooseARBPixelFormats(int32_t list[kMaxPixelFormats], const PixelFormatRequest& request);
  // The ladder of requests CreateGLContext walks: stereo and sRGB with
  // 32-bit depth, then without stereo, then with depth 24, then 16; the
  // first that chooser answers with a format (the list filled), or 0.
  static int ChooseFormatLadder(int32_t list[kMaxPixelFormats], PixelFormatRequest& request,
                                int (*chooser)(void* user, int32_t* list, const PixelFormatRequest& request),
                                void* user);
  // An off-screen surface of width × height with a context (sharing the
  // window context's objects when share is set): 0, or 1.
  int CreatePbufferContext(GLSurface& surface, int32_t width, int32_t height, bool share);
  void DestroyGLSurface(GLSurface& surface);

  const GLSurface& GetWindowSurface() const { return m_surfaceWindow; }
  bool IsAsyncSurfaceShared() const { return m_bAsyncSurfaceShared; }
  bool IsPbufferSupported() const { return m_bPbufferSupported; }
  int GetPendingAsyncCount() const { return m_nPendingAsync.load(); }

 private:
  void ReleaseContextAttached();
  void AttachAsyncOnItsThread(ZGLAbstractWindow* window);
  void DetachAsyncOnItsThread(ZGLAbstractWindow* window);
  void DestroyAsyncSurface();
  void ReleaseDisplay();
  ZGLAbstractWindow* AttachedWindow() const;
  // Attaches the window context (or the shared one) for posted work;
  // traced when it cannot be had.
  bool AttachForWork(bool shared);
  // One asynchronous procedure fewer; the idle event is set at 0. Only
  // what the work's own attach took is detached, so work that could not
  // attach never takes a level from the thread that holds the context.
  void EndAsyncWork(bool shared, bool attached);
  void FinishAsync();
  // Procedures with priority 2 and above, and procedureAsync that found no
  // quicker way: counted, wrapped and handed to the window's threads.
  int PostAsync(ZGLAbstractWindow* window, SSystem::SProcedure* procedure, int priority);
  int PostSync(ZGLAbstractWindow* window, SSystem::SProcedure* procedure);
  bool RunDirect(ZGLAbstractWindow* window, SSystem::SProcedure* procedure);
  void Present();

  GLSurface m_surfaceWindow{};
  GLSurface m_surfaceAsync{};
  bool m_bAsyncSurfaceShared = false;
  bool m_bPbufferSupported = false;
  bool m_bARBPixelFormatSupported = false;
  // The formats the ladder chose make sRGB surfaces.
  bool m_bSRGBFormats = false;
  ZPlatform::GLDisplay* m_pDisplay = nullptr;
  ANRAttacherProc* m_pAttacher = nullptr;
  ANRDetacherProc* m_pDetacher = nullptr;
  SSystem::SSmartReference<ZGLAbstractWindow> m_refWindow;
  std::atomic<int> m_nWindowAttachCount{0};
  std::atomic<uint32_t> m_idWindowAttachThread{0};
  SSystem::SMutex m_mutexContext;
  std::atomic<int> m_nAsyncAttachCount{0};
  std::atomic<uint32_t> m_idAsyncAttachThread{0};
  SSystem::SCriticalSection m_lockPbuffer;
  SSystem::SSignalEvent m_evIdle;
  std::atomic<int32_t> m_nPendingAsync{0};
  // Mono presentation: the z-buffer and layered flags, and the scene and
  // client views that follow the window's sizes.
  bool m_bZBuffer = false;
  bool m_bLayered = false;
  bool m_bFramePending = false;
  ZGLOpenGLViewRecord m_viewScene;
  ZGLOpenGLViewRecord m_viewClient;
};

}  // namespace ZorvikGL
