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
// Returns the code. The check never stops the caller by itself. For calls
// whose outcome the caller acts on (resources made, a clear, a dispatch):
// clear what earlier calls left (zglClearGLErrors) before the call.
ZORVIK_API uint32_t zglCheckGLError(const char* label);

// The same check for a call whose outcome only a trace reports: it runs
// only while every call is checked (ZORVIK_GL_CHECK=1 in the environment,
// or zglCheckEveryGLCall); otherwise it reads nothing, and an error stays
// with GL until the next clear. A draw of many small lists would pay for a
// read after every uniform and state call.
ZORVIK_API void zglTraceGLError(const char* label);

// Drops what earlier calls left in GL's error flags.
ZORVIK_API void zglClearGLErrors();

// Whether zglTraceGLError checks, and switching it (tests); the start value
// comes from ZORVIK_GL_CHECK.
ZORVIK_API bool zglIsCheckingEveryGLCall();
ZORVIK_API void zglCheckEveryGLCall(bool check);

// The label of the last call that checked without error, or null.
ZORVIK_API const char* zglGetLastSucceededGLCall();

// Lines that only a developer chasing a fault wants; the hook writes
// nothing unless replaced.
using ZGLDetailTraceHook = void (*)(const char* format, ...);
ZORVIK_API extern ZGLDetailTraceHook g_pfnDetailTrace;

}  // namespace ZorvikGL
