// ZorvikGL::ZGLWindowSprite: the window interfaces it installs, its render
// passes, the direct layer, capture and focus towards the window, the
// procedure queue and the search for the window sprite above a sprite.
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

#include <cmath>

#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"

namespace ZorvikGL {

// Made by class name as the sprite it is (the window and the monitor are
// further object roots); class questions it cannot answer go to the
// window's producer, as for every window.
VKLObject* zglNewWindowSprite() { return static_cast<ZGLSprite*>(new ZGLWindowSprite); }
ZGL_IMPLEMENT_CLASS_OF(ZGLWindowSprite, zglNewWindowSprite)
const VKLRuntimeClass ZGLWindowSprite::m_RuntimeClass = {
    "ZorvikGL::ZGLWindowSprite", &ZGLSprite::m_RuntimeClass,
    ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLWindowSprite", &zglNewWindowSprite,
                                     &ZGLWindowSprite::m_RuntimeClass)};
const VKLRuntimeClass* ZGLWindowSprite::GetRuntimeClass() const { return &m_RuntimeClass; }
// Goes through DynamicCast, so a class that only the window's producer can answer counts as a
// match as well, and the two questions give the same answer. DynamicCast is not const, hence the
// const_cast.
bool ZGLWindowSprite::IsKindOf(const VKLRuntimeClass* pClass) const {
  return const_cast<ZGLWindowSprite*>(this)->DynamicCast(pClass) != nullptr;
}
void* ZGLWindowSprite::DynamicCast(const VKLRuntimeClass* pClass) {
  // The sprite's own bases are tried first; the producer is asked only for a class they do not
  // have, and without a producer the cast fails with null.
  if (void* own = VKLCastFrom(this, pClass)) {
    return own;
  }
  VKLObject* producer = ForwardToProducer();
  return producer != nullptr ? producer->DynamicCast(pClass) : nullptr;
}

namespace {

// How long a closing thread waits for the queue's worker before it lets go
// of its window lock (the worker's procedure may be waiting for it).
constexpr int64_t kStopWaitBeforeUnlock = 100;

// point through a form item's transform (single precision, as forms keep
// their items).
void ApplyItemTransform(const ZGLBasicForm::Item* item, ZGLDoublePoint* point) {
  if (point == nullptr) {
    return;
  }
  const float a = item->m_rotation * float(M_PI) / 180.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  // Both coordinates are read relative to the item's centre before point is written, so the new x
  // does not leak into the computation of y.
  const float x = float(point->x) - item->m_center.x;
  const float y = float(point->y) - item->m_center.y;
  // Zoom comes first, then rotation, then the shift to the item's position. With rotation 90, zoom
  // (2, 1), centre (0, 0) and position (10, 20), the point (3, 0) is stretched to (6, 0), turned
  // to (0, 6) and ends at (10, 26).
  point->x = double(c * item->m_zoom.x * x - s * item->m_zoom.y * y + item->m_position.x);
  point->y = double(s * item->m_zoom.x * x + c * item->m_zoom.y * y + item->m_position.y);
}

// The sprite that hosts the form of a stub sprite's item (walking out
// through enclosing forms), with point carried along; null when none.
ZGLSprite* HostOfStub(ZGLBasicForm::Sprite::StubSprite* stub, ZGLDoublePoint* point) {
  ZGLBasicForm::Item* item = stub->GetOwner();
  if (item == nullptr) {
    return nullptr;
  }
  // The stub's own item is applied before the loop; each further round adds the item that holds
  // the enclosing form, so point climbs one form per round.
  ApplyItemTransform(item, point);
  for (;;) {
    ZGLBasicForm* form = item->m_pForm;
    if (form == nullptr) {
      return nullptr;
    }
    // At this return point is in the coordinates of the host itself; FindWindowSprite continues
    // from the host and converts it to the host's parent.
    if (ZGLSprite* host = form->GetFormedSprite()) {
      return host;
    }
    item = form->GetParentItem();
    if (item == nullptr) {
      return nullptr;
    }
    ApplyItemTransform(item, point);
  }
}

}  // namespace

ZGLWindowSprite::ZGLWindowSprite()
    : m_paint(static_cast<ZGLSprite*>(this)),
      m_mouse(static_cast<ZGLSprite*>(this)),
      m_key(static_cast<ZGLSprite*>(this)),
      m_pDirect(new DirectSprite(this)) {
  // Both bases have a lock pointer. Sharing the window's makes code that locks through the
  // sprite's pointer meet the same mutex as the Lock overrides below, which all go to the window.
  ZGLSprite::m_pLock = ZGLGenericWindow::m_pLock;
}

ZGLWindowSprite::~ZGLWindowSprite() {
  StopProcedureQueue();
  if (m_bExists.load()) {
    ReleaseBufferDevicesBeforeClose();
    ZGLWindow::CloseDisplay();
  }
  // Deleted only after the close, because ReleaseBufferDevicesOnGLThread still reaches the direct
  // sprite through m_pDirect.
  delete m_pDirect;
  m_pDirect = nullptr;
}

// --- Sprite operations.

void ZGLWindowSprite::FrameUpdate(uint32_t msecElapsed) {
  m_pDirect->FrameUpdate(msecElapsed);
  ZGLSprite::FrameUpdate(msecElapsed);
}

void ZGLWindowSprite::PrepareRender() {
  m_rRenderStart.store(m_swClock.GetMilliSecReal());
  m_bRendering.store(true);
  ZGLSprite::PrepareRender();
}

void ZGLWindowSprite::ReleaseRender() {
  ZGLSprite::ReleaseRender();
  // Cleared before the signal, so that a thread woken by the render-end list does not find the
  // finished pass still marked as running.
  m_bRendering.store(false);
  m_listRenderEnd.SignalAll();
}

void ZGLWindowSprite::PostUpdateRect(const ZGLRect* rect) {
  ZGLSprite::PostUpdateRect(rect);
  ZGLWindow::PostUpdate(nullptr);
}

bool ZGLWindowSprite::GetFillBackColor(uint32_t* color) {
  // The colour is filled in even when the answer is false; color may be null when only the flag is
  // wanted.
  if (color != nullptr) {
    *color = m_rgbFillBack;
  }
  return m_bFillBack;
}

int ZGLWindowSprite::SetFillBackColor(uint32_t color, bool fill) {
  m_rgbFillBack = color;
  m_bFillBack = fill;
  return 0;
}

int ZGLWindowSprite::SetMouseCapture() {
  // The sprite's capture is made even without a window, so a result of 1 means that only the
  // pointer grab is missing.
  ZGLSprite::SetMouseCapture();
  if (!m_bExists.load()) {
    return 1;
  }
  CaptureMouse();
  return 0;
}

int ZGLWindowSprite::ReleaseMouseCapture() {
  ZGLSprite::ReleaseMouseCapture();
  // The direct layer is a tree beside the main one and is released separately; both releases
  // happen whether or not a window exists.
  m_pDirect->ReleaseMouseCapture();
  return m_bExists.load() ? ReleaseMouse() : 1;
}

int ZGLWindowSprite::SetKeyFocus() {
  const int result = ZGLSprite::SetKeyFocus();
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  // Activation is requested only for a live window that is not active yet. It does not affect the
  // result, which is the sprite's own.
  if (handle != nullptr && ZPlatform::IsNativeWindow(handle) && !IsWindowActive()) {
    CallMethodOnUIThread(
        [](ZGLGenericWindow* window, void*) {
          ZPlatform::ActivateNativeWindow(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()));
          return 0;
        },
        nullptr);
  }
  return result;
}

bool ZGLWindowSprite::BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                                    bool overwritable) {
  if (ZGLSpriteKeyListener* listener = m_key.GetListener()) {
    // The listener's answer is final: when there is a listener, the sprite base is not tried, even
    // after false.
    return listener->OnCommand(this, command, param, code, priority, overwritable);
  }
  return ZGLSprite::BubbleCommand(command, param, code, priority, overwritable);
}

const char16_t* ZGLWindowSprite::GetTypeName() { return u"WindowSprite"; }

// --- Lock: the window's, for the sprite too.

int ZGLWindowSprite::Lock(int64_t timeout) { return ZGLWindow::Lock(timeout); }
int ZGLWindowSprite::Lock(const char*, int, int64_t timeout) { return ZGLWindow::Lock(timeout); }
int ZGLWindowSprite::Unlock() { return ZGLWindow::Unlock(); }
int ZGLWindowSprite::UnlockAll() { return ZGLWindow::UnlockAll(); }
int ZGLWindowSprite::Relock(int depth) { return ZGLWindow::Relock(depth); }
int ZGLWindowSprite::GetLockCount() { return ZGLWindow::GetLockCount(); }

// --- Window operations.

int ZGLWindowSprite::CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                                   int frequency) {
  const int result = ZGLWindow::CreateDisplay(name, level, width, height, bitsPerPixel, frequency);
  // Needed after every successful creation, not just the first, since closing sets both paint
  // interfaces to null.
  if (result == 0) {
    InstallWindowInterfaces();
  }
  return result;
}

int ZGLWindowSprite::CreateWindow(const char16_t* name, int width, int height, uint64_t flags,
                                  ZGLAbstractWindow* parent) {
  const int result = ZGLWindow::CreateWindow(name, width, height, flags, parent);
  if (result == 0) {
    InstallWindowInterfaces();
  }
  return result;
}

int ZGLWindowSprite::CloseDisplay() {
  // Comes before the release of the buffers, so no queued procedure is still working on the tree
  // when its GL objects go. Both steps return at once when there is nothing to do: a queue that
  // was not started, or no window.
  StopProcedureQueue();
  ReleaseBufferDevicesBeforeClose();
  return ZGLWindow::CloseDisplay();
}

int ZGLWindowSprite::CloseWindow() {
  StopProcedureQueue();
  ReleaseBufferDevicesBeforeClose();
  return ZGLWindow::CloseWindow();
}

// The sprites usually go after the window (the sprite base is destroyed
// last): a buffer renderer's GL objects can only be released on the GL
// thread of the window's context, which is gone by then.
void ZGLWindowSprite::ReleaseBufferDevicesBeforeClose() {
  auto* context = vkl_cast<ZGLOpenGLContext>(static_cast<ZGLWindow*>(this));
  if (m_bExists.load() && context != nullptr) {
    // The call waits for the GL thread, so this stays valid for the whole release and the window
    // closes only afterwards.
    context->CallAndWait(&ZGLWindowSprite::ReleaseBufferDevicesOnGLThread, this);
  }
}

// Under the window lock, which the frames take: the paint interfaces go
// first, so no frame renders a buffer again before the window closes.
int64_t ZGLWindowSprite::ReleaseBufferDevicesOnGLThread(void* argument) {
  // Must name exactly the type that was passed in. With several base classes the ZGLWindow part
  // lies at another address than the whole object, so a void pointer made from one type must not
  // be read back as the other.
  auto* window = static_cast<ZGLWindowSprite*>(argument);
  auto* base = static_cast<ZGLWindow*>(window);
  S3DRenderDevice* device = vkl_cast<S3DRenderDevice>(base);
  base->Lock(SSystem::WAIT_INFINITE);
  base->SetPaintInterface(nullptr);
  base->SetDirectPaintInterface(nullptr);
  window->ReleaseBufferDevices(device);
  // The direct sprite is not reached by the walk through the window sprite's tree, so its buffers
  // need a call of their own.
  window->m_pDirect->ReleaseBufferDevices(device);
  base->Unlock();
  return 0;
}

int ZGLWindowSprite::ShowCursor(bool show) {
  m_bCursorVisible = show;
  return 0;
}

void ZGLWindowSprite::InstallWindowInterfaces() {
  const auto install = [this](auto setter, auto* object) {
    // The lock is let go between two setters, so a frame or an input event can run while only some
    // of the interfaces are set.
    ZGLWindow::Lock(SSystem::WAIT_INFINITE);
    (this->*setter)(object);
    ZGLWindow::Unlock();
  };
  // Four objects fill the eight places: m_paint also serves the timer, m_key also takes characters
  // and commands, and the window sprite itself stands in for the direct layer's paint and mouse.
  // The casts pick the base that each setter expects.
  install(&ZGLAbstractWindow::SetPaintInterface, static_cast<ZGLPaintInterface*>(&m_paint));
  install(&ZGLAbstractWindow::SetDirectPaintInterface, static_cast<ZGLPaintInterface*>(this));
  install(&ZGLAbstractWindow::SetTimerInterface, static_cast<ZGLTimerInterface*>(&m_paint));
  install(&ZGLAbstractWindow::SetMouseInterface, static_cast<ZGLMouseInterface*>(&m_mouse));
  install(&ZGLAbstractWindow::SetDirectMouseInterface, static_cast<ZGLMouseInterface*>(this));
  install(&ZGLAbstractWindow::SetKeyInterface, static_cast<ZGLKeyInterface*>(&m_key));
  install(&ZGLAbstractWindow::SetCharInputInterface, static_cast<ZGLCharInputInterface*>(&m_key));
  install(&ZGLAbstractWindow::SetCommandInterface, static_cast<ZGLCommandInterface*>(&m_key));
}

// --- Render monitor.

void ZGLWindowSprite::PostMonitorEvent(SSystem::SSignalEvent* event) { m_listRenderEnd.AddEvent(event); }

bool ZGLWindowSprite::IsRenderingBusy(double* milliseconds) {
  // Counts from the start of the latest pass even when that pass is over, so the value is the age
  // of a running pass only if the result is true. A pass begun at 1000 and asked about at 1016
  // gives 16.
  if (milliseconds != nullptr) {
    *milliseconds = m_swClock.GetMilliSecReal() - m_rRenderStart.load();
  }
  return m_bRendering.load();
}

// --- Direct layer.

void ZGLWindowSprite::Paint(ZGLAbstractWindow*, S3DRenderContextInterface* context) {
  if (context != nullptr) {
    ZGLSpriteWindowPaintInterface::PaintSprite(m_pDirect, context, false);
  }
}

// Prepares the direct sprite, not the window sprite, so the rendering flag and its stopwatch
// follow the main tree alone.
void ZGLWindowSprite::PrePaint(ZGLAbstractWindow*) { m_pDirect->PrepareRender(); }

void ZGLWindowSprite::PostPaint(ZGLAbstractWindow*) {}

bool ZGLWindowSprite::OnMouseMove(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  // Only a real change of position turns the cursor flag on again. If it was cleared with the
  // pointer at (40, 50), a repeated event at (40, 50) leaves it off and one at (41, 50) sets it.
  if (x != m_ptLastDirect[0] || y != m_ptLastDirect[1]) {
    m_ptLastDirect[0] = x;
    m_ptLastDirect[1] = y;
    if (!IsShowCursor()) {
      ShowCursor(true);
    }
  }
  return m_pDirect->OnMouseMove(x, y, m_mouse.MapPointerID(uint64_t(pointer)), 0);
}

void ZGLWindowSprite::OnMouseLeave(ZGLAbstractWindow*, int64_t pointer) {
  m_pDirect->OnMouseLeave(m_mouse.MapPointerID(uint64_t(pointer)), 0);
  // Released after the leave was delivered, which still needs the mapped ID. Only the low 16 bits
  // are passed: 0x20003 becomes 3.
  m_mouse.ReleasePointerID(uint32_t(uint64_t(pointer) & 0xFFFF));
}

bool ZGLWindowSprite::OnMouseWheel(ZGLAbstractWindow*, int32_t delta, int32_t x, int32_t y, int64_t pointer) {
  return m_pDirect->OnMouseWheel(delta, x, y, m_mouse.MapPointerID(uint64_t(pointer)), 0);
}

bool ZGLWindowSprite::OnButtonDown(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  // Presses reach the direct layer through the general button calls; the separate left and right
  // button handlers of the window interface just answer false.
  return m_pDirect->OnButtonDown(x, y, m_mouse.MapPointerID(uint64_t(pointer)), 0);
}

bool ZGLWindowSprite::OnButtonUp(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return m_pDirect->OnButtonUp(x, y, m_mouse.MapPointerID(uint64_t(pointer)), 0);
}

bool ZGLWindowSprite::OnButtonDoubleClick(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return m_pDirect->OnButtonDblClk(x, y, m_mouse.MapPointerID(uint64_t(pointer)), 0);
}

ZGLWindowSprite::DirectSprite& ZGLWindowSprite::GetDirectSprite() { return *m_pDirect; }

// --- Procedure queue.

void* ZGLWindowSprite::PostProcedure(SSystem::SProcedure* procedure, SSystem::SSignalEvent* completion,
                                     bool autoDelete, bool exclusive) {
  bool start = false;
  {
    std::lock_guard<std::mutex> guard(m_lockQueue);
    // Tested and set under one guard, so of several threads posting at once exactly one sees false
    // and starts the worker.
    start = !m_bQueueStarted;
    m_bQueueStarted = true;
  }
  if (start) {
    m_queue.BeginThread();
  }
  return m_queue.Post(procedure, completion, autoDelete, exclusive);
}

bool ZGLWindowSprite::CancelProcedure(void* handle) { return m_queue.Cancel(handle); }

int ZGLWindowSprite::WaitProcedureIdle(int64_t msecTimeout) { return m_queue.GetIdleEvent().Wait(msecTimeout); }

bool ZGLWindowSprite::IsProcedureQueueStarted() {
  std::lock_guard<std::mutex> guard(m_lockQueue);
  return m_bQueueStarted;
}

void ZGLWindowSprite::StopProcedureQueue() {
  {
    std::lock_guard<std::mutex> guard(m_lockQueue);
    // Of two closing calls, such as CloseWindow and later the destructor, only the first finds the
    // flag set and does the stopping. Must not be called from a queued procedure, as the worker
    // would then wait for its own end.
    if (!m_bQueueStarted) {
      return;
    }
    m_bQueueStarted = false;
  }
  m_queue.RequestStop(0);
  SSystem::SSignalEvent& noRunner = m_queue.GetNoRunnerEvent();
  if (noRunner.Wait(kStopWaitBeforeUnlock) == SSystem::WAIT_TIMEOUT) {
    // All levels are given up, since a lock held twice would still block the worker after one
    // Unlock; a depth of 2 is restored as 2. Other threads may change the tree in between, so
    // callers must not rely on what they read before this call.
    const int depth = UnlockAll();
    noRunner.Wait(SSystem::WAIT_INFINITE);
    Relock(depth);
  }
  // Ready to be started again by a later post.
  m_queue.Reset();
}

// --- Finding the window sprite.

ZGLWindowSprite* ZGLWindowSprite::FindWindowSprite(ZGLSprite* sprite, ZGLDoublePoint* point) {
  while (sprite != nullptr) {
    // Tested before point is converted, so point ends in the window sprite's own coordinates and
    // stays unchanged when sprite is the window sprite itself.
    if (ZGLWindowSprite* window = vkl_cast<ZGLWindowSprite>(sprite)) {
      return window;
    }
    if (point != nullptr) {
      sprite->TransformToParent(point);
    }
    if (ZGLSprite* parent = sprite->GetParent()) {
      sprite = parent;
      continue;
    }
    // A sprite without a parent may be the stub of a form; the search then jumps to the sprite
    // hosting that form. For anything else it ends with null, and point has been converted part of
    // the way by then.
    auto* stub = vkl_cast<ZGLBasicForm::Sprite::StubSprite>(sprite);
    sprite = stub != nullptr ? HostOfStub(stub, point) : nullptr;
  }
  return nullptr;
}

// --- Direct sprite.

void ZGLWindowSprite::DirectSprite::PostUpdateRect(const ZGLRect* rect) {
  ZGLSprite::PostUpdateRect(rect);
  // Calls the window base directly, not the window sprite's PostUpdateRect, so the main tree gets
  // no update request for a change in the direct layer.
  m_pWindow->ZGLWindow::PostUpdate(nullptr);
}

bool ZGLWindowSprite::DirectSprite::BubbleCommand(const char16_t* command, uint64_t param, uint64_t code,
                                                  int priority, bool overwritable) {
  if (ZGLSpriteKeyListener* listener = m_pWindow->GetKeyInterfaceObject().GetListener()) {
    // Uses the same listener as the main tree, but passes the direct sprite as the sender.
    return listener->OnCommand(this, command, param, code, priority, overwritable);
  }
  return ZGLSprite::BubbleCommand(command, param, code, priority, overwritable);
}

}  // namespace ZorvikGL
