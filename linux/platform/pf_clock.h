// Clocks: the 32-bit millisecond tick behind the engine's millisecond clock,
// and the local date, time and time zone.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Milliseconds of the monotonic clock, truncated to 32 bits: it wraps about
// every 49.7 days, as the engine's millisecond clock expects of its source.
ZORVIK_API uint32_t TickCount();

// Milliseconds of the monotonic clock in full, never replaced: for deadlines
// inside the platform layer.
int64_t MonotonicMilliseconds();

// Replaces the tick source (tests drive the clock across a wrap); null restores
// the monotonic clock.
using TickSource = uint32_t (*)(void* user);
ZORVIK_API void SetTickSource(TickSource source, void* user);

// A broken-down local time with the zone in effect at that moment.
struct LocalTime {
  int year, month, day, dayOfWeek;  // month 1-12, day of week 0 = Sunday
  int hour, minute, second, millisecond;
  long utcOffsetSeconds;             // local time minus UTC, daylight saving included
  char zoneName[32];                 // the zone's abbreviation ("JST", "EDT"), UTF-8
};

// The local time at the given moment (seconds since the epoch, UTC) in the
// zone that TZ names now. False when the moment cannot be converted.
ZORVIK_API bool LocalTimeAt(int64_t secondsSinceEpoch, int millisecond, LocalTime& local);
ZORVIK_API bool LocalTimeNow(LocalTime& local);

}  // namespace ZPlatform
