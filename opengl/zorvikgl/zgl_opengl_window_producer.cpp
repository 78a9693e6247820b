// The OpenGL window producer's threads: attaching its two GL contexts,
// where posted GL work runs, and the producer's life with its window.
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer_surface_change.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_sync_procedure.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_gl.h"
#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLWindowProducer, "ZorvikGL::ZGLOpenGLWindowProducer", ZGLOpenGLContext)

namespace {

void SleepProducerThread(int64_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The window as a watcher of its render passes, when it is one.
ZGLWindowMonitorInterface* RenderMonitorOf(ZGLAbstractWindow* window) {
  return window != nullptr ? vkl_cast<ZGLWindowMonitorInterface>(window) : nullptr;
}

bool IsRenderingBusy(ZGLWindowMonitorInterface* monitor, double* elapsed) {
  return monitor != nullptr && monitor->IsRenderingBusy(elapsed);
}


}  // namespace


// Takes the shared context on the render-queue thread once and keeps it.
class ZGLOpenGLWindowProducer::ANRAttacherProc : public SSystem::SProcedure {
 public:
  explicit ANRAttacherProc(ZGLOpenGLWindowProducer* producer) : m_pProducer(producer) {}
  void Run() override {
    if (m_pProducer->AttachGLCurrentANR() != 0) {
      SSystem::Trace("Failed to AttachGLCurrentANR.\n");
    } else {
      SSystem::Trace(" AttachGLCurrentANR on thead #%08X.\n", ZPlatform::CurrentThreadId());
    }
  }

 private:
  ZGLOpenGLWindowProducer* m_pProducer;
};

// Lets the shared context go on the thread that keeps it.
class ZGLOpenGLWindowProducer::ANRDetacherProc : public SSystem::SProcedure {
 public:
  explicit ANRDetacherProc(ZGLOpenGLWindowProducer* producer) : m_pProducer(producer) { m_evDone.Create(false); }
  void Run() override {
    m_pProducer->DetachGLCurrentANR();
    m_evDone.SetSignal();
  }
  SSystem::SSignalEvent& Done() { return m_evDone; }

 private:
  ZGLOpenGLWindowProducer* m_pProducer;
  SSystem::SSignalEvent m_evDone;
};

// An asynchronous procedure run with the window context; deletes itself.
// It detaches only what its own attach took, so a thread that could not
// attach never takes a level from the thread that holds the context.
class ZGLOpenGLWindowProducer::GLAsyncProcedure : public SSystem::SProcedure {
 public:
  GLAsyncProcedure(ZGLOpenGLWindowProducer* producer, SSystem::SProcedure* procedure)
      : m_pProducer(producer), m_pProcedure(procedure) {}
  void OnBegin() override {
    m_bAttached = m_pProducer->AttachForWork(false);
    m_pProcedure->OnBegin();
  }
  void Run() override { m_pProcedure->Run(); }
  void OnEnd() override {
    m_pProcedure->OnEnd();
    m_pProducer->EndAsyncWork(false, m_bAttached);
    delete this;
  }

 private:
  ZGLOpenGLWindowProducer* m_pProducer;
  SSystem::SProcedure* m_pProcedure;
  bool m_bAttached = false;
};

// A procedure run on the render-queue thread with the shared context; it
// sleeps as long as it ran (at most 5 ms), and more while the window is
// busy rendering, so uploads never starve the frames.
class ZGLOpenGLWindowProducer::GLAsyncNoRenderProcedure : public SSystem::SProcedure {
 public:
  GLAsyncNoRenderProcedure(ZGLOpenGLWindowProducer* producer, ZGLAbstractWindow* window,
                           SSystem::SProcedure* procedure)
      : m_pProducer(producer), m_refWindow(window), m_pProcedure(procedure) {}
  void OnBegin() override {
    if (IsRenderingBusy(RenderMonitorOf(m_refWindow.Get()), nullptr)) {
      SleepProducerThread(3);
    }
    m_watch.Start();
    m_bAttached = m_pProducer->AttachForWork(true);
    m_pProcedure->OnBegin();
  }
  void Run() override { m_pProcedure->Run(); }
  void OnEnd() override {
    m_pProcedure->OnEnd();
    m_pProducer->EndAsyncWork(true, m_bAttached);
    const int64_t spent = int64_t(std::llround(m_watch.GetMilliSecReal()));
    if (spent >= 1) {
      SleepProducerThread(spent < 5 ? spent : 5);
    }
    if (ZGLWindowMonitorInterface* monitor = RenderMonitorOf(m_refWindow.Get())) {
      double elapsed = 0.0;
      if (monitor->IsRenderingBusy(&elapsed)) {
        SleepProducerThread(3);
      } else if (elapsed > 15.0) {
        SleepProducerThread(1);
      }
    }
    delete this;
  }

 private:
  ZGLOpenGLWindowProducer* m_pProducer;
  SSystem::SSmartReference<ZGLAbstractWindow> m_refWindow;
  SSystem::SProcedure* m_pProcedure;
  SSystem::SStopwatch m_watch;
  bool m_bAttached = false;
};

// The work of a synchronous post with the window context around it: attached
// as it begins and let go as it ends, inside the sync procedure's completion,
// so the poster wakes only when the render thread no longer holds the context.
// Both live on the poster's stack while it waits.
class ZGLOpenGLWindowProducer::GLSyncProcedure : public SSystem::SProcedure {
 public:
  GLSyncProcedure(ZGLOpenGLWindowProducer* producer, SSystem::SProcedure* procedure)
      : m_pProducer(producer), m_pProcedure(procedure) {}
  void OnBegin() override {
    m_bAttached = m_pProducer->AttachForWork(false);
    // Run by the close of its window: the work had no GL context.
    m_bWindowGone = !m_bAttached && m_pProducer->AttachedWindow() == nullptr;
    m_pProcedure->OnBegin();
  }
  void Run() override { m_pProcedure->Run(); }
  void OnEnd() override {
    m_pProcedure->OnEnd();
    if (m_bAttached) {
      m_pProducer->DetachGLCurrent();
    }
  }
  bool RanAfterWindowWent() const { return m_bWindowGone; }

 private:
  ZGLOpenGLWindowProducer* m_pProducer;
  SSystem::SProcedure* m_pProcedure;
  bool m_bAttached = false;
  bool m_bWindowGone = false;
};

ZGLOpenGLWindowProducer::ZGLOpenGLWindowProducer() {
  m_evIdle.Create(true);
  CreateRenderers();
}

ZGLOpenGLWindowProducer::~ZGLOpenGLWindowProducer() {
  SurfaceChange change(this);
  if (m_refWindow) {
    ReleaseContextAttached();
  }
  DestroyGLContexts();
  ReleaseDisplay();
  ReleaseStereoImages();
  delete m_pDetacher;
  delete m_pAttacher;
  ReleaseRenderers();
}

ZGLAbstractWindow* ZGLOpenGLWindowProducer::AttachedWindow() const { return m_refWindow.Get(); }

bool ZGLOpenGLWindowProducer::IsOnRenderThread() {
  const uint32_t self = ZPlatform::CurrentThreadId();
  return (m_nWindowAttachCount.load() != 0 && m_idWindowAttachThread.load() == self) ||
         (m_nAsyncAttachCount.load() != 0 && m_idAsyncAttachThread.load() == self);
}

bool ZGLOpenGLWindowProducer::IsOnAttachedThread() {
  return m_nAsyncAttachCount.load() != 0 && m_idAsyncAttachThread.load() == ZPlatform::CurrentThreadId();
}

void ZGLOpenGLWindowProducer::InitializeGLContext() { ZGLOpenGLContext::InitializeGLContext(); }

int ZGLOpenGLWindowProducer::AttachGLCurrent() {
  if (m_mutexContext.Wait(0) != SSystem::WAIT_ACQUIRED) {
    return 1;
  }
  if (m_nWindowAttachCount.load() != 0) {
    m_nWindowAttachCount.fetch_add(1);
    return 0;
  }
  if (m_surfaceWindow.drawable != nullptr && m_surfaceWindow.context != nullptr &&
      ZPlatform::MakeGLCurrent(m_surfaceWindow.drawable, m_surfaceWindow.context)) {
    m_idWindowAttachThread.store(ZPlatform::CurrentThreadId());
    m_nWindowAttachCount.store(1);
    return 0;
  }
  m_mutexContext.Release();
  return 1;
}

// Only the thread that attached detaches: another thread's detach would
// take a level from the holder, which then keeps the mutex for good.
int ZGLOpenGLWindowProducer::DetachGLCurrent() {
  if (m_nWindowAttachCount.load() == 0 || m_idWindowAttachThread.load() != ZPlatform::CurrentThreadId()) {
    return 1;
  }
  if (m_nWindowAttachCount.fetch_sub(1) == 1) {
    m_idWindowAttachThread.store(0);
    if (m_surfaceWindow.drawable == nullptr || !ZPlatform::ReleaseGLCurrent(m_surfaceWindow.drawable)) {
      m_mutexContext.Release();
      return 1;
    }
    SetCurrentView(nullptr);
  }
  m_mutexContext.Release();
  return 0;
}

int ZGLOpenGLWindowProducer::AttachGLCurrentANR() {
  if (!m_bAsyncSurfaceShared) {
    return AttachGLCurrent();
  }
  m_lockPbuffer.Lock();
  if (m_nAsyncAttachCount.load() != 0) {
    m_nAsyncAttachCount.fetch_add(1);
    return 0;
  }
  if (ZPlatform::MakeGLCurrent(m_surfaceAsync.drawable, m_surfaceAsync.context)) {
    m_idAsyncAttachThread.store(ZPlatform::CurrentThreadId());
    m_nAsyncAttachCount.store(1);
    return 0;
  }
  m_lockPbuffer.Unlock();
  return 1;
}

int ZGLOpenGLWindowProducer::DetachGLCurrentANR() {
  if (!m_bAsyncSurfaceShared) {
    return DetachGLCurrent();
  }
  if (m_nAsyncAttachCount.load() == 0 || m_idAsyncAttachThread.load() != ZPlatform::CurrentThreadId()) {
    return 1;
  }
  if (m_nAsyncAttachCount.fetch_sub(1) == 1) {
    if (!ZPlatform::ReleaseGLCurrent(m_surfaceAsync.drawable)) {
      m_lockPbuffer.Unlock();
      return 1;
    }
    m_idAsyncAttachThread.store(0);
  }
  m_lockPbuffer.Unlock();
  return 0;
}

bool ZGLOpenGLWindowProducer::AttachForWork(bool shared) {
  if ((shared ? AttachGLCurrentANR() : AttachGLCurrent()) == 0) {
    return true;
  }
  SSystem::Trace("Failed to AttachGLCurrent.\n");
  return false;
}

void ZGLOpenGLWindowProducer::EndAsyncWork(bool shared, bool attached) {
  FinishAsync();
  if (attached) {
    shared ? DetachGLCurrentANR() : DetachGLCurrent();
  }
}

void ZGLOpenGLWindowProducer::FinishAsync() {
  if (m_nPendingAsync.fetch_sub(1) == 1) {
    m_evIdle.SetSignal();
  }
}

int ZGLOpenGLWindowProducer::WaitUntilAsyncAllProcedures(int64_t timeout) { return m_evIdle.Wait(timeout); }

int ZGLOpenGLWindowProducer::PostProcedure(SSystem::SProcedure* procedure, int priority) {
  if (procedure == nullptr) {
    return 1;
  }
  if (priority < procedureLater && IsOnRenderThread()) {
    RunProcedureNow(procedure);
    return 0;
  }
  if (PostToOffload(procedure, priority)) {
    return 0;
  }
  ZGLAbstractWindow* window = AttachedWindow();
  if ((GetDisplayFlags() & ZGL_DISPLAY_RENDER_ON_CALLER) != 0 && priority < procedureDelayable &&
      RunDirect(window, procedure)) {
    return 0;
  }
  if (window == nullptr) {
    return 1;
  }
  return priority == procedureSync ? PostSync(window, procedure) : PostAsync(window, procedure, priority);
}

// Runs the procedure on the calling thread when the window lock and the
// context can be had within 10 ms.
bool ZGLOpenGLWindowProducer::RunDirect(ZGLAbstractWindow* window, SSystem::SProcedure* procedure) {
  const int locked = window != nullptr ? window->Lock("opengl\\zorvikgl\\zgl_opengl_window_producer", 1341, 10)
                                       : SSystem::LockSystem(10);
  if (locked != 0) {
    return false;
  }
  const bool attached = AttachGLCurrent() == 0;
  if (attached) {
    RunProcedureNow(procedure);
    DetachGLCurrent();
  }
  if (window != nullptr) {
    window->Unlock();
  } else {
    SSystem::g_mutexGlobal->Release();
  }
  return attached;
}

// 0 once the procedure has run; 1 when it could not be posted, or ran only
// because its window closed first (then without a GL context).
int ZGLOpenGLWindowProducer::PostSync(ZGLAbstractWindow* window, SSystem::SProcedure* procedure) {
  GLSyncProcedure work(this, procedure);
  SSystem::SSyncProcedure sync(&work, false);
  if (window->PostRenderingThread(&sync, postNormal) != 0) {
    return 1;
  }
  if (sync.Wait(100) != SSystem::WAIT_ACQUIRED) {
    const int depth = window->UnlockAll();
    sync.Wait(SSystem::WAIT_INFINITE);
    window->Relock(depth);
  }
  return work.RanAfterWindowWent() ? 1 : 0;
}

int ZGLOpenGLWindowProducer::PostAsync(ZGLAbstractWindow* window, SSystem::SProcedure* procedure, int priority) {
  m_nPendingAsync.fetch_add(1);
  m_evIdle.ResetSignal();
  SSystem::SProcedure* wrapper;
  int mode;
  if (m_bAsyncSurfaceShared && priority == procedureNoRender) {
    wrapper = new GLAsyncNoRenderProcedure(this, window, procedure);
    mode = postAsyncNoRender;
  } else {
    wrapper = new GLAsyncProcedure(this, procedure);
    mode = priority >= procedureDelayable ? postDelay : postNormal;
  }
  const int result = window->PostRenderingThread(wrapper, mode);
  if (result != 0) {
    // Never queued: the count would wait for it forever.
    delete wrapper;
    FinishAsync();
  }
  return result;
}

void ZGLOpenGLWindowProducer::ReleaseContextAttached() {
  if (AttachGLCurrent() == 0) {
    ReleaseGLContext();
    DetachGLCurrent();
  }
}

// The window's context goes before the shared one: Mesa keeps the compiled
// code of a program linked on the shared context and drawn in the window's
// for good once the program is deleted and the shared context goes first.
void ZGLOpenGLWindowProducer::DestroyGLContexts() {
  m_bAsyncSurfaceShared = false;
  DestroyGLSurface(m_surfaceWindow);
  DestroyGLSurface(m_surfaceAsync);
}

void ZGLOpenGLWindowProducer::OnWindowCreated(ZGLAbstractWindow* window) {
  SurfaceChange change(this);
  if (m_refWindow) {
    ReleaseContextAttached();
    DestroyGLContexts();
    LinkChain();
  }
  m_refWindow = window;
  m_surfaceWindow.window = window != nullptr ? window->GetWindowHandle() : nullptr;
  // The views start at the window's client size, until the window says
  // otherwise.
  int32_t client[4];
  if (m_surfaceWindow.window != nullptr &&
      ZPlatform::GetNativeClientRect(static_cast<ZPlatform::NativeWindow*>(m_surfaceWindow.window), client)) {
    m_viewScene.screenWidth = m_viewScene.clientWidth = m_viewClient.screenWidth = m_viewClient.clientWidth = client[2];
    m_viewScene.screenHeight = m_viewScene.clientHeight = m_viewClient.screenHeight = m_viewClient.clientHeight =
        client[3];
    m_viewScene.UpdateLayout();
    m_viewClient.UpdateLayout();
  }
  CreateGLContext();
  AttachAsyncOnItsThread(window);
}

// The render queue's thread takes the shared context once and keeps it;
// the detacher, run when that thread ends, lets it go.
void ZGLOpenGLWindowProducer::AttachAsyncOnItsThread(ZGLAbstractWindow* window) {
  if (!m_bAsyncSurfaceShared || window == nullptr) {
    return;
  }
  if (m_pAttacher == nullptr) {
    m_pAttacher = new ANRAttacherProc(this);
  }
  if (m_pDetacher == nullptr) {
    m_pDetacher = new ANRDetacherProc(this);
  }
  window->PostRenderingThread(m_pAttacher, postAsyncNoRender);
  window->PostRenderingThread(m_pDetacher, postAtClose);
}

// Lets the shared context go on the thread that keeps it, before it is
// destroyed: at once when the detacher ran already, else through the render
// queue, waiting up to 1000 ms.
void ZGLOpenGLWindowProducer::DetachAsyncOnItsThread(ZGLAbstractWindow* window) {
  if (!m_bAsyncSurfaceShared || m_pDetacher == nullptr) {
    return;
  }
  SSystem::SSignalEvent& done = m_pDetacher->Done();
  const int state = done.Wait(0);
  if (state == SSystem::WAIT_ACQUIRED) {
    done.ResetSignal();
  } else if (state == SSystem::WAIT_TIMEOUT && window != nullptr &&
             window->PostRenderingThread(m_pDetacher, postAsyncNoRender) == 0 &&
             done.Wait(1000) == SSystem::WAIT_ACQUIRED) {
    done.ResetSignal();
  }
}

void ZGLOpenGLWindowProducer::OnWindowDestroyed(ZGLAbstractWindow* window) {
  DetachAsyncOnItsThread(window);
  SurfaceChange change(this);
  ReleaseContextAttached();
  DestroyGLContexts();
  m_refWindow.Detach();
  m_surfaceWindow.window = nullptr;
  ReleaseDisplay();
}

}  // namespace ZorvikGL
