// The GL error check.
#include "opengl/zorvikgl/zgl_opengl_error.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {
namespace {

// Reads GL's error flag after a call, traces a failure with the last call known to have worked,
// and remembers the label of a success. zglCheckGLError does the work; zglTraceGLError passes on
// to it only while the switch is on. That switch and the last label are relaxed atomics shared by
// all threads.
void SilentDetailTrace(const char*, ...) {}

// Process-wide and unguarded on purpose: it only helps to read a trace.
std::atomic<const char*> s_pLastSucceededGLCall{nullptr};

bool EveryCallFromEnvironment() {
  // Unset, empty and "0" mean off; other text turns the check on, even "00" or "no".
  const char* value = std::getenv("ZORVIK_GL_CHECK");
  return value != nullptr && value[0] != 0 && std::strcmp(value, "0") != 0;
}

std::atomic<bool> s_bCheckEveryCall{EveryCallFromEnvironment()};

}  // namespace

ZGLDetailTraceHook g_pfnDetailTrace = SilentDetailTrace;

uint32_t zglCheckGLError(const char* label) {
  const uint32_t code = g_gl.glGetError != nullptr ? g_gl.glGetError() : 0;
  if (code == 0) {
    s_pLastSucceededGLCall.store(label, std::memory_order_relaxed);
    return 0;
  }
  SSystem::Trace("failed to %s (%08X) '%s'\n", label, code, ZPlatform::GetGLErrorText(code));
  // The exchange gives a remembered label to one failure only.
  if (const char* last = s_pLastSucceededGLCall.exchange(nullptr, std::memory_order_relaxed)) {
    g_pfnDetailTrace("last succeeded: %s\n", last);
  }
  return code;
}

void zglTraceGLError(const char* label) {
  if (s_bCheckEveryCall.load(std::memory_order_relaxed)) {
    zglCheckGLError(label);
  }
}

// The limit of eight reads ends the loop even if glGetError keeps reporting an error.
void zglClearGLErrors() {
  if (g_gl.glGetError == nullptr) {
    return;
  }
  // One flag a kind of error: a few reads empty them all.
  for (int k = 0; k < 8 && g_gl.glGetError() != 0; ++k) {
  }
}

bool zglIsCheckingEveryGLCall() { return s_bCheckEveryCall.load(std::memory_order_relaxed); }

void zglCheckEveryGLCall(bool check) { s_bCheckEveryCall.store(check, std::memory_order_relaxed); }

const char* zglGetLastSucceededGLCall() { return s_pLastSucceededGLCall.load(std::memory_order_relaxed); }

}  // namespace ZorvikGL
