// The script window object on the test desktop: a module of the test's own
// makes a window through the window natives and attaches script interface
// objects whose functions record their calls through a test native; XTest
// input, paint, frame ticks and commands arrive as calls of those
// functions. Also posted procedures, the recorded creation and its save
// and load.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/script_vm/qys_host_fixture.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_shell_natives.h"
#include "common/script_vm/qys_window_natives.h"
#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_window_object.h"
#include "common/system/s_initialize.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "linux/platform/pf_window.h"
#include "support/gl_drivers.h"
#include "support/wait_until.h"
#include "window_test_support.h"

namespace {

using QYSZorvik2::WindowObject;
using QYSZorvik2Processor::Context;
using QYSZorvik2Processor::TYPE_64;
using ZorvikTest::At;
using ZorvikTest::ScriptProgram;
using ZorvikTest::WaitUntil;

// The script interface objects of the module: kind k lives at globals
// 16 k, its table at 0x100 + 0x40 k.
enum Kind { PAINT, MOUSE, TIMER, KEY, CHAR_INPUT, COMMAND, PROCEDURE, FAILING_PROCEDURE, KIND_COUNT };
constexpr uint32_t ObjectOffset(int kind) { return 16 * kind; }
constexpr uint32_t TableOffset(int kind) { return 0x100 + 0x40 * kind; }
constexpr int Tag(int kind, int function) { return kind * 8 + function; }

// Arguments each script function receives.
struct FunctionSpec {
  int kind;
  int function;
  int arguments;
};
constexpr FunctionSpec kFunctions[] = {
    {PAINT, 0, 3},     {PAINT, 1, 2},      {MOUSE, 0, 5},      {MOUSE, 1, 3},      {MOUSE, 2, 6},
    {MOUSE, 3, 5},     {MOUSE, 4, 5},      {MOUSE, 5, 5},      {TIMER, 0, 3},      {KEY, 0, 4},
    {KEY, 1, 4},       {KEY, 2, 2},        {KEY, 3, 2},        {CHAR_INPUT, 0, 3}, {CHAR_INPUT, 1, 3},
    {CHAR_INPUT, 2, 2}, {CHAR_INPUT, 3, 3}, {COMMAND, 0, 5},    {PROCEDURE, 0, 1},  {PROCEDURE, 1, 1},
    {PROCEDURE, 2, 1}, {FAILING_PROCEDURE, 0, 1}, {FAILING_PROCEDURE, 1, 1}, {FAILING_PROCEDURE, 2, 1},
};

// What the script functions recorded: the tag, the arguments, and the text
// of a command name or composition.
struct Recorded {
  int tag;
  std::vector<uint64_t> arguments;
  std::u16string text;
};

std::mutex g_lock;
std::vector<Recorded> g_calls;
std::atomic<uint64_t> g_answers[KIND_COUNT * 8];

std::vector<Recorded> Calls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls;
}

bool HasCall(int tag, int argument = -1, uint64_t value = 0) {
  for (const Recorded& call : Calls()) {
    if (call.tag == tag &&
        (argument < 0 || (static_cast<size_t>(argument) < call.arguments.size() && call.arguments[argument] == value))) {
      return true;
    }
  }
  return false;
}

// The pointer calls recorded, as " function(x, y, button)", for a failure
// message.
std::string PointerCalls() {
  std::string text;
  for (const Recorded& call : Calls()) {
    if (call.tag / 8 != MOUSE || call.arguments.size() < 5 || text.size() > 2000) {
      continue;
    }
    text += " " + std::to_string(call.tag % 8) + "(" + std::to_string(call.arguments[2]) + ", " +
            std::to_string(call.arguments[3]) + ", " + std::to_string(call.arguments[4] >> 16) + ")";
  }
  return text;
}

bool HasCommand(const std::u16string& name) {
  for (const Recorded& call : Calls()) {
    if (call.tag == Tag(COMMAND, 0) && call.text == name) {
      return true;
    }
  }
  return false;
}

// Slot 0 the tag, then the function's own arguments.
const char16_t* RecordNative(Context* context, uint64_t* slots) {
  Recorded call;
  call.tag = static_cast<int>(slots[0]);
  call.arguments.assign(slots + 1, slots + context->countArgumentSlots);
  SSystem::SString text;
  if (call.tag == Tag(COMMAND, 0) && context->pVM->ReadScriptText(call.arguments[2], text)) {
    call.text = text.GetString();
  }
  if (call.tag == Tag(CHAR_INPUT, 3)) {
    if (const auto* record = static_cast<const uint8_t*>(context->pVM->TranslateAddress(call.arguments[2], 24))) {
      uint64_t address;
      std::memcpy(&address, record + 8, sizeof address);
      if (context->pVM->ReadScriptText(address, text)) {
        call.text = text.GetString();
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back(call);
  }
  context->regs[QYSZorvik2Processor::REG_ACC] = g_answers[call.tag].load();
  return nullptr;
}

const QYSZorvik2::EXPORT_ENTRY kExports[] = {
    {u"qys_nakedcall_WindowTest_Record", reinterpret_cast<void*>(&RecordNative)}};

class ScriptWindowTest : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_display.IsOpen()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    ASSERT_TRUE(m_display.WaitForWindowManager());
    SSystem::Initialize();
    m_initialized = true;
    HostTest::SetUp();
    machine->export_table = kExports;
    machine->export_count = 1;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_calls.clear();
    }
    for (auto& answer : g_answers) {
      answer = 0;
    }
    WriteModule();
    Load();
  }
  void TearDown() override {
    if (m_initialized) {
      HostTest::TearDown();
      SSystem::Finalize();
    }
  }

  // A recording function per entry of kFunctions, each interface object
  // with its table, and the forwarders of the window natives used.
  void WriteModule() {
    m_program.writer.globals.assign(0x400, 0);
    std::vector<std::pair<FunctionSpec, ScriptProgram::Label>> labels;
    for (const FunctionSpec& spec : kFunctions) {
      labels.emplace_back(spec, WriteRecorder(spec));
    }
    const auto init = m_program.Function(u"init interfaces");
    for (const auto& [spec, label] : labels) {
      m_program.MoveSegmentAddress(1, ScriptProgram::kGlobals, TableOffset(spec.kind));
      m_program.MoveFunctionAddress(2, label);
      m_program.code.Store(TYPE_64, At(1, 8 * spec.function), 2);
      m_program.MoveSegmentAddress(3, ScriptProgram::kGlobals, ObjectOffset(spec.kind));
      m_program.code.Store(TYPE_64, At(3), 1);
    }
    m_program.code.Ret();
    m_program.AddInit(init);
    const std::pair<const char*, uint32_t> natives[] = {
        {"ZorvikGL_Window_CreateWindow", 6},    {"ZorvikGL_Window_SetOptionalFlags", 2},
        {"ZorvikGL_Window_SetPaintInterface", 2}, {"ZorvikGL_Window_SetMouseInterface", 2},
        {"ZorvikGL_Window_SetTimerInterface", 2}, {"ZorvikGL_Window_SetKeyInterface", 2},
        {"ZorvikGL_Window_SetCharInputInterface", 2}, {"ZorvikGL_Window_SetCommandInterface", 2},
        {"ZorvikGL_Window_PostUIThread", 2},    {"ZorvikGL_Window_CloseWindow", 1},
        {"ZorvikGL_Window_SetWindowLayout", 4}, {"ZorvikGL_Window_GetDisplaySize", 2},
    };
    for (const auto& [name, count] : natives) {
      Forward(name, count);
    }
  }

  // Records (tag, arguments...) and answers what the test set; the paint
  // function then fills the window red through the lent context.
  ScriptProgram::Label WriteRecorder(const FunctionSpec& spec) {
    std::u16string name = u"interface " + std::u16string(1, char16_t(u'0' + spec.kind)) +
                          std::u16string(1, char16_t(u'0' + spec.function));
    const auto label = m_program.Function(name);
    if (spec.kind == FAILING_PROCEDURE && spec.function == 0) {
      m_program.CallNative(u"WindowTest_Missing");
      m_program.code.Ret();
      return label;
    }
    for (int i = 0; i < spec.arguments; ++i) {
      m_program.code.Load(TYPE_64, 1, At(QYSZorvik2Processor::REG_SP, 8 * spec.arguments));
      m_program.code.Push(1);
    }
    m_program.code.MoveImmediate(1, static_cast<uint64_t>(Tag(spec.kind, spec.function)));
    m_program.code.Push(1);
    m_program.CallNative(u"WindowTest_Record");
    m_program.code.AddSP(8 * (spec.arguments + 1));
    if (spec.kind == CHAR_INPUT && spec.function == 1) {
      // Start composition: the form's flags become "use the area" and the
      // area's x 77, written into the copy the script was given.
      m_program.code.Load(TYPE_64, 1, At(QYSZorvik2Processor::REG_SP, 24));
      m_program.code.MoveImmediate(2, ZorvikGL::ZGL_COMPOSITION_RECT);
      m_program.code.Store(TYPE_64, At(1, 0), 2);
      m_program.code.MoveImmediate(2, 77);
      m_program.code.Store(QYSZorvik2Processor::TYPE_INT32, At(1, 16), 2);
      m_program.code.MoveImmediate(QYSZorvik2Processor::REG_ACC, 1);
    }
    if (spec.kind == PAINT && spec.function == 0) {
      m_program.code.Push(QYSZorvik2Processor::REG_ACC);
      // FillRectangle(wrapper, 0, 0, 300, 200, red, z 0, flags 0).
      const uint64_t values[] = {0, 0, 0xFFFF0000u, 200, 300, 0, 0};
      for (uint64_t value : values) {
        m_program.code.MoveImmediate(1, value);
        m_program.code.Push(1);
      }
      m_program.code.Load(TYPE_64, 1, At(QYSZorvik2Processor::REG_SP, 8 * 8 + 24));
      m_program.code.Push(1);
      m_program.CallNative(u"ZorvikGL_PaintContext_FillRectangle");
      m_program.code.AddSP(64);
      m_program.code.Pop(QYSZorvik2Processor::REG_ACC);
    }
    m_program.code.Ret();
    return label;
  }

  // The forwarder of the native run on a pooled script thread, as a script
  // thread beside the window's callbacks runs it.
  uint64_t Run(const std::string& name, std::initializer_list<uint64_t> arguments) {
    for (const auto& [labelName, label] : m_labels) {
      if (labelName == name) {
        return machine->CallFunctionOnPooledThread(FunctionAddress(m_module, m_program, label), arguments.begin(),
                                                   static_cast<int>(arguments.size()));
      }
    }
    ADD_FAILURE() << "no forwarder for " << name;
    return 0;
  }
  uint64_t ObjectAddress(int kind) const {
    return SegmentAddress(m_module, ScriptProgram::kGlobals, ObjectOffset(kind));
  }

  // A window object in the heap (handle in the high half).
  uint64_t NewWindowObject() { return Register(new WindowObject); }

  // Creates a 300 x 200 window with double clicks and every interface
  // attached, shown and focused.
  void OpenWindow(uint64_t window) {
    Run("ZorvikGL_Window_SetOptionalFlags", {window, ZorvikGL::flagUseDblClick});
    const std::pair<const char*, int> attach[] = {
        {"ZorvikGL_Window_SetPaintInterface", PAINT}, {"ZorvikGL_Window_SetMouseInterface", MOUSE},
        {"ZorvikGL_Window_SetTimerInterface", TIMER}, {"ZorvikGL_Window_SetKeyInterface", KEY},
        {"ZorvikGL_Window_SetCharInputInterface", CHAR_INPUT}, {"ZorvikGL_Window_SetCommandInterface", COMMAND}};
    for (const auto& [name, kind] : attach) {
      EXPECT_EQ(Run(name, {window, ObjectAddress(kind)}), 0u) << name << ": nothing attached before";
    }
    const uint64_t title = ScriptText(u"script window");
    ASSERT_EQ(Run("ZorvikGL_Window_CreateWindow", {window, title, 300, 200, 0, 0}), 0u);
    ShowAndFocus(window);
  }

  void ShowAndFocus(uint64_t window) {
    auto* object = ObjectAt<WindowObject>(window);
    ASSERT_NE(object, nullptr);
    m_xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(object->GetWindowHandle()));
    ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(m_xid); }));
    m_display.Focus(m_xid);
    ASSERT_TRUE(WaitUntil([&] { return object->IsWindowActive(); }));
    m_display.ClientOrigin(m_xid, m_originX, m_originY);
    // The window's display has loaded the driver: it stays for the leak
    // check at exit.
    ZorvikTest::KeepGLDriversLoaded();
  }

  const char16_t* InvokeSlots(Native native) {
    switch (m_callSlots.size()) {
      case 1:
        return Invoke(native, {m_callSlots[0]});
      case 2:
        return Invoke(native, {m_callSlots[0], m_callSlots[1]});
      default:
        return Invoke(native, {m_callSlots[0], m_callSlots[1], m_callSlots[2]});
    }
  }

  std::vector<uint64_t> m_callSlots;
  ZorvikTest::TestDisplay m_display;
  bool m_initialized = false;
  uint64_t m_xid = 0;
  int m_originX = 0;
  int m_originY = 0;
};

TEST_F(ScriptWindowTest, InputPaintTicksAndCommandsReachTheScriptObjects) {
  const uint64_t window = NewWindowObject();
  OpenWindow(window);
  const uint64_t value = window & 0xFFFFFFFF00000000ull;
  EXPECT_EQ(ObjectAt<WindowObject>(window)->GetOptionalFlags() & ZorvikGL::flagUseDblClick, ZorvikGL::flagUseDblClick);
  EXPECT_TRUE(WaitUntil([&] { return HasCommand(u"ID_WINDOW_ACTIVE"); }));
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(TIMER, 0), 2, 1); })) << "frame ticks count 1";
  EXPECT_TRUE(HasCall(Tag(TIMER, 0), 1, value)) << "the window's handle as argument 1";
  // Paint: the wrapper lent the window's context, and the script's fill
  // shows.
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(PAINT, 0)); }));
  EXPECT_TRUE(HasCall(Tag(PAINT, 1)));
  const uint32_t wrapper = ObjectAt<WindowObject>(window)->GetWrapperHandle();
  EXPECT_TRUE(HasCall(Tag(PAINT, 0), 2, uint64_t{wrapper} << 32));
  EXPECT_TRUE(WaitUntil([&] { return (m_display.Pixel(m_xid, 150, 100) & 0xFFFFFF) == 0xFF0000; }))
      << std::hex << m_display.Pixel(m_xid, 150, 100);
  // Paint calls hold the engine-wide lock: between them nothing is lent.
  ASSERT_EQ(SSystem::LockSystem(SSystem::WAIT_INFINITE), 0);
  EXPECT_EQ(vkl_cast<QYSZorvik2::RenderContextObject>(machine->GetObject(wrapper))->GetRenderContext(), nullptr)
      << "lent for the paint only";
  SSystem::g_mutexGlobal->Release();

  m_display.MovePointer(m_originX + 40, m_originY + 30);
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(MOUSE, 0), 2, 40) && HasCall(Tag(MOUSE, 0), 3, 30); }));
  // A pair of right clicks, sent in one batch so that the server stamps
  // both presses within the double-click interval.
  m_display.Click(3, 2);
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(MOUSE, 5), 4, 0x10000); }))
      << "right double click; the pointer calls were:" << PointerCalls();
  EXPECT_TRUE(HasCall(Tag(MOUSE, 3), 4, 0x10000));

  const unsigned hiragana = m_display.LendKeyCode(0x1003042);
  ASSERT_NE(hiragana, 0u);
  m_display.Key(XK_a, true);
  m_display.Key(XK_a, false);
  m_display.PressCode(hiragana);
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(CHAR_INPUT, 0), 2, 0x3042); }));
  EXPECT_TRUE(HasCall(Tag(KEY, 0), 2, 65)) << "the key 'A' as virtual key 65";
  EXPECT_TRUE(HasCall(Tag(KEY, 1), 2, 65));
  EXPECT_TRUE(HasCall(Tag(CHAR_INPUT, 0), 2, u'a'));
  std::vector<uint64_t> units;
  for (const Recorded& call : Calls()) {
    if (call.tag == Tag(CHAR_INPUT, 0)) {
      units.push_back(call.arguments[2]);
    }
  }
  EXPECT_EQ(units, (std::vector<uint64_t>{u'a', 0x3042}));
  EXPECT_EQ(Run("ZorvikGL_Window_CloseWindow", {window}), 0u);
}

// A handler's whole 64-bit result decides: a value with only its high half
// set handles, 0 declines; without a script object nothing runs.
TEST_F(ScriptWindowTest, AHighHalfAnswerCountsAsHandled) {
  const uint64_t window = NewWindowObject();
  auto* object = ObjectAt<WindowObject>(window);
  ZorvikGL::ZGLKeyInterface* keys = object;
  EXPECT_FALSE(keys->OnKeyDown(object, 65, 0, 0)) << "no key object";
  EXPECT_TRUE(Calls().empty());
  Run("ZorvikGL_Window_SetKeyInterface", {window, ObjectAddress(KEY)});
  const struct {
    uint64_t answer;
    bool handled;
  } cases[] = {{0x100000000ull, true}, {0, false}, {1, true}, {~uint64_t{0}, true}};
  for (const auto& c : cases) {
    g_answers[Tag(KEY, 0)] = c.answer;
    EXPECT_EQ(keys->OnKeyDown(object, 65, 0, 0x100000), c.handled) << c.answer;
  }
  EXPECT_TRUE(HasCall(Tag(KEY, 0), 3, 0x100000)) << "the key data passed through";
  EXPECT_EQ(Run("ZorvikGL_Window_SetKeyInterface", {window, 0}), ObjectAddress(KEY));
  EXPECT_EQ(Run("ZorvikGL_Window_SetKeyInterface", {window, 0}), 0u);
}

// Composition: the form goes to the script as a copy and comes back from
// it; a composition step's text reaches the script through its record.
TEST_F(ScriptWindowTest, CompositionRecordsGoThroughScriptMemory) {
  const uint64_t window = NewWindowObject();
  auto* object = ObjectAt<WindowObject>(window);
  ZorvikGL::ZGLCharInputInterface* input = object;
  ZorvikGL::ZGLCompositionForm form{};
  form.flags = ZorvikGL::ZGL_COMPOSITION_POSITION;
  form.x = 5;
  form.y = 6;
  form.font.size = 24;
  EXPECT_FALSE(input->OnStartComposition(object, &form)) << "no script object";
  EXPECT_EQ(form.flags, ZorvikGL::ZGL_COMPOSITION_POSITION);
  Run("ZorvikGL_Window_SetCharInputInterface", {window, ObjectAddress(CHAR_INPUT)});
  EXPECT_TRUE(input->OnStartComposition(object, &form));
  EXPECT_EQ(form.flags, ZorvikGL::ZGL_COMPOSITION_RECT);
  EXPECT_EQ(form.rect[0], 77);
  EXPECT_EQ(form.x, 5) << "what the script left stays";
  EXPECT_EQ(form.font.size, 24);
  EXPECT_EQ(form.font.face, nullptr);
  const ZorvikGL::ZGLCompositionRecord step{1, u"かな漢字", 4};
  g_answers[Tag(CHAR_INPUT, 3)] = 1;
  EXPECT_TRUE(input->OnComposition(object, &step));
  bool seen = false;
  for (const Recorded& call : Calls()) {
    seen = seen || (call.tag == Tag(CHAR_INPUT, 3) && call.text == u"かな漢字");
  }
  EXPECT_TRUE(seen);
}

// Records the window fills are required: 0 or a record that runs past its
// block raises the call's pointer text and leaves acc; optional ones go as
// none; "this" must be a window (the interface calls: a window object).
TEST_F(ScriptWindowTest, RequiredRecordsAndThisPointersRaiseTheirTexts) {
  const uint64_t window = NewWindowObject();
  const uint64_t other = Register(new QYSZorvik2::BufferObject);
  const uint64_t short4 = BlockAtEnd(4);
  const uint64_t vector = Block(16);
  const struct {
    Native native;
    std::vector<uint64_t> slots;
    const char16_t* text;
  } cases[] = {
      {qys_nakedcall_ZorvikGL_Window_GetDisplaySize, {window, 0}, u"invalid pointer for sizeDisplay at Window::GetDisplaySize"},
      {qys_nakedcall_ZorvikGL_Window_GetDisplaySize, {window, short4}, u"invalid pointer for sizeDisplay at Window::GetDisplaySize"},
      {qys_nakedcall_ZorvikGL_Window_GetNormalWindowPosition, {window, 0, vector}, u"invalid pointer for ptWindow at Window::GetNormalWindowPosition"},
      {qys_nakedcall_ZorvikGL_Window_GetInternalDisplayPosition, {window, vector, 0}, u"invalid pointer for rctDisplay at Window::GetInternalDisplayPosition"},
      {qys_nakedcall_ZorvikGL_Window_GetInternalDisplayPosition, {window, short4, vector}, u"invalid pointer for rctRender at Window::GetInternalDisplayPosition"},
      {qys_nakedcall_ZorvikGL_Window_GetCursorPosition, {window, 0, 0}, u"invalid pointer for ptCursor at Window::GetCursorPosition"},
      {qys_nakedcall_ZorvikGL_Window_ScreenPositionFromClient, {window, short4}, u"invalid pointer for vClient at Window::ScreenPositionFromClient"},
      {qys_nakedcall_ZorvikGL_Window_ClientPositionFromScreen, {window, 0}, u"invalid pointer for vScreen at Window::ClientPositionFromScreen"},
      {qys_nakedcall_ZorvikGL_Window_CreateDisplay, {0}, u"invalid this pointer at Window::CreateDisplay"},
      {qys_nakedcall_ZorvikGL_Window_IsWindowActive, {other}, u"invalid this pointer at Window::IsWindowActive"},
      {qys_nakedcall_ZorvikGL_Window_PostUIThread, {other, 0}, u"invalid this pointer at Window::PostUIThread"},
      {qys_nakedcall_ZorvikGL_Window_SetKeyInterface, {other, 0}, u"invalid this pointer at Window::SetKeyInterface"},
  };
  for (const auto& c : cases) {
    m_callSlots.assign(c.slots.begin(), c.slots.end());
    const char16_t* error = InvokeSlots(c.native);
    EXPECT_EQ(Utf8(error), Utf8(c.text));
    EXPECT_EQ(Acc(), kUntouched) << Utf8(c.text);
  }
  // A valid point with a size that does not translate: no error.
  m_callSlots = {window, vector, short4};
  EXPECT_EQ(InvokeSlots(qys_nakedcall_ZorvikGL_Window_GetNormalWindowPosition), nullptr);
  // The conversions answer the address they were given.
  m_callSlots = {window, vector};
  EXPECT_EQ(InvokeSlots(qys_nakedcall_ZorvikGL_Window_ScreenPositionFromClient), nullptr);
  EXPECT_EQ(Acc(), vector);
  m_callSlots = {window};
  EXPECT_EQ(InvokeSlots(qys_nakedcall_ZorvikGL_Window_IsWindowActive), nullptr);
  EXPECT_EQ(Acc(), 0u) << "no window";
}

std::vector<int> ProcedureTags() {
  std::vector<int> tags;
  for (const Recorded& call : Calls()) {
    if (call.tag / 8 == PROCEDURE || call.tag / 8 == FAILING_PROCEDURE) {
      tags.push_back(call.tag);
    }
  }
  return tags;
}

TEST_F(ScriptWindowTest, PostedProceduresRunTheirHooksInOrder) {
  const uint64_t window = NewWindowObject();
  EXPECT_EQ(Run("ZorvikGL_Window_PostUIThread", {window, ObjectAddress(PROCEDURE)}), 1u)
      << "no window, not active";
  EXPECT_TRUE(ProcedureTags().empty());
  OpenWindow(window);
  EXPECT_EQ(Run("ZorvikGL_Window_PostUIThread", {window, ObjectAddress(PROCEDURE)}), 0u);
  EXPECT_TRUE(WaitUntil([&] { return ProcedureTags().size() == 3; }));
  EXPECT_EQ(ProcedureTags(), (std::vector<int>{Tag(PROCEDURE, 1), Tag(PROCEDURE, 0), Tag(PROCEDURE, 2)}));
  // Run fails: reported, and the end hook still runs.
  EXPECT_EQ(Run("ZorvikGL_Window_PostUIThread", {window, ObjectAddress(FAILING_PROCEDURE)}), 0u);
  EXPECT_TRUE(WaitUntil([&] { return ProcedureTags().size() == 5; }));
  EXPECT_EQ(ProcedureTags().back(), Tag(FAILING_PROCEDURE, 2));
  EXPECT_FALSE(raised.texts.empty());
  // Posted to a window that closes first: the hooks still run, nobody waits.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Run("ZorvikGL_Window_PostUIThread", {window, ObjectAddress(PROCEDURE)}), 0u);
  }
  EXPECT_EQ(Run("ZorvikGL_Window_CloseWindow", {window}), 0u);
  EXPECT_TRUE(WaitUntil([&] { return ProcedureTags().size() == 5 + 15; }));
}

// The recorded window comes back after a load: same size and layout; the
// key object hears keys at once, the mouse object only once attached again.
TEST_F(ScriptWindowTest, ALoadedMachineMakesTheRecordedWindowAgain) {
  const uint64_t window = NewWindowObject();
  OpenWindow(window);
  ASSERT_EQ(Run("ZorvikGL_Window_SetWindowLayout", {window, 0, 0, 0}), 0u);
  SSystem::SSmartBuffer state;
  {
    QYSZorvik2::ThreadObject* thread = machine->LockMainThread();
    ASSERT_EQ(machine->PrepareSave(machine.get(), thread), 0);
    ASSERT_EQ(machine->SaveObjectState(&state, machine.get(), thread), 0);
    machine->UnlockMainThread(thread);
  }
  state.Seek(0, SSystem::SFileInterface::SeekBegin);
  {
    QYSZorvik2::ThreadObject* thread = machine->LockMainThread();
    ASSERT_EQ(machine->LoadObjectState(&state, machine.get(), thread), 0);
    ASSERT_EQ(machine->ResolveAfterLoad(machine.get(), thread), 0);
    ASSERT_EQ(machine->NotifyAfterLoad(machine.get(), thread), 0);
    machine->UnlockMainThread(thread);
  }
  auto* loaded = ObjectAt<WindowObject>(window);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCreationRecord().mode, WindowObject::MODE_WINDOW);
  ASSERT_NE(loaded->GetWindowHandle(), nullptr);
  int32_t size[2] = {0, 0};
  EXPECT_EQ(loaded->GetDisplaySize(size), 0);
  EXPECT_EQ(size[0], 300);
  EXPECT_EQ(size[1], 200);
  ShowAndFocus(window);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
  }
  m_display.Key(XK_b, true);
  m_display.Key(XK_b, false);
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(KEY, 1), 2, 66); })) << "keys at once";
  m_display.MovePointer(m_originX + 20, m_originY + 20);
  m_display.MovePointer(m_originX + 25, m_originY + 22);
  m_display.Key(XK_c, true);
  m_display.Key(XK_c, false);
  ASSERT_TRUE(WaitUntil([&] { return HasCall(Tag(KEY, 1), 2, 67); }));
  EXPECT_FALSE(HasCall(Tag(MOUSE, 0))) << "no mouse object until attached again";
  EXPECT_EQ(Run("ZorvikGL_Window_SetMouseInterface", {window, ObjectAddress(MOUSE)}), ObjectAddress(MOUSE))
      << "the saved address";
  m_display.MovePointer(m_originX + 31, m_originY + 33);
  EXPECT_TRUE(WaitUntil([&] { return HasCall(Tag(MOUSE, 0), 2, 31); }));
  EXPECT_EQ(Run("ZorvikGL_Window_CloseWindow", {window}), 0u);
}

// ActivateWindow finds a window by WM_CLASS (none named: the engine's own)
// and caption, and the window manager makes it the active window.
TEST_F(ScriptWindowTest, ActivateWindowFindsWindowsByClassAndCaption) {
  const uint64_t window = NewWindowObject();
  OpenWindow(window);
  auto* object = ObjectAt<WindowObject>(window);
  m_display.CreateFocusedWindow();
  ASSERT_TRUE(WaitUntil([&] { return !object->IsWindowActive(); }));
  QYSZorvik2::ThreadObject* thread = machine->AcquireThread();
  auto activate = [&](const char16_t* caption, const char16_t* className) {
    Invoke(qys_nakedcall_SSystem_ActivateWindow,
           {caption != nullptr ? ScriptText(caption) : 0, className != nullptr ? ScriptText(className) : 0}, thread);
    return Acc(thread);
  };
  const struct {
    const char16_t* caption;
    const char16_t* className;
    uint64_t result;
  } cases[] = {{u"no such window", nullptr, 1},
               {u"script window", u"SomeOtherClass", 1},
               {u"script window", nullptr, 0},
               {nullptr, u"KeltoZKT4_ZGLGenericWindow", 0},
               {u"script window", u"", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(activate(c.caption, c.className), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(WaitUntil([&] {
        const std::vector<uint64_t> active = m_display.Property32(m_display.Root(), "_NET_ACTIVE_WINDOW");
        return !active.empty() && active[0] == m_xid && object->IsWindowActive();
      }));
      m_display.CreateFocusedWindow();
      ASSERT_TRUE(WaitUntil([&] { return !object->IsWindowActive(); }));
    }
  }
  machine->ReleaseThread(thread);
  EXPECT_EQ(Run("ZorvikGL_Window_CloseWindow", {window}), 0u);
}

// Saved window records are outside input: every cut fails the load, and a
// name longer than the cap is refused before anything is allocated.
TEST_F(ScriptWindowTest, CutAndForgedRecordsFailTheLoad) {
  WindowObject source;
  source.SetStereoDisplayMode(u"AnaglyphView", 0x500000003ull);
  source.SetWindowLayout(2, 5, 6);
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(source.SaveObject(&saved, machine.get(), nullptr), 0);
  const uint64_t length = saved.GetLength();
  EXPECT_EQ(length, 64u + 4 + 4 + 2 * 12 + 8 + 28 + 64);
  std::vector<uint8_t> bytes(length);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(saved.Read(bytes.data(), static_cast<unsigned>(length)), length);
  auto load = [&](const std::vector<uint8_t>& data) {
    SSystem::SSmartBuffer file;
    file.Write(data.data(), static_cast<unsigned>(data.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    WindowObject loaded;
    return loaded.LoadObject(&file, machine.get(), nullptr);
  };
  EXPECT_EQ(load(bytes), 0);
  for (uint64_t cut = 0; cut < length; ++cut) {
    EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))), 1) << cut;
  }
  auto forged = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> copy = bytes;
    std::memcpy(copy.data() + at, &value, 4);
    return load(copy);
  };
  EXPECT_EQ(forged(0, 7), 1) << "an unknown mode";
  EXPECT_EQ(forged(64, 0x7FFFFFFF), 1) << "a name past the cap";
  EXPECT_EQ(forged(68, 1000), 1) << "a stereo name longer than the record";
}

}  // namespace
