// ZorvikGL::ZGLWindowSprite: the root of a sprite tree and the OpenGL window
// that shows it.
//
// Once its window (or display) exists, the window's UI thread drives the
// tree through the window sprite's interface objects: the frame tick runs
// the frame update, the paint interface draws the tree, and mouse, key,
// character, composition and command input enter the tree at the root.
// Two layers are drawn and fed: the main layer (the window sprite and its
// children, in the display coordinates the window maps, converted into the
// window sprite's own) and the direct layer (the direct sprite, drawn over
// it without clearing, in raw client pixels), which is offered every mouse
// event first.
//
// Locking: the sprite lock of the window sprite is its window's lock, so
// script threads that lock the window sprite before changing the tree are
// serialised with the frame update, drawing and input of the UI thread.
// The render-end list has a lock of its own (PostMonitorEvent from any
// thread); IsRenderingBusy reads atomics only.
//
// The procedure queue runs posted procedures on a worker thread of its own,
// started by the first post and stopped (and awaited) before the window
// closes; a later post starts it again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/system/s_procedure_queue.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_window_interfaces.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"

namespace ZorvikGL {

class ZORVIK_API ZGLWindowSprite : public ZGLSprite,
                                   public ZGLWindow,
                                   public ZGLWindowMonitorInterface,
                                   public ZGLPaintInterface,
                                   public ZGLMouseInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowSprite, ZGLSprite, ZGLWindow, ZGLWindowMonitorInterface)

 public:
  class DirectSprite;

  using ZGLSprite::operator new;
  using ZGLSprite::operator delete;
  using ZGLSprite::AddChild;
  using ZGLSprite::RemoveChild;
  using ZGLSprite::OnMouseMove;
  using ZGLSprite::OnMouseLeave;
  using ZGLWindow::OnMouseLeave;
  using ZGLSprite::OnLButtonDown;
  using ZGLSprite::OnLButtonUp;
  using ZGLSprite::OnRButtonDown;
  using ZGLSprite::OnRButtonUp;
  using ZGLSprite::OnMouseWheel;
  using ZGLSprite::OnButtonDown;
  using ZGLSprite::OnButtonUp;
  using ZGLSprite::OnKeyDown;
  using ZGLSprite::OnKeyUp;
  using ZGLSprite::OnChar;
  using ZGLSprite::PostUpdate;

  ZGLWindowSprite();
  // Stops the procedure queue and closes the window before the interface
  // objects go, so the UI thread never reaches them afterwards.
  ~ZGLWindowSprite() override;

  // --- Sprite operations.
  // The direct sprite's update first, then the tree's.
  void FrameUpdate(uint32_t msecElapsed) override;
  // Marks a render pass: restarts its stopwatch and sets the rendering flag.
  void PrepareRender() override;
  // Ends the pass: clears the flag and signals the render-end list.
  void ReleaseRender() override;
  // The sprite's request, then a repaint of the window.
  void PostUpdateRect(const ZGLRect* rect) override;
  bool GetFillBackColor(uint32_t* color) override;
  int SetFillBackColor(uint32_t color, bool fill) override;
  // The sprite's capture, then the window's pointer grab: 0, or 1 without
  // a window.
  int SetMouseCapture() override;
  // The sprite's and the direct sprite's release, then the window's (on
  // its UI thread, posted from any other): the window's result, 1 without
  // a window.
  int ReleaseMouseCapture() override;
  // The sprite's focus, then the window is asked for the keyboard.
  int SetKeyFocus() override;
  // The key interface's listener first, when it has one.
  bool BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                     bool overwritable) override;
  // "WindowSprite".
  const char16_t* GetTypeName() override;

  // --- The window's and the sprite's lock: one sharable mutex.
  int Lock(int64_t timeout) override;
  int Lock(const char* file, int line, int64_t timeout) override;
  int Unlock() override;
  int UnlockAll() override;
  int Relock(int depth) override;
  int GetLockCount() override;

  // --- Window operations.
  // The window's, then the window interfaces are installed (on success).
  int CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                    int frequency) override;
  int CreateWindow(const char16_t* name, int width, int height, uint64_t flags, ZGLAbstractWindow* parent) override;
  // The procedure queue is stopped first, then the GL objects of the
  // tree's buffers that draw on the window's context go on its GL thread
  // (the tree is not painted again until the window is made again).
  int CloseDisplay() override;
  int CloseWindow() override;
  // Stores the flag IsShowCursor answers; the pointer stays as it is.
  int ShowCursor(bool show) override;

  // --- Render monitor.
  void PostMonitorEvent(SSystem::SSignalEvent* event) override;
  bool IsRenderingBusy(double* milliseconds) override;

  // --- Direct layer: paint and mouse in raw client pixels.
  void Paint(ZGLAbstractWindow* window, S3DRenderContextInterface* context) override;
  void PrePaint(ZGLAbstractWindow* window) override;
  void PostPaint(ZGLAbstractWindow* window) override;
  bool OnMouseMove(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  void OnMouseLeave(ZGLAbstractWindow* window, int64_t pointer) override;
  bool OnMouseWheel(ZGLAbstractWindow* window, int32_t delta, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonDown(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonUp(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonDoubleClick(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnLButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnLButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnLButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }

  // --- Procedure queue.
  // Queues procedure (completion, when given, is set after it ran); the
  // first post starts the worker thread. The entry's handle.
  virtual void* PostProcedure(SSystem::SProcedure* procedure, SSystem::SSignalEvent* completion, bool autoDelete,
                              bool exclusive);
  // Takes a queued entry out without running it (an auto-delete procedure
  // is deleted); false when it is not queued (any more).
  virtual bool CancelProcedure(void* handle);
  // Waits until the queue is idle: 0, or SSystem::WAIT_TIMEOUT (-1: no
  // limit).
  virtual int WaitProcedureIdle(int64_t msecTimeout);
  // Asks the worker to stop after its current procedure and waits for it
  // (letting go of the caller's lock meanwhile); what it had not taken is
  // dropped.
  void StopProcedureQueue();
  bool IsProcedureQueueStarted();

  // Sets the eight window interfaces in their order, each under its own
  // window lock.
  void InstallWindowInterfaces();

  ZGLSpriteWindowPaintInterface& GetPaintInterfaceObject() { return m_paint; }
  ZGLSpriteWindowMouseInterface& GetMouseInterfaceObject() { return m_mouse; }
  ZGLSpriteWindowKeyInterface& GetKeyInterfaceObject() { return m_key; }
  // The direct layer's root (overlays in raw client pixels).
  DirectSprite& GetDirectSprite();

  // The window sprite that holds sprite (itself included), converting point
  // (may be null) into its coordinates on the way; through the forms of
  // basic-form sprites too. Null for a detached tree.
  static ZGLWindowSprite* FindWindowSprite(ZGLSprite* sprite, ZGLDoublePoint* point);

 private:
  // The closing step before the window goes, and its part on the GL
  // thread.
  void ReleaseBufferDevicesBeforeClose();
  static int64_t ReleaseBufferDevicesOnGLThread(void* window);

  ZGLSpriteWindowPaintInterface m_paint;
  ZGLSpriteWindowMouseInterface m_mouse;
  ZGLSpriteWindowKeyInterface m_key;
  DirectSprite* m_pDirect;
  bool m_bFillBack = true;
  uint32_t m_rgbFillBack = 0;
  int32_t m_ptLastDirect[2] = {-1, -1};
  std::atomic<bool> m_bRendering{false};
  // Milliseconds of m_swClock at which the last render pass began.
  std::atomic<double> m_rRenderStart{0.0};
  const SSystem::SStopwatch m_swClock;
  SSystem::SEventSignalNotifier m_listRenderEnd;
  std::mutex m_lockQueue;
  bool m_bQueueStarted = false;
  SSystem::SProcedureQueue m_queue;
};

class ZORVIK_API ZGLWindowSprite::DirectSprite : public ZGLSprite {
 public:
  explicit DirectSprite(ZGLWindowSprite* window) : m_pWindow(window) {}
  // The sprite's request, then a repaint of the window.
  void PostUpdateRect(const ZGLRect* rect) override;
  // The key interface's listener first, when it has one.
  bool BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                     bool overwritable) override;

 private:
  ZGLWindowSprite* m_pWindow;
};

}  // namespace ZorvikGL
