// Trace sink: where the engine's debug trace goes.
//
// By default the trace is off. ZORVIK_TRACE=1 sends it to standard error,
// ZORVIK_TRACE=/some/path appends it to that file. Tests install a sink of
// their own to capture the lines.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZPlatform {

using TraceSink = void (*)(const char* text, void* user);

// Writes one finished trace text (already formatted, zero-terminated).
ZORVIK_API void WriteTrace(const char* text);

// Replaces the sink; null restores the environment-chosen default. Returns the
// previous sink through the two out-parameters when they are given.
ZORVIK_API void SetTraceSink(TraceSink sink, void* user, TraceSink* previous = nullptr,
                             void** previousUser = nullptr);

}  // namespace ZPlatform
