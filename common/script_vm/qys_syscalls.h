// The system calls that scripts reach by name through entrySysCall. Each
// reads its arguments only from the slots the processor counted for it: a
// call short of the slots it needs fails with "too few arguments (<name>)".
// Writes never reach a code block (module code images stay as loaded).
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {

// Declares the host side of the script calls with one signature, so that the table can store them
// as a single pointer type. A call takes arguments from 64-bit slots, leaves a result for the
// script in the context's acc register, and returns null when the run may go on or a UTF-16 text
// when it fails. Many refusals, such as a memmove address that does not translate, are not
// failures in this sense: they show only in acc. Context is merely named here, as the declarations
// need no more than a pointer to it.
class Context;

// The processor-feature code of the translator: 0x73 with SSE2, else 0x11.
ZORVIK_API uint32_t GetJITFeatureCode();

namespace SysCalls {

// The memory calls take lengths from the low 32 bits of a slot. MemMove and MemSet give back the
// destination address in acc, or 0 when a range does not translate.
const char16_t* MemMove(Context* context, uint64_t* args);
const char16_t* MemSet(Context* context, uint64_t* args);
const char16_t* Malloc(Context* context, uint64_t* args);
const char16_t* SharedMalloc(Context* context, uint64_t* args);
const char16_t* Realloc(Context* context, uint64_t* args);
const char16_t* Free(Context* context, uint64_t* args);
// Takes its values from the slots after the format, while VSPrintfS finds them in an array in
// script memory whose address is in slot 3.
const char16_t* SPrintfS(Context* context, uint64_t* args);
const char16_t* VSPrintfS(Context* context, uint64_t* args);
const char16_t* ObjectNew(Context* context, uint64_t* args);
const char16_t* ObjectSharedNew(Context* context, uint64_t* args);
const char16_t* ObjectDelete(Context* context, uint64_t* args);
const char16_t* ThrowException(Context* context, uint64_t* args);

// Math slots carry the bits of a double, not an integer to convert: 1.0 arrives as
// 0x3FF0000000000000.
const char16_t* Fabs(Context* context, uint64_t* args);
const char16_t* Log(Context* context, uint64_t* args);
const char16_t* Log10(Context* context, uint64_t* args);
const char16_t* Sqrt(Context* context, uint64_t* args);
const char16_t* Sin(Context* context, uint64_t* args);
const char16_t* Cos(Context* context, uint64_t* args);
const char16_t* Tan(Context* context, uint64_t* args);
const char16_t* Asin(Context* context, uint64_t* args);
const char16_t* Acos(Context* context, uint64_t* args);
const char16_t* Atan(Context* context, uint64_t* args);
const char16_t* Pow(Context* context, uint64_t* args);
const char16_t* Atan2(Context* context, uint64_t* args);
// Round and Floor put a signed 64-bit integer in acc, where the other math calls put the bits of a
// double.
const char16_t* Round(Context* context, uint64_t* args);
const char16_t* Floor(Context* context, uint64_t* args);

const char16_t* AtomicXchg(Context* context, uint64_t* args);
const char16_t* AtomicAdd(Context* context, uint64_t* args);
const char16_t* AtomicSub(Context* context, uint64_t* args);
const char16_t* AtomicOr(Context* context, uint64_t* args);
const char16_t* AtomicAnd(Context* context, uint64_t* args);
const char16_t* AtomicXor(Context* context, uint64_t* args);
const char16_t* LockSystem(Context* context, uint64_t* args);
const char16_t* UnlockSystem(Context* context, uint64_t* args);
const char16_t* UnlockAllSystem(Context* context, uint64_t* args);
const char16_t* QuickLock(Context* context, uint64_t* args);
const char16_t* QuickUnlock(Context* context, uint64_t* args);

const char16_t* NoEffect(Context* context, uint64_t* args);
const char16_t* GetMemoryStatus(Context* context, uint64_t* args);
const char16_t* CurrentMilliSec(Context* context, uint64_t* args);
const char16_t* GetPerformanceCounter(Context* context, uint64_t* args);
const char16_t* GetPerformanceFrequency(Context* context, uint64_t* args);
const char16_t* SleepMilliSec(Context* context, uint64_t* args);
const char16_t* SleepFrame(Context* context, uint64_t* args);
const char16_t* CurrentLocalDate(Context* context, uint64_t* args);
const char16_t* DifferenceInLocalTime(Context* context, uint64_t* args);
const char16_t* GetCPUFamily(Context* context, uint64_t* args);
const char16_t* GetCPUFeatures(Context* context, uint64_t* args);
const char16_t* GetLogicalProcessorCount(Context* context, uint64_t* args);
const char16_t* GetPlatformInformation(Context* context, uint64_t* args);
const char16_t* GetModuleExportFunction(Context* context, uint64_t* args);
const char16_t* Trace(Context* context, uint64_t* args);
const char16_t* MessageBox(Context* context, uint64_t* args);

}  // namespace SysCalls
}  // namespace QYSZorvik2Processor
