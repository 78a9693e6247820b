// The frame update: timers, actions on the saved base parameters, and the
// redraw requests that travel up the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "common/zorvikglx/sprite/zglx_sprite_imager.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"
#include "sprite_test_support.h"

namespace sprite_update_test {

using namespace ZorvikGL;

// Drives FrameUpdate by hand with fixed millisecond steps and checks what the sprite does with its
// timers, actions and redraw requests. Small probe classes note every call that reaches them, and
// the tests compare those notes with the expected order or rectangles. Timers mostly live on the
// test's stack and stay the test's, while actions, imagers and filters are created with new and
// handed to the sprite for good. Redraw requests start at a sprite and climb to a RootProbe, so a
// probe's list is cleared after the setup calls and before the step under test.
class SpriteUpdateTest : public sprite_test::SpriteFixture {};

// Keeps every redraw request that reaches it.
class RootProbe : public ZGLSprite {
 public:
  // Notes the request as "left,top,right,bottom", or "all" for a null rectangle, then calls the
  // base so that the root still handles the request as a plain sprite would.
  void PostUpdateRect(const ZGLRect* rect) override {
    if (rect == nullptr) {
      requests.push_back("all");
    } else {
      requests.push_back(std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                         std::to_string(rect->right) + "," + std::to_string(rect->bottom));
    }
    ZGLSprite::PostUpdateRect(rect);
  }
  std::vector<std::string> requests;
};

class CountingTimer : public ZGLSpriteTimer {
 public:
  // The timer asks to leave on tick number ticksToLive; the counter behind deleted must outlive
  // the timer, since the destructor writes to it.
  explicit CountingTimer(int ticksToLive, int* deleted = nullptr) : m_nLeft(ticksToLive), m_pDeleted(deleted) {}
  ~CountingTimer() override {
    if (m_pDeleted != nullptr) {
      ++*m_pDeleted;
    }
  }
  bool OnTimer(ZGLSprite* sprite, int msecPast) override {
    ++ticks;
    elapsed += msecPast;
    // True asks the sprite to drop the timer. With a start value of 1 the first tick brings the
    // count to 0 and returns true; with 3 the first two ticks return false.
    return --m_nLeft <= 0;
  }
  int ticks = 0;
  int elapsed = 0;

 private:
  int m_nLeft;
  int* m_pDeleted;
};

TEST_F(SpriteUpdateTest, TimersTickUntilTheyAskToLeave) {
  ZGLSprite sprite;
  ZGLSpriteTimer plain;
  CountingTimer once(1), thrice(3);
  int deleted = 0;
  auto* owned = new CountingTimer(2, &deleted);
  sprite.AddTimer(&plain);
  sprite.AddTimer(&plain);  // listed once
  sprite.AddTimer(&once);
  sprite.AddTimer(&thrice);
  sprite.AddOwnedTimer(owned);
  // Five add calls give four entries, because the second AddTimer of the same pointer adds
  // nothing.
  EXPECT_EQ(sprite.GetTimers().GetLength(), 4u);
  sprite.FrameUpdate(16);
  // The plain timer and `once` left after their first tick; the others
  // ticked in the same frame.
  EXPECT_EQ(sprite.GetTimers().GetLength(), 2u);
  EXPECT_EQ(once.ticks, 1);
  EXPECT_EQ(thrice.ticks, 1);
  EXPECT_EQ(thrice.elapsed, 16);
  // Second tick for both remaining timers: the owned one reaches 0 and is deleted with its entry,
  // while the other still has one tick left.
  sprite.FrameUpdate(20);
  EXPECT_EQ(deleted, 1);  // an owned timer goes with its entry
  EXPECT_EQ(sprite.GetTimers().GetLength(), 1u);
  sprite.FrameUpdate(20);
  EXPECT_EQ(thrice.ticks, 3);
  EXPECT_EQ(sprite.GetTimers().GetLength(), 0u);
  // Timers added with AddTimer stay their creator's; removing one drops it.
  sprite.AddTimer(&thrice);
  // Removal takes the entry out without a tick and leaves the timer object alone, which is on this
  // test's stack.
  sprite.RemoveTimer(&thrice);
  EXPECT_EQ(sprite.GetTimers().GetLength(), 0u);
}

// Moves x from the base by `distance` over its pass and sets the filter
// parameter to its step when asked.
class MoveAction : public ZGLSprite::Action {
 public:
  MoveAction(uint32_t type, uint32_t duration, double distance, bool filter = false)
      : m_distance(distance), m_bFilter(filter) {
    m_type = type;
    m_msecDuration = duration;
  }
  // Adds to the block instead of setting it, so the shares of several actions sum up. That only
  // works because every frame starts again from the saved base.
  void Apply(ZGLSprite::Parameter& block, double t) override {
    block.vDst.x += m_distance * t;
    if (m_bFilter) {
      block.paramFilter = static_cast<int>(t * 100);
    }
    // Keeps each t so that a test can tell not being applied at all from being applied at 0.
    applied.push_back(t);
  }
  std::vector<double> applied;

 private:
  double m_distance;
  bool m_bFilter;
};

TEST_F(SpriteUpdateTest, ActionsWorkOnTheBaseSavedWhenTheFirstWasAdded) {
  ZGLSprite sprite;
  sprite.SetPosition(100, 0);
  auto* once = new MoveAction(ZGLSprite::Action::typeOnce, 1000, 50);
  sprite.AddAction(once);  // applied at its start at once
  EXPECT_EQ(once->applied, std::vector<double>{0.0});
  EXPECT_EQ(sprite.GetBaseParameter().vDst.x, 100);
  sprite.FrameUpdate(400);
  sprite.FrameUpdate(400);
  // 800 of 1000 ms give t = 0.8, so 100 + 50 * 0.8 = 140. Adding each frame's share to the
  // previous result would give 100 + 20 + 40 = 160.
  EXPECT_EQ(sprite.GetParameter().vDst.x, 140);  // not accumulated from frame to frame
  auto* loop = new MoveAction(ZGLSprite::Action::typeLoop, 1000, 10);
  sprite.AddAction(loop);  // the base stays that of the first action
  EXPECT_EQ(sprite.GetBaseParameter().vDst.x, 100);
  // The first action stands at 1200 ms, past its duration, so t is held at 1 for a last
  // application before it is removed. The loop has run 400 ms.
  sprite.FrameUpdate(400);
  // The once action finished (t = 1) and left; the loop runs on.
  EXPECT_EQ(sprite.GetActionCount(), 1u);
  EXPECT_EQ(sprite.GetParameter().vDst.x, 100 + 50 * 1.0 + 10 * 0.4);
  sprite.FrameUpdate(2100);
  // The loop is at 400 + 2100 = 2500 ms, which is 0.5 into its third pass. The finished action's
  // 50 is gone, because it was never written into the base of 100.
  EXPECT_DOUBLE_EQ(sprite.GetParameter().vDst.x, 100 + 10 * 0.5);
  EXPECT_TRUE(sprite.IsAction());
  EXPECT_FALSE(sprite.HasOneShotAction());
  sprite.FlushAction();
  EXPECT_FALSE(sprite.IsAction());
  // Flushing leaves the loop's end value behind, as if applied at t = 1: 100 + 10.
  EXPECT_EQ(sprite.GetParameter().vDst.x, 110);
}

TEST_F(SpriteUpdateTest, FlushOneShotActionsKeepsTheOthers) {
  ZGLSprite sprite;
  sprite.AddAction(new MoveAction(ZGLSprite::Action::typeTurn, 1000, 7));
  sprite.AddAction(new MoveAction(ZGLSprite::Action::typeOnce, 1000, 20));
  sprite.FrameUpdate(500);
  EXPECT_TRUE(sprite.HasOneShotAction());
  // The one-shot action is brought to its end, t = 1, before it goes, which leaves its full 20 in
  // the current parameters.
  sprite.FlushOneShotActions();
  EXPECT_FALSE(sprite.HasOneShotAction());
  EXPECT_EQ(sprite.GetActionCount(), 1u);
  // The turn action's share is dropped until the next frame applies it.
  EXPECT_EQ(sprite.GetParameter().vDst.x, 20);
  sprite.FrameUpdate(1000);  // 1500 ms into a turn of 1000: on the way back at 0.5
  // The frame rebuilds from the base, still 0, so the 20 left by the flushed action disappears and
  // only the turn's 7 * 0.5 remains.
  EXPECT_DOUBLE_EQ(sprite.GetParameter().vDst.x, 3.5);
}

TEST_F(SpriteUpdateTest, PausedActionsCountTheirDelayAndZeroDurationsFinishAtOnce) {
  ZGLSprite sprite;
  auto* delayed = new MoveAction(ZGLSprite::Action::typeOnce, 1000, 100);
  // Delay and its flag are set before AddAction, because an action that is not delayed is applied
  // at once when added.
  delayed->m_msecDelay = 300;
  delayed->m_bDelay = true;
  sprite.AddAction(delayed);
  sprite.FrameUpdate(200);
  EXPECT_EQ(delayed->applied, std::vector<double>{});
  // 400 ms have passed in total; the part beyond the 300 ms delay counts towards the pass, so t =
  // 100 / 1000.
  sprite.FrameUpdate(200);  // 100 ms into the pass
  EXPECT_EQ(delayed->applied, std::vector<double>{0.1});
  for (uint32_t type : {ZGLSprite::Action::typeLoop, ZGLSprite::Action::typeTurn, ZGLSprite::Action::typeOnce}) {
    ZGLSprite other;
    auto* instant = new MoveAction(type, 0, 5);
    // With no duration the action is applied at its end and removed inside AddAction, whatever its
    // type. From here on only the sprite is asked, not the action pointer.
    other.AddAction(instant);
    EXPECT_FALSE(other.IsAction()) << type;
    EXPECT_EQ(other.GetParameter().vDst.x, 5) << type;
  }
}

TEST_F(SpriteUpdateTest, GeometryChangesRedrawTheOldAndTheNewPlace) {
  auto image = sprite_test::MakeImage(10, 10, 0xFFFFFFFF);
  RootProbe root;
  ZGLSprite sprite;
  root.AddChild(&sprite);
  sprite.SetImage(image.get(), nullptr);
  root.requests.clear();
  sprite.SetPosition(5, 7);
  // Rectangles include their right and bottom edges: a 10 by 10 image at 5,7 covers 5..14 and
  // 7..16.
  EXPECT_EQ(root.requests, (std::vector<std::string>{"0,0,9,9", "5,7,14,16"}));
  root.requests.clear();
  sprite.SetPosition(5, 7);  // unchanged: nothing
  sprite.SetTransparency(128);
  // Transparency does not move the sprite, so one request for its present place is enough.
  EXPECT_EQ(root.requests, (std::vector<std::string>{"5,7,14,16"}));
  root.requests.clear();
  // Hiding must still redraw the place the sprite leaves; showing it again requests the place it
  // moved to meanwhile.
  sprite.SetVisible(false);
  sprite.SetPosition(50, 50);  // invisible: no redraw
  sprite.SetVisible(true);
  EXPECT_EQ(root.requests, (std::vector<std::string>{"5,7,14,16", "50,50,59,59"}));
  // A filter or a filter parameter redraws everything.
  root.requests.clear();
  sprite.SetFilterParameter(3);
  EXPECT_EQ(root.requests, (std::vector<std::string>{"50,50,59,59"}));
  // The sprite itself is marked for a full update, while its parent is only asked for the area the
  // sprite covers.
  EXPECT_EQ(sprite.GetUpdateState(), ZGLSprite::updateAll);
  // A partial update of a child is kept and passed up in parent coordinates.
  ZGLSprite leaf;
  sprite.AddChild(&leaf);
  root.requests.clear();
  const ZGLRect area = {1, 2, 3, 4};
  // The sprite stands at 50,50 and the leaf at 0,0 inside it, so 1,2,3,4 reaches the root shifted
  // by 50.
  leaf.PostUpdateRect(&area);
  EXPECT_EQ(leaf.GetUpdateState(), ZGLSprite::updateRect);
  EXPECT_EQ(root.requests, (std::vector<std::string>{"51,52,53,54"}));
  const ZGLRect more = {0, 5, 2, 9};
  // The second area is joined with the first, and the union travels up, not the new part alone:
  // 0,5,2,9 with 1,2,3,4 gives 0,2,3,9.
  leaf.PostUpdateRect(&more);
  EXPECT_EQ(leaf.GetUpdateRectangle().left, 0);
  EXPECT_EQ(leaf.GetUpdateRectangle().bottom, 9);
  EXPECT_EQ(root.requests.back(), "50,52,53,59");
  // Painting the view resets the state.
  leaf.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(leaf.GetUpdateState(), ZGLSprite::updateNone);
}

TEST_F(SpriteUpdateTest, ActionsRedrawTheUnionOfBeforeAndAfterOrEverythingForFilters) {
  auto image = sprite_test::MakeImage(10, 10, 0xFFFFFFFF);
  RootProbe root;
  ZGLSprite sprite;
  sprite.SetImage(image.get(), nullptr);
  root.AddChild(&sprite);
  sprite.AddAction(new MoveAction(ZGLSprite::Action::typeOnce, 1000, 100));
  root.requests.clear();
  sprite.FrameUpdate(500);
  // x goes from 0 to 50, so the old 0..9 and the new 50..59 are joined into one request, unlike
  // SetPosition, which sends two.
  EXPECT_EQ(root.requests, (std::vector<std::string>{"0,0,59,9"}));
  ZGLSprite filtered;
  filtered.SetImage(image.get(), nullptr);
  root.AddChild(&filtered);
  // The distance is 0, so the full update can only come from the changed filter parameter.
  filtered.AddAction(new MoveAction(ZGLSprite::Action::typeOnce, 1000, 0, true));
  root.requests.clear();
  filtered.FrameUpdate(500);
  EXPECT_EQ(filtered.GetParameter().paramFilter, 50);
  EXPECT_EQ(filtered.GetUpdateState(), ZGLSprite::updateAll);
  EXPECT_EQ(root.requests, (std::vector<std::string>{"0,0,9,9"}));
}

class CountingImager : public ZGLSprite::Imager {
 public:
  void AttachSprite(ZGLSprite* sprite) override { ++attached; }
  void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) override { order->push_back("imager"); }
  int attached = 0;
  // Must be set before the first FrameUpdate; it is used without a null check.
  std::vector<std::string>* order = nullptr;
};

class OrderFilter : public ZGLSpriteFilter {
 public:
  void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) override { order->push_back("filter"); }
  std::vector<std::string>* order = nullptr;
};

class OrderTimer : public ZGLSpriteTimer {
 public:
  bool OnTimer(ZGLSprite* sprite, int msecPast) override {
    order->push_back("timer");
    // False keeps the timer listed.
    return false;
  }
  std::vector<std::string>* order = nullptr;
};

class OrderAction : public ZGLSprite::Action {
 public:
  // A duration well above the 10 ms frame keeps the action from finishing in the frame under test.
  OrderAction() { m_msecDuration = 1000; }
  void Apply(ZGLSprite::Parameter& block, double t) override { order->push_back("action"); }
  std::vector<std::string>* order = nullptr;
};

TEST_F(SpriteUpdateTest, FrameUpdateRunsImagerFiltersTimersActionsThenChildren) {
  std::vector<std::string> order;
  sprite_test::LoggingSprite sprite("s");
  auto* imager = new CountingImager;
  imager->order = &order;
  sprite.SetImager(imager);
  EXPECT_EQ(imager->attached, 1);
  auto* filter = new OrderFilter;
  filter->order = &order;
  sprite.AddFilter(filter);
  OrderTimer timer;
  timer.order = &order;
  sprite.AddTimer(&timer);
  auto* action = new OrderAction;
  action->order = &order;
  sprite.AddAction(action);
  sprite_test::LoggingSprite child("c", &order);
  child.SetVisible(false);  // invisible children are updated too
  sprite.AddChild(&child);
  // AddAction has already applied the action once at its start, so the log is emptied before the
  // frame whose order counts.
  order.clear();
  sprite.FrameUpdate(10);
  EXPECT_EQ(order, (std::vector<std::string>{"imager", "filter", "timer", "action", "c:frame"}));
}

}  // namespace sprite_update_test
