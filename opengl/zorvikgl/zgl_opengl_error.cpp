// The GL error check.
#include "opengl/zorvikgl/zgl_opengl_error.h"

#include <atomic>

#include "common/system/s_platform_services.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {
namespace {

void SilentDetailTrace(const char*, ...) {}

// Process-wide and unguarded on purpose: it only helps to read a trace.
std::atomic<const char*> s_pLastSucceededGLCall{nullptr};

}  // namespace

ZGLDetailTraceHook g_pfnDetailTrace = SilentDetailTrace;

uint32_t zglCheckGLError(const char* label) {
  const uint32_t code = g_gl.glGetError != nullptr ? g_gl.glGetError() : 0;
  if (code == 0) {
    s_pLastSucceededGLCall.store(label, std::memory_order_relaxed);
    return 0;
  }
  SSystem::Trace("failed to %s (%08X) '%s'\n", label, code, ZPlatform::GetGLErrorText(code));
  if (const char* last = s_pLastSucceededGLCall.exchange(nullptr, std::memory_order_relaxed)) {
    g_pfnDetailTrace("last succeeded: %s\n", last);
  }
  return code;
}

const char* zglGetLastSucceededGLCall() { return s_pLastSucceededGLCall.load(std::memory_order_relaxed); }

}  // namespace ZorvikGL
