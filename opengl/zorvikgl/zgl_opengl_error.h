// The GL error check that follows every GL call (or short group of calls
// that belong together) of the OpenGL device, and the detail trace.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// Reads glGetError once. A nonzero code traces "failed to <label> (<code>)
// '<GLU's text>'" and, when the label of an earlier successful call is
// remembered, hands "last succeeded: <label>" to the detail trace and
// forgets it; 0 remembers label (a literal: only the pointer is kept).
// Returns the code. The check never stops the caller by itself.
ZORVIK_API uint32_t zglCheckGLError(const char* label);

// The label of the last call that checked without error, or null.
ZORVIK_API const char* zglGetLastSucceededGLCall();

// Lines that only a developer chasing a fault wants; the hook writes
// nothing unless replaced.
using ZGLDetailTraceHook = void (*)(const char* format, ...);
ZORVIK_API extern ZGLDetailTraceHook g_pfnDetailTrace;

}  // namespace ZorvikGL
