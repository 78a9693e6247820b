// The window interface objects of a window sprite: frame tick, painting,
// pointer-id table and the routing of mouse, key and command events.
#include "common/zorvikglx/sprite/zglx_sprite_window_interfaces.h"

#include "common/system/s_platform_services.h"
#include "common/system/s_synchronism.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"

namespace ZorvikGL {

// Translates a window's callbacks into calls on one target sprite. The window's timer becomes
// FrameUpdate with a measured time, and a paint runs as PrePaint, Paint and PostPaint around the
// sprite's render steps. Input goes to the target first and, if it is not taken, to an optional
// listener; mouse positions are converted to local coordinates for the target, while the listener
// gets the window's. Pointer ids pass through a small table that lasts across events until
// OnMouseLeave frees the entry.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteWindowPaintInterface, "ZorvikGL::ZGLSpriteWindowPaintInterface", ZGLObject,
                        zglNewSpriteWindowPaintInterface)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteWindowMouseInterface, "ZorvikGL::ZGLSpriteWindowMouseInterface", ZGLObject,
                        zglNewSpriteWindowMouseInterface)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteWindowKeyInterface, "ZorvikGL::ZGLSpriteWindowKeyInterface", ZGLObject,
                        zglNewSpriteWindowKeyInterface)

namespace {

constexpr int64_t kMaxTickMilliseconds = 1000;
constexpr uint64_t kPointerIdMask = 0xFFFF;

// The window's cursor names of the cursor ids sprites answer (the system's
// standard cursor numbers); any other id is the arrow.
const char16_t* CursorName(int id) {
  // The names are string literals, so the returned pointer stays valid after the call.
  static constexpr struct {
    int id;
    const char16_t* name;
  } kCursors[] = {
      {32513, u"IDC_IBEAM"},  {32514, u"IDC_WAIT"},     {32515, u"IDC_CROSS"},    {32516, u"IDC_UPARROW"},
      {32640, u"IDC_SIZE"},   {32642, u"IDC_SIZENWSE"}, {32643, u"IDC_SIZENESW"}, {32644, u"IDC_SIZEWE"},
      {32645, u"IDC_SIZENS"}, {32646, u"IDC_SIZEALL"},  {32648, u"IDC_NO"},       {32649, u"IDC_HAND"},
      {32651, u"IDC_HELP"},
  };
  for (const auto& cursor : kCursors) {
    if (cursor.id == id) {
      return cursor.name;
    }
  }
  return u"IDC_ARROW";
}

// The window's point in the target's coordinates.
ZGLDoublePoint LocalPoint(ZGLSprite* target, int32_t x, int32_t y) {
  ZGLDoublePoint point = {double(x), double(y)};
  target->TransformToLocal(&point);
  return point;
}

// One projection value of a sprite, read under the sprite's lock.
float ReadProjectionValue(ZGLSprite* sprite, float ZGLSprite::Projection::*member, float fallback) {
  // The projection pointer is used only while the lock is held; the value is copied out before
  // Unlock. A sprite without a projection gives the fallback.
  sprite->Lock(SSystem::WAIT_INFINITE);
  const ZGLSprite::Projection* projection = sprite->GetProjection();
  const float value = projection != nullptr ? projection->*member : fallback;
  sprite->Unlock();
  return value;
}

}  // namespace

// --- Paint and timer.

ZGLSpriteWindowPaintInterface::ZGLSpriteWindowPaintInterface(ZGLSprite* target) : m_pTarget(target) {}

// Restarting the stopwatch keeps the time that passed before the change from being charged to the
// new target's first frame.
void ZGLSpriteWindowPaintInterface::SetTarget(ZGLSprite* target) {
  m_pTarget = target;
  m_swTick.Start();
}

void ZGLSpriteWindowPaintInterface::PaintSprite(ZGLSprite* sprite, S3DRenderContextInterface* context, bool clear) {
  S3DRenderContext facade(context, false);
  uint32_t color = 0;
  if (clear && sprite->GetFillBackColor(&color)) {
    facade.FillClearTarget(color, 0);
  }
  // Any view other than right or left is treated as mono, so the calls below see just three
  // values.
  int view = facade.CurrentParallaxView();
  if (view != ZGLSprite::viewRight && view != ZGLSprite::viewLeft) {
    view = ZGLSprite::viewMono;
  }
  const float screenDelta = ReadProjectionValue(sprite, &ZGLSprite::Projection::screenDelta, 0.0f);
  // Without a projection the values are parallax 0, focus rate 1 and screen delta 0, which means
  // no separation between the views.
  const float focusRate = ReadProjectionValue(sprite, &ZGLSprite::Projection::focusRate, 1.0f);
  const float parallax = ReadProjectionValue(sprite, &ZGLSprite::Projection::parallax, 0.0f);
  facade.SetParallax(parallax, focusRate, screenDelta);
  // The order matters: UpdateBuffer runs before Draw so that Draw finds current buffers, and
  // AfterDraw closes the pass. All three must get the same view.
  sprite->UpdateBuffer(view);
  sprite->Draw(&facade, nullptr, view);
  sprite->AfterDraw(view);
}

// The window's paint always requests the clear; whether anything is filled is then up to the
// sprite's GetFillBackColor.
void ZGLSpriteWindowPaintInterface::Paint(ZGLAbstractWindow*, S3DRenderContextInterface* context) {
  if (m_pTarget != nullptr && context != nullptr) {
    PaintSprite(m_pTarget, context, true);
  }
}

// Pairs with PostPaint. The target must not be exchanged between the two, or PrepareRender and
// ReleaseRender would reach different sprites.
void ZGLSpriteWindowPaintInterface::PrePaint(ZGLAbstractWindow*) {
  if (m_pTarget != nullptr) {
    m_pTarget->PrepareRender();
  }
}

void ZGLSpriteWindowPaintInterface::PostPaint(ZGLAbstractWindow*) {
  if (m_pTarget != nullptr) {
    m_pTarget->ReleaseRender();
  }
}

// The timer's own values are ignored; elapsed time comes from the stopwatch alone.
void ZGLSpriteWindowPaintInterface::OnTimer(ZGLAbstractWindow*, uint32_t, uint32_t) {
  if (m_pTarget == nullptr) {
    return;
  }
  int64_t elapsed = m_swTick.GetMilliSec();
  m_swTick.Start();
  if (elapsed < 1) {
    return;
  }
  if (elapsed > kMaxTickMilliseconds) {
    // The stopwatch has already been restarted, so the excess is dropped, not carried over: after
    // a 5000 ms stall the target gets 1000 and the other 4000 never arrive.
    elapsed = kMaxTickMilliseconds;
  }
  m_pTarget->FrameUpdate(uint32_t(elapsed));
}

// --- Mouse.

void ZGLSpriteWindowMouseInterface::SetListener(ZGLSpriteMouseListener* listener) { m_refListener = listener; }

ZGLSpriteMouseListener* ZGLSpriteWindowMouseInterface::GetListener() const { return m_refListener.Get(); }

// A zero in the table means a free slot, yet id 0 is also the mouse. The two do not clash because
// touch ids are placed from slot 1 on, so a lookup of 0 stops at slot 0 first.
uint64_t ZGLSpriteWindowMouseInterface::MapPointerID(uint64_t pointer) {
  const uint32_t id = uint32_t(pointer & kPointerIdMask);
  const uint64_t rest = pointer & ~kPointerIdMask;
  for (unsigned i = 0; i < m_arrayPointerIDs.GetLength(); ++i) {
    if (m_arrayPointerIDs[i] == id) {
      return rest | i;
    }
  }
  if (m_arrayPointerIDs.GetLength() >= kMaxPointers) {
    SSystem::Trace("too much mouse IDs.\n");
    // Execution continues below, so the new id gets an index from the emptied table. This keeps
    // every index at 255 or less.
    m_arrayPointerIDs.RemoveAll();
  }
  if (id == 0) {
    if (m_arrayPointerIDs.GetLength() == 0) {
      m_arrayPointerIDs.SetLength(1);
    }
    m_arrayPointerIDs[0] = 0;
    return rest;
  }
  // The first zero slot is reused before the table grows: with {0, 7, 0, 9} a new id 5 takes index
  // 2. Only when there is none is the table extended by a slot at the end.
  unsigned index = 1;
  while (index < m_arrayPointerIDs.GetLength() && m_arrayPointerIDs[index] != 0) {
    ++index;
  }
  if (index >= m_arrayPointerIDs.GetLength()) {
    m_arrayPointerIDs.SetLength(index + 1);
  }
  m_arrayPointerIDs[index] = id;
  return rest | index;
}

// Takes the raw pointer id, not its index. An id that is not in the table is ignored.
void ZGLSpriteWindowMouseInterface::ReleasePointerID(uint32_t id) {
  const unsigned length = m_arrayPointerIDs.GetLength();
  unsigned index = 0;
  while (index < length && m_arrayPointerIDs[index] != id) {
    ++index;
  }
  if (index == length) {
    return;
  }
  // If a later slot is in use, the entry is zeroed and not removed, because removal would change
  // the index of a pointer that is still active. Releasing 7 from {0, 7, 9} leaves {0, 0, 9}, and
  // 9 keeps index 2.
  for (unsigned later = index + 1; later < length; ++later) {
    if (m_arrayPointerIDs[later] != 0) {
      m_arrayPointerIDs[index] = 0;
      return;
    }
  }
  // Nothing after this slot is in use, so it can be cut off together with any empty slots behind
  // it.
  m_arrayPointerIDs.SetLength(index);
}

bool ZGLSpriteWindowMouseInterface::OnMouseMove(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) {
  if (m_pTarget == nullptr) {
    return false;
  }
  const ZGLDoublePoint point = LocalPoint(m_pTarget, x, y);
  const uint64_t mapped = MapPointerID(uint64_t(pointer));
  // The cursor is set on every move, before the event is offered, so it is right even when nobody
  // takes the move.
  window->SetCursor(CursorName(m_pTarget->QueryMouseCursor(point.x, point.y, mapped, 0)));
  if (m_pTarget->OnMouseMove(point.x, point.y, mapped, 0)) {
    return true;
  }
  ZGLSpriteMouseListener* listener = GetListener();
  return listener != nullptr && listener->OnMouseMove(m_pTarget, x, y, mapped, 0);
}

// Both the target and the listener are told, since there is no result by which one could claim the
// event.
void ZGLSpriteWindowMouseInterface::OnMouseLeave(ZGLAbstractWindow*, int64_t pointer) {
  if (m_pTarget != nullptr) {
    const uint64_t mapped = MapPointerID(uint64_t(pointer));
    m_pTarget->OnMouseLeave(mapped, 0);
    if (ZGLSpriteMouseListener* listener = GetListener()) {
      listener->OnMouseLeave(m_pTarget, mapped, 0);
    }
  }
  // The release comes last so that the handlers still get the index used for the pointer's earlier
  // events. It also runs without a target, so entries do not pile up.
  ReleasePointerID(uint32_t(uint64_t(pointer) & kPointerIdMask));
}

bool ZGLSpriteWindowMouseInterface::OnMouseWheel(ZGLAbstractWindow*, int32_t delta, int32_t x, int32_t y,
                                                 int64_t pointer) {
  if (m_pTarget == nullptr) {
    return false;
  }
  const ZGLDoublePoint point = LocalPoint(m_pTarget, x, y);
  const uint64_t mapped = MapPointerID(uint64_t(pointer));
  // The delta is passed on unchanged; only the position is converted.
  if (m_pTarget->OnMouseWheel(delta, point.x, point.y, mapped, 0)) {
    return true;
  }
  ZGLSpriteMouseListener* listener = GetListener();
  return listener != nullptr && listener->OnMouseWheel(m_pTarget, delta, x, y, mapped, 0);
}

// Shared path for press, release and double click: the member pointers select the matching handler
// on the sprite and on the listener, so the order of asking is the same for all three.
bool ZGLSpriteWindowMouseInterface::RouteButton(SpriteButton own, ListenerButton listenerHandler, int32_t x,
                                                int32_t y, int64_t pointer) {
  if (m_pTarget == nullptr) {
    return false;
  }
  const ZGLDoublePoint point = LocalPoint(m_pTarget, x, y);
  const uint64_t mapped = MapPointerID(uint64_t(pointer));
  if ((m_pTarget->*own)(point.x, point.y, mapped, 0)) {
    return true;
  }
  // The listener is fetched after the target has run, so a change made by the target's handler
  // already applies to this event.
  ZGLSpriteMouseListener* listener = GetListener();
  return listener != nullptr && (listener->*listenerHandler)(m_pTarget, x, y, mapped, 0);
}

bool ZGLSpriteWindowMouseInterface::OnButtonDown(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return RouteButton(&ZGLSprite::OnButtonDown, &ZGLSpriteMouseListener::OnButtonDown, x, y, pointer);
}

bool ZGLSpriteWindowMouseInterface::OnButtonUp(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return RouteButton(&ZGLSprite::OnButtonUp, &ZGLSpriteMouseListener::OnButtonUp, x, y, pointer);
}

bool ZGLSpriteWindowMouseInterface::OnButtonDoubleClick(ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return RouteButton(&ZGLSprite::OnButtonDblClk, &ZGLSpriteMouseListener::OnButtonDblClk, x, y, pointer);
}

// --- Keys, characters and commands.

void ZGLSpriteWindowKeyInterface::SetListener(ZGLSpriteKeyListener* listener) { m_refListener = listener; }

ZGLSpriteKeyListener* ZGLSpriteWindowKeyInterface::GetListener() const { return m_refListener.Get(); }

bool ZGLSpriteWindowKeyInterface::OnKeyDown(ZGLAbstractWindow*, uint32_t key, uint32_t value, int64_t modifiers) {
  if (m_pTarget == nullptr) {
    return false;
  }
  // The value is widened before the shift, as shifting a 32-bit value by 32 is undefined. Key 0x41
  // with value 2 gives 0x200000041.
  const uint64_t spriteKey = uint64_t(key) | (uint64_t(value) << 32);
  if (m_pTarget->OnKeyDown(spriteKey, uint64_t(modifiers))) {
    return true;
  }
  ZGLSpriteKeyListener* listener = GetListener();
  return listener != nullptr && listener->OnKeyDown(m_pTarget, spriteKey, uint64_t(modifiers));
}

bool ZGLSpriteWindowKeyInterface::OnKeyUp(ZGLAbstractWindow*, uint32_t key, uint32_t value, int64_t modifiers) {
  if (m_pTarget == nullptr) {
    return false;
  }
  // This must be packed just as in OnKeyDown, or a release would not match its press.
  const uint64_t spriteKey = uint64_t(key) | (uint64_t(value) << 32);
  if (m_pTarget->OnKeyUp(spriteKey, uint64_t(modifiers))) {
    return true;
  }
  ZGLSpriteKeyListener* listener = GetListener();
  return listener != nullptr && listener->OnKeyUp(m_pTarget, spriteKey, uint64_t(modifiers));
}

// Focus changes go to the target alone; the listener is not told of them.
void ZGLSpriteWindowKeyInterface::OnSetFocus(ZGLAbstractWindow*) {
  if (m_pTarget != nullptr) {
    m_pTarget->OnSetKeyFocus();
  }
}

void ZGLSpriteWindowKeyInterface::OnKillFocus(ZGLAbstractWindow*) {
  if (m_pTarget != nullptr) {
    m_pTarget->OnKillKeyFocus();
  }
}

// One UTF-16 unit comes per call, so a character outside the basic plane arrives as two calls.
bool ZGLSpriteWindowKeyInterface::OnChar(ZGLAbstractWindow*, char16_t unit) {
  if (m_pTarget == nullptr) {
    return false;
  }
  if (m_pTarget->OnChar(unit)) {
    return true;
  }
  ZGLSpriteKeyListener* listener = GetListener();
  return listener != nullptr && listener->OnChar(m_pTarget, unit);
}

bool ZGLSpriteWindowKeyInterface::OnStartComposition(ZGLAbstractWindow*, ZGLCompositionForm* form) {
  if (m_pTarget == nullptr) {
    return false;
  }
  // The request starts zeroed, so if nobody fills it in, neither flag is set. The listener gets
  // the same object and sees whatever the target wrote before declining.
  ZGLInputStartComposition request{};
  bool handled = m_pTarget->OnStartComposition(&request);
  if (!handled) {
    ZGLSpriteKeyListener* listener = GetListener();
    handled = listener != nullptr && listener->OnStartComposition(m_pTarget, &request);
  }
  if (form == nullptr) {
    return handled;
  }
  // The sprite's request in the window's terms: bit 1 the start point, bit
  // 2 the area; the font stays the window's.
  form->flags &= ~(ZGL_COMPOSITION_POSITION | ZGL_COMPOSITION_RECT);
  // The request is copied whether or not it was handled. Fields whose bit is missing keep the
  // window's values.
  if ((request.nFlags & 0x1) != 0) {
    form->flags |= ZGL_COMPOSITION_POSITION;
    form->x = request.ptStart.x;
    form->y = request.ptStart.y;
  }
  if ((request.nFlags & 0x2) != 0) {
    form->flags |= ZGL_COMPOSITION_RECT;
    form->rect[0] = request.rctArea.x;
    form->rect[1] = request.rctArea.y;
    // The last two entries are width and height, not the right and bottom edges.
    form->rect[2] = request.rctArea.w;
    form->rect[3] = request.rctArea.h;
  }
  return handled;
}

bool ZGLSpriteWindowKeyInterface::OnEndComposition(ZGLAbstractWindow*) {
  if (m_pTarget == nullptr) {
    return false;
  }
  if (m_pTarget->OnEndComposition()) {
    return true;
  }
  ZGLSpriteKeyListener* listener = GetListener();
  return listener != nullptr && listener->OnEndComposition(m_pTarget);
}

bool ZGLSpriteWindowKeyInterface::OnComposition(ZGLAbstractWindow*, const ZGLCompositionRecord* record) {
  if (m_pTarget == nullptr || record == nullptr) {
    return false;
  }
  // Missing text or a length that is not positive becomes an empty string, so the handlers are
  // still called and never get a null pointer.
  const int length = record->text != nullptr && record->length > 0 ? int(record->length) : 0;
  // The string lives only for this call; a handler that needs the text later has to copy it.
  const SSystem::SString text(record->text != nullptr ? record->text : u"", length);
  if (m_pTarget->OnCompositionString(&text)) {
    return true;
  }
  ZGLSpriteKeyListener* listener = GetListener();
  return listener != nullptr && listener->OnCompositionString(m_pTarget, &text);
}

// A null name is not compared and gets commandNormal.
int ZGLSpriteWindowKeyInterface::CommandPriority(const char16_t* name) {
  for (const char16_t* high : {u"ID_APP_EXIT", u"ID_APP_BACK", u"ID_APP_SUSPEND"}) {
    if (name != nullptr && SSystem::SString::Compare(name, high) == 0) {
      return commandHigh;
    }
  }
  return commandNormal;
}

bool ZGLSpriteWindowKeyInterface::OnCommand(ZGLAbstractWindow*, const char16_t* name, uint32_t value1,
                                            uint32_t value2, int64_t value3) {
  if (m_pTarget == nullptr) {
    return false;
  }
  // With value1 1 and value2 2 the parameter is 0x200000001.
  const uint64_t param = uint64_t(value1) | (uint64_t(value2) << 32);
  // The conversion keeps the bits, so a value3 of -1 arrives as 64 set bits.
  const uint64_t code = uint64_t(value3);
  const int priority = CommandPriority(name);
  if (m_pTarget->OnCommand(name, param, code, priority, false)) {
    return true;
  }
  ZGLSpriteKeyListener* listener = GetListener();
  // The listener gets the same packed parameter, code and priority as the target, so both judge
  // the command on equal terms.
  return listener != nullptr && listener->OnCommand(m_pTarget, name, param, code, priority, false);
}

}  // namespace ZorvikGL
