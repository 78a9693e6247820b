// The generic window's threads: creation and teardown across threads, the
// frame loop with its timing rule, the frame tick and the present, the
// synchronous update, and the marshalled procedures.
#include "linux/zorvikgl/zgl_generic_window.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "common/zorvikgl/zgl_display_mode.h"
#include "common/zorvikgl/zgl_image.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_window.h"

namespace ZorvikGL {

// Class questions the window cannot answer go to its view producer.
S_IMPLEMENT_FORWARDING_CLASS(ZGLGenericWindow, "ZorvikGL::ZGLGenericWindow", ZGLAbstractWindow, ForwardToProducer)

struct ZGLGenericWindow::ChildList {
  std::vector<std::unique_ptr<SSystem::SSmartReference<ZGLGenericWindow>>> windows;
};

// Creates the platform window on the UI thread, then (for a window of its
// own thread) runs the frame loop there.
class ZGLGenericWindow::UIThreadProcedure : public SSystem::SProcedure {
 public:
  UIThreadProcedure(ZGLGenericWindow* window, bool display, const char16_t* name, int level, int width, int height,
                    int bits, int frequency, uint64_t flags, ZGLAbstractWindow* parent)
      : m_pWindow(window),
        m_bDisplay(display),
        m_strName(name != nullptr ? name : u""),
        m_nLevel(level),
        m_nWidth(width),
        m_nHeight(height),
        m_nBits(bits),
        m_nFrequency(frequency),
        m_flags(flags),
        m_refParent(parent),
        m_bHasParent(parent != nullptr) {}

  void Run() override {
    ZGLGenericWindow* w = m_pWindow;
    ZGLAbstractWindow* parent = m_refParent.Get();
    int result = 1;
    // A parent that went before its thread took this creates nothing.
    if (!m_bHasParent || (parent != nullptr && parent->GetWindowHandle() != nullptr)) {
      result = m_bDisplay
                   ? w->OnCreateDisplay(m_strName.GetString(), m_nLevel, m_nWidth, m_nHeight, m_nBits, m_nFrequency)
                   : w->OnCreateWindow(m_strName.GetString(), m_nWidth, m_nHeight, m_flags, parent);
    }
    if (!m_bHasParent) {
      w->m_idUIThread.store(ZPlatform::CurrentThreadId());
    }
    w->m_nCreateResult.store(result);
    w->m_evCreated.SetSignal();
    if (result == 0 && !m_bHasParent) {
      w->RunMessageLoop();
    }
    if (!m_bHasParent) {
      w->m_idUIThread.store(0);
    }
  }

 private:
  ZGLGenericWindow* m_pWindow;
  bool m_bDisplay;
  SSystem::SString m_strName;
  int m_nLevel, m_nWidth, m_nHeight, m_nBits, m_nFrequency;
  uint64_t m_flags;
  SSystem::SSmartReference<ZGLAbstractWindow> m_refParent;
  bool m_bHasParent;
};

// A call marshalled to the UI thread; lives on the caller's stack. The
// completion is signalled under the procedure's own lock, and the caller
// reads the result under it, so the caller may destroy the procedure as soon
// as it has read.
class ZGLGenericWindow::CallMethodOnUIThreadProcedure : public SSystem::SProcedure {
 public:
  CallMethodOnUIThreadProcedure(ZGLGenericWindow* window, int (*fn)(ZGLGenericWindow*, void*), void* argument)
      : m_pWindow(window), m_pfn(fn), m_pArgument(argument) {
    m_evDone.Create(false);
  }

  void Run() override {
    // A window gone before its thread took the call answers 1.
    const int result = m_pWindow->m_bExists.load() ? m_pfn(m_pWindow, m_pArgument) : 1;
    SSystem::SCriticalSection::Scope scope(m_lock);
    m_nResult = result;
  }
  void OnEnd() override {
    SSystem::SCriticalSection::Scope scope(m_lock);
    m_evDone.SetSignal();
  }
  int Result() {
    SSystem::SCriticalSection::Scope scope(m_lock);
    return m_nResult;
  }
  SSystem::SSignalEvent& Done() { return m_evDone; }

 private:
  ZGLGenericWindow* m_pWindow;
  int (*m_pfn)(ZGLGenericWindow*, void*);
  void* m_pArgument;
  SSystem::SCriticalSection m_lock;
  SSystem::SSignalEvent m_evDone;
  int m_nResult = 1;
};

namespace {

// Releases the mouse on the window's thread and deletes itself.
class ZGLGenericWindow_ReleaseMouseProc : public SSystem::SProcedure {
 public:
  void Run() override { ZPlatform::ReleaseNativePointer(); }
  void OnEnd() override { delete this; }
};

// A paint sent to the UI thread by a caller that waits a bounded time: the
// caller and the UI thread each hold a share; the last to let go deletes it.
class GenericWindowSentPaint : public SSystem::SProcedure {
 public:
  explicit GenericWindowSentPaint(ZGLGenericWindow* window) : m_pWindow(window) { m_evDone.Create(false); }
  void Run() override { m_pWindow->OnPaint(); }
  void OnEnd() override {
    m_evDone.SetSignal();
    Release();
  }
  int Wait(int64_t milliseconds) { return m_evDone.Wait(milliseconds); }
  void Release() {
    if (m_nShares.fetch_sub(1) == 1) {
      delete this;
    }
  }

 private:
  ZGLGenericWindow* m_pWindow;
  SSystem::SSignalEvent m_evDone;
  std::atomic<int> m_nShares{2};
};

void RunGenericWindowProcedure(SSystem::SProcedure* procedure) {
  procedure->OnBegin();
  procedure->Run();
  procedure->OnEnd();
}

}  // namespace

ZGLGenericWindow::ZGLGenericWindow(ZGLWindowViewProducer* producer)
    : m_pProducer(producer),
      m_bOwnProducer(producer != nullptr),
      m_pLock(SSystem::g_mutexGlobal),
      m_pDisplayMode(new ZGLDisplayMode),
      m_pChildren(new ChildList),
      m_msgUIProcedure(ZPlatform::RegisterWindowMessage("ZKT4_WINDOW_CALL_UI_PROCEDURE")),
      m_msgRenderProcedure(ZPlatform::RegisterWindowMessage("ZKT4_WINDOW_CALL_RENDER_PROCEDURE")) {}

ZGLGenericWindow::~ZGLGenericWindow() {
  if (m_bExists.load()) {
    CloseDisplay();
  }
  WaitForOldUIThread();
  m_threadUI.Close();
  delete m_pUIProcedure;
  delete m_pChildren;
  if (m_bOwnProducer) {
    delete m_pProducer;
  }
  delete m_pLayeredColor;
  delete m_pLayeredSecond;
  delete m_pDisplayMode;  // puts back a display mode still changed
  UnregisterWindow();
}

int ZGLGenericWindow::WaitReleasingLock(SSystem::SSynchronism& object, const char* trace) {
  int result = object.Wait(100);
  if (result != SSystem::WAIT_TIMEOUT) {
    return result;
  }
  if (trace != nullptr) {
    SSystem::Trace("%s", trace);
  }
  const int depth = UnlockAll();
  result = object.Wait(SSystem::WAIT_INFINITE);
  Relock(depth);
  return result;
}

// A window closed from its own callbacks leaves its thread to finish the
// loop; it must be over before the thread object is reused or the window's
// memory goes.
void ZGLGenericWindow::WaitForOldUIThread() {
  if (m_threadUI.IsRunning() && m_idUIThread.load() != ZPlatform::CurrentThreadId()) {
    WaitReleasingLock(m_threadUI, nullptr);
  }
}

int ZGLGenericWindow::CreateWith(UIThreadProcedure* procedure, ZGLAbstractWindow* parent) {
  if (parent == nullptr) {
    WaitForOldUIThread();
  }
  delete m_pUIProcedure;
  m_pUIProcedure = procedure;
  m_evCreated.Create(false);
  m_evQuit.Create(false);
  m_nCreateResult.store(1);
  if (parent == nullptr) {
    m_threadUI.Close();
    m_threadUI.SetName(u"ZGLGenericWindow");
    if (m_threadUI.Begin(procedure) != 0) {
      return 1;
    }
  } else if (parent->PostUIThread(procedure) != 0) {
    return 1;
  }
  WaitReleasingLock(m_evCreated, nullptr);
  return m_nCreateResult.load();
}

int ZGLGenericWindow::CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                                    int frequency) {
  if (m_bExists.load()) {
    return 1;
  }
  return CreateWith(new UIThreadProcedure(this, true, name, level, width, height, bitsPerPixel, frequency, 0, nullptr),
                    nullptr);
}

int ZGLGenericWindow::CreateWindow(const char16_t* name, int width, int height, uint64_t flags,
                                   ZGLAbstractWindow* parent) {
  if (m_bExists.load()) {
    return 1;
  }
  return CreateWith(new UIThreadProcedure(this, false, name, 0, width, height, 0, 0, flags, parent), parent);
}

namespace {

// Puts the client area in the middle of the primary work area (the whole
// screen when the window manager publishes none).
void CentreOnWorkArea(ZPlatform::NativeWindowParams& params) {
  int32_t area[4] = {0, 0, 0, 0};
  if (!ZPlatform::ReadDisplayWorkArea(area) && !ZPlatform::ReadDisplayScreenSize(area[2], area[3])) {
    return;
  }
  params.x = area[0] + (area[2] - params.width) / 2;
  params.y = area[1] + (area[3] - params.height) / 2;
  params.positioned = true;
}

}  // namespace

// A top-level window goes where InitWindowPosition said (once), else in the
// middle of the work area, and is kept inside the work area of its monitor.
void ZGLGenericWindow::PlaceNewWindow(ZPlatform::NativeWindowParams& params) {
  if (m_bInitialPosition) {
    params.x = m_ptInitial[0];
    params.y = m_ptInitial[1];
    params.positioned = true;
  } else {
    CentreOnWorkArea(params);
  }
  // The window manager adds the frame to the client size asked for; what
  // was given for the whole window sizes the client area here.
  if (m_bInitialSize && (m_flagsOptional.load() & flagVariableWindowSize) != 0) {
    params.width = m_sizeInitial[0];
    params.height = m_sizeInitial[1];
  }
  m_bInitialSize = false;
  if (params.positioned) {
    int position[2] = {params.x, params.y}, size[2] = {params.width, params.height};
    m_pDisplayMode->FitRectToWorkArea(position, size, false);
    params.x = position[0];
    params.y = position[1];
    params.width = size[0];
    params.height = size[1];
  }
}

int ZGLGenericWindow::CreateNativeHandle(const char16_t* name, int width, int height, ZGLAbstractWindow* parent) {
  m_strTitle = name != nullptr ? name : u"";
  ZPlatform::NativeWindowParams params{};
  params.title = m_strTitle.GetMultiByte();
  params.width = width;
  params.height = height;
  params.parent = parent != nullptr ? static_cast<ZPlatform::NativeWindow*>(parent->GetWindowHandle()) : nullptr;
  params.procedure = StaticProcedure;
  params.user = this;
  params.className = "KeltoZKT4_ZGLGenericWindow";
  params.layered = IsLayeredWindow();
  if (params.parent == nullptr) {
    PlaceNewWindow(params);
  }
  ZPlatform::NativeWindow* handle = ZPlatform::CreateNativeWindow(params);
  if (handle == nullptr) {
    return 1;
  }
  m_hWindow.store(handle);
  m_bFullScreen = false;
  SetNativeStyle(handle, false);
  LoadWindowIcon();
  ApplyMenuBar();
  // A queue stopped by an earlier close serves again.
  m_queueRender.Reset();
  m_queueRender.BeginThread();
  m_bClosing.store(false);
  m_bExists.store(true);
  if (m_pProducer != nullptr) {
    m_pProducer->OnWindowCreated(this);
  }
  int32_t rect[4];
  if (ZPlatform::GetNativeClientRect(handle, rect)) {
    m_sizeClient[0] = rect[2];
    m_sizeClient[1] = rect[3];
  }
  PrepareLayeredBuffers();
  return 0;
}

int ZGLGenericWindow::OnCreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                                      int frequency) {
  m_nLevel = level;
  m_sizeDisplay[0] = m_sizeClient[0] = width;
  m_sizeDisplay[1] = m_sizeClient[1] = height;
  m_nBitsPerPixel = bitsPerPixel;
  m_nFrequency = frequency;
  m_bDisplayCreated = true;
  const int result = CreateNativeHandle(name, width, height, nullptr);
  if (result != 0) {
    return result;
  }
  RegisterWindow();
  if (level > 2) {
    EnterFullScreen();
  }
  ShowCreatedWindow();
  return 0;
}

int ZGLGenericWindow::OnCreateWindow(const char16_t* name, int width, int height, uint64_t flags,
                                     ZGLAbstractWindow* parent) {
  m_sizeDisplay[0] = m_sizeClient[0] = width;
  m_sizeDisplay[1] = m_sizeClient[1] = height;
  m_bDisplayCreated = false;
  m_nLevel = m_nBitsPerPixel = m_nFrequency = 0;
  m_flagsCreation = flags;
  const int result = CreateNativeHandle(name, width, height, parent);
  if (result != 0) {
    return result;
  }
  m_refParent = parent;
  RegisterWindow();
  if (auto* generic = vkl_cast<ZGLGenericWindow>(parent)) {
    generic->AddChild(this);
  }
  ShowCreatedWindow();
  return 0;
}

void ZGLGenericWindow::AddChild(ZGLGenericWindow* child) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  auto& list = m_pChildren->windows;
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& ref) { return !*ref; }), list.end());
  list.push_back(std::make_unique<SSystem::SSmartReference<ZGLGenericWindow>>(child));
}

void ZGLGenericWindow::RemoveChild(ZGLGenericWindow* child) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  auto& list = m_pChildren->windows;
  list.erase(std::remove_if(list.begin(), list.end(), [child](const auto& ref) { return ref->Get() == child; }),
             list.end());
}

// Children created on this window's thread go with it, as the platform's
// own owned windows would.
std::vector<ZGLGenericWindow*> ZGLGenericWindow::LiveChildren() {
  std::vector<ZGLGenericWindow*> children;
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  auto& list = m_pChildren->windows;
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& ref) { return !*ref; }), list.end());
  for (const auto& ref : list) {
    children.push_back(ref->Get());
  }
  return children;
}

void ZGLGenericWindow::DestroyChildrenOnThisThread() {
  for (ZGLGenericWindow* child : LiveChildren()) {
    if (ZPlatform::IsNativeWindowThread(child->m_hWindow.load())) {
      DestroyStep(child, nullptr);
    }
  }
}

int ZGLGenericWindow::DestroyStep(ZGLGenericWindow* window, void*) {
  ZPlatform::NativeWindow* handle = window->m_hWindow.load();
  if (!window->m_bExists.load() || handle == nullptr) {
    return 0;
  }
  window->DestroyChildrenOnThisThread();
  window->m_bClosing.store(true);
  window->m_bDestroying = true;
  ZPlatform::DestroyNativeWindow(handle, TakeLeftover, window);
  window->m_bDestroying = false;
  window->m_hWindow.store(nullptr);
  window->m_bExists.store(false);
  // Work posted for later frames has no frame to wait for any more.
  window->RunDelayedQueue();
  return 0;
}

// Procedures still posted to a window that goes run with their hooks, so no
// poster waits for them forever; marshalled calls among them answer 1.
void ZGLGenericWindow::TakeLeftover(void* user, const ZPlatform::WindowMessage& message) {
  auto* window = static_cast<ZGLGenericWindow*>(user);
  if (message.message == window->m_msgUIProcedure && message.lParam != 0) {
    window->RunPosted(reinterpret_cast<SSystem::SProcedure*>(message.lParam));
  }
}

void ZGLGenericWindow::RunPosted(SSystem::SProcedure* procedure) {
  // The procedure's end lets a marshalled caller go on, and it may delete
  // this window at once: the lock is let go through the mutex, which
  // outlives the window, never through the window.
  struct MutexScope {
    SSystem::SSharableMutex* mutex;
    ~MutexScope() {
      if (mutex != nullptr) {
        mutex->Release();
      }
    }
  };
  if (m_pLock != nullptr) {
    m_pLock->Lock(SSystem::WAIT_INFINITE);
  }
  MutexScope scope{m_pLock};
  RunGenericWindowProcedure(procedure);
}

int ZGLGenericWindow::CloseDisplay() {
  if (!m_bExists.load()) {
    return 1;
  }
  m_bClosing.store(true);
  // The runner may be inside a procedure that waits for the lock the caller
  // holds: the wait lets it go after 100 ms, as a marshalled call does.
  m_queueRender.RequestStop(0);
  WaitReleasingLock(m_queueRender.GetNoRunnerEvent(), nullptr);
  // What the runner had not taken yet still runs, as it would have.
  m_queueRender.ExecuteQueued();
  const int result = CallMethodOnUIThread(DestroyStep, nullptr);
  if (result != 0) {
    m_bClosing.store(!m_bExists.load());
    return result;
  }
  if (IsOnUIThread()) {
    return 0;
  }
  if (m_refParent) {
    WaitReleasingLock(m_evQuit, nullptr);
  } else if (m_threadUI.GetHandle() != nullptr) {
    WaitReleasingLock(m_threadUI, nullptr);
    m_threadUI.Close();
  }
  m_evCreated.Close();
  m_evQuit.Close();
  m_bExists.store(false);
  m_refParent.Detach();
  return 0;
}

int ZGLGenericWindow::CloseWindow() { return CloseDisplay(); }

// The window whose UI thread serves this one: itself, or the first window up
// the parent chain that was created without a parent.
ZGLGenericWindow* ZGLGenericWindow::ThreadOwner() {
  ZGLGenericWindow* owner = this;
  while (ZGLGenericWindow* parent = vkl_cast<ZGLGenericWindow>(owner->m_refParent.Get())) {
    owner = parent;
  }
  return owner;
}

bool ZGLGenericWindow::IsOnUIThread() { return ThreadOwner()->m_idUIThread.load() == ZPlatform::CurrentThreadId(); }

int ZGLGenericWindow::CallMethodOnUIThread(int (*fn)(ZGLGenericWindow*, void*), void* argument) {
  if (IsOnUIThread()) {
    return fn(this, argument);
  }
  CallMethodOnUIThreadProcedure procedure(this, fn, argument);
  if (PostUIThread(&procedure) != 0) {
    return 1;
  }
  WaitReleasingLock(procedure.Done(), "Timeout for ZGLGenericWindow::CallMethodOnUIThread.\n");
  return procedure.Result();
}

int ZGLGenericWindow::PostUIThread(SSystem::SProcedure* procedure) {
  if (procedure == nullptr) {
    return 1;
  }
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (m_bExists.load() && handle != nullptr) {
    if (ZPlatform::IsNativeWindowThread(handle)) {
      RunGenericWindowProcedure(procedure);
      return 0;
    }
    // A window that went since the check takes nothing: the caller keeps
    // its procedure instead of waiting for it forever.
    return ZPlatform::PostWindowMessage(handle, m_msgUIProcedure, 0, reinterpret_cast<intptr_t>(procedure)) ? 0 : 1;
  }
  if (m_bActive.load()) {
    RunGenericWindowProcedure(procedure);
    return 0;
  }
  return 1;
}

bool ZGLGenericWindow::HasDelayedProcedures() { return !m_queueDelayed.GetIdleEvent().IsSignaled(); }

void ZGLGenericWindow::RunDelayedQueue() {
  if (HasDelayedProcedures()) {
    m_queueDelayed.ExecuteQueued();
  }
}

int ZGLGenericWindow::PostRenderingThread(SSystem::SProcedure* procedure, int type) {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (!m_bExists.load() || procedure == nullptr) {
    return 1;
  }
  if (type == postAsyncNoRender) {
    m_queueRender.Post(procedure);
    return 0;
  }
  if (type == postAtClose) {
    m_queueRender.AddDeferredProcedure(procedure);
    return 0;
  }
  if (type == postNormal && ZPlatform::IsNativeWindowThread(handle)) {
    WindowLock lock(*this);
    const bool rendering = m_pProducer != nullptr && m_pProducer->BeginRender(this) == 0;
    RunDelayedQueue();
    RunGenericWindowProcedure(procedure);
    if (rendering) {
      m_pProducer->EndRender(this);
    }
    return 0;
  }
  m_queueDelayed.Post(procedure);
  // A window that went meanwhile drained its delayed queue before this
  // post: the poster runs what it left, so nobody waits for it forever.
  if (!m_bExists.load()) {
    m_queueDelayed.ExecuteQueued();
  }
  return 0;
}

// The loop of this thread serves the window until its platform window is
// gone (the quit event), or the window was made anew on another thread.
bool ZGLGenericWindow::IsLoopOver(ZPlatform::NativeWindow* served) {
  return m_evQuit.IsSignaled() || m_hWindow.load() != served;
}

void ZGLGenericWindow::RunMessageLoop() {
  ZPlatform::NativeWindow* served = m_hWindow.load();
  while (!RunFrameLoop(served)) {
  }
}

// Frames start by time once a period P has passed since the last one was
// due, while their smoothed cost A stays below it; ticks come once G = P - 1
// ms has passed since the last, and with every frame that had none yet.
// The idle wait ends when the next frame is due, and never lasts more than
// 1 ms. A frame started late by less than a period keeps the frames' grid,
// so the mean interval stays P; after a longer stall the grid starts anew
// instead of catching up. P is read at every turn: a rate set while the
// loop runs holds from its next frame, not from the loop's next start.
bool ZGLGenericWindow::RunFrameLoop(ZPlatform::NativeWindow* served) {
  double cost = 0.0;
  SSystem::SStopwatch clock, dispatch;
  double frameStart = 0.0;  // on clock
  uint64_t ticksAtFrame = m_nTickCount;
  for (;;) {
    const double period = FramePeriod();
    const double gap = std::max(1.0, period - 1.0);
    ZPlatform::WindowMessage message;
    if (ZPlatform::PeekWindowMessage(message)) {
      const bool paint = message.message == ZPlatform::kMsgPaint;
      if (paint && m_swTick.GetMilliSecReal() >= gap) {
        OnFrameTimer();
      }
      dispatch.Start();
      ZPlatform::DispatchWindowMessage(message);
      if (IsLoopOver(served)) {
        return true;
      }
      if (paint && message.window == served) {
        // The next frame period counts from the start of that paint.
        frameStart = clock.GetMilliSecReal() - double(dispatch.GetMilliSec());
        cost = cost * 0.5 + dispatch.GetMilliSecReal() * 0.5;
      }
      if (!(period > cost && clock.GetMilliSecReal() - frameStart >= period)) {
        continue;
      }
    }
    const double now = clock.GetMilliSecReal();
    const double elapsed = now - frameStart;
    if (period > cost && elapsed >= period) {
      // A frame that comes early after a late one (the grid) still gets
      // its tick, unless one came since the last frame.
      if (m_swTick.GetMilliSecReal() >= gap || m_nTickCount == ticksAtFrame) {
        OnFrameTimer();
      }
      ticksAtFrame = m_nTickCount;
      frameStart = elapsed < 2 * period ? frameStart + period : now;
      const double begun = clock.GetMilliSecReal();
      OnPaint();
      cost = cost * 0.5 + (clock.GetMilliSecReal() - begun) * 0.5;
    } else {
      ZPlatform::WaitWindowMessages(period > cost ? std::min(1.0, period - elapsed) : 1.0);
    }
    if (IsLoopOver(served)) {
      return true;
    }
  }
}

double ZGLGenericWindow::FramePeriod() const { return 1000.0 / m_nFrameRate; }

uint32_t ZGLGenericWindow::OnFrameTimer() {
  {
    WindowLock lock(*this);
    m_nPaintSuppression.fetch_add(1);
    if (m_pTimer != nullptr) {
      m_pTimer->OnTimer(this, 1, 0);
    }
    if (m_swFramesPerSecond.GetMilliSec() >= 1000) {
      const int fps = m_nFrameCounter;
      m_nFramesPerSecond.store(fps);
      m_nFrameCounter = 0;
      m_swFramesPerSecond.Start();
      if (m_bTraceFPS && fps != 0) {
        SSystem::Trace("--------------------\nFrame Per Second %d\n", fps);
        SSystem::Trace("--------------------\n\n");
      }
    }
    m_nPaintSuppression.fetch_sub(1);
    ZPlatform::NativeWindow* handle = m_hWindow.load();
    if (handle != nullptr && HasDelayedProcedures()) {
      ZPlatform::PostWindowMessage(handle, m_msgRenderProcedure, 0, 0);
    }
  }
  ++m_nTickCount;
  m_rTickInterval = m_swTick.GetMilliSecReal();
  m_swTick.Start();
  m_tLastTick = uint32_t(SSystem::CurrentMilliSec());
  return m_tLastTick;
}

void ZGLGenericWindow::DrawFrame() {
  m_framework.RenderFrame(this, m_pProducer, m_pPaint, m_pDirectPaint, nullptr, nullptr);
}

// A paint callback that throws loses its frame, not the window: the text is
// traced and the frame is finished as any other.
void ZGLGenericWindow::DrawGuardedFrame() {
  try {
    DrawFrame();
  } catch (const std::exception& error) {
    SSystem::Trace("Exception in a frame of ZGLGenericWindow: %s\n", error.what());
  } catch (...) {
    SSystem::Trace("Exception in a frame of ZGLGenericWindow\n");
  }
  FinishFrame(false);
}

void ZGLGenericWindow::OnPaint() {
  if (m_nPaintSuppression.load() > 0 || m_bPresenting) {
    return;
  }
  m_bPresenting = true;
  // Valid from the start of the frame: an update posted while it draws asks
  // for the next frame instead of being taken by this one.
  ZPlatform::ValidateNativeWindow(m_hWindow.load());
  if (m_pProducer != nullptr && m_bExists.load()) {
    WindowLock lock(*this);
    if (m_pProducer->BeginRender(this) == 0) {
      m_idPaintingThread.store(ZPlatform::CurrentThreadId());
      DrawGuardedFrame();
      RunDelayedQueue();
      m_idPaintingThread.store(0);
      m_pProducer->EndRender(this);
    }
  }
  m_swPresent.Start();
  m_bPresenting = false;
}

void ZGLGenericWindow::FinishFrame(bool verticalSync) {
  if (m_pProducer != nullptr) {
    m_pProducer->EndFrame(this, verticalSync, true);
  }
  ++m_nFrameCounter;
}

int ZGLGenericWindow::PostUpdate(const int32_t*) {
  if (!m_bExists.load()) {
    return 1;
  }
  ZPlatform::InvalidateNativeWindow(m_hWindow.load());
  return 0;
}

// Sends a paint to the UI thread and waits for it at most 100 ms.
void ZGLGenericWindow::SendPaint() {
  if (IsOnUIThread()) {
    OnPaint();
    return;
  }
  auto* paint = new GenericWindowSentPaint(this);
  if (PostUIThread(paint) != 0) {
    delete paint;
    return;
  }
  paint->Wait(100);
  paint->Release();
}

int ZGLGenericWindow::UpdateWindow(ZGLUpdateParameter* parameter) {
  if (!m_bExists.load()) {
    return 1;
  }
  if (parameter == nullptr) {
    if (ZPlatform::IsNativeWindowInvalid(m_hWindow.load())) {
      SendPaint();
    }
    return 0;
  }
  SSystem::SStopwatch watch;
  if (m_pProducer != nullptr && (m_pProducer->GetDisplayFlags() & ZGL_DISPLAY_RENDER_ON_CALLER) != 0) {
    DrawOnCaller((parameter->flags & ZGLUpdateParameter::flagVerticalSync) != 0);
  } else {
    const int depth = UnlockAll();
    ZPlatform::InvalidateNativeWindow(m_hWindow.load());
    if (m_bExists.load()) {
      SendPaint();
    }
    Relock(depth);
  }
  parameter->Pace(uint32_t(watch.GetMilliSec()), PacingMonitorFrequency(*parameter));
  return 0;
}

// The monitor's rate counts only where the pacing waits for the vertical
// sync; finding it asks the UI thread and the X server, which an unpaced
// update would otherwise wait for every frame.
int ZGLGenericWindow::PacingMonitorFrequency(const ZGLUpdateParameter& parameter) {
  const uint32_t pacedSync = ZGLUpdateParameter::flagWaitFrames | ZGLUpdateParameter::flagVerticalSync;
  if (parameter.frameRate <= 0 || (parameter.flags & pacedSync) != pacedSync) {
    return 0;
  }
  return GetMonitorFrequency();
}

// A frame drawn on the calling thread, for producers that can; skipped when
// the window lock is not had within 100 ms.
void ZGLGenericWindow::DrawOnCaller(bool verticalSync) {
  if (Lock(100) != 0) {
    return;
  }
  if (m_pProducer->BeginRender(this) == 0) {
    m_idPaintingThread.store(ZPlatform::CurrentThreadId());
    if (m_bExists.load()) {
      DrawFrame();
    }
    FinishFrame(verticalSync);
    m_idPaintingThread.store(0);
    m_pProducer->EndRender(this);
  }
  Unlock();
}

int ZGLGenericWindow::ProcessUserInput(int64_t timeout) {
  if (!m_bExists.load()) {
    return 1;
  }
  return CallMethodOnUIThread(
      [](ZGLGenericWindow*, void* argument) {
        const uint64_t limit = uint64_t(*static_cast<int64_t*>(argument));
        const uint64_t start = SSystem::CurrentMilliSec();
        ZPlatform::WindowMessage message;
        for (int count = 0; count < 256 && ZPlatform::PeekWindowMessage(message); ++count) {
          ZPlatform::DispatchWindowMessage(message);
          if (SSystem::CurrentMilliSec() - start >= limit) {
            break;
          }
        }
        return 0;
      },
      &timeout);
}

int ZGLGenericWindow::CaptureMouse() {
  if (!m_bExists.load()) {
    return 1;
  }
  return CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void*) { return ZPlatform::CaptureNativePointer(window->m_hWindow.load()) ? 0 : 1; },
      nullptr);
}

int ZGLGenericWindow::ReleaseMouse() {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (!m_bExists.load() || handle == nullptr) {
    return 1;
  }
  if (ZPlatform::IsNativeWindowThread(handle)) {
    ZPlatform::ReleaseNativePointer();
    return 0;
  }
  auto* procedure = new ZGLGenericWindow_ReleaseMouseProc;
  const int result = PostUIThread(procedure);
  if (result != 0) {
    delete procedure;
  }
  return result;
}

S3DRenderContextInterface* ZGLGenericWindow::GetRenderContext(void*) {
  if (m_pProducer == nullptr || !m_bExists.load()) {
    return nullptr;
  }
  m_idPaintingThread.store(ZPlatform::CurrentThreadId());
  return m_pProducer->GetRenderContext(this, true, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ZGLGenericWindow::ReleaseRenderContext(S3DRenderContextInterface* context) {
  if (m_pProducer == nullptr) {
    return;
  }
  m_idPaintingThread.store(ZPlatform::CurrentThreadId());
  m_pProducer->ReleaseRenderContext(this, context, true);
  m_pProducer->EndFrame(this, true, true);
}

VKLObject* ZGLGenericWindow::GetViewProducer() {
  return m_pProducer != nullptr ? m_pProducer->GetViewProducer() : nullptr;
}

VKLObject* ZGLGenericWindow::ForwardToProducer() const { return m_pProducer; }

int ZGLGenericWindow::Lock(int64_t timeout) { return m_pLock != nullptr ? m_pLock->Lock(timeout) : 1; }
int ZGLGenericWindow::Lock(const char*, int, int64_t timeout) { return Lock(timeout); }
int ZGLGenericWindow::Unlock() { return m_pLock != nullptr ? m_pLock->Release() : 1; }
int ZGLGenericWindow::UnlockAll() { return m_pLock != nullptr ? m_pLock->ReleaseAllLocks() : 0; }
int ZGLGenericWindow::Relock(int depth) { return m_pLock != nullptr ? m_pLock->RestoreLocks(depth) : 1; }
int ZGLGenericWindow::GetLockCount() { return m_pLock != nullptr ? m_pLock->GetLockCount() : 0; }
void* ZGLGenericWindow::GetWindowHandle() const { return m_hWindow.load(); }

}  // namespace ZorvikGL
