// Platform services of the engine.
#include "common/system/s_platform_services.h"

#include <cstdarg>
#include <cstdio>

#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_clock.h"
#include "linux/platform/pf_process.h"
#include "linux/platform/pf_system_info.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"

namespace SSystem {

// Offers the engine's system services by passing calls on to ZPlatform: engine strings become
// multibyte text on the way in, and platform structures are copied field by field into engine ones
// on the way out. The millisecond clock and the lookup of the main window share g_csmutexGlobal,
// so that lock must exist before either is used. When the local time cannot be read, callers get
// zeroed or empty results instead of an error code.
PLATFORM_INFORMATION g_infoPlatform = {};
CPU_Family g_cpuFamily = CPU_FAMILY_UNKNOWN;
uint64_t g_cpuFeatures = 0;
unsigned g_cpuLogicalCount = 0;
LanguageType g_languageTarget = LANGUAGE_ENGLISH;

namespace {

// The platform sink speaks the engine's numbers.
static_assert(MB_KIND_ABORT_RETRY_IGNORE == ZPlatform::kBoxAbortRetryIgnore &&
              MB_KIND_YES_NO == ZPlatform::kBoxYesNo && MB_RESULT_NO == ZPlatform::kAnswerNo &&
              MB_RESULT_IGNORE == ZPlatform::kAnswerIgnore && MB_RESULT_CANCEL == ZPlatform::kAnswerCancel);
// GetCPUFeatures hands out the platform's bits unconverted, so the constants on both sides must
// have equal values.
static_assert(CPU_FEATURE_SSE2 == ZPlatform::kCpuSSE2 && CPU_FEATURE_SSE3 == ZPlatform::kCpuSSE3);

// Guarded by g_csmutexGlobal.
struct MilliSecClock {
  // Until this is true, lastTick holds no real reading.
  bool started = false;
  uint32_t lastTick = 0;
  uint64_t elapsed = 0;
};
MilliSecClock g_clock;

}  // namespace

void Trace(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  // vsnprintf stops at 4095 characters plus the closing 0, so a text of 5000 characters loses its
  // last 905.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  ZPlatform::WriteTrace(buffer);
}

void* GetOwnerWindowHandle(const ZorvikGL::ZGLAbstractWindow* window) {
  if (window != nullptr) {
    return window->GetWindowHandle();
  }
  // The lock covers both reading the list head and the call on that window. A window passed in is
  // used without it, so the caller must keep that window alive.
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  const ZorvikGL::ZGLAbstractWindow* main = ZorvikGL::ZGLAbstractWindow::m_pFirstWindow;
  return main != nullptr ? main->GetWindowHandle() : nullptr;
}

int MessageBox(const char16_t* text, const char16_t* caption, int kind,
               const ZorvikGL::ZGLAbstractWindow* window) {
  // The void* argument selects the overload below, so this does not call itself.
  return MessageBox(text, caption, kind, GetOwnerWindowHandle(window));
}

int MessageBox(const char16_t* text, const char16_t* caption, int kind, void* owner) {
  const SString textString(text);
  const SString captionString(caption);
  return ZPlatform::ShowMessageBox(textString.GetMultiByte(), captionString.GetMultiByte(), kind,
                                   owner);
}

void StartMilliSecClock() {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  g_clock.started = true;
  g_clock.lastTick = ZPlatform::TickCount();
  g_clock.elapsed = 0;
}

uint64_t CurrentMilliSec() {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  // The tick is read inside the lock. Read before it, it could be older than a lastTick stored by
  // another thread, and the unsigned difference would add almost 2^32 ms.
  const uint32_t now = ZPlatform::TickCount();
  if (!g_clock.started) {
    // Read before Initialize: the clock starts here.
    g_clock.started = true;
    g_clock.lastTick = now;
  }
  // Unsigned 32-bit difference: a wrap of the source adds the right amount.
  g_clock.elapsed += static_cast<uint32_t>(now - g_clock.lastTick);
  // The next read counts on from here. With lastTick 0xFFFFFFF0 and now 0x10, the step just added
  // is 0x20, or 32 ms.
  g_clock.lastTick = now;
  return g_clock.elapsed;
}

void CurrentLocalDate(DATE_TIME& date) {
  ZPlatform::LocalTime local;
  // Cleared first, so a failed read leaves month 0, which no real date has.
  date = DATE_TIME{};
  if (!ZPlatform::LocalTimeNow(local)) {
    return;
  }
  date.year = static_cast<uint16_t>(local.year);
  date.month = static_cast<uint16_t>(local.month);
  date.day = static_cast<uint16_t>(local.day);
  date.dayOfWeek = static_cast<uint16_t>(local.dayOfWeek);
  date.hour = static_cast<uint16_t>(local.hour);
  date.minute = static_cast<uint16_t>(local.minute);
  date.second = static_cast<uint16_t>(local.second);
  date.millisecond = static_cast<uint16_t>(local.millisecond);
}

int LocalTimeOffsetAt(int64_t secondsSinceEpoch) {
  ZPlatform::LocalTime local;
  // A result of 0 stands both for an unknown offset and for a zone that is on UTC.
  return ZPlatform::LocalTimeAt(secondsSinceEpoch, 0, local) ? static_cast<int>(local.utcOffsetSeconds) : 0;
}

int DifferenceInLocalTime(char16_t* zoneName, unsigned count) {
  ZPlatform::LocalTime local;
  if (!ZPlatform::LocalTimeNow(local)) {
    if (zoneName != nullptr && count > 0) {
      zoneName[0] = 0;
    }
    return 0;
  }
  if (zoneName != nullptr) {
    // Zone abbreviations are ASCII.
    unsigned i = 0;
    // "CET" with a count of 4 gets its closing 0; with a count of 3 only the letters fit.
    for (; i < count && local.zoneName[i] != '\0'; ++i) {
      zoneName[i] = static_cast<unsigned char>(local.zoneName[i]);
    }
    if (i < count) {
      zoneName[i] = 0;
    }
  }
  // The sign is turned round: one hour ahead of UTC is 3600 in local and gives -3600.
  return static_cast<int>(-local.utcOffsetSeconds);
}

void GetMemoryStatus(MEMORY_STATUS& status) {
  ZPlatform::MemoryStatus memory;
  ZPlatform::ReadMemoryStatus(memory);
  status.totalPhysical = memory.totalPhysical;
  status.availablePhysical = memory.availablePhysical;
  status.totalVirtual = memory.totalVirtual;
  status.availableVirtual = memory.availableVirtual;
}

uint64_t GetCPUFeatures() { return ZPlatform::CpuFeatures(); }

unsigned GetLogicalProcessorCount() { return ZPlatform::AffinityProcessorCount(); }

void GetPlatformInformation(PLATFORM_INFORMATION& info) {
  unsigned major = 0;
  unsigned minor = 0;
  ZPlatform::KernelVersion(major, minor);
  info.osFamily = OS_FAMILY_LINUX;
  info.platform = PLATFORM_WORKSTATION;
  // Kernel 5.15 gives 0x0005000F; the mask keeps a large minor number out of the major half.
  info.version = (major << 16) | (minor & 0xFFFF);
  info.pointerBits = sizeof(void*) * 8;
}

int OpenShellFile(const char16_t* file, const char16_t* program, const char16_t* directory,
                  int flags, SHELL_OPEN_RESULT* result, bool (*stopRequested)(void* data), void* stopData) {
  if (result != nullptr) {
    // Cleared before the first return, so the flags are valid on failure too. exitCode is written
    // only together with SHELL_RESULT_EXIT_CODE.
    result->flags = 0;
  }
  if (file == nullptr) {
    return 1;
  }
  const SString fileText(file);
  const SString programText(program);
  const SString directoryText(directory);
  ZPlatform::ShellOpenRequest request;
  request.file = fileText.GetMultiByte();
  // The test is on the caller's pointer, so a null program stays distinct from an empty one.
  request.program = program != nullptr ? programText.GetMultiByte() : nullptr;
  request.directory = directory != nullptr ? directoryText.GetMultiByte() : nullptr;
  request.waitForExit = (flags & SHELL_OPEN_WAIT_EXIT) != 0;
  request.stopRequested = stopRequested;
  request.stopData = stopData;
  int exitCode = 0;
  if (!ZPlatform::ShellOpen(request, &exitCode)) {
    return 1;
  }
  if (result != nullptr) {
    result->flags |= SHELL_RESULT_STARTED;
    if (request.waitForExit) {
      result->flags |= SHELL_RESULT_EXIT_CODE;
      result->exitCode = exitCode;
    }
  }
  return 0;
}

}  // namespace SSystem
