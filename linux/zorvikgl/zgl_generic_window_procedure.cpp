// The generic window's messages on its UI thread: frame ticks and presents,
// the marshalled procedures, and mouse, touch, key, character, composition,
// focus, size, activation and close notices turned into calls of the
// callback interfaces, each under the window lock.
#include <algorithm>
#include <cmath>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"

#include "linux/zorvikgl/zgl_menu_view.h"
#include "linux/zorvikgl/zgl_window_menu.h"

namespace ZorvikGL {
namespace {

// OnKeyDown flips m_bTraceFPS on this key, but only when both its value and its modifiers are
// zero.
constexpr uint32_t kGenericWindowKeyF12 = 123;
// The signature of pointer messages made from touch or pen contacts.
constexpr uint64_t kGenericWindowTouchSignature = 0xFF515700;
constexpr uint32_t kGenericWindowTimerPeriod = 16;

// The cast through int16_t keeps the sign: a low word of 0xFFFB comes back as -5, so a pointer
// left of or above the client area keeps its negative coordinate.
int32_t GenericWindowLowWord(int64_t value) { return int16_t(value & 0xFFFF); }
int32_t GenericWindowHighWord(int64_t value) { return int16_t((value >> 16) & 0xFFFF); }

}  // namespace

// The message's extra value is parked in m_nMessageExtra because WindowProcedure takes only four
// message parameters; WindowProcedure puts it back into the record it builds. It has to be stored
// before that call, since OnMouseMessage recognises touch copies by it. When PreviewMessage
// answers true, the message goes straight to the default procedure and none of the handlers here
// see it.
int64_t ZGLGenericWindow::StaticProcedure(void* user, const ZPlatform::WindowMessage& message) {
  auto* window = static_cast<ZGLGenericWindow*>(user);
  if (window->PreviewMessage(message)) {
    return ZPlatform::DefaultWindowProcedure(message);
  }
  window->m_nMessageExtra = message.extra;
  return window->WindowProcedure(message.window, message.message, message.wParam, message.lParam);
}

bool ZGLGenericWindow::PreviewMessage(const ZPlatform::WindowMessage&) { return false; }

// The queued procedures run even when there is no producer or BeginRender fails with a nonzero
// result; they then run outside a render. EndRender is called only to match a BeginRender that
// returned 0. The early return keeps an empty queue from opening a render for nothing, and the
// window lock is held from before BeginRender until after EndRender.
void ZGLGenericWindow::RunRenderProcedures() {
  if (!HasDelayedProcedures()) {
    return;
  }
  WindowLock lock(*this);
  const bool rendering = m_pProducer != nullptr && m_pProducer->BeginRender(this) == 0;
  m_queueDelayed.ExecuteQueued();
  if (rendering) {
    m_pProducer->EndRender(this);
  }
}

// The two marshalling messages are members rather than constants, so they cannot be case labels
// and are compared before the switch. Mouse messages leave by their range next, and the menu bar
// gets its chance at keys before the switch hands them to the key interface. Where a handler
// reports that it took nothing, the rebuilt record goes to the default procedure.
int64_t ZGLGenericWindow::WindowProcedure(ZPlatform::NativeWindow* handle, uint32_t message, uint64_t wParam,
                                          int64_t lParam) {
  const ZPlatform::WindowMessage record{handle, message, wParam, lParam, m_nMessageExtra, 0, 0, 0};
  if (message == m_msgUIProcedure) {
    // lParam carries a pointer to the procedure to run; zero means there is none, and the message
    // is simply consumed.
    if (lParam != 0) {
      RunPosted(reinterpret_cast<SSystem::SProcedure*>(lParam));
    }
    return 0;
  }
  if (message == m_msgRenderProcedure) {
    RunRenderProcedures();
    return 0;
  }
  if (message >= ZPlatform::kMsgMouseFirst && message <= ZPlatform::kMsgMouseLast) {
    return OnMouseMessage(record);
  }
  // A key the menu bar takes never reaches OnKeyDown or OnKeyUp. A system key it leaves has no
  // case below and ends in the default procedure.
  if ((message == ZPlatform::kMsgKeyDown || message == ZPlatform::kMsgKeyUp || message == ZPlatform::kMsgSysKeyDown) &&
      m_pMenuBar != nullptr && m_pMenuBar->OnOwnerKey(message, uint32_t(wParam))) {
    return 0;
  }
  switch (message) {
    case kMenuCommandMessage:
      OnMenuCommand(uint32_t(wParam));
      return 0;
    case ZPlatform::kMsgCreate:
      m_bActive.store(false);
      ZPlatform::SetNativeWindowTimer(handle, kGenericWindowTimerPeriod);
      return 0;
    case ZPlatform::kMsgTimer:
      // The timer stands in for the frame loop's ticks when that does not
      // run (nested pumps) or starts no frames (slow paints).
      if (m_swTick.GetMilliSecReal() >= FramePeriod()) {
        OnFrameTimer();
      }
      return 0;
    case ZPlatform::kMsgPaint:
      OnPaint();
      return 0;
    case ZPlatform::kMsgSetFocus:
      OnSetFocus();
      return 0;
    case ZPlatform::kMsgKillFocus:
      OnKillFocus();
      return 0;
    case ZPlatform::kMsgKeyDown:
      return OnKeyDown(uint32_t(wParam), 0, lParam) ? 0 : ZPlatform::DefaultWindowProcedure(record);
    case ZPlatform::kMsgKeyUp:
      return OnKeyUp(uint32_t(wParam), 0, lParam) ? 0 : ZPlatform::DefaultWindowProcedure(record);
    case ZPlatform::kMsgChar:
      return OnChar(char16_t(wParam)) ? 0 : ZPlatform::DefaultWindowProcedure(record);
    case ZPlatform::kMsgCompositionStart:
      OnIMEStartComposition();
      return 0;
    case ZPlatform::kMsgCompositionEnd:
      OnIMEEndComposition();
      return 0;
    case ZPlatform::kMsgComposition:
      OnCompositionMessage(reinterpret_cast<const ZPlatform::CompositionText*>(lParam));
      return 0;
    case ZPlatform::kMsgTouch:
      OnTouch(reinterpret_cast<const ZPlatform::TouchBatch*>(lParam));
      return 0;
    case ZPlatform::kMsgMouseLeave:
      OnMouseLeave();
      return 0;
    case ZPlatform::kMsgDestroy:
      OnDestroy();
      return 0;
    // The order matters to a thread waiting on m_evQuit: the window is unregistered and m_bExists
    // is already false by the time the signal lets it go on.
    case ZPlatform::kMsgFinalDestroy:
      UnregisterWindow();
      m_bExists.store(false);
      m_evQuit.SetSignal();
      return 0;
    // A move runs the layout again, so a window docked to its parent is placed anew and its own
    // docked children follow it.
    case ZPlatform::kMsgMove:
      ApplyWindowLayout();
      if (m_pProducer != nullptr) {
        m_pProducer->OnWindowMoved(this);
      }
      return 0;
    case ZPlatform::kMsgSize:
      OnSize(GenericWindowLowWord(lParam), GenericWindowHighWord(lParam));
      return 0;
    case ZPlatform::kMsgActivate:
      OnActivate(wParam != 0, lParam);
      return 0;
    case ZPlatform::kMsgClose:
      OnClose();
      return 0;
    default:
      return ZPlatform::DefaultWindowProcedure(record);
  }
}

// The window lock covers only the removal from the parent's children and is released before full
// screen is left. LeaveFullScreen still needs the producer, which is therefore told of the
// destruction last. Clearing m_bRestoreOnActivate drops a pending return to full screen.
void ZGLGenericWindow::OnDestroy() {
  delete m_pMenuBar;  // a part of the window, gone with it
  m_pMenuBar = nullptr;
  {
    WindowLock lock(*this);
    if (auto* parent = vkl_cast<ZGLGenericWindow>(m_refParent.Get())) {
      parent->RemoveChild(this);
    }
  }
  // The desktop gets its display mode back with the window.
  LeaveFullScreen();
  m_bRestoreOnActivate = false;
  if (m_pProducer != nullptr) {
    m_pProducer->OnWindowDestroyed(this);
  }
}

// Turns one message into one call of the given interface and hands back its answer. OnMouseMessage
// uses it for both interfaces, first with client and then with display coordinates. A null
// interface or a message without a case counts as not handled, which lets the next receiver try.
bool ZGLGenericWindow::DispatchMouseMessage(ZGLMouseInterface* mouse, uint32_t message, uint64_t wParam, int32_t x,
                                            int32_t y) {
  if (mouse == nullptr) {
    return false;
  }
  switch (message) {
    case ZPlatform::kMsgMouseMove:
      return mouse->OnMouseMove(this, x, y, 0);
    case ZPlatform::kMsgLButtonDown:
      return mouse->OnButtonDown(this, x, y, ZGL_POINTER_LEFT);
    case ZPlatform::kMsgLButtonUp:
      return mouse->OnButtonUp(this, x, y, ZGL_POINTER_LEFT);
    case ZPlatform::kMsgLButtonDoubleClick:
      return mouse->OnButtonDoubleClick(this, x, y, ZGL_POINTER_LEFT);
    case ZPlatform::kMsgRButtonDown:
      return mouse->OnButtonDown(this, x, y, ZGL_POINTER_RIGHT);
    case ZPlatform::kMsgRButtonUp:
      return mouse->OnButtonUp(this, x, y, ZGL_POINTER_RIGHT);
    case ZPlatform::kMsgRButtonDoubleClick:
      return mouse->OnButtonDoubleClick(this, x, y, ZGL_POINTER_RIGHT);
    case ZPlatform::kMsgMButtonDown:
      return mouse->OnButtonDown(this, x, y, ZGL_POINTER_MIDDLE);
    case ZPlatform::kMsgMButtonUp:
      return mouse->OnButtonUp(this, x, y, ZGL_POINTER_MIDDLE);
    case ZPlatform::kMsgMButtonDoubleClick:
      return mouse->OnButtonDoubleClick(this, x, y, ZGL_POINTER_MIDDLE);
    // The high word is signed, so 0xFF88 is -120 and becomes -256. The multiplication comes before
    // the division to keep partial notches: 60 gives 128, and 50 gives 12800 / 120 = 106.
    case ZPlatform::kMsgMouseWheel:
      // One notch (120) reaches the interface as 256, truncated toward zero.
      return mouse->OnMouseWheel(this, GenericWindowHighWord(int64_t(wParam)) * 256 / 120, x, y, 0);
    default:
      return false;
  }
}

// The direct interface is asked first, with client coordinates; only if it declines is the point
// converted and offered to m_pMouse. The lock is held across both calls and released before the
// default procedure runs.
int64_t ZGLGenericWindow::OnMouseMessage(const ZPlatform::WindowMessage& message) {
  // Pointer events made from touch arrive as touch; their copies are
  // swallowed.
  if ((message.extra & kGenericWindowTouchSignature) == kGenericWindowTouchSignature) {
    return 0;
  }
  int32_t x = GenericWindowLowWord(message.lParam);
  int32_t y = GenericWindowHighWord(message.lParam);
  // Wheel messages carry screen coordinates, unlike the other mouse messages, so they are brought
  // into the client area before either interface sees them.
  if (message.message == ZPlatform::kMsgMouseWheel) {
    ZPlatform::NativeScreenToClient(message.window, x, y);
  }
  bool handled = false;
  {
    WindowLock lock(*this);
    handled = DispatchMouseMessage(m_pDirectMouse, message.message, message.wParam, x, y);
    if (!handled) {
      // The conversion overwrites x and y, so it must not happen before the direct interface has
      // had the client point.
      ClientToDisplayPoint(x, y);
      handled = DispatchMouseMessage(m_pMouse, message.message, message.wParam, x, y);
    }
  }
  return handled ? 0 : ZPlatform::DefaultWindowProcedure(message);
}

// Without a producer, client and display coordinates are the same and the point stays as it is.
// Otherwise the result is narrowed to float before rounding, which absorbs tiny double errors:
// 10.49999999 becomes 10.5f and rounds to 11. Halves go away from zero, so -0.5 becomes -1.
void ZGLGenericWindow::ClientToDisplayPoint(int32_t& x, int32_t& y) {
  if (m_pProducer == nullptr) {
    return;
  }
  double point[2] = {double(x), double(y)};
  m_pProducer->ClientToDisplay(point);
  x = int32_t(std::lround(float(point[0])));
  y = int32_t(std::lround(float(point[1])));
}

// Both interfaces are told, without regard to any answer: either of them may have been following
// the pointer.
void ZGLGenericWindow::OnMouseLeave() {
  WindowLock lock(*this);
  if (m_pDirectMouse != nullptr) {
    m_pDirectMouse->OnMouseLeave(this, 0);
  }
  if (m_pMouse != nullptr) {
    m_pMouse->OnMouseLeave(this, 0);
  }
}

// One batch of touch changes. Entry 0 of the table is the primary contact;
// an ended contact's entry holds a copy of entry 0, and a table whose
// entries all equal entry 0 is emptied, so the next secondary contact gets
// slot 1 again.
void ZGLGenericWindow::OnTouch(const ZPlatform::TouchBatch* batch) {
  WindowLock lock(*this);
  // A null batch forgets all contacts without sending any up or leave calls for them.
  if (batch == nullptr) {
    m_touchIds.clear();
    return;
  }
  // The primary contact's id goes into entry 0 before any point is handled, whatever its place in
  // the batch, because TouchSlot fills gaps with entry 0 and OnTouchInput marks ended contacts
  // with it.
  for (size_t i = 0; i < batch->count; ++i) {
    if ((batch->points[i].flags & ZPlatform::TouchPoint::kPrimary) != 0) {
      if (m_touchIds.empty()) {
        m_touchIds.push_back(0);
      }
      m_touchIds[0] = batch->points[i].id;
      break;
    }
  }
  for (size_t i = 0; i < batch->count; ++i) {
    OnTouchInput(batch->points[i]);
  }
  // With entries {5, 7}, the end of contact 7 leaves {5, 5}, and the table is emptied. With {5, 7,
  // 9} it leaves {5, 5, 9}, and contact 9 keeps slot 2. An empty table passes the test too,
  // without the lambda being called.
  if (std::all_of(m_touchIds.begin(), m_touchIds.end(), [this](uint32_t id) { return id == m_touchIds[0]; })) {
    m_touchIds.clear();
  }
}

// Finds the contact's slot or gives it a new one. The search runs from the front, so the copies of
// entry 0 left by ended contacts are never mistaken for a live secondary one. A new secondary
// contact is added at the end and at slot 1 or higher: on an empty table id 7 yields {0, 7} and
// slot 1. On {5, 5, 9} a new id 11 gets slot 3, as ended slots are not reused before the table is
// emptied.
size_t ZGLGenericWindow::TouchSlot(const ZPlatform::TouchPoint& point) {
  for (size_t i = 0; i < m_touchIds.size(); ++i) {
    if (m_touchIds[i] == point.id) {
      return i;
    }
  }
  const size_t slot = (point.flags & ZPlatform::TouchPoint::kPrimary) != 0 ? 0 : std::max<size_t>(1, m_touchIds.size());
  if (m_touchIds.size() <= slot) {
    m_touchIds.resize(slot + 1, m_touchIds.empty() ? 0 : m_touchIds[0]);
  }
  m_touchIds[slot] = point.id;
  return slot;
}

// Must run under the window lock, which OnTouch holds for the whole batch. The point arrives in
// hundredths, and adding 50 before the division rounds it: 1249 gives 12 and 1250 gives 13. Both
// the client and the display position are worked out up front, since the two interfaces need
// different ones.
void ZGLGenericWindow::OnTouchInput(const ZPlatform::TouchPoint& point) {
  int32_t x = (point.x + 50) / 100;
  int32_t y = (point.y + 50) / 100;
  ZPlatform::NativeScreenToClient(m_hWindow.load(), x, y);
  int32_t dx = x, dy = y;
  ClientToDisplayPoint(dx, dy);
  const size_t slot = TouchSlot(point);
  // The slot, not the system's contact id, tells the fingers apart for the interfaces: the primary
  // contact is ZGL_POINTER_TOUCH itself and the next one is that plus 1. The mask keeps the slot
  // within 16 bits.
  const int64_t pointer = ZGL_POINTER_TOUCH + int64_t(slot & 0xFFFF);
  // The direct interface gets the client position; m_pMouse gets the display position, and only
  // when the direct one is absent or declines.
  auto both = [&](bool (ZGLMouseInterface::*operation)(ZGLAbstractWindow*, int32_t, int32_t, int64_t)) {
    if (m_pDirectMouse != nullptr && (m_pDirectMouse->*operation)(this, x, y, pointer)) {
      return;
    }
    if (m_pMouse != nullptr) {
      (m_pMouse->*operation)(this, dx, dy, pointer);
    }
  };
  // The flags are tested one by one rather than as alternatives, so a point that carries several
  // is reported in the order down, move, up.
  if ((point.flags & ZPlatform::TouchPoint::kDown) != 0) {
    both(&ZGLMouseInterface::OnButtonDown);
  }
  if ((point.flags & ZPlatform::TouchPoint::kMove) != 0) {
    both(&ZGLMouseInterface::OnMouseMove);
  }
  if ((point.flags & ZPlatform::TouchPoint::kUp) != 0) {
    both(&ZGLMouseInterface::OnButtonUp);
    // A lifted contact has no position any more, so unlike the button calls the leave call goes to
    // both interfaces, whoever took the up.
    if (m_pDirectMouse != nullptr) {
      m_pDirectMouse->OnMouseLeave(this, pointer);
    }
    if (m_pMouse != nullptr) {
      m_pMouse->OnMouseLeave(this, pointer);
    }
    // Copying entry 0 marks the slot as ended without shifting the others, whose slot numbers are
    // part of their pointer values.
    m_touchIds[slot] = m_touchIds[0];
  }
}

int64_t ZGLGenericWindow::GetModifierFlags() { return ZPlatform::CurrentKeyModifiers(); }

// The plain F12 key toggles the frame rate trace and counts as handled even if the interface
// declines it.
bool ZGLGenericWindow::OnKeyDown(uint32_t key, uint32_t value, int64_t modifiers) {
  bool handled = false;
  if (key == kGenericWindowKeyF12 && value == 0 && modifiers == 0) {
    m_bTraceFPS.store(!m_bTraceFPS.load());
    handled = true;
  }
  WindowLock lock(*this);
  if (m_pKey != nullptr) {
    // The call stands to the left of the || so that the interface hears of the key even when
    // handled is already true.
    handled = m_pKey->OnKeyDown(this, key, value, modifiers) || handled;
  }
  return handled;
}

bool ZGLGenericWindow::OnKeyUp(uint32_t key, uint32_t value, int64_t modifiers) {
  WindowLock lock(*this);
  return m_pKey != nullptr && m_pKey->OnKeyUp(this, key, value, modifiers);
}

void ZGLGenericWindow::OnSetFocus() {
  WindowLock lock(*this);
  if (m_pKey != nullptr) {
    m_pKey->OnSetFocus(this);
  }
}

void ZGLGenericWindow::OnKillFocus() {
  WindowLock lock(*this);
  if (m_pKey != nullptr) {
    m_pKey->OnKillFocus(this);
  }
}

// Takes one UTF-16 unit, so a character outside the basic plane arrives as two calls.
bool ZGLGenericWindow::OnChar(char16_t unit) {
  WindowLock lock(*this);
  return m_pCharInput != nullptr && m_pCharInput->OnChar(this, unit);
}

// The interface may place the input method's window: a position or the
// corner of a rectangle, in display coordinates. Fonts are the input
// method's own here.
bool ZGLGenericWindow::OnIMEStartComposition() {
  WindowLock lock(*this);
  ZGLCompositionForm form{};
  if (m_pCharInput == nullptr || !m_pCharInput->OnStartComposition(this, &form)) {
    return false;
  }
  double point[2] = {0, 0};
  // A rectangle wins over a position when both flags are set. With neither, the native spot is
  // left as it is.
  if ((form.flags & ZGL_COMPOSITION_RECT) != 0) {
    point[0] = form.rect[0];
    point[1] = form.rect[1];
  } else if ((form.flags & ZGL_COMPOSITION_POSITION) != 0) {
    point[0] = form.x;
    point[1] = form.y;
  } else {
    return false;
  }
  // The interface speaks in display coordinates but the native call wants client ones; without a
  // producer the two are equal.
  if (m_pProducer != nullptr) {
    m_pProducer->DisplayToClient(point);
  }
  ZPlatform::SetNativeCompositionSpot(m_hWindow.load(), int32_t(std::lround(float(point[0]))),
                                      int32_t(std::lround(float(point[1]))));
  return false;
}

bool ZGLGenericWindow::OnIMEEndComposition() {
  WindowLock lock(*this);
  if (m_pCharInput != nullptr) {
    m_pCharInput->OnEndComposition(this);
  }
  return false;
}

// True only for a finished result that the interface took. For text still being composed the
// answer is false even if the interface used it, and the caller then stops because there is no
// result to pass on.
bool ZGLGenericWindow::OnIMEComposition(uint64_t wParam, int64_t lParam) {
  (void)wParam;
  const auto* text = reinterpret_cast<const ZPlatform::CompositionText*>(lParam);
  if (text == nullptr) {
    return false;
  }
  WindowLock lock(*this);
  if (m_pCharInput == nullptr) {
    return false;
  }
  const ZGLCompositionRecord record{text->result ? 1 : 0, text->text, int64_t(text->length)};
  return m_pCharInput->OnComposition(this, &record) && text->result;
}

// A result the interface leaves goes on as characters, one unit at a time.
void ZGLGenericWindow::OnCompositionMessage(const ZPlatform::CompositionText* text) {
  if (OnIMEComposition(0, reinterpret_cast<int64_t>(text)) || text == nullptr || !text->result) {
    return;
  }
  for (size_t i = 0; i < text->length; ++i) {
    OnChar(text->text[i]);
  }
}

// Closing only sends the command; the window is not destroyed here, and the message does not go on
// to the default procedure. Without a command interface the close request therefore has no effect.
void ZGLGenericWindow::OnClose() {
  WindowLock lock(*this);
  if (m_pCommand != nullptr) {
    m_pCommand->OnCommand(this, u"ID_APP_EXIT", 0, 0, 0);
  }
}

// The client size is always taken over, but the display size follows it only while
// m_bDisplayCreated is false. Resized from 800x600 to 1024x768, a plain window reports both a
// client and a display change to the producer, a window with a created display only the first. The
// command goes out last, when the fields and the producer already have the new size, and only that
// call is under the lock.
void ZGLGenericWindow::OnSize(int32_t width, int32_t height) {
  m_sizeClient[0] = width;
  m_sizeClient[1] = height;
  if (m_pMenuBar != nullptr) {
    m_pMenuBar->OnOwnerSized();
  }
  if (m_pProducer != nullptr) {
    m_pProducer->OnClientSizeChanged(this, width, height);
  }
  if (!m_bDisplayCreated && (m_sizeDisplay[0] != width || m_sizeDisplay[1] != height)) {
    m_sizeDisplay[0] = width;
    m_sizeDisplay[1] = height;
    if (m_pProducer != nullptr) {
      m_pProducer->OnDisplaySizeChanged(this, width, height);
    }
  }
  ZPlatform::InvalidateNativeWindow(m_hWindow.load());
  WindowLock lock(*this);
  if (m_pCommand != nullptr) {
    m_pCommand->OnCommand(this, u"ID_WINDOW_SIZE_CHANGED", uint32_t(width), uint32_t(height), 0);
  }
}

// Activation passing to another window of this program changes nothing; a
// window that is not marked active does not become inactive.
void ZGLGenericWindow::OnActivate(bool active, int64_t taker) {
  if (m_bDestroying) {
    return;
  }
  if (!active && (taker != 0 || !m_bActive.load())) {
    return;
  }
  // A repeated activation is dropped, so ID_WINDOW_ACTIVE is sent once for each real change.
  if (active && m_bActive.load()) {
    return;
  }
  // Stored before the native calls below, so that a notice with the same state arriving while they
  // run is dropped by the tests above.
  m_bActive.store(active);
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (!active && m_bFullScreen) {
    // Another program takes the screen: give it back (the desktop's mode
    // too) and wait minimised until the window is active again.
    m_bRestoreOnActivate = true;
    // Leaving full screen applies the windowed styles, which can map the window, so the window is
    // iconified only afterwards. m_nLevel is untouched.
    LeaveFullScreen();
    ZPlatform::IconifyNativeWindow(handle);
  } else if (active && m_bRestoreOnActivate) {
    // The window is shown before EnterFullScreen, which reads its client rectangle to choose the
    // monitor and to know what to restore later.
    m_bRestoreOnActivate = false;
    ZPlatform::ShowNativeWindow(handle, true);
    EnterFullScreen();
  }
  WindowLock lock(*this);
  if (m_pCommand != nullptr) {
    m_pCommand->OnCommand(this, active ? u"ID_WINDOW_ACTIVE" : u"ID_WINDOW_INACTIVE", 0, 0, 0);
  }
}

bool ZGLGenericWindow::IsWindowActive() { return m_bActive.load() && m_bExists.load(); }

// Without an existing window there is nothing to set; the caller's change then stays in the fields
// that ApplyCursor reads.
int ZGLGenericWindow::ApplyCursorOnUIThread() {
  if (m_bExists.load()) {
    CallMethodOnUIThread(
        [](ZGLGenericWindow* window, void*) {
          window->ApplyCursor();
          return 0;
        },
        nullptr);
  }
  return 0;
}

// Visibility is kept apart from the name, so showing the cursor again brings back the shape
// SetCursor chose last.
int ZGLGenericWindow::ShowCursor(bool show) {
  m_bCursorVisible = show;
  return ApplyCursorOnUIThread();
}

bool ZGLGenericWindow::IsShowCursor() { return m_bCursorVisible; }

// A null name asks for the arrow. Asking for the current name again returns early and spares the
// trip to the UI thread.
int ZGLGenericWindow::SetCursor(const char16_t* name) {
  const SSystem::SString wanted(name != nullptr ? name : u"IDC_ARROW");
  if (wanted == m_strCursor) {
    return 0;
  }
  m_strCursor = wanted;
  return ApplyCursorOnUIThread();
}

// A null name passed to the native call stands for a hidden cursor, while a name that was never
// set falls back to the arrow.
void ZGLGenericWindow::ApplyCursor() {
  const char* name = m_strCursor.IsEmpty() ? "IDC_ARROW" : m_strCursor.GetMultiByte();
  ZPlatform::SetNativeWindowCursor(m_hWindow.load(), m_bCursorVisible ? name : nullptr);
}

}  // namespace ZorvikGL
