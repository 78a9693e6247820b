// The engine's abstract window: defaults, the interface setters, the window
// lock over the engine-wide mutex and the engine-wide window list.
#include "common/zorvikgl/window/zgl_abstract_window.h"

#include "common/system/s_critical_section.h"
#include "common/system/s_sharable_mutex.h"

namespace ZorvikGL {

// Supplies the behaviour a window has before a platform implementation overrides it, and keeps two
// kinds of shared state under two different locks. The chain of windows starts at a static head,
// runs through each window's own link and changes only inside the critical section. The interface
// pointers change inside the window lock, which the setters take through the virtual Lock and
// Unlock, so an implementation that overrides these also decides what guards its interfaces. The
// remaining operations ignore their arguments and report a fixed result, apart from a few that
// forward to another virtual method.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAbstractWindow, "ZorvikGL::ZGLAbstractWindow", SSystem::SObject)

ZGLAbstractWindow* ZGLAbstractWindow::m_pFirstWindow = nullptr;

// A destroyed window must not stay reachable from the list; if it was never registered or has
// already been unlinked, the call changes nothing.
ZGLAbstractWindow::~ZGLAbstractWindow() { UnregisterWindow(); }

void ZGLAbstractWindow::RegisterWindow() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // A non-null link proves that the window is listed with another behind it. The last window has a
  // null link just like an unlisted one, so the walk below must look for it. With A and B listed,
  // A returns here and B is found by the walk.
  if (m_pNextWindow != nullptr) {
    return;
  }
  // link points at the pointer to be changed, first the head and then each window's link, so an
  // empty list needs no case of its own. The walk ends on the null pointer that receives the new
  // window, which keeps the order of registration and leaves the first window at the head.
  ZGLAbstractWindow** link = &m_pFirstWindow;
  for (; *link != nullptr; link = &(*link)->m_pNextWindow) {
    if (*link == this) {
      return;
    }
  }
  *link = this;
}

void ZGLAbstractWindow::UnregisterWindow() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // Walking over the links lets the head be removed in the same way as a window further on: the
  // pointer that led to this window takes over its successor.
  for (ZGLAbstractWindow** link = &m_pFirstWindow; *link != nullptr; link = &(*link)->m_pNextWindow) {
    if (*link == this) {
      *link = m_pNextWindow;
      // RegisterWindow takes a non-null link as proof of membership, so a stale one would keep
      // this window from being registered again.
      m_pNextWindow = nullptr;
      return;
    }
  }
}

int ZGLAbstractWindow::CreateDisplay(const char16_t*, int, int, int, int, int) { return 1; }
int ZGLAbstractWindow::CloseDisplay() { return 1; }
uint64_t ZGLAbstractWindow::GetOptionalFlags() { return 0; }
uint64_t ZGLAbstractWindow::SetOptionalFlags(uint64_t) { return 0; }
int ZGLAbstractWindow::ChangeCooperationLevel(int) { return 1; }
int ZGLAbstractWindow::GetCooperationLevel() { return 0; }
int ZGLAbstractWindow::ChangeDisplaySize(int, int, int, int) { return 1; }
int ZGLAbstractWindow::GetDisplaySize(int32_t*) { return 1; }
int ZGLAbstractWindow::EnableChangePhysicalMode(bool) { return 1; }
int ZGLAbstractWindow::EnableZBuffer(bool) { return 1; }
int ZGLAbstractWindow::SetStereoDisplayMode(const char16_t*, uint64_t) { return 1; }
bool ZGLAbstractWindow::IsSupportedStereoDisplayMode(const char16_t*) { return false; }
int ZGLAbstractWindow::InitWindowPosition(int, int, const int32_t*) { return 1; }
int ZGLAbstractWindow::GetNormalWindowPosition(int32_t*, int32_t*) { return 1; }
int ZGLAbstractWindow::GetInternalDisplayPosition(int32_t*, int32_t*) { return 1; }
int ZGLAbstractWindow::SetExteriorBackgroundFrame(int, uint32_t, ZGLImage*, ZGLImage*, ZGLImage*, ZGLImage*,
                                                  ZGLImage*) {
  return 1;
}
int ZGLAbstractWindow::CreateWindow(const char16_t*, int, int, uint64_t, ZGLAbstractWindow*) { return 1; }
int ZGLAbstractWindow::CloseWindow() { return 1; }
int ZGLAbstractWindow::SetWindowLayout(uint64_t, int, int) { return 1; }
// Passes on zeros for depth and frequency; the call is virtual, so an implementation that
// overrides only ChangeDisplaySize gets this method with it.
int ZGLAbstractWindow::ChangeWindowSize(int width, int height) { return ChangeDisplaySize(width, height, 0, 0); }

int ZGLAbstractWindow::GetWindowClientRect(int32_t rect[4]) {
  // Takes the display rectangle, which the caller did not ask for. With the default
  // GetInternalDisplayPosition, rect stays unwritten and the status is 1.
  int32_t scratch[4] = {0, 0, 0, 0};
  return GetInternalDisplayPosition(rect, scratch);
}

// Client and screen coordinates coincide here, so the caller gets its own array back, not a copy.
double* ZGLAbstractWindow::ScreenPositionFromClient(double point[2]) { return point; }
double* ZGLAbstractWindow::ClientPositionFromScreen(double point[2]) { return point; }
int ZGLAbstractWindow::PostUpdate(const int32_t*) { return 1; }
int ZGLAbstractWindow::UpdateWindow(ZGLUpdateParameter*) { return 1; }
int ZGLAbstractWindow::ProcessUserInput(int64_t) { return 1; }
int ZGLAbstractWindow::PostRenderingThread(SSystem::SProcedure*, int) { return 1; }
int ZGLAbstractWindow::PostUIThread(SSystem::SProcedure*) { return 1; }
bool ZGLAbstractWindow::IsWindowActive() { return false; }
int ZGLAbstractWindow::SetWindowCaption(const char16_t*) { return 1; }
int ZGLAbstractWindow::ShowCursor(bool) { return 1; }
bool ZGLAbstractWindow::IsShowCursor() { return false; }
int ZGLAbstractWindow::SetCursor(const char16_t*) { return 1; }
int ZGLAbstractWindow::MoveCursorPosition(int, int, int64_t) { return 1; }
int ZGLAbstractWindow::GetCursorPosition(int32_t*, int64_t) { return 1; }
int ZGLAbstractWindow::GetMonitorFrequency() { return 0; }
int ZGLAbstractWindow::AttachMenu(ZGLWindowMenu*) { return 1; }

template <class Interface>
Interface* ZGLAbstractWindow::SwapInterface(Interface*& slot, Interface* replacement) {
  // Callbacks run under this lock, so the swap waits for one in progress on another thread. Once
  // the setter returns, the replaced interface is no longer in the slot, and its owner can decide
  // what becomes of it.
  Lock(SSystem::WAIT_INFINITE);
  Interface* previous = slot;
  slot = replacement;
  Unlock();
  return previous;
}

ZGLPaintInterface* ZGLAbstractWindow::SetPaintInterface(ZGLPaintInterface* paint) {
  return SwapInterface(m_pPaint, paint);
}
ZGLPaintInterface* ZGLAbstractWindow::SetDirectPaintInterface(ZGLPaintInterface* paint) {
  return SwapInterface(m_pDirectPaint, paint);
}
ZGLTimerInterface* ZGLAbstractWindow::SetTimerInterface(ZGLTimerInterface* timer) {
  return SwapInterface(m_pTimer, timer);
}
ZGLMouseInterface* ZGLAbstractWindow::SetMouseInterface(ZGLMouseInterface* mouse) {
  return SwapInterface(m_pMouse, mouse);
}
ZGLMouseInterface* ZGLAbstractWindow::SetDirectMouseInterface(ZGLMouseInterface* mouse) {
  return SwapInterface(m_pDirectMouse, mouse);
}
ZGLKeyInterface* ZGLAbstractWindow::SetKeyInterface(ZGLKeyInterface* key) { return SwapInterface(m_pKey, key); }
ZGLCharInputInterface* ZGLAbstractWindow::SetCharInputInterface(ZGLCharInputInterface* input) {
  return SwapInterface(m_pCharInput, input);
}
ZGLCommandInterface* ZGLAbstractWindow::SetCommandInterface(ZGLCommandInterface* command) {
  return SwapInterface(m_pCommand, command);
}

// Without the engine mutex nothing is locked and the result is 1, so a caller must not take the
// return itself as proof of holding the lock.
int ZGLAbstractWindow::Lock(int64_t timeout) {
  SSystem::SSharableMutex* mutex = SSystem::g_mutexGlobal;
  return mutex != nullptr ? mutex->Lock(timeout) : 1;
}

// Drops the caller's position and goes through the virtual Lock, so both forms take the same lock.
int ZGLAbstractWindow::Lock(const char*, int, int64_t timeout) { return Lock(timeout); }

int ZGLAbstractWindow::Unlock() {
  SSystem::SSharableMutex* mutex = SSystem::g_mutexGlobal;
  return mutex != nullptr ? mutex->Release() : 1;
}

// The count is meant to be handed to Relock: a thread holding three levels gets 3 and later
// restores three. Without a mutex it is 0, the same as for a caller holding none.
int ZGLAbstractWindow::UnlockAll() {
  SSystem::SSharableMutex* mutex = SSystem::g_mutexGlobal;
  return mutex != nullptr ? mutex->UnlockAll() : 0;
}

int ZGLAbstractWindow::Relock(int depth) {
  SSystem::SSharableMutex* mutex = SSystem::g_mutexGlobal;
  return mutex != nullptr ? mutex->RestoreLocks(depth) : 1;
}

int ZGLAbstractWindow::GetLockCount() {
  SSystem::SSharableMutex* mutex = SSystem::g_mutexGlobal;
  return mutex != nullptr ? mutex->GetLockCount() : 0;
}

}  // namespace ZorvikGL
