// Virtual input: filter documents, assignment chains with the modifier
// fallback and the step limit, the event queue and its limit, the command
// queue with overwritable commands, the input filter's raw events, and
// joysticks decoded from event records the test writes into pipes that
// stand in for event devices.
#include "common/zorvikglx/sprite/zglx_virtual_input.h"

#include <linux/input.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_game_device.h"
#include "sprite_test_support.h"
#include "support/fake_game_device.h"

namespace virtual_input_test {

using namespace ZorvikGL;
using Event = ZGLVirtualInput::InputEvent;

// Checks how ZGLVirtualInput turns raw keys, mouse buttons, commands and joystick readings into
// mapped events. There are two tables: AddInputMap and LoadPostfilter fill the one that pressed
// events go through, and AddFilter fills the one the input filter asks first, with its outputs
// sent to a target sprite. Pressed events land in a bounded event queue, commands in a queue
// ordered by priority, and joystick outputs in per-slot button states. The tests feed one end by
// hand and read queues, states or the target's log at the other. Key, Joy and CommandEvent build
// the events that are fed in and compared.
Event Key(int64_t code) { return {ZGLVirtualInput::deviceKeyboard, 0, code, {}}; }
// The code counts directions before buttons, so button n has code n + 4, and the same code is the
// bit number in JoyStickState::buttons.
Event Joy(int64_t code, int64_t number = 0) { return {ZGLVirtualInput::deviceJoystick, number, code, {}}; }
// Number and code stay 0; only the text tells one command from another.
Event CommandEvent(const char16_t* name) { return {ZGLVirtualInput::deviceCommand, 0, 0, name}; }

// A sprite that records the keys and commands the prefilter sends it.
class TargetSprite : public ZGLSprite {
 public:
  // Returns true, as the other handlers here do, so the filter can report the event as consumed.
  bool OnKeyDown(uint64_t key, uint64_t flags) override {
    log.push_back("down " + std::to_string(key));
    return true;
  }
  bool OnKeyUp(uint64_t key, uint64_t flags) override {
    log.push_back("up " + std::to_string(key));
    return true;
  }
  bool OnCommand(const char16_t* command, uint64_t, uint64_t, int priority, bool overwritable) override {
    const std::u16string text = command;
    // Copies the text character by character into a narrow string, which is enough for the ASCII
    // command names used here. The suffix " over" marks an overwritable command.
    log.push_back("command " + std::string(text.begin(), text.end()) + " " + std::to_string(priority) +
                  (overwritable ? " over" : ""));
    return true;
  }
  std::vector<std::string> log;
};

class VirtualInputTest : public sprite_test::SpriteFixture {
 protected:
  void TearDown() override {
    // The device list is set through a free function and would otherwise still name this test's
    // pipes when the next test starts.
    ZPlatform::SetTestGameDevices({});
    SpriteFixture::TearDown();
  }
  // Parses text and loads it as the input map; the load's result.
  int LoadMap(ZGLVirtualInput& input, const std::string& text) {
    SSystem::SXMLDocument document;
    // Checked apart from the load, so that a typing error in a test's XML does not pass for a
    // rejected filter. The document is gone before any test looks into the map.
    EXPECT_EQ(document.ReadDocument(text.data(), text.size(), nullptr), 0);
    return input.LoadPostfilter(&document);
  }
  // Both arguments are pasted in as raw attributes, so they must already be valid XML.
  static std::string Assign(const std::string& input, const std::string& output) {
    return "<key_assign><input " + input + "/><output " + output + "/></key_assign>";
  }
};

TEST_F(VirtualInputTest, FilterDocumentsReadEveryKindOfKeyAndSkipBadEntries) {
  ZGLVirtualInput input;
  const std::string text =
      "<filter>" + Assign("device=\"keyboard\" key=\"Space\"", "device=\"joystick\" key=\"button:0\"") +
      Assign("device=\"keyboard\" key=\"a\"", "device=\"command\" command=\"jump\"") +
      Assign("device=\"keyboard\" key=\"ascii:Z\"", "device=\"signal\" command=\"pause\"") +
      Assign("device=\"joystick\" device_number=\"1\" key=\"Left\"", "device=\"keyboard\" key=\"Left\"") +
      Assign("device=\"mouse\" key=\"code:0x10\"", "device=\"keyboard\" key=\"function12\"") +
      Assign("device=\"keyboard\" key=\"NumPad7\"", "device=\"keyboard\" key=\"NumPadAdd\"") +
      // Skipped: a bad device, a bad word, a button past 31, a missing key,
      // a missing side, and an output equal to its input.
      Assign("device=\"pad\" key=\"A\"", "device=\"keyboard\" key=\"B\"") +
      Assign("device=\"keyboard\" key=\"shift:1\"", "device=\"keyboard\" key=\"B\"") +
      Assign("device=\"keyboard\" key=\"C\"", "device=\"joystick\" key=\"button:32\"") +
      Assign("device=\"keyboard\"", "device=\"keyboard\" key=\"B\"") +
      "<key_assign><input device=\"keyboard\" key=\"D\"/></key_assign>" +
      Assign("device=\"keyboard\" key=\"E\"", "device=\"keyboard\" key=\"e\"") + "</filter>";
  ASSERT_EQ(LoadMap(input, text), 0);
  // Twelve assignments go in and the six bad ones are dropped one by one; they neither fail the
  // load nor stop the entries around them.
  EXPECT_EQ(input.GetInputMapCount(), 6u);
  Event out;
  ASSERT_TRUE(input.GetInputMapAs(Key(32), out));
  EXPECT_EQ(out, Joy(4));
  // The name "a" is stored as the code of the capital, 65. For the same reason "E" to "e" above
  // counts as an assignment to itself and is skipped.
  ASSERT_TRUE(input.GetInputMapAs(Key(65), out));
  EXPECT_EQ(out, CommandEvent(u"jump"));
  ASSERT_TRUE(input.GetInputMapAs(Key(u'Z'), out));
  EXPECT_EQ(out.device, ZGLVirtualInput::deviceSignal);
  // The meaning of a key word depends on the device: "Left" is code 2 on a joystick and 37 on the
  // keyboard. The slot is part of the look-up, so number 1 must be given here.
  ASSERT_TRUE(input.GetInputMapAs(Joy(2, 1), out));
  EXPECT_EQ(out, Key(37));
  ASSERT_TRUE(input.GetInputMapAs({ZGLVirtualInput::deviceMouse, 0, 16, {}}, out));
  EXPECT_EQ(out, Key(123));
  ASSERT_TRUE(input.GetInputMapAs(Key(103), out));
  EXPECT_EQ(out, Key(107));
  // A document without "filter" fails (and empties the table).
  EXPECT_EQ(LoadMap(input, "<other/>"), 1);
  EXPECT_EQ(input.GetInputMapCount(), 0u);
}

TEST_F(VirtualInputTest, NumberedKeysTakeOnlyAWholeNumberInRange) {
  struct Case {
    const char* key;
    bool kept;
  };
  // A button number has 4 added to give its code, and the result must lie in 0..35: -4 gives 0 and
  // 31 gives 35, while -5 and 32 fall outside. The largest 64-bit value would overflow in that
  // addition, so it has to be refused beforehand. For "code:", hexadecimal and surrounding spaces
  // are accepted, but other text after the number or no number at all drops the entry.
  const Case cases[] = {
      {"button:31", true},
      {"button:-4", true},
      {"button:32", false},
      {"button:-5", false},
      {"button:9223372036854775807", false},
      {"button:-9223372036854775808", false},
      {"code:12", true},
      {"code: 12 ", true},
      {"code:0x1f", true},
      {"code:12abc", false},
      {"code:12 3", false},
      {"code:", false},
      {"button:1x", false},
  };
  for (const Case& c : cases) {
    ZGLVirtualInput input;
    const std::string text =
        "<filter>" + Assign("device=\"keyboard\" key=\"Q\"", std::string("device=\"joystick\" key=\"") + c.key + "\"") +
        "</filter>";
    // A bad key costs only its own entry; the load still returns 0.
    ASSERT_EQ(LoadMap(input, text), 0) << c.key;
    EXPECT_EQ(input.GetInputMapCount(), c.kept ? 1u : 0u) << c.key;
  }
}

TEST_F(VirtualInputTest, AssignmentsChainFallBackToThePlainKeyAndStopAfter256Steps) {
  ZGLVirtualInput input;
  input.AddInputMap(Key('A'), Key('B'));
  input.AddInputMap(Key('B'), Key('C'));
  Event out;
  ASSERT_TRUE(input.GetInputMapAs(Key('A'), out));
  // The result of each look-up is looked up again until nothing is assigned: A gives B, B gives C,
  // and C has no entry.
  EXPECT_EQ(out, Key('C'));
  // Ctrl+A finds "A".
  ASSERT_TRUE(input.GetInputMapAs(Key(0x200000 | 'A'), out));
  // 0x200000 is the Ctrl bit; no entry has it, so the look-up is repeated with the bare key.
  EXPECT_EQ(out, Key('C'));
  // False means that not even the first look-up found an entry.
  EXPECT_FALSE(input.GetInputMapAs(Key('C'), out));
  // A loop ends after its step limit: the first look-up and 256 steps land
  // on the same side as the first look-up.
  input.AddInputMap(Key('X'), Key('Y'));
  input.AddInputMap(Key('Y'), Key('X'));
  ASSERT_TRUE(input.GetInputMapAs(Key('X'), out));
  // The first look-up gives Y, and 256 further steps, an even number, swap X and Y back to Y.
  // Without the limit this look-up would never return.
  EXPECT_EQ(out, Key('Y'));
  // Removal goes by input: B to C is taken out, while A to B stays although B is its output.
  input.RemoveInputMap(Key('B'));
  ASSERT_TRUE(input.GetInputMapAs(Key('A'), out));
  EXPECT_EQ(out, Key('B'));
}

TEST_F(VirtualInputTest, SpaceAssignedToAJoystickButtonCountsAPressAndQueuesTheKey) {
  ZGLVirtualInput input;
  ASSERT_EQ(LoadMap(input, "<filter>" +
                               Assign("device=\"keyboard\" key=\"Space\"", "device=\"joystick\" key=\"button:0\"") +
                               "</filter>"),
            0);
  // One press has two effects: the assigned joystick button changes in slot 0, and the event queue
  // receives the key as it was pressed, not the joystick event it maps to.
  input.PressInputEvent(Key(32));
  EXPECT_TRUE(input.IsJoyButtonPushing(4, 0));
  EXPECT_EQ(input.GetJoyButtonPushed(4, 0), 1u);
  UI::JoyStickState state{};
  ASSERT_TRUE(input.GetJoyStickState(&state, 0));
  EXPECT_EQ(state.buttons, uint64_t{1} << 4);
  Event queued;
  ASSERT_TRUE(input.GetInputEvent(queued));
  EXPECT_EQ(queued, Key(32));
  EXPECT_FALSE(input.GetInputEvent(queued));
  input.ReleaseInputEvent(Key(32));
  EXPECT_FALSE(input.IsJoyButtonPushing(4, 0));
  // The press count outlives the release, so a short tap between two checks is not lost.
  EXPECT_EQ(input.GetJoyButtonPushed(4, 0), 1u);
  input.PressInputEvent(Key(32));
  // Resetting clears only the count; the button is still held and goes on reading as pushing.
  input.ResetJoyButtonPushed(4, 0);
  EXPECT_EQ(input.GetJoyButtonPushed(4, 0), 0u);
  EXPECT_TRUE(input.IsJoyButtonPushing(4, 0));
  // Slots and codes outside the table are queued and change nothing.
  input.PressInputEvent(Joy(40, 0));
  input.PressInputEvent(Joy(4, 12));
  EXPECT_FALSE(input.GetJoyStickState(&state, 9));
  // The second press of Space and the two events outside the table; the queue was empty before
  // them.
  EXPECT_EQ(input.GetInputQueueCount(), 3u);
}

TEST_F(VirtualInputTest, TheQueueKeepsItsLimitDroppingTheOldest) {
  ZGLVirtualInput input;
  for (int64_t i = 0; i < 17; ++i) {
    input.PressInputEvent(Key(i));
  }
  EXPECT_EQ(input.GetInputQueueCount(), 16u);
  Event first;
  ASSERT_TRUE(input.GetInputEvent(first));
  // The 17th press pushed out Key(0), so reading starts with Key(1).
  EXPECT_EQ(first, Key(1));
  input.SetInputQueueLimit(4);
  input.PressInputEvent(Key(100));
  // After one read, 15 events were left; the next press makes 16, and the queue is cut down to the
  // new limit of 4.
  EXPECT_EQ(input.GetInputQueueCount(), 4u);
  input.FlushInputQueue();
  EXPECT_EQ(input.GetInputQueueCount(), 0u);
  // Releases are never queued.
  input.ReleaseInputEvent(Key(5));
  EXPECT_EQ(input.GetInputQueueCount(), 0u);
}

TEST_F(VirtualInputTest, CommandsQueueByPriorityAndOverwritableOnesMerge) {
  ZGLVirtualInput input;
  input.AddCommand(u"page\\move", 1, 10, 0, true);
  input.AddCommand(u"page\\move", 2, 20, 0, true);
  input.AddCommand(u"tap", 0, 0, 0, false);
  input.AddCommand(u"tap", 0, 0, 0, false);
  input.AddCommand(u"urgent", 0, 0, 5, false);
  input.AddCommand(u"page\\move", 3, 30, 0, false);
  // Six calls leave five entries: the second "page\move" overwrites the first, both "tap" stay as
  // they are not overwritable, and the last "page\move" is not overwritable either and gets an
  // entry of its own.
  EXPECT_EQ(input.GetCommandCount(), 5u);
  ZGLVirtualInput::Command command;
  ASSERT_TRUE(input.GetCommand(command));
  // Priority 5 overtakes commands queued earlier with priority 0; among equal priorities the
  // oldest comes first.
  EXPECT_EQ(command.text, SSystem::SString(u"urgent"));
  ASSERT_TRUE(input.GetCommand(command));
  EXPECT_EQ(command.text, SSystem::SString(u"page\\move"));
  EXPECT_EQ(command.lastComponent, SSystem::SString(u"move"));
  // The merged entry kept its early place in the queue but carries the later call's values, 2 and
  // 20.
  EXPECT_EQ(command.param, 2u);
  EXPECT_EQ(command.code, 20u);
  input.FlushCommandQueue();
  EXPECT_FALSE(input.GetCommand(command));
  // A command pressed into the input map's output adds a command.
  input.AddInputMap(Key('Q'), CommandEvent(u"quit"));
  input.PressInputEvent(Key('Q'));
  ASSERT_TRUE(input.GetCommand(command));
  EXPECT_EQ(command.text, SSystem::SString(u"quit"));
}

TEST_F(VirtualInputTest, TheInputFilterDeliversPrefilterOutputsAndPassesTheRest) {
  ZGLVirtualInput input;
  TargetSprite target;
  ZGLVirtualInput::InputFilter& filter = input.GetInputFilter();
  input.AddFilter(Key('X'), CommandEvent(u"fire"));
  // Only the low part of this output code reaches the target as the key: 0x41 arrives as 65.
  input.AddFilter(Key('K'), Key(0x700000041));
  input.AddFilter({ZGLVirtualInput::deviceMouse, 0, 2, {}}, {ZGLVirtualInput::deviceSignal, 0, 0, u"menu"});
  input.AddFilter(Key('J'), Joy(3));
  ZGLSpriteKeyListener* keys = filter.GetKeyListener();
  ZGLSpriteMouseListener* mouse = filter.GetMouseListener();

  // Without a target, keyboard and command outputs fall through.
  EXPECT_FALSE(keys->OnKeyDown(nullptr, 'X', 0));
  // With nobody to deliver to, the key is treated as unassigned and pressed into the virtual
  // input, and the caller is told that it was not consumed.
  EXPECT_EQ(input.GetInputQueueCount(), 1u);
  filter.SetTarget(&target);
  EXPECT_TRUE(keys->OnKeyDown(nullptr, 'X', 0));
  // The release of a key assigned to a command is consumed too, but sends nothing: the log below
  // holds "fire" once.
  EXPECT_TRUE(keys->OnKeyUp(nullptr, 'X', 0));
  // K is found although a modifier flag is set, by the same fallback to the plain key.
  EXPECT_TRUE(keys->OnKeyDown(nullptr, 'K', 0x200000));
  EXPECT_TRUE(mouse->OnRButtonDown(nullptr, 0, 0, 0x10000, 0));
  // A joystick output goes into the virtual input, unconsumed.
  EXPECT_FALSE(keys->OnKeyDown(nullptr, 'J', 0));
  // False from the listener says only that others may still handle the key; the button state has
  // already changed, and the matching key-up must come through here to release it.
  EXPECT_TRUE(input.IsJoyButtonPushing(3, 0));
  EXPECT_FALSE(keys->OnKeyUp(nullptr, 'J', 0));
  EXPECT_FALSE(input.IsJoyButtonPushing(3, 0));
  // A signal reaches the target as an overwritable command of priority 1, a plain command as one
  // of priority 0 that cannot be overwritten.
  const std::vector<std::string> expected = {"command fire 0", "down 65", "command menu 1 over"};
  EXPECT_EQ(target.log, expected);

  // Unassigned: pressed into the virtual input; the wheel always is.
  input.FlushInputQueue();
  EXPECT_FALSE(mouse->OnLButtonDown(nullptr, 0, 0, 0, 0));
  EXPECT_FALSE(mouse->OnMouseWheel(nullptr, -256, 0, 0, 0, 0));
  // A wheel event without movement has no direction and queues nothing, which the last read below
  // confirms.
  EXPECT_FALSE(mouse->OnMouseWheel(nullptr, 0, 0, 0, 0, 0));
  Event queued;
  ASSERT_TRUE(input.GetInputEvent(queued));
  EXPECT_EQ(queued.device, ZGLVirtualInput::deviceMouse);
  EXPECT_EQ(queued.code, 1);
  ASSERT_TRUE(input.GetInputEvent(queued));
  EXPECT_EQ(queued.code, ZGLVirtualInput::kMouseWheelBack);
  EXPECT_FALSE(input.GetInputEvent(queued));

  // Commands: a prefiltered one is consumed, others join the command queue.
  input.AddFilter(CommandEvent(u"ok"), Key('Y'));
  EXPECT_TRUE(keys->OnCommand(nullptr, u"ok", 0, 0, 0, false));
  // A command has no release of its own, so the key it stands for is also let go: the target's
  // last entry is the key-up of Y, 89.
  EXPECT_EQ(target.log.back(), "up 89");
  EXPECT_TRUE(keys->OnCommand(nullptr, u"page\\next", 7, 8, 2, false));
  ZGLVirtualInput::Command command;
  // A command without a prefilter entry is kept for GetCommand with its parameter and priority,
  // and is still reported as consumed.
  ASSERT_TRUE(input.GetCommand(command));
  EXPECT_EQ(command.param, 7u);
  EXPECT_EQ(command.priority, 2);
  // The poll command is handled inside the filter: it is consumed but never shows up in the
  // command queue.
  EXPECT_TRUE(keys->OnCommand(nullptr, u"ID_WINDOW_POLL_JOY_STICK", 0, 0, 0, false));
  EXPECT_FALSE(input.GetCommand(command));
}

TEST_F(VirtualInputTest, AWindowOutlivingItsVirtualInputKeepsNoListenerOrTimerOfIt) {
  ZGLWindowSprite window;
  // The window may have timers of its own, so the count is compared with this start value and not
  // with 0.
  const unsigned timersBefore = window.GetTimers().GetLength();
  {
    // The inner scope destroys the input while the window lives on. Attaching gave the window two
    // listeners and a timer that belong to the input, and its destructor has to take back all
    // three.
    ZGLVirtualInput input;
    input.AttachPostListenerToWindow(&window);
    EXPECT_NE(window.GetKeyInterfaceObject().GetListener(), nullptr);
    EXPECT_NE(window.GetMouseInterfaceObject().GetListener(), nullptr);
    EXPECT_EQ(window.GetTimers().GetLength(), timersBefore + 1);
  }
  EXPECT_EQ(window.GetKeyInterfaceObject().GetListener(), nullptr);
  EXPECT_EQ(window.GetMouseInterfaceObject().GetListener(), nullptr);
  EXPECT_EQ(window.GetTimers().GetLength(), timersBefore);
  // Events after the input is gone reach nothing of it.
  EXPECT_FALSE(window.GetKeyInterfaceObject().OnKeyDown(&window, 'A', 0, 0));
  // A listener pointer left behind would be called here after its object is gone.
  EXPECT_FALSE(window.GetMouseInterfaceObject().OnButtonDown(&window, 5, 5, 0));
  EXPECT_FALSE(window.GetMouseInterfaceObject().OnMouseWheel(&window, 120, 5, 5, 0));
}

TEST_F(VirtualInputTest, TooManyAssignmentsAreCutAtTheCap) {
  std::string text = "<filter>";
  const uint32_t count = SSystem::kMaxInputMapEntries + 10;
  text.reserve(count * 110);
  for (uint32_t i = 0; i < count; ++i) {
    // The device number makes each input different, so every assignment needs an entry of its own
    // and the count really passes the cap.
    text += Assign("device=\"mouse\" device_number=\"" + std::to_string(i) + "\" key=\"B\"",
                   "device=\"keyboard\" key=\"A\"");
  }
  text += "</filter>";
  ZGLVirtualInput input;
  ASSERT_EQ(LoadMap(input, text), 0);
  // Reaching the cap is not an error: the load returns 0 and keeps the entries read first, so
  // number cap - 1 is found and number cap is not.
  EXPECT_EQ(input.GetInputMapCount(), SSystem::kMaxInputMapEntries);
  Event out;
  const auto mouse = [](int64_t number) { return Event{ZGLVirtualInput::deviceMouse, number, 'B', {}}; };
  EXPECT_TRUE(input.GetInputMapAs(mouse(0), out));
  EXPECT_TRUE(input.GetInputMapAs(mouse(SSystem::kMaxInputMapEntries - 1), out));
  EXPECT_FALSE(input.GetInputMapAs(mouse(SSystem::kMaxInputMapEntries), out));
}

// --- Joysticks from event records.

// A joystick with two axes and two buttons.
ZPlatform::GameDeviceDescription TwoAxisJoystick() {
  // With a range of 0 to 1000 the middle, 500, reads as 0, and a value v reads as (v - 500) / 500.
  return {{{ABS_X, 0, 1000}, {ABS_Y, 0, 1000}}, {BTN_TRIGGER, BTN_THUMB}};
}

int g_window;  // stands for a window handle

TEST_F(VirtualInputTest, StickCrossingsAndButtonsBecomeJoystickEvents) {
  ZorvikTest::FakeGameDevice device(TwoAxisJoystick());
  ZPlatform::SetTestGameDevices({device.Entry()});
  ZGLVirtualInput input;
  // Polling without a capture returns 1.
  EXPECT_EQ(input.PollJoyStick(), 1);
  device.Send(EV_ABS, ABS_X, 500);
  device.Send(EV_ABS, ABS_Y, 500);
  ASSERT_EQ(input.CaptureJoySticks(&g_window), 0);
  ASSERT_TRUE(input.IsCaptured());
  // Starts from an empty queue, whatever the capture itself has pressed, so that the list of codes
  // at the end holds only the steps below.
  input.FlushInputQueue();
  // x from 0 to -0.6 presses left once; -0.4 releases it.
  device.Send(EV_ABS, ABS_X, 200);
  // 200 reads as (200 - 500) / 500 = -0.6, beyond the threshold of 0.5.
  ASSERT_EQ(input.PollJoyStick(), 0);
  EXPECT_TRUE(input.IsJoyButtonPushing(ZGLVirtualInput::joyLeft, 0));
  EXPECT_EQ(input.GetJoyButtonPushed(ZGLVirtualInput::joyLeft, 0), 1u);
  ASSERT_EQ(input.PollJoyStick(), 0);
  // A direction counts when the stick crosses the threshold, not on each poll that finds it there,
  // so a second poll with the stick unmoved leaves the count at 1.
  EXPECT_EQ(input.GetJoyButtonPushed(ZGLVirtualInput::joyLeft, 0), 1u);
  device.Send(EV_ABS, ABS_X, 300);
  ASSERT_EQ(input.PollJoyStick(), 0);
  EXPECT_FALSE(input.IsJoyButtonPushing(ZGLVirtualInput::joyLeft, 0));
  float position[4] = {};
  ASSERT_TRUE(input.GetAnalogJoyPosition(position, 0));
  EXPECT_NEAR(position[0], -0.4f, 0.01f);
  // Down past 0.5, then the first button.
  device.Send(EV_ABS, ABS_Y, 900);
  device.Send(EV_KEY, BTN_TRIGGER, 1);
  // 900 reads as 0.8, so this one poll finds both a crossing and a button press.
  ASSERT_EQ(input.PollJoyStick(), 0);
  EXPECT_TRUE(input.IsJoyButtonPushing(ZGLVirtualInput::joyDown, 0));
  EXPECT_TRUE(input.IsJoyButtonPushing(ZGLVirtualInput::joyButton0, 0));
  Event queued;
  std::vector<int64_t> codes;
  while (input.GetInputEvent(queued)) {
    EXPECT_EQ(queued.device, ZGLVirtualInput::deviceJoystick);
    codes.push_back(queued.code);
  }
  // One entry per press, the direction before the button; the release of left and the repeated
  // poll have left no trace in the queue.
  EXPECT_EQ(codes, (std::vector<int64_t>{ZGLVirtualInput::joyLeft, ZGLVirtualInput::joyDown,
                                         ZGLVirtualInput::joyButton0}));
  // A device that is absent reads as absent.
  UI::JoyStickState state{};
  EXPECT_FALSE(input.GetJoyStickState(&state, 3));
  input.ReleaseJoySticks(&g_window);
  // After the release, polling answers as it did before the capture.
  EXPECT_EQ(input.PollJoyStick(), 1);
}

}  // namespace virtual_input_test
