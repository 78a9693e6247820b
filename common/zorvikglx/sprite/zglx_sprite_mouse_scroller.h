// ZorvikGL::ZGLSpriteMouseScroller: drags a sprite's content with the mouse
// (or a finger) and lets it glide on with decaying speed after the release.
//
// It is the mouse listener of the sprite that receives the input and a
// timer of the sprite that ticks the glide. It moves the scrolled sprite (the
// listened sprite unless another is set) inside a rectangle of allowed
// positions, moves up to two scroll-bar sprites along, turns wheel turns
// into a glide and tells an optional ZGLSpriteMouseScrollerListener of every
// scroll; events it does not use pass on to that listener.
//
// Everything runs on the window's UI thread under the window lock, as the
// sprites' input dispatch and frame update do. MoveTo takes the scrolled
// sprite's lock for the position change, then the engine-wide mutex for the
// scroll bars; the listener is called with no lock of its own.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace ZorvikGL {

// Told after every position change the scroller makes; the mouse events the
// scroller does not use reach it too.
class ZORVIK_API ZGLSpriteMouseScrollerListener : public ZGLSpriteMouseListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMouseScrollerListener, ZGLSpriteMouseListener)

 public:
  virtual void OnScrolled(ZGLSprite* sprite);
};

class ZORVIK_API ZGLSpriteMouseScroller : public ZGLSpriteMouseListener, public ZGLSpriteTimer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMouseScroller, ZGLSpriteMouseListener, ZGLSpriteTimer)

 public:
  using ZGLSpriteMouseListener::operator new;
  using ZGLSpriteMouseListener::operator delete;

  // Scroll flags.
  static constexpr uint32_t scrollHorizontal = 0x1;
  static constexpr uint32_t scrollVertical = 0x2;

  // Milliseconds of a clock (SSystem::CurrentMilliSec unless tests set
  // another).
  using Clock = uint64_t (*)(void* context);

  ZGLSpriteMouseScroller();
  ~ZGLSpriteMouseScroller() override;

  // --- Configuration.
  void SetScrollFlags(uint32_t flags) { m_flagsScroll = flags; }
  uint32_t GetScrollFlags() const { return m_flagsScroll; }
  // The scrolled sprite's x stays between xA and xB, y between yA and yB
  // (either bound of a pair may be the larger).
  void SetBounds(double xA, double yA, double xB, double yB);
  // The fraction of the speed left after one second of gliding (0 or less
  // stops a glide at once).
  void SetFriction(double friction) { m_rFriction = friction; }
  double GetFriction() const { return m_rFriction; }
  // A wheel turn of delta gives the speed (x, y) × delta / 256.
  void SetWheelFactors(double x, double y);
  void SetListener(ZGLSpriteMouseScrollerListener* listener);
  ZGLSpriteMouseScrollerListener* GetListener() const;
  // The sprite moved (null: the sprite that delivers the events and ticks).
  void SetScrolledSprite(ZGLSprite* sprite);
  // Scroll bars moved along: position = (sprite position - bound A) × scale.
  void SetScrollBars(ZGLSprite* horizontal, ZGLSprite* vertical);
  void SetScrollBarScales(double x, double y);
  // On: a drag may begin at any left press that does not land on an
  // interactive child (the children still see the press). Off: only where
  // no child took the press.
  void SetPressMode(bool on) { m_bPressMode = on; }
  // How far (accumulated) a drag may travel and still be a click.
  void SetClickThreshold(double pixels) { m_rClickThreshold = pixels; }
  void SetClock(Clock clock, void* context);

  // --- State.
  double GetVelocityX() const { return m_vVelocity[0]; }
  double GetVelocityY() const { return m_vVelocity[1]; }
  bool IsDragging() const { return m_bDragging; }

  // Moves the scrolled sprite to (x, y) limited to the bounds (on the axes
  // the flags let it move), then sets the scroll bars and tells the
  // listener, also when the position stayed.
  void MoveTo(double x, double y, ZGLSprite* sprite);

  // --- Mouse listener.
  bool OnMouseMove(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  void OnMouseLeave(ZGLSprite* sprite, uint64_t nFlags, uint64_t nExtra) override;
  // Replaces the speed; true whatever the listener answers.
  bool OnMouseWheel(ZGLSprite* sprite, int zDelta, double xPos, double yPos, uint64_t nFlags,
                    uint64_t nExtra) override;
  bool OnButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;

  // --- Timer: one glide step; always false (the scroller stays).
  bool OnTimer(ZGLSprite* sprite, int msecPast) override;

 private:
  using ButtonHandler = bool (ZGLSpriteMouseListener::*)(ZGLSprite*, double, double, uint64_t, uint64_t);
  int64_t Now() const { return int64_t(m_pfnClock(m_pClockContext)); }
  ZGLSprite* ScrolledSprite(ZGLSprite* fallback) const;
  void StartDrag(ZGLSprite* sprite, double x, double y);
  bool PassOn(ButtonHandler handler, ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra);
  void MoveScrollBars(ZGLSprite* sprite);
  // Lets the hover states follow moving content: the pointer's position
  // fed to the window sprite above sprite as a move.
  static void RefreshHover(ZGLSprite* sprite);

  uint32_t m_flagsScroll = 0;
  double m_vBoundA[2] = {0.0, 0.0};
  double m_vBoundB[2] = {0.0, 0.0};
  double m_ptLastDrag[2] = {0.0, 0.0};
  double m_vDragSum[2] = {0.0, 0.0};
  int64_t m_tLastEvent = 0;
  double m_vVelocity[2] = {0.0, 0.0};
  double m_rFriction = 0.1;
  double m_vWheelFactor[2] = {0.1, 256.0};
  SSystem::SSmartReference<ZGLSpriteMouseScrollerListener> m_refListener;
  SSystem::SSmartReference<ZGLSprite> m_refScrolled;
  SSystem::SSmartReference<ZGLSprite> m_refHorizontalBar;
  SSystem::SSmartReference<ZGLSprite> m_refVerticalBar;
  double m_vBarScale[2] = {0.0, 0.0};
  bool m_bPressMode = false;
  bool m_bClickPending = false;
  double m_rClickThreshold = 16.0;
  bool m_bDragging = false;
  Clock m_pfnClock;
  void* m_pClockContext = nullptr;
};

}  // namespace ZorvikGL
