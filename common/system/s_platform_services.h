// Platform services of the engine: debug trace, message box, millisecond
// clock, local date and time zone, memory status, processor features and count,
// the platform record and opening documents and programs.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {
class ZGLAbstractWindow;
}

namespace SSystem {

struct DATE_TIME {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t dayOfWeek;  // 0 = Sunday
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;

  // Calendar helpers on the proleptic Gregorian calendar (s_date_time.cpp);
  // the year counts as signed, the other members as unsigned.
  // The first difference this - other of year, month, day, hour, minute,
  // second and millisecond; the day of week is not compared.
  ZORVIK_API int Compare(const DATE_TIME& other) const;
  // Days since 1 January of year 1 (that day is 0).
  ZORVIK_API static int64_t GetDayNumber(int year, int month, int day);
  // Sets year, month, day and day of week from a day number and returns the
  // day of week; the time of day is left alone.
  ZORVIK_API int SetDayNumber(int64_t days);
  // 28 to 31; 0 for a month outside 1 to 12.
  ZORVIK_API static int GetDaysOfMonth(int year, int month);
  // The local date and time of an instant in milliseconds since 1970-01-01
  // 00:00 UTC, with the zone offset in force at that instant; every field
  // stays in range for instants before 1970 as well.
  ZORVIK_API void SetUtcMilliseconds(int64_t milliseconds);
  // The instant of this local date and time (fields out of range count on,
  // as an hour of 25 is the next day's first), with the offset in force then.
  ZORVIK_API int64_t GetUtcMilliseconds() const;
};

// Byte counts.
struct MEMORY_STATUS {
  uint64_t totalPhysical;
  uint64_t availablePhysical;
  uint64_t totalVirtual;
  uint64_t availableVirtual;
};

struct PLATFORM_INFORMATION {
  uint32_t osFamily;     // OS_FAMILY_LINUX here
  uint32_t platform;     // PLATFORM_WORKSTATION here
  uint32_t version;      // kernel version, major << 16 | minor
  uint32_t pointerBits;  // 64
};

constexpr uint32_t OS_FAMILY_LINUX = 0x2000000;
constexpr uint32_t PLATFORM_WORKSTATION = 0x1000002;

enum CPU_Family : int { CPU_FAMILY_UNKNOWN = 0 };

// CPU feature bits.
constexpr uint64_t CPU_FEATURE_MMX = 0x2;
constexpr uint64_t CPU_FEATURE_SSE = 0x8;
constexpr uint64_t CPU_FEATURE_SSE2 = 0x10;
constexpr uint64_t CPU_FEATURE_SSE3 = 0x20;

enum LanguageType : int { LANGUAGE_JAPANESE = 0, LANGUAGE_ENGLISH = 1 };

// Platform globals, filled by Initialize.
ZORVIK_API extern PLATFORM_INFORMATION g_infoPlatform;
ZORVIK_API extern CPU_Family g_cpuFamily;
ZORVIK_API extern uint64_t g_cpuFeatures;
ZORVIK_API extern unsigned g_cpuLogicalCount;
ZORVIK_API extern LanguageType g_languageTarget;

// printf-style debug trace of at most 4095 characters; longer output is cut.
ZORVIK_API void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message-box kinds and answers.
enum {
  MB_KIND_OK = 0,
  MB_KIND_OK_CANCEL = 1,
  MB_KIND_YES_NO = 2,
  MB_KIND_YES_NO_CANCEL = 3,
  MB_KIND_RETRY_CANCEL = 4,
  MB_KIND_ABORT_RETRY_IGNORE = 5,
};
// Icons, ORed into a kind; without one a box shows its kind's usual icon.
constexpr int MB_ICON_ERROR = 0x10;
constexpr int MB_ICON_QUESTION = 0x20;
constexpr int MB_ICON_WARNING = 0x30;
constexpr int MB_ICON_INFORMATION = 0x40;
enum {
  MB_RESULT_OK = 0,
  MB_RESULT_CANCEL = 1,
  MB_RESULT_YES = 2,
  MB_RESULT_NO = 3,
  MB_RESULT_RETRY = 4,
  MB_RESULT_ABORT = 5,
  MB_RESULT_IGNORE = 6,
};

// Shows a message box of the given kind and returns the answer. The owner is
// the window, else the engine's main window, else none. Without a desktop
// backend the texts go to the trace and the kind's declining answer is taken
// (see ZPlatform::HeadlessAnswer).
ZORVIK_API int MessageBox(const char16_t* text, const char16_t* caption, int kind,
                          const ZorvikGL::ZGLAbstractWindow* window = nullptr);
// The same with a platform window handle as owner.
ZORVIK_API int MessageBox(const char16_t* text, const char16_t* caption, int kind, void* owner);
// The owner of the system layer's boxes and dialogs: the window's platform
// handle, else the engine's main window's (the first of the window list),
// else null.
ZORVIK_API void* GetOwnerWindowHandle(const ZorvikGL::ZGLAbstractWindow* window);

// Milliseconds since Initialize. Never goes backwards and absorbs the wrap of
// its 32-bit source, provided it is read at least once per wrap (49.7 days).
ZORVIK_API uint64_t CurrentMilliSec();
// Restarts the millisecond clock at 0 (engine start-up).
ZORVIK_API void StartMilliSecClock();

ZORVIK_API void CurrentLocalDate(DATE_TIME& date);
// Seconds of UTC minus local time (daylight saving included while in effect).
// Copies the zone's name into zoneName: at most count units, with its 0 when
// that fits. On failure the name is empty (count > 0) and the result 0.
ZORVIK_API int DifferenceInLocalTime(char16_t* zoneName, unsigned count);
// Seconds of local time minus UTC in force at an instant (seconds since
// 1970-01-01 00:00 UTC), daylight saving included; 0 when unknown.
ZORVIK_API int LocalTimeOffsetAt(int64_t secondsSinceEpoch);

ZORVIK_API void GetMemoryStatus(MEMORY_STATUS& status);
ZORVIK_API uint64_t GetCPUFeatures();
// Processors the process may run on; 0 when that cannot be read.
ZORVIK_API unsigned GetLogicalProcessorCount();
ZORVIK_API void GetPlatformInformation(PLATFORM_INFORMATION& info);

// OpenShellFile flags.
constexpr int SHELL_OPEN_WAIT_IDLE = 0x1;   // no meaning here: returns once started
constexpr int SHELL_OPEN_WAIT_EXIT = 0x2;   // waits for the exit and reports its code
constexpr int SHELL_OPEN_NO_CONSOLE = 0x10; // no meaning here: there are no console windows

// Result flags.
constexpr uint32_t SHELL_RESULT_STARTED = 0x1;
constexpr uint32_t SHELL_RESULT_EXIT_CODE = 0x2;

struct SHELL_OPEN_RESULT {
  uint32_t flags;
  int exitCode;
};

// Opens a document, URL or program; with a program, runs it with file as its
// parameter text (split into arguments, never given to a shell). directory is
// the new process's working directory (null for the current one). Returns 0
// when it started, 1 otherwise. A wait for the exit asks stopRequested (when
// given) every 10 ms and ends with 1 once it answers true, leaving the
// program running.
ZORVIK_API int OpenShellFile(const char16_t* file, const char16_t* program = nullptr,
                             const char16_t* directory = nullptr, int flags = 0,
                             SHELL_OPEN_RESULT* result = nullptr, bool (*stopRequested)(void* data) = nullptr,
                             void* stopData = nullptr);

}  // namespace SSystem
