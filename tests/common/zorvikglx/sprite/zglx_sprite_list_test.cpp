// The list sprites: layout and hit testing, wheel and drag scrolling with
// their clamps, visibility states, hover, selection, check marks, clicks
// and double clicks (with an injected clock), scroll bars, removal held
// back until the window's procedure queue is idle, stored data (short
// streams included), duplication and the menu list's text entry.
#include "common/zorvikglx/sprite/zglx_sprite_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "common/system/s_procedure.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "sprite_render_support.h"
#include "sprite_test_support.h"
#include "support/wait_until.h"

namespace {

using namespace ZorvikGL;
using sprite_test::SpriteFixture;

// An entry of a given height that logs what the list tells it.
class LogEntry : public ZGLSpriteBasicList::Entry {
 public:
  // The log and the counter are borrowed, so both must outlive the entry. A null log makes the
  // entry silent; a null counter means its deletion goes uncounted.
  LogEntry(int32_t height, std::vector<std::string>* log, std::string name, int* deleted = nullptr)
      : m_height(height), m_pLog(log), m_name(std::move(name)), m_pDeleted(deleted) {}
  // Counts real destruction, apart from OnRemove, so a test can tell an entry that has left the
  // list from one that has been freed.
  ~LogEntry() override {
    if (m_pDeleted != nullptr) {
      ++*m_pDeleted;
    }
  }
  int32_t GetHeight() override { return m_height; }
  void OnClick(ZGLSpriteBasicList*) override { Log("click"); }
  void OnDoubleClick(ZGLSpriteBasicList*) override { Log("double"); }
  void OnPress(ZGLSpriteBasicList*) override { Log("press"); }
  void OnRelease(ZGLSpriteBasicList*) override { Log("release"); }
  void OnRemove(ZGLSpriteBasicList*) override { Log("remove"); }
  // Logs the rectangle exactly as the list hands it over and paints nothing, so expected strings
  // show the list's own layout arithmetic.
  void Draw(ZGLSpriteBasicList*, ZGLPaintContextInterface*, const ZGLImageRect& rect) override {
    Log("draw " + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.w) + "," +
        std::to_string(rect.h));
  }
  void Log(const std::string& text) {
    if (m_pLog != nullptr) {
      m_pLog->push_back(m_name + " " + text);
    }
  }
  int32_t m_height;

 private:
  std::vector<std::string>* m_pLog;
  std::string m_name;
  int* m_pDeleted;
};

// A scroll bar that records the range and position it is given.
class RecordingBar : public ZGLSprite {
 public:
  // The direction argument is dropped: one bar keeps one range and one position, whichever
  // direction the list reports.
  void SetScrollRange(int64_t value, int) override { range = value; }
  void SetScrollPos(int64_t value, int) override { position = value; }
  int64_t GetScrollPos(int) override { return position; }
  // A start value that no list here would send, so an untouched field shows that the list never
  // called the bar.
  int64_t range = -12345;
  int64_t position = -12345;
};

// Gives each test a menu list whose time comes from m_now and whose entries write to m_log. Time
// stands still unless a test adds to m_now, so click timing does not depend on the speed of the
// machine.
class ListTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    m_list = std::make_unique<ZGLSpriteMenuList>();
    // The lambda captures nothing, as it goes with a separate context pointer. It reads m_now
    // afresh at each call, so a plain addition to the member moves the list's time.
    m_list->SetClock([](void* now) { return *static_cast<uint64_t*>(now); }, &m_now);
  }
  void TearDown() override {
    // The list and its entries go while m_log and the base fixture's set-up are still there.
    m_list.reset();
    SpriteFixture::TearDown();
  }
  // count entries of height each, named e0, e1...
  void Fill(int count, int32_t height) {
    for (int i = 0; i < count; ++i) {
      m_list->AddItem(new LogEntry(height, &m_log, "e" + std::to_string(i)));
    }
    // Drops whatever adding the entries logged, so expectations begin with the first action of the
    // test itself.
    m_log.clear();
  }
  // The hold time passes between down and up, so it is the length of the press. The wait between
  // two clicks has to be added to m_now by the test.
  void Click(double y, uint64_t hold = 50) {
    m_list->OnLButtonDown(5, y, 0, 0);
    m_now += hold;
    m_list->OnLButtonUp(5, y, 0, 0);
  }
  // Swapping empties m_log, so each call returns only what was logged since the one before.
  std::vector<std::string> Take() {
    std::vector<std::string> log;
    log.swap(m_log);
    return log;
  }

  uint64_t m_now = 10000;
  std::vector<std::string> m_log;
  std::unique_ptr<ZGLSpriteMenuList> m_list;
};

TEST_F(ListTest, AnEmptyListAnswersItsEdgesAndClampsScrollingToZero) {
  m_list->SetViewSize(100, 100, false);
  m_list->SetListFlags(ZGLSpriteBasicList::listWheelScroll | ZGLSpriteBasicList::listDragScroll);
  // The index is a clamped answer, not proof of an entry: an empty list still says 0. HitTestItem
  // is the one that reports a miss, with -1.
  EXPECT_EQ(m_list->GetItemIndexAt(50), 0);
  EXPECT_EQ(m_list->HitTestItem(50), -1);
  EXPECT_EQ(m_list->GetContentHeight(), 0);
  EXPECT_EQ(m_list->GetHighlightedItem(), -1);
  EXPECT_TRUE(m_list->OnMouseWheel(-512, 5, 5, 0, 0));
  EXPECT_EQ(m_list->GetScrollPos(0), 0);
  m_list->OnLButtonDown(5, 50, 0, 0);
  // Moving up by 40 px asks for scroll 40, but with no content the limit is 0.
  m_list->OnMouseMove(5, 10, 0, 0);
  EXPECT_EQ(m_list->GetScrollPos(2), 0);
}

TEST_F(ListTest, PositionsMapToEntriesByTheirBottoms) {
  m_list->AddItem(new LogEntry(20, nullptr, "a"));
  m_list->AddItem(nullptr);                         // shares a's bottom
  m_list->AddItem(new LogEntry(0, nullptr, "c"));   // so does an empty entry
  m_list->AddItem(new LogEntry(30, nullptr, "d"));
  EXPECT_EQ(m_list->GetContentHeight(), 50);
  // The bottoms are 20, 20, 20 and 50. At y 19 the first bottom beyond it is a's; at y 20 it is
  // d's, so entries 1 and 2 can't be hit. Outside 0..49 the index sticks to the nearest end while
  // the hit test gives -1.
  struct Case {
    int32_t y;
    int32_t index;
    int32_t hit;
  } cases[] = {{-5, 0, -1}, {0, 0, 0}, {19, 0, 0}, {20, 3, 3}, {49, 3, 3}, {50, 3, -1}, {400, 3, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(m_list->GetItemIndexAt(c.y), c.index) << c.y;
    EXPECT_EQ(m_list->HitTestItem(c.y), c.hit) << c.y;
  }
  // View y 0 is now content y 25, which lies in d (20..50), and d's top shows at 20 - 25 = -5.
  // Directions 0 and 2 both mean the vertical scroll, 1 the horizontal.
  m_list->SetScrollPos(25, 0);  // not clamped
  EXPECT_EQ(m_list->GetItemIndexAt(0), 3);
  EXPECT_EQ(m_list->GetItemTop(3), -5);
  EXPECT_EQ(m_list->GetScrollPos(1), 0);
  EXPECT_EQ(m_list->GetScrollPos(2), 25);
  EXPECT_EQ(m_list->GetScrollRange(0), 50);
  EXPECT_EQ(m_list->GetScrollRange(1), 0);
}

TEST_F(ListTest, TheWheelStepsByTheFirstVisibleRowAndClampsToTheContent) {
  m_list->SetListFlags(ZGLSpriteBasicList::listWheelScroll);
  m_list->SetViewSize(100, 100, false);
  Fill(10, 32);  // content 320
  // A delta of 256 moves one whole row, and a positive one moves towards the top. With rows of 32,
  // 120 gives 32 * 120 / 256 = 15, so 100 becomes 85; a delta of 1 is less than a pixel and moves
  // nothing. From 200, -512 asks for 264 and stops at 320 - 100 = 220.
  struct Case {
    int32_t start;
    int delta;
    int32_t expected;
  } cases[] = {{100, 120, 85}, {100, -120, 115}, {100, 1, 100}, {10, 512, 0}, {200, -512, 220}, {0, 256, 0}};
  for (const Case& c : cases) {
    m_list->SetScrollPos(c.start, 0);
    EXPECT_TRUE(m_list->OnMouseWheel(c.delta, 5, 5, 0, 0));
    EXPECT_EQ(m_list->GetScrollPos(0), c.expected) << c.start << " " << c.delta;
  }
  // A first visible entry of no height steps by 16.
  ZGLSpriteMenuList zero;
  zero.SetListFlags(ZGLSpriteBasicList::listWheelScroll);
  zero.SetViewSize(100, 10, false);
  zero.AddItem(new LogEntry(0, nullptr, "z"));
  zero.AddItem(new LogEntry(100, nullptr, "y"));
  // One whole step down: 16, well short of the limit of 110 - 10 or less, so the result is the
  // step itself and not a clamp.
  zero.OnMouseWheel(-256, 5, 5, 0, 0);
  EXPECT_EQ(zero.GetScrollPos(0), 16);
}

TEST_F(ListTest, ContentShorterThanTheViewStaysAtZeroAndGivesTheBarANegativeRange) {
  m_list->SetListFlags(ZGLSpriteBasicList::listWheelScroll);
  m_list->SetViewSize(100, 100, false);
  Fill(2, 32);
  RecordingBar bar;
  m_list->AttachScrollBar(&bar, 1);  // only directions 0 and 2
  EXPECT_EQ(bar.range, -12345);
  m_list->AttachScrollBar(&bar, 0);
  // The range is content less view, -36 here, and goes to the bar unclamped; only the position is
  // held at 0.
  EXPECT_EQ(bar.range, 64 - 100);
  m_list->OnMouseWheel(-512, 5, 5, 0, 0);
  EXPECT_EQ(m_list->GetScrollPos(0), 0);
  EXPECT_EQ(bar.position, 0);
  RecordingBar other;
  m_list->DetachScrollBar(&other, 0);  // not the attached one: stays
  m_list->SetScrollPos(7, 0);
  // A wheel delta of 0 adds no movement but still runs the clamp, which pulls the 7 set above back
  // to 0.
  m_list->OnMouseWheel(0, 5, 5, 0, 0);
  EXPECT_EQ(bar.position, 0);  // clamped back to 0 and told
  // Direction 2 releases the bar attached as 0, as both name the same slot. The bar is a local
  // that the list outlives, so it has to be detached before the test ends.
  m_list->DetachScrollBar(&bar, 2);
  bar.position = 99;
  m_list->OnMouseWheel(0, 5, 5, 0, 0);
  EXPECT_EQ(bar.position, 99);
}

TEST_F(ListTest, DraggingScrollsByRoundedStepsAndABarMoveIsFollowed) {
  m_list->SetListFlags(ZGLSpriteBasicList::listDragScroll);
  m_list->SetViewSize(100, 100, false);
  Fill(10, 32);
  m_list->OnLButtonDown(5, 50, 0, 0);
  m_list->OnMouseMove(5, 49.6, 0, 0);  // rounds to 0: nothing, the start stays
  EXPECT_EQ(m_list->GetScrollPos(0), 0);
  m_list->OnMouseMove(5, 29.5, 0, 0);  // -20.5 rounds to -20 (half to even)
  EXPECT_EQ(m_list->GetScrollPos(0), 20);
  // The drag asks for far more than the content allows; the limit is 320 - 100 = 220.
  m_list->OnMouseMove(5, -500, 0, 0);
  EXPECT_EQ(m_list->GetScrollPos(0), 220);  // clamped to content - view
  m_list->OnLButtonUp(5, -500, 0, 0);
  // The user moved the bar: scroll y takes its position as it is.
  ZGLSpriteScrollBar bar;
  bar.SetScrollRange(1000, 0);
  bar.SetScrollPos(300, 0);
  // The position is taken although the answer is false, and 300 lies past the wheel and drag limit
  // of 220: this path does not clamp.
  EXPECT_FALSE(m_list->OnScroll(&bar, ZGLSpriteScrollListener::scrollThumb));
  EXPECT_EQ(m_list->GetScrollPos(0), 300);
}

TEST_F(ListTest, EntriesAreToldWhetherTheyAreInNearOrFarFromTheView) {
  m_list->SetViewSize(100, 64, false);
  m_list->SetMargin(64);
  Fill(8, 32);  // in: 0..2 (y 64 is entry 2's top), near: up to y 128 (entry 4)
  std::vector<int32_t> states;
  for (unsigned i = 0; i < 8; ++i) {
    states.push_back(m_list->GetItem(int32_t(i))->GetVisibility());
  }
  // 1 is in view, 0 within the margin, -1 farther off. Entry 5 starts at 160, past the near limit
  // of 64 + 64 = 128.
  EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 1, 0, 0, -1, -1, -1}));
  m_list->SetScrollPos(128, 0);  // view 128..192: 4..6 in, 2..7 near
  states.clear();
  for (unsigned i = 0; i < 8; ++i) {
    states.push_back(m_list->GetItem(int32_t(i))->GetVisibility());
  }
  // The edges are not symmetric. Entry 6 starts at 192, right on the view's bottom, and counts as
  // in; entry 3 ends at 128, right on its top, and is only near. Likewise entry 1, ending at the
  // near limit of 64, is far.
  EXPECT_EQ(states, (std::vector<int32_t>{-1, -1, 0, 0, 1, 1, 1, 0}));
}

TEST_F(ListTest, ClicksAndDoubleClicksFollowTheirTimeAndDistance) {
  m_list->SetViewSize(100, 200, false);
  Fill(3, 32);
  Click(10);
  // Release is told before the click, and a press too long or dragged too far still gets both
  // press and release.
  EXPECT_EQ(Take(), (std::vector<std::string>{"e0 press", "e0 release", "e0 click"}));
  m_now += 100;
  Click(12);  // within 600 ms of the first
  // The double click comes instead of a second click, not after it.
  EXPECT_EQ(Take(), (std::vector<std::string>{"e0 press", "e0 release", "e0 double"}));
  m_now += 100;
  Click(12);  // a third is a click again
  EXPECT_EQ(Take().back(), "e0 click");
  m_now += 700;
  Click(12);  // too late for a double click
  EXPECT_EQ(Take().back(), "e0 click");
  Click(12, 500);  // held 500 ms: no click
  EXPECT_EQ(Take(), (std::vector<std::string>{"e0 press", "e0 release"}));
  m_list->OnLButtonDown(5, 10, 0, 0);
  m_list->SetListFlags(ZGLSpriteBasicList::listDragScroll);
  // The content of 96 fits the view of 200, so nothing scrolls and y 20 is still over entry 0. No
  // time passes either, so the distance alone cancels the click.
  m_list->OnMouseMove(5, 20, 0, 0);  // 10 px of drag
  m_list->OnLButtonUp(5, 20, 0, 0);
  EXPECT_EQ(Take(), (std::vector<std::string>{"e0 press", "e0 release"}));
  m_list->SetListFlags(0);
  // Released over another entry: that entry is clicked.
  m_list->OnLButtonDown(5, 10, 0, 0);
  // The release goes to the entry that was pressed, the click to the one now under the pointer (y
  // 40 is in 32..64).
  m_list->OnLButtonUp(5, 40, 0, 0);
  EXPECT_EQ(Take(), (std::vector<std::string>{"e0 press", "e0 release", "e1 click"}));
  // A disabled entry takes no click; a release over the gap neither.
  m_list->DisableItem(2, true);
  // Puts the next click out of double click range of the last one.
  m_now += 1000;
  // Entry 2 covers 64..96: disabled, it still hears press and release. The second click, at 150,
  // lies below all content and reaches nobody.
  Click(70);
  Click(150);
  EXPECT_EQ(Take(), (std::vector<std::string>{"e2 press", "e2 release"}));
}

TEST_F(ListTest, HoverSelectionAndLeaveMoveTheHighlight) {
  m_list->SetViewSize(100, 200, false);
  Fill(4, 32);
  m_list->DisableItem(3, true);
  m_list->OnMouseMove(5, 40, 0, 0);
  EXPECT_EQ(m_list->GetHighlightedItem(), 1);
  m_list->OnMouseMove(5, 100, 0, 0);  // the disabled entry: nothing changes
  EXPECT_EQ(m_list->GetHighlightedItem(), 1);
  EXPECT_EQ(m_list->GetHoverIndex(), 1);
  m_list->OnMouseMove(5, 150, 0, 0);  // the gap: every highlight goes
  EXPECT_EQ(m_list->GetHighlightedItem(), -1);
  EXPECT_EQ(m_list->GetHoverIndex(), -1);
  // The selection is kept apart from the hover: the pointer can carry the highlight to entry 2
  // while entry 0 stays selected.
  m_list->SelectItem(0, true);
  m_list->OnMouseMove(5, 70, 0, 0);
  EXPECT_EQ(m_list->GetHighlightedItem(), 2);
  m_list->OnMouseLeave(0, 0);  // back to the selection
  EXPECT_EQ(m_list->GetHighlightedItem(), 0);
  m_list->OnMouseMove(5, 40, 0, 0);
  m_list->SelectItem(0, false);  // the hovered entry takes the highlight
  EXPECT_EQ(m_list->GetHighlightedItem(), 1);
  EXPECT_EQ(m_list->GetSelectedIndex(), -1);
  m_list->OnMouseLeave(0, 0);
  EXPECT_EQ(m_list->GetHighlightedItem(), -1);
  // Unlike the leave further up, the pointer has already lost its hovered entry here, so the
  // selection does not get the highlight back.
  m_list->SelectItem(2, true);
  m_list->OnMouseMove(5, 40, 0, 0);
  m_list->OnMouseMove(5, 150, 0, 0);
  m_list->OnMouseLeave(0, 0);  // left from the gap: nothing highlighted
  EXPECT_EQ(m_list->GetHighlightedItem(), -1);
}

TEST_F(ListTest, CheckMarksAreExclusiveOrClearedOneByOne) {
  Fill(4, 10);
  m_list->CheckItem(2, true, true);
  m_list->CheckItem(1, true, true);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m_list->IsItemChecked(i), i == 1) << i;
  }
  // Set on the entry itself, the mark bypasses the list's exclusive rule, so 1 and 3 are both
  // checked. The clear that follows must take only the mark of 1.
  m_list->GetItem(3)->SetCheck(true);
  m_list->CheckItem(1, false, true);
  EXPECT_FALSE(m_list->IsItemChecked(1));
  EXPECT_TRUE(m_list->IsItemChecked(3));
  m_list->CheckItem(3, true, false);  // not exclusive: goes as a clear
  EXPECT_FALSE(m_list->IsItemChecked(3));
  m_list->CheckItem(-1, true, true);  // no entry: clears every mark
  m_list->CheckItem(9, false, false);
  // An index without an entry answers false or null, so callers need not check the range first.
  EXPECT_FALSE(m_list->IsItemChecked(9));
  EXPECT_FALSE(m_list->IsItemDisabled(-1));
  EXPECT_EQ(m_list->GetItem(-1), nullptr);
}

TEST_F(ListTest, EntriesAreDrawnFromTheFirstVisibleOneToTheEnd) {
  m_list->SetViewSize(100, 40, false);
  Fill(4, 20);
  m_list->SetScrollPos(25, 0);
  m_list->SetScrollPos(-6, 1);
  sprite_test::PaintingRenderer painter;
  m_list->DrawChildren(&painter, -1);
  // e0 ends at 20, above the scroll of 25, and is skipped; e1 starts at 20 - 25 = -5. The
  // horizontal scroll is subtracted too, so -6 shifts the rows to x 6 while their width stays that
  // of the view.
  EXPECT_EQ(Take(), (std::vector<std::string>{"e1 draw 6,-5,100,20", "e2 draw 6,15,100,20", "e3 draw 6,35,100,20"}));
}

TEST_F(ListTest, WithoutAViewTheSpritesOwnHitTestAndUpdateRectangleServe) {
  ZGLRect rect{};
  EXPECT_FALSE(m_list->GetUpdateRect(&rect));
  EXPECT_FALSE(m_list->IsHitSprite(5, 5));
  m_list->SetViewSize(50, 30, false);
  ASSERT_TRUE(m_list->GetUpdateRect(&rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  // The rectangle's right and bottom are the last pixels inside, 50 - 1 and 30 - 1, whereas the
  // hit test takes fractions: 29.5 is still a hit, 50 is not.
  EXPECT_EQ(rect.right, 49);
  EXPECT_EQ(rect.bottom, 29);
  EXPECT_TRUE(m_list->IsHitSprite(0, 29.5));
  EXPECT_FALSE(m_list->IsHitSprite(50, 5));
  m_list->ClearViewSize();
  EXPECT_EQ(m_list->GetViewWidth(), 0);
}

TEST_F(ListTest, RemovedEntriesWaitForTheWindowsProcedureQueueBeforeTheyAreDeleted) {
  // Keeps the procedure queue busy for as long as the test wants. The flags are atomic because Run
  // works on another thread; the object is declared before the window, so it outlives it.
  struct Blocker : SSystem::SProcedure {
    void Run() override {
      started = true;
      while (hold.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    std::atomic<bool> hold{true};
    std::atomic<bool> started{false};
  } blocker;
  ZGLWindowSprite window;
  auto* list = new ZGLSpriteMenuList;
  window.AddOwnedChild(list);
  int deleted = 0;
  list->AddItem(new LogEntry(10, &m_log, "a", &deleted));
  list->AddItem(new LogEntry(10, &m_log, "b", &deleted));
  list->SetListFlags(ZGLSpriteBasicList::listReleaseRemoved);
  window.PostProcedure(&blocker, nullptr, false, false);
  // Without this wait the removal could start before the procedure runs, and the test would no
  // longer prove that a busy queue holds it back.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return blocker.started.load(); }));
  std::atomic<bool> removed{false};
  // RemoveAllItems blocks until the queue is idle, and only this test lets the queue go, so the
  // call needs a thread of its own.
  std::thread remover([&] {
    window.Lock(SSystem::WAIT_INFINITE);  // as a script thread would hold it
    list->RemoveAllItems();
    window.Unlock();
    removed = true;
  });
  // The remover lets go of the lock while it waits for the queue.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    window.Lock(SSystem::WAIT_INFINITE);
    const unsigned count = list->GetItemCount();
    window.Unlock();
    return count == 0;
  }));
  // The entries have left the list, yet the call has not returned and neither is deleted.
  EXPECT_FALSE(removed.load());
  EXPECT_EQ(deleted, 0);
  blocker.hold = false;
  // The join comes before the counter and the log are read, so the remover's writes to both are
  // complete.
  remover.join();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(list->GetRemovedItemCount(), 0u);
  EXPECT_EQ(m_log, (std::vector<std::string>{"a remove", "b remove"}));
  // Without a window sprite above, removed entries stay until the list goes.
  ZGLSpriteMenuList alone;
  alone.SetListFlags(ZGLSpriteBasicList::listReleaseRemoved);
  alone.AddItem(new LogEntry(10, nullptr, "c", &deleted));
  alone.RemoveAllItems();
  EXPECT_EQ(alone.GetRemovedItemCount(), 1u);
  EXPECT_EQ(deleted, 2);
}

TEST_F(ListTest, StoredDataRoundTripsAndAShortStreamRestoresTheDefaults) {
  m_list->SetListFlags(0x13);
  m_list->SetViewSize(120, 80, false);
  m_list->SetMargin(77);
  m_list->SetScrollPos(9, 1);
  m_list->SetScrollPos(33, 0);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(m_list->WriteObject(&file), 0);
  const uint64_t size = file.GetLength();
  std::vector<uint8_t> bytes(size);
  // Writing leaves the position at the end, so each read has to go back to the start first.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(file.Read(bytes.data(), unsigned(size)), size);
  ZGLSpriteMenuList read;
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(read.ReadObject(&file), 0);
  EXPECT_EQ(read.GetListFlags(), 0x13u);
  EXPECT_EQ(read.GetViewWidth(), 120);
  EXPECT_EQ(read.GetViewHeight(), 80);
  EXPECT_EQ(read.GetMargin(), 77);
  EXPECT_EQ(read.GetScrollPos(1), 9);
  EXPECT_EQ(read.GetScrollPos(0), 33);
  // Streams cut inside the list's fields (28 bytes at the end): the fields
  // not reached take their start values, and the read says it fell short.
  const struct {
    // Number of bytes kept. At 12 of the 28 the width is in and the height is not; at 14 the
    // height is cut in half and counts as not reached. At 20 height and margin are in, but not the
    // scroll position.
    uint64_t cut;
    int32_t height;
    int32_t margin;
  } cuts[] = {{size - 28 + 12, 0, ZGLSpriteBasicList::kDefaultMargin},
              {size - 28 + 14, 0, ZGLSpriteBasicList::kDefaultMargin},
              {size - 28 + 20, 80, 77},
              {size - 1, 80, 77}};
  for (const auto& c : cuts) {
    SSystem::SSmartBuffer shortFile;
    shortFile.Write(bytes.data(), unsigned(c.cut));
    shortFile.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZGLSpriteMenuList partial;
    // A short stream answers 1, not 0, yet the fields before the cut are kept: the width is 120
    // each time.
    EXPECT_EQ(partial.ReadObject(&shortFile), 1) << c.cut;
    EXPECT_EQ(partial.GetViewWidth(), 120) << c.cut;
    EXPECT_EQ(partial.GetViewHeight(), c.height) << c.cut;
    EXPECT_EQ(partial.GetMargin(), c.margin) << c.cut;
    EXPECT_EQ(partial.GetScrollPos(0), 0) << c.cut;
  }
}

TEST_F(ListTest, ADuplicateIsABasicListWithTheFlagsMarginAndViewAtTheDefaultPlace) {
  m_list->SetListFlags(0x3);
  m_list->SetMargin(42);
  m_list->SetViewSize(64, 48, false);
  m_list->SetPosition(10, 20);
  Fill(3, 10);
  std::unique_ptr<ZGLObject> copy(m_list->Duplicate());
  auto* list = vkl_cast<ZGLSpriteBasicList>(copy.get());
  ASSERT_NE(list, nullptr);
  // The source is a menu list, but the copy's class is the basic list, so menu list behaviour is
  // not carried over. Nor are the three entries or the position.
  EXPECT_EQ(copy->GetRuntimeClass(), &ZGLSpriteBasicList::m_RuntimeClass);
  EXPECT_EQ(list->GetListFlags(), 0x3u);
  EXPECT_EQ(list->GetMargin(), 42);
  EXPECT_EQ(list->GetViewWidth(), 64);
  EXPECT_EQ(list->GetViewHeight(), 48);
  EXPECT_EQ(list->GetParameter().vDst.x, 0.0);
  EXPECT_EQ(list->GetItemCount(), 0u);
}

TEST_F(ListTest, TheMenuListIsMadeByNameAndItsTextEntryShowsItsState) {
  auto create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteMenuList"));
  ASSERT_NE(create, nullptr);
  VKLObject* object = create();
  EXPECT_NE(vkl_cast<ZGLSpriteScrollListener>(object), nullptr);
  delete object;
  // The basic list can't be made by name: the lookup gives null, not a function that fails.
  EXPECT_EQ(ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteBasicList")), nullptr);
  auto* entry = new ZGLSpriteMenuList::MenuEntry(u"Open", 24);
  m_list->AddItem(entry);
  m_list->SetViewSize(80, 48, false);
  const ZGLSpriteMenuList::MenuEntry::Colors colors;
  EXPECT_EQ(entry->GetStateColor(), colors.normal);
  m_list->HighlightItem(0, true);
  EXPECT_EQ(entry->GetStateColor(), colors.highlighted);
  m_list->DisableItem(0, true);
  // The entry was highlighted when it was disabled; the disabled colour wins.
  EXPECT_EQ(entry->GetStateColor(), colors.disabled);
  // Both states are undone so that the painted pixel below can be compared with the normal colour.
  m_list->DisableItem(0, false);
  m_list->HighlightItem(0, false);
  sprite_test::PaintingRenderer painter;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(80, 48);
  painter.AttachTargetImage(target.get(), nullptr, nullptr);
  m_list->DrawChildren(&painter, -1);
  painter.DetachTargetImage();
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 1, 1), colors.normal);
  // The entry is 24 high in a view of 48, so y 30 is inside the view but has no entry, and the
  // list leaves it unpainted.
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 1, 30), 0u);  // below the entry
}

}  // namespace
