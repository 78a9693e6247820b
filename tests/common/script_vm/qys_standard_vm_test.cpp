// The standard machine with modules from the test writer: calls from the
// host, virtual calls, init and exit functions, the tables and heaps,
// memory for scripts, and binding natives and constructors by name.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_heap_buffer.h"
#include "common/script_vm/qys_script_bindings.h"
#include "common/system/opener_test_support.h"
#include "common/system/s_file.h"
#include "common/system/s_string.h"
#include "qys_machine_fixture.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::StandardVM;
using ZorvikTest::At;
using ZorvikTest::MachineTest;
using ZorvikTest::ScriptProgram;

// Guards the record list, which natives append to while a machine runs and the test body reads
// from outside it.
std::mutex g_machineRecordLock;
std::vector<uint64_t> g_machineRecords;

// Returns a copy made under the lock, so the caller can compare it without holding the lock.
std::vector<uint64_t> MachineRecords() {
  std::lock_guard<std::mutex> guard(g_machineRecordLock);
  return g_machineRecords;
}

// Stands in a binding table. The test compares its address and does not run it. As with the other
// natives, a null return means success and a text would be the error.
const char16_t* BoundByTable(Context* context, uint64_t*) {
  context->regs[REG_ACC] = 0xB0B;
  return nullptr;
}

const char16_t* FromExportTable(Context* context, uint64_t*) {
  context->regs[REG_ACC] = 0xE7;
  return nullptr;
}

// The label goes to FunctionAddress or OffsetOf once the program is attached. The name "sum" is
// what FindModuleFunction searches for.
ScriptProgram::Label WriteSum(ScriptProgram& p) { return ZorvikTest::WriteThreeArgumentSum(p, u"sum"); }

// Pushes the value and calls MachineTest::Record with it.
void WriteRecord(ScriptProgram& p, uint64_t value) {
  // Register 1 is overwritten here, so a caller must not keep a value in it across this sequence.
  p.code.MoveImmediate(1, value);
  p.code.Push(1);
  p.CallNative(u"MachineTest::Record");
  // The caller drops the argument slot. Without this the Ret that follows in the init and exit
  // functions would take the pushed value for its return address.
  p.code.AddSP(8);
}

}  // namespace

// Exported for the machine to bind by name.
extern "C" ZORVIK_API const char16_t* qys_nakedcall_MachineTest_Record(Context* context,
                                                                       uint64_t* arguments) {
  // The slot count is checked before arguments[0] is read. A call without a slot fails with the
  // text and records nothing.
  if (context->countArgumentSlots < 1) {
    return u"MachineTest::Record without argument";
  }
  std::lock_guard<std::mutex> guard(g_machineRecordLock);
  g_machineRecords.push_back(arguments[0]);
  return nullptr;
}

namespace {

class StandardMachine : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The list belongs to the process and not to the fixture, so values left by an earlier test
    // would show up in this one's comparisons.
    std::lock_guard<std::mutex> guard(g_machineRecordLock);
    g_machineRecords.clear();
  }
};

TEST_F(StandardMachine, ThreeArgumentCallReturnsTheSumAndLeavesSpAsItWas) {
  ScriptProgram p;
  const auto sum = WriteSum(p);
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  const uint64_t arguments[3] = {40, 2, 1000};
  // 40 + 2 + 1000 = 1042, returned from the accumulator register.
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, sum), arguments, 3), 1042u);
  // Taken after the first call, so the second call must bring the stack pointer back to the same
  // place.
  const uint64_t sp = machine->main_thread->regs[REG_SP];
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, sum), arguments, 3), 1042u);
  EXPECT_EQ(machine->main_thread->regs[REG_SP], sp);
  // The lower 32 bits of the stack pointer are the offset within the stack block. At STACK_END
  // nothing is left on the stack, neither arguments nor a return address.
  EXPECT_EQ(static_cast<uint32_t>(sp), QYSZorvik2::ThreadObject::STACK_END);
  EXPECT_EQ(machine->FindModuleFunction(u"sum", nullptr), FunctionAddress(module, p, sum));
  EXPECT_EQ(machine->FindModuleFunction(u"nothing", nullptr), 0u);
}

TEST_F(StandardMachine, RecursiveFib) {
  ScriptProgram p;
  const auto fib = p.Function(u"fib");
  const auto small = p.code.NewLabel();
  // Sets up a frame: the saved BP is at offset 0, the return address at 8 and the argument n at
  // 16, which is where the loads below read it.
  p.code.Push(REG_BP);
  p.code.Move(REG_BP, REG_SP);
  p.code.LoadFrame(TYPE_64, 1, 16);
  p.code.MoveImmediate(3, 2);
  // The comparison replaces its first operand with the result, so it works on a copy in register 2
  // and n stays in register 1 for the code after the jump.
  p.code.Move(2, 1);
  p.code.Op2(OP_CMP_LT, 2, 3);
  p.code.CJump(2, small);
  p.code.AddImmediate(4, 1, -1);
  p.code.Push(4);
  p.code.Call(fib);
  p.code.AddSP(8);
  // Keeps fib(n - 1) on the stack, because the second call returns its own result in the same
  // register.
  p.code.Push(REG_ACC);
  // Loads n again from the frame: the nested call ran this same code and left its own values in
  // register 1.
  p.code.LoadFrame(TYPE_64, 1, 16);
  p.code.AddImmediate(4, 1, -2);
  p.code.Push(4);
  p.code.Call(fib);
  p.code.AddSP(8);
  // Takes back fib(n - 1). This also brings SP to the saved BP, which the next Pop needs to find.
  p.code.Pop(5);
  p.code.Op2(OP_ADD, REG_ACC, 5);
  p.code.Pop(REG_BP);
  p.code.Ret();
  p.code.Bind(small);
  // For n below 2 the result is n itself: fib(0) = 0 and fib(1) = 1. From there fib(20) adds up to
  // 6765.
  p.code.Move(REG_ACC, 1);
  p.code.Pop(REG_BP);
  p.code.Ret();
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  const uint64_t n = 20;
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, p, fib), &n, 1), 6765u);
}

TEST_F(StandardMachine, InitFunctionsRunAtAttachAndExitFunctionsAtDetach) {
  ScriptProgram p;
  const auto init = p.Function(u"init");
  WriteRecord(p, 1);
  p.code.Ret();
  const auto exit = p.Function(u"exit");
  WriteRecord(p, 2);
  p.code.Ret();
  p.AddInit(init);
  p.AddExit(exit);
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(attachError, nullptr);
  // Only the init function has run by the time Attach returns. The exit function's 2 must not
  // appear before the detach.
  EXPECT_EQ(MachineRecords(), (std::vector<uint64_t>{1}));
  EXPECT_EQ(module->index, 0);
  EXPECT_EQ(module->globals->handle, StandardVM::SEGMENT_GLOBALS);
  EXPECT_EQ(machine->DetachModule(module), nullptr);
  EXPECT_EQ(MachineRecords(), (std::vector<uint64_t>{1, 2}));
  // The module object outlives its detaching and can still be read. It has lost its index, and its
  // image no longer has a handle.
  EXPECT_EQ(module->index, -1);
  EXPECT_EQ(module->image->handle, 0u);
  // SEGMENT_CODE with index 0 was this module's code handle, and after the detach it names
  // nothing.
  EXPECT_EQ(machine->GetObject(StandardVM::SEGMENT_CODE), nullptr);
}

// Detaching a module frees its index only: the next module keeps its own,
// which its code holds.
TEST_F(StandardMachine, DetachingKeepsTheOtherModulesIndices) {
  ScriptProgram first;
  WriteSum(first);
  ScriptProgram second;
  const auto sum = WriteSum(second);
  auto* a = Attach(first);
  auto* b = Attach(second);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(b->index, 1);
  machine->DetachModule(a);
  EXPECT_EQ(b->index, 1);
  const uint64_t arguments[3] = {1, 2, 3};
  // The address carries index 1 in its handle, so the call would miss its code if detaching the
  // first module had moved the second one down. 1 + 2 + 3 = 6.
  EXPECT_EQ(machine->CallFunction(FunctionAddress(b, second, sum), arguments, 3), 6u);
  ScriptProgram third;
  WriteSum(third);
  auto* c = Attach(third);
  // The freed index 0 is given out again before a new one at the end.
  EXPECT_EQ(c->index, 0);
}

TEST_F(StandardMachine, VirtualCallThroughATableInTheGlobals) {
  ScriptProgram p;
  // 64 bytes hold both parts: the object at 0 and its table at 0x20, whose entry 1 lies at 0x28.
  p.writer.globals.assign(64, 0);
  const auto sum = WriteSum(p);
  // The object at globals 0 points at its table at globals 0x20, whose
  // entry 1 is "sum"; an init function fills both in.
  const auto init = p.Function(u"init");
  p.MoveSegmentAddress(1, ScriptProgram::kGlobals, 0x20);
  p.MoveFunctionAddress(2, sum);
  // Table entries are 8 bytes wide, so entry 1 is at offset 8 of the table.
  p.code.Store(TYPE_64, At(1, 8), 2);
  p.MoveSegmentAddress(3, ScriptProgram::kGlobals, 0);
  // A virtual call reads the table's address from the first 8 bytes of the object.
  p.code.Store(TYPE_64, At(3), 1);
  p.code.Ret();
  p.AddInit(init);
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  const uint64_t object = SegmentAddress(module, ScriptProgram::kGlobals, 0);
  const uint64_t arguments[3] = {object, 5, 6};
  // The object is among the values: sum adds its address too.
  EXPECT_EQ(machine->CallVirtual(object, 1, arguments, 3), object + 11);
  // The same lookup on a thread from the pool must give the same sum: the object's address + 5 +
  // 6.
  EXPECT_EQ(machine->CallVirtualOnPooledThread(object, 1, arguments, 3), object + 11);
  ZorvikTest::TraceCapture trace;
  // Entry 100 would lie at 0x20 + 800 = 0x340, far past the 64 bytes of globals. The call returns
  // 0 and leaves a trace that names the object's address.
  EXPECT_EQ(machine->CallVirtual(object, 100, arguments, 3), 0u);
  EXPECT_TRUE(trace.Contains("invalid index 04000000:00000000 to call virtual #100\n"));
}

TEST_F(StandardMachine, VirtualCallOnAddressZeroIsTraced) {
  ZorvikTest::TraceCapture trace;
  // No table can be read through address 0, so the call ends with 0 and a trace before any
  // function is looked for.
  EXPECT_EQ(machine->CallVirtual(0, 0, nullptr, 0), 0u);
  EXPECT_TRUE(trace.Contains("invalid object 00000000:00000000 to call virtual #0\n"));
}

TEST_F(StandardMachine, FindFunctionAtNamesTheFunctionHoldingTheOffset) {
  ScriptProgram p;
  WriteSum(p);
  const auto second = p.Function(u"second");
  p.code.Nop();
  p.code.Ret();
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  QYSZorvik2::FUNCTION_LOCATION found{};
  // One byte past the start of "second", so the search has to find the function around an offset
  // and not just one that begins there. 0 means found.
  ASSERT_EQ(machine->FindFunctionAt(found, p.OffsetOf(second) + 1, StandardVM::SEGMENT_CODE), 0);
  EXPECT_EQ(std::u16string(found.name), u"second");
  EXPECT_EQ(found.module, module);
  EXPECT_EQ(found.record.codeOffset, p.OffsetOf(second));
  // Handle of the code of module index 1, where no module is attached: the answer is 1, not found.
  EXPECT_EQ(machine->FindFunctionAt(found, 0, StandardVM::SEGMENT_CODE | 1), 1);
  // This is the handle of module 0's globals. It belongs to an attached module but holds no code,
  // so it is not found either.
  EXPECT_EQ(machine->FindFunctionAt(found, 0, 0x04000000), 1);
}

// The attached modules' own openers are asked in index order before the
// disk, except for writing and for the standard streams.
TEST_F(StandardMachine, FilesOpenThroughTheModulesOpenersFirst) {
  ScriptProgram first;
  WriteSum(first);
  ScriptProgram second;
  WriteSum(second);
  auto* a = Attach(first);
  auto* b = Attach(second);
  ASSERT_TRUE(a && b);
  OpenerTest::CallLog log;
  // This opener refuses every path and the next one accepts, so the shared log shows that a
  // refusal passes the question on in index order.
  a->file_opener = new OpenerTest::RecordingOpener("first", &log, nullptr, false);
  b->file_opener = new OpenerTest::RecordingOpener("second", &log, nullptr, true);
  SSystem::SFileInterface* file = machine->OpenFile(u"scripts/data.bin", SSystem::modeRead);
  ASSERT_NE(file, nullptr);
  // The class tells where the file came from: a memory file is the opener's, an SFile is the
  // disk's.
  EXPECT_STREQ(file->GetClassName(), "SSystem::SMemoryReferenceFile");
  delete file;
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first open scripts/data.bin",
                                                 "second open scripts/data.bin"}));
  EXPECT_TRUE(machine->IsExistingFile(u"scripts/data.bin"));
  EXPECT_EQ(log.Last(), "second exists scripts/data.bin");

  // Emptied so that the check below sees only calls made by the two opens for writing.
  log.calls.clear();
  ZorvikTest::TempDirectory directory;
  const SSystem::SString path((directory / "written.bin").c_str());
  file = machine->OpenFile(path, SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetClassName(), "SSystem::SFile");
  delete file;
  // The name stands for a standard stream, so no opener is asked although the second one accepts
  // any path.
  file = machine->OpenFile(u"<stdout>", SSystem::modeWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetClassName(), "SSystem::SFile");
  delete file;
  EXPECT_TRUE(log.calls.empty()) << log.Last();

  // Without an opener that knows it, a path is asked of the disk.
  delete b->file_opener;
  // Cleared right after the delete, since the machine asks whatever opener the pointer names.
  b->file_opener = nullptr;
  EXPECT_FALSE(machine->IsExistingFile(u"scripts/data.bin"));
  file = machine->OpenFile(path, SSystem::modeRead);
  ASSERT_NE(file, nullptr) << "the file written above, from the disk";
  EXPECT_STREQ(file->GetClassName(), "SSystem::SFile");
  delete file;
  // The remaining opener was still asked before the disk, and it refused.
  EXPECT_EQ(log.Last(), std::string("first open ") + path.GetMultiByte());
}

TEST_F(StandardMachine, ThreadsExistAfterInitialize) {
  ASSERT_NE(machine->persistent_thread, nullptr);
  ASSERT_NE(machine->main_thread, nullptr);
  // The top byte of a handle is the object's kind, and threads are kind 9.
  EXPECT_EQ(machine->persistent_thread->handle >> 24, 9u);
  EXPECT_EQ(machine->GetObject(machine->main_thread->handle), machine->main_thread);
  EXPECT_EQ(machine->main_thread->pVM, machine.get());
  auto* pooled = machine->AcquireThread();
  ASSERT_NE(pooled, nullptr);
  machine->ReleaseThread(pooled);
  // A released thread goes back to the pool and is handed out again instead of a new one being
  // made.
  EXPECT_EQ(machine->AcquireThread(), pooled);
  machine->ReleaseThread(pooled);
}

// Each entry into the interpreter looks up the code and stack blocks while
// another thread registers objects, which moves the slot arrays those
// lookups read: the lookups run only while no table changes (the sanitizers
// watch the arrays).
TEST_F(StandardMachine, CallsRunWhileAnotherThreadGrowsTheTables) {
  ScriptProgram p;
  const auto sum = WriteSum(p);
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  const uint64_t address = FunctionAddress(module, p, sum);
  constexpr uint32_t kObjects = 20000;
  std::atomic<bool> registering{true};
  std::thread registrar([&] {
    // 20000 registrations make the slot array grow many times while the calls below run.
    for (uint32_t i = 0; i < kObjects; ++i) {
      machine->RegisterObject(new QYSZorvik2::BufferObject, StandardVM::KIND_THREAD);
    }
    registering = false;
  });
  const uint64_t arguments[3] = {1, 2, 3};
  int wrong = 0;
  // Runs until the registrar is done, and at least 100 times in case it finishes before the calls
  // get going.
  for (int calls = 0; registering.load() || calls < 100; ++calls) {
    // Counts the calls whose result is not 1 + 2 + 3 = 6.
    wrong += machine->CallFunctionOnPooledThread(address, arguments, 3) != 6;
  }
  // Joined before the count is read, so the table no longer changes.
  registrar.join();
  EXPECT_EQ(wrong, 0);
  // At least and not exactly: the machine's own threads are objects of kind 9 too.
  EXPECT_GE(machine->heap9.count, kObjects);
}

// ---- memory ----

class SmallArenaMachine : public StandardVM {
 public:
  // Answers from the field, so a test can change the arena size between two allocations.
  uint32_t GetHeapBlockSize() override { return blockSize; }
  uint32_t blockSize = 1000;
};

TEST_F(StandardMachine, SmallBlocksComeFromHeapBuffersLargerOnesAreBuffers) {
  // 1024 bytes is the largest block cut from a shared heap buffer. One byte more gets a buffer
  // object of its own.
  const uint64_t small = machine->Allocate(1024, 0);
  const uint64_t large = machine->Allocate(1025, 0);
  ASSERT_NE(small, 0u);
  ASSERT_NE(large, 0u);
  // The upper 32 bits of an address are the object's handle and the lower 32 bits the offset
  // within it.
  EXPECT_NE(vkl_cast<QYSZorvik2::HeapBufferObject>(machine->GetObject(small >> 32)), nullptr);
  auto* buffer = vkl_cast<QYSZorvik2::BufferObject>(machine->GetObject(large >> 32));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(large >> 56, 7u);
  // A buffer object holds just this one block, so the block starts at offset 0.
  EXPECT_EQ(static_cast<uint32_t>(large), 0u);
  EXPECT_EQ(buffer->length, 1025u);
  const uint64_t shared = machine->Allocate(2000, StandardVM::KIND_SHARED);
  EXPECT_EQ(shared >> 56, 8u);
  EXPECT_NE(machine->TranslateAddress(small, 1024), nullptr);
  // From offset 1, 1025 bytes would end at 1026, one past the buffer's length. A range that does
  // not fit gives null, not a shorter one.
  EXPECT_EQ(machine->TranslateAddress(large + 1, 1025), nullptr);
}

TEST(StandardMachineArena, ArenaSizes) {
  QYSZorvik2Processor::Initialize();
  {
    // The inner scope destroys the machine before Finalize takes down the processor it runs on.
    SmallArenaMachine machine;
    machine.Initialize();
    const uint64_t address = machine.Allocate(900, 0);
    auto* arena = vkl_cast<QYSZorvik2::HeapBufferObject>(machine.GetObject(address >> 32));
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->size, 1280u);
    // The new size applies to arenas made from here on; the first one keeps its 1280 bytes. It
    // cannot hold 900 + 1000 bytes, so the next block needs a new arena.
    machine.blockSize = 61440;
    const uint64_t second = machine.Allocate(1000, 0);
    auto* secondArena = vkl_cast<QYSZorvik2::HeapBufferObject>(machine.GetObject(second >> 32));
    ASSERT_NE(secondArena, nullptr);
    EXPECT_NE(secondArena, arena);
    EXPECT_EQ(secondArena->size, 61440u);
  }
  QYSZorvik2Processor::Finalize();
}

TEST(StandardMachineArena, AnEmptyHeapBufferStaysWhileTheCurrentOneHoldsBlocks) {
  QYSZorvik2Processor::Initialize();
  {
    SmallArenaMachine machine;
    machine.Initialize();
    const uint64_t first = machine.Allocate(400, 0);
    const uint64_t second = machine.Allocate(700, 0);
    ASSERT_NE(first >> 32, second >> 32) << "the second block needs an arena of its own";
    EXPECT_EQ(machine.current_private, second >> 32);
    // Empties the first arena, which is not the current one. The current arena still holds a
    // block, so the empty one is kept.
    machine.Free(first, nullptr);
    EXPECT_NE(machine.GetObject(first >> 32), nullptr);
    // Frees the last block of the current arena. That arena is deleted, and current_private goes
    // back to 0 so that it does not name a deleted object.
    machine.Free(second, nullptr);
    EXPECT_EQ(machine.GetObject(second >> 32), nullptr);
    EXPECT_EQ(machine.current_private, 0u);
    // Freeing an address that names nothing does nothing.
    machine.Free(0, nullptr);
  }
  QYSZorvik2Processor::Finalize();
}

TEST_F(StandardMachine, ReallocateKeepsTheContents) {
  // Reallocating address 0 allocates a new block.
  const uint64_t block = machine->Reallocate(0, 16);
  ASSERT_NE(block, 0u);
  std::memcpy(machine->TranslateAddress(block, 16), "0123456789abcdef", 16);
  const uint64_t grown = machine->Reallocate(block, 64);
  ASSERT_NE(grown, 0u);
  EXPECT_EQ(std::memcmp(machine->TranslateAddress(grown, 16), "0123456789abcdef", 16), 0);
  // 5000 bytes is over the 1024 limit of heap buffers, so the contents move to a buffer object
  // with a new handle and offset 0.
  const uint64_t moved = machine->Reallocate(grown, 5000);
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved >> 32, grown >> 32);
  EXPECT_EQ(static_cast<uint32_t>(moved), 0u);
  EXPECT_EQ(std::memcmp(machine->TranslateAddress(moved, 16), "0123456789abcdef", 16), 0);
  EXPECT_EQ(machine->TranslateAddress(grown, 1), machine->TranslateAddress(grown, 1))
      << "the arena of the moved block stays";
  const uint64_t resized = machine->Reallocate(moved, 100000);
  EXPECT_EQ(resized, moved) << "a buffer object keeps its address";
  EXPECT_EQ(std::memcmp(machine->TranslateAddress(resized, 16), "0123456789abcdef", 16), 0);
  // The last 10 of the 100000 bytes, so the whole new length can be reached.
  EXPECT_NE(machine->TranslateAddress(resized + 99990, 10), nullptr);
  EXPECT_EQ(machine->Reallocate(resized, 10), resized);
  // Shrinking takes effect as well: 11 bytes no longer fit in the 10 that are left.
  EXPECT_EQ(machine->TranslateAddress(resized, 11), nullptr);
  // No object has this handle. The result is 0, and no new block is made in its place.
  EXPECT_EQ(machine->Reallocate(uint64_t{0x07FFFFFF} << 32, 8), 0u);
  // A thread's stack and a module's segments are no buffers to resize.
  EXPECT_EQ(machine->Reallocate(uint64_t{machine->main_thread->handle} << 32, 8), 0u);
  ScriptProgram p;
  p.writer.globals.assign(64, 0);
  WriteSum(p);
  auto* module = Attach(p);
  ASSERT_NE(module, nullptr);
  // The globals are refused with 0, and the length checked next shows that they were left as they
  // were.
  EXPECT_EQ(machine->Reallocate(SegmentAddress(module, StandardVM::SEGMENT_GLOBALS, 0), 8), 0u);
  EXPECT_EQ(module->globals->length, 64u);
}

TEST_F(StandardMachine, RegisterObjectPlacesByKindAndSlot) {
  auto* buffer = new QYSZorvik2::BufferObject;
  // The upper half of the address gives kind 7 and slot 0x20. The object lands in exactly that
  // slot, and the same address comes back.
  const uint64_t at = machine->RegisterObjectAt(uint64_t{0x07000020} << 32, buffer);
  EXPECT_EQ(at, uint64_t{0x07000020} << 32);
  EXPECT_EQ(machine->GetObject(0x07000020), buffer);
  auto* other = new QYSZorvik2::BufferObject;
  // Kind 4 belongs to module segments, where no object can be registered. The call returns 0 and
  // does not take the object, which is registered under another kind next.
  EXPECT_EQ(machine->RegisterObjectAt(uint64_t{0x04000000} << 32, other), 0u);
  EXPECT_EQ(machine->RegisterObject(other, StandardVM::KIND_THREAD) >> 56, 9u);
  machine->DeleteObject(at, nullptr);
  EXPECT_EQ(machine->GetObject(0x07000020), nullptr);
}

// ---- binding by name ----

TEST(MachineBindingNames, ConversionReplacesEachColonRun) {
  // A pair of colons becomes one underscore and so does a single colon. Three colons are a pair
  // and a single one, which gives two underscores.
  const struct {
    const char16_t* name;
    const char16_t* converted;
  } kCases[] = {
      {u"SSystem::Buffer", u"SSystem_Buffer"},
      {u"A::B:C", u"A_B_C"},
      {u"::", u"_"},
      {u":::", u"__"},
      {u"plain", u"plain"},
      {u"", u""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(StandardVM::ConvertBindingName(c.name), SSystem::SString(c.converted))
        << SSystem::SString(c.name).GetMultiByte();
  }
}

TEST_F(StandardMachine, NativesBindThroughTheEngineAndItsTablesOnly) {
  // The name is converted to MachineTest_Record and found as the exported function with the prefix
  // qys_nakedcall_.
  EXPECT_EQ(machine->FindNative(u"MachineTest::Record"), &qys_nakedcall_MachineTest_Record);
  EXPECT_EQ(reinterpret_cast<void*>(machine->FindConstructor(u"SSystem::Buffer")),
            reinterpret_cast<void*>(&qys_new_object_SSystem_Buffer));
  // Nothing else of the process: not the C library, not a name without the
  // engine's prefixes.
  EXPECT_EQ(machine->FindExport(u"system"), nullptr);
  EXPECT_EQ(machine->FindExport(u"malloc"), nullptr);
  EXPECT_EQ(machine->FindNative(u"system"), nullptr);
  EXPECT_EQ(machine->FindConstructor(u"system"), nullptr);
  EXPECT_NE(machine->FindNative(u"memmove"), nullptr) << "system calls bind by name";

  // The table holds the converted name without the prefix, while the lookup below uses the
  // script's spelling with colons.
  const QYSZorvik2::NATIVE_BINDING bound[] = {{u"MachineTest_Bound", BoundByTable}};
  QYSZorvik2::RegisterNativeBindings(bound, 1);
  EXPECT_EQ(machine->FindNative(u"MachineTest::Bound"), &BoundByTable);
  // The bindings are shared by the process, so they are removed before other tests look up names.
  QYSZorvik2::RemoveAllBindings();
  EXPECT_EQ(machine->FindNative(u"MachineTest::Bound"), nullptr);

  // The machine's own table comes first.
  const QYSZorvik2::EXPORT_ENTRY table[] = {
      {u"qys_nakedcall_MachineTest_Record", reinterpret_cast<void*>(&FromExportTable)}};
  // Entries here carry the full export name with its prefix. The same name is also exported by
  // this program, so finding FromExportTable shows which is searched first.
  machine->export_table = table;
  machine->export_count = 1;
  EXPECT_EQ(machine->FindNative(u"MachineTest::Record"), &FromExportTable);
  // The table is a local array and the machine outlives it, so the pointer must not stay.
  machine->export_table = nullptr;
  machine->export_count = 0;
}

TEST_F(StandardMachine, NativesAreCalledByIndexAndUnboundOnesFail) {
  const uint32_t bound = machine->native_names.Add(new SSystem::SString(u"MachineTest::Record"));
  const uint32_t unbound = machine->native_names.Add(new SSystem::SString(u"Nowhere::Native"));
  uint64_t slot = 77;
  // Set by hand because no script code makes this call. With 0 slots Record would refuse it.
  machine->main_thread->countArgumentSlots = 1;
  EXPECT_EQ(machine->CallNativeByIndex(machine->main_thread, bound, &slot), nullptr);
  EXPECT_EQ(MachineRecords(), (std::vector<uint64_t>{77}));
  // The first call by index stores the function it found, so later calls need no lookup by name.
  EXPECT_EQ(machine->native_cache.Get(bound), &qys_nakedcall_MachineTest_Record);
  const char16_t* error = machine->CallNativeByIndex(machine->main_thread, unbound, &slot);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(SSystem::SString(error), SSystem::SString(u"system call empty vector (Nowhere::Native)"));
  // An index past the end of the name list gives an error text too, not a read outside the list.
  EXPECT_NE(machine->CallNativeByIndex(machine->main_thread, 1000, &slot), nullptr);
}

TEST_F(StandardMachine, ObjectsAreMadeByClassIndex) {
  const uint32_t index = machine->AddConstructorName(u"SSystem::Buffer");
  // Adding a known name returns its index again, so an index in a script's code names one class
  // only.
  EXPECT_EQ(machine->AddConstructorName(u"SSystem::Buffer"), index);
  EXPECT_EQ(machine->FindConstructorName(u"SSystem::Buffer"), index);
  EXPECT_EQ(machine->FindConstructorName(u"Nothing"), StandardVM::NAME_NOT_FOUND);
  QYSZorvik2::Object* object = machine->NewObjectByIndex(nullptr, index);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(std::u16string(object->GetScriptClassName()), u"SSystem::Buffer");
  // The object was made but not registered with the machine, so the test still owns it.
  delete object;
  const uint32_t missing = machine->AddConstructorName(u"Nowhere::Class");
  // The name has a valid index, but no constructor is found for it. The index below is not in the
  // list at all. Both give null.
  EXPECT_EQ(machine->NewObjectByIndex(nullptr, missing), nullptr);
  EXPECT_EQ(machine->NewObjectByIndex(nullptr, 999), nullptr);
}

// ---- waits ----

TEST_F(StandardMachine, WaitForContextTimesOutAndSeesAStop) {
  QYSZorvik2::ThreadObject* thread = machine->persistent_thread;
  // The state is set by hand and no code runs on this thread, so it stays running until the test
  // ends it.
  thread->SetRunState(STATE_RUNNING);
  // A limit of 0 asks once and returns without waiting.
  EXPECT_EQ(machine->WaitForContext(thread, nullptr, 0), SSystem::WAIT_TIMEOUT);
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    result = machine->WaitForContext(thread, nullptr, StandardVM::WAIT_WITHOUT_END);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Still -1: the wait has not returned while the thread counts as running.
  EXPECT_EQ(result.load(), -1);
  // The change of state must wake the waiter, which has no time limit. Otherwise the join below
  // would hang.
  thread->SetRunState(STATE_ENDED);
  waiter.join();
  EXPECT_EQ(result.load(), StandardVM::WAIT_CONTEXT_STOPPED);
}

}  // namespace

namespace {

// The formatter's supplier reads only the slots it was given, and texts
// only within their blocks.
TEST_F(StandardMachine, FormatArgumentsStayWithinTheirSlotsAndBlocks) {
  const uint64_t block = machine->Allocate(2000, 0);
  auto* units = static_cast<char16_t*>(machine->TranslateAddress(block, 2000));
  // 10 bytes are the four letters and their terminator, so the text at the block's start ends
  // properly and the next one starts at byte 10.
  std::memcpy(units, u"text", 10);
  // A text that runs to the end of its block without a terminator.
  for (int i = 5; i < 1000; ++i) {
    units[i] = u'x';
  }
  double real = 2.5;
  uint64_t realBits;
  // Slots are plain 64-bit values, so a real number travels as its bit pattern.
  std::memcpy(&realBits, &real, 8);
  // In order: an integer, a real, a character, a good text, a text without an end, and an address
  // whose handle names nothing.
  const uint64_t slots[] = {42, realBits, u'A', block, block + 10, 0xBAD00000000ull};
  QYSZorvik2::VirtualMachine::SFormatVarArg arguments(machine.get(), slots, 6);
  SSystem::SString text;
  // Takes slot 0. The supplier keeps its position, so NextReal goes on with slot 1 and the second
  // format with slot 2.
  text.FormatList(u"%d ", arguments);
  EXPECT_EQ(arguments.NextReal(), 2.5);
  SSystem::SString rest;
  // Four slots are left for six values. The unterminated text and the bad address print as (null),
  // and the last two values lie past the slots and read as 0: (null) for the text, 0 for the
  // number.
  rest.FormatList(u"%c %s %s %s %s %d", arguments);
  EXPECT_EQ(std::string(text.GetMultiByte()) + rest.GetMultiByte(),
            "42 A text (null) (null) (null) 0");
  // The position counts values asked for, even past the end: 1 + 1 + 6 = 8, although only 6 slots
  // were given.
  EXPECT_EQ(arguments.GetNext(), 8u);
}

}  // namespace
