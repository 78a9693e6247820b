// Local time and zone offsets at fixed moments, and the replaceable tick.
#include "linux/platform/pf_clock.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"

namespace {

using namespace ZPlatform;

TEST(PlatformClockTest, ZoneOffsetsAtFixedMomentsIncludeDaylightSaving) {
  struct Case {
    const char* zone;
    int64_t moment;  // seconds since the epoch, UTC
    long offset;
    const char* name;
    int hour;
  };
  const int64_t january = 1704110400;  // 2024-01-01 12:00:00 UTC
  const int64_t july = 1719835200;     // 2024-07-01 12:00:00 UTC
  // Both moments are noon UTC, so the expected hour is 12 plus the offset: 21 in Tokyo all year, 7
  // in New York in January and 8 in July.
  const Case cases[] = {
      {"Asia/Tokyo", january, 9 * 3600, "JST", 21},
      {"Asia/Tokyo", july, 9 * 3600, "JST", 21},
      {"America/New_York", january, -5 * 3600, "EST", 7},
      {"America/New_York", july, -4 * 3600, "EDT", 8},
      {"UTC", july, 0, "UTC", 12},
  };
  for (const Case& c : cases) {
    // The zone changes between rounds of one process, so LocalTimeAt must follow the current TZ
    // and not the zone it met first.
    ZorvikTest::ScopedEnv tz("TZ", c.zone);
    LocalTime local;
    ASSERT_TRUE(LocalTimeAt(c.moment, 250, local)) << c.zone;
    EXPECT_EQ(local.utcOffsetSeconds, c.offset) << c.zone;
    EXPECT_EQ(std::string(local.zoneName), c.name) << c.zone;
    EXPECT_EQ(local.hour, c.hour) << c.zone;
    EXPECT_EQ(local.millisecond, 250);
    EXPECT_EQ(local.year, 2024);
  }
}

TEST(PlatformClockTest, TickSourceCanBeReplacedAndRestored) {
  // Static, so the address handed to SetTickSource stays valid beyond this scope.
  static uint32_t fake = 0xFFFFFFF0u;
  SetTickSource([](void* user) { return *static_cast<uint32_t*>(user); }, &fake);
  EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
  SetTickSource(nullptr, nullptr);
  const uint32_t a = TickCount();
  const uint32_t b = TickCount();
  // The unsigned difference survives a wrap: from 0xFFFFFFFF to 1 it is 2.
  EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);  // the real clock again, moving forward
}

}  // namespace
