// Hit testing and input dispatch, fed straight into a root sprite: what is
// hit, where mouse events go, how focus moves with Tab and the arrows, how
// commands climb and how command elements change the flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "sprite_test_support.h"

namespace sprite_input_test {

using namespace ZorvikGL;
using sprite_test::LoggingSprite;

class SpriteInputTest : public sprite_test::SpriteFixture {};

// A sprite covering (0, 0)-(w, h) by its clickable rectangle, at (x, y).
std::unique_ptr<LoggingSprite> Panel(const char* name, std::vector<std::string>* log, double x, double y, int w,
                                     int h, int priority = 0) {
  // The caller owns the sprite; a parent gets only the bare pointer. The log may be null for tests
  // that look at results and not at events.
  auto sprite = std::make_unique<LoggingSprite>(name, log);
  sprite->SetPosition(x, y);
  sprite->SetClickableRect({0, 0, w, h});
  // A lower priority lies further to the front, so it is asked first in hit testing.
  sprite->ChangePriority(priority);
  return sprite;
}

TEST_F(SpriteInputTest, WhatIsNeverHit) {
  ZGLSprite root;
  auto child = Panel("c", nullptr, 10, 10, 20, 20);
  root.AddChild(child.get());
  struct Case {
    const char* title;
    int transparency;
    uint64_t flags;
    bool visible;
    bool hit;
  } cases[] = {
      {"plain", 0, 0, true, true},
      {"transparency 255", 255, 0, true, true},
      {"transparency 256", 256, 0, true, false},
      {"negative transparency", -1, 0, true, false},
      {"hit-transparent", 0, ZGLSprite::uiHitTransparent, true, false},
      {"invisible", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    // Transparency takes part in hits from 0 to 255; the cases step just past both ends of that
    // range.
    child->SetTransparency(c.transparency);
    // The first argument sets flags and the second clears them. Clearing everything but the wanted
    // ones keeps a case from inheriting flags of the one before.
    child->ModifyUIFlags(c.flags, ~c.flags);
    child->SetVisible(c.visible);
    // The search rewrites the point when it hits, so each case needs a fresh one. (15, 15) is (5,
    // 5) for the child at (10, 10), the point that the direct question below uses.
    ZGLDoublePoint point = {15, 15};
    EXPECT_EQ(root.GetHitSpriteAt(&point) == child.get(), c.hit) << c.title;
    EXPECT_EQ(child->IsHitSprite(5, 5), c.hit) << c.title;
    if (c.hit) {
      EXPECT_EQ(point.x, 5);  // converted into the child's coordinates
      EXPECT_EQ(point.y, 5);
    }
  }
}

// The search goes from front to back and ends at the first modal end, whether or not that sprite
// was hit. What lies behind it is out of reach even where the modal end does not cover it.
TEST_F(SpriteInputTest, AModalEndThatIsNotHitStopsTheSearch) {
  ZGLSprite root;
  auto front = Panel("a", nullptr, 0, 0, 10, 10, 1);
  auto behind = Panel("b", nullptr, 0, 0, 100, 100, 2);
  root.AddChild(front.get());
  root.AddChild(behind.get());
  ZGLDoublePoint point = {50, 50};
  // (50, 50) misses the 10 x 10 sprite in front and reaches the 100 x 100 one behind it.
  EXPECT_EQ(root.GetHitSpriteAt(&point), behind.get());
  front->ModifyUIFlags(ZGLSprite::uiModalEnd, 0);
  point = {50, 50};
  EXPECT_EQ(root.GetHitSpriteAt(&point), nullptr);
  point = {5, 5};  // the modal end itself still takes what hits it
  EXPECT_EQ(root.GetHitSpriteAt(&point), front.get());
}

// A zoom of zero leaves a matrix without an inverse, so no parent point can be turned into a child
// point. The conversion must report this and leave the point alone, or the child would seem to be
// hit at its origin.
TEST_F(SpriteInputTest, ACollapsedChildCatchesNothingAtItsOrigin) {
  ZGLSprite root;
  auto child = Panel("c", nullptr, 40, 40, 20, 20);
  root.AddChild(child.get());
  child->SetZoom(0, 0);  // during a zoom action, say
  // The child's own origin in the parent, the place to which a collapsed child shrinks and where a
  // false hit would show.
  ZGLDoublePoint point = {40, 40};
  EXPECT_FALSE(child->TransformToLocal(&point));
  EXPECT_EQ(point.x, 40);
  EXPECT_EQ(root.GetHitSpriteAt(&point), nullptr);
  // Such a tiny determinant is not zero but counts as collapsed as well.
  child->SetZoom(1e-5, 1e-5);  // determinant 1e-10
  EXPECT_EQ(root.GetHitSpriteAt(&point), nullptr);
  child->SetZoom(1, 1);
  EXPECT_EQ(root.GetHitSpriteAt(&point), child.get());
}

// Where a sprite shows an image with alpha, the pixel under the point decides: alpha 7 lets the
// point through and alpha 8 catches it. Points outside the image do not hit.
TEST_F(SpriteInputTest, ImagePixelsDecideTheHit) {
  auto image = sprite_test::MakeImage(4, 4, 0xFF000000);
  std::vector<uint32_t> pixels(16, 0xFF000000);
  // Pixels are stored row by row, four to a row, so index 4 is the first pixel of the second row.
  pixels[1] = 0x07000000;  // (1, 0): alpha 7
  pixels[2] = 0x08000000;  // (2, 0): alpha 8
  pixels[4] = 0x00000000;  // (0, 1): transparent
  paint_test::WritePaintPixels(*image, pixels);
  ZGLSprite sprite;
  sprite.SetImage(image.get(), nullptr);
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {{1.5, 0.5, false}, {2.5, 0.5, true}, {-0.5, 0.5, true}, {-0.5, 1.5, false},
               {4.0, 0.0, false}, {3.99, 3.99, true}, {-1.0, 0.0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(sprite.IsHitSprite(c.x, c.y), c.hit) << c.x << ", " << c.y;
  }
  // The pixels are all 0, but a 24 bit format has no alpha, so the whole area hits.
  auto opaque = sprite_test::MakeImage(4, 4, 0, formatRGB, 24);
  sprite.SetImage(opaque.get(), nullptr);
  EXPECT_TRUE(sprite.IsHitSprite(0.2, 3.7));
  // A child beneath a transparent pixel of the image still counts.
  sprite.SetImage(image.get(), nullptr);
  auto child = Panel("c", nullptr, 0, 1, 1, 1);
  sprite.AddChild(child.get());
  EXPECT_TRUE(sprite.IsHitSprite(0.5, 1.5));
  auto gray = sprite_test::MakeImage(2, 1, 0, formatGray, 8);
  paint_test::WritePaintPixels(*gray, {0x7F, 0x80});
  // In a gray image the pixel value takes the place of alpha, with the limit between 0x7F and
  // 0x80. With false as the last argument the value is not looked at and the same pixel hits.
  EXPECT_FALSE(ZGLSprite::HitTestImagePixel(gray.get(), 0, 0, true));
  EXPECT_TRUE(ZGLSprite::HitTestImagePixel(gray.get(), 1, 0, true));
  EXPECT_TRUE(ZGLSprite::HitTestImagePixel(gray.get(), 0, 0, false));
}

// One object serves as mouse and as key listener and writes what it is told into a shared log. The
// take argument is its answer to each of these events, so true ends the event there and false lets
// it go on.
class EventLog : public ZGLSpriteMouseListener, public ZGLSpriteKeyListener {
 public:
  explicit EventLog(std::string name, std::vector<std::string>* log, bool take = false)
      : m_name(std::move(name)), m_pLog(log), m_bTake(take) {}
  bool OnMouseMove(ZGLSprite*, double x, double y, uint64_t, uint64_t) override {
    return Log("move " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
  }
  bool OnButtonDown(ZGLSprite* sprite, double x, double y, uint64_t flags, uint64_t extra) override {
    return Log("down");
  }
  bool AfterLButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Log("after-down"); }
  bool OnMouseWheel(ZGLSprite*, int delta, double, double, uint64_t, uint64_t) override { return Log("wheel"); }
  bool OnCommand(ZGLSprite*, const char16_t* command, uint64_t, uint64_t, int, bool) override {
    // Each 16 bit unit is narrowed to a char, so commands and ids have to be plain ASCII for the
    // log to show them properly.
    return Log("command " + std::string(command, command + std::char_traits<char16_t>::length(command)));
  }
  bool OnKeyDown(ZGLSprite*, uint64_t key, uint64_t) override { return Log("key " + std::to_string(key)); }

 private:
  bool Log(const std::string& event) {
    // Listener entries have a space after the name, while the sprites' own entries have a colon,
    // so the two can be told apart in one log.
    m_pLog->push_back(m_name + " " + event);
    return m_bTake;
  }
  std::string m_name;
  std::vector<std::string>* m_pLog;
  bool m_bTake;
};

// A sprite that logs its own handler and lets the test choose whether it takes a press.
class Clicky : public LoggingSprite {
 public:
  using LoggingSprite::LoggingSprite;
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override {
    Log("own-down");
    // The base class still does its work, but its answer is dropped, so taking alone decides
    // whether the press goes further.
    LoggingSprite::OnLButtonDown(x, y, flags, extra);
    return taking;
  }
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override {
    Log("move " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    // Here the base class's answer is passed on, unlike in the press handler above.
    return LoggingSprite::OnMouseMove(x, y, flags, extra);
  }
  bool taking = false;
};

// With nobody taking the press, it goes inwards from the root to the child, the listener before
// the handler at each level. The after notices come on the way back, so the child's listener is
// told before the root's.
TEST_F(SpriteInputTest, AButtonGoesListenerOwnHandlerChildThenAfterNotice) {
  std::vector<std::string> log;
  Clicky root("root", &log);
  auto child = std::make_unique<Clicky>("child", &log);
  child->SetClickableRect({0, 0, 10, 10});
  root.AddChild(child.get());
  EventLog rootListener("root-listener", &log), childListener("child-listener", &log);
  root.SetMouseListener(&rootListener);
  child->SetMouseListener(&childListener);
  EXPECT_FALSE(root.OnButtonDown(5, 5, 0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"root-listener down", "root:own-down", "child-listener down",
                                           "child:own-down", "child-listener after-down", "root-listener after-down"}));
  // A child that takes the press ends it there; the listener's bit skips
  // every listener on the way.
  log.clear();
  child->taking = true;
  // The answer true comes from the child and is passed up through the root.
  EXPECT_TRUE(root.OnButtonDown(5, 5, ZGLSprite::pointerSkipListener, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"root:own-down", "child:own-down"}));
  // Outside the child, the root alone (the child the pointer was over is
  // told it left).
  log.clear();
  EXPECT_FALSE(root.OnButtonDown(50, 50, 0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"root-listener down", "root:own-down", "child:leave",
                                           "root-listener after-down"}));
}

// A parent remembers, for each pointer, the child it was last over and tells that child when the
// pointer goes elsewhere. A capture overrides the position: the moves go to the capturing child
// wherever they are.
TEST_F(SpriteInputTest, MovesLeaveTheOldChildAndCaptureKeepsThemWithoutLeave) {
  std::vector<std::string> log;
  ZGLSprite root;
  auto a = std::make_unique<Clicky>("a", &log), b = std::make_unique<Clicky>("b", &log);
  a->SetClickableRect({0, 0, 10, 10});
  b->SetPosition(20, 0);
  b->SetClickableRect({0, 0, 10, 10});
  root.AddChild(a.get());
  root.AddChild(b.get());
  root.OnMouseMove(5, 5, 0, 0);
  // b starts at x 20, so 25 in the root is 5 in b, and a is told it was left before b gets the
  // move.
  root.OnMouseMove(25, 5, 0, 0);
  // No child lies here, so b is left and no one gets the move.
  root.OnMouseMove(50, 50, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:move 5,5", "a:leave", "b:move 5,5", "b:leave"}));
  // Each pointer has its own hover entry.
  log.clear();
  // The low values 1 and 2 in the flags tell two pointers apart. The second one entering b sends
  // no leave to a, which still has the first.
  root.OnMouseMove(5, 5, 1, 0);
  root.OnMouseMove(25, 5, 2, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:move 5,5", "b:move 5,5"}));
  log.clear();
  a->SetMouseCapture();
  EXPECT_EQ(root.GetMouseCaptureChild(), a.get());
  // This point lies over b, yet a gets it, converted to its own coordinates without a check
  // against its area. With a at the origin the numbers stay the same.
  root.OnMouseMove(25, 5, 1, 0);
  root.OnMouseMove(90, 90, 1, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:move 25,5", "a:move 90,90"}));
  log.clear();
  b->SetMouseCapture();  // the capture moves: a is told
  EXPECT_EQ(log, (std::vector<std::string>{"a:release-capture"}));
  log.clear();
  b->ReleaseMouseCapture();
  EXPECT_EQ(log, (std::vector<std::string>{"b:release-capture"}));
  EXPECT_EQ(root.GetMouseCaptureChild(), nullptr);
  // A capture is held by the parent for its child, so a sprite without one answers 1.
  EXPECT_EQ(root.SetMouseCapture(), 1);  // the root has no parent
}

// A sprite that ignores the wheel or is disabled is passed over before its listener is asked. The
// log at the end must therefore hold only the first wheel, although the listener takes whatever it
// gets.
TEST_F(SpriteInputTest, DisabledTargetsAndIgnoredWheels) {
  std::vector<std::string> log;
  ZGLSprite root;
  auto child = std::make_unique<Clicky>("c", &log);
  child->SetClickableRect({0, 0, 10, 10});
  root.AddChild(child.get());
  EventLog listener("l", &log, true);
  child->SetMouseListener(&listener);
  EXPECT_TRUE(root.OnMouseWheel(120, 5, 5, 0, 0));
  child->ModifyUIFlags(ZGLSprite::uiIgnoreWheel, 0);
  EXPECT_FALSE(root.OnMouseWheel(120, 5, 5, 0, 0));
  child->SetEnable(false);
  EXPECT_FALSE(root.OnButtonDown(5, 5, 0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"l wheel"}));
}

// Sprites showing a 10 x 10 image in a row, 20 apart, with the flags given.
std::vector<std::unique_ptr<LoggingSprite>> FocusRow(ZGLSprite& parent, std::vector<std::string>* log,
                                                      const std::vector<uint64_t>& flags) {
  // The sprites keep a bare pointer to the image and outlive this call, so the image is static and
  // shared by every row.
  static std::unique_ptr<ZGLMultiImage> image = sprite_test::MakeImage(10, 10, 0xFFFFFFFF);
  std::vector<std::unique_ptr<LoggingSprite>> row;
  for (size_t i = 0; i < flags.size(); ++i) {
    // Position and priority both grow with the index, so the order from left to right is also the
    // order of the Tab key.
    row.push_back(Panel(std::to_string(i + 1).c_str(), log, 20.0 * i, 0, 10, 10, static_cast<int>(i)));
    row.back()->SetImage(image.get(), nullptr);
    row.back()->ModifyUIFlags(flags[i], 0);
    parent.AddChild(row.back().get());
  }
  return row;
}

TEST_F(SpriteInputTest, TabStopsAtTheEndOfAModalGroup) {
  ZGLSprite root;
  ZGLSprite form;
  root.AddChild(&form);
  const uint64_t f = ZGLSprite::uiFocusable;
  // The middle sprite is the modal end and takes no focus itself. The first group thus has one
  // focusable sprite, and the third lies beyond it.
  auto row = FocusRow(form, nullptr, {f, ZGLSprite::uiModalEnd, f});
  row[0]->SetKeyFocus();
  EXPECT_EQ(form.GetKeyFocusChild(), row[0].get());
  // Moving on wraps round within the group and comes back to the only candidate, which counts as
  // success.
  EXPECT_TRUE(form.FocusNext());
  EXPECT_EQ(form.GetKeyFocusChild(), row[0].get());
  // 9 is the code of the Tab key; sent to the root, it reaches the form through the focus chain.
  EXPECT_TRUE(root.OnKeyDown(9, 0));
  EXPECT_EQ(form.GetKeyFocusChild(), row[0].get());
  // Without the modal end the focus moves on; past the last it leaves.
  row[1]->ModifyUIFlags(0, ZGLSprite::uiModalEnd);
  EXPECT_TRUE(form.FocusNext());
  EXPECT_EQ(form.GetKeyFocusChild(), row[2].get());
  // Without a group end there is no wrapping: the call answers false and drops the focus, which
  // lets a level above carry on.
  EXPECT_FALSE(form.FocusNext());
  EXPECT_EQ(form.GetKeyFocusChild(), nullptr);
  // Shift+Tab from nothing starts at the back.
  EXPECT_TRUE(form.OnKeyDown(9, 0x100000));
  EXPECT_EQ(form.GetKeyFocusChild(), row[2].get());
  // The middle sprite is skipped on the way back as well, since it is not focusable.
  EXPECT_TRUE(form.OnKeyDown(9, 0x100000));
  EXPECT_EQ(form.GetKeyFocusChild(), row[0].get());
  // No navigation at a level that forbids it.
  form.ModifyUIFlags(ZGLSprite::uiNoNavigation, 0);
  EXPECT_FALSE(form.OnKeyDown(9, 0));
}

// The candidates are the focusable sprites lying in the arrow's direction, and the nearest gets
// the focus. When there is none the key is not taken and the focus stays, as the step left from
// the third to the second shows.
TEST_F(SpriteInputTest, ArrowsMoveToTheNearestFocusableInTheirDirection) {
  ZGLSprite root;
  const uint64_t f = ZGLSprite::uiFocusable;
  auto row = FocusRow(root, nullptr, {f, f, f});
  row[0]->SetKeyFocus();
  EXPECT_TRUE(root.OnKeyDown(0x27, 0));  // right
  EXPECT_EQ(root.GetKeyFocusChild(), row[1].get());
  EXPECT_TRUE(root.OnKeyDown(0x27, 0));
  EXPECT_EQ(root.GetKeyFocusChild(), row[2].get());
  EXPECT_FALSE(root.OnKeyDown(0x27, 0));  // nothing further right
  EXPECT_FALSE(root.OnKeyDown(0x28, 0));  // nothing below
  EXPECT_TRUE(root.OnKeyDown(0x25, 0));   // left
  EXPECT_EQ(root.GetKeyFocusChild(), row[1].get());
  // A child behind the first modal group's end searches only up to that
  // end (here a sprite that takes no focus): it finds nothing.
  ZGLSprite other;
  auto group = FocusRow(other, nullptr, {ZGLSprite::uiModalEnd, f, f});
  group[1]->SetKeyFocus();
  ZGLDoublePoint centre;
  ASSERT_TRUE(group[1]->GetCenterPoint(&centre));
  EXPECT_EQ(other.FindNearestInDirection(group[1].get(), centre, {1, 0}), nullptr);
  EXPECT_EQ(other.FindNearestInDirection(group[1].get(), centre, {-1, 0}), nullptr);
  // Without a starting sprite no group limits the search, so the same point now finds the right
  // neighbour. The sprite sitting at the point itself is not a candidate.
  EXPECT_EQ(other.FindNearestInDirection(nullptr, centre, {1, 0}), group[2].get());
}

// Sprites placed beyond what 32 bits hold have their rectangles clamped to
// that end; their centres are taken in floating point, so moving the focus
// among them sums no 32-bit edges (a stored edit whose children lay there
// overflowed it when Tab moved the focus, a fuzzer's find).
TEST_F(SpriteInputTest, FocusMovesAmongSpritesBeyondThirtyTwoBits) {
  // With both edges clamped to INT32_MAX the centre is INT32_MAX as well, but adding the edges as
  // 32 bit integers first would already overflow.
  ZGLSprite root;
  const uint64_t f = ZGLSprite::uiFocusable;
  auto row = FocusRow(root, nullptr, {f, f});
  row[0]->SetPosition(3e9, 3e9);
  row[1]->SetPosition(-3e9, 3e9);
  ZGLDoublePoint centre;
  ASSERT_TRUE(row[0]->GetCenterPoint(&centre));
  EXPECT_EQ(centre.x, double{INT32_MAX});
  EXPECT_EQ(centre.y, double{INT32_MAX});
  row[0]->SetKeyFocus();
  // The four arrows and then Tab, so both ways of choosing the next sprite meet the clamped
  // rectangles.
  for (const uint64_t key : {0x25, 0x26, 0x27, 0x28, 0x09}) {
    root.OnKeyDown(key, 0);  // the sanitizer sees any overflow
  }
  EXPECT_NE(root.GetKeyFocusChild(), nullptr);
}

// The old holder is told of its loss before the new one is told of its gain, and the uiKeyFocus
// flag goes along. A request by a sprite that can't take the focus leaves the holder untouched.
TEST_F(SpriteInputTest, FocusChangesNotifyOnceEach) {
  std::vector<std::string> log;
  ZGLSprite root;
  auto row = FocusRow(root, &log, {ZGLSprite::uiFocusable, ZGLSprite::uiFocusable, 0});
  row[0]->SetKeyFocus();
  row[1]->SetKeyFocus();
  row[2]->SetKeyFocus();  // not focusable: nothing changes here
  EXPECT_EQ(log, (std::vector<std::string>{"1:set-focus", "1:kill-focus", "2:set-focus"}));
  EXPECT_EQ(row[0]->GetUIFlags() & ZGLSprite::uiKeyFocus, 0u);
  EXPECT_NE(row[1]->GetUIFlags() & ZGLSprite::uiKeyFocus, 0u);
  log.clear();
  EXPECT_EQ(row[1]->KillKeyFocus(), 1);  // the root answers 1
  EXPECT_EQ(log, (std::vector<std::string>{"2:kill-focus"}));
  log.clear();
  // The focus is already gone, so a second kill must not send a second notice.
  row[1]->KillKeyFocus();
  EXPECT_TRUE(log.empty());
  // A left click takes the focus for a focusable sprite.
  row[0]->OnButtonDown(1, 1, 0, 0);
  EXPECT_EQ(root.GetKeyFocusChild(), row[0].get());
}

// Giving the focus to the innermost sprite also makes each ancestor point to the next one down. A
// key sent to the root follows these links, and at each level the listener may end it.
TEST_F(SpriteInputTest, KeysGoThroughTheFocusChainListenersFirst) {
  std::vector<std::string> log;
  ZGLSprite root, form, field;
  field.ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  form.ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  root.AddChild(&form);
  form.AddChild(&field);
  field.SetKeyFocus();
  EXPECT_EQ(root.GetKeyFocusChild(), &form);
  EventLog rootKeys("root", &log), fieldKeys("field", &log, true);
  root.SetKeyListener(&rootKeys);
  field.SetKeyListener(&fieldKeys);
  EXPECT_TRUE(root.OnKeyDown(65, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"root key 65", "field key 65"}));
  // The log listener handles key presses but neither characters nor releases, so these find no
  // taker.
  EXPECT_FALSE(root.OnChar(u'x'));
  EXPECT_FALSE(form.OnKeyUp(65, 0));
}

// Each level that a command passes puts its child's ID before the path, so a listener sees the
// path as seen from its own sprite: "b\cmd" at the form and "f\b\cmd" at the root.
TEST_F(SpriteInputTest, CommandsClimbWithTheirIdPath) {
  std::vector<std::string> log;
  ZGLSprite root, form, button;
  form.SetID(u"f");
  button.SetID(u"b");
  root.AddChild(&form);
  form.AddChild(&button);
  EventLog rootKeys("root", &log), formKeys("form", &log);
  root.SetKeyListener(&rootKeys);
  form.SetKeyListener(&formKeys);
  EXPECT_FALSE(button.OnCommand(u"cmd", 1, 2, 0, false));
  EXPECT_EQ(log, (std::vector<std::string>{"form command b\\cmd", "root command f\\b\\cmd"}));
  // A sprite without ID adds nothing to the path; at the root the command
  // goes down the focus chain.
  log.clear();
  form.SetID(u"");
  button.BubbleCommand(u"go", 0, 0, 0, false);
  EXPECT_EQ(log.back(), "root command b\\go");
}

TEST_F(SpriteInputTest, TheCompositionPlaceComesBackInParentCoordinates) {
  struct Field : ZGLSprite {
    // Accepts without touching the request, so every change seen below comes from the levels
    // above.
    bool OnStartComposition(ZGLInputStartComposition* composition) override { return true; }
  };
  ZGLSprite root, form;
  Field field;
  field.ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  form.ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  form.SetPosition(100, 50);
  field.SetPosition(10, 5);
  root.AddChild(&form);
  form.AddChild(&field);
  field.SetKeyFocus();
  // The field answers in its parent's coordinates; each level above
  // converts into its own parent's.
  ZGLInputStartComposition request = {0x3, {2, 3}, {1, 1, 20, 10}, {}};
  // The request goes down the focus chain and is converted on its way back. The form at (100, 50)
  // turns the start (2, 3) into (102, 53) and the area's origin (1, 1) into (101, 51), while the
  // size stays. The field's own (10, 5) is not added.
  EXPECT_TRUE(root.OnStartComposition(&request));
  EXPECT_EQ(request.ptStart.x, 102);
  EXPECT_EQ(request.ptStart.y, 53);
  EXPECT_EQ(request.rctArea.x, 101);
  EXPECT_EQ(request.rctArea.y, 51);
  EXPECT_EQ(request.rctArea.w, 20);
  EXPECT_EQ(request.rctArea.h, 10);
}

// One sprite runs through all cases, so each expected value builds on the case before and the
// order matters. An attribute that is absent leaves its flag alone.
TEST_F(SpriteInputTest, CommandElementsSetTheFlagsTheySpeakOf) {
  ZGLSprite sprite;
  struct Case {
    const char16_t* xml;
    int result;
    uint64_t flags;
  } cases[] = {
      {u"<basic_flag hit_transparency=\"true\" modal_end=\"true\"/>", 0, 0x440},
      {u"<basic_flag hit_transparency=\"yes\"/>", 0, 0x400},
      {u"<input key=\"false\" wheel=\"true\"/>", 0, 0x402},
      {u"<input key=\"anything\"/>", 0, 0x402},
      {u"<input key=\"true\"/><basic_flag modal_first=\"true\" modal_end=\"x\"/>", 0, 0x200},
      {u"<other/>", 1, 0x200},
      {u"<input wheel=\"0\"/><other/>", 1, 0x204},
      {u"<basic_flag", 1, 0x204},
  };
  // The text "true" means yes and any other no: "yes" clears 0x40 and leaves 0x400. The input
  // attributes are reversed, since their flags mean ignoring: key="false" sets 0x2 and wheel="0"
  // sets 0x4. An unknown element gives 1, but the elements before it have taken effect, as 0x204
  // shows; broken XML changes nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(sprite.InvokeCommands(c.xml), c.result) << std::u16string(c.xml).size();
    EXPECT_EQ(sprite.GetUIFlags(), c.flags) << std::u16string(c.xml).size();
  }
}

// The parent passes the question to the child under the point. (2, 2) is on the 5 x 5 knob, which
// says yes, while at (20, 20) there is no child to ask.
TEST_F(SpriteInputTest, InteractiveAtAsksTheHitChild) {
  struct Knob : ZGLSprite {
    bool IsInteractiveAt(double, double) override { return true; }
  };
  ZGLSprite root;
  Knob knob;
  knob.SetClickableRect({0, 0, 5, 5});
  root.AddChild(&knob);
  EXPECT_TRUE(root.IsInteractiveAt(2, 2));
  EXPECT_FALSE(root.IsInteractiveAt(20, 20));
  // The knob does not answer for the cursor, so the result over it is 0.
  EXPECT_EQ(root.QueryMouseCursor(2, 2, 0, 0), 0);
}

}  // namespace sprite_input_test
