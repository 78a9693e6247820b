// The system calls, each made from a module of the test writer through a
// function that forwards its arguments to the call by name.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_syscalls.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_environment.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_ui.h"
#include "qys_machine_fixture.h"
#include "support/trace_capture.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::MachineTest;
using ZorvikTest::ScriptProgram;

// Arguments and results of a call travel as 64-bit slots, so a double has to go in as its bit
// pattern. A cast would convert the value instead and turn 2.5 into 2; memcpy keeps the bits and
// respects the aliasing rules.
uint64_t SysCallTestBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The way back for calls that leave a double in the accumulator. The results of "round" and
// "floor" do not pass through here, because those two give integers.
double SysCallTestDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Walks the table from the front, so the lookup does not depend on its sort order. An unknown name
// gives nullptr. Calling the function found here directly lets a test choose the context, the slot
// count and the slots itself, and see the error text that is returned.
SysCallFunction FindSysCall(const char* name) {
  for (uint32_t i = 0; i < countSysCall; ++i) {
    if (std::strcmp(entrySysCall[i].name, name) == 0) {
      return entrySysCall[i].function;
    }
  }
  return nullptr;
}

using SystemCalls = ZorvikTest::ForwardingTest;

TEST_F(SystemCalls, MemoryCallsCopyFillAndRefuseWhatDoesNotTranslateOrIsCode) {
  Forward("memmove", 3);
  Forward("memset", 3);
  Forward("malloc", 1);
  Forward("realloc", 2);
  Forward("free", 1);
  Load();
  const uint64_t block = Call("malloc", {64});
  ASSERT_NE(block, 0u);
  uint8_t* host = Host(block, 64);
  ASSERT_NE(host, nullptr);
  // A sentinel just behind the sixteen bytes filled next; it must still read 0x5A afterwards.
  host[16] = 0x5A;
  // The fill value is wider than a byte and only its low byte counts: 0x1A5 writes 0xA5. The
  // result is the destination address, and 0 stands for a refusal further down.
  EXPECT_EQ(Call("memset", {block, 0x1A5, 16}), block);
  EXPECT_EQ(host[0], 0xA5);
  EXPECT_EQ(host[15], 0xA5);
  EXPECT_EQ(host[16], 0x5A);
  std::memcpy(host + 32, "script", 6);
  EXPECT_EQ(Call("memmove", {block + 2, block + 32, 6}), block + 2);
  EXPECT_EQ(std::memcmp(host + 2, "script", 6), 0);
  // Overlapping ranges move as if through a copy.
  EXPECT_EQ(Call("memmove", {block + 3, block + 2, 6}), block + 3);
  // Bytes 2 to 7 went to 3 to 8, so five bytes overlap. A plain forward byte copy would have read
  // bytes it had just overwritten and filled the range with "s".
  EXPECT_EQ(std::memcmp(host + 3, "script", 6), 0);

  // A source that does not translate, or a range past any block: nothing moves.
  const uint8_t before = host[40];
  // 0x40000000 bytes is 1 GiB against a block of 64 bytes, so the whole range has to be checked
  // and not just its first byte. Byte 40 would show a copy that began before the refusal.
  EXPECT_EQ(Call("memmove", {block + 40, 0x7700000000000010ull, 4}), 0u);
  EXPECT_EQ(Call("memmove", {block + 40, block, 0x40000000}), 0u);
  EXPECT_EQ(Call("memset", {block + 40, 0, 0x40000000}), 0u);
  EXPECT_EQ(host[40], before);

  // The module's code image stays as loaded.
  const uint64_t code = CodeAddress();
  EXPECT_EQ(Call("memset", {code, 0, 4}), 0u);
  EXPECT_EQ(Call("memmove", {code, block, 4}), 0u);
  EXPECT_EQ(Call("memmove", {block, code, 4}), block);  // reading code is allowed

  // Growing may move the block, so the pointer in "host" is not used from here on and the address
  // is translated again through Host().
  const uint64_t grown = Call("realloc", {block, 4096});
  ASSERT_NE(grown, 0u);
  ASSERT_NE(Host(grown, 4096), nullptr);
  // After the overlapping move the text starts at offset 3, so offset 4 holds "cript". Its five
  // bytes end at offset 9, which is the length asked of Host().
  EXPECT_EQ(std::memcmp(Host(grown, 9) + 4, "cript", 5), 0);
  // Freeing address 0 is accepted and does nothing visible; after the real free the old address no
  // longer translates.
  Call("free", {0});
  Call("free", {grown});
  EXPECT_EQ(Host(grown, 1), nullptr);
}

TEST_F(SystemCalls, MathCallsTakeAndGiveDoubles) {
  // Functions of one argument get a second slot too, with b as 0, so one loop can forward and call
  // them together with "pow" and "atan2".
  struct Case {
    const char* name;
    double a, b, expected;
  };
  const Case cases[] = {
      {"fabs", -2.5, 0, 2.5},      {"log", M_E, 0, 1},          {"log10", 1000, 0, 3},
      {"sqrt", 2.25, 0, 1.5},      {"sin", 0, 0, 0},            {"cos", 0, 0, 1},
      {"tan", 0, 0, 0},            {"asin", 1, 0, M_PI / 2},    {"acos", 1, 0, 0},
      {"atan", 1, 0, M_PI / 4},    {"pow", 2, 10, 1024},        {"atan2", 1, -1, 3 * M_PI / 4},
  };
  for (const Case& c : cases) {
    Forward(c.name, 2);
  }
  Forward("round", 1);
  Forward("floor", 1);
  Load();
  for (const Case& c : cases) {
    EXPECT_NEAR(SysCallTestDouble(Call(c.name, {SysCallTestBits(c.a), SysCallTestBits(c.b)})),
                c.expected, 1e-12)
        << c.name;
  }
  // A NaN compares unequal even to itself, so this result needs isnan and cannot stand in the
  // table above.
  EXPECT_TRUE(std::isnan(SysCallTestDouble(Call("sqrt", {SysCallTestBits(-1.0), 0}))));
  EXPECT_EQ(Call("round", {SysCallTestBits(2.5)}), 2u);  // ties to even
  EXPECT_EQ(Call("round", {SysCallTestBits(3.5)}), 4u);
  EXPECT_EQ(static_cast<int64_t>(Call("round", {SysCallTestBits(-1.6)})), -2);
  // Floor goes towards negative infinity: -1.5 gives -2, where cutting off the fraction would give
  // -1.
  EXPECT_EQ(static_cast<int64_t>(Call("floor", {SysCallTestBits(-1.5)})), -2);
  // Beyond the 64-bit range, and NaN: the processor's integer indefinite.
  for (double beyond : {1e300, -1e19, 9223372036854775808.0, std::nan("")}) {
    // 9223372036854775808.0 is 2 to the 63rd, one more than the largest int64_t, so it is the
    // smallest positive double that is out of range.
    EXPECT_EQ(Call("round", {SysCallTestBits(beyond)}), 0x8000000000000000ull) << beyond;
    EXPECT_EQ(Call("floor", {SysCallTestBits(beyond)}), 0x8000000000000000ull) << beyond;
  }
  // -2 to the 63rd is still in range and converts exactly. Its bits equal the out-of-range result
  // above, so a script cannot tell the two apart by the result alone.
  EXPECT_EQ(static_cast<int64_t>(Call("floor", {SysCallTestBits(-9223372036854775808.0)})), INT64_MIN);
}

TEST_F(SystemCalls, AtomicsGiveTheOldValueForTheExchangeAndTheNewOneOtherwise) {
  const char* names[] = {"SSystem::AtomicXchg", "SSystem::AtomicAdd", "SSystem::AtomicSub",
                         "SSystem::AtomicOr",   "SSystem::AtomicAnd", "SSystem::AtomicXor"};
  for (const char* name : names) {
    Forward(name, 2);
  }
  Forward("malloc", 1);
  Load();
  const uint64_t cell = Call("malloc", {8});
  uint64_t* host = reinterpret_cast<uint64_t*>(Host(cell, 8));
  ASSERT_NE(host, nullptr);
  *host = 40;
  // The calls build on one another, so their order matters: 40 + 2 = 42; the exchange gives back
  // 42 and leaves 0xF0; minus 0x10 is 0xE0; or 0x0F is 0xEF; and 0x3C is 0x2C; xor 0xFF is 0xD3.
  EXPECT_EQ(Call("SSystem::AtomicAdd", {cell, 2}), 42u);
  EXPECT_EQ(Call("SSystem::AtomicXchg", {cell, 0xF0}), 42u);
  EXPECT_EQ(*host, 0xF0u);
  EXPECT_EQ(Call("SSystem::AtomicSub", {cell, 0x10}), 0xE0u);
  EXPECT_EQ(Call("SSystem::AtomicOr", {cell, 0x0F}), 0xEFu);
  EXPECT_EQ(Call("SSystem::AtomicAnd", {cell, 0x3C}), 0x2Cu);
  EXPECT_EQ(Call("SSystem::AtomicXor", {cell, 0xFF}), 0xD3u);
  EXPECT_EQ(*host, 0xD3u);
  // Untranslatable or code addresses: acc 0, nothing written.
  EXPECT_EQ(Call("SSystem::AtomicAdd", {0x7700000000000010ull, 1}), 0u);
  EXPECT_EQ(Call("SSystem::AtomicXchg", {CodeAddress(), 1}), 0u);
}


// A host call holds the engine-wide mutex for its run, so the wait is made
// from a thread of its own on a running context: with the test holding the
// mutex a 25 ms wait ends in a time-out; once it is free the call takes it and
// UnlockAllSystem counts the level. A context that is not running gets 2.
TEST_F(SystemCalls, LockSystemTimesOutWhileAnotherThreadHoldsTheMutex) {
  const SysCallFunction lock = FindSysCall("SSystem::LockSystem");
  const SysCallFunction unlockAll = FindSysCall("SSystem::UnlockAllSystem");
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(unlockAll, nullptr);
  Context context(0);
  context.pVM = machine.get();
  context.countArgumentSlots = 1;
  uint64_t timeout = 25;
  // Makes one attempt on a new thread and returns its accumulator. The timeout is captured by
  // reference, so later changes to it apply. Unlocking happens inside the same thread because the
  // levels belong to the thread that took them, and the result is read only after the join.
  const auto lockOnAThread = [&] {
    // Starts as a value that differs from the results expected below: 0 for taken, 2 for a context
    // that is not running and 4 for a time-out.
    uint64_t result = ~uint64_t{0};
    std::thread waiter([&] {
      EXPECT_EQ(lock(&context, &timeout), nullptr);
      result = context.regs[REG_ACC];
      if (result == 0) {
        unlockAll(&context, nullptr);
        EXPECT_EQ(context.regs[REG_ACC], 1u);
      }
    });
    waiter.join();
    return result;
  };
  context.SetRunState(STATE_RUNNING);
  ASSERT_EQ(SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE), SSystem::WAIT_ACQUIRED);
  EXPECT_EQ(lockOnAThread(), 4u);
  SSystem::g_mutexGlobal->Release();
  EXPECT_EQ(lockOnAThread(), 0u);
  timeout = ~uint64_t{0};
  EXPECT_EQ(lockOnAThread(), 0u);
  context.SetRunState(STATE_SUSPENDED);
  EXPECT_EQ(lockOnAThread(), 2u);
  // The test released its own level and the waiters released theirs, so a count other than 0 means
  // that a level was lost on one of these paths.
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), 0);
}

// From a script: a host call holds a level of its own, so a script's lock
// re-enters at once and its release leaves the call's level alone.
TEST_F(SystemCalls, AScriptLocksAndUnlocksTheSystemInsideAHostCall) {
  Forward("SSystem::LockSystem", 1);
  Forward("SSystem::UnlockSystem", 0);
  Load();
  EXPECT_EQ(Call("SSystem::LockSystem", {~uint64_t{0}}), 0u);
  // Each Call is a run of its own, and a run gives back the levels it still holds when it ends.
  // The lock taken by the previous Call is therefore no longer held when this one starts.
  EXPECT_EQ(Call("SSystem::UnlockSystem", {}), 0u);
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), 0);
}

// A long sleep of a thread that is being stopped ends within a step.
TEST_F(SystemCalls, SleepMilliSecReturnsWhenTheRunStateLeavesRunning) {
  const SysCallFunction sleep = FindSysCall("SSystem::SleepMilliSec");
  ASSERT_NE(sleep, nullptr);
  Context context(0);
  context.countArgumentSlots = 1;
  context.SetRunState(STATE_RUNNING);
  uint64_t milliseconds = 0xFFFFFFFF;  // about 49 days
  std::atomic<bool> returned{false};
  std::thread sleeper([&] {
    EXPECT_EQ(sleep(&context, &milliseconds), nullptr);
    returned = true;
  });
  // Gives the sleeper time to enter the call. The check that follows shows that it is really
  // sleeping and did not return at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  context.SetRunState(STATE_SUSPENDED);
  // This join returns in reasonable time only if the sleep looks at the run state while it waits;
  // otherwise it would last for the whole 49 days.
  sleeper.join();
  EXPECT_TRUE(returned);
}

TEST_F(SystemCalls, TimeAndProcessorQueries) {
  Forward("SSystem::GetCPUFamily", 0);
  Forward("SSystem::GetCPUFeatures", 0);
  Forward("SSystem::GetLogicalProcessorCount", 0);
  Forward("SSystem::GetPerformanceFrequency", 0);
  Forward("SSystem::GetPerformanceCounter", 0);
  Forward("SSystem::CurrentLocalDate", 1);
  Forward("SSystem::GetMemoryStatus", 1);
  Forward("SSystem::DifferenceInLocalTime", 2);
  Forward("SSystem::SleepMilliSec", 1);
  Forward("malloc", 1);
  Load();
  EXPECT_EQ(Call("SSystem::GetCPUFamily", {}), 0u);
  EXPECT_EQ(Call("SSystem::GetCPUFeatures", {}) & 0x1A, 0x1Au);  // MMX, SSE, SSE2 on x86-64
  EXPECT_GE(Call("SSystem::GetLogicalProcessorCount", {}), 1u);
  EXPECT_EQ(Call("SSystem::GetPerformanceFrequency", {}), 1000000000u);
  const uint64_t first = Call("SSystem::GetPerformanceCounter", {});
  // At 1000000000 counts a second the counter runs in nanoseconds, so two milliseconds move it by
  // about 2000000 and a strict comparison is enough.
  Call("SSystem::SleepMilliSec", {2});
  EXPECT_GT(Call("SSystem::GetPerformanceCounter", {}), first);

  const uint64_t record = Call("malloc", {64});
  ASSERT_NE(Host(record, 64), nullptr);
  Call("SSystem::CurrentLocalDate", {record});
  uint16_t year;
  std::memcpy(&year, Host(record, 2), 2);
  EXPECT_GE(year, 2024);
  Call("SSystem::GetMemoryStatus", {record});
  uint64_t totalPhysical;
  std::memcpy(&totalPhysical, Host(record, 8), 8);
  EXPECT_GT(totalPhysical, 0u);
  // A zone name too long for the block is not asked for.
  std::memset(Host(record, 64), 0x55, 64);
  // The second argument counts UTF-16 units, not bytes. 64 units need 128 bytes, but only 32 bytes
  // of the 64 requested remain behind the offset; 32 units from the start of the record need
  // exactly 64.
  Call("SSystem::DifferenceInLocalTime", {record + 32, 64});
  EXPECT_EQ(Host(record, 64)[32], 0x55);
  Call("SSystem::DifferenceInLocalTime", {record, 32});
  char16_t name[32];
  std::memcpy(name, Host(record, 64), sizeof name);
  EXPECT_NE(std::char_traits<char16_t>::find(name, 32, u'\0'), nullptr);
  // At an odd address the name is written bytewise.
  std::memset(Host(record, 64), 0x55, 64);
  // 31 units take 62 bytes, so from offset 1 they end at byte 62 and stay inside the record.
  Call("SSystem::DifferenceInLocalTime", {record + 1, 31});
  char16_t odd[31];
  // A char16_t must not be read through a pointer to an odd address, so the bytes are copied into
  // an aligned array first. The comparison then covers the characters of the name without its
  // terminator.
  std::memcpy(odd, Host(record, 64) + 1, sizeof odd);
  EXPECT_EQ(std::memcmp(odd, name, std::char_traits<char16_t>::length(name) * 2), 0);
}

// The record queries fail with their texts; every call that needs arguments
// refuses a call short of them.
TEST_F(SystemCalls, ShortOrInvalidArgumentsFailWithATextNamingTheCall) {
  Context context(0);
  context.pVM = machine.get();
  const auto find = FindSysCall;
  const char* needArguments[] = {"memmove", "memset", "malloc", "realloc", "free", "pow",
                                 "SSystem::AtomicAdd", "SSystem::LockSystem", "SSystem::SleepMilliSec",
                                 "sprintf_s", "vsprintf_s", "SSystem::Trace", "object_new",
                                 "object_delete", "throw_exception", "SSystem::MessageBox",
                                 "SSystem::GetModuleExportFunction"};
  uint64_t slots[4] = {};
  for (const char* name : needArguments) {
    SysCallFunction function = find(name);
    ASSERT_NE(function, nullptr) << name;
    // The slots exist and hold zeros; the count alone says that no argument was passed. The
    // refusal must therefore come from the count, before a slot is used.
    context.countArgumentSlots = 0;
    // A native call reports failure by returning a text and success by returning nullptr.
    const char16_t* text = function(&context, slots);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(SSystem::SString(text), SSystem::SString(u"too few arguments (") + SSystem::SString(name) +
                                          SSystem::SString(u")"));
  }
  // One argument is now enough for these three calls, so the count check passes and the address
  // itself is what gets refused.
  context.countArgumentSlots = 1;
  slots[0] = 0x7700000000000010ull;
  EXPECT_EQ(SSystem::SString(find("SSystem::GetMemoryStatus")(&context, slots)),
            SSystem::SString(u"invalid pointer (SSystem::GetMemoryStatus)"));
  EXPECT_EQ(SSystem::SString(find("SSystem::CurrentLocalDate")(&context, slots)),
            SSystem::SString(u"invalid pointer (SSystem::CurrentLocalDate)"));
  EXPECT_EQ(SSystem::SString(find("SSystem::GetPlatformInformation")(&context, slots)),
            SSystem::SString(u"invalid pointer (SSystem::GetPlatformInformation)"));
}

TEST_F(SystemCalls, TheSortedTableComparesNamesAsBytes) {
  int family = -1;
  int features = -1;
  for (uint32_t i = 0; i < countSysCall; ++i) {
    if (i > 0) {
      // Strictly less also rules out a name that appears twice.
      EXPECT_LT(std::strcmp(entrySysCall[i - 1].name, entrySysCall[i].name), 0);
    }
    family = std::strcmp(entrySysCall[i].name, "SSystem::GetCPUFamily") == 0 ? int(i) : family;
    features = std::strcmp(entrySysCall[i].name, "SSystem::GetCPUFeatures") == 0 ? int(i) : features;
  }
  // Adding or removing a system call means changing this number as well.
  EXPECT_EQ(countSysCall, 54u);
  for (uint32_t i = 0; i < countSysCall; ++i) {
    EXPECT_NE(entrySysCall[i].function, nullptr) << entrySysCall[i].name;
  }
  // "GetCPUFamily" and "GetCPUFeatures" first differ at "a" and "e", so they must be neighbours in
  // this order. If neither were found, -1 would be compared with 0 and the check would still fail.
  EXPECT_EQ(features, family + 1);
}


// ---- formatting ----

TEST_F(SystemCalls, SprintfCopiesWhatFitsAndCountsTheWholeText) {
  Forward("sprintf_s", 5);
  Load();
  const uint64_t destination = machine->Allocate(64, 0);
  // A unit that was not written reads as U+7F7F, which makes a missing terminator visible in the
  // comparisons below.
  std::memset(Host(destination, 64), 0x7F, 64);
  const uint64_t format = ScriptText(u"%s%d");
  const uint64_t word = ScriptText(u"abc");
  // "abc12": five characters. Capacity 4 copies 4 without terminator.
  EXPECT_EQ(Call("sprintf_s", {destination, 4, format, word, 12}), 4u);
  EXPECT_EQ(HostText(destination, 5), std::u16string(u"abc1\u7F7F", 5));
  // Capacity 6 holds the text and its terminator.
  EXPECT_EQ(Call("sprintf_s", {destination, 6, format, word, 12}), 5u);
  // The length is given explicitly so that the terminator is compared too; the result of 5 does
  // not count it.
  EXPECT_EQ(HostText(destination, 6), std::u16string(u"abc12\0", 6));
  // A destination in no block (or in code) gets nothing and the length.
  EXPECT_EQ(Call("sprintf_s", {0x7700000000000010ull, 6, format, word, 12}), 5u);
  EXPECT_EQ(Call("sprintf_s", {CodeAddress(), 6, format, word, 12}), 5u);
  // A format that does not translate gives -1.
  EXPECT_EQ(Call("sprintf_s", {destination, 6, 0x7700000000000010ull, 0, 0}), ~uint64_t{0});
  // A format text that runs to the end of its block without terminator.
  const uint64_t unended = machine->Allocate(2048, 0);
  // Two bytes of 0x41 make the unit 0x4141, so no unit of the block is a terminator and the search
  // for one must stop at the end of the block.
  std::memset(Host(unended, 2048), 0x41, 2048);
  EXPECT_EQ(Call("sprintf_s", {destination, 6, unended, 0, 0}), ~uint64_t{0});
}

// The values stop at the slots the processor counted (missing numbers are 0,
// texts "(null)") and "vsprintf_s" reads its array only within its block.
TEST_F(SystemCalls, FormattingReadsNoValuePastItsSlotsOrItsArrayBlock) {
  const SysCallFunction sprintfS = FindSysCall("sprintf_s");
  const SysCallFunction vsprintfS = FindSysCall("vsprintf_s");
  Context context(0);
  context.pVM = machine.get();
  const uint64_t destination = machine->Allocate(128, 0);
  const uint64_t word = ScriptText(u"w");
  // Destination, capacity and format take three slots, so a count of five leaves two values, 7 and
  // the word. The sixth slot exists but is not counted, and the last two fields of the format get
  // the replacements.
  uint64_t slots[6] = {destination, 64, ScriptText(u"%d|%s|%d|%s"), 7, word, 0};
  context.countArgumentSlots = 5;
  EXPECT_EQ(sprintfS(&context, slots), nullptr);
  EXPECT_EQ(HostText(destination, context.regs[REG_ACC]), u"7|w|0|(null)");

  // An array of two values at the end of a block of its own.
  const uint64_t array = machine->Allocate(2048, 0);
  const uint64_t values[2] = {5, word};
  // The two values fill the last 16 bytes of the block. A third one would start just past its end,
  // so the last two fields count as missing.
  std::memcpy(Host(array + 2048 - 16, 16), values, 16);
  uint64_t vslots[4] = {destination, 64, ScriptText(u"%d %s %d %s"), array + 2048 - 16};
  context.countArgumentSlots = 4;
  EXPECT_EQ(vsprintfS(&context, vslots), nullptr);
  EXPECT_EQ(HostText(destination, context.regs[REG_ACC]), u"5 w 0 (null)");
  vslots[3] = 0;  // no array: every value missing
  EXPECT_EQ(vsprintfS(&context, vslots), nullptr);
  EXPECT_EQ(HostText(destination, context.regs[REG_ACC]), u"0 (null) 0 (null)");
}

TEST_F(SystemCalls, TraceWritesTheFormattedText) {
  Forward("SSystem::Trace", 3);
  Load();
  ZorvikTest::TraceCapture trace;
  Call("SSystem::Trace", {ScriptText(u"script %s=%d\n"), ScriptText(u"n"), 42});
  EXPECT_TRUE(trace.Contains("script n=42\n"));
  // Without this the text of the first call would still be captured, and the check for an empty
  // trace would fail.
  trace.Clear();
  Call("SSystem::Trace", {0x7700000000000010ull, 0, 0});
  EXPECT_TRUE(trace.All().empty());
}

// ---- objects, exceptions, platform, exports, message boxes ----

TEST_F(SystemCalls, ObjectsAreMadePrivateOrSharedAndDeleted) {
  Forward("object_new", 1);
  Forward("object_shared_new", 1);
  Forward("object_delete", 1);
  Load();
  const uint32_t buffer = machine->AddConstructorName(u"SSystem::Buffer");
  const uint64_t privateObject = Call("object_new", {buffer});
  const uint64_t sharedObject = Call("object_shared_new", {buffer});
  // The top byte of an object address tells private (7) from shared (8). The upper 32 bits as a
  // whole are what GetObject() takes to find the object.
  EXPECT_EQ(privateObject >> 56, 7u);
  EXPECT_EQ(sharedObject >> 56, 8u);
  ASSERT_NE(machine->GetObject(static_cast<uint32_t>(privateObject >> 32)), nullptr);
  Call("object_delete", {privateObject});
  EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(privateObject >> 32)), nullptr);
  Call("object_delete", {0x7700000000000000ull});  // nothing there: nothing happens
  EXPECT_NE(machine->GetObject(static_cast<uint32_t>(sharedObject >> 32)), nullptr);

  // Called directly, because the text returned on failure is what is checked here. The name can be
  // registered although no such class exists; only making the object fails.
  Context context(0);
  context.pVM = machine.get();
  context.countArgumentSlots = 1;
  uint64_t missing = machine->AddConstructorName(u"Nowhere::Class");
  EXPECT_EQ(SSystem::SString(FindSysCall("object_new")(&context, &missing)),
            SSystem::SString(u"object の生成に失敗しました"));
}

// Keeps copies of the reported messages, so they can be compared after the runs have ended.
class ThrowReports : public QYSZorvik2::ExceptionHandler {
 public:
  bool OnException(QYSZorvik2::StandardVM*, Context*, const char16_t* message) override {
    messages.emplace_back(message);
    return true;
  }
  std::vector<std::u16string> messages;
};

// "throw" passes its four arguments to throw_exception, under a handler
// record (which gives r146, the third word) when protect is set.
TEST_F(SystemCalls, ThrowExceptionGoesToTheHandlerOrEndsTheRunWithItsMessage) {
  m_program.writer.globals.assign(0x80, 0);
  const ScriptProgram::Label handler = m_program.Function(u"handler");
  // The handler starts with the stack as it was at the throw. The four words pushed for the call,
  // 4 * 8 = 32 bytes, must go before Ret can find the return address.
  m_program.code.AddSP(32);
  m_program.code.Move(REG_ACC, REG_EXCEPTION_CODE + 2);
  m_program.code.Ret();
  for (bool protect : {true, false}) {
    m_labels.emplace_back(protect ? "protected" : "bare",
                          m_program.Function(protect ? u"protected" : u"bare"));
    if (protect) {
      // The handler record lies in the globals at 0x40. Its first word is the handler's address
      // and REG_XP points at it; the unprotected function sets REG_XP to 0 instead.
      m_program.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
      m_program.MoveFunctionAddress(1, handler);
      m_program.code.Store(TYPE_64, At(REG_XP), 1);
    } else {
      m_program.code.MoveImmediate(REG_XP, 0);
    }
    for (int i = 0; i < 4; ++i) {
      // The offset stays the same while each push moves the stack pointer down by 8, so the passes
      // read the fourth, third, second and first argument in turn. For 5, 6, 77, 8 the 8 is pushed
      // first and the 5 ends on top.
      m_program.code.Load(0, 1, At(REG_SP, 32));
      m_program.code.Push(1);
    }
    m_program.CallNative(u"throw_exception");
    m_program.code.AddSP(32);
    // Reached only if throw_exception returned to its caller. The results 77 and 0 below show that
    // it did not.
    m_program.code.MoveImmediate(REG_ACC, 1);
    m_program.code.Ret();
  }
  Load();
  ThrowReports reports;
  machine->exception_handler = &reports;
  EXPECT_EQ(Call("protected", {5, 6, 77, 8}), 77u);
  EXPECT_EQ(machine->main_thread->regs[REG_EXCEPTION_CODE], 5u);
  EXPECT_EQ(machine->main_thread->regs[REG_EXCEPTION_CODE + 3], 8u);
  EXPECT_TRUE(reports.messages.empty());

  EXPECT_EQ(Call("bare", {0x80000000, ScriptText(u"thrown text"), 0, 0}), 0u);
  // The code is widened with its sign, so 0x80000000 appears in the register with its upper half
  // set.
  EXPECT_EQ(machine->main_thread->regs[REG_EXCEPTION_CODE], 0xFFFFFFFF80000000ull);
  // The second value serves as the message only with the code 0x80000000 and only if it
  // translates. This call breaks the first condition and the next one the second, so both report
  // the general text.
  Call("bare", {0x1234, ScriptText(u"not a message"), 0, 0});
  Call("bare", {0x80000000, 0x7700000000000010ull, 0, 0});
  ASSERT_EQ(reports.messages.size(), 3u);
  EXPECT_EQ(reports.messages[0], u"thrown text");
  EXPECT_EQ(reports.messages[1], u"処理されない例外がスローされました");
  EXPECT_EQ(reports.messages[2], u"処理されない例外がスローされました");
  // The machine outlives the local "reports", so the pointer must be taken back before the test
  // returns.
  machine->exception_handler = nullptr;
}

TEST_F(SystemCalls, PlatformInformationCarriesTheTranslatorCodeWhenItIsOn) {
  Forward("SSystem::GetPlatformInformation", 1);
  Load();
  const uint64_t record = machine->Allocate(32, 0);
  // A field the call leaves unwritten would read 0x55555555 and could not pass for one of the
  // zeros expected below.
  std::memset(Host(record, 32), 0x55, 32);
  Call("SSystem::GetPlatformInformation", {record});
  uint32_t fields[8];
  std::memcpy(fields, Host(record, 32), 32);
  EXPECT_EQ(fields[0], 0u);
  EXPECT_EQ(fields[1], SSystem::PLATFORM_WORKSTATION);
  EXPECT_EQ(fields[3], 64u);
  EXPECT_EQ(fields[4], 0u);
  SSystem::SEnvironment environment;
  environment.EnableZorvik2JITCompiler(true);
  // The environment is a local that the machine only points to, so it is set for this one call and
  // cleared right after it.
  machine->environment = &environment;
  Call("SSystem::GetPlatformInformation", {record});
  machine->environment = nullptr;
  std::memcpy(fields, Host(record, 32), 32);
  EXPECT_EQ(fields[4], 1 | GetJITFeatureCode());
  EXPECT_EQ(GetJITFeatureCode(), 0x73u);  // every x86-64 processor has SSE2
}

TEST_F(SystemCalls, ModuleExportFunctionFindsAnAttachedModulesFunction) {
  Forward("SSystem::GetModuleExportFunction", 2);
  Load();
  const uint64_t own = CodeAddress();
  // Forward() names the function it makes "call " plus the name of the system call. This module
  // forwards just one, and its address is the start of the code.
  EXPECT_EQ(Call("SSystem::GetModuleExportFunction",
                 {ScriptText(u"call SSystem::GetModuleExportFunction"), 0}),
            own);
  EXPECT_EQ(Call("SSystem::GetModuleExportFunction",
                 {ScriptText(u"call SSystem::GetModuleExportFunction"), ScriptText(u"any")}),
            own);
  // An unknown name and a name that does not translate both give 0 rather than an error text.
  EXPECT_EQ(Call("SSystem::GetModuleExportFunction", {ScriptText(u"nothing"), 0}), 0u);
  EXPECT_EQ(Call("SSystem::GetModuleExportFunction", {0x7700000000000010ull, 0}), 0u);
}

// Takes the place of the current user interface sink while it exists and puts the previous one
// back when destroyed. The boxes are recorded instead of shown, and the fixed answer "no" lets the
// test see that the sink's answer reaches the script.
class SysCallBoxes : public ZPlatform::UserInterfaceSink {
 public:
  SysCallBoxes() { m_previous = ZPlatform::SetUserInterfaceSink(this); }
  ~SysCallBoxes() override { ZPlatform::SetUserInterfaceSink(m_previous); }
  int MessageBox(const char* text, const char* caption, int kind, void*) override {
    boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(kind));
    return ZPlatform::kAnswerNo;
  }
  std::vector<std::string> boxes;

 private:
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

TEST_F(SystemCalls, MessageBoxShowsTheScriptsTextsAndGivesTheAnswer) {
  Forward("SSystem::MessageBox", 4);
  Load();
  SysCallBoxes sink;
  EXPECT_EQ(Call("SSystem::MessageBox",
                 {ScriptText(u"本文"), ScriptText(u"title"), SSystem::MB_KIND_YES_NO, 0}),
            uint64_t(ZPlatform::kAnswerNo));
  // A text that does not translate is shown as an empty one, and a last argument that names no
  // object does not stop the box.
  Call("SSystem::MessageBox", {0x7700000000000010ull, ScriptText(u"t"), 0, 0x7700000000000000ull});
  ASSERT_EQ(sink.boxes.size(), 2u);
  // The script passes the text before the caption; the sink records the caption first.
  EXPECT_EQ(sink.boxes[0], "title|本文|2");
  EXPECT_EQ(sink.boxes[1], "t||0");
}

// A run that ends still holding the engine-wide mutex or the quick lock
// gives them back, so another thread gets them.
TEST_F(SystemCalls, LocksARunStillHoldsAreReleasedWhenItEnds) {
  Forward("SSystem::LockSystem", 1);
  Forward("SSystem::QuickLock", 0);
  Load();
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(Call("SSystem::LockSystem", {~uint64_t{0}}), 0u);
  Call("SSystem::QuickLock", {});
  // The second run takes the quick lock afresh. The count must be 0 after both, which shows that
  // neither run left its level behind.
  Call("SSystem::QuickLock", {});
  EXPECT_TRUE(trace.Contains("holding 1 level(s) of the system lock"));
  EXPECT_TRUE(trace.Contains("holding 1 level(s) of the quick lock"));
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), 0);
  EXPECT_EQ(mutexQuickLock->GetLockCount(), 0);
  EXPECT_EQ(machine->main_thread->countSystemLocks, 0u);
  EXPECT_EQ(machine->main_thread->countQuickLocks, 0u);
  bool taken = false;
  // The check needs another thread, since the thread that already holds the system mutex would
  // simply enter it again. The bounded wait turns a mutex still held into a failed check instead
  // of a hang.
  std::thread other([&] {
    taken = SSystem::g_mutexGlobal->Wait(10000) == SSystem::WAIT_ACQUIRED;
    if (taken) {
      SSystem::g_mutexGlobal->Release();
    }
    mutexQuickLock->Lock();
    mutexQuickLock->Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

}  // namespace
