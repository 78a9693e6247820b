// The mouse scroller with an injected clock: bounds, the speed of a drag and
// its glide under friction, wheel factors, the tick limited by the clock,
// clicks in press mode, scroll flags and the scroll bars moved along.
#include "common/zorvikglx/sprite/zglx_sprite_mouse_scroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "sprite_test_support.h"

namespace {

using namespace ZorvikGL;
using sprite_test::SpriteFixture;

// Notes the scrolls and the events the scroller passes on.
class ScrollLogListener : public ZGLSpriteMouseScrollerListener {
 public:
  // Counts calls without looking at the sprite, so a test can tell "moved" apart from "told about
  // a step".
  void OnScrolled(ZGLSprite*) override { ++scrolled; }
  bool OnButtonUp(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Add("up"); }
  bool OnButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Add("down"); }
  bool AfterButtonUp(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Add("after-up"); }
  bool AfterButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Add("after-down"); }
  // Answers false, unlike the button handlers, so that a test can see the scroller report a wheel
  // turn as handled whatever the listener says.
  bool OnMouseWheel(ZGLSprite*, int, double, double, uint64_t, uint64_t) override {
    Add("wheel");
    return false;
  }
  // Keeps the order of the events as well as their names. The true it returns is what the button
  // handlers answer the scroller with.
  bool Add(const std::string& event) {
    log.push_back(event);
    return true;
  }
  std::vector<std::string> log;
  int scrolled = 0;
};

// Records the mouse leaves it gets and the scroll positions it is given.
class RecordingSprite : public ZGLSprite {
 public:
  // Notes the flags before the base class handles the leave, so the record holds what the scroller
  // sent.
  void OnMouseLeave(uint64_t flags, uint64_t extra) override {
    leaves.push_back(flags);
    ZGLSprite::OnMouseLeave(flags, extra);
  }
  // Replaces the base behaviour: a sprite used as a scroll bar just stores the value and direction
  // and does not move.
  void SetScrollPos(int64_t value, int direction) override { positions.push_back({value, direction}); }
  std::vector<uint64_t> leaves;
  std::vector<std::pair<int64_t, int>> positions;
};

// Drives the scroller by calling its handlers directly on a bare sprite. Time stands still except
// where a test or a helper adds to m_now, which makes speeds and distances exact enough to compare
// with worked numbers.
class MouseScrollerTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    m_scroller = new ZGLSpriteMouseScroller;
    // The lambda captures nothing, so it converts to a plain function pointer; the clock's state
    // travels as the address of m_now and is read afresh at every call.
    m_scroller->SetClock([](void* now) { return *static_cast<uint64_t*>(now); }, &m_now);
    m_scroller->SetListener(&m_listener);
  }
  void TearDown() override {
    // The listener is detached before the scroller is deleted, so nothing can be reported to it
    // during destruction. Deleting through a base class needs that base to have a virtual
    // destructor.
    m_scroller->SetListener(nullptr);
    delete static_cast<ZGLSpriteMouseListener*>(m_scroller);
    SpriteFixture::TearDown();
  }
  // Press at (x, y) and moves by (dx, dy) taking ms.
  void Drag(double x, double y, double dx, double dy, uint64_t ms) {
    m_scroller->AfterButtonDown(&m_sprite, x, y, 0, 0);
    // The clock has to advance between the press and the move, because the speed is the step
    // divided by this time: 30 px in 100 ms gives 300 px/s.
    m_now += ms;
    m_scroller->OnMouseMove(&m_sprite, x + dx, y + dy, 0, 0);
  }
  // Leaves the clock alone, so the speed measured at the last move is the one the glide starts
  // with.
  void Release(double x, double y) { m_scroller->OnButtonUp(&m_sprite, x, y, 0, 0); }
  // One tick of ms, with the clock advancing as much.
  void Tick(int ms) {
    // Moving the clock by the same amount as the elapsed time makes both limits of a tick equal,
    // so the tick counts in full.
    m_now += uint64_t(ms);
    m_scroller->OnTimer(&m_sprite, ms);
  }
  double X() const { return m_sprite.GetParameter().vDst.x; }

  uint64_t m_now = 1000;
  RecordingSprite m_sprite;
  ScrollLogListener m_listener;
  ZGLSpriteMouseScroller* m_scroller = nullptr;
};

TEST_F(MouseScrollerTest, TheBoundsHoldForDragsAndGlidesWhicheverBoundIsLarger) {
  m_scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollHorizontal);
  // The first x bound is larger than the second here; the range is still -500 to 0.
  m_scroller->SetBounds(0, 0, -500, 0);
  Drag(10, 10, 40, 0, 100);  // towards x = 40
  EXPECT_EQ(X(), 0.0);
  m_now += 10;
  // The pointer goes from 50 to -290. The 340 px count from the clamped position 0, not from the
  // 40 the drag asked for, so x becomes -340; 340 px in 0.01 s is 34000 px/s to the left.
  m_scroller->OnMouseMove(&m_sprite, 10 - 300, 10, 0, 0);  // back 340 px in 10 ms
  Release(10 - 300, 10);
  EXPECT_EQ(X(), -340.0);
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityX(), -34000.0);
  // At that speed one 16 ms tick could cover over 500 px while 160 px are left, so the glide runs
  // into the bound at once and must be held there for the remaining ticks.
  for (int i = 0; i < 200; ++i) {
    Tick(16);
    ASSERT_GE(X(), -500.0);
  }
  EXPECT_EQ(X(), -500.0);
}

TEST_F(MouseScrollerTest, AGlideOf300PixelsPerSecondDecaysWithTheFrictionAndStopsNear2Point8Seconds) {
  m_scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollHorizontal);
  m_scroller->SetBounds(-1e6, 0, 1e6, 0);
  Drag(0, 0, 30, 0, 100);
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityX(), 300.0);
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityY(), 0.0);
  Release(30, 0);
  int elapsed = 0;
  // Fifty ticks of 20 ms make exactly one second, after which a tenth of the 300 px/s is left: the
  // default friction is the share of speed kept per second.
  while (elapsed < 1000) {
    Tick(20);
    elapsed += 20;
  }
  EXPECT_NEAR(m_scroller->GetVelocityX(), 30.0, 1e-9);
  // The second condition ends the loop if the speed does not reach zero, so a failure shows up as
  // a wrong time and not as a hang.
  while (m_scroller->GetVelocityX() != 0.0 && elapsed < 10000) {
    Tick(20);
    elapsed += 20;
  }
  // 300 * 0.1^2.78 is about 0.5, so the glide is cut off near half a pixel per second instead of
  // fading forever. The distance checked next is 30 + 130.3, about 160 px.
  EXPECT_NEAR(elapsed / 1000.0, 2.78, 0.03);
  // Distance: the integral of 300 * 0.1^t, stepped every 20 ms.
  EXPECT_NEAR(X(), 30 + 300 / std::log(10.0), 5.0);
  const double stopped = X();
  Tick(20);
  EXPECT_EQ(X(), stopped);
}

TEST_F(MouseScrollerTest, FrictionOfZeroStopsAGlideAtOnce) {
  m_scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollHorizontal);
  m_scroller->SetBounds(-1e6, 0, 1e6, 0);
  // A share of zero leaves no speed after any time. The decay comes before the movement in a tick:
  // moved first, the sprite would have gone 300 * 0.016 = 4.8 px further than 30.
  m_scroller->SetFriction(0);
  Drag(0, 0, 30, 0, 100);
  Release(30, 0);
  Tick(16);
  EXPECT_EQ(m_scroller->GetVelocityX(), 0.0);
  EXPECT_EQ(X(), 30.0);
}

TEST_F(MouseScrollerTest, AWheelTurnReplacesTheSpeedWithTheWheelFactors) {
  EXPECT_TRUE(m_scroller->OnMouseWheel(&m_sprite, 120, 0, 0, 0, 0));
  // The speed is the wheel delta times the factor over 256. The values here correspond to default
  // factors of 0.1 across and 256 down: 120 * 0.1 / 256 = 0.046875 and 120 * 256 / 256 = 120.
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityX(), 0.046875);
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityY(), 120.0);
  EXPECT_EQ(m_listener.log, (std::vector<std::string>{"wheel"}));  // it answered false: still true
  m_scroller->SetWheelFactors(2, -1);
  // -256 * 2 / 256 = -2 and -256 * -1 / 256 = 1. The earlier speed is not added in, and a negative
  // factor turns the direction round.
  m_scroller->OnMouseWheel(&m_sprite, -256, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityX(), -2.0);
  EXPECT_DOUBLE_EQ(m_scroller->GetVelocityY(), 1.0);
}

TEST_F(MouseScrollerTest, ATickAdvancesByTheSmallerOfItsElapsedTimeAndTheClock) {
  m_scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollVertical);
  m_scroller->SetBounds(0, -1e6, 0, 1e6);
  m_scroller->SetFriction(1.0);  // no decay: the distance shows the time
  m_scroller->OnMouseWheel(&m_sprite, 256, 0, 0, 0, 0);  // 256 px/s down
  m_scroller->OnTimer(&m_sprite, 0);  // the clock's start
  m_now += 300;
  m_scroller->OnTimer(&m_sprite, 16);  // 300 ms of clock, 16 ms elapsed
  // The long clock gap does not make the sprite jump: 16 ms at 256 px/s is 4.096 px, where 300 ms
  // would give 76.8.
  EXPECT_NEAR(m_sprite.GetParameter().vDst.y, 256 * 0.016, 1e-9);
  m_now += 5;
  m_scroller->OnTimer(&m_sprite, 16);  // 5 ms of clock
  // Now the clock is the smaller one and adds 5 ms, 21 ms in total and 5.376 px.
  EXPECT_NEAR(m_sprite.GetParameter().vDst.y, 256 * 0.021, 1e-9);
}

TEST_F(MouseScrollerTest, WithoutScrollFlagsNothingMovesButEveryDragStepIsTold) {
  m_sprite.SetPosition(50, 60);
  Drag(0, 0, 30, 40, 100);
  m_now += 10;
  m_scroller->OnMouseMove(&m_sprite, 40, 50, 0, 0);
  // One step from Drag and one from the move above, both reported although no axis may scroll.
  EXPECT_EQ(m_listener.scrolled, 2);
  Release(40, 50);
  for (int i = 0; i < 5; ++i) {
    Tick(16);
  }
  m_scroller->OnMouseWheel(&m_sprite, 256, 0, 0, 0, 0);
  Tick(16);
  EXPECT_EQ(X(), 50.0);
  EXPECT_EQ(m_sprite.GetParameter().vDst.y, 60.0);
  // The glide ticks, the wheel turn and its tick add no notices; without flags just the drag steps
  // are told.
  EXPECT_EQ(m_listener.scrolled, 2);
}

TEST_F(MouseScrollerTest, InPressModeAShortDragIsAClickAndALongOneMakesTheChildrenLetGo) {
  m_scroller->SetPressMode(true);
  m_scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollVertical);
  m_scroller->SetBounds(0, -1000, 0, 1000);
  // Within 16 px: the listener hears the button-up, then the button-down.
  EXPECT_TRUE(m_scroller->OnButtonDown(&m_sprite, 10, 10, 0, 0));
  EXPECT_TRUE(m_scroller->IsDragging());
  // The pointer travels 10 px, less than the 16 px that separate a click from a drag.
  m_now += 50;
  m_scroller->OnMouseMove(&m_sprite, 10, 20, 0, 0);
  EXPECT_TRUE(m_scroller->OnButtonUp(&m_sprite, 10, 20, 0, 0));
  // The press itself was not passed on, or "down" would stand first; both events reach the
  // listener at the release.
  EXPECT_EQ(m_listener.log, (std::vector<std::string>{"up", "down"}));
  EXPECT_TRUE(m_sprite.leaves.empty());
  // 20 px: the children see a leave carrying the listener-skip bit, once.
  m_listener.log.clear();
  m_scroller->OnButtonDown(&m_sprite, 10, 10, 0, 0);
  m_now += 50;
  m_scroller->OnMouseMove(&m_sprite, 10, 30, 0, 0);
  m_now += 50;
  // The pointer is now 25 px away, still beyond the limit, and must not cause a second leave.
  m_scroller->OnMouseMove(&m_sprite, 10, 35, 0, 0);
  ASSERT_EQ(m_sprite.leaves.size(), 1u);
  EXPECT_EQ(m_sprite.leaves[0], ZGLSprite::pointerSkipListener);
  m_scroller->OnButtonUp(&m_sprite, 10, 35, 0, 0);
  EXPECT_EQ(m_listener.log, (std::vector<std::string>{"up"}));  // passed on, no click
  // A right press is the listener's.
  m_listener.log.clear();
  // The right button goes straight to the listener, whose answer is returned, and starts no drag.
  EXPECT_TRUE(m_scroller->OnButtonDown(&m_sprite, 10, 10, ZGLSprite::pointerRightButton, 0));
  EXPECT_FALSE(m_scroller->IsDragging());
  EXPECT_EQ(m_listener.log, (std::vector<std::string>{"down"}));
}

TEST_F(MouseScrollerTest, WithoutPressModeAClickIsToldAsTheAfterNotices) {
  m_scroller->AfterButtonDown(&m_sprite, 10, 10, 0, 0);
  // Two pixels of travel still count as a click. Here the press came in through AfterButtonDown,
  // and the click is told through the matching pair of after-handlers.
  EXPECT_TRUE(m_scroller->OnButtonUp(&m_sprite, 12, 10, 0, 0));
  EXPECT_EQ(m_listener.log, (std::vector<std::string>{"after-up", "after-down"}));
  m_scroller->SetListener(nullptr);
  m_scroller->AfterButtonDown(&m_sprite, 10, 10, 0, 0);
  // With nobody to tell, the same click is reported as not handled.
  EXPECT_FALSE(m_scroller->OnButtonUp(&m_sprite, 12, 10, 0, 0));
}

TEST_F(MouseScrollerTest, TheScrollBarsFollowThePositionRoundedHalfToEven) {
  RecordingSprite horizontal, vertical;
  m_scroller->SetScrollBars(&horizontal, &vertical);
  m_scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollHorizontal | ZGLSpriteMouseScroller::scrollVertical);
  m_scroller->SetBounds(10, 0, -100, 100);
  m_scroller->SetScrollBarScales(0.5, 0.25);
  struct Case {
    double x, y;
    int64_t barX, barY;
  } cases[] = {{5, 2, -2, 0}, {7, 6, -2, 2}, {-1, 10, -6, 2}, {-200, 300, -55, 25}};
  for (const Case& c : cases) {
    m_scroller->MoveTo(c.x, c.y, &m_sprite);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(horizontal.positions.empty());
    // The direction passed along is 1 for the horizontal bar and 2 for the vertical one.
    EXPECT_EQ(horizontal.positions.back(), (std::pair<int64_t, int>{c.barX, 1})) << c.x;
    EXPECT_EQ(vertical.positions.back(), (std::pair<int64_t, int>{c.barY, 2})) << c.y;
  }
  // Unchanged positions still set the bars and tell the listener.
  const size_t before = horizontal.positions.size();
  const int told = m_listener.scrolled;
  m_scroller->MoveTo(-200, 300, &m_sprite);
  EXPECT_EQ(horizontal.positions.size(), before + 1);
  EXPECT_EQ(m_listener.scrolled, told + 1);
}

TEST_F(MouseScrollerTest, TheScrollerIsMadeByNameAsAListenerAndATimer) {
  // The lookup needs the name with its namespace and yields a factory function, or null for a name
  // that is not registered.
  auto create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteMouseScroller"));
  ASSERT_NE(create, nullptr);
  VKLObject* object = create();
  // Both casts start from the common base, so they check that the run-time type information names
  // both bases of the scroller.
  EXPECT_NE(vkl_cast<ZGLSpriteMouseListener>(object), nullptr);
  EXPECT_NE(vkl_cast<ZGLSpriteTimer>(object), nullptr);
  delete object;
}

}  // namespace
