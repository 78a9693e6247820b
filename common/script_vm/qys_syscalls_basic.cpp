// Memory, math, atomic, lock, time and processor system calls.
#include <cmath>
#include <cstring>
#include <ctime>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_syscall_args.h"
#include "common/script_vm/qys_syscalls.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_synchronism.h"

namespace QYSZorvik2Processor {
namespace SysCalls {

namespace {

// Runs the script calls that need no text formatting or object handling: they turn script
// addresses into host memory, do the work with the C++ library or the platform layer, and put a
// result, where there is one, in acc. Most math goes through two templates and the atomics through
// one shared routine, so their named functions only pick an operation and an error text. The lock
// calls keep counts in the context beside the process-wide mutexes, and these counts must follow
// what the mutexes report. LockSystem and the millisecond sleep wait in short steps and read the
// run state again between them.
template <double (*kFunction)(double)>
const char16_t* SysCallUnaryMath(Context* context, uint64_t* args, const char16_t* shortText) {
  // The count is tested before args[0] is touched, because a slot that was not passed holds
  // nothing this call may read.
  if (context->countArgumentSlots < 1) {
    return shortText;
  }
  // A domain error is not a script error: the square root of -1.0 stores a NaN in acc and still
  // returns null.
  SysCallSetDouble(context, kFunction(SysCallDouble(args[0])));
  return nullptr;
}

template <double (*kFunction)(double, double)>
const char16_t* SysCallBinaryMath(Context* context, uint64_t* args, const char16_t* shortText) {
  if (context->countArgumentSlots < 2) {
    return shortText;
  }
  // Slot order is parameter order, so pow gets the base and then the exponent, and atan2 gets y
  // before x.
  SysCallSetDouble(context, kFunction(SysCallDouble(args[0]), SysCallDouble(args[1])));
  return nullptr;
}

// These wrappers give each overloaded std function one plain double signature that can serve as a
// template argument.
double SysCallFabs(double x) { return std::fabs(x); }
double SysCallLogE(double x) { return std::log(x); }
double SysCallLog10(double x) { return std::log10(x); }
double SysCallSqrt(double x) { return std::sqrt(x); }
double SysCallSin(double x) { return std::sin(x); }
double SysCallCos(double x) { return std::cos(x); }
double SysCallTan(double x) { return std::tan(x); }
double SysCallAsin(double x) { return std::asin(x); }
double SysCallAcos(double x) { return std::acos(x); }
double SysCallAtan(double x) { return std::atan(x); }
double SysCallPow(double a, double b) { return std::pow(a, b); }
double SysCallAtan2(double y, double x) { return std::atan2(y, x); }

// A whole double as a signed 64-bit integer; NaN and values outside the
// range give the processor's "integer indefinite", 0x8000000000000000.
uint64_t SysCallWhole(double x) {
  // A double holds 2^63 exactly, but int64_t ends at 2^63 - 1; hence the limit is excluded at the
  // top and included, negated, at the bottom.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written as a negated range so that NaN, which fails both comparisons, lands here too. The cast
  // below would be undefined for these values.
  if (!(x >= -kLimit && x < kLimit)) {
    return uint64_t{1} << 63;
  }
  // The sign survives as two's complement: -3.0 becomes 0xFFFFFFFFFFFFFFFD.
  return static_cast<uint64_t>(static_cast<int64_t>(x));
}

// The six atomics: every script thread of the process stopped, then the
// atomic lock; an address whose 8 bytes do not translate gives acc = 0.
template <typename Operation>
const char16_t* SysCallAtomic(Context* context, uint64_t* args, const char16_t* shortText,
                              Operation operation) {
  if (context->countArgumentSlots < 2) {
    return shortText;
  }
  const uint64_t address = args[0];
  const uint64_t value = args[1];
  // AssertLock is taken first and released last; keep this nesting. There must be no early return
  // before AssertUnlock, which is why a bad address only skips the work.
  AssertLock();
  mutexGlobalAtomic->Lock();
  uint64_t result = 0;
  MEMORY_BLOCK block{};
  const uint32_t low = SysCallLow(address);
  const uint32_t high = SysCallHigh(address);
  if (!IsCodeBlockId(high) && context->procLookupBlock(context, block, low, high) != 0) {
    const int32_t offset = static_cast<int32_t>(low - block.offsetBase);
    // The end of the 8 bytes is computed in 64 bits so that it cannot wrap. With sizeBlock 16,
    // offset 8 gives 16 and passes, while offset 9 gives 17 and leaves the result at 0. An address
    // just below offsetBase shows up as a negative offset.
    if (offset >= 0 && uint64_t(uint32_t(offset)) + 8 <= block.sizeBlock) {
      uint8_t* place = block.ptrData + offset;
      uint64_t old;
      // Copied bytewise, so the script address need not be aligned to 8.
      std::memcpy(&old, place, sizeof old);
      // The operation changes stored by reference, and what it returns goes to acc; the two may
      // differ, as in AtomicXchg.
      uint64_t stored = old;
      result = operation(old, value, stored);
      std::memcpy(place, &stored, sizeof stored);
    }
  }
  mutexGlobalAtomic->Unlock();
  AssertUnlock();
  context->regs[REG_ACC] = result;
  return nullptr;
}

int64_t SysCallPerformanceNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The seconds are widened first, so the product is formed in 64 bits: 2 s and 5 ns give
  // 2000000005.
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Sleeps in steps of at most 10 ms while the context stays running, so a
// thread being stopped never waits out a long count.
void SysCallSleepWhileRunning(Context* context, uint32_t milliseconds) {
  constexpr uint32_t kStep = 10;
  // A count of 25 sleeps 10, 10 and 5 ms, with the run state read before each step; a count of 0
  // returns at once.
  while (milliseconds > 0 && context->LoadRunState() == STATE_RUNNING) {
    const uint32_t step = milliseconds < kStep ? milliseconds : kStep;
    // At most 10000000 ns, well below the one second that nanosleep requires tv_nsec to stay
    // under.
    timespec pause{0, static_cast<long>(step) * 1000000};
    nanosleep(&pause, nullptr);
    milliseconds -= step;
  }
}

}  // namespace

const char16_t* MemMove(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 3) {
    return u"too few arguments (memmove)";
  }
  const uint32_t length = SysCallLow(args[2]);
  void* destination = SysCallDestination(context, args[0], length);
  const void* source = SysCallSource(context, args[1], length);
  // Both ranges are translated before a byte moves, so a refusal leaves memory unchanged. The
  // script sees 0 in acc and goes on.
  if (destination == nullptr || source == nullptr) {
    context->regs[REG_ACC] = 0;
    return nullptr;
  }
  // The two script ranges may overlap, which memcpy would not allow.
  std::memmove(destination, source, length);
  // The script gets its own address back, not the host pointer.
  context->regs[REG_ACC] = args[0];
  return nullptr;
}

const char16_t* MemSet(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 3) {
    return u"too few arguments (memset)";
  }
  const uint32_t length = SysCallLow(args[2]);
  void* destination = SysCallDestination(context, args[0], length);
  if (destination == nullptr) {
    context->regs[REG_ACC] = 0;
    return nullptr;
  }
  // Only the low byte of the slot is used: 0x1FF fills with 0xFF.
  std::memset(destination, static_cast<uint8_t>(args[1]), length);
  context->regs[REG_ACC] = args[0];
  return nullptr;
}

const char16_t* Malloc(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (malloc)";
  }
  // The size is the low half of the slot: 0x100000010 asks for 16 bytes. The second argument is
  // what separates this call from SharedMalloc.
  context->regs[REG_ACC] = context->pVM->Allocate(SysCallLow(args[0]), 0);
  return nullptr;
}

const char16_t* SharedMalloc(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (shared_malloc)";
  }
  context->regs[REG_ACC] = context->pVM->Allocate(SysCallLow(args[0]), 2);
  return nullptr;
}

const char16_t* Realloc(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 2) {
    return u"too few arguments (realloc)";
  }
  // The address is passed whole, the size as its low 32 bits. The script must go on with the
  // address in acc and not assume that the old one still holds.
  context->regs[REG_ACC] = context->pVM->Reallocate(args[0], SysCallLow(args[1]));
  return nullptr;
}

const char16_t* Free(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (free)";
  }
  // A zero address is ignored, as in the C library's free.
  if (args[0] != 0) {
    context->pVM->Free(args[0], context);
  }
  return nullptr;
}

// The text repeats the name the script uses, so a renamed table row needs its text changed as
// well.
const char16_t* Fabs(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallFabs>(c, a, u"too few arguments (fabs)"); }
const char16_t* Log(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallLogE>(c, a, u"too few arguments (log)"); }
const char16_t* Log10(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallLog10>(c, a, u"too few arguments (log10)"); }
const char16_t* Sqrt(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallSqrt>(c, a, u"too few arguments (sqrt)"); }
const char16_t* Sin(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallSin>(c, a, u"too few arguments (sin)"); }
const char16_t* Cos(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallCos>(c, a, u"too few arguments (cos)"); }
const char16_t* Tan(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallTan>(c, a, u"too few arguments (tan)"); }
const char16_t* Asin(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallAsin>(c, a, u"too few arguments (asin)"); }
const char16_t* Acos(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallAcos>(c, a, u"too few arguments (acos)"); }
const char16_t* Atan(Context* c, uint64_t* a) { return SysCallUnaryMath<SysCallAtan>(c, a, u"too few arguments (atan)"); }
const char16_t* Pow(Context* c, uint64_t* a) { return SysCallBinaryMath<SysCallPow>(c, a, u"too few arguments (pow)"); }
const char16_t* Atan2(Context* c, uint64_t* a) { return SysCallBinaryMath<SysCallAtan2>(c, a, u"too few arguments (atan2)"); }

const char16_t* Round(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (round)";
  }
  // nearbyint follows the current rounding mode; in the default one ties go to the even number, so
  // 2.5 gives 2 and 3.5 gives 4.
  context->regs[REG_ACC] = SysCallWhole(std::nearbyint(SysCallDouble(args[0])));
  return nullptr;
}

const char16_t* Floor(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (floor)";
  }
  // Goes toward minus infinity, so -2.5 becomes -3 and not -2.
  context->regs[REG_ACC] = SysCallWhole(std::floor(SysCallDouble(args[0])));
  return nullptr;
}

// acc receives the value from before the exchange: with 5 in memory and 9 in slot 1, memory ends
// with 9 and acc with 5. The other atomics return the new value.
const char16_t* AtomicXchg(Context* context, uint64_t* args) {
  return SysCallAtomic(context, args, u"too few arguments (SSystem::AtomicXchg)",
                       [](uint64_t old, uint64_t value, uint64_t& stored) { stored = value; return old; });
}

// The sum is unsigned and wraps: a place with all bits set, plus 1, stores and returns 0.
const char16_t* AtomicAdd(Context* context, uint64_t* args) {
  return SysCallAtomic(context, args, u"too few arguments (SSystem::AtomicAdd)",
                       [](uint64_t old, uint64_t value, uint64_t& stored) { return stored = old + value; });
}

// Slot 1 is taken from the value in memory: 3 minus 5 wraps to 0xFFFFFFFFFFFFFFFE, which is -2
// when read as signed.
const char16_t* AtomicSub(Context* context, uint64_t* args) {
  return SysCallAtomic(context, args, u"too few arguments (SSystem::AtomicSub)",
                       [](uint64_t old, uint64_t value, uint64_t& stored) { return stored = old - value; });
}

const char16_t* AtomicOr(Context* context, uint64_t* args) {
  return SysCallAtomic(context, args, u"too few arguments (SSystem::AtomicOr)",
                       [](uint64_t old, uint64_t value, uint64_t& stored) { return stored = old | value; });
}

// With 0xC in memory and 0xA in slot 1, 0x8 is stored and returned; AtomicOr would give 0xE and
// AtomicXor 0x6.
const char16_t* AtomicAnd(Context* context, uint64_t* args) {
  return SysCallAtomic(context, args, u"too few arguments (SSystem::AtomicAnd)",
                       [](uint64_t old, uint64_t value, uint64_t& stored) { return stored = old & value; });
}

const char16_t* AtomicXor(Context* context, uint64_t* args) {
  return SysCallAtomic(context, args, u"too few arguments (SSystem::AtomicXor)",
                       [](uint64_t old, uint64_t value, uint64_t& stored) { return stored = old ^ value; });
}

// Waits in steps (30 ms without end, else at most 10 ms and the time left) so
// that a thread being stopped leaves within one step.
const char16_t* LockSystem(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (SSystem::LockSystem)";
  }
  // A context that is already not running makes no attempt at the mutex, so no lock is counted for
  // it.
  if (context->LoadRunState() != STATE_RUNNING) {
    context->regs[REG_ACC] = 2;
    return nullptr;
  }
  int64_t remaining = static_cast<int64_t>(args[0]);
  // Preset for a run state that changes before the first wait: the loop body then never runs and
  // the script sees a timeout.
  int result = SSystem::WAIT_TIMEOUT;
  while (context->LoadRunState() == STATE_RUNNING) {
    if (SSystem::g_mutexGlobal == nullptr) {
      result = SSystem::WAIT_FAILED;
      break;
    }
    // With 25 ms left the steps are 10, 10 and 5. A count of 0 makes one try without waiting. So
    // does a negative count other than -1: -5 gives a step of -5, the wait is raised to 0, and
    // subtracting the step brings the rest to 0.
    const int64_t step = remaining == -1 ? 30 : (remaining < 10 ? remaining : 10);
    result = SSystem::g_mutexGlobal->Wait(step < 0 ? 0 : step);
    if (result == SSystem::WAIT_ACQUIRED || result == SSystem::WAIT_FAILED) {
      break;
    }
    // An endless wait must keep its -1 untouched, as that value is what marks it.
    if (remaining != -1) {
      remaining -= step;
      if (remaining <= 0) {
        result = SSystem::WAIT_TIMEOUT;
        break;
      }
    }
  }
  // Counted only when the mutex was really acquired, so that the count matches what UnlockSystem
  // takes back.
  if (result == SSystem::WAIT_ACQUIRED) {
    ++context->countSystemLocks;
  }
  // Widened through int64_t so that a negative code would keep its sign in the 64-bit register.
  context->regs[REG_ACC] = static_cast<uint64_t>(static_cast<int64_t>(result));
  return nullptr;
}

const char16_t* UnlockSystem(Context* context, uint64_t*) {
  // The release is tried whatever the count says. The count drops only when Release gives 0, and
  // it stops at 0; acc is 0 in either case.
  if (SSystem::g_mutexGlobal != nullptr && SSystem::g_mutexGlobal->Release() == 0 &&
      context->countSystemLocks > 0) {
    --context->countSystemLocks;
  }
  context->regs[REG_ACC] = 0;
  return nullptr;
}

const char16_t* UnlockAllSystem(Context* context, uint64_t*) {
  const int released = SSystem::g_mutexGlobal != nullptr ? SSystem::g_mutexGlobal->UnlockAll() : 0;
  // UnlockAll gives up nested holds in one go, so the count is cleared and not lowered by one. A
  // result of 0 or less leaves it alone.
  if (released > 0) {
    context->countSystemLocks = 0;
  }
  context->regs[REG_ACC] = static_cast<uint64_t>(static_cast<int64_t>(released));
  return nullptr;
}

const char16_t* QuickLock(Context* context, uint64_t*) {
  mutexQuickLock->Lock();
  // Raised only after Lock has returned, so the count does not include a lock still being waited
  // for.
  ++context->countQuickLocks;
  return nullptr;
}

const char16_t* QuickUnlock(Context* context, uint64_t*) {
  // An Unlock result of 0 counts as success; the second test keeps the count from going below 0.
  if (mutexQuickLock->Unlock() == 0 && context->countQuickLocks > 0) {
    --context->countQuickLocks;
  }
  return nullptr;
}

// Lets a script call a name for which the host does nothing: the arguments are not looked at and
// acc keeps its former value.
const char16_t* NoEffect(Context*, uint64_t*) { return nullptr; }

const char16_t* GetMemoryStatus(Context* context, uint64_t* args) {
  // One text serves both a missing argument and an address where the whole record does not
  // translate.
  constexpr const char16_t* kInvalid = u"invalid pointer (SSystem::GetMemoryStatus)";
  if (context->countArgumentSlots < 1) {
    return kInvalid;
  }
  void* record = SysCallDestination(context, args[0], sizeof(SSystem::MEMORY_STATUS));
  if (record == nullptr) {
    return kInvalid;
  }
  // Filled in a local record and then copied bytewise, so the script address needs no alignment.
  SSystem::MEMORY_STATUS status{};
  SSystem::GetMemoryStatus(status);
  std::memcpy(record, &status, sizeof status);
  return nullptr;
}

const char16_t* CurrentMilliSec(Context* context, uint64_t*) {
  context->regs[REG_ACC] = SSystem::CurrentMilliSec();
  return nullptr;
}

const char16_t* GetPerformanceCounter(Context* context, uint64_t*) {
  context->regs[REG_ACC] = static_cast<uint64_t>(SysCallPerformanceNanoseconds());
  return nullptr;
}

const char16_t* GetPerformanceFrequency(Context* context, uint64_t*) {
  // Fits GetPerformanceCounter, which counts nanoseconds: a difference of 1500000 divided by this
  // is 0.0015 s.
  context->regs[REG_ACC] = 1000000000;
  return nullptr;
}

const char16_t* SleepMilliSec(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (SSystem::SleepMilliSec)";
  }
  SysCallSleepWhileRunning(context, SysCallLow(args[0]));
  return nullptr;
}

const char16_t* SleepFrame(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (SSystem::SleepFrame)";
  }
  // Nothing sleeps here; the call returns at once. The count is stored before the state changes,
  // so that code acting on STATE_WAITING_FRAMES finds it in place.
  context->countFrameWait = static_cast<int64_t>(args[0]);
  context->SetRunState(STATE_WAITING_FRAMES);
  return nullptr;
}

const char16_t* CurrentLocalDate(Context* context, uint64_t* args) {
  constexpr const char16_t* kInvalid = u"invalid pointer (SSystem::CurrentLocalDate)";
  if (context->countArgumentSlots < 1) {
    return kInvalid;
  }
  void* record = SysCallDestination(context, args[0], sizeof(SSystem::DATE_TIME));
  if (record == nullptr) {
    return kInvalid;
  }
  SSystem::DATE_TIME date{};
  SSystem::CurrentLocalDate(date);
  std::memcpy(record, &date, sizeof date);
  return nullptr;
}

// The zone name is made in a buffer of the host's and copied, so a text at
// any address of the script (an odd one too) is written bytewise.
const char16_t* DifferenceInLocalTime(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 2) {
    return u"too few arguments (SSystem::DifferenceInLocalTime)";
  }
  constexpr uint32_t kZoneUnits = 64;
  const uint32_t count = SysCallLow(args[1]);
  void* name = nullptr;
  // The limit keeps count * 2 within 32 bits: 0x7FFFFFFF gives 0xFFFFFFFE, while 0x80000000 would
  // wrap to 0 and ask for an empty range.
  if (count != 0 && count <= 0x7FFFFFFF) {
    name = SysCallDestination(context, args[0], count * 2);
  }
  char16_t zone[kZoneUnits] = {};
  // Without a usable buffer this is 0 and only the bias is produced, with no error. A count of 10
  // asks for 10 units, a count of 100 for 64.
  const uint32_t asked = name != nullptr ? (count < kZoneUnits ? count : kZoneUnits) : 0;
  const int bias = SSystem::DifferenceInLocalTime(asked != 0 ? zone : nullptr, asked);
  if (asked != 0) {
    uint32_t units = 0;
    while (units < asked && zone[units] != 0) {
      ++units;
    }
    std::memcpy(name, zone, (units < count ? units + 1 : units) * sizeof(char16_t));
  }
  // A negative bias keeps its sign: -540 is stored as 0xFFFFFFFFFFFFFDE4.
  context->regs[REG_ACC] = static_cast<uint64_t>(static_cast<int64_t>(bias));
  return nullptr;
}

const char16_t* GetCPUFamily(Context* context, uint64_t*) {
  // A fixed answer; the processor is not asked.
  context->regs[REG_ACC] = 0;
  return nullptr;
}

const char16_t* GetCPUFeatures(Context* context, uint64_t*) {
  uint64_t bits = 0;
  // Each feature has a fixed bit, so a processor with all four gives 0x2 + 0x8 + 0x10 + 0x20 =
  // 0x3A.
  bits |= __builtin_cpu_supports("mmx") ? 0x2 : 0;
  bits |= __builtin_cpu_supports("sse") ? 0x8 : 0;
  bits |= __builtin_cpu_supports("sse2") ? 0x10 : 0;
  bits |= __builtin_cpu_supports("sse3") ? 0x20 : 0;
  context->regs[REG_ACC] = bits;
  return nullptr;
}

const char16_t* GetLogicalProcessorCount(Context* context, uint64_t*) {
  context->regs[REG_ACC] = SSystem::GetLogicalProcessorCount();
  return nullptr;
}

}  // namespace SysCalls
}  // namespace QYSZorvik2Processor
