// Platform services of the engine.
#include "common/system/s_platform_services.h"

#include <cstdarg>
#include <cstdio>

#include "linux/platform/pf_trace.h"

namespace SSystem {

void Trace(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  ZPlatform::WriteTrace(buffer);
}

}  // namespace SSystem
