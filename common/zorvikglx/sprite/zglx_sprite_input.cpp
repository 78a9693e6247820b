// ZorvikGL::ZGLSprite: hit testing, mouse capture and key focus, and the
// dispatch of mouse, key, input-method and command events.
#include <cmath>
#include <span>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_geometry.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"

namespace ZorvikGL {

using SpriteGeometry::ClampToInt32;

namespace {

// A transform whose determinant is this small maps everything onto (almost)
// one point: nothing can be located inside such a sprite.
constexpr float kSingularDeterminant = 1e-8f;

constexpr uint64_t kKeyTab = 9;
constexpr uint64_t kKeyLeft = 0x25;
constexpr uint64_t kKeyUp = 0x26;
constexpr uint64_t kKeyRight = 0x27;
constexpr uint64_t kKeyDown = 0x28;
// A bit tested in the flags argument of OnKeyDown, whereas the constants above are compared with
// its key argument.
constexpr uint64_t kKeyShift = 0x100000;

// A child that cannot be hit at all: invisible, transparent (256 or more as
// an unsigned value, so negative values too) or hit-transparent.
bool IsNeverHit(ZGLSprite* sprite) {
  return !sprite->IsVisible() || static_cast<uint32_t>(sprite->GetParameter().nTransparency) >= 256 ||
         (sprite->GetUIFlags() & ZGLSprite::uiHitTransparent) != 0;
}

// Mouse events pass their flags unchanged to the children, so this bit silences the listeners all
// the way down the event's path.
bool IsSkippingListener(uint64_t flags) { return (flags & ZGLSprite::pointerSkipListener) != 0; }

}  // namespace

// --- Hit testing.

bool ZGLSprite::TransformToLocal(ZGLDoublePoint* point) {
  // Applies the inverse of the sprite's transform. False means that there is no transform or that
  // it cannot be inverted; HasTransform tells the two apart.
  ZGLPaintParam param{};
  ZGLAffine a;
  if (!GetTransform(&param, &a, GetOwnProjectionArgument(), viewMono)) {
    return false;
  }
  const float det = a.a22 * a.a11 - a.a12 * a.a21;
  // Written as a negated comparison so that a NaN determinant is refused too.
  if (!(std::fabs(det) > kSingularDeterminant)) {
    return false;  // the point stays as it was
  }
  // With scale 2 and offset (10, 20), the point (30, 40) becomes (20, 20) after the offset; det is
  // 4, f is 0.25, and the local point is (10, 10).
  const double f = 1.0 / det;
  const double x = point->x - a.a13;
  const double y = point->y - a.a23;
  point->x = f * (a.a22 * x - a.a12 * y);
  point->y = f * (a.a11 * y - a.a21 * x);
  return true;
}

// A child whose transform collapses (a zoom of 0 during an action) covers
// no point: it is skipped instead of catching clicks at its origin.
ZGLSprite* ZGLSprite::GetHitSpriteAt(ZGLDoublePoint* point) {
  const unsigned count = m_listChildren.GetLength();
  // Lower indices are tested first and win where children overlap. The length is read again on
  // each pass because the virtual hit tests may change the list.
  for (unsigned i = 0; i < count && i < m_listChildren.GetLength(); ++i) {
    ZGLSprite* child = GetChildAt(i);
    // Such a child is passed over before its uiModalEnd flag is looked at, so a hidden modal group
    // does not block the children after it.
    if (child == nullptr || IsNeverHit(child)) {
      continue;
    }
    ZGLDoublePoint local = *point;
    // A child without any transform is not skipped: it is tested with the parent's point as it is.
    if (!child->TransformToLocal(&local) && child->HasTransform()) {
      // Placed but collapsed: nothing of the child lies under any point.
      if ((child->m_flagsUI & uiModalEnd) != 0) {
        return nullptr;
      }
      continue;
    }
    if (child->IsHitSprite(local.x, local.y)) {
      *point = local;
      return child;
    }
    // The last child of a modal group ends the search even when missed, which keeps clicks from
    // reaching the children behind the group.
    if ((child->m_flagsUI & uiModalEnd) != 0) {
      return nullptr;
    }
  }
  return nullptr;
}

// Needed by GetHitSpriteAt, since TransformToLocal returns false both for a missing and for a
// collapsed transform.
bool ZGLSprite::HasTransform() {
  ZGLPaintParam param{};
  ZGLAffine a;
  return GetTransform(&param, &a, GetOwnProjectionArgument(), viewMono);
}

// Takes a sprite-local point and tries the clickable rectangle, the drawer, the image's pixels and
// the children in that order; the first match decides.
bool ZGLSprite::IsHitSprite(double x, double y) {
  if (IsNeverHit(this) || std::isnan(x) || std::isnan(y)) {
    return false;
  }
  const ZGLImageRect& c = m_rectClickable;
  // Half open: x = 10 and w = 5 accept 10 up to just below 15. Subtracting in floating point
  // avoids an integer overflow of c.x + c.w.
  if (x >= c.x && x - c.x < c.w && y >= c.y && y - c.y < c.h) {
    return true;
  }
  ZGLImageObject* image = GetImage();
  if (m_pDrawer != nullptr && m_pDrawer->HitTestImage(image, x, y)) {
    return true;
  }
  ZGLDoublePoint point = {x, y};
  // Without an image there are no bounds of its own, so the children alone decide.
  if (image == nullptr) {
    return GetHitSpriteAt(&point) != nullptr;
  }
  if (HitTestImagePixel(image, x, y, false)) {
    return true;
  }
  const ZGLSize size = image->GetSize();
  // With an image, children can be hit only within its size, so parts of them that stick out do
  // not react. The far edges count as inside: for a width of 100, x = 100 passes and 100.5 does
  // not.
  if (x < 0 || y < 0 || x > size.w || y > size.h) {
    return false;
  }
  return GetHitSpriteAt(&point) != nullptr;
}

bool ZGLSprite::HitTestImagePixel(ZGLImageObject* image, double x, double y, bool grayTest) {
  return zglHitTestImagePixel(image, x, y, 8, grayTest);
}

// Follows the hit children downwards and ends with false, so a true answer has to come from an
// override.
bool ZGLSprite::IsInteractiveAt(double x, double y) {
  ZGLDoublePoint point = {x, y};
  ZGLSprite* child = GetHitSpriteAt(&point);
  if (child == nullptr || child == this) {
    return false;
  }
  return child->IsInteractiveAt(point.x, point.y);
}

bool ZGLSprite::GetCenterPoint(ZGLDoublePoint* point) {
  ZGLRect rect;
  // Only focusable sprites have a centre, which keeps the others out of arrow-key navigation both
  // as start and as goal.
  if ((m_flagsUI & uiFocusable) == 0 || !GetUpdateRect(&rect)) {
    return false;
  }
  // In floating point: a rectangle clamped to the end of 32 bits would
  // overflow a sum of its edges.
  *point = {(static_cast<double>(rect.left) + rect.right) * 0.5, (static_cast<double>(rect.top) + rect.bottom) * 0.5};
  return true;
}

// --- Mouse capture and key focus.

int ZGLSprite::SetMouseCapture() {
  AutoLock lock(this, __LINE__);
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return 1;
  }
  ZGLSprite* previous = parent->m_refMouseCapture.Get();
  // The former holder is told before the link is replaced. If this sprite already holds the link,
  // the walk still goes on, because links further up may name another branch.
  if (previous != this) {
    if (previous != nullptr) {
      previous->OnReleaseMouseCapture();
    }
    parent->m_refMouseCapture.Attach(this);
  }
  // Every ancestor has to point to the child on the captured path, as FindMouseTarget follows
  // these links one level at a time. The sprite without parent ends the walk with 1.
  return parent->SetMouseCapture();
}

int ZGLSprite::ReleaseMouseCapture() {
  AutoLock lock(this, __LINE__);
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return 1;
  }
  // A level clears its parent's link only if that link names it, so another child's capture
  // survives; the walk continues upwards in either case.
  if (parent->m_refMouseCapture.Get() == this) {
    OnReleaseMouseCapture();
    parent->m_refMouseCapture.Detach();
  }
  return parent->ReleaseMouseCapture();
}

void ZGLSprite::OnReleaseMouseCapture() {}

ZGLSprite* ZGLSprite::GetMouseCaptureChild() {
  AutoLock lock(this, __LINE__);
  return m_refMouseCapture.Get();
}

int ZGLSprite::SetKeyFocus() {
  AutoLock lock(this, __LINE__);
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return 1;
  }
  // A sprite that is not focusable leaves its parent's focus link alone but still passes the
  // request upwards.
  if ((m_flagsUI & uiFocusable) != 0) {
    ZGLSprite* previous = parent->m_refKeyFocus.Get();
    if (previous != this) {
      // The old focus clears its flags and those of its descendants before the new one is attached
      // and told.
      if (previous != nullptr) {
        previous->OnKillKeyFocus();
      }
      parent->m_refKeyFocus.Attach(this);
      OnSetKeyFocus();
    }
    // Set even if the parent's link already named this sprite, so that flag and link agree
    // afterwards.
    m_flagsUI |= uiKeyFocus;
  }
  return parent->SetKeyFocus();
}

int ZGLSprite::KillKeyFocus() {
  AutoLock lock(this, __LINE__);
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return 1;
  }
  if (parent->m_refKeyFocus.Get() == this) {
    // The link is cleared before the notification, so the handler already finds the parent without
    // this focus.
    parent->m_refKeyFocus.Detach();
    OnKillKeyFocus();
  }
  return parent->KillKeyFocus();
}

void ZGLSprite::OnSetKeyFocus() {}

// Runs down the chain of focused descendants and clears the flag and link at each level. An
// override that does not call this leaves them set below it.
void ZGLSprite::OnKillKeyFocus() {
  AutoLock lock(this, __LINE__);
  if (ZGLSprite* focus = m_refKeyFocus.Get()) {
    focus->OnKillKeyFocus();
  }
  m_flagsUI &= ~uiKeyFocus;
  m_refKeyFocus.Detach();
}

bool ZGLSprite::FocusNext() {
  AutoLock lock(this, __LINE__);
  ZGLSprite* focus = m_refKeyFocus.Get();
  // The search starts behind the focused child. Without a focus, or if it is no longer in the
  // list, Find's -1 makes it start at index 0.
  const int start = focus != nullptr ? m_listChildren.Find(focus) : -1;
  for (unsigned i = static_cast<unsigned>(start + 1); i < m_listChildren.GetLength(); ++i) {
    ZGLSprite* child = GetChildAt(i);
    if (child == nullptr) {
      continue;
    }
    if ((child->m_flagsUI & uiFocusable) != 0) {
      child->SetKeyFocus();
      return true;
    }
    // A child that cannot take the focus is searched depth first. A modal end reports success
    // although nothing moved, so the caller does not carry the focus out of the group.
    if ((child->m_flagsUI & uiModalEnd) != 0 || child->FocusNext()) {
      return true;
    }
  }
  if (focus != nullptr) {
    focus->KillKeyFocus();
  }
  return false;
}

bool ZGLSprite::FocusPrevious() {
  AutoLock lock(this, __LINE__);
  ZGLSprite* focus = m_refKeyFocus.Get();
  const int found = focus != nullptr ? m_listChildren.Find(focus) : -1;
  // Without a known focus the walk starts at the last child: with five children, i begins at 4.
  const int start = found >= 0 ? found : static_cast<int>(m_listChildren.GetLength());
  for (int i = start - 1; i >= 0; --i) {
    ZGLSprite* child = GetChildAt(static_cast<unsigned>(i));
    if (child == nullptr) {
      continue;
    }
    if ((child->m_flagsUI & uiFocusable) != 0) {
      child->SetKeyFocus();
      return true;
    }
    // Mirror of FocusNext: going backwards, the first child of a modal group is the barrier.
    if ((child->m_flagsUI & uiModalFirst) != 0 || child->FocusPrevious()) {
      return true;
    }
  }
  if (focus != nullptr) {
    focus->KillKeyFocus();
  }
  return false;
}

// Picks the focusable child whose centre has the lowest score as seen from point, where a lower
// score means nearer and better aligned. Expects a direction of length 1, as OnKeyDown passes it;
// null if no child qualifies.
ZGLSprite* ZGLSprite::FindNearestInDirection(ZGLSprite* from, const ZGLDoublePoint& point,
                                             const ZGLDoublePoint& direction) {
  const unsigned count = m_listChildren.GetLength();
  unsigned begin = 0;
  unsigned end = count;
  const int at = from != nullptr ? m_listChildren.Find(from) : -1;
  if (at >= 0) {
    // The nearest uiModalFirst child at or before from becomes the lower limit, so the arrow keys
    // do not leave the group backwards. Without one, the search begins at index 0.
    for (int i = at; i >= 0; --i) {
      ZGLSprite* child = GetChildAt(static_cast<unsigned>(i));
      if (child != nullptr && (child->m_flagsUI & uiModalFirst) != 0) {
        begin = static_cast<unsigned>(i);
        break;
      }
    }
    for (unsigned i = 0; i < count; ++i) {
      ZGLSprite* child = GetChildAt(i);
      if (child != nullptr && (child->m_flagsUI & uiModalEnd) != 0) {
        end = i + 1;
        break;
      }
    }
  }
  ZGLSprite* best = nullptr;
  // Also the reach of the search: a child scoring 100000 or more is never chosen.
  double bestScore = 100000.0;
  for (unsigned i = begin; i < end && i < m_listChildren.GetLength(); ++i) {
    ZGLSprite* child = GetChildAt(i);
    ZGLDoublePoint centre;
    if (child == nullptr || child == from || (child->m_flagsUI & uiFocusable) == 0 ||
        !child->GetCenterPoint(&centre)) {
      continue;
    }
    const double vx = centre.x - point.x;
    const double vy = centre.y - point.y;
    const double along = vx * direction.x + vy * direction.y;
    // Drops children that lie behind, beside or less than about one unit ahead, so a press to the
    // right cannot move the focus left.
    if (along <= 1.0) {
      continue;
    }
    // Distance ahead plus distance sideways. To the right from (0, 0), a centre at (30, 10) scores
    // 30 + 10 = 40 and loses to one at (35, 0) with 35.
    const double score = std::fabs(vy * direction.x - vx * direction.y) + along;
    // The strict comparison leaves a tie with the child that comes first in the list.
    if (score < bestScore) {
      bestScore = score;
      best = child;
    }
  }
  return best;
}

bool ZGLSprite::MoveFocus(const ZGLDoublePoint& direction) {
  AutoLock lock(this, __LINE__);
  ZGLSprite* parent = GetParent();
  // With no siblings to move among, or a parent that forbids it, an arrow key can only enter this
  // sprite's own children, and only while none of them has the focus.
  if (parent == nullptr || (parent->m_flagsUI & uiNoNavigation) != 0) {
    return m_refKeyFocus.Get() == nullptr && FocusNext();
  }
  ZGLDoublePoint centre;
  if (!GetCenterPoint(&centre)) {
    return false;
  }
  ZGLSprite* nearest = parent->FindNearestInDirection(this, centre, direction);
  if (nearest == nullptr) {
    return false;
  }
  // This goes through the shared parent, whose link still names this sprite if it had the focus;
  // SetKeyFocus then notifies it of the loss.
  nearest->SetKeyFocus();
  return true;
}

// --- Mouse.

ZGLSprite* ZGLSprite::FindMouseTarget(ZGLDoublePoint* point, double x, double y, uint64_t flags, uint64_t extra) {
  // A captured child gets the event wherever the pointer is, even outside its area or while
  // disabled. The hover list is not touched, so no leave is sent during a capture.
  if (ZGLSprite* capture = m_refMouseCapture.Get()) {
    *point = {x, y};
    capture->TransformToLocal(point);
    return capture;
  }
  *point = {x, y};
  ZGLSprite* target = GetHitSpriteAt(point);
  // Each pointer index has its own hover entry, so one pointer's movement does not produce a leave
  // for another.
  const unsigned index = static_cast<unsigned>(flags & pointerIndexMask);
  ZGLSprite* previous = index < m_listHover.GetLength() ? m_listHover.GetAs<ZGLSprite>(index) : nullptr;
  // The sprite left behind is told before its entry is replaced; a target of null, with the
  // pointer over no child, counts as leaving too.
  if (previous != target && previous != nullptr && previous != this) {
    previous->OnMouseLeave(flags, extra);
  }
  // A pointer that stays over one sprite leaves its entry as it is: the
  // entry's change takes the engine-wide lock (entries here are weak, never
  // owned, so one that reads as the target holds it).
  if (previous != target || index >= m_listHover.GetLength()) {
    m_listHover.SetAt(index, target);
  }
  // A disabled sprite stays recorded as hovered and hides what lies behind it, but receives no
  // event.
  if (target == nullptr || (target->m_flagsUI & uiDisabled) != 0) {
    return nullptr;
  }
  return target;
}

bool ZGLSprite::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  bool result = false;
  ZGLSpriteMouseListener* listener = GetMouseListener();
  if (listener != nullptr && !IsSkippingListener(flags)) {
    // Unlike for the wheel and the buttons, a listener that returns true does not stop the move,
    // because the children must still follow the pointer.
    result = listener->OnMouseMove(this, x, y, flags, extra);
  }
  ZGLDoublePoint point;
  ZGLSprite* target = FindMouseTarget(&point, x, y, flags, extra);
  if (target != nullptr && target != this) {
    // The child's call stands first so that the || cannot skip it when the listener has already
    // answered true.
    return target->OnMouseMove(point.x, point.y, flags, extra) || result;
  }
  return result;
}

void ZGLSprite::OnMouseLeave(uint64_t flags, uint64_t extra) {
  ZGLSpriteMouseListener* listener = GetMouseListener();
  if (listener != nullptr && !IsSkippingListener(flags)) {
    listener->OnMouseLeave(this, flags, extra);
  }
  const unsigned index = static_cast<unsigned>(flags & pointerIndexMask);
  // The leave is handed down the hover chain, since this sprite's parent knows only this sprite
  // and not the child under the pointer.
  ZGLSprite* hover = index < m_listHover.GetLength() ? m_listHover.GetAs<ZGLSprite>(index) : nullptr;
  if (hover != nullptr && hover != this) {
    hover->OnMouseLeave(flags, extra);
  }
}

int ZGLSprite::QueryMouseCursor(double x, double y, uint64_t flags, uint64_t extra) {
  ZGLDoublePoint point;
  // Shares the lookup of the mouse events, so even a cursor query updates the hover entry and may
  // send a leave.
  ZGLSprite* target = FindMouseTarget(&point, x, y, flags, extra);
  if (target == nullptr || target == this) {
    return 0;
  }
  return target->QueryMouseCursor(point.x, point.y, flags, extra);
}

bool ZGLSprite::OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) {
  ZGLSpriteMouseListener* listener = GetMouseListener();
  if (listener != nullptr && !IsSkippingListener(flags) &&
      listener->OnMouseWheel(this, delta, x, y, flags, extra)) {
    return true;
  }
  ZGLDoublePoint point;
  ZGLSprite* target = FindMouseTarget(&point, x, y, flags, extra);
  // The flag is checked on the target by its parent, so a wheel turn over such a child comes back
  // as unhandled and its own listener is not asked.
  if (target == nullptr || target == this || (target->m_flagsUI & uiIgnoreWheel) != 0) {
    return false;
  }
  return target->OnMouseWheel(delta, point.x, point.y, flags, extra);
}

// Common path of press, release and double click: the listener's first call, the sprite's own
// handler for the button, the child under the point, then the listener's after call. The first
// true ends it. In nested sprites the first calls thus run from the outside in and the after calls
// from the inside out.
bool ZGLSprite::DispatchButton(const ButtonEvent& event, double x, double y, uint64_t flags, uint64_t extra) {
  ZGLSpriteMouseListener* listener = GetMouseListener();
  const bool skip = IsSkippingListener(flags);
  if (listener != nullptr && !skip && (listener->*event.listenerFirst)(this, x, y, flags, extra)) {
    return true;
  }
  OwnHandler own = nullptr;
  // Bits that match none of the cases leave own null; the event then still goes to the child and
  // the listener.
  switch (flags & pointerButtonMask) {
    case 0:
      own = event.left;
      break;
    case pointerRightButton:
      own = event.right;
      break;
    case pointerMiddleButton:
      own = event.middle;
      break;
  }
  if (own != nullptr && (this->*own)(x, y, flags, extra)) {
    return true;
  }
  ZGLDoublePoint point;
  // Looked up after the sprite's own handler, so a capture or a change of children made there
  // already counts.
  ZGLSprite* target = FindMouseTarget(&point, x, y, flags, extra);
  if (target != nullptr && target != this && (target->*event.child)(point.x, point.y, flags, extra)) {
    return true;
  }
  // Asked again: the first call or a child's handling may have replaced the
  // listener or let it go.
  listener = skip ? nullptr : GetMouseListener();
  return listener != nullptr && (listener->*event.listenerAfter)(this, x, y, flags, extra);
}

bool ZGLSprite::OnButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  // The last entry is this same method, called on the child, so the event descends level by level
  // and reaches overrides.
  static constexpr ButtonEvent event = {&ZGLSpriteMouseListener::OnButtonDown,
                                        &ZGLSpriteMouseListener::AfterButtonDown, &ZGLSprite::OnLButtonDown,
                                        &ZGLSprite::OnRButtonDown,           &ZGLSprite::OnMButtonDown,
                                        &ZGLSprite::OnButtonDown};
  return DispatchButton(event, x, y, flags, extra);
}

bool ZGLSprite::OnButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  static constexpr ButtonEvent event = {&ZGLSpriteMouseListener::OnButtonUp, &ZGLSpriteMouseListener::AfterButtonUp,
                                        &ZGLSprite::OnLButtonUp,           &ZGLSprite::OnRButtonUp,
                                        &ZGLSprite::OnMButtonUp,           &ZGLSprite::OnButtonUp};
  return DispatchButton(event, x, y, flags, extra);
}

bool ZGLSprite::OnButtonDblClk(double x, double y, uint64_t flags, uint64_t extra) {
  static constexpr ButtonEvent event = {&ZGLSpriteMouseListener::OnButtonDblClk,
                                        &ZGLSpriteMouseListener::AfterButtonDblClk, &ZGLSprite::OnLButtonDblClk,
                                        &ZGLSprite::OnRButtonDblClk,           &ZGLSprite::OnMButtonDblClk,
                                        &ZGLSprite::OnButtonDblClk};
  return DispatchButton(event, x, y, flags, extra);
}

bool ZGLSprite::OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  // Takes the focus but returns false, so the press goes on to the child; a focusable child hit
  // below asks for the focus afterwards and becomes the end of the focus chain.
  if ((m_flagsUI & uiFocusable) != 0) {
    SetKeyFocus();
  }
  return false;
}

// The default handlers answer false, which lets DispatchButton continue with the child and the
// after call.
bool ZGLSprite::OnLButtonUp(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnLButtonDblClk(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnRButtonDown(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnRButtonUp(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnRButtonDblClk(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnMButtonDown(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnMButtonUp(double, double, uint64_t, uint64_t) { return false; }
bool ZGLSprite::OnMButtonDblClk(double, double, uint64_t, uint64_t) { return false; }

// --- Keys, input method and commands.

// After Tab or an arrow key the result says whether the focus moved (or a
// modal group ended the walk): false lets the parent go on with the key.
bool ZGLSprite::OnKeyDown(uint64_t key, uint64_t flags) {
  if (ZGLSpriteKeyListener* listener = GetKeyListener(); listener != nullptr && listener->OnKeyDown(this, key, flags)) {
    return true;
  }
  // The focused child is asked before this sprite navigates, so the innermost focus tries to move
  // first and each ancestor tries only after it has failed.
  if (ZGLSprite* focus = m_refKeyFocus.Get(); focus != nullptr && focus->OnKeyDown(key, flags)) {
    return true;
  }
  if ((m_flagsUI & uiNoNavigation) != 0) {
    return false;
  }
  // Tab walks the children of this sprite in list order, while the arrow keys look for a neighbour
  // among its siblings. The y axis points down, so up is -1.
  switch (key) {
    case kKeyTab:
      return (flags & kKeyShift) != 0 ? FocusPrevious() : FocusNext();
    case kKeyLeft:
      return MoveFocus({-1.0, 0.0});
    case kKeyUp:
      return MoveFocus({0.0, -1.0});
    case kKeyRight:
      return MoveFocus({1.0, 0.0});
    case kKeyDown:
      return MoveFocus({0.0, 1.0});
    default:
      return false;
  }
}

bool ZGLSprite::OnKeyUp(uint64_t key, uint64_t flags) {
  if (ZGLSpriteKeyListener* listener = GetKeyListener(); listener != nullptr && listener->OnKeyUp(this, key, flags)) {
    return true;
  }
  // Follows the focus chain like OnKeyDown but has no navigation step, so releasing Tab or an
  // arrow key does nothing here.
  ZGLSprite* focus = m_refKeyFocus.Get();
  return focus != nullptr && focus->OnKeyUp(key, flags);
}

bool ZGLSprite::OnChar(char16_t character) {
  // Characters and the composition events below take the same route: the listener first, then the
  // focused child; without either the result is false.
  if (ZGLSpriteKeyListener* listener = GetKeyListener(); listener != nullptr && listener->OnChar(this, character)) {
    return true;
  }
  ZGLSprite* focus = m_refKeyFocus.Get();
  return focus != nullptr && focus->OnChar(character);
}

bool ZGLSprite::OnEndComposition() {
  if (ZGLSpriteKeyListener* listener = GetKeyListener(); listener != nullptr && listener->OnEndComposition(this)) {
    return true;
  }
  ZGLSprite* focus = m_refKeyFocus.Get();
  return focus != nullptr && focus->OnEndComposition();
}

bool ZGLSprite::OnCompositionString(const SSystem::SString* composition) {
  if (ZGLSpriteKeyListener* listener = GetKeyListener();
      listener != nullptr && listener->OnCompositionString(this, composition)) {
    return true;
  }
  ZGLSprite* focus = m_refKeyFocus.Get();
  return focus != nullptr && focus->OnCompositionString(composition);
}

bool ZGLSprite::OnStartComposition(ZGLInputStartComposition* composition) {
  if (ZGLSpriteKeyListener* listener = GetKeyListener();
      listener != nullptr && listener->OnStartComposition(this, composition)) {
    return true;
  }
  ZGLSprite* focus = m_refKeyFocus.Get();
  // Only an answer from the child is converted below; if this sprite's own listener answers, its
  // values are returned as they are.
  if (focus == nullptr || !focus->OnStartComposition(composition)) {
    return false;
  }
  if ((composition->nFlags & 0x1) != 0) {
    ZGLDoublePoint start = {static_cast<double>(composition->ptStart.x), static_cast<double>(composition->ptStart.y)};
    // Without a usable transform the values stay unchanged, and the call still succeeds.
    if (TransformToParent(&start)) {
      composition->ptStart = {ClampToInt32(start.x), ClampToInt32(start.y)};
    }
  }
  if ((composition->nFlags & 0x2) != 0) {
    const ZGLImageRect& area = composition->rctArea;
    // ZGLRect has inclusive edges: x = 10 with w = 5 gives right = 14, and 14 - 10 + 1 restores 5
    // below. The sums are made in double and clamped so that extreme values do not overflow.
    ZGLRect rect = {area.x, area.y, ClampToInt32(static_cast<double>(area.x) + area.w - 1),
                   ClampToInt32(static_cast<double>(area.y) + area.h - 1)};
    if (TransformRectToParent(&rect)) {
      composition->rctArea = {rect.left, rect.top, ClampToInt32(static_cast<double>(rect.right) - rect.left + 1),
                              ClampToInt32(static_cast<double>(rect.bottom) - rect.top + 1)};
    }
  }
  return true;
}

bool ZGLSprite::OnCommand(const char16_t* command, uint64_t param, uint64_t code, int priority, bool overwritable) {
  // A listener that returns true consumes the command here, so no ancestor sees it.
  if (ZGLSpriteKeyListener* listener = GetKeyListener();
      listener != nullptr && listener->OnCommand(this, command, param, code, priority, overwritable)) {
    return true;
  }
  return BubbleCommand(command, param, code, priority, overwritable);
}

// Sends the command to the parent with this sprite's id in front: "ok" from a sprite "page"
// arrives as "page\ok", and one level higher, through "main", as "main\page\ok".
bool ZGLSprite::BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                              bool overwritable) {
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    // At the top the command turns round and goes down the focus chain. Priority and overwritable
    // are not passed on, and the top sprite's own id is not added to the path.
    return RouteCommandToFocus(command, param, code);
  }
  // A sprite without an id adds no separator either, so plain grouping sprites do not show in the
  // path.
  if (m_strID.IsEmpty()) {
    return parent->OnCommand(command, param, code, priority, overwritable);
  }
  SSystem::SString path = m_strID;
  path.Append(u'\\');
  // A null command becomes an empty last part, giving "page\".
  path.Append(command != nullptr ? command : u"");
  return parent->OnCommand(path, param, code, priority, overwritable);
}

bool ZGLSprite::RouteCommandToFocus(const char16_t* command, uint64_t param, uint64_t code) {
  ZGLSprite* focus = m_refKeyFocus.Get();
  // Descends link by link; where no child has the focus, the answer is false.
  return focus != nullptr && focus->RouteCommandToFocus(command, param, code);
}

// --- Command elements.

int ZGLSprite::InvokeCommand(SSystem::SXMLDocument* element) {
  // A result of 1 means that the element was refused and no flag changed; 0 means that it was
  // understood, even if it had none of the listed attributes.
  if (element == nullptr || element->m_nKind != SSystem::SXMLDocument::nodeElement) {
    return 1;
  }
  struct FlagAttribute {
    const char16_t* name;
    uint64_t bit;
  };
  // basic_flag: "true" sets the bit; input: "true" accepts the input, so
  // anything else sets the ignoring bit.
  static constexpr FlagAttribute basic[] = {
      {u"hit_transparency", uiHitTransparent}, {u"modal_first", uiModalFirst}, {u"modal_end", uiModalEnd}};
  static constexpr FlagAttribute input[] = {{u"key", uiIgnoreKey}, {u"wheel", uiIgnoreWheel}};
  const bool isBasic = element->m_strTag == u"basic_flag";
  if (!isBasic && element->m_strTag != u"input") {
    return 1;
  }
  AutoLock lock(this, __LINE__);
  for (const FlagAttribute& attribute : isBasic ? std::span<const FlagAttribute>(basic) : std::span<const FlagAttribute>(input)) {
    const SSystem::SXMLDocument::AttributeValue* value = element->FindAttribute(attribute.name);
    // An absent attribute keeps its flag, so an element can change one flag without resetting the
    // others.
    if (value == nullptr) {
      continue;
    }
    m_flagsUI &= ~attribute.bit;
    // For input, key="true" compares true with false and leaves uiIgnoreKey cleared, while
    // wheel="false" sets uiIgnoreWheel. For basic_flag, a text other than "true" leaves the bit
    // cleared.
    if ((value->m_strText == u"true") == isBasic) {
      m_flagsUI |= attribute.bit;
    }
  }
  return 0;
}

int ZGLSprite::InvokeCommands(const char16_t* xml) {
  SSystem::SXMLDocument document;
  // Null is parsed as empty text.
  SSystem::SStringParser parser(xml != nullptr ? xml : u"");
  SSystem::SXMLDocument::EntityTable entities;
  // The whole text is parsed before the first command runs, so a syntax error changes nothing.
  if (document.ParseContents(parser, entities, nullptr) != 0) {
    return 1;
  }
  int result = 0;
  for (SSystem::SXMLDocument* node : document.m_arrayChildren) {
    // A refused node makes the result 1 but does not stop the ones after it, so a result of 1 may
    // still mean that some flags have changed.
    if (node != nullptr && InvokeCommand(node) != 0) {
      result = 1;
    }
  }
  return result;
}

}  // namespace ZorvikGL
