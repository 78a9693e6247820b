// Script threads: threads of their own and frame threads driven through the
// "SSystem::Thread" natives by scripts, local storage, stack growth,
// exceptions thrown into another thread, deletions that would take a
// running thread's stack, and memory that a native of another thread still
// uses when it is freed.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_reference_object.h"
#include "common/script_vm/qys_retirement.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "qys_machine_fixture.h"
#include "support/qys_test_machine.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::StandardVM;
using QYSZorvik2::ThreadObject;
using ZorvikTest::At;
using ZorvikTest::MachineTest;
using ZorvikTest::ScriptProgram;
using ZorvikTest::WaitUntil;

std::mutex g_threadRecordLock;
std::vector<uint64_t> g_threadRecords;

std::vector<uint64_t> ThreadRecords() {
  std::lock_guard<std::mutex> guard(g_threadRecordLock);
  return g_threadRecords;
}

// What the slow copy native and the test thread tell each other.
std::atomic<int> g_copyStage{0};
enum : int { kCopyIdle = 0, kCopyTranslated = 1, kCopyMayGoOn = 2 };

}  // namespace

extern "C" {

ZORVIK_API const char16_t* qys_nakedcall_ThreadTest_Record(Context* context, uint64_t* arguments) {
  if (context->countArgumentSlots < 1) {
    return u"ThreadTest::Record without argument";
  }
  std::lock_guard<std::mutex> guard(g_threadRecordLock);
  g_threadRecords.push_back(arguments[0]);
  return nullptr;
}

// Waits for the count of frames given, as a frame wait of the script would.
ZORVIK_API const char16_t* qys_nakedcall_ThreadTest_SleepFrames(Context* context,
                                                               uint64_t* arguments) {
  context->countFrameWait = static_cast<int64_t>(arguments[0]);
  context->SetRunState(STATE_WAITING_FRAMES);
  return nullptr;
}

// (target, source, bytes): translates both blocks, then waits until the
// test lets it go on before it copies, as a native that copies a large
// block is still copying when another thread frees it.
ZORVIK_API const char16_t* qys_nakedcall_ThreadTest_SlowCopy(Context* context,
                                                            uint64_t* arguments) {
  const uint32_t bytes = static_cast<uint32_t>(arguments[2]);
  void* target = context->pVM->TranslateAddress(arguments[0], bytes);
  const void* source = context->pVM->TranslateAddress(arguments[1], bytes);
  if (target == nullptr || source == nullptr) {
    return u"ThreadTest::SlowCopy: untranslatable";
  }
  g_copyStage = kCopyTranslated;
  ZorvikTest::WaitUntil([] { return g_copyStage.load() == kCopyMayGoOn; });
  std::memmove(target, source, bytes);
  return nullptr;
}

}  // extern "C"

namespace {

// A script object at globals 0 whose table (globals 0x20) holds "body",
// "prepare" and "finish", each recording its number; the table is filled by
// an init function. Forwarders call the natives with the host's arguments.
class ThreadProgram {
 public:
  ThreadProgram() { p.writer.globals.assign(0x100, 0); }

  // A function that calls the native with its argc arguments (acc = 77
  // before the call).
  ScriptProgram::Label Forwarder(const std::u16string& name, const std::u16string& native,
                                 int argc) {
    const auto label = p.Function(name);
    p.code.Push(REG_BP);
    p.code.Move(REG_BP, REG_SP);
    for (int i = argc - 1; i >= 0; --i) {
      p.code.LoadFrame(TYPE_64, 1, 16 + 8 * i);
      p.code.Push(1);
    }
    p.code.MoveImmediate(REG_ACC, 77);
    p.CallNative(native);
    p.code.AddSP(8 * argc);
    p.code.Pop(REG_BP);
    p.code.Ret();
    return label;
  }

  void Record(uint64_t value) {
    p.code.MoveImmediate(1, value);
    p.code.Push(1);
    p.CallNative(u"ThreadTest::Record");
    p.code.AddSP(8);
  }
  void RecordRegister(uint8_t reg) {
    p.code.Push(reg);
    p.CallNative(u"ThreadTest::Record");
    p.code.AddSP(8);
  }

  // body, prepare and finish each record their table index.
  void RecordingTable() {
    std::vector<ScriptProgram::Label> table;
    for (uint64_t n : {0, 1, 2}) {
      table.push_back(p.Function(n == 0 ? u"body" : n == 1 ? u"prepare" : u"finish"));
      Record(n);
      p.code.Ret();
    }
    Table(table);
  }

  // body records 0, then counts in r2 for ever; prepare and finish do
  // nothing.
  void EndlessTable() {
    const auto body = p.Function(u"body");
    Record(0);
    const auto loop = p.code.NewLabel();
    p.code.Bind(loop);
    p.code.AddImmediate(2, 2, 1);
    p.code.Jump(loop);
    const auto quiet = p.Function(u"quiet");
    p.code.Ret();
    Table({body, quiet, quiet});
  }

  // Fills the table: entry i = the function of labels[i].
  void Table(const std::vector<ScriptProgram::Label>& labels) {
    const auto init = p.Function(u"fill_table");
    p.MoveSegmentAddress(1, ScriptProgram::kGlobals, 0x20);
    for (size_t i = 0; i < labels.size(); ++i) {
      p.MoveFunctionAddress(2, labels[i]);
      p.code.Store(TYPE_64, At(1, static_cast<int32_t>(8 * i)), 2);
    }
    p.MoveSegmentAddress(3, ScriptProgram::kGlobals, 0);
    p.code.Store(TYPE_64, At(3), 1);
    p.code.Ret();
    p.AddInit(init);
  }

  ScriptProgram p;
};

class ScriptThreads : public MachineTest {
 protected:
  void SaveParkedAndResume(bool compile);
  void SetUp() override {
    MachineTest::SetUp();
    std::lock_guard<std::mutex> guard(g_threadRecordLock);
    g_threadRecords.clear();
  }

  // A thread object in heap 7, as a script makes one.
  uint64_t NewThreadObject() {
    return machine->RegisterObject(qys_new_object_SSystem_Thread(), StandardVM::KIND_PRIVATE);
  }
  ThreadObject* ThreadAt(uint64_t address) {
    return vkl_cast<ThreadObject>(machine->GetObject(static_cast<uint32_t>(address >> 32)));
  }
  // A thread object running an endless body on a system thread of its own
  // (it has recorded 0), or 0.
  uint64_t StartEndlessThread() {
    ThreadProgram t;
    const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginThread", 2);
    t.EndlessTable();
    auto* module = Attach(t.p);
    const uint64_t thread = NewThreadObject();
    if (module == nullptr ||
        Call(module, t, begin, {thread, SegmentAddress(module, ScriptProgram::kGlobals, 0)}) != 0 ||
        !WaitUntil([] { return !ThreadRecords().empty(); })) {
      return 0;
    }
    return thread;
  }
  uint64_t Call(QYSZorvik2::ExecutableModule* module, ThreadProgram& t, ScriptProgram::Label label,
                std::vector<uint64_t> arguments) {
    return machine->CallFunction(FunctionAddress(module, t.p, label), arguments.data(),
                                 static_cast<int>(arguments.size()));
  }
};

TEST_F(ScriptThreads, AThreadOfItsOwnRunsPrepareBodyAndFinish) {
  ThreadProgram t;
  const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginThread", 2);
  const auto wait = t.Forwarder(u"wait", u"SSystem::Thread::Wait", 2);
  const auto running = t.Forwarder(u"running", u"SSystem::Thread::IsRunning", 1);
  t.RecordingTable();
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t thread = NewThreadObject();
  const uint64_t object = SegmentAddress(module, ScriptProgram::kGlobals, 0);
  EXPECT_EQ(Call(module, t, wait, {thread, 0}), uint64_t{SSystem::WAIT_FAILED})
      << "a thread never started";
  EXPECT_EQ(Call(module, t, running, {thread}), 0u);
  EXPECT_EQ(Call(module, t, begin, {thread, object}), 0u);
  EXPECT_EQ(Call(module, t, wait, {thread, ~uint64_t{0}}), uint64_t{SSystem::WAIT_ACQUIRED});
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{1, 0, 2}));
  EXPECT_EQ(Call(module, t, running, {thread}), 0u);
  EXPECT_EQ(ThreadAt(thread)->phase, ThreadObject::PHASE_IDLE);
  // Not a thread object: the native's error becomes the caller's exception.
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(Call(module, t, begin, {object, object}), 0u);
  EXPECT_TRUE(trace.Contains("invalid this pointer at Thread::BeginThread"));
}

TEST_F(ScriptThreads, AFrameThreadWaitingThreeFramesNeedsThreeContinues) {
  ThreadProgram t;
  const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginFrameThread", 3);
  const auto next = t.Forwarder(u"next", u"SSystem::Thread::ContinueFrameThread", 1);
  const auto body = t.p.Function(u"body");
  t.Record(10);
  t.p.code.MoveImmediate(1, 3);
  t.p.code.Push(1);
  t.p.CallNative(u"ThreadTest::SleepFrames");
  t.p.code.AddSP(8);
  t.Record(11);
  t.p.code.Ret();
  const auto prepare = t.p.Function(u"prepare");
  t.Record(1);
  t.p.code.Ret();
  const auto finish = t.p.Function(u"finish");
  t.Record(2);
  t.p.code.Ret();
  t.Table({body, prepare, finish});
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t thread = NewThreadObject();
  const uint64_t object = SegmentAddress(module, ScriptProgram::kGlobals, 0);
  EXPECT_EQ(Call(module, t, begin, {thread, object, 100}), uint64_t{ThreadObject::FRAME_RUNNING});
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{1, 10}));
  EXPECT_GE(ThreadAt(thread)->length, 112u) << "the stack asked for, rounded up to 16";
  EXPECT_EQ(Call(module, t, next, {thread}), uint64_t{ThreadObject::FRAME_RUNNING});
  EXPECT_EQ(Call(module, t, next, {thread}), uint64_t{ThreadObject::FRAME_RUNNING});
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{1, 10}));
  EXPECT_EQ(Call(module, t, next, {thread}), uint64_t{ThreadObject::FRAME_FINISHED});
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{1, 10, 11, 2}));
  // Finished: nothing runs and acc stays as the caller left it.
  EXPECT_EQ(Call(module, t, next, {thread}), 77u);
}

TEST_F(ScriptThreads, AFrameThreadThatNeverWaitsFinishesAtOnce) {
  ThreadProgram t;
  const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginFrameThread", 3);
  t.RecordingTable();
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t thread = NewThreadObject();
  EXPECT_EQ(Call(module, t, begin, {thread, SegmentAddress(module, ScriptProgram::kGlobals, 0), 0}),
            uint64_t{ThreadObject::FRAME_FINISHED});
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{1, 0, 2}));
  EXPECT_EQ(ThreadAt(thread)->addressObject, 0u);
}

TEST_F(ScriptThreads, LocalStorageAndTheCurrentThread) {
  ThreadProgram t;
  // "key" and "other" as UTF-16 texts in the globals.
  const char16_t key[] = u"key";
  const char16_t other[] = u"other";
  std::memcpy(t.p.writer.globals.data() + 0x80, key, sizeof(key));
  std::memcpy(t.p.writer.globals.data() + 0x90, other, sizeof(other));
  const auto set = t.Forwarder(u"set", u"SSystem::Thread::SetLocalStorageAs", 2);
  const auto get = t.Forwarder(u"get", u"SSystem::Thread::GetLocalStorageAs", 1);
  const auto current = t.Forwarder(u"current", u"SSystem::Thread::GetCurrentThread", 0);
  const auto procedure = t.Forwarder(u"procedure", u"SSystem::Thread::GetCurrentThreadProc", 0);
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t keyAddress = SegmentAddress(module, ScriptProgram::kGlobals, 0x80);
  const uint64_t otherAddress = SegmentAddress(module, ScriptProgram::kGlobals, 0x90);
  EXPECT_EQ(Call(module, t, set, {keyAddress, 5}), 0u);
  EXPECT_EQ(Call(module, t, set, {keyAddress, 6}), 5u);
  EXPECT_EQ(Call(module, t, set, {otherAddress, 9}), 0u);
  EXPECT_EQ(Call(module, t, get, {keyAddress}), 6u);
  EXPECT_EQ(Call(module, t, get, {otherAddress}), 9u);
  EXPECT_EQ(Call(module, t, get, {0}), 0u) << "an unreadable name";
  EXPECT_EQ(Call(module, t, current, {}), uint64_t{machine->main_thread->handle} << 32);
  EXPECT_EQ(Call(module, t, procedure, {}), 0u);
  // A context without a thread object.
  ZorvikTest::ScriptTestMachine blocks;
  ZorvikTest::ScriptTestShell shell(blocks, true);
  qys_nakedcall_SSystem_Thread_GetCurrentThread(&shell, nullptr);
  EXPECT_EQ(shell.regs[REG_ACC], 0u);
}

TEST_F(ScriptThreads, TheStackGrowsByDoublingAndOverflowsPast16MiB) {
  ThreadObject* thread = ThreadObject::Create();
  thread->AttachToMachine(machine.get());
  ASSERT_NE(thread->handle, 0u);
  const uint64_t high = uint64_t{thread->handle} << 32;
  EXPECT_EQ(thread->regs[REG_SP], high | ThreadObject::STACK_END);
  EXPECT_EQ(thread->length, 0u);
  thread->regs[REG_SP] = high | (ThreadObject::STACK_END - 5000);
  EXPECT_EQ(thread->ExtendStack(FLAG_STACK_EXTEND), 0u);
  EXPECT_EQ(thread->length, 8192u);
  EXPECT_EQ(thread->base, ThreadObject::STACK_END - 8192);
  std::memcpy(thread->data + 8192 - 8, "top slot", 8);
  thread->regs[REG_SP] = high | (thread->base - 8);
  EXPECT_EQ(thread->ExtendStack(FLAG_STACK_EXTEND), 0u);
  EXPECT_EQ(thread->length, 16384u);
  EXPECT_EQ(std::memcmp(thread->data + 16384 - 8, "top slot", 8), 0) << "contents move to the top";
  thread->regs[REG_SP] = high | 0xFFFFFFF8;  // below 0
  EXPECT_EQ(thread->ExtendStack(FLAG_STACK_EXTEND), uint32_t{FLAG_STACK_OVERFLOW});
  machine->DeleteObject(high, nullptr);
}

// Endless recursion ends with the stack overflow exception once sp passes
// below the 16 MiB stack.
TEST_F(ScriptThreads, EndlessRecursionOverflowsTheStack) {
  ScriptProgram p;
  const auto deep = p.Function(u"deep");
  p.code.MoveImmediate(REG_XP, 0);
  p.code.Push(1);
  p.code.Call(deep);
  p.code.Ret();
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, deep), nullptr, 0), 0u);
  EXPECT_TRUE(trace.Contains(SSystem::SString(kTextStackOverflow).GetMultiByte()));
  EXPECT_EQ(machine->main_thread->length, ThreadObject::STACK_END);
}

// An exception thrown into a thread that runs an endless loop is served by
// that thread's own run loop: its handler runs there.
TEST_F(ScriptThreads, AnExceptionThrownIntoARunningThreadReachesItsHandler) {
  ThreadProgram t;
  const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginThread", 2);
  const auto wait = t.Forwarder(u"wait", u"SSystem::Thread::Wait", 2);
  const auto raise = t.Forwarder(u"raise", u"SSystem::Thread::ThrowException", 2);
  const auto handler = t.p.Function(u"handler");
  t.RecordRegister(REG_EXCEPTION_CODE + 1);
  t.p.code.Ret();
  const auto body = t.p.Function(u"body");
  t.p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
  t.p.MoveFunctionAddress(1, handler);
  t.p.code.Store(TYPE_64, At(REG_XP), 1);
  t.Record(0);
  const auto loop = t.p.code.NewLabel();
  t.p.code.Bind(loop);
  t.p.code.AddImmediate(2, 2, 1);
  t.p.code.Jump(loop);
  const auto quiet = t.p.Function(u"quiet");
  t.p.code.Ret();
  t.Table({body, quiet, quiet});
  const char16_t text[] = u"stop now";
  std::memcpy(t.p.writer.globals.data() + 0xC0, text, sizeof(text));
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t thread = NewThreadObject();
  ASSERT_EQ(Call(module, t, begin, {thread, SegmentAddress(module, ScriptProgram::kGlobals, 0)}),
            0u);
  ASSERT_TRUE(WaitUntil([] { return !ThreadRecords().empty(); }));
  EXPECT_EQ(Call(module, t, wait, {thread, 20}), uint64_t{SSystem::WAIT_TIMEOUT});
  Call(module, t, raise, {thread, SegmentAddress(module, ScriptProgram::kGlobals, 0xC0)});
  EXPECT_EQ(Call(module, t, wait, {thread, ~uint64_t{0}}), uint64_t{SSystem::WAIT_ACQUIRED});
  const std::vector<uint64_t> records = ThreadRecords();
  ASSERT_EQ(records.size(), 2u);
  SSystem::SString message;
  ASSERT_TRUE(machine->ReadScriptText(records[1], message));
  EXPECT_EQ(std::string(message.GetMultiByte()), "stop now");
}

// A frame thread that is not running takes a thrown exception at its next
// run.
TEST_F(ScriptThreads, AFrameThreadTakesAThrownExceptionAtItsNextRun) {
  ThreadProgram t;
  const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginFrameThread", 3);
  const auto next = t.Forwarder(u"next", u"SSystem::Thread::ContinueFrameThread", 1);
  const auto raise = t.Forwarder(u"raise", u"SSystem::Thread::ThrowException", 2);
  // The handler takes sp back from its record, as compiled code does.
  const auto handler = t.p.Function(u"handler");
  t.p.code.Load(TYPE_64, REG_SP, At(REG_XP, 8));
  t.Record(99);
  t.p.code.Ret();
  const auto body = t.p.Function(u"body");
  t.p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
  t.p.MoveFunctionAddress(1, handler);
  t.p.code.Store(TYPE_64, At(REG_XP), 1);
  t.p.code.Store(TYPE_64, At(REG_XP, 8), REG_SP);
  t.p.code.MoveImmediate(1, 1);
  t.p.code.Push(1);
  t.p.CallNative(u"ThreadTest::SleepFrames");
  t.p.code.AddSP(8);
  t.Record(11);
  t.p.code.Ret();
  const auto quiet = t.p.Function(u"quiet");
  t.p.code.Ret();
  t.Table({body, quiet, quiet});
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t thread = NewThreadObject();
  ASSERT_EQ(Call(module, t, begin, {thread, SegmentAddress(module, ScriptProgram::kGlobals, 0), 0}),
            uint64_t{ThreadObject::FRAME_RUNNING});
  Call(module, t, raise, {thread, 0});
  EXPECT_TRUE(ThreadRecords().empty());
  EXPECT_EQ(Call(module, t, next, {thread}), uint64_t{ThreadObject::FRAME_FINISHED});
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{99})) << "the handler, not the rest of the body";
}

// ---- deletions ----

TEST_F(ScriptThreads, TheMachinesThreadsAreNeverDeleted) {
  ZorvikTest::TraceCapture trace;
  for (ThreadObject* thread : {machine->main_thread, machine->persistent_thread}) {
    const uint32_t handle = thread->handle;
    machine->Free(uint64_t{handle} << 32, nullptr);
    machine->DeleteObject(uint64_t{handle} << 32, nullptr);
    EXPECT_EQ(machine->GetObject(handle), thread);
  }
  EXPECT_TRUE(trace.Contains("thread object #09000001 is not deleted: the machine runs its calls on it"));
  const uint64_t arguments[3] = {1, 2, 3};
  ScriptProgram p;
  const auto sum = p.Function(u"sum");
  p.code.Load(TYPE_64, 0, At(REG_SP, 8));
  p.code.Ret();
  auto* module = Attach(p);
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, sum), arguments, 3), 1u);
}

TEST_F(ScriptThreads, ADeletedThreadOfItsOwnIsStoppedFirst) {
  const uint64_t thread = StartEndlessThread();
  ASSERT_NE(thread, 0u);
  ZorvikTest::TraceCapture trace;
  machine->DeleteObject(thread, nullptr);
  EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(thread >> 32)), nullptr);
  EXPECT_TRUE(trace.Contains("aborted thread #07000000"));
}

// A thread waiting in Thread::Wait for a thread that never ends learns of
// its own stop within a step of the wait, so deleting it ends.
TEST_F(ScriptThreads, AWaitInsideAThreadSeesItsStop) {
  const uint64_t endless = StartEndlessThread();
  ASSERT_NE(endless, 0u);
  ThreadProgram t;
  const auto begin = t.Forwarder(u"begin", u"SSystem::Thread::BeginThread", 2);
  // The waiter's body waits for the thread whose address globals 0x40
  // holds, without end, then records 5.
  const auto body = t.p.Function(u"body");
  t.p.MoveSegmentAddress(1, ScriptProgram::kGlobals, 0x40);
  t.p.code.Load(TYPE_64, 1, At(1));
  t.p.code.MoveImmediate(2, ~uint64_t{0});
  t.p.code.Push(2);
  t.p.code.Push(1);
  t.Record(4);
  t.p.CallNative(u"SSystem::Thread::Wait");
  t.p.code.AddSP(16);
  t.Record(5);
  t.p.code.Ret();
  const auto quiet = t.p.Function(u"quiet");
  t.p.code.Ret();
  t.Table({body, quiet, quiet});
  std::memcpy(t.p.writer.globals.data() + 0x40, &endless, 8);
  auto* module = Attach(t.p);
  ASSERT_NE(module, nullptr);
  const uint64_t waiter = NewThreadObject();
  ASSERT_EQ(Call(module, t, begin, {waiter, SegmentAddress(module, ScriptProgram::kGlobals, 0)}),
            0u);
  ASSERT_TRUE(WaitUntil([] { return ThreadRecords().size() == 2; }));
  machine->DeleteObject(waiter, nullptr);
  EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(waiter >> 32)), nullptr);
  EXPECT_EQ(ThreadRecords(), (std::vector<uint64_t>{0, 4})) << "the body ended at the stop";
}

TEST_F(ScriptThreads, AThreadCannotDeleteItself) {
  ThreadObject* thread = ThreadObject::Create();
  thread->AttachToMachine(machine.get());
  ZorvikTest::TraceCapture trace;
  machine->DeleteObject(uint64_t{thread->handle} << 32, thread);
  EXPECT_EQ(machine->GetObject(thread->handle), thread);
  EXPECT_TRUE(trace.Contains("it is the calling thread"));
}

// A native on one thread translated a buffer and is still copying into it
// when another thread frees it (or moves it): the memory stays until the
// native returns. Under the address sanitizer a release at the free would
// fail this test.
TEST_F(ScriptThreads, MemoryANativeStillUsesOutlivesItsFree) {
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moved by Reallocate" : "freed");
    ScriptProgram p;
    const auto copy = p.Function(u"copy");
    p.code.Push(REG_BP);
    p.code.Move(REG_BP, REG_SP);
    for (int i = 2; i >= 0; --i) {
      p.code.LoadFrame(TYPE_64, 1, 16 + 8 * i);
      p.code.Push(1);
    }
    p.CallNative(u"ThreadTest::SlowCopy");
    p.code.AddSP(24);
    p.code.Pop(REG_BP);
    p.code.Ret();
    auto* module = Attach(p);
    ASSERT_NE(module, nullptr);
    const uint32_t bytes = 64 * 1024;
    const uint64_t target = machine->Allocate(bytes, 0);
    const uint64_t source = machine->Allocate(bytes, 0);
    ASSERT_TRUE(target != 0 && source != 0);
    g_copyStage = kCopyIdle;
    std::thread copier([&] {
      const uint64_t arguments[3] = {target, source, bytes};
      machine->CallFunctionOnPooledThread(FunctionAddress(module, p, copy), arguments, 3);
    });
    ASSERT_TRUE(WaitUntil([] { return g_copyStage.load() == kCopyTranslated; }));
    if (moving) {
      EXPECT_EQ(machine->Reallocate(target, 4 * bytes), target);
    } else {
      machine->Free(target, nullptr);
      EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(target >> 32)), nullptr);
    }
    EXPECT_GE(CountRetired(), 1u) << "held while the native runs";
    g_copyStage = kCopyMayGoOn;
    copier.join();
    EXPECT_EQ(CountRetired(), 0u) << "released when the native returned";
    machine->Free(source, nullptr);
    if (moving) {
      machine->Free(target, nullptr);
    }
  }
}

}  // namespace

// ---- saving and loading ----

namespace {

uint32_t StateWord(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void SetStateWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

std::vector<uint8_t> FileBytes(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

int LoadState(StandardVM& machine, std::vector<uint8_t> bytes) {
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  return machine.LoadObject(&file, &machine, nullptr);
}

// parked(x, y): waits two frames, then returns the value at x plus y.
struct ParkedProgram {
  ThreadProgram t;
  ScriptProgram::Label parked;
  ScriptProgram::Label sum;

  ParkedProgram() {
    parked = t.p.Function(u"parked");
    t.p.code.Push(REG_BP);
    t.p.code.Move(REG_BP, REG_SP);
    t.p.code.MoveImmediate(1, 2);
    t.p.code.Push(1);
    t.p.CallNative(u"ThreadTest::SleepFrames");
    t.p.code.AddSP(8);
    t.p.code.LoadFrame(TYPE_64, 1, 16);
    t.p.code.Load(TYPE_64, REG_ACC, At(1));
    t.p.code.LoadFrame(TYPE_64, 2, 24);
    t.p.code.Op2(OP_ADD, REG_ACC, 2);
    t.p.code.Pop(REG_BP);
    t.p.code.Ret();
    sum = t.p.Function(u"sum");
    t.p.code.Load(TYPE_64, 0, At(REG_SP, 8));
    t.p.code.Ret();
  }
};


// A machine saved with objects, a reference between them and its
// persistent thread parked in a frame wait loads into a fresh machine,
// where the thread finishes its call. With compile, the module is translated
// in the saved machine and in the fresh one (saved from translated code, the
// state holds nothing of it: the image is the module's file again).
void ScriptThreads::SaveParkedAndResume(bool compile) {
  ParkedProgram program;
  if (compile) {
    program.t.p.functionFlags = QYSZorvik2::FUNCTION_RECORD::FLAG_COMPILE;
  }
  auto* module = Attach(program.t.p);
  ASSERT_NE(module, nullptr);
  if (compile) {
    ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
    ASSERT_EQ(module->image->data[program.t.p.OffsetOf(program.parked)], OP_NATIVE_ENTRY);
  }
  const uint64_t buffer = machine->Allocate(2000, 0);
  const uint64_t thousand = 1000;
  std::memcpy(machine->TranslateAddress(buffer, 8), &thousand, 8);
  auto* reference = static_cast<QYSZorvik2::ReferenceObject*>(qys_new_object_SSystem_Reference());
  reference->SetTargetObject(machine->GetObject(static_cast<uint32_t>(buffer >> 32)));
  const uint64_t referenceAddress = machine->RegisterObject(reference, 0);
  ThreadObject* persistent = machine->persistent_thread;
  const uint64_t arguments[2] = {buffer, 23};
  const uint64_t parked = FunctionAddress(module, program.t.p, program.parked);
  ASSERT_EQ(persistent->ContextShell::CallFunction(static_cast<uint32_t>(parked),
                                                    static_cast<uint32_t>(parked >> 32), arguments,
                                                    2),
            nullptr);
  ASSERT_EQ(persistent->LoadRunState(), STATE_WAITING_FRAMES);
  SSystem::SSmartBuffer file;
  EXPECT_EQ(machine->PrepareSave(machine.get(), nullptr), 0);
  ASSERT_EQ(machine->SaveObject(&file, machine.get(), nullptr), 0);
  const std::vector<uint8_t> saved = FileBytes(file);

  StandardVM fresh;
  fresh.Initialize();
  QYSZorvik2::ExecutableModule same;
  std::vector<uint8_t> moduleBytes = program.t.p.Build();
  SSystem::SMemoryReferenceFile moduleFile(moduleBytes.data(),
                                           static_cast<unsigned>(moduleBytes.size()));
  ASSERT_EQ(same.Load(&moduleFile), 0);
  ASSERT_EQ(fresh.AttachModule(&same, module->index), nullptr);
  if (compile) {
    ASSERT_EQ(same.Compile(0, 0xFF, 0), 0);
  }
  ASSERT_EQ(LoadState(fresh, saved), 0);
  EXPECT_EQ(fresh.ResolveAfterLoad(&fresh, nullptr), 0);
  EXPECT_EQ(fresh.NotifyAfterLoad(&fresh, nullptr), 0);
  auto* loadedBuffer =
      vkl_cast<QYSZorvik2::BufferObject>(fresh.GetObject(static_cast<uint32_t>(buffer >> 32)));
  ASSERT_NE(loadedBuffer, nullptr);
  EXPECT_EQ(loadedBuffer->length, 2000u);
  auto* loadedReference = vkl_cast<QYSZorvik2::ReferenceObject>(
      fresh.GetObject(static_cast<uint32_t>(referenceAddress >> 32)));
  ASSERT_NE(loadedReference, nullptr);
  EXPECT_EQ(loadedReference->GetTargetObject(), loadedBuffer);
  ThreadObject* resumed = fresh.persistent_thread;
  EXPECT_EQ(resumed->handle, persistent->handle);
  EXPECT_EQ(resumed->LoadRunState(), STATE_WAITING_FRAMES);
  for (int round = 0; round < 10 && resumed->LoadRunState() != STATE_ENDED; ++round) {
    ASSERT_EQ(resumed->RunHandlingExceptions(), nullptr);
  }
  EXPECT_EQ(resumed->regs[REG_ACC], 1023u);
  EXPECT_EQ(resumed->LoadFlags() & FLAG_ILLEGAL, 0u);
  fresh.Shutdown();
}

TEST_F(ScriptThreads, ASavedMachineLoadsIntoAFreshOneAndResumes) { SaveParkedAndResume(false); }

TEST_F(ScriptThreads, ASavedMachineWithATranslatedModuleResumesTranslated) {
  SaveParkedAndResume(true);
}

// Every prefix of a saved state, and records whose counts, lengths and
// states were changed, fail the load; the machine is then empty and still
// serves calls.
TEST_F(ScriptThreads, DamagedStatesFailAndLeaveAnEmptyMachine) {
  ParkedProgram program;
  auto* module = Attach(program.t.p);
  ASSERT_NE(module, nullptr);
  machine->Allocate(100, 0);
  machine->Allocate(3000, 0);
  ThreadObject* persistent = machine->persistent_thread;
  persistent->SetLocalStorage(u"key", 5);
  const uint64_t sum = FunctionAddress(module, program.t.p, program.sum);
  const uint64_t one = 1;
  ASSERT_EQ(persistent->CallFunction(sum, &one, 1), nullptr);
  SSystem::SSmartBuffer file;
  machine->PrepareSave(machine.get(), nullptr);
  ASSERT_EQ(machine->SaveObject(&file, machine.get(), nullptr), 0);
  const std::vector<uint8_t> saved = FileBytes(file);
  // The persistent thread's record follows the flags.
  const uint32_t stack = StateWord(saved, 4);
  ASSERT_EQ(stack, 4096u);
  const size_t record = 12 + stack + 2048;
  const size_t storage = record + 40;
  const size_t names = storage + 4 + 4 + 6 + 8;
  ASSERT_EQ(StateWord(saved, storage), 1u);

  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } kDamages[] = {
      {"unknown flag", 0, 15},
      {"stack over 16 MiB", 4, 0x1000010},
      {"stack not ending at 0x1000000", 8, 0},
      {"run state 7", record + 20, 7},
      {"phase 4", record + 32, 4},
      {"storage count", storage, 0x10000000},
      {"name length", storage + 4, 0x40000000},
      {"class name count", names, 0x40000000},
  };
  auto expectEmpty = [&](const std::string& what) {
    EXPECT_EQ(machine->heap7.count, 0u) << what;
    EXPECT_EQ(machine->persistent_thread->length, 0u) << what;
    EXPECT_EQ(machine->persistent_thread->localStorage.GetLength(), 0u) << what;
    EXPECT_EQ(machine->CallFunction(sum, &one, 1), 1u) << what;
  };
  for (const auto& damage : kDamages) {
    std::vector<uint8_t> bytes = saved;
    SetStateWord(bytes, damage.at, damage.value);
    EXPECT_EQ(LoadState(*machine, bytes), 1) << damage.what;
    expectEmpty(damage.what);
  }
  for (size_t length = 0; length < saved.size(); length += length < 64 ? 1 : 61) {
    EXPECT_EQ(LoadState(*machine, std::vector<uint8_t>(saved.begin(), saved.begin() + length)), 1)
        << length;
    expectEmpty("prefix of " + std::to_string(length));
  }
  EXPECT_EQ(LoadState(*machine, saved), 0);
  EXPECT_EQ(machine->heap7.count, 2u);
  EXPECT_EQ(machine->persistent_thread->GetLocalStorage(u"key"), 5u);
}

// Saving parks a thread of its own while its state is written, then lets
// it go on; a stop while it is parked ends it at once.
TEST_F(ScriptThreads, SavingParksARunningThread) {
  const uint64_t address = StartEndlessThread();
  ASSERT_NE(address, 0u);
  ThreadObject* thread = ThreadAt(address);
  EXPECT_EQ(machine->PrepareSave(machine.get(), nullptr), 0);
  EXPECT_EQ(thread->LoadRunState(), STATE_SUSPENDED);
  EXPECT_TRUE(thread->eventSuspended.IsSignaled());
  SSystem::SSmartBuffer file;
  ASSERT_EQ(machine->SaveObject(&file, machine.get(), nullptr), 0);
  EXPECT_TRUE(WaitUntil([thread] { return thread->LoadRunState() == STATE_RUNNING; }));
  EXPECT_TRUE(thread->IsRunning());
  // Parked again, then deleted: the parked thread sees the stop.
  machine->PrepareSave(machine.get(), nullptr);
  ASSERT_EQ(thread->LoadRunState(), STATE_SUSPENDED);
  machine->DeleteObject(address, nullptr);
  EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(address >> 32)), nullptr);
}

}  // namespace
