// Input of the generic window on the test desktop: XTest pointer, wheel,
// keys and text reach the interfaces under the window lock; touch batches,
// touch-made pointer messages and composition messages as the platform
// hands them over.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "support/wait_until.h"
#include "window_test_support.h"

namespace {

using ZorvikGL::ZGLAbstractWindow;
using ZorvikGL::ZGLGenericWindow;
using ZorvikTest::WaitUntil;

// The cast prints a negative value as its 64-bit two's complement. Digits are lower case without a
// prefix, so every pointer id, key and modifier in the expected strings below is hexadecimal:
// "10000" stands for 0x10000.
std::string Hex(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  return text;
}

// Records every mouse call as "name x,y pointer"; answers with answer.
class RecordingMouse : public ZorvikGL::ZGLMouseInterface {
 public:
  bool OnMouseMove(ZGLAbstractWindow* w, int32_t x, int32_t y, int64_t p) override { return Add(w, "move", x, y, p); }
  // The callback brings no position, so the log line always reads "leave 0,0", and its answer is
  // dropped because the method returns nothing.
  void OnMouseLeave(ZGLAbstractWindow* w, int64_t p) override { Add(w, "leave", 0, 0, p); }
  bool OnMouseWheel(ZGLAbstractWindow* w, int32_t delta, int32_t x, int32_t y, int64_t p) override {
    return Add(w, "wheel " + std::to_string(delta), x, y, p);
  }
  bool OnButtonDown(ZGLAbstractWindow* w, int32_t x, int32_t y, int64_t p) override { return Add(w, "down", x, y, p); }
  bool OnButtonUp(ZGLAbstractWindow* w, int32_t x, int32_t y, int64_t p) override { return Add(w, "up", x, y, p); }

  bool Add(ZGLAbstractWindow* w, const std::string& name, int32_t x, int32_t y, int64_t pointer) {
    log.Add(w, name + " " + std::to_string(x) + "," + std::to_string(y) + " " + Hex(pointer));
    return answer;
  }
  // Matches the start of a call's text, whatever its position or pointer id. This suits checks
  // that a kind of call never came.
  bool HasPrefix(const std::string& prefix) {
    for (const ZorvikTest::Call& call : log.Calls()) {
      if (call.text.compare(0, prefix.size(), prefix) == 0) {
        return true;
      }
    }
    return false;
  }

  ZorvikTest::CallLog log;
  // Atomic because tests change it while the window's UI thread may be calling in.
  std::atomic<bool> answer{true};
};

// Keys and characters share one log, so a test that wants only one kind has to pick it out by the
// first word.
class RecordingKeys : public ZorvikGL::ZGLKeyInterface, public ZorvikGL::ZGLCharInputInterface {
 public:
  bool OnKeyDown(ZGLAbstractWindow* w, uint32_t key, uint32_t, int64_t modifiers) override {
    log.Add(w, "down " + Hex(key) + " " + Hex(modifiers));
    return true;
  }
  bool OnKeyUp(ZGLAbstractWindow* w, uint32_t key, uint32_t, int64_t modifiers) override {
    log.Add(w, "up " + Hex(key) + " " + Hex(modifiers));
    return true;
  }
  bool OnChar(ZGLAbstractWindow* w, char16_t unit) override {
    log.Add(w, "char " + Hex(unit));
    return true;
  }
  // Writes each unit in hex followed by a dot, so one unit 0x304B of kind 0 gives "composition 0
  // 304b.". It reads exactly length units and needs no terminator.
  bool OnComposition(ZGLAbstractWindow* w, const ZorvikGL::ZGLCompositionRecord* record) override {
    std::string text;
    for (int64_t i = 0; i < record->length; ++i) {
      text += Hex(record->text[i]) + ".";
    }
    log.Add(w, "composition " + std::to_string(record->kind) + " " + text);
    return consumeResults;
  }
  ZorvikTest::CallLog log;
  std::atomic<bool> consumeResults{false};
};

class GenericWindowInputTest : public ::testing::Test {
 protected:
  // A skip returns from here before the engine is up and before a window exists, but TearDown
  // still runs. That is why TearDown tests m_xid and repeats the same availability conditions.
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_display.IsOpen()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    // Window ids come again: see ZorvikTest::DesktopTest.
    ASSERT_TRUE(m_display.WaitForWindowManager());
    SSystem::Initialize();
    // Made after the engine is up: the window takes the engine's lock.
    m_pWindow = std::make_unique<ZGLGenericWindow>();
    // The interfaces are set before the window is created, so events from its first moments are
    // recorded too.
    m_pWindow->SetMouseInterface(&m_mouse);
    m_pWindow->SetKeyInterface(&m_keys);
    m_pWindow->SetCharInputInterface(&m_keys);
    ASSERT_EQ(m_pWindow->CreateWindow(u"input", 300, 200, 0, nullptr), 0);
    // Stays 0 until creation has succeeded; TearDown takes a nonzero id as the sign that there is
    // a window to close.
    m_xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(m_pWindow->GetWindowHandle()));
    ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(m_xid); }));
    // Key events go to the focused window, so each test starts only once the window reports itself
    // active.
    m_display.Focus(m_xid);
    ASSERT_TRUE(WaitUntil([&] { return m_pWindow->IsWindowActive(); }));
    // The test pointer moves in screen coordinates while the interfaces report client ones. Tests
    // add this origin, read once here, so they rely on the window staying where it is.
    m_display.ClientOrigin(m_xid, m_originX, m_originY);
  }
  void TearDown() override {
    if (m_xid != 0) {
      EXPECT_EQ(m_pWindow->CloseWindow(), 0);
    }
    // The window goes before the engine is finalized, since it holds the engine's lock. The
    // recorders are members of the fixture and outlive it.
    m_pWindow.reset();
    if (m_display.IsOpen() && ZPlatform::IsWindowSystemAvailable()) {
      SSystem::Finalize();
    }
  }

  // Hands a message to the window's procedure on its UI thread, as the
  // platform would after an X event.
  void Dispatch(uint32_t message, uint64_t wParam, int64_t lParam, uint64_t extra = 0) {
    // The callback is a plain function without captures, so the message travels through its void
    // pointer. The payload sits on this stack frame, which works because the call returns only
    // after the UI thread has run the callback.
    struct Payload {
      ZPlatform::WindowMessage message;
    } payload{
        {static_cast<ZPlatform::NativeWindow*>(m_pWindow->GetWindowHandle()), message, wParam, lParam, extra, 0, 0, 0}};
    m_pWindow->CallMethodOnUIThread(
        [](ZGLGenericWindow*, void* p) {
          return int(ZPlatform::DispatchWindowMessage(static_cast<Payload*>(p)->message));
        },
        &payload);
  }
  ZorvikTest::TestDisplay m_display;
  RecordingMouse m_mouse;
  RecordingKeys m_keys;
  std::unique_ptr<ZGLGenericWindow> m_pWindow;
  uint64_t m_xid = 0;
  int m_originX = 0, m_originY = 0;
};

TEST_F(GenericWindowInputTest, PointerButtonsAndWheelReachTheMouseInterface) {
  m_display.MovePointer(m_originX + 50, m_originY + 60);
  EXPECT_TRUE(WaitUntil([&] { return m_mouse.log.Has("move 50,60 0"); }));
  // X numbers the buttons 1 left, 2 middle, 3 right. The pointer id carries the button in its
  // upper half: 0 for left, 0x10000 for right, 0x20000 for middle.
  const struct {
    unsigned button;
    const char* down;
    const char* up;
  } buttons[] = {{1, "down 50,60 0", "up 50,60 0"},
                 {3, "down 50,60 10000", "up 50,60 10000"},
                 {2, "down 50,60 20000", "up 50,60 20000"}};
  for (const auto& b : buttons) {
    m_display.Button(b.button, true);
    m_display.Button(b.button, false);
    EXPECT_TRUE(WaitUntil([&] { return m_mouse.log.Has(b.down) && m_mouse.log.Has(b.up); })) << b.button;
  }
  // X reports wheel notches as presses of buttons 4 (up) and 5 (down); one notch arrives as 256 or
  // -256.
  m_display.Button(4, true);
  m_display.Button(4, false);
  m_display.Button(5, true);
  m_display.Button(5, false);
  EXPECT_TRUE(WaitUntil([&] { return m_mouse.log.Has("wheel 256 50,60 0") && m_mouse.log.Has("wheel -256 50,60 0"); }));
  // Each press came once, through one path.
  int downs = 0;
  // The wheel's presses of buttons 4 and 5 must not show up as button downs, so three is the full
  // count.
  for (const ZorvikTest::Call& call : m_mouse.log.Calls()) {
    downs += call.text.compare(0, 5, "down ") == 0 ? 1 : 0;
  }
  EXPECT_EQ(downs, 3);
  EXPECT_EQ(m_mouse.log.Unlocked(), "");
}

TEST_F(GenericWindowInputTest, ADirectMouseAnsweringTrueKeepsTheConvertedCallAway) {
  RecordingMouse direct;
  m_pWindow->SetDirectMouseInterface(&direct);
  m_display.MovePointer(m_originX + 20, m_originY + 30);
  m_display.Button(1, true);
  m_display.Button(1, false);
  EXPECT_TRUE(WaitUntil([&] { return direct.log.Has("up 20,30 0"); }));
  EXPECT_TRUE(direct.log.Has("down 20,30 0"));
  // The direct interface already has the later up event, so a converted down would have been
  // logged by now.
  EXPECT_FALSE(m_mouse.HasPrefix("down"));
  // Answering false passes the event on.
  direct.answer = false;
  m_display.Button(1, true);
  m_display.Button(1, false);
  EXPECT_TRUE(WaitUntil([&] { return m_mouse.log.Has("up 20,30 0"); }));
  EXPECT_EQ(direct.log.Unlocked(), "");
  // The recorder is a local, and the window lives on until TearDown, so it must be detached before
  // this scope ends.
  m_pWindow->SetDirectMouseInterface(nullptr);
}

TEST_F(GenericWindowInputTest, CaptureKeepsThePointerUntilReleased) {
  ASSERT_EQ(m_pWindow->CaptureMouse(), 0);
  // The client area is 300 wide, so x 500 lies outside and is reported only because of the
  // capture.
  m_display.MovePointer(m_originX + 500, m_originY + 20);  // right of the window
  EXPECT_TRUE(WaitUntil([&] { return m_mouse.log.Has("move 500,20 0"); }));
  // Released from another thread: the UI thread does it, before the call
  // that follows.
  ASSERT_EQ(m_pWindow->ReleaseMouse(), 0);
  ASSERT_EQ(m_pWindow->CallMethodOnUIThread([](ZGLGenericWindow*, void*) { return 0; }, nullptr), 0);
  m_display.MovePointer(m_originX + 600, m_originY + 20);
  // Coming back inside gives an event to wait for. Once it is logged, the earlier move to 600
  // would have been logged too, so its absence means something.
  m_display.MovePointer(m_originX + 40, m_originY + 20);
  EXPECT_TRUE(WaitUntil([&] { return m_mouse.log.Has("move 40,20 0"); }));
  EXPECT_FALSE(m_mouse.log.Has("move 600,20 0"));
}

TEST_F(GenericWindowInputTest, WheelDeltasAndTouchMadePointerMessages) {
  // Button messages pack client coordinates, x in the low 16 bits and y in the next 16.
  const int64_t at = 10 | (20 << 16);
  Dispatch(ZPlatform::kMsgLButtonDown, 0, at, 0xFF515780);  // made from touch: swallowed
  Dispatch(ZPlatform::kMsgLButtonDown, 0, at, 0);
  // No wait is needed, because Dispatch returns after the window procedure has run.
  EXPECT_EQ(m_mouse.log.Calls().size(), 1u);
  EXPECT_TRUE(m_mouse.log.Has("down 10,20 0"));
  for (int16_t delta : {int16_t(-120), int16_t(60)}) {
    // Wheel messages carry screen coordinates, unlike the button messages above, and the window
    // turns them back into client 5,6. The mask on x keeps it out of y's half.
    int32_t x = m_originX + 5, y = m_originY + 6;
    // The delta sits in the high word of wParam; the uint16_t cast stops a negative one from
    // spreading into the bits above. A delta of 120 becomes 256, so -120 gives -256 and 60 gives
    // 128.
    Dispatch(ZPlatform::kMsgMouseWheel, uint64_t(uint16_t(delta)) << 16, (x & 0xFFFF) | (y << 16));
  }
  EXPECT_TRUE(m_mouse.log.Has("wheel -256 5,6 0"));
  EXPECT_TRUE(m_mouse.log.Has("wheel 128 5,6 0"));
}

TEST_F(GenericWindowInputTest, KeysGiveVirtualKeysWithTheirModifiers) {
  m_display.Key(XK_F5, true);
  m_display.Key(XK_F5, false);
  EXPECT_TRUE(WaitUntil([&] { return m_keys.log.Has("up 74 0"); }));
  EXPECT_TRUE(m_keys.log.Has("down 74 0"));
  // Shift sets 0x100000 and Control 0x200000, so Left pressed under both has 0x300000. A
  // modifier's own press already includes its bit and its release no longer does: Shift goes down
  // with 100000 and up with 0.
  m_display.Key(XK_Shift_L, true);
  m_display.Key(XK_Control_L, true);
  m_display.Key(XK_Left, true);
  m_display.Key(XK_Left, false);
  m_display.Key(XK_Control_L, false);
  m_display.Key(XK_Shift_L, false);
  EXPECT_TRUE(WaitUntil([&] { return m_keys.log.Has("up 10 0"); }));
  EXPECT_TRUE(m_keys.log.Has("down 10 100000"));
  EXPECT_TRUE(m_keys.log.Has("down 11 300000"));
  EXPECT_TRUE(m_keys.log.Has("down 25 300000"));
  EXPECT_TRUE(m_keys.log.Has("up 11 100000"));
  // Return (0xd) is pressed with Caps Lock on and Alt held, and 0x410000 has one bit for each. The
  // second Caps Lock press turns the lock off again, because that state belongs to the X server
  // and would reach the following tests.
  m_display.Key(XK_Caps_Lock, true);
  m_display.Key(XK_Caps_Lock, false);
  m_display.Key(XK_Alt_L, true);
  m_display.Key(XK_Return, true);
  m_display.Key(XK_Return, false);
  m_display.Key(XK_Alt_L, false);
  m_display.Key(XK_Caps_Lock, true);
  m_display.Key(XK_Caps_Lock, false);
  EXPECT_TRUE(WaitUntil([&] { return m_keys.log.Has("down d 410000"); }));
  EXPECT_EQ(m_keys.log.Unlocked(), "");
}

TEST_F(GenericWindowInputTest, F12AloneTogglesTheFrameTraceAndWithShiftIsAKey) {
  ASSERT_FALSE(m_pWindow->IsTracingFramesPerSecond());
  m_display.Key(XK_F12, true);
  m_display.Key(XK_F12, false);
  // The key-up shows that F12 still reaches the key interface although it also toggles the trace.
  ASSERT_TRUE(WaitUntil([&] { return m_keys.log.Has("up 7b 0"); }));
  EXPECT_TRUE(m_pWindow->IsTracingFramesPerSecond());
  m_display.Key(XK_Shift_L, true);
  m_display.Key(XK_F12, true);
  m_display.Key(XK_F12, false);
  m_display.Key(XK_Shift_L, false);
  ASSERT_TRUE(WaitUntil([&] { return m_keys.log.Has("up 7b 100000"); }));
  EXPECT_TRUE(m_pWindow->IsTracingFramesPerSecond());
  m_display.Key(XK_F12, true);
  m_display.Key(XK_F12, false);
  // Waits for the state itself: "up 7b 0" is in the log since the first press and would match at
  // once.
  EXPECT_TRUE(WaitUntil([&] { return !m_pWindow->IsTracingFramesPerSecond(); }));
}

TEST_F(GenericWindowInputTest, TypedTextArrivesAsUtf16Units) {
  // A keysym for a Unicode character is 0x1000000 plus its code point, so U+3042 is 0x1003042.
  const unsigned hiragana = m_display.LendKeyCode(0x1003042);  // あ
  const unsigned emoji = m_display.LendKeyCode(0x101F600);     // U+1F600
  ASSERT_NE(hiragana, 0u);
  ASSERT_NE(emoji, 0u);
  m_display.Key(XK_Shift_L, true);
  m_display.Key(XK_a, true);
  m_display.Key(XK_a, false);
  m_display.Key(XK_Shift_L, false);
  m_display.PressCode(hiragana);
  m_display.PressCode(emoji);
  // The low surrogate is the last unit typed, so once it is there the whole text is.
  ASSERT_TRUE(WaitUntil([&] { return m_keys.log.Has("char de00"); }));
  std::string chars;
  for (const ZorvikTest::Call& call : m_keys.log.Calls()) {
    if (call.text.compare(0, 5, "char ") == 0) {
      chars += call.text.substr(5) + " ";
    }
  }
  // Shift with a gives 0x41. U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give d83d and
  // its lower ten 0x200 give de00.
  EXPECT_EQ(chars, "41 3042 d83d de00 ");
  EXPECT_EQ(m_keys.log.Unlocked(), "");
}

TEST_F(GenericWindowInputTest, CompositionTextAndResultsFollowTheInterfacesAnswer) {
  // The block is allocated with malloc and not released here, since it goes over with the message.
  // The text itself is a literal and outlives the call.
  auto send = [&](const char16_t* text, size_t length, bool result) {
    ZPlatform::CompositionText* block =
        static_cast<ZPlatform::CompositionText*>(std::malloc(sizeof(ZPlatform::CompositionText)));
    *block = ZPlatform::CompositionText{text, length, result};
    Dispatch(ZPlatform::kMsgComposition, 0, int64_t(reinterpret_cast<intptr_t>(block)));
  };
  send(u"か", 1, false);
  EXPECT_TRUE(m_keys.log.Has("composition 0 304b."));
  // A result the interface leaves goes on as characters.
  send(u"火", 1, true);
  EXPECT_TRUE(m_keys.log.Has("composition 1 706b."));
  EXPECT_TRUE(m_keys.log.Has("char 706b"));
  m_keys.consumeResults = true;
  send(u"日", 1, true);
  EXPECT_TRUE(m_keys.log.Has("composition 1 65e5."));
  EXPECT_FALSE(m_keys.log.Has("char 65e5"));
  EXPECT_EQ(m_keys.log.Unlocked(), "");
}

// Touch batches as the platform delivers them: slots by contact, the
// primary in slot 0, ended contacts copied from slot 0.
TEST_F(GenericWindowInputTest, TouchContactsGetSlotsAndPointerIds) {
  using ZPlatform::TouchPoint;
  // Batch and point share one allocation, the point directly behind the header, so a single
  // pointer carries both. Coordinates are hundredths of a screen pixel, hence the origin added
  // before multiplying by 100.
  auto touch = [&](uint32_t id, uint32_t flags, int x, int y) {
    auto* block = static_cast<ZPlatform::TouchBatch*>(std::malloc(sizeof(ZPlatform::TouchBatch) + sizeof(TouchPoint)));
    auto* point = reinterpret_cast<TouchPoint*>(block + 1);
    *point = TouchPoint{(m_originX + x) * 100, (m_originY + y) * 100, id, flags};
    *block = ZPlatform::TouchBatch{point, 1};
    Dispatch(ZPlatform::kMsgTouch, 0, int64_t(reinterpret_cast<intptr_t>(block)));
  };
  // Touch pointer ids are 0x1000000 plus the slot, not the contact's id: contact 7 is primary and
  // gets 1000000, contact 9 gets 1000001.
  touch(7, TouchPoint::kDown | TouchPoint::kPrimary, 10, 10);
  touch(9, TouchPoint::kDown, 40, 40);
  touch(9, TouchPoint::kMove, 41, 42);
  touch(9, TouchPoint::kUp, 41, 42);
  touch(11, TouchPoint::kDown, 60, 60);  // slot 1 again after the lift
  touch(7, TouchPoint::kUp | TouchPoint::kPrimary, 10, 10);
  EXPECT_TRUE(m_mouse.log.Has("down 10,10 1000000"));
  EXPECT_TRUE(m_mouse.log.Has("down 40,40 1000001"));
  EXPECT_TRUE(m_mouse.log.Has("move 41,42 1000001"));
  EXPECT_TRUE(m_mouse.log.Has("up 41,42 1000001"));
  // Lifting a contact gives an up at its last place and then a leave for the same pointer id.
  EXPECT_TRUE(m_mouse.log.Has("leave 0,0 1000001"));
  EXPECT_TRUE(m_mouse.log.Has("down 60,60 1000001"));
  EXPECT_TRUE(m_mouse.log.Has("up 10,10 1000000"));
  EXPECT_EQ(m_mouse.log.Unlocked(), "");
}

}  // namespace
