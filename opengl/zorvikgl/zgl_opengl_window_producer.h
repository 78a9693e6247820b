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
#include "opengl/zorvikgl/zgl_stereo_lens_mesh.h"

namespace ZPlatform {
struct GLDisplay;
struct GLDrawable;
struct GLContext;
}  // namespace ZPlatform

namespace ZorvikGL {

class ZGLAbstractWindow;
class ZGLImageObject;
class ZGLOpenGLStereoShader;
class S3DOpenGLBufferedRenderer;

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

  // The view producer. Its render contexts draw the scene (at the display
  // size, fitted into the client area) and the client area into the
  // window, or in a stereo method the scene into the eye image of the view
  // selected (GetStereoEyeImage), which the end of a frame composes into
  // the window (anaglyph, interleaved lines or side by side) before
  // presenting the back buffer. A thread that holds no GL context draws
  // directly when it can attach the window's context, else into an
  // off-screen frame that the rendering thread draws at its next frame.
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
  // Through the lens mesh in side by side with it, else the affine.
  void DisplayToClient(double point[2]) override;
  void ClientToDisplay(double point[2]) override;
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
  // "AnaglyphView", "InterleavedView", "SideBySide" or mono (null or
  // empty): 0; -1 for another id (the producer is left mono).
  // "OpenGLQuadBuffer": 0 with a stereo pixel format, else -1 and nothing
  // changes.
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

  // Stereo methods (0 mono).
  enum : int32_t { stereoNone = 0, stereoAnaglyph = 1, stereoSideBySide = 2, stereoInterleaved = 3 };
  // The eye images: right and left colour, right and left depth (null
  // before a stereo method asked for them).
  enum : int { stereoRightColor, stereoLeftColor, stereoRightDepth, stereoLeftDepth };
  ZGLImageObject* GetStereoEyeImage(int index) const { return m_stereo.eyes[index]; }
  // The render contexts: the scene's, the client area's, and the one that
  // records a frame off-screen.
  enum : int { rendererScene, rendererClient, rendererOffscreen };
  S3DOpenGLBufferedRenderer* GetRenderer(int which) const { return m_pRenderers[which]; }
  bool IsFramePending() const { return m_bFramePending.load(); }
  int32_t GetStereoMode() const { return m_stereo.mode; }
  // Read from any thread; the window thread changes it when the window moves.
  uint32_t GetStereoLineParity() const { return m_stereo.parity.load(std::memory_order_relaxed); }
  const ZGLStereoEyeLayout& GetStereoLayout() const { return m_stereo.layout; }
  ZGLStereoLens& ChangeStereoLens() { return m_stereo.lens; }

  const GLSurface& GetWindowSurface() const { return m_surfaceWindow; }
  bool IsAsyncSurfaceShared() const { return m_bAsyncSurfaceShared; }
  bool IsPbufferSupported() const { return m_bPbufferSupported; }
  int GetPendingAsyncCount() const { return m_nPendingAsync.load(); }

 private:
  void ReleaseContextAttached();
  void AttachAsyncOnItsThread(ZGLAbstractWindow* window);
  void DetachAsyncOnItsThread(ZGLAbstractWindow* window);
  // Both GL contexts with their surfaces.
  void DestroyGLContexts();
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
  // The scene or client renderer bound to the frame's targets (stereo
  // eyes, the images given, or the window).
  void AttachRendererTargets(S3DOpenGLBufferedRenderer* renderer, const int32_t* origin, ZGLImage* colour,
                             ZGLImage* depth, ZGLImage* colour2, ZGLImage* depth2);
  // The window's context attached to a thread that paints directly (under
  // the engine lock): true when it was.
  bool AttachCallerRendering();
  void DetachCallerRendering();
  S3DRenderContextInterface* BeginOffscreenFrame(ZGLAbstractWindow* window);
  void ReleaseRenderer(S3DRenderContextInterface* context, S3DOpenGLBufferedRenderer* owner, bool onRenderingThread);
  // The eyes into the window through the client renderer.
  void ComposeSideBySide(ZGLImageObject* primary, ZGLImageObject* secondary);
  // The image anew at width × height when its size differs.
  static void FitImage(ZGLImageObject*& image, uint32_t format, int32_t width, int32_t height, uint64_t flags);
  int ChangeStereoMode(ZGLAbstractWindow* window, const char16_t* method, uint32_t parameter);
  // The eye images at the scene's target size (under the window lock),
  // and in side by side the layout.
  void UpdateStereoTargets(ZGLAbstractWindow* window);
  void BuildStereoLayout();
  void StereoSetLines();
  bool HasLensMesh() const;
  void ComposeStereo();
  void ReleaseStereoImages();
  void CreateRenderers();
  void ReleaseRenderers();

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
  // A frame drawn off-screen waits for the rendering thread.
  std::atomic<bool> m_bFramePending{false};
  ZGLOpenGLViewRecord m_viewScene;
  ZGLOpenGLViewRecord m_viewClient;
  // The render contexts (owned), the off-screen frame's colour and depth
  // images (owned), whether an off-screen frame was drawn and waits for its
  // painter's end of frame, and whether a thread paints directly holding
  // the engine lock and the context.
  S3DOpenGLBufferedRenderer* m_pRenderers[3] = {};
  ZGLImageObject* m_pOffscreen[2] = {};
  std::atomic<bool> m_bOffscreenFrame{false};
  bool m_bCallerRendering = false;
  // Stereo output: the method, its parameter and line parity, the
  // composing shader (the device's), the eye images (owned) and the
  // side-by-side layout. Changed under the window lock; the parity also
  // by a move of the window, on its thread.
  struct StereoState {
    int32_t mode = 0;
    uint32_t parameter = 0;
    std::atomic<uint32_t> parity{0};
    bool quadBuffer = false;
    ZGLOpenGLStereoShader* shader = nullptr;
    ZGLImageObject* eyes[4] = {};
    ZGLStereoLens lens;
    ZGLStereoEyeLayout layout;
  } m_stereo;
};

}  // namespace ZorvikGL
