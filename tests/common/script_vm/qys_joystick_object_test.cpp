// Joystick objects of scripts on a window of the test desktop: event
// records the test writes into pipes that stand in for event devices are
// read back by PollJoyStick into the 56-byte state record; the poll's
// results before a capture and for devices past the last; the capture the
// object records, saves, loads and begins again on the loaded window.
#include "common/script_vm/qys_joystick_object.h"

#include <linux/input.h>

#include "common/script_vm/qys_window_natives.h"
#include "common/script_vm/qys_window_object.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "linux/platform/pf_game_device.h"
#include "linux/platform/pf_window.h"
#include "qys_host_fixture.h"
#include "support/fake_game_device.h"
#include "support/gl_drivers.h"

namespace {

using QYSZorvik2::JoyStickObject;
using ZorvikGL::UI::JoyStickState;

// A pad with sticks, triggers and face buttons (also a joystick: it has X
// and Y), fed through a pipe whose read end the capture takes.
ZPlatform::GameDeviceDescription ScriptTestPad() {
  return {{{ABS_X, -32768, 32767},
           {ABS_Y, -32768, 32767},
           {ABS_RX, -32768, 32767},
           {ABS_RY, -32768, 32767},
           {ABS_Z, 0, 255},
           {ABS_RZ, 0, 255},
           {ABS_HAT0X, -1, 1},
           {ABS_HAT0Y, -1, 1}},
          {BTN_SOUTH, BTN_EAST, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START}};
}

// OwnDesktop: the window it makes brings the desktop's graphics libraries
// into the process, whose code mappings the JIT's tests must not meet, so
// these run in a process (and desktop) of their own.
class OwnDesktopScriptJoySticks : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    m_bStarted = true;
    HostTest::SetUp();
    Forward("object_new", 1);
    Load();
    ZPlatform::SetTestGameDevices({m_pad.Entry()});
  }
  void TearDown() override {
    if (m_bStarted) {
      ZPlatform::SetTestGameDevices({});
      HostTest::TearDown();
      SSystem::Finalize();
    }
  }
  // A window object with a window of the desktop.
  uint64_t NewWindow() {
    const uint64_t window = Register(new QYSZorvik2::WindowObject);
    EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Window_CreateWindow, {window, ScriptText(u"joystick"), 200, 100, 0, 0}),
              nullptr);
    EXPECT_EQ(Acc(), 0u);
    // The window's display has loaded the GL driver: it stays for the leak
    // check at exit.
    ZorvikTest::KeepGLDriversLoaded();
    return window;
  }
  uint64_t Answer(Native native, std::initializer_list<uint64_t> slots) {
    EXPECT_EQ(Invoke(native, slots), nullptr);
    return Acc();
  }
  static int64_t Result(uint64_t acc) { return static_cast<int64_t>(acc); }
  JoyStickState StateAt(uint64_t record) {
    JoyStickState state;
    std::memcpy(&state, Host(record, sizeof state), sizeof state);
    return state;
  }

  ZorvikTest::FakeGameDevice m_pad{ScriptTestPad()};
  bool m_bStarted = false;
};

TEST_F(OwnDesktopScriptJoySticks, EventsOfACapturedPadAreReadIntoTheScriptsRecord) {
  const uint64_t stick = Call("object_new", {machine->AddConstructorName(u"ZorvikGL::UI::JoyStick")});
  ASSERT_NE(stick, 0u);
  const uint64_t record = Block(56);
  // Nothing asked for yet: 3; past the last device with its bit: -1.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, record, 0}), 3u);
  const uint64_t window = NewWindow();
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_BeginCapture, {stick, window, 0x7F}), 0u);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_WaitReadyCapture, {stick, 1000}), 0u);
  EXPECT_EQ(Result(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, record, 6})), -1);
  EXPECT_EQ(Result(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, record, 3})), -1) << "one pad";

  m_pad.Send(EV_ABS, ABS_X, 32767);
  m_pad.Send(EV_ABS, ABS_Y, -32768);
  m_pad.Send(EV_ABS, ABS_Z, 0);
  m_pad.Send(EV_ABS, ABS_RZ, 255);
  m_pad.Send(EV_KEY, BTN_SOUTH, 1);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, record, 2}), 0u);
  const JoyStickState pad = StateAt(record);
  EXPECT_NEAR(pad.x, 1.0f, 0.001f);
  EXPECT_NEAR(pad.y, -1.0f, 0.001f) << "pushed up reads negative";
  EXPECT_EQ(pad.buttons, 0x1000u | 1u << 17);
  EXPECT_FLOAT_EQ(pad.extra[1], 1.0f);
  // The same device as the first joystick.
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, record, 0}), 0u);
  EXPECT_NEAR(StateAt(record).x, 1.0f, 0.001f);
  // A second capture while a joystick is captured: 1.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_BeginCapture, {stick, window, 0x3}), 1u);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_ReleaseCapture, {stick, window}), 0u);
  EXPECT_EQ(Result(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, record, 0})), -1);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick, {stick, BlockAtEnd(55), 0})),
            "invalid pointer for joyState at JoyStick::PollJoyStick");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_UI_JoyStick_BeginCapture, {window, window, 1})),
            "invalid this pointer at JoyStick::BeginCapture");
}

TEST_F(OwnDesktopScriptJoySticks, ACaptureIsRecordedSavedAndBegunAgainAfterALoad) {
  const uint64_t window = NewWindow();
  auto* stick = new JoyStickObject;
  const uint64_t reference = Register(stick);
  // Without a window: 1, and nothing recorded.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_BeginCapture, {reference, 0, 0x5}), 1u);
  EXPECT_EQ(stick->GetRecordedWindow(), 0u);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_BeginCapture, {reference, window, 0x5}), 0u);
  EXPECT_EQ(stick->GetRecordedWindow(), static_cast<uint32_t>(window >> 32));
  EXPECT_EQ(stick->GetRecordedMask(), 0x5u);

  SSystem::SSmartBuffer saved;
  ASSERT_EQ(stick->SaveObject(&saved, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(saved.GetLength(), 8u);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  auto* loaded = new JoyStickObject;
  Register(loaded);
  ASSERT_EQ(loaded->LoadObject(&saved, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(loaded->GetCapturedMask(), 0u) << "not capturing before the relink";
  ASSERT_EQ(loaded->NotifyAfterLoad(machine.get(), machine->main_thread), 0);
  EXPECT_EQ(loaded->GetCapturedMask(), 0x1u) << "the joystick of the mask captured again";
  m_pad.Send(EV_ABS, ABS_X, -32768);
  JoyStickState state{};
  EXPECT_EQ(loaded->PollJoyStick(&state, 0), 0);
  EXPECT_NEAR(state.x, -1.0f, 0.001f);

  // A short record fails the load.
  SSystem::SSmartBuffer shortRecord;
  const uint32_t word = 7;
  shortRecord.Write(&word, 4);
  shortRecord.Seek(0, SSystem::SFileInterface::SeekBegin);
  JoyStickObject unloaded;
  EXPECT_EQ(unloaded.LoadObject(&shortRecord, machine.get(), machine->main_thread), 1);

  // Released with a zero window: 1, and the recorded window is forgotten,
  // so a later load captures nothing.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_UI_JoyStick_ReleaseCapture, {reference, 0}), 1u);
  EXPECT_EQ(stick->GetRecordedWindow(), 0u);
  SSystem::SSmartBuffer forgotten;
  ASSERT_EQ(stick->SaveObject(&forgotten, machine.get(), machine->main_thread), 0);
  forgotten.Seek(0, SSystem::SFileInterface::SeekBegin);
  JoyStickObject again;
  ASSERT_EQ(again.LoadObject(&forgotten, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(again.NotifyAfterLoad(machine.get(), machine->main_thread), 0);
  EXPECT_EQ(again.GetCapturedMask(), 0u);
}

}  // namespace
