// ZorvikGL::ZGLSpriteMouseScroller: drag, release, wheel and the glide.
#include "common/zorvikglx/sprite/zglx_sprite_mouse_scroller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMouseScrollerListener, "ZorvikGL::ZGLSpriteMouseScrollerListener",
                        ZGLSpriteMouseListener, zglNewSpriteMouseScrollerListener)

// Made by class name as the mouse listener it is (its timer base is a
// second object root).
VKLObject* zglNewSpriteMouseScroller() { return static_cast<ZGLSpriteMouseListener*>(new ZGLSpriteMouseScroller); }
ZGL_IMPLEMENT_CLASS_OF(ZGLSpriteMouseScroller, zglNewSpriteMouseScroller)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLSpriteMouseScroller, "ZorvikGL::ZGLSpriteMouseScroller",
                               &ZGLSpriteMouseListener::m_RuntimeClass,
                               ::ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLSpriteMouseScroller",
                                                                            &zglNewSpriteMouseScroller,
                                                                            &ZGLSpriteMouseScroller::m_RuntimeClass))

void ZGLSpriteMouseScrollerListener::OnScrolled(ZGLSprite*) {}

namespace {

constexpr uint64_t kLeftButtonMask = ZGLSprite::pointerButtonMask;
// A glide component below this speed (pixels per second) stops.
constexpr double kStopSpeed = 0.5;
constexpr double kScrollerWheelUnit = 256.0;

uint64_t ScrollerEngineClock(void*) { return SSystem::CurrentMilliSec(); }

bool IsLeftButton(uint64_t flags) { return (flags & kLeftButtonMask) == 0; }

double Clamp(double value, double a, double b) { return std::clamp(value, std::min(a, b), std::max(a, b)); }

// A scroll-bar position: computed in double precision, narrowed to single
// and rounded to the nearest integer (halves to even).
int64_t BarPosition(double position, double bound, double scale) {
  return int64_t(std::nearbyint(float((position - bound) * scale)));
}

}  // namespace

ZGLSpriteMouseScroller::ZGLSpriteMouseScroller() : m_pfnClock(&ScrollerEngineClock) { m_tLastEvent = Now(); }

ZGLSpriteMouseScroller::~ZGLSpriteMouseScroller() = default;

void ZGLSpriteMouseScroller::SetBounds(double xA, double yA, double xB, double yB) {
  m_vBoundA[0] = xA;
  m_vBoundA[1] = yA;
  m_vBoundB[0] = xB;
  m_vBoundB[1] = yB;
}

void ZGLSpriteMouseScroller::SetWheelFactors(double x, double y) {
  m_vWheelFactor[0] = x;
  m_vWheelFactor[1] = y;
}

void ZGLSpriteMouseScroller::SetListener(ZGLSpriteMouseScrollerListener* listener) { m_refListener = listener; }

ZGLSpriteMouseScrollerListener* ZGLSpriteMouseScroller::GetListener() const { return m_refListener.Get(); }

void ZGLSpriteMouseScroller::SetScrolledSprite(ZGLSprite* sprite) { m_refScrolled = sprite; }

void ZGLSpriteMouseScroller::SetScrollBars(ZGLSprite* horizontal, ZGLSprite* vertical) {
  m_refHorizontalBar = horizontal;
  m_refVerticalBar = vertical;
}

void ZGLSpriteMouseScroller::SetScrollBarScales(double x, double y) {
  m_vBarScale[0] = x;
  m_vBarScale[1] = y;
}

void ZGLSpriteMouseScroller::SetClock(Clock clock, void* context) {
  m_pfnClock = clock != nullptr ? clock : &ScrollerEngineClock;
  m_pClockContext = context;
  m_tLastEvent = Now();
}

ZGLSprite* ZGLSpriteMouseScroller::ScrolledSprite(ZGLSprite* fallback) const {
  ZGLSprite* scrolled = m_refScrolled.Get();
  return scrolled != nullptr ? scrolled : fallback;
}

// --- Moving.

// An axis the flags keep still is not limited either: a scroller that moves
// only vertically leaves the sprite's x wherever it is.
void ZGLSpriteMouseScroller::MoveTo(double x, double y, ZGLSprite* sprite) {
  if ((m_flagsScroll & scrollHorizontal) != 0) {
    x = Clamp(x, m_vBoundA[0], m_vBoundB[0]);
  }
  if ((m_flagsScroll & scrollVertical) != 0) {
    y = Clamp(y, m_vBoundA[1], m_vBoundB[1]);
  }
  const ZGLDoublePoint3& now = sprite->GetParameter().vDst;
  if (x != now.x || y != now.y) {
    sprite->SetPosition(x, y);
  }
  MoveScrollBars(sprite);
  if (ZGLSpriteMouseScrollerListener* listener = GetListener()) {
    listener->OnScrolled(sprite);
  }
}

void ZGLSpriteMouseScroller::MoveScrollBars(ZGLSprite* sprite) {
  SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
  const ZGLDoublePoint3& position = sprite->GetParameter().vDst;
  if (ZGLSprite* bar = m_refHorizontalBar.Get()) {
    bar->SetScrollPos(BarPosition(position.x, m_vBoundA[0], m_vBarScale[0]), 1);
  }
  if (ZGLSprite* bar = m_refVerticalBar.Get()) {
    bar->SetScrollPos(BarPosition(position.y, m_vBoundA[1], m_vBarScale[1]), 2);
  }
  SSystem::g_mutexGlobal->Release();
}

// --- Passing events on.

bool ZGLSpriteMouseScroller::PassOn(ButtonHandler handler, ZGLSprite* sprite, double x, double y, uint64_t flags,
                                    uint64_t extra) {
  ZGLSpriteMouseScrollerListener* listener = GetListener();
  return listener != nullptr && (listener->*handler)(sprite, x, y, flags, extra);
}

bool ZGLSpriteMouseScroller::OnButtonDblClk(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) {
  return PassOn(&ZGLSpriteMouseListener::OnButtonDblClk, sprite, x, y, flags, extra);
}

bool ZGLSpriteMouseScroller::AfterButtonUp(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) {
  return PassOn(&ZGLSpriteMouseListener::AfterButtonUp, sprite, x, y, flags, extra);
}

bool ZGLSpriteMouseScroller::AfterButtonDblClk(ZGLSprite* sprite, double x, double y, uint64_t flags,
                                               uint64_t extra) {
  return PassOn(&ZGLSpriteMouseListener::AfterButtonDblClk, sprite, x, y, flags, extra);
}

// --- Dragging.

void ZGLSpriteMouseScroller::StartDrag(ZGLSprite* sprite, double x, double y) {
  ZGLDoublePoint point = {x, y};
  sprite->TransformToParent(&point);
  m_ptLastDrag[0] = point.x;
  m_ptLastDrag[1] = point.y;
  m_bDragging = true;
  m_vDragSum[0] = m_vDragSum[1] = 0.0;
  m_bClickPending = true;
  sprite->SetMouseCapture();
  m_tLastEvent = Now();
}

bool ZGLSpriteMouseScroller::OnButtonDown(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) {
  if (!m_bPressMode || !IsLeftButton(flags)) {
    return PassOn(&ZGLSpriteMouseListener::OnButtonDown, sprite, x, y, flags, extra);
  }
  if (sprite->IsInteractiveAt(x, y)) {
    return false;
  }
  StartDrag(sprite, x, y);
  // The children still see the press; the listener-skip bit keeps it from
  // coming back here.
  sprite->OnButtonDown(x, y, flags | ZGLSprite::pointerSkipListener, extra);
  return true;
}

bool ZGLSpriteMouseScroller::AfterButtonDown(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) {
  if (m_bPressMode || !IsLeftButton(flags)) {
    return PassOn(&ZGLSpriteMouseListener::AfterButtonDown, sprite, x, y, flags, extra);
  }
  StartDrag(sprite, x, y);
  return true;
}

bool ZGLSpriteMouseScroller::OnMouseMove(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) {
  if (!m_bDragging) {
    ZGLSpriteMouseScrollerListener* listener = GetListener();
    return listener != nullptr && listener->OnMouseMove(sprite, x, y, flags, extra);
  }
  ZGLDoublePoint point = {x, y};
  sprite->TransformToParent(&point);
  const double dx = point.x - m_ptLastDrag[0];
  const double dy = point.y - m_ptLastDrag[1];
  const int64_t now = Now();
  const double dt = double(now - m_tLastEvent) / 1000.0;
  m_tLastEvent = now;
  ZGLSprite* scrolled = ScrolledSprite(sprite);
  const ZGLDoublePoint3 position = scrolled->GetParameter().vDst;
  MoveTo((m_flagsScroll & scrollHorizontal) != 0 ? position.x + dx : position.x,
         (m_flagsScroll & scrollVertical) != 0 ? position.y + dy : position.y, scrolled);
  m_vDragSum[0] += dx;
  m_vDragSum[1] += dy;
  m_ptLastDrag[0] = point.x;
  m_ptLastDrag[1] = point.y;
  if (std::sqrt(m_vDragSum[0] * m_vDragSum[0] + m_vDragSum[1] * m_vDragSum[1]) > m_rClickThreshold) {
    if (m_bClickPending && m_bPressMode) {
      // The children drop the press they saw.
      sprite->OnMouseLeave(flags | ZGLSprite::pointerSkipListener, extra);
    }
    m_bClickPending = false;
  }
  if (dt > 0.0) {
    m_vVelocity[0] = dx / dt;
    m_vVelocity[1] = dy / dt;
  }
  return false;
}

void ZGLSpriteMouseScroller::OnMouseLeave(ZGLSprite* sprite, uint64_t flags, uint64_t extra) {
  if (m_bDragging) {
    sprite->ReleaseMouseCapture();
    m_bDragging = false;
  }
  if (ZGLSpriteMouseScrollerListener* listener = GetListener()) {
    listener->OnMouseLeave(sprite, flags, extra);
  }
}

bool ZGLSpriteMouseScroller::OnButtonUp(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) {
  if (!m_bDragging) {
    return PassOn(&ZGLSpriteMouseListener::OnButtonUp, sprite, x, y, flags, extra);
  }
  sprite->ReleaseMouseCapture();
  m_bDragging = false;
  m_tLastEvent = Now();
  if (!m_bClickPending) {
    return PassOn(&ZGLSpriteMouseListener::OnButtonUp, sprite, x, y, flags, extra);
  }
  ZGLSpriteMouseScrollerListener* listener = GetListener();
  if (listener == nullptr) {
    return false;
  }
  // The drag stayed a click: the listener hears it as one.
  if (m_bPressMode) {
    const bool up = listener->OnButtonUp(sprite, x, y, flags, extra);
    return listener->OnButtonDown(sprite, x, y, flags, extra) || up;
  }
  const bool up = listener->AfterButtonUp(sprite, x, y, flags, extra);
  return listener->AfterButtonDown(sprite, x, y, flags, extra) || up;
}

bool ZGLSpriteMouseScroller::OnMouseWheel(ZGLSprite* sprite, int delta, double x, double y, uint64_t flags,
                                          uint64_t extra) {
  m_vVelocity[0] = m_vWheelFactor[0] * delta / kScrollerWheelUnit;
  m_vVelocity[1] = m_vWheelFactor[1] * delta / kScrollerWheelUnit;
  if (ZGLSpriteMouseScrollerListener* listener = GetListener()) {
    listener->OnMouseWheel(sprite, delta, x, y, flags, extra);
  }
  return true;
}

// --- Gliding.

bool ZGLSpriteMouseScroller::OnTimer(ZGLSprite* sprite, int msecPast) {
  if (m_bDragging) {
    return false;
  }
  const int64_t now = Now();
  const int64_t ms = std::min<int64_t>(msecPast, now - m_tLastEvent);
  m_tLastEvent = now;
  const double t = double(ms) / 1000.0;
  if (m_rFriction > 0.0) {
    const double k = std::pow(m_rFriction, t);
    for (double& v : m_vVelocity) {
      v *= k;
      if (std::fabs(v) < kStopSpeed) {
        v = 0.0;
      }
    }
  } else {
    m_vVelocity[0] = m_vVelocity[1] = 0.0;
  }
  ZGLSprite* scrolled = ScrolledSprite(sprite);
  const ZGLDoublePoint3 position = scrolled->GetParameter().vDst;
  const bool moveX = (m_flagsScroll & scrollHorizontal) != 0 && m_vVelocity[0] != 0.0;
  const bool moveY = (m_flagsScroll & scrollVertical) != 0 && m_vVelocity[1] != 0.0;
  if (!moveX && !moveY) {
    return false;
  }
  MoveTo(moveX ? position.x + m_vVelocity[0] * t : position.x, moveY ? position.y + m_vVelocity[1] * t : position.y,
         scrolled);
  RefreshHover(scrolled);
  return false;
}

void ZGLSpriteMouseScroller::RefreshHover(ZGLSprite* sprite) {
  ZGLWindowSprite* window = ZGLWindowSprite::FindWindowSprite(sprite, nullptr);
  if (window == nullptr) {
    return;
  }
  window->Lock(SSystem::WAIT_INFINITE);
  int32_t point[2] = {0, 0};
  if (window->GetCursorPosition(point, 0) == 0) {
    window->OnMouseMove(double(point[0]), double(point[1]), 0, 0);
  }
  window->Unlock();
}

}  // namespace ZorvikGL
