// The window sprite without a window: the pointer-id table, the frame tick,
// painting through the facade (fill-back, parallax view, projection
// values), key, composition and command routing with listeners, the render
// monitor, the procedure queue and the search for the window sprite.
// Touch words and composition records are injected as the window would
// hand them over.
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_procedure.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "sprite_render_support.h"
#include "sprite_test_support.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using namespace ZorvikGL;
using sprite_test::SpriteFixture;

// A sprite that logs the events that reach it and answers with answer.
class EventSprite : public ZGLSprite {
 public:
  // The two numbers are logged in decimal, so key 0x41 with flags 0 reads "keydown 65 0". The
  // result is whatever answer holds at the moment of the call.
  bool OnKeyDown(uint64_t key, uint64_t flags) override { return Add("keydown", key, flags); }
  bool OnChar(char16_t unit) override { return Add("char", unit, 0); }
  bool OnCompositionString(const SSystem::SString* text) override {
    // Each UTF-16 unit is narrowed to one char, which keeps the text intact only for ASCII input.
    std::string ascii;
    for (unsigned i = 0; i < text->GetLength(); ++i) {
      ascii += char((*text)[i]);
    }
    log.push_back("composition " + ascii);
    return answer;
  }
  // Fills the request in before answering, so that a caller copying it back has a known flag and
  // the point (12, 34) to deliver.
  bool OnStartComposition(ZGLInputStartComposition* request) override {
    request->nFlags = 0x1;
    request->ptStart = {12, 34};
    log.push_back("start");
    return answer;
  }
  // Joins all five arguments into one line, so a single string comparison checks them together:
  // code 7, priority 5 and not overwritable end the line in "7 5 -".
  bool OnCommand(const char16_t* command, uint64_t param, uint64_t code, int priority, bool overwritable) override {
    log.push_back(std::string(command, command + std::char_traits<char16_t>::length(command)) + " " +
                  std::to_string(param) + " " + std::to_string(code) + " " + std::to_string(priority) + " " +
                  (overwritable ? "o" : "-"));
    return answer;
  }
  // Logs x but not y. The cast to an unsigned type needs an x that is not negative; a press at
  // local (10, 7) gives "down 10" and then the flags, which carry the pointer index.
  bool OnButtonDown(double x, double y, uint64_t flags, uint64_t) override { return Add("down", uint64_t(x), flags); }
  void FrameUpdate(uint32_t ms) override {
    log.push_back("frame " + std::to_string(ms));
    ZGLSprite::FrameUpdate(ms);
  }
  bool Add(const std::string& name, uint64_t a, uint64_t b) {
    log.push_back(name + " " + std::to_string(a) + " " + std::to_string(b));
    return answer;
  }
  std::vector<std::string> log;
  // False lets an event go on to a listener, true makes the sprite take it. Tests switch it
  // between calls to see both routes.
  bool answer = false;
};

// Answers true to every event it overrides, so with a target that answers false, a true result
// shows that the listener was asked.
class RecordingKeyListener : public ZGLSpriteKeyListener {
 public:
  bool OnKeyDown(ZGLSprite*, uint64_t key, uint64_t) override {
    log.push_back("key " + std::to_string(key));
    return true;
  }
  bool OnCompositionString(ZGLSprite*, const SSystem::SString* text) override {
    log.push_back("composition " + std::to_string(text->GetLength()));
    return true;
  }
  // The suffix " first" is added only when the sprite passed in is the one the test stored in
  // first, which proves the identity of the sprite and not just that some command arrived.
  bool OnCommand(ZGLSprite* sprite, const char16_t*, uint64_t, uint64_t, int priority, bool) override {
    log.push_back("command " + std::to_string(priority) + (sprite == first ? " first" : ""));
    return true;
  }
  std::vector<std::string> log;
  ZGLSprite* first = nullptr;
};

class RecordingMouseListener : public ZGLSpriteMouseListener {
 public:
  // The coordinates are cut to integers to give short, exact text such as "down 300,300 0".
  bool OnButtonDown(ZGLSprite*, double x, double y, uint64_t flags, uint64_t) override {
    log.push_back("down " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(flags));
    return true;
  }
  std::vector<std::string> log;
};

// A render context that paints with the software painter and reports a
// chosen parallax view; it keeps the parallax values it was given.
class ViewContext : public sprite_test::PaintingRenderer {
 public:
  explicit ViewContext(int view) { m_iParallaxView = view; }
  // Notes the values and still passes them to the base painter, so that the painting itself goes
  // on as usual.
  void SetParallax(double parallax, double focus, double delta) override {
    values = {parallax, focus, delta};
    PaintingRenderer::SetParallax(parallax, focus, delta);
  }
  // Empty until SetParallax is called, so comparing it with three numbers also proves that the
  // call was made.
  std::vector<double> values;
};

// A sprite that notes the view it was drawn for.
class ViewSprite : public ZGLSprite {
 public:
  void UpdateBuffer(int view) override {
    updated = view;
    ZGLSprite::UpdateBuffer(view);
  }
  void Draw(ZGLPaintContextInterface* context, const Projection* projection, int view) override {
    drawn = view;
    ZGLSprite::Draw(context, projection, view);
  }
  // The start value -7 is none of the views the tests expect (-1, 0 and 1), so a pass that skipped
  // the sprite cannot look like a correct one.
  int updated = -7;
  int drawn = -7;
};

class WindowSpriteTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    m_window = std::make_unique<ZGLWindowSprite>();
  }
  void TearDown() override {
    // Reset by hand because a fixture's members are destroyed only after TearDown has returned;
    // otherwise the window sprite would outlive the base fixture's tear-down.
    m_window.reset();
    SpriteFixture::TearDown();
  }
  std::unique_ptr<ZGLWindowSprite> m_window;
};

// The steps share one table and build on each other, so their order matters. Mapping replaces the
// id in the low bits of the word with an index and keeps the bits above: id 0x0101 becomes 1,
// while 0x20000 holds id 0 and comes back unchanged.
TEST_F(WindowSpriteTest, PointerIdsMapToTheLowestFreeIndexAndTheTableShrinksFromItsEnd) {
  ZGLSpriteWindowMouseInterface& mouse = m_window->GetMouseInterfaceObject();
  const uint64_t touch = ZGL_POINTER_TOUCH;
  // Each step: the pointer word given (or an id released) and the index
  // expected with the length of the table afterwards.
  struct Step {
    // A release step uses word as the bare id; its expected field is not checked.
    bool release;
    uint64_t word;
    uint64_t expected;
    // Releasing 0x0101 leaves the length at 3, because index 2 is still in use behind the hole.
    // Releasing 0x0102, which holds index 2, cuts it to 2, since index 1 has been taken again by
    // 0x0103.
    unsigned length;
  } steps[] = {
      {false, 0x20000, 0x20000, 1},                                     // the mouse, middle button: index 0
      {false, touch | 0x0101, touch | 1, 2},                            // first contact
      {false, touch | 0x0102, touch | 2, 3},                            // second while the first is down
      {false, 0xABCD00000000ull | touch | 0x0101, 0xABCD00000000ull | touch | 1, 3},  // high bits pass
      {true, 0x0101, 0, 3},                                             // first ends: a hole
      {false, touch | 0x0103, touch | 1, 3},                            // a new contact reuses index 1
      {true, 0x0102, 0, 2},                                             // the last index ends: shrinks
      {false, touch | 0x0104, touch | 2, 3},                            // lowest free again
      {true, 0x7777, 0, 3},                                             // unknown id: nothing
      {false, 0, 0, 3},                                                 // the mouse stays 0
  };
  for (const Step& step : steps) {
    if (step.release) {
      mouse.ReleasePointerID(uint32_t(step.word));
    } else {
      EXPECT_EQ(mouse.MapPointerID(step.word), step.expected) << std::hex << step.word;
    }
    // Checked after releases as well, the only visible effect they have here.
    EXPECT_EQ(mouse.GetPointerTableLength(), step.length) << std::hex << step.word;
  }
}

// Id 0 and ids 1 to 255 fill all 256 places in order, so each id equals its index. One more new id
// does not fail: the table is emptied and the id is placed in the fresh one.
TEST_F(WindowSpriteTest, The257thLivePointerEmptiesTheTableWithOneTrace) {
  ZGLSpriteWindowMouseInterface& mouse = m_window->GetMouseInterfaceObject();
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(mouse.MapPointerID(0), 0u);
  for (uint64_t id = 1; id < 256; ++id) {
    ASSERT_EQ(mouse.MapPointerID(id), id);
  }
  EXPECT_EQ(mouse.GetPointerTableLength(), 256u);
  EXPECT_FALSE(trace.Contains("too much mouse IDs."));
  // Known ids still map without a trace.
  EXPECT_EQ(mouse.MapPointerID(200), 200u);
  // The new id gets index 1 and not 0, and the length becomes 2, because index 0 stays set aside
  // for the mouse even in an emptied table. The indexes handed out earlier no longer hold.
  EXPECT_EQ(mouse.MapPointerID(0x3000), 1u);
  EXPECT_EQ(trace.Texts().size(), 1u);
  EXPECT_EQ(trace.All(), "too much mouse IDs.\n");
  EXPECT_EQ(mouse.GetPointerTableLength(), 2u);
  EXPECT_EQ(mouse.MapPointerID(0), 0u);
}

// An elapsed time of 0 gives no update at all, and 5000 ms is passed on as 1000, so a long pause
// cannot make the sprites jump by more than one second.
TEST_F(WindowSpriteTest, TheTickUpdatesWithTheElapsedTimeClampedToOneSecond) {
  auto* sprite = new EventSprite;
  ZGLSpriteWindowPaintInterface paint(sprite);
  struct Case {
    int64_t elapsed;
    const char* expected;  // null: no update
  } cases[] = {{0, nullptr}, {1, "frame 1"}, {16, "frame 16"}, {1000, "frame 1000"}, {5000, "frame 1000"}};
  for (const Case& c : cases) {
    sprite->log.clear();
    // Setting the stopwatch by hand takes the place of waiting between two ticks.
    paint.GetTickStopwatch().SetMilliSec(c.elapsed);
    paint.OnTimer(m_window.get(), 1, 0);
    if (c.expected == nullptr) {
      EXPECT_TRUE(sprite->log.empty()) << c.elapsed;
    } else {
      // Stops the test before log[0] is read from an empty log, and also shows that one tick gives
      // exactly one update.
      ASSERT_EQ(sprite->log.size(), 1u) << c.elapsed;
      EXPECT_EQ(sprite->log[0], c.expected);
    }
  }
  ZGLSpriteWindowPaintInterface orphan;
  orphan.OnTimer(m_window.get(), 1, 0);  // no target: nothing at all
  delete sprite;
}

// The context's view picks the view number handed to the sprites: right gives 0, left gives 1, and
// both mono and the unknown value 2 give -1. UpdateBuffer and Draw must receive the same number.
TEST_F(WindowSpriteTest, PaintingClearsWithTheFillBackColourAndDrawsInTheViewOfTheContext) {
  struct Case {
    int contextView;
    bool fill;
    int expectedView;
    int expectedClears;
  } cases[] = {{s3dMonoview, true, -1, 1}, {s3dRightView, true, 0, 1}, {s3dLeftView, false, 1, 0}, {2, true, -1, 1}};
  for (const Case& c : cases) {
    ZGLWindowSprite window;
    auto* child = new ViewSprite;
    window.AddOwnedChild(child);
    // Starts at 1 so that reading 0 afterwards proves the getter wrote to it.
    uint32_t color = 1;
    EXPECT_TRUE(window.GetFillBackColor(&color));  // a new window sprite clears to 0
    EXPECT_EQ(color, 0u);
    window.SetFillBackColor(0xFF102030, c.fill);
    ViewContext context(c.contextView);
    // Goes through the paint interface, which draws the window's tree. The call on the window
    // sprite itself, further down, paints the direct layer.
    window.GetPaintInterfaceObject().Paint(&window, &context);
    EXPECT_EQ(context.clears, c.expectedClears) << c.contextView;
    EXPECT_EQ(child->updated, c.expectedView) << c.contextView;
    EXPECT_EQ(child->drawn, c.expectedView) << c.contextView;
    // The direct layer never clears.
    ViewContext direct(c.contextView);
    // Uses a fresh context, so its count starts at 0 and must stay there even in the cases where
    // filling is on.
    window.Paint(&window, &direct);
    EXPECT_EQ(direct.clears, 0);
  }
}

// A new window sprite hands over parallax 0, focus 1 and delta 0.
TEST_F(WindowSpriteTest, PaintingHandsTheProjectionValuesToTheContext) {
  ViewContext plain(s3dMonoview);
  m_window->GetPaintInterfaceObject().Paint(m_window.get(), &plain);
  EXPECT_EQ(plain.values, (std::vector<double>{0.0, 1.0, 0.0}));
  // These three values have exact binary forms, so they survive the widening from float to double
  // and can be compared for equality.
  m_window->SetParallax(7.5f, 0.25f, -3.0f);
  ViewContext set(s3dMonoview);
  m_window->GetPaintInterfaceObject().Paint(m_window.get(), &set);
  EXPECT_EQ(set.values, (std::vector<double>{7.5, 0.25, -3.0}));
}

// The target is asked first, and the listener only when the target answers false. The result is
// true as soon as either of them takes the event.
TEST_F(WindowSpriteTest, KeysCharactersAndCompositionReachTheTargetThenTheListener) {
  auto* target = new EventSprite;
  ZGLSpriteWindowKeyInterface keys(target);
  RecordingKeyListener* listener = new RecordingKeyListener;
  EXPECT_TRUE(keys.OnKeyDown(m_window.get(), 0x41, 2, ZGL_MODIFIER_SHIFT) == false);
  // The third argument of the call goes into the upper 32 bits of the key word: 0x41 with 2 gives
  // 8589934592 + 65 = 8589934657. The modifiers arrive apart from it, as the flags.
  EXPECT_EQ(target->log.back(), "keydown " + std::to_string(0x41 | (uint64_t(2) << 32)) + " " +
                                    std::to_string(ZGL_MODIFIER_SHIFT));
  keys.SetListener(listener);
  EXPECT_TRUE(keys.OnKeyDown(m_window.get(), 0x41, 0, 0));
  EXPECT_EQ(listener->log.back(), "key 65");
  target->answer = true;
  listener->log.clear();
  EXPECT_TRUE(keys.OnKeyDown(m_window.get(), 0x42, 0, 0));
  EXPECT_TRUE(listener->log.empty());  // the target took it
  EXPECT_TRUE(keys.OnChar(m_window.get(), u'x'));
  EXPECT_EQ(target->log.back(), "char 120 0");
  // An injected composition record, and the placement request copied back.
  const ZGLCompositionRecord record = {1, u"abc", 3};
  EXPECT_TRUE(keys.OnComposition(m_window.get(), &record));
  EXPECT_EQ(target->log.back(), "composition abc");
  ZGLCompositionForm form{};
  // Starts with a different flag from the one expected back, so the check shows that the target's
  // reply replaced it.
  form.flags = ZGL_COMPOSITION_RECT;
  EXPECT_TRUE(keys.OnStartComposition(m_window.get(), &form));
  EXPECT_EQ(form.flags, ZGL_COMPOSITION_POSITION);
  EXPECT_EQ(form.x, 12);
  EXPECT_EQ(form.y, 34);
  // From here the target declines again, so the same record must travel on to the listener, which
  // logs its length of 3.
  target->answer = false;
  EXPECT_TRUE(keys.OnComposition(m_window.get(), &record));
  EXPECT_EQ(listener->log.back(), "composition 3");
  // With neither target nor listener, events are answered false and no sprite is reached.
  ZGLSpriteWindowKeyInterface orphan;
  EXPECT_FALSE(orphan.OnKeyDown(m_window.get(), 1, 0, 0));
  EXPECT_FALSE(orphan.OnCommand(m_window.get(), u"ID_APP_EXIT", 0, 0, 0));
  // Detached before the delete because keys lives until the end of the test and would otherwise
  // hold a pointer to a freed listener.
  keys.SetListener(nullptr);
  delete listener;
  delete target;
}

// The two parameter halves are joined as 1 + 2 * 2^32 = 8589934593. Priority 5 is given only to
// the three exact names: a lower-case spelling or one extra letter falls back to 0.
TEST_F(WindowSpriteTest, CommandsEnterWithTheirPriorityAndAreNeverOverwritable) {
  auto* target = new EventSprite;
  ZGLSpriteWindowKeyInterface keys(target);
  struct Case {
    const char16_t* name;
    const char* expected;
  } cases[] = {
      {u"ID_APP_BACK", "ID_APP_BACK 8589934593 7 5 -"},
      {u"ID_APP_EXIT", "ID_APP_EXIT 8589934593 7 5 -"},
      {u"ID_APP_SUSPEND", "ID_APP_SUSPEND 8589934593 7 5 -"},
      {u"id_app_back", "id_app_back 8589934593 7 0 -"},
      {u"ID_APP_BACKX", "ID_APP_BACKX 8589934593 7 0 -"},
      {u"ID_WINDOW_ACTIVE", "ID_WINDOW_ACTIVE 8589934593 7 0 -"},
  };
  for (const Case& c : cases) {
    // Parameter: 1 in the low half, 2 in the high half.
    keys.OnCommand(m_window.get(), c.name, 1, 2, 7);
    EXPECT_EQ(target->log.back(), c.expected);
  }
  delete target;
}

// Without a listener nobody takes the command and the result is false. With one, commands raised
// in the main tree and in the direct layer both end at the same listener, their priority
// unchanged.
TEST_F(WindowSpriteTest, ACommandBubblingFromTheTreeMeetsTheKeyListenerWithTheSpriteThatRaisedIt) {
  RecordingKeyListener listener;
  listener.first = m_window.get();
  EXPECT_FALSE(m_window->BubbleCommand(u"ID_X", 0, 0, 0, false));
  m_window->GetKeyInterfaceObject().SetListener(&listener);
  EXPECT_TRUE(m_window->BubbleCommand(u"ID_X", 0, 0, 3, false));
  EXPECT_EQ(listener.log.back(), "command 3 first");
  listener.first = &m_window->GetDirectSprite();
  EXPECT_TRUE(m_window->GetDirectSprite().BubbleCommand(u"ID_X", 0, 0, 1, false));
  EXPECT_EQ(listener.log.back(), "command 1 first");
  // The listener is a local and dies before TearDown deletes the window sprite, so it has to be
  // detached here.
  m_window->GetKeyInterfaceObject().SetListener(nullptr);
}

TEST_F(WindowSpriteTest, MouseEventsTheTreeLeavesGoToTheListenerInWindowCoordinates) {
  m_window->SetPosition(100, 50);  // window point (110, 57) is local (10, 7)
  auto* child = new EventSprite;
  child->SetClickableRect({0, 0, 20, 20});
  m_window->AddOwnedChild(child);
  ZGLSpriteWindowMouseInterface& mouse = m_window->GetMouseInterfaceObject();
  EXPECT_FALSE(mouse.OnButtonDown(m_window.get(), 110, 57, ZGL_POINTER_TOUCH | 5));
  // The contact with id 5 is the first pointer seen, yet it gets index 1, because index 0 is kept
  // for the mouse.
  EXPECT_EQ(child->log.back(), "down 10 " + std::to_string(ZGL_POINTER_TOUCH | 1));
  RecordingMouseListener listener;
  mouse.SetListener(&listener);
  // The point misses the child, whose clickable area ends at window point (120, 70). The listener
  // gets 300,300 as passed in, not the local 200,250.
  EXPECT_TRUE(mouse.OnButtonDown(m_window.get(), 300, 300, 0));
  EXPECT_EQ(listener.log.back(), "down 300,300 0");
  child->answer = true;
  EXPECT_TRUE(mouse.OnButtonDown(m_window.get(), 110, 57, 0));
  // Still one entry: the child took the second press, so the listener was not asked.
  EXPECT_EQ(listener.log.size(), 1u);
  // A leave releases the contact's id.
  mouse.OnMouseLeave(m_window.get(), ZGL_POINTER_TOUCH | 5);
  // Only index 0 is left, so the contact's place was given up at the end of the table.
  EXPECT_EQ(mouse.GetPointerTableLength(), 1u);
  mouse.SetListener(nullptr);
}

// The last pointer position is remembered, and a move to the same point leaves a hidden cursor
// hidden. The first move counts as a change, and so does a change in one coordinate alone.
TEST_F(WindowSpriteTest, TheDirectLayerReshowsTheCursorOnlyWhenThePointerMoved) {
  m_window->ShowCursor(false);
  m_window->OnMouseMove(m_window.get(), 5, 6, 0);
  EXPECT_TRUE(m_window->IsShowCursor());
  m_window->ShowCursor(false);
  m_window->OnMouseMove(m_window.get(), 5, 6, 0);
  EXPECT_FALSE(m_window->IsShowCursor());
  m_window->OnMouseMove(m_window.get(), 5, 7, 0);
  EXPECT_TRUE(m_window->IsShowCursor());
}

// An event posted between passes waits for the end of the next pass, and one posted during a pass
// for the end of that same pass. PrePaint alone signals neither.
TEST_F(WindowSpriteTest, RenderEndEventsAreSignalledWhenThePassEnds) {
  SSystem::SSignalEvent between, during;
  between.Create(false);
  during.Create(false);
  double elapsed = -1;
  EXPECT_FALSE(m_window->IsRenderingBusy(&elapsed));
  m_window->PostMonitorEvent(&between);
  m_window->GetPaintInterfaceObject().PrePaint(m_window.get());
  EXPECT_TRUE(m_window->IsRenderingBusy(&elapsed));
  EXPECT_GE(elapsed, 0.0);
  m_window->PostMonitorEvent(&during);
  EXPECT_FALSE(between.IsSignaled());
  m_window->GetPaintInterfaceObject().PostPaint(m_window.get());
  EXPECT_TRUE(between.IsSignaled());
  EXPECT_TRUE(during.IsSignaled());
  // The elapsed time is optional: null asks only whether a pass is running.
  EXPECT_FALSE(m_window->IsRenderingBusy(nullptr));
  // Signalled events left the list: the next pass does not touch them.
  between.ResetSignal();
  m_window->GetPaintInterfaceObject().PrePaint(m_window.get());
  m_window->GetPaintInterfaceObject().PostPaint(m_window.get());
  EXPECT_FALSE(between.IsSignaled());
}

// Counts its runs; can be held at its start until released.
class CountingProcedure : public SSystem::SProcedure {
 public:
  // Sets started before it waits on hold, so a test can tell that the queue's thread has entered
  // it; runs goes up only after the release.
  void Run() override {
    started = true;
    while (hold.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runs.fetch_add(1);
  }
  // Set it before posting, or the procedure may already be past its wait. While it is true the
  // queue stays busy, so it must be cleared before a test waits for idle or ends.
  std::atomic<bool> hold{false};
  std::atomic<bool> started{false};
  std::atomic<int> runs{0};
};

// The first post starts the queue, and posting after a stop starts it again. The procedures are
// locals posted without automatic deletion, so the test has to see them finished or cancelled
// before they go out of scope.
TEST_F(WindowSpriteTest, TheProcedureQueueStartsOnceRunsCancelsAndStartsAgainAfterAStop) {
  EXPECT_EQ(m_window->WaitProcedureIdle(0), 0);  // never started: idle
  CountingProcedure first, second, cancelled;
  first.hold = true;
  EXPECT_FALSE(m_window->IsProcedureQueueStarted());
  m_window->PostProcedure(&first, nullptr, false, false);
  EXPECT_TRUE(m_window->IsProcedureQueueStarted());
  void* handle = m_window->PostProcedure(&cancelled, nullptr, false, false);
  m_window->PostProcedure(&second, nullptr, false, false);
  // Once the first procedure is running and held, the other two are sure to be still queued, which
  // makes the cancel below certain to come in time.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return first.started.load(); }));
  EXPECT_EQ(m_window->WaitProcedureIdle(0), SSystem::WAIT_TIMEOUT);
  EXPECT_TRUE(m_window->CancelProcedure(handle));
  // A handle can be cancelled once; the second try finds nothing queued and returns false.
  EXPECT_FALSE(m_window->CancelProcedure(handle));
  first.hold = false;
  // Waiting for idle comes before the counters are read, as the procedures run on another thread.
  EXPECT_EQ(m_window->WaitProcedureIdle(20000), 0);
  EXPECT_EQ(first.runs.load(), 1);
  EXPECT_EQ(second.runs.load(), 1);
  EXPECT_EQ(cancelled.runs.load(), 0);
  m_window->StopProcedureQueue();
  EXPECT_FALSE(m_window->IsProcedureQueueStarted());
  CountingProcedure again;
  SSystem::SSignalEvent done;
  done.Create(false);
  m_window->PostProcedure(&again, &done, false, false);
  // The event passed with the procedure is signalled when its run is over, so the count can be
  // read right after the wait.
  EXPECT_EQ(done.Wait(20000), 0);
  EXPECT_EQ(again.runs.load(), 1);
}

TEST_F(WindowSpriteTest, AutoDeletedProceduresAreDeletedWhenCancelled) {
  struct Deleted : SSystem::SProcedure {
    explicit Deleted(std::atomic<int>* count) : count(count) {}
    // The destructor does the counting, through a pointer to a counter that outlives the object.
    ~Deleted() override { count->fetch_add(1); }
    void Run() override {}
    std::atomic<int>* count;
  };
  CountingProcedure blocker;
  // The held blocker keeps the next procedure in the queue, so it is cancelled before it can run.
  blocker.hold = true;
  std::atomic<int> deleted{0};
  m_window->PostProcedure(&blocker, nullptr, false, false);
  void* handle = m_window->PostProcedure(new Deleted(&deleted), nullptr, true, false);
  EXPECT_TRUE(m_window->CancelProcedure(handle));
  // No wait is needed: the procedure is deleted by the time CancelProcedure returns.
  EXPECT_EQ(deleted.load(), 1);
  blocker.hold = false;
  // The blocker is a local, so its run must be over before the test leaves.
  EXPECT_EQ(m_window->WaitProcedureIdle(20000), 0);
}

// On the way up each sprite's position is added to the point: (1, 2) + (5, 6) + (100, 10) = (106,
// 18). The point may be null when only the window sprite is wanted, and a sprite outside any
// window gives null.
TEST_F(WindowSpriteTest, FindWindowSpriteWalksUpTheTreeConvertingThePoint) {
  EXPECT_EQ(ZGLWindowSprite::FindWindowSprite(m_window.get(), nullptr), m_window.get());
  auto* parent = new ZGLSprite;
  parent->SetPosition(100, 10);
  auto* child = new ZGLSprite;
  child->SetPosition(5, 6);
  parent->AddOwnedChild(child);
  m_window->AddOwnedChild(parent);
  ZGLDoublePoint point = {1, 2};
  EXPECT_EQ(ZGLWindowSprite::FindWindowSprite(child, &point), m_window.get());
  EXPECT_DOUBLE_EQ(point.x, 106);
  EXPECT_DOUBLE_EQ(point.y, 18);
  ZGLSprite detached;
  EXPECT_EQ(ZGLWindowSprite::FindWindowSprite(&detached, nullptr), nullptr);
  EXPECT_EQ(ZGLWindowSprite::FindWindowSprite(nullptr, nullptr), nullptr);
}

TEST_F(WindowSpriteTest, TheClassesAreMadeByName) {
  for (const char* name : {"ZorvikGL::ZGLWindowSprite", "ZorvikGL::ZGLSpriteWindowPaintInterface",
                           "ZorvikGL::ZGLSpriteWindowMouseInterface", "ZorvikGL::ZGLSpriteWindowKeyInterface"}) {
    const SSystem::SString className(std::u16string(name, name + std::strlen(name)).c_str());
    auto create = ZGLObject::FindNewObjectFunc(className);
    // Ends the test before a missing factory function would be called through null.
    ASSERT_NE(create, nullptr) << name;
    VKLObject* object = create();
    ASSERT_NE(object, nullptr);
    // Compares the class name of the new object as well, since a factory registered under the
    // wrong name would still return an object.
    EXPECT_STREQ(object->GetRuntimeClass()->m_pszClassName, name);
    delete object;
  }
  EXPECT_TRUE(std::u16string(m_window->GetTypeName()) == u"WindowSprite");
  // The monitor interface must be reachable from a plain ZGLSprite pointer, which is what code
  // that walks the tree holds.
  EXPECT_NE(vkl_cast<ZGLWindowMonitorInterface>(static_cast<ZGLSprite*>(m_window.get())), nullptr);
}

}  // namespace
