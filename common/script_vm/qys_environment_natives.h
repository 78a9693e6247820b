// The environment natives of the script host: the machine's environment
// (its own or the default one) seen from scripts. Without an environment the
// queries give 0, the setters do nothing and the text outputs stay as they
// were. Flags come back as all ones or 0.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {
// (script string out, value path): all ones when the value was found.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_GetEnvironmentString(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_GetApplicationName(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_SetApplicationName(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_IsEnabledZorvik2JITCompiler(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_EnableZorvik2JITCompiler(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_IsEnabledZorvik2JITBoundary(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_EnableZorvik2JITBoundary(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_CanOpenAllFileForWriting(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Environment_AcceptAllFileForWriting(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
