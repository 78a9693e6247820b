// Clocks over clock_gettime, localtime_r and tzset.
#include "linux/platform/pf_clock.h"

#include <time.h>

#include <atomic>
#include <cstring>

namespace ZPlatform {
namespace {

// Set by tests while no other thread reads the clock, so the pair never tears.
std::atomic<TickSource> g_tickSource{nullptr};
std::atomic<void*> g_tickUser{nullptr};

}  // namespace

uint32_t TickCount() {
  TickSource source = g_tickSource.load(std::memory_order_acquire);
  if (source != nullptr) {
    return source(g_tickUser.load(std::memory_order_relaxed));
  }
  return static_cast<uint32_t>(MonotonicMilliseconds());
}

int64_t MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SetTickSource(TickSource source, void* user) {
  g_tickUser.store(user, std::memory_order_relaxed);
  g_tickSource.store(source, std::memory_order_release);
}

bool LocalTimeAt(int64_t secondsSinceEpoch, int millisecond, LocalTime& local) {
  std::memset(&local, 0, sizeof(local));
  tzset();
  time_t moment = static_cast<time_t>(secondsSinceEpoch);
  tm parts;
  if (localtime_r(&moment, &parts) == nullptr) {
    return false;
  }
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.dayOfWeek = parts.tm_wday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.millisecond = millisecond;
  local.utcOffsetSeconds = parts.tm_gmtoff;
  if (parts.tm_zone != nullptr) {
    std::strncpy(local.zoneName, parts.tm_zone, sizeof(local.zoneName) - 1);
  }
  return true;
}

bool LocalTimeNow(LocalTime& local) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeAt(now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), local);
}

}  // namespace ZPlatform
