// The process-wide table of named system calls, in its stored order;
// Initialize sorts it by name for the machines' binary search. A null
// function is a name whose call is not bound yet: a machine that resolves it
// finds no system call.
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_syscalls.h"

namespace QYSZorvik2Processor {

// Binds the name a script uses to the host function that runs for it, one pair to a row. The
// functions share one signature, a context and a pointer to 64-bit argument slots, so a single
// pointer type holds them. An SSystem:: prefix is simply part of the text to match.
// SSystem::SetMemoryAllocationMode and SSystem::Assert lead to the same do-nothing call. The row
// of two nulls closes the list, so new rows go above it. Since the rows are sorted in place, the
// array must stay writable, and a name may appear only once, or the search could land on either
// row.
SYSCALL_ENTRY entrySysCall[] = {
    {"memmove", SysCalls::MemMove},
    {"memset", SysCalls::MemSet},
    {"malloc", SysCalls::Malloc},
    {"shared_malloc", SysCalls::SharedMalloc},
    {"realloc", SysCalls::Realloc},
    {"free", SysCalls::Free},
    {"sprintf_s", nullptr},
    {"vsprintf_s", nullptr},
    {"object_new", nullptr},
    {"object_shared_new", nullptr},
    {"object_delete", nullptr},
    {"throw_exception", nullptr},
    {"fabs", SysCalls::Fabs},
    {"log", SysCalls::Log},
    {"log10", SysCalls::Log10},
    {"sqrt", SysCalls::Sqrt},
    {"sin", SysCalls::Sin},
    {"cos", SysCalls::Cos},
    {"tan", SysCalls::Tan},
    {"asin", SysCalls::Asin},
    {"acos", SysCalls::Acos},
    {"atan", SysCalls::Atan},
    {"pow", SysCalls::Pow},
    {"atan2", SysCalls::Atan2},
    {"round", SysCalls::Round},
    {"floor", SysCalls::Floor},
    {"SSystem::AtomicXchg", SysCalls::AtomicXchg},
    {"SSystem::AtomicAdd", SysCalls::AtomicAdd},
    {"SSystem::AtomicSub", SysCalls::AtomicSub},
    {"SSystem::AtomicOr", SysCalls::AtomicOr},
    {"SSystem::AtomicAnd", SysCalls::AtomicAnd},
    {"SSystem::AtomicXor", SysCalls::AtomicXor},
    {"SSystem::LockSystem", SysCalls::LockSystem},
    {"SSystem::UnlockSystem", SysCalls::UnlockSystem},
    {"SSystem::UnlockAllSystem", SysCalls::UnlockAllSystem},
    {"SSystem::QuickLock", SysCalls::QuickLock},
    {"SSystem::QuickUnlock", SysCalls::QuickUnlock},
    {"SSystem::SleepFrame", SysCalls::SleepFrame},
    {"SSystem::GetMemoryStatus", SysCalls::GetMemoryStatus},
    {"SSystem::SetMemoryAllocationMode", SysCalls::NoEffect},
    {"SSystem::CurrentMilliSec", SysCalls::CurrentMilliSec},
    {"SSystem::GetPerformanceCounter", SysCalls::GetPerformanceCounter},
    {"SSystem::GetPerformanceFrequency", SysCalls::GetPerformanceFrequency},
    {"SSystem::SleepMilliSec", SysCalls::SleepMilliSec},
    {"SSystem::CurrentLocalDate", SysCalls::CurrentLocalDate},
    {"SSystem::DifferenceInLocalTime", SysCalls::DifferenceInLocalTime},
    {"SSystem::GetPlatformInformation", nullptr},
    {"SSystem::GetCPUFamily", SysCalls::GetCPUFamily},
    {"SSystem::GetCPUFeatures", SysCalls::GetCPUFeatures},
    {"SSystem::GetLogicalProcessorCount", SysCalls::GetLogicalProcessorCount},
    {"SSystem::GetModuleExportFunction", nullptr},
    {"SSystem::Assert", SysCalls::NoEffect},
    {"SSystem::Trace", nullptr},
    {"SSystem::MessageBox", nullptr},
    {nullptr, nullptr},
};

}  // namespace QYSZorvik2Processor
