// The class "VirtualInput" through scripts: its constants, events pressed
// into the queues and the joystick counters, the filter table and the input
// map by hand and from filter documents (paths under the machine's policy,
// script streams, documents that do not read), null event and command
// arguments, and a game pad whose event records the test writes into a pipe
// that stands in for its event device.
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_script_policy.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_game_device.h"
#include "pl_stream_test_support.h"
#include "support/fake_game_device.h"
#include "support/string_conversions.h"

namespace VirtualInputClassTest {

using ZorvikGL::ZGLVirtualInput;

class PLVirtualInputClassTest : public PalimorTest::StreamClassTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    // Files and streams, the 2D and sprite classes, the 3D structures.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x4 | 0x10 | 0x20 | 0x40));
    context = new Palimor::PLContext(machine);
  }
  void TearDown() override {
    ZPlatform::SetTestGameDevices({});
    StreamClassTest::TearDown();
  }
  // The engine object of a script global.
  ZGLVirtualInput* InputOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    auto* input = vkl_cast<ZGLVirtualInput>(Palimor::GetNativeEngineObject(value));
    context->ReleaseObject(value);
    return input;
  }
  void RunTable(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      EXPECT_EQ(RunIn(std::string(kHelpers) + rows[i].source), InFolder(rows[i].expected)) << rows[i].source;
    }
  }

  // Events made in one call, and a queue drained into one text.
  static constexpr const char* kHelpers =
      "function ev(int type, int number, long code, String command) {"
      "  var e = new VirtualInput.InputEvent(); e.typeDevice = type; e.numDevice = number; e.codeKey = code;"
      "  e.strCommand = command; return e; }"
      "function key(long code) { return ev(VirtualInput.deviceKeyboard, 0, code, ''); }"
      "function text(e) { return e == null ? 'null' : '' + e.typeDevice + '/' + e.numDevice + '/' + e.codeKey + '/'"
      "  + e.strCommand; }"
      "function events(VirtualInput vi) { var t = ''; var e = new VirtualInput.InputEvent();"
      "  while (vi.getInputEvent(e)) { t = t + text(e) + ';'; } return t; }"
      "function commands(VirtualInput vi) { var t = ''; var c = new VirtualInput.Command();"
      "  while (vi.getCommand(c)) { t = t + c.strFullID + ':' + c.strID + ':' + c.nParam + ':' + c.nCode + ':'"
      "  + c.nPriority + ':' + c.fOverwritable + ';'; } return t; }"
      "var vi = new VirtualInput();";
};

// Every constant with its value, as the Windows virtual keys and the XInput
// button bits number them.
TEST_F(PLVirtualInputClassTest, ConstantsHoldTheirValuesAndStayConstant) {
  struct Constant {
    const char* name;
    int64_t value;
  };
  const Constant constants[] = {
      {"vkeyMouseLeft", 1}, {"vkeyMouseRight", 2}, {"vkeyMouseMiddle", 4}, {"vkeyBack", 8}, {"vkeyTab", 9},
      {"vkeyReturn", 13}, {"vkeyShift", 16}, {"vkeyControl", 17}, {"vkeyMenu", 18}, {"vkeyPause", 19},
      {"vkeyCapital", 20}, {"vkeyEscape", 27}, {"vkeySpace", 32}, {"vkeyPageUp", 33}, {"vkeyPageDown", 34},
      {"vkeyEnd", 35}, {"vkeyHome", 36}, {"vkeyLeft", 37}, {"vkeyUp", 38}, {"vkeyRight", 39}, {"vkeyDown", 40},
      {"vkeyInsert", 45}, {"vkeyDelete", 46}, {"vkeyHelp", 47}, {"vkeyNumPadMultiply", 106},
      {"vkeyNumPadAdd", 107}, {"vkeyNumPadSeparator", 108}, {"vkeyNumPadSubtract", 109},
      {"vkeyNumPadDecimal", 110}, {"vkeyNumPadDivide", 111}, {"vkeyNumLock", 144}, {"vkeyScroll", 145},
      {"vkeyPlay", 250}, {"vkeyCodeMask", 65535}, {"vkeyContextCapital", 65536},
      {"vkeyContextShift", 1048576}, {"vkeyContextControl", 2097152}, {"vkeyContextMenu", 4194304},
      {"vkeyContextMask", 16711680}, {"deviceKeyboard", 0}, {"deviceMouse", 1}, {"deviceJoyStick", 2},
      {"deviceCommand", 3}, {"deviceSignal", 4}, {"joyStickId1", 0}, {"joyStickId2", 1}, {"joyUp", 0},
      {"joyDown", 1}, {"joyLeft", 2}, {"joyRight", 3}, {"xinputDPadUp", 0}, {"xinputDPadDown", 1},
      {"xinputDPadLeft", 2}, {"xinputDPadRight", 3}, {"xinputStart", 4}, {"xinputBack", 5},
      {"xinputLeftThumb", 6}, {"xinputRightThumb", 7}, {"xinputLeftShoulder", 8}, {"xinputRightShoulder", 9},
      {"xinputButtonA", 12}, {"xinputButtonB", 13}, {"xinputButtonX", 14}, {"xinputButtonY", 15},
      {"xinputLeftTrigger", 16}, {"xinputRightTrigger", 17}, {"androidPadUp", 0}, {"androidPadDown", 1},
      {"androidPadLeft", 2}, {"androidPadRight", 3}, {"androidButtonA", 4}, {"androidButtonB", 5},
      {"androidButtonC", 6}, {"androidButtonX", 7}, {"androidButtonY", 8}, {"androidButtonZ", 9},
      {"androidButtonL1", 10}, {"androidButtonR1", 11}, {"androidButtonL2", 12}, {"androidButtonR2", 13},
      {"androidButtonStart", 14}, {"androidButtonSelect", 15},
  };
  std::string script = "result = ''";
  std::string expected;
  const auto add = [&](const std::string& name, int64_t value) {
    script += " + VirtualInput." + name + " + ','";
    expected += std::to_string(value) + ",";
  };
  for (const Constant& constant : constants) {
    add(constant.name, constant.value);
  }
  for (int n = 0; n <= 9; ++n) {
    add("vkeyNumPad" + std::to_string(n), 96 + n);
  }
  for (int n = 1; n <= 12; ++n) {
    add("vkeyFunction" + std::to_string(n), 111 + n);
  }
  for (int n = 1; n <= 4; ++n) {
    add("joyStickXInput" + std::to_string(n), 1 + n);
    add("joyStickUser" + std::to_string(n), 5 + n);
  }
  for (int n = 1; n <= 8; ++n) {
    add("joyButton" + std::to_string(n), 3 + n);
  }
  EXPECT_EQ(std::size(constants) + 10 + 12 + 8 + 8, 120u);
  EXPECT_EQ(Run(script + ";"), expected);
  const Row rows[] = {
      {"var c = VirtualInput.Command; result = c.AppExit + ',' + c.AppBack + ',' + c.AppSuspend + ',' + c.AppResume"
       " + ',' + c.AppDestroy + ',' + c.WindowActive + ',' + c.WindowInactive + ',' + c.WindowSizeChanged;",
       "ID_APP_EXIT,ID_APP_BACK,ID_APP_SUSPEND,ID_APP_RESUME,ID_APP_DESTROY,ID_WINDOW_ACTIVE,ID_WINDOW_INACTIVE,"
       "ID_WINDOW_SIZE_CHANGED"},
      {"result = text(new VirtualInput.InputEvent());", "0/0/0/"},
      {"var c = new VirtualInput.Command(); result = '[' + c.strFullID + c.strID + ']' + c.nParam + c.nCode"
       " + c.nPriority + c.fOverwritable;",
       "[]000false"},
      {"VirtualInput.vkeyReturn = 5; result = VirtualInput.vkeyReturn;", "!const オブジェクトへの代入です"},
      {"VirtualInput.Command.AppExit = 'x'; result = VirtualInput.Command.AppExit;", "!const オブジェクトへの代入です"},
  };
  RunTable(rows, std::size(rows));
}

TEST_F(PLVirtualInputClassTest, JoystickCountersQueuesAndCommands) {
  const Row rows[] = {
      // Counters out of range read 0 and do not reset anything.
      {"var b = ev(2, 0, 4, ''); vi.pressInputEvent(b); vi.pressInputEvent(b); vi.pressInputEvent(b);"
       "vi.releaseInputEvent(b);"
       "result = '' + vi.getJoyButtonPushed(4) + vi.isJoyButtonPushing(4) + vi.getJoyButtonPushed(4, 10)"
       " + vi.getJoyButtonPushed(36, 0) + vi.getJoyButtonPushed(-1, 0) + vi.getJoyButtonPushed(4, -1);"
       "vi.resetJoyButtonPushed(4, 10); vi.resetJoyButtonPushed(36, 0); result = result + vi.getJoyButtonPushed(4);"
       "vi.resetJoyButtonPushed(4); result = result + vi.getJoyButtonPushed(4);",
       "3false000030"},
      // A reset keeps the held bit; resetting all clears it too.
      {"var b = ev(2, 9, 35, ''); vi.pressInputEvent(b); vi.resetJoyButtonPushed(35, 9);"
       "result = '' + vi.getJoyButtonPushed(35, 9) + vi.isJoyButtonPushing(35, 9);"
       "vi.pressInputEvent(b); vi.resetAllJoyButtonPushed();"
       "result = result + vi.getJoyButtonPushed(35, 9) + vi.isJoyButtonPushing(35, 9);",
       "0true0false"},
      // The last 16 of 20, oldest first; a limit of 0 keeps the last limit.
      {"for (var i = 0; i < 20; i++) vi.pressInputEvent(key(100 + i)); result = events(vi);",
       "0/0/104/;0/0/105/;0/0/106/;0/0/107/;0/0/108/;0/0/109/;0/0/110/;0/0/111/;0/0/112/;0/0/113/;0/0/114/;"
       "0/0/115/;0/0/116/;0/0/117/;0/0/118/;0/0/119/;"},
      {"vi.setInputQueueLimit(2); vi.setInputQueueLimit(0);"
       "for (var i = 0; i < 5; i++) vi.pressInputEvent(key(i)); result = events(vi) + events(vi);",
       "0/0/3/;0/0/4/;"},
      {"vi.pressInputEvent(ev(3, 7, -2, 'ID_X')); vi.releaseInputEvent(key(1)); vi.flushInputQueue();"
       "vi.pressInputEvent(ev(1, 0, 2, '')); result = events(vi);",
       "1/0/2/;"},
      // Priority order, first in first out within one; values are 32-bit
      // and sign-extended; overwritable commands merge.
      {"vi.addCommand('low'); vi.addCommand('page\\\\move', 0x100000001, -1, 0, true);"
       "vi.addCommand('page\\\\move', 7, 8, 3, true); vi.addCommand('urgent', 1, 2, Sprite.commandHigh);"
       "vi.addCommand('later');"
       "result = commands(vi);",
       "urgent:urgent:1:2:5:false;low:low:0:0:0:false;page\\move:move:7:8:0:true;later:later:0:0:0:false;"},
      {"vi.addCommand('x', 0x1FFFFFFFF, -2); result = commands(vi);", "x:x:-1:-2:0:false;"},
      {"vi.addCommand('a'); vi.flushCommandQueue(); vi.addCommand('b'); result = commands(vi) + commands(vi);",
       "b:b:0:0:0:false;"},
      // The input map turns a key into a command; the raw key is queued.
      {"vi.addInputMap(key(65), ev(3, 0, 0, 'ID_JUMP')); vi.pressInputEvent(key(65)); vi.releaseInputEvent(key(65));"
       "result = events(vi) + commands(vi);",
       "0/0/65/;ID_JUMP:ID_JUMP:0:0:0:false;"},
      // A queue that is empty leaves the target alone.
      {"var e = key(9); var c = new VirtualInput.Command(); c.strID = 'kept';"
       "result = '' + vi.getInputEvent(e) + vi.getCommand(c) + text(e) + c.strID;",
       "falsefalse0/0/9/kept"},
  };
  RunTable(rows, std::size(rows));
}

TEST_F(PLVirtualInputClassTest, FilterTableAndInputMapByHand) {
  struct Table {
    const char* add;
    const char* remove;
    const char* removeAll;
    const char* find;
  };
  const Table tables[] = {{"addFilter", "removeFilter", "removeAllFilter", "getFilterAs"},
                          {"addInputMap", "removeInputMap", "removeAllInputMap", "getInputMapAs"}};
  for (const Table& table : tables) {
    const std::string add = std::string("vi.") + table.add;
    const std::string find = std::string("vi.") + table.find;
    const std::string cases[][2] = {
        {add + "(key(65), key(65)); result = text(" + find + "(key(65)));", "null"},
        {add + "(key(65), ev(3, 0, 0, 'ID_A')); result = text(" + find + "(key(65))) + ' ' + text(" + find +
             "(key(66)));",
         "3/0/0/ID_A null"},
        // A key with context bits falls back to the plain key; its own
        // entry wins.
        {add + "(key(65), ev(3, 0, 0, 'ID_A')); result = text(" + find + "(key(0x100041)));" + add +
             "(key(0x100041), ev(3, 0, 0, 'ID_SHIFT_A')); result = result + ' ' + text(" + find +
             "(key(0x100041)));",
         "3/0/0/ID_A 3/0/0/ID_SHIFT_A"},
        {add + "(key(65), key(66)); " + add + "(key(65), key(67)); result = text(" + find + "(key(65)));" +
             "vi." + table.remove + "(key(65)); result = result + ' ' + text(" + find + "(key(65)));",
         "0/0/67/ null"},
        {add + "(ev(4, 1, 2, 'S'), key(1)); " + add + "(key(2), key(3)); vi." + table.removeAll +
             "(); result = text(" + find + "(ev(4, 1, 2, 'S'))) + text(" + find + "(key(2)));",
         "nullnull"},
        // The command text is part of the event.
        {add + "(ev(3, 0, 0, 'a'), key(1)); result = text(" + find + "(ev(3, 0, 0, 'b'))) + text(" + find +
             "(ev(3, 0, 0, 'a')));",
         "null0/0/1/"},
    };
    for (const auto& row : cases) {
      TearDown();
      SetUp();
      EXPECT_EQ(Run(std::string(kHelpers) + row[0]), row[1]) << row[0];
    }
  }
  // The input map follows chains; the filter table, applied once to raw
  // input, answers one step.
  TearDown();
  SetUp();
  EXPECT_EQ(Run(std::string(kHelpers) +
                "vi.addInputMap(key(1), key(2)); vi.addInputMap(key(2), key(3)); vi.addFilter(key(1), key(2));"
                "vi.addFilter(key(2), key(3)); result = text(vi.getInputMapAs(key(1))) + ' ' +"
                "text(vi.getFilterAs(key(1)));"),
            "0/0/3/ 0/0/2/");
}

// Each member that takes an event or a command refuses a null one with the
// class's null-argument text and changes nothing.
TEST_F(PLVirtualInputClassTest, NullEventsAndCommandsRaiseAndChangeNothing) {
  const char* const calls[][2] = {
      {"pressInputEvent", "vi.pressInputEvent(null);"},
      {"releaseInputEvent", "vi.releaseInputEvent(null);"},
      {"addFilter", "vi.addFilter(null, key(9));"},
      {"addFilter", "vi.addFilter(key(9), null);"},
      {"removeFilter", "vi.removeFilter(null);"},
      {"getFilterAs", "vi.getFilterAs(null);"},
      {"addInputMap", "vi.addInputMap(null, key(9));"},
      {"addInputMap", "vi.addInputMap(key(9), null);"},
      {"removeInputMap", "vi.removeInputMap(null);"},
      {"getInputMapAs", "vi.getInputMapAs(null);"},
      {"getInputEvent", "vi.getInputEvent(null);"},
      {"getCommand", "vi.getCommand(null);"},
  };
  // The state every call must leave as it found it.
  const std::string setup =
      "vi.addFilter(key(1), key(2)); vi.addInputMap(key(1), key(2)); vi.pressInputEvent(ev(2, 0, 5, ''));"
      "vi.addCommand('kept');";
  const std::string state =
      "text(vi.getFilterAs(key(1))) + text(vi.getInputMapAs(key(1))) + text(vi.getFilterAs(key(9))) +"
      "text(vi.getInputMapAs(key(9))) + vi.getJoyButtonPushed(5) + vi.isJoyButtonPushing(5) + events(vi) +"
      "commands(vi)";
  for (const auto& call : calls) {
    TearDown();
    SetUp();
    const std::string outcome = Run(std::string(kHelpers) + setup + "try { " + call[1] +
                                    " result = 'no exception'; } catch (NullPointerException e) { result = '' + e; }"
                                    "result = result + '|' + " +
                                    state + ";");
    EXPECT_EQ(outcome, std::string("VirtualInput.") + call[0] +
                           " の引数が null です|0/0/2/0/0/2/nullnull1true2/0/5/;kept:kept:0:0:0:false;")
        << call[1];
  }
}

// `this` values a script cannot pass, and the position argument's length.
TEST_F(PLVirtualInputClassTest, ThisAndPositionArgumentsAreChecked) {
  Palimor::PLObject* other = context->NewInteger(1, Palimor::integerInt64);
  EXPECT_EQ(CallDirectly(u"VirtualInput", u"pollJoyStick", other, {}), "raised: this が VirtualInput ではありません");
  EXPECT_EQ(CallDirectly(u"VirtualInput", u"pressInputEvent", other, {context->NewInstanceByName(u"Object")}),
            "raised: this が VirtualInput ではありません");
  context->ReleaseObject(other);
  const Row rows[] = {
      {"var v = new Vector3D4(); v.x = 5; v.w = 7; result = '' + vi.getAnalogJoyPosition(v) + v.x + v.w;",
       "true0.0."},
      {"var b = new Float32Pointer(new ArrayBuffer(16)); b[2] = 3; result = '' + vi.getAnalogJoyPosition(b, 9) + b[2];",
       "true0."},
      {"result = vi.getAnalogJoyPosition(new Vector3D());", "!Vector4D 引数の有効配列長が不足しています"},
      {"result = vi.getAnalogJoyPosition(null);", "!Vector4D 引数の有効配列長が不足しています"},
      // No joystick is captured without a window.
      {"result = '' + vi.pollJoyStick();", "false"},
  };
  RunTable(rows, std::size(rows));
}

// Filter documents the test writes: read from paths the document policy
// lets scripts read, or from streams; a document that does not read, or is
// refused, leaves the table as it was.
TEST_F(PLVirtualInputClassTest, FilterDocumentsFromPathsAndStreams) {
  mkdir((folder / "read").c_str(), 0755);
  mkdir((folder / "outside").c_str(), 0755);
  const std::string filter =
      "<?xml version=\"1.0\"?><filter>"
      "<key_assign><input device=\"keyboard\" key=\"A\"/><output device=\"command\" command=\"ID_A\"/></key_assign>"
      "<key_assign><input device=\"keyboard\" key=\"code:0x100041\"/>"
      "<output device=\"command\" command=\"ID_SHIFT_A\"/></key_assign>"
      "<key_assign><input device=\"mouse\" key=\"LClick\"/><output device=\"joystick\" key=\"button:0\"/></key_assign>"
      "</filter>";
  std::string deep;
  for (int i = 0; i < 1100; ++i) {
    deep += "<a>";
  }
  WriteFile("read/filter.xml", filter);
  WriteFile("outside/filter.xml", filter);
  WriteFile("read/broken.xml", filter.substr(0, filter.size() - 5));
  WriteFile("read/deep.xml", "<filter>" + deep + "</filter>");
  WriteFile("read/other.xml", "<keys/>");
  // A link inside the readable folder that leads out of it.
  ASSERT_EQ(symlink((folder / "outside/filter.xml").c_str(), (folder / "read/link.xml").c_str()), 0);
  const std::string policy = "$D/read";
  const std::string check =
      "result = result + ' ' + text(vi.getFilterAs(key(0x100041))) + ' ' + text(vi.getInputMapAs(ev(1, 0, 1, '')));";
  const std::string keep = "vi.addFilter(key(0x100041), key(1)); vi.addInputMap(ev(1, 0, 1, ''), key(2));";
  struct Case {
    std::string source;
    const char* expected;
  };
  const Case cases[] = {
      {"result = '' + vi.loadPrefilter('$D/read/filter.xml') + vi.loadPostfilter('$D/read/filter.xml');" + check,
       "truetrue 3/0/0/ID_SHIFT_A 2/0/4/"},
      {keep + "result = '' + vi.loadPrefilter('$D/outside/filter.xml') + vi.loadPostfilter('$D/outside/filter.xml');" +
           check,
       "falsefalse 0/0/1/ 0/0/2/"},
      {keep + "result = '' + vi.loadPrefilter('$D/read/missing.xml') + vi.loadPostfilter('') + "
              "vi.loadPrefilter('$D/read/broken.xml') + vi.loadPostfilter('$D/read/deep.xml') +"
              "vi.loadPrefilter('$D/read/link.xml') + vi.loadPostfilter('$D/read/../outside/filter.xml');" +
           check,
       "falsefalsefalsefalsefalsefalse 0/0/1/ 0/0/2/"},
      // A document without a filter empties the table and answers false.
      {keep + "result = '' + vi.loadPrefilter('$D/read/other.xml');" + check, "false null 0/0/2/"},
      {"var s = new InputStream('$D/read/filter.xml'); result = '' + vi.readPostfilter(s); s.close();"
       "s = new InputStream('$D/read/filter.xml'); result = result + vi.readPrefilter(s); s.close();" +
           check,
       "truetrue 3/0/0/ID_SHIFT_A 2/0/4/"},
      {keep + "var s = new InputStream('$D/read/broken.xml'); result = '' + vi.readPrefilter(s) + vi.readPostfilter(null);"
              "s.close(); result = result + vi.readPostfilter(s);" +
           check,
       "falsefalsefalse 0/0/1/ 0/0/2/"},
  };
  for (const Case& row : cases) {
    TearDown();
    SetUp();
    machine->SetPolicy(
        SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(InFolder(policy)).GetString(), nullptr));
    EXPECT_EQ(RunIn(std::string(kHelpers) + row.source), row.expected) << row.source;
  }
}

// A game pad as the kernel describes it, fed by records the test writes
// into a pipe that stands in for its event device (there is no /dev/uinput
// here to make a real one).
ZPlatform::GameDeviceDescription GamePad() {
  return {{{ABS_Z, 0, 255}, {ABS_RZ, 0, 255}},
          {BTN_SOUTH, BTN_EAST, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_THUMBL, BTN_THUMBR,
           BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT}};
}

int g_window;  // stands for a window handle

TEST_F(PLVirtualInputClassTest, GamePadButtonsBecomeXInputBitsAndMappedCommands) {
  ZorvikTest::FakeGameDevice pad(GamePad());
  ZPlatform::SetTestGameDevices({pad.Entry()});
  ASSERT_EQ(Run(std::string(kHelpers) +
                "vi.addInputMap(ev(2, VirtualInput.joyStickXInput1, VirtualInput.xinputButtonB, ''),"
                "  ev(3, 0, 0, 'ID_FIRE')); result = 1;"),
            "1");
  ZGLVirtualInput* input = InputOf(u"vi");
  ASSERT_NE(input, nullptr);
  // Triggers at rest before the capture reads where they stand.
  pad.Send(EV_ABS, ABS_Z, 0);
  pad.Send(EV_ABS, ABS_RZ, 0);
  // The window sprite's attachment captures the devices; no window here.
  ASSERT_EQ(input->CaptureJoySticks(&g_window), 0);
  struct Press {
    uint16_t type;
    uint16_t code;
    int32_t value;
  };
  const Press presses[] = {{EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_EAST, 1}, {EV_KEY, BTN_START, 1},
                           {EV_KEY, BTN_DPAD_LEFT, 1}, {EV_KEY, BTN_TR, 1}, {EV_ABS, ABS_Z, 255},
                           {EV_KEY, BTN_Y, 1}, {EV_KEY, BTN_SOUTH, 0}};
  for (const Press& press : presses) {
    pad.Send(press.type, press.code, press.value);
  }
  EXPECT_EQ(Run("var p = VirtualInput.joyStickXInput1; result = '' + vi.pollJoyStick() + ' ' +"
                "vi.isJoyButtonPushing(VirtualInput.xinputButtonA, p) + vi.getJoyButtonPushed(VirtualInput.xinputButtonA, p)"
                " + vi.isJoyButtonPushing(VirtualInput.xinputButtonB, p) + vi.isJoyButtonPushing(VirtualInput.xinputStart, p)"
                " + vi.isJoyButtonPushing(VirtualInput.xinputDPadLeft, p)"
                " + vi.isJoyButtonPushing(VirtualInput.xinputRightShoulder, p)"
                " + vi.isJoyButtonPushing(VirtualInput.xinputLeftTrigger, p)"
                " + vi.isJoyButtonPushing(VirtualInput.xinputButtonY, p) + ' ' + events(vi) + ' ' + commands(vi);",
                false),
            // A pressed and released between two polls is never seen.
            // B is mapped to a command, so its counter stays.
            "true false0falsetruetruetruetruetrue "
            "2/2/2/;2/2/4/;2/2/9/;2/2/13/;2/2/15/;2/2/16/; ID_FIRE:ID_FIRE:0:0:0:false;");
  // The pad is present: its position is filled, so the answer is false.
  EXPECT_EQ(Run("var v = new Vector3D4(); result = '' + vi.getAnalogJoyPosition(v, VirtualInput.joyStickXInput1) + "
                "vi.getAnalogJoyPosition(v, VirtualInput.joyStickXInput2);",
                false),
            "falsetrue");
  input->ReleaseJoySticks(&g_window);
}

// The window members take "WindowSprite" objects: attaching sets the
// window's post listeners and one timer, detaching takes them away.
TEST_F(PLVirtualInputClassTest, AttachingToAWindowSpriteSetsItsPostListenersAndOneTimer) {
  ASSERT_NE(machine->FindClass(u"WindowSprite"), nullptr);
  ASSERT_EQ(Run(std::string(kHelpers) + "var w = new WindowSprite(); result = 1;"), "1");
  ZGLVirtualInput* input = InputOf(u"vi");
  Palimor::PLObject* value = machine->GetMember(context, u"w");
  auto* window = vkl_cast<ZorvikGL::ZGLWindowSprite>(Palimor::PLSpriteClass::GetSpriteArg(value));
  context->ReleaseObject(value);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(window, nullptr);
  // A sprite that is no window sprite, as engine-side callers may pass one,
  // changes nothing and raises nothing.
  ZorvikGL::ZGLSprite plain;
  Palimor::PLObject* self = machine->GetMember(context, u"vi");
  EXPECT_EQ(CallDirectly(u"VirtualInput", u"attachPostListenerToWindow", self,
                         {Palimor::PLSpriteClass::NewBorrowedSprite(context, &plain)}),
            "raised: ");
  context->ReleaseObject(self);
  EXPECT_EQ(plain.GetTimers().GetLength(), 0u);
  const auto state = [&] {
    const bool keys = window->GetKeyInterfaceObject().GetListener() == input->GetInputFilter().GetKeyListener();
    const bool mouse = window->GetMouseInterfaceObject().GetListener() == input->GetInputFilter().GetMouseListener();
    return std::to_string(keys) + std::to_string(mouse) + std::to_string(window->GetTimers().GetLength());
  };
  EXPECT_EQ(state(), "000");
  EXPECT_EQ(Run("vi.attachPostListenerToWindow(w); vi.attachPostListenerToWindow(w); result = 2;", false), "2");
  EXPECT_EQ(state(), "111");
  EXPECT_EQ(Run("vi.detachPostListenerToWindow(w); result = 3;", false), "3");
  EXPECT_EQ(state(), "000");
}

}  // namespace VirtualInputClassTest
