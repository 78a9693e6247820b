// Script exceptions: faults that continue at the handler of the record at
// xp, the host's pushes onto the script stack, and the report of exceptions
// that no handler took (trace, call trace, dumps and message box).
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_ui.h"
#include "qys_machine_fixture.h"
#include "support/trace_capture.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::StandardVM;
using QYSZorvik2::ThreadObject;
using ZorvikTest::At;
using ZorvikTest::MachineTest;
using ZorvikTest::ScriptProgram;

// Gives std::string so that expectations compare and print the characters; comparing const
// char16_t* directly would compare addresses.
std::string Utf8(const char16_t* text) {
  return SSystem::SString(text).GetMultiByte();
}

// The boxes shown while it lives.
class ReportBoxes : public ZPlatform::UserInterfaceSink {
 public:
  // Puts itself in place of the current sink and keeps that one for the destructor, so nested
  // instances have to end in reverse order, as locals do.
  ReportBoxes() { m_previous = ZPlatform::SetUserInterfaceSink(this); }
  ~ReportBoxes() override { ZPlatform::SetUserInterfaceSink(m_previous); }
  // Records the box and answers OK at once, so a report never waits for a person. The lock covers
  // only the appends; the tests read the vectors without it, after the call that reports has
  // returned.
  int MessageBox(const char* text, const char* caption, int kind, void*) override {
    std::lock_guard<std::mutex> guard(m_lock);
    texts.push_back(text);
    captions.push_back(caption);
    kinds.push_back(kind);
    return ZPlatform::kAnswerOK;
  }
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::vector<int> kinds;

 private:
  std::mutex m_lock;
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

// Takes each report by returning true and keeps its text. The machine holds a plain pointer to it,
// so exception_handler must be cleared before the instance goes out of scope.
class HandledReports : public QYSZorvik2::ExceptionHandler {
 public:
  bool OnException(StandardVM*, Context*, const char16_t* message) override {
    messages.push_back(Utf8(message));
    return true;
  }
  std::vector<std::string> messages;
};

// Divides by zero; with protect, under a handler record at globals 0x40
// whose handler returns the exception object's address.
struct DivisionProgram {
  ScriptProgram p;
  ScriptProgram::Label divide;
  ScriptProgram::Label handler;

  explicit DivisionProgram(bool protect) {
    p.writer.globals.assign(0x80, 0);
    // The handler comes first because the record in divide needs its label. It returns the second
    // exception register, which holds the message address, as the result of the call.
    handler = p.Function(u"handler");
    p.code.Move(REG_ACC, REG_EXCEPTION_CODE + 1);
    p.code.Ret();
    divide = p.Function(u"divide");
    if (protect) {
      p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
      p.MoveFunctionAddress(1, handler);
      // The handler's address is the first 8 bytes of the record, and xp points at the record
      // itself.
      p.code.Store(TYPE_64, At(REG_XP), 1);
    } else {
      // A zero xp means that there is no record, so the fault goes to the host's report.
      p.code.MoveImmediate(REG_XP, 0);
    }
    p.code.MoveImmediate(2, 0);
    p.code.MoveImmediate(3, 7);
    // Computes r3 = r3 / r2, that is 7 / 0. The 1 loaded next would be the result if the run went
    // on past the fault, which tells that case from 0 and from a message address.
    p.code.Op2(OP_DIV, 3, 2);
    p.code.MoveImmediate(REG_ACC, 1);
    p.code.Ret();
  }
};

class ScriptException : public MachineTest {};

TEST_F(ScriptException, DivisionByZeroContinuesAtTheHandler) {
  DivisionProgram program(true);
  auto* module = Attach(program.p);
  ASSERT_NE(module, nullptr);
  const uint64_t message = machine->CallFunction(FunctionAddress(module, program.p, program.divide),
                                                 nullptr, 0);
  ThreadObject* thread = machine->main_thread;
  EXPECT_EQ(thread->regs[REG_EXCEPTION_CODE], kMessageExceptionCode);
  EXPECT_EQ(thread->regs[REG_EXCEPTION_CODE + 1], message);
  EXPECT_EQ(thread->regs[REG_EXCEPTION_CODE + 2], 0u);
  EXPECT_EQ(thread->regs[REG_EXCEPTION_CODE + 3], 0u);
  // The upper 32 bits of an address are the object's id and the lower 32 the offset. The top byte
  // is 7 for message objects, whose ids look like 07000000.
  EXPECT_EQ(message >> 56, 7u);
  SSystem::SString text;
  ASSERT_TRUE(machine->ReadScriptText(message, text));
  EXPECT_EQ(Utf8(text), Utf8(kTextZeroDivision));
  auto* object = vkl_cast<QYSZorvik2::BufferObject>(machine->GetObject(message >> 32));
  ASSERT_NE(object, nullptr);
  // The length is in bytes and includes the terminator: a text of 10 units would take (10 + 1) * 2
  // = 22.
  EXPECT_EQ(object->length, (std::u16string(kTextZeroDivision).size() + 1) * 2);
  EXPECT_EQ(thread->regs[3], 7u) << "the faulting instruction changed nothing";
}

TEST_F(ScriptException, WithoutAHandlerTheCallReportsAndGivesZero) {
  DivisionProgram program(false);
  auto* module = Attach(program.p);
  ASSERT_NE(module, nullptr);
  ZorvikTest::TraceCapture trace;
  ReportBoxes boxes;
  const uint64_t address = FunctionAddress(module, program.p, program.divide);
  const uint64_t sp = machine->main_thread->regs[REG_SP];
  EXPECT_EQ(machine->CallFunction(address, nullptr, 0), 0u);
  EXPECT_EQ(machine->main_thread->regs[REG_SP], sp) << "a failed call leaves sp as it was";
  const std::string all = trace.All();
  // The report starts with the heading, then the exception text and a blank line.
  EXPECT_NE(all.find("unhandle exception error\n" + Utf8(kTextZeroDivision) + "\n\n"),
            std::string::npos);
  // Only the id half of the address is checked, since the offset depends on how the code was laid
  // out.
  EXPECT_NE(all.find("ip=01000000:"), std::string::npos);
  EXPECT_NE(all.find("r0=00000000:"), std::string::npos);
  // r255 is the last register, so finding it followed by a line end shows that the dump ran
  // through to the end.
  EXPECT_NE(all.find("r252=00000000:00000000 r253=00000000:00000000 r254=00000000:00000000 "
                     "r255=00000000:00000000\n"),
            std::string::npos);
  EXPECT_NE(all.find("\ncall trace;\n"), std::string::npos);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.captions[0], "KeltoZKT4 - Zorvik2VM");
  // With a start position of 0, rfind can match only at the beginning, which makes this a test for
  // the prefix.
  EXPECT_EQ(boxes.texts[0].rfind("例外エラーが発生しました (01000000:", 0), 0u);
  EXPECT_NE(boxes.texts[0].find(")\n" + Utf8(kTextZeroDivision) + "\n\ncall trace;\n"),
            std::string::npos);
  EXPECT_EQ(machine->main_thread->LoadRunState(), STATE_ENDED);
  // The main thread serves the next call as before.
  EXPECT_EQ(machine->CallFunction(address, nullptr, 0), 0u);
  EXPECT_EQ(machine->main_thread->regs[REG_SP], sp);
}

// A handler whose address names no code would take its own exception for
// ever without running an instruction: the run ends as one without handler.
TEST_F(ScriptException, AHandlerThatCannotStartEndsTheRun) {
  // The first address has the code segment's id but an offset far past this short program; the
  // second points into globals, which hold data.
  for (uint64_t handler : {uint64_t{ScriptProgram::kCode} << 32 | 0xFFFFF,
                           uint64_t{ScriptProgram::kGlobals} << 32}) {
    ScriptProgram p;
    p.writer.globals.assign(0x80, 0);
    const auto divide = p.Function(u"divide");
    p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
    // r3 is free here: the address goes into r1 as a plain immediate, not through a function
    // label, because no function lies there.
    p.code.MoveImmediate(1, handler);
    p.code.Store(TYPE_64, At(REG_XP), 1);
    p.code.MoveImmediate(2, 0);
    p.code.Op2(OP_DIV, 3, 2);
    p.code.Ret();
    auto* module = Attach(p);
    ASSERT_NE(module, nullptr);
    ZorvikTest::TraceCapture trace;
    ReportBoxes boxes;
    EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, divide), nullptr, 0), 0u);
    // The text is that of the failed jump to the handler, not the division by zero that led to it.
    EXPECT_TRUE(trace.Contains("unhandle exception error\n" +
                               Utf8(kTextInvalidInstructionPointer)));
    EXPECT_EQ(boxes.texts.size(), 1u);
  }
}

TEST_F(ScriptException, AHandlerThatTakesTheReportSuppressesIt) {
  DivisionProgram program(false);
  auto* module = Attach(program.p);
  ASSERT_NE(module, nullptr);
  HandledReports handler;
  machine->exception_handler = &handler;
  ZorvikTest::TraceCapture trace;
  ReportBoxes boxes;
  // Taking the report does not resume the script: the result is still 0, not the 1 after the
  // division.
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, program.p, program.divide), nullptr, 0),
            0u);
  EXPECT_EQ(handler.messages, (std::vector<std::string>{Utf8(kTextZeroDivision)}));
  EXPECT_FALSE(trace.Contains("unhandle exception error"));
  EXPECT_TRUE(boxes.texts.empty());
  // The machine belongs to the fixture and outlives this local handler, so the pointer must not
  // stay behind.
  machine->exception_handler = nullptr;
}

TEST_F(ScriptException, HandlerRunStateStaysWhenTheHandlerTakesIt) {
  HandledReports handler;
  machine->exception_handler = &handler;
  ThreadObject* thread = machine->persistent_thread;
  // Sets a state other than ended by hand, without running a script, so that a change made by
  // ReportException would show.
  __atomic_store_n(&thread->stateRunning, STATE_WAITING_FRAMES, __ATOMIC_SEQ_CST);
  machine->ReportException(thread, u"taken");
  EXPECT_EQ(thread->LoadRunState(), STATE_WAITING_FRAMES);
  machine->exception_handler = nullptr;
  ReportBoxes boxes;
  machine->ReportException(thread, u"shown");
  EXPECT_EQ(thread->LoadRunState(), STATE_ENDED);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// rec(n) calls rec(n - 1) down to 0, which divides by zero without handler.
TEST_F(ScriptException, DeepCallTracesShowEightFramesInTheBoxAndAllInTheTrace) {
  ScriptProgram p;
  const auto rec = p.Function(u"rec");
  const auto fault = p.code.NewLabel();
  p.code.Push(REG_BP);
  p.code.Move(REG_BP, REG_SP);
  // After the push of bp, the saved bp is at bp + 0, the return address at bp + 8 and the first
  // argument, n, at bp + 16.
  p.code.LoadFrame(TYPE_64, 1, 16);
  p.code.MoveImmediate(2, 0);
  // The comparison overwrites its first operand, so it works on a copy and r1 still holds n for
  // the subtraction.
  p.code.Move(3, 1);
  p.code.Op2(OP_CMP_EQ, 3, 2);
  p.code.CJump(3, fault);
  p.code.AddImmediate(4, 1, -1);
  p.code.Push(4);
  p.code.Call(rec);
  // The caller removes the argument it pushed, one slot of 8 bytes.
  p.code.AddSP(8);
  p.code.Pop(REG_BP);
  p.code.Ret();
  p.code.Bind(fault);
  p.code.MoveImmediate(REG_XP, 0);
  p.code.Op2(OP_DIV, 1, 2);
  p.code.Pop(REG_BP);
  p.code.Ret();
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  ZorvikTest::TraceCapture trace;
  ReportBoxes boxes;
  const uint64_t n = 12;
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, rec), &n, 1), 0u);
  int traced = 0;
  for (const std::string& line : trace.Texts()) {
    // Adds 1 for a line that begins with a frame of rec and 0 for the others.
    traced += line.rfind("rec( ", 0) == 0;
  }
  EXPECT_EQ(traced, 13) << "rec(0) to rec(12)";
  EXPECT_TRUE(trace.Contains("rec( 0 ) at 01000000:"));
  EXPECT_TRUE(trace.Contains("rec( 11 ) at 01000000:"));
  // The host passed 12 to this frame, yet its argument list is expected to be empty.
  EXPECT_TRUE(trace.Contains("rec(  ) at 01000000:")) << "the outermost frame returns to the host";
  ASSERT_EQ(boxes.texts.size(), 1u);
  const std::string& box = boxes.texts[0];
  size_t lines = 0;
  for (size_t at = box.find("rec( "); at != std::string::npos; at = box.find("rec( ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 8u);
  // The box keeps the innermost frames: rec(0) to rec(7) make eight, and the dots stand for the
  // rest.
  EXPECT_NE(box.find("rec( 7 ) at 01000000:"), std::string::npos);
  EXPECT_NE(box.find("..."), std::string::npos);
}

TEST_F(ScriptException, ArgumentsAndTheTpObjectAreShown) {
  ScriptProgram p;
  const auto fault = p.Function(u"fault");
  p.code.Push(REG_BP);
  p.code.Move(REG_BP, REG_SP);
  p.code.MoveImmediate(REG_XP, 0);
  p.code.MoveImmediate(2, 0);
  p.code.Op2(OP_DIV, 1, 2);
  p.code.Pop(REG_BP);
  p.code.Ret();
  const auto caller = p.Function(u"caller");
  p.code.Push(REG_BP);
  p.code.Move(REG_BP, REG_SP);
  double real = 2.5;
  uint64_t realBits;
  // Copies the bit pattern, since a script slot is a plain 64-bit value: 2.5 becomes
  // 0x4004000000000000.
  std::memcpy(&realBits, &real, 8);
  // Each value calls for another notation: a fraction, a negative number, a two-part address, and
  // the two sides of a limit, where 1000000 is still decimal and 1000001 turns into 0xF4241.
  const uint64_t values[] = {realBits, 0xFFFFFFFF80000000ull, 0x12345678ABCDEF01ull, 1000001,
                             1000000};
  // The last value pushed is the first argument, so the trace lists them in reverse, from 1000000
  // to 2.5.
  for (uint64_t value : values) {
    p.code.MoveImmediate(1, value);
    p.code.Push(1);
  }
  p.code.Call(fault);
  p.code.AddSP(8 * 5);
  p.code.Pop(REG_BP);
  p.code.Ret();
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  // 2000 bytes is 0x7D0, the end of the range in the expected object line; the four letters
  // written next appear there as 41 42 43 44.
  const uint64_t buffer = machine->Allocate(2000, 0);
  std::memcpy(machine->TranslateAddress(buffer, 4), "ABCD", 4);
  machine->main_thread->regs[REG_TP] = buffer;
  ZorvikTest::TraceCapture trace;
  ReportBoxes boxes;
  // The call sets tp only through the thread; here it keeps the test's.
  QYSZorvik2::ThreadObject* thread = machine->main_thread;
  // The thread's own CallFunction returns an error text, or null on success, where the machine's
  // returns the script's result. Not null therefore means that the fault came through.
  ASSERT_NE(thread->CallFunction(FunctionAddress(module, p, caller), nullptr, 0), nullptr);
  EXPECT_TRUE(trace.Contains(
      "fault( 1000000, 0xF4241, 0x12345678:ABCDEF01, -0x80000000, 2.5 ) at 01000000:"));
  EXPECT_TRUE(trace.Contains("caller(  ) at 01000000:"));
  const std::string tp = "tp=07000000:00000000\nObject #07000000 : SSystem::Buffer; "
                         "00000000-000007D0\ntp+00 : 41 42 43 44";
  EXPECT_TRUE(trace.Contains(tp));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find(tp), std::string::npos);
}

TEST_F(ScriptException, AnIpOutsideEveryModuleStillTracesTheRegisters) {
  ZorvikTest::TraceCapture trace;
  ReportBoxes boxes;
  // A data buffer has a valid address but no code, so the call faults before its first
  // instruction.
  const uint64_t data = machine->Allocate(2000, 0);
  EXPECT_EQ(machine->CallFunction(data, nullptr, 0), 0u);
  EXPECT_TRUE(trace.Contains("unhandle exception error\n"));
  EXPECT_TRUE(trace.Contains(Utf8(kTextInvalidInstructionPointer)));
  // The stack is 16 MiB, 0x1000000 bytes, and the return marker takes one slot of 8, which leaves
  // sp at 0x00FFFFF8.
  EXPECT_TRUE(trace.Contains("r8=09000001:00FFFFF8 ")) << "sp with the return marker";
  EXPECT_TRUE(trace.Contains("call trace;"));
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(ScriptException, NativeErrorsAreThrownWithTheirText) {
  ScriptProgram p;
  p.writer.globals.assign(0x80, 0);
  const auto handler = p.Function(u"handler");
  p.code.Move(REG_ACC, REG_EXCEPTION_CODE + 1);
  p.code.Ret();
  const auto call = p.Function(u"call");
  p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
  p.MoveFunctionAddress(1, handler);
  p.code.Store(TYPE_64, At(REG_XP), 1);
  // No native function has this name, and the error travels to the record's handler just as a
  // fault of an instruction does.
  p.CallNative(u"Nowhere::Native");
  p.code.Ret();
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  const uint64_t message = machine->CallFunction(FunctionAddress(module, p, call), nullptr, 0);
  SSystem::SString text;
  ASSERT_TRUE(machine->ReadScriptText(message, text));
  EXPECT_EQ(Utf8(text), "system call empty vector (Nowhere::Native)");
}

// ---- the host's pushes ----

TEST_F(ScriptException, PushesUseWholeSlots) {
  ThreadObject* thread = machine->persistent_thread;
  const uint64_t sp = thread->regs[REG_SP];
  // Starts at a value that no push gives, so the first check proves that slots was written.
  int slots = -1;
  // A length of -1 takes the text up to its terminator: four units of 2 bytes fill exactly one
  // slot of 8.
  EXPECT_EQ(thread->PushString(slots, u"abc", -1), nullptr);
  EXPECT_EQ(slots, 1);
  EXPECT_EQ(static_cast<uint32_t>(sp - thread->regs[REG_SP]), 8u);
  const auto* pushed = static_cast<const char16_t*>(
      machine->TranslateAddress(thread->regs[REG_SP], 8));
  ASSERT_NE(pushed, nullptr);
  // The explicit count of 4 brings the terminator into the comparison.
  EXPECT_EQ(std::u16string(pushed, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(thread->PushString(slots, u"", -1), nullptr);
  EXPECT_EQ(slots, 1);
  // A null text still takes a slot, just as the empty one does.
  EXPECT_EQ(thread->PushString(slots, nullptr, -1), nullptr);
  EXPECT_EQ(slots, 1);
  // All six units with a terminator would be 14 bytes and need two slots, so a result of 1 shows
  // that the length was respected.
  EXPECT_EQ(thread->PushString(slots, u"abcdef", 3), nullptr) << "three units and a terminator";
  EXPECT_EQ(slots, 1);
  const uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(thread->PushBytes(slots, nine, 9), nullptr);
  EXPECT_EQ(slots, 2);
  const auto* bytes =
      static_cast<const uint8_t*>(machine->TranslateAddress(thread->regs[REG_SP], 16));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, nine, 9), 0);
  // Nine bytes round up to 16, and the seven bytes of padding must be zero rather than leftovers
  // of the stack.
  for (int i = 9; i < 16; ++i) {
    EXPECT_EQ(bytes[i], 0) << i;
  }
  // The pushes took 1 + 1 + 1 + 1 + 2 = 6 slots, or 48 bytes, and releasing them brings sp back to
  // its start.
  EXPECT_EQ(thread->ReleaseStack(6), 48u);
  EXPECT_EQ(thread->regs[REG_SP], sp);
}

TEST_F(ScriptException, AllocateStackReportsOverflow) {
  ThreadObject* thread = machine->persistent_thread;
  // A marker that is neither null nor a real address tells an untouched pointer from one set to
  // null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(thread->AllocateStack(out, 0), nullptr);
  EXPECT_EQ(out, reinterpret_cast<void*>(1)) << "nothing asked, nothing changed";
  // The count is in slots: 0x200001 * 8 is one slot more than the 16 MiB stack, and the failure
  // also clears out.
  EXPECT_EQ(Utf8(thread->AllocateStack(out, 0x200001)), Utf8(kTextStackAllocation));
  EXPECT_EQ(out, nullptr);
  const uint64_t sp = thread->regs[REG_SP];
  // This fits only while the stack is empty, so the failed request before it must not have moved
  // sp.
  EXPECT_EQ(thread->AllocateStack(out, 0x200000), nullptr) << "the whole 16 MiB";
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(thread->length, ThreadObject::STACK_END);
  EXPECT_EQ(Utf8(thread->AllocateStack(out, 1)), Utf8(kTextStackAllocation));
  thread->regs[REG_SP] = sp;
}

TEST_F(ScriptException, ThrowMessageExceptionWithoutARecordReturnsTheText) {
  ThreadObject* thread = machine->persistent_thread;
  thread->regs[REG_XP] = 0;
  const uint64_t ip = thread->ip;
  const char16_t* text = u"kept";
  // Compares the pointers, so the caller must get back the very text it passed and not a copy.
  EXPECT_EQ(thread->ThrowMessageException(text), text);
  EXPECT_EQ(thread->ip, ip);
  EXPECT_EQ(machine->heap7.count, 0u) << "no message object without a handler";
}

TEST_F(ScriptException, VirtualCallOnAddressZeroIsTracedAndRunsNothing) {
  ThreadObject* thread = machine->persistent_thread;
  ZorvikTest::TraceCapture trace;
  // A marker value: it would change if any function ran and left a result.
  thread->regs[REG_ACC] = 55;
  // The null return means no error, so the trace line is the only sign that the call was dropped.
  EXPECT_EQ(thread->CallVirtualFunction(0, 0, 3, nullptr, 0), nullptr);
  EXPECT_TRUE(trace.Contains("invalid object 00000000:00000000 to call virtual #3\n"));
  EXPECT_EQ(thread->regs[REG_ACC], 55u);
}

}  // namespace
