// ZorvikGL::ZGLSpriteMouseListener and ZGLSpriteMouseStateListener.
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"

#include <mutex>

namespace ZorvikGL {

namespace {
// Routes a sprite's button events to a separate overridable handler for each button, and in the
// derived state listener also records where each pointer is and which buttons it holds down. The
// general button entries go through DispatchButton, which picks the handler from the button field
// of the flags word; the base handlers do nothing and answer false. The state listener updates its
// record first and then calls the base entry, so per-button overrides still run. Its pointer table
// is shared between threads, and m_lock is held for each access but released before handlers are
// called.
constexpr uint64_t kButtonField = 0xFF0000;
// These are whole values of the field, not bits to combine: 0x30000 matches no button. The left
// button is the value 0, so a word with an empty button field reads as left.
constexpr uint64_t kRightButton = 0x10000;
constexpr uint64_t kMiddleButton = 0x20000;
}  // namespace

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMouseListener, "ZorvikGL::ZGLSpriteMouseListener", ZGLObject,
                        zglNewSpriteMouseListener)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMouseStateListener, "ZorvikGL::ZGLSpriteMouseStateListener",
                        ZGLSpriteMouseListener, zglNewSpriteMouseStateListener)

bool ZGLSpriteMouseListener::DispatchButton(ButtonHandler left, ButtonHandler right, ButtonHandler middle,
                                            ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                            uint64_t nExtra) {
  // Only the masked field decides: 0x20005 gives 0x20000, the middle button, whatever the low 16
  // bits hold.
  switch (nFlags & kButtonField) {
    case 0:
      // The handlers are virtual, so calling through the member pointer reaches an override in a
      // derived class even though the pointer names the base method.
      return (this->*left)(sprite, xPos, yPos, nFlags, nExtra);
    case kRightButton:
      return (this->*right)(sprite, xPos, yPos, nFlags, nExtra);
    case kMiddleButton:
      return (this->*middle)(sprite, xPos, yPos, nFlags, nExtra);
    default:
      return false;
  }
}

bool ZGLSpriteMouseListener::OnMouseMove(ZGLSprite*, double, double, uint64_t, uint64_t) { return false; }
void ZGLSpriteMouseListener::OnMouseLeave(ZGLSprite*, uint64_t, uint64_t) {}
bool ZGLSpriteMouseListener::OnMouseWheel(ZGLSprite*, int, double, double, uint64_t, uint64_t) { return false; }

bool ZGLSpriteMouseListener::OnButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                          uint64_t nExtra) {
  // The order must be left, right, middle. All three share one type, so the compiler would not
  // notice a swap.
  return DispatchButton(&ZGLSpriteMouseListener::OnLButtonDown, &ZGLSpriteMouseListener::OnRButtonDown,
                        &ZGLSpriteMouseListener::OnMButtonDown, sprite, xPos, yPos, nFlags, nExtra);
}

bool ZGLSpriteMouseListener::OnButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                        uint64_t nExtra) {
  return DispatchButton(&ZGLSpriteMouseListener::OnLButtonUp, &ZGLSpriteMouseListener::OnRButtonUp,
                        &ZGLSpriteMouseListener::OnMButtonUp, sprite, xPos, yPos, nFlags, nExtra);
}

bool ZGLSpriteMouseListener::OnButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                            uint64_t nExtra) {
  return DispatchButton(&ZGLSpriteMouseListener::OnLButtonDblClk, &ZGLSpriteMouseListener::OnRButtonDblClk,
                        &ZGLSpriteMouseListener::OnMButtonDblClk, sprite, xPos, yPos, nFlags, nExtra);
}

bool ZGLSpriteMouseListener::AfterButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                             uint64_t nExtra) {
  return DispatchButton(&ZGLSpriteMouseListener::AfterLButtonDown, &ZGLSpriteMouseListener::AfterRButtonDown,
                        &ZGLSpriteMouseListener::AfterMButtonDown, sprite, xPos, yPos, nFlags, nExtra);
}

bool ZGLSpriteMouseListener::AfterButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                           uint64_t nExtra) {
  return DispatchButton(&ZGLSpriteMouseListener::AfterLButtonUp, &ZGLSpriteMouseListener::AfterRButtonUp,
                        &ZGLSpriteMouseListener::AfterMButtonUp, sprite, xPos, yPos, nFlags, nExtra);
}

bool ZGLSpriteMouseListener::AfterButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                               uint64_t nExtra) {
  return DispatchButton(&ZGLSpriteMouseListener::AfterLButtonDblClk, &ZGLSpriteMouseListener::AfterRButtonDblClk,
                        &ZGLSpriteMouseListener::AfterMButtonDblClk, sprite, xPos, yPos, nFlags, nExtra);
}

// Gives each per-button handler a default body that answers false. A per-button handler newly
// declared in the class needs a line in this list too, or the program fails to link.
#define ZGLX_BUTTON_HANDLER(Name) \
  bool ZGLSpriteMouseListener::Name(ZGLSprite*, double, double, uint64_t, uint64_t) { return false; }
ZGLX_BUTTON_HANDLER(OnLButtonDown)
ZGLX_BUTTON_HANDLER(OnLButtonUp)
ZGLX_BUTTON_HANDLER(OnLButtonDblClk)
ZGLX_BUTTON_HANDLER(OnRButtonDown)
ZGLX_BUTTON_HANDLER(OnRButtonUp)
ZGLX_BUTTON_HANDLER(OnRButtonDblClk)
ZGLX_BUTTON_HANDLER(OnMButtonDown)
ZGLX_BUTTON_HANDLER(OnMButtonUp)
ZGLX_BUTTON_HANDLER(OnMButtonDblClk)
ZGLX_BUTTON_HANDLER(AfterLButtonDown)
ZGLX_BUTTON_HANDLER(AfterLButtonUp)
ZGLX_BUTTON_HANDLER(AfterLButtonDblClk)
ZGLX_BUTTON_HANDLER(AfterRButtonDown)
ZGLX_BUTTON_HANDLER(AfterRButtonUp)
ZGLX_BUTTON_HANDLER(AfterRButtonDblClk)
ZGLX_BUTTON_HANDLER(AfterMButtonDown)
ZGLX_BUTTON_HANDLER(AfterMButtonUp)
ZGLX_BUTTON_HANDLER(AfterMButtonDblClk)
#undef ZGLX_BUTTON_HANDLER

ZGLSpriteMouseStateListener::PointerState* ZGLSpriteMouseStateListener::Track(double xPos, double yPos,
                                                                              uint64_t nFlags) {
  // The low 16 bits identify the pointer and the button field is cut off, so 0x10005 and 0x20005
  // both belong to pointer 5 and share one record.
  const uint32_t id = static_cast<uint32_t>(nFlags & 0xFFFF);
  PointerState* state = nullptr;
  for (PointerState& entry : m_arrayPointers) {
    if (entry.idPointer == id) {
      state = &entry;
      break;
    }
  }
  if (state == nullptr) {
    // A new pointer starts with all buttons up and goes to the end, which keeps the order of first
    // appearance. The result points into the array, so it must not be used after the lock is
    // released or the array changes.
    state = &m_arrayPointers[m_arrayPointers.Add(PointerState{0.0, 0.0, id, 0, 0, 0})];
  }
  state->x = xPos;
  state->y = yPos;
  return state;
}

bool ZGLSpriteMouseStateListener::MarkButton(PointerState* state, uint64_t nFlags, uint8_t down) {
  switch (nFlags & kButtonField) {
    case 0:
      state->bLeftDown = down;
      return true;
    case kRightButton:
      state->bRightDown = down;
      return true;
    case kMiddleButton:
      state->bMiddleDown = down;
      return true;
    default:
      return false;
  }
}

// One lock covers both the move and the flag, so a reader never sees the new position with the old
// button state. The position is stored even when the button is unknown and the answer is false.
bool ZGLSpriteMouseStateListener::Record(double xPos, double yPos, uint64_t nFlags, int down) {
  std::lock_guard<SSystem::SHeapMemoryLock> hold(m_lock);
  PointerState* state = Track(xPos, yPos, nFlags);
  // A negative down skips MarkButton; without that, a move whose button field is 0 would change
  // the left button's flag.
  return down < 0 || MarkButton(state, nFlags, static_cast<uint8_t>(down));
}

unsigned ZGLSpriteMouseStateListener::GetPointerCount() const {
  std::lock_guard<SSystem::SHeapMemoryLock> hold(m_lock);
  return m_arrayPointers.GetLength();
}

std::optional<ZGLSpriteMouseStateListener::PointerState> ZGLSpriteMouseStateListener::GetPointerState(
    unsigned index) const {
  std::lock_guard<SSystem::SHeapMemoryLock> hold(m_lock);
  // The index is checked under the same lock as the copy. A pointer may leave between
  // GetPointerCount and this call, so callers must expect an empty result even for an index below
  // the count they read.
  if (index >= m_arrayPointers.GetLength()) {
    return std::nullopt;
  }
  return m_arrayPointers[index];
}

bool ZGLSpriteMouseStateListener::OnMouseMove(ZGLSprite*, double xPos, double yPos, uint64_t nFlags, uint64_t) {
  Record(xPos, yPos, nFlags, -1);
  return false;
}

void ZGLSpriteMouseStateListener::OnMouseLeave(ZGLSprite*, uint64_t nFlags, uint64_t) {
  const uint32_t id = static_cast<uint32_t>(nFlags & 0xFFFF);
  std::lock_guard<SSystem::SHeapMemoryLock> hold(m_lock);
  // Track keeps one record per id, so the search can stop at the first match. Later records move
  // down one index, and an unknown id changes nothing.
  for (unsigned i = 0; i < m_arrayPointers.GetLength(); ++i) {
    if (m_arrayPointers[i].idPointer == id) {
      m_arrayPointers.RemoveBetween(i, 1);
      return;
    }
  }
}

bool ZGLSpriteMouseStateListener::OnButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                               uint64_t nExtra) {
  // Recorded before any handler runs, so OnLButtonDown and its siblings already see the button as
  // down. Record has released the lock by then, so a handler can read the pointer state without
  // locking twice.
  if (!Record(xPos, yPos, nFlags, 1)) {
    return false;
  }
  return ZGLSpriteMouseListener::OnButtonDown(sprite, xPos, yPos, nFlags, nExtra);
}

bool ZGLSpriteMouseStateListener::OnButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                             uint64_t nExtra) {
  // Clears the flag before the handlers run, so they see the button as up. A release from a
  // pointer not yet known still adds a record for it.
  if (!Record(xPos, yPos, nFlags, 0)) {
    return false;
  }
  return ZGLSpriteMouseListener::OnButtonUp(sprite, xPos, yPos, nFlags, nExtra);
}

}  // namespace ZorvikGL
