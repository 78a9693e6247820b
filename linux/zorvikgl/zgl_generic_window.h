// The engine's window on the desktop: a window or display with a UI thread of
// its own that pumps its messages, runs the fixed-rate frame loop and takes
// procedures marshalled from other threads.
//
// Threads: the UI thread creates the platform window, dispatches its messages
// (WindowProcedure) and runs the frame loop: a frame tick (the timer
// interface) and a present (the view producer and the paint interfaces). A
// window created with a parent lives on the parent's UI thread. The render
// queue has a runner thread while the platform window exists (post type 2);
// the delayed queue is drained on the UI thread (post types 0 from other
// threads and 1). Other threads reach the UI thread through
// CallMethodOnUIThread and PostUIThread.
//
// Locks: every callback into the interfaces, each frame tick and present,
// and every posted procedure run under the window lock (SSystem::g_mutexGlobal
// by default). A thread that waits for the UI thread while holding it waits
// 100 ms, then releases its whole lock depth until the wait ends and takes
// it back.
//
// Nothing posted is lost: when the window goes (or its UI thread ends),
// procedures still queued for it run with their hooks, and marshalled calls
// complete with 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/system/s_procedure.h"
#include "common/system/s_procedure_queue.h"
#include "common/system/s_reference.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/window/zgl_window_view_framework.h"

namespace SSystem {
class SSharableMutex;
}

namespace ZPlatform {
struct NativeWindow;
struct NativeWindowParams;
struct WindowMessage;
struct TouchPoint;
struct TouchBatch;
struct CompositionText;
}  // namespace ZPlatform

namespace ZorvikGL {

class ZGLDisplayMode;
class ZGLImage;
class ZGLMenuHandle;
class ZGLMenuView;
class ZGLWindowViewProducer;

// Creation flag of CreateWindow: a layered window (its pixels carry alpha).
constexpr uint64_t flagLayeredWindow = 1;

// Post types of PostRenderingThread.
constexpr int postNormal = 0;
constexpr int postDelay = 1;
constexpr int postAsyncNoRender = 2;
constexpr int postAtClose = 3;

class ZORVIK_API ZGLGenericWindow : public ZGLAbstractWindow {
  VKL_DECLARE_RUNTIME_CLASS(ZGLGenericWindow, ZGLAbstractWindow)

 public:
  class UIThreadProcedure;
  class CallMethodOnUIThreadProcedure;

  // producer (may be null) becomes the window's view producer, owned.
  explicit ZGLGenericWindow(ZGLWindowViewProducer* producer = nullptr);
  // Closes the window when it exists and waits for its UI thread.
  ~ZGLGenericWindow() override;

  int CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel, int frequency) override;
  int CloseDisplay() override;
  int CreateWindow(const char16_t* name, int width, int height, uint64_t flags, ZGLAbstractWindow* parent) override;
  int CloseWindow() override;
  uint64_t GetOptionalFlags() override;
  // Before the window exists: stores the flags and returns them. After: the
  // new styles on the UI thread (one-shot flags act once and are cleared),
  // then 0.
  uint64_t SetOptionalFlags(uint64_t flags) override;
  // Stores the layout (its size is the display size now) and applies it on
  // the UI thread when the window exists; 0.
  int SetWindowLayout(uint64_t layout, int x, int y) override;
  // Above 2 the window covers its monitor (above 6 over every other window
  // too); 2 or less it is a window again where it was. 1 without a window.
  int ChangeCooperationLevel(int level) override;
  int GetCooperationLevel() override;
  // 1 without a window.
  int GetDisplaySize(int32_t size[2]) override;
  // On the UI thread: the new display size (the layout size too), the
  // window fitted to it, full screen again above level 2. 1 without a window.
  int ChangeDisplaySize(int width, int height, int bitsPerPixel, int frequency) override;
  // The title in _NET_WM_NAME and WM_NAME; 1 without a window.
  int SetWindowCaption(const char16_t* text) override;
  // Whether full screen may change the monitor's display mode to the
  // display size; a window in full screen enters it again at once.
  int EnableChangePhysicalMode(bool enable) override;
  // Where (the frame's corner) and how large (the whole window, for
  // resizable windows) the next created window is, instead of centred.
  int InitWindowPosition(int x, int y, const int32_t* exteriorSize) override;
  // The window's place when windowed (in full screen: where it comes back).
  int GetNormalWindowPosition(int32_t point[2], int32_t* size) override;
  int GetInternalDisplayPosition(int32_t renderRect[4], int32_t displayRect[4]) override;
  // Display coordinates to screen pixels and back.
  double* ScreenPositionFromClient(double point[2]) override;
  double* ClientPositionFromScreen(double point[2]) override;
  // The pointer, in display coordinates of the window (screen pixels
  // without one).
  int MoveCursorPosition(int x, int y, int64_t pointer) override;
  int GetCursorPosition(int32_t point[2], int64_t pointer) override;
  // The refresh rate of the window's monitor; 0 when unknown.
  int GetMonitorFrequency() override;
  // Shows the menu as the window's menu bar (none for null), in place of
  // the one attached before. 0.
  int AttachMenu(ZGLWindowMenu* menu) override;
  // The margins around a display smaller than the client area: filled with
  // the colour and tiled with the images (weak references). 0.
  int SetExteriorBackgroundFrame(int flags, uint32_t rgb, ZGLImage* tile, ZGLImage* left, ZGLImage* right,
                                 ZGLImage* upper, ZGLImage* under) override;
  // A stereo method the producer cannot show itself is shown by a display
  // method around it ("AnaglyphView", "InterleavedView"); any other id goes
  // back to the producer alone. The producer's answer; 1 without producer.
  int SetStereoDisplayMode(const char16_t* method, uint64_t parameter) override;
  bool IsSupportedStereoDisplayMode(const char16_t* method) override;
  ZGLWindowViewFramework& GetViewFramework() { return m_framework; }
  int PostUpdate(const int32_t* rect) override;
  int UpdateWindow(ZGLUpdateParameter* parameter) override;
  int ProcessUserInput(int64_t timeout) override;
  int PostRenderingThread(SSystem::SProcedure* procedure, int type) override;
  int PostUIThread(SSystem::SProcedure* procedure) override;
  bool IsWindowActive() override;
  int ShowCursor(bool show) override;
  bool IsShowCursor() override;
  int SetCursor(const char16_t* name) override;
  int CaptureMouse() override;
  int ReleaseMouse() override;
  S3DRenderContextInterface* GetRenderContext(void* argument) override;
  void ReleaseRenderContext(S3DRenderContextInterface* context) override;
  VKLObject* GetViewProducer() override;
  int Lock(int64_t timeout) override;
  int Lock(const char* file, int line, int64_t timeout) override;
  int Unlock() override;
  int UnlockAll() override;
  int Relock(int depth) override;
  int GetLockCount() override;
  void* GetWindowHandle() const override;

  virtual int OnCreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel, int frequency);
  virtual int OnCreateWindow(const char16_t* name, int width, int height, uint64_t flags, ZGLAbstractWindow* parent);
  virtual void RunMessageLoop();
  // True sends the message to the default procedure without handling it.
  virtual bool PreviewMessage(const ZPlatform::WindowMessage& message);
  virtual int64_t WindowProcedure(ZPlatform::NativeWindow* handle, uint32_t message, uint64_t wParam, int64_t lParam);
  virtual bool DispatchMouseMessage(ZGLMouseInterface* mouse, uint32_t message, uint64_t wParam, int32_t x, int32_t y);
  virtual void OnMouseLeave();
  // One touch contact's change: pointer id 0x1000000 plus its slot.
  virtual void OnTouchInput(const ZPlatform::TouchPoint& point);
  virtual void OnPaint();
  virtual uint32_t OnFrameTimer();
  virtual bool OnKeyDown(uint32_t key, uint32_t value, int64_t modifiers);
  virtual bool OnKeyUp(uint32_t key, uint32_t value, int64_t modifiers);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual bool OnChar(char16_t unit);
  virtual bool OnIMEStartComposition();
  virtual bool OnIMEEndComposition();
  // lParam points at the platform's composition text; true when a result
  // was consumed.
  virtual bool OnIMEComposition(uint64_t wParam, int64_t lParam);
  virtual void ApplyCursor();
  virtual void OnClose();
  // Gives the platform window the frame, visibility and double clicks of the
  // optional flags, then acts on the one-shot flags and clears them (UI
  // thread, the platform window existing).
  virtual void ApplyWindowStyles(bool fullScreen);
  // Docks or offsets the window against its parent by the layout flags, then
  // lays out its children (UI thread, under the window lock).
  virtual void ApplyWindowLayout();
  // Full screen on the window's monitor, or back (UI thread).
  virtual void EnterFullScreen();
  virtual void LeaveFullScreen();
  // Gives the client area the display size (the producer's when it has one).
  virtual void FitWindowToDisplaySize();
  // The icon the settings name ("script\icon\src", else "veldrin\icon\src"),
  // given to the window manager; nothing when none loads.
  virtual void LoadWindowIcon();
  // A layered window's colour and second images at the client size.
  virtual void PrepareLayeredBuffers();
  // Shows the colour image of a layered window, alpha included (UI thread).
  virtual void UpdateLayeredWindow();
  bool IsLayeredWindow() const { return (m_flagsCreation & flagLayeredWindow) != 0; }
  // The images of a layered window (null until prepared).
  ZGLImage* GetLayeredColorImage() const { return m_pLayeredColor; }
  ZGLImage* GetLayeredSecondImage() const { return m_pLayeredSecond; }

  // Runs fn(window, argument) on the UI thread and returns its result: at
  // once on the UI thread, else marshalled (1 when it cannot be posted or
  // the window goes first).
  int CallMethodOnUIThread(int (*fn)(ZGLGenericWindow* window, void* argument), void* argument);
  // Whether the calling thread is the UI thread of this window (or of the
  // window it was created on).
  bool IsOnUIThread();
  // Ends the frame: the producer's EndFrame and the frame count.
  void FinishFrame(bool verticalSync);

  // Frames per second the loop aims at (60 by default).
  int GetFrameRate() const { return m_nFrameRate.load(); }
  void SetFrameRate(int rate) { m_nFrameRate = rate > 0 ? rate : 60; }
  // Frames presented in the last whole second.
  int GetFramesPerSecond() const { return m_nFramesPerSecond.load(std::memory_order_relaxed); }
  bool IsTracingFramesPerSecond() const { return m_bTraceFPS.load(); }
  // The thread inside a frame of this window (a present, an update drawn on
  // the caller, or between GetRenderContext and ReleaseRenderContext); 0
  // outside frames.
  uint32_t GetPaintingThreadId() const { return m_idPaintingThread.load(); }
  // Procedures posted for the rendering thread wait in its delayed queue.
  bool HasDelayedProcedures();
  // Whether work posted to the window still meets a live window: it exists
  // and no close has begun. What a close runs of the procedures left queued
  // sees false, so a procedure can tell that it is being flushed out.
  bool IsTakingPostedWork() const { return m_bExists.load() && !m_bClosing.load(); }

 protected:
  // Runs frames and messages for the platform window served until the loop
  // is over (the window's quit event); true then.
  bool RunFrameLoop(ZPlatform::NativeWindow* served);
  // Paints one frame through the producer: the paint interfaces into its
  // render contexts.
  void DrawFrame();
  // 64-bit modifier word of the key being handled.
  int64_t GetModifierFlags();
  VKLObject* ForwardToProducer() const;

  // Holds the window lock for a scope, released on every way out (a throw
  // from a callback included).
  class WindowLock {
   public:
    explicit WindowLock(ZGLGenericWindow& window) : m_window(window) { m_window.Lock(SSystem::WAIT_INFINITE); }
    ~WindowLock() { m_window.Unlock(); }
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

   private:
    ZGLGenericWindow& m_window;
  };

  ZGLWindowViewProducer* m_pProducer = nullptr;
  bool m_bOwnProducer = false;
  SSystem::SSharableMutex* m_pLock;
  std::atomic<ZPlatform::NativeWindow*> m_hWindow{nullptr};
  std::atomic<bool> m_bExists{false};
  std::atomic<bool> m_bActive{false};
  bool m_bDestroying = false;
  std::atomic<bool> m_bClosing{false};  // from the start of a close until the next creation
  bool m_bDisplayCreated = false;
  bool m_bPresenting = false;
  int m_nLevel = 0;
  int32_t m_sizeDisplay[2] = {0, 0};
  int32_t m_sizeClient[2] = {0, 0};
  int m_nBitsPerPixel = 0;
  int m_nFrequency = 0;
  uint64_t m_flagsCreation = 0;
  std::atomic<uint64_t> m_flagsOptional{0};
  bool m_bFullScreen = false;          // UI thread
  bool m_bProducerFullScreen = false;  // the producer took full screen over
  bool m_bChangePhysicalMode = false;
  bool m_bRestoreOnActivate = false;   // left full screen for another program
  int32_t m_rectSaved[4] = {0, 0, 0, 0};  // the client area before full screen
  int32_t m_bordersSaved[4] = {0, 0, 0, 0};  // and the frame around it
  // Monitors and the display mode full screen changed (owned).
  ZGLDisplayMode* m_pDisplayMode;
  // Where the next window is created (InitWindowPosition).
  int32_t m_ptInitial[2] = {0, 0};
  int32_t m_sizeInitial[2] = {0, 0};
  bool m_bInitialPosition = false;
  bool m_bInitialSize = false;
  ZGLWindowViewFramework m_framework;
  // The attached menu, its menu and the bar that shows it (UI thread).
  SSystem::SSmartReference<ZGLWindowMenu> m_refMenu;
  ZGLMenuHandle* m_hMenu = nullptr;
  ZGLMenuView* m_pMenuBar = nullptr;
  // A layered window's images (owned; UI thread).
  ZGLImage* m_pLayeredColor = nullptr;
  ZGLImage* m_pLayeredSecond = nullptr;
  // The layout: flags, offsets and size (under the window lock).
  uint64_t m_flagsLayout = 0;
  int32_t m_ptLayout[2] = {0, 0};
  int32_t m_sizeLayout[2] = {0, 0};
  std::atomic<int> m_nFrameRate{60};
  SSystem::SString m_strTitle;
  SSystem::SString m_strCursor;
  bool m_bCursorVisible = true;

 private:
  friend class UIThreadProcedure;
  static int64_t StaticProcedure(void* user, const ZPlatform::WindowMessage& message);
  static void TakeLeftover(void* user, const ZPlatform::WindowMessage& message);
  static int DestroyStep(ZGLGenericWindow* window, void* argument);
  int CreateWith(UIThreadProcedure* procedure, ZGLAbstractWindow* parent);
  int CreateNativeHandle(const char16_t* name, int width, int height, ZGLAbstractWindow* parent);
  void PlaceNewWindow(ZPlatform::NativeWindowParams& params);
  // The bar of the attached menu made anew, or removed (UI thread).
  void ApplyMenuBar();
  // A chosen menu item: its command name to the command interface.
  void OnMenuCommand(uint32_t id);
  int OnSetStereoDisplayMode(const char16_t* method, uint64_t parameter);
  // The client size read again and told to the producer.
  void ReadClientSize();
  void ShowCreatedWindow();
  // The frame hints and double clicks of the optional flags.
  void SetNativeStyle(ZPlatform::NativeWindow* handle, bool fullScreen);
  void OnChangeDisplaySize(const int32_t wanted[4]);
  void AddChild(ZGLGenericWindow* child);
  void RemoveChild(ZGLGenericWindow* child);
  void DestroyChildrenOnThisThread();
  // The children still alive; drops the references of those gone.
  std::vector<ZGLGenericWindow*> LiveChildren();
  void RunPosted(SSystem::SProcedure* procedure);
  void RunDelayedQueue();
  ZGLGenericWindow* ThreadOwner();
  void WaitForOldUIThread();
  bool IsLoopOver(ZPlatform::NativeWindow* served);
  // 1000 / frame rate, in milliseconds.
  double FramePeriod() const;
  void DrawGuardedFrame();
  void DrawOnCaller(bool verticalSync);
  int PacingMonitorFrequency(const ZGLUpdateParameter& parameter);
  void SendPaint();
  // Waits for object; after 100 ms releases the caller's whole lock depth
  // until the wait ends.
  int WaitReleasingLock(SSystem::SSynchronism& object, const char* trace);
  void RunRenderProcedures();
  void OnDestroy();
  void OnSize(int32_t width, int32_t height);
  void OnActivate(bool active, int64_t taker);
  int64_t OnMouseMessage(const ZPlatform::WindowMessage& message);
  void ClientToDisplayPoint(int32_t& x, int32_t& y);
  void OnTouch(const ZPlatform::TouchBatch* batch);
  size_t TouchSlot(const ZPlatform::TouchPoint& point);
  void OnCompositionMessage(const ZPlatform::CompositionText* text);
  int ApplyCursorOnUIThread();

  SSystem::SSmartReference<ZGLAbstractWindow> m_refParent;
  // Weak references to the windows created with this one as parent; changed
  // under SSystem::g_csmutexGlobal.
  struct ChildList;
  ChildList* m_pChildren;
  // Touch ids by slot (UI thread, under the window lock).
  std::vector<uint32_t> m_touchIds;
  SSystem::SThread m_threadUI;
  // The id of the UI thread while it creates the window and runs its loop
  // (0 otherwise, and for windows served by a parent's thread).
  std::atomic<uint32_t> m_idUIThread{0};
  UIThreadProcedure* m_pUIProcedure = nullptr;
  std::atomic<int> m_nCreateResult{1};
  SSystem::SSignalEvent m_evCreated;
  SSystem::SSignalEvent m_evQuit;
  SSystem::SProcedureQueue m_queueRender;
  SSystem::SProcedureQueue m_queueDelayed;
  std::atomic<int> m_nPaintSuppression{0};
  SSystem::SStopwatch m_swTick;
  uint64_t m_nTickCount = 0;  // frame ticks so far (UI thread)
  double m_rTickInterval = 0.0;
  SSystem::SStopwatch m_swPresent;
  SSystem::SStopwatch m_swFramesPerSecond;
  int m_nFrameCounter = 0;
  std::atomic<int> m_nFramesPerSecond{0};
  std::atomic<bool> m_bTraceFPS{false};
  uint32_t m_tLastTick = 0;
  std::atomic<uint32_t> m_idPaintingThread{0};
  uint64_t m_nMessageExtra = 0;  // of the message being handled
  uint32_t m_msgUIProcedure;
  uint32_t m_msgRenderProcedure;
};

}  // namespace ZorvikGL
