// DATE_TIME calendar helpers, checked against std::chrono day by day.
#include "common/system/s_platform_services.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using SSystem::DATE_TIME;

TEST(DateTimeTest, EdgeCases) {
  // Day numbers count from 1 January of year 1, which is day 0. SetDayNumber fills in the date and
  // returns the day of the week, with Sunday as 0.
  EXPECT_EQ(DATE_TIME::GetDayNumber(1, 1, 1), 0);
  DATE_TIME date{};
  date.hour = 13;
  EXPECT_EQ(date.SetDayNumber(0), 1);  // a Monday
  EXPECT_EQ(date.year, 1);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(date.hour, 13);  // the time of day stays
  // 31 December of a leap year is the 366th day, where dividing by the year length can spill into
  // the next year. 2020 ends a four-year cycle, 2000 a 400-year one.
  EXPECT_EQ(date.SetDayNumber(DATE_TIME::GetDayNumber(2020, 12, 31)), 4);
  EXPECT_EQ(date.year, 2020);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 31);
  date.SetDayNumber(DATE_TIME::GetDayNumber(2000, 12, 31));
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 31);
}

TEST(DateTimeTest, DaysOfMonth) {
  struct Case {
    int year, month, days;
  };
  // 1900 is no leap year but 2000 is, being divisible by 400. Months outside 1 to 12 give 0 days.
  const Case cases[] = {{1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28},
                        {2024, 13, 0}, {2024, 0, 0},  {2024, 4, 30}, {2024, 12, 31},
                        {0, 2, 29}};
  for (const Case& c : cases) {
    EXPECT_EQ(DATE_TIME::GetDaysOfMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

TEST(DateTimeTest, CompareIgnoresTheDayOfWeek) {
  DATE_TIME a{2024, 5, 6, 1, 10, 20, 30, 400};
  DATE_TIME b = a;
  b.dayOfWeek = 5;
  EXPECT_EQ(a.Compare(b), 0);
  b.millisecond = 401;
  // The result is the difference of the first unequal field, here 400 - 401.
  EXPECT_EQ(a.Compare(b), -1);
  b = a;
  b.month = 7;
  b.millisecond = 0;
  // Month 5 - 7 gives -2, although the milliseconds alone would order the dates the other way.
  EXPECT_EQ(a.Compare(b), -2);  // the first difference decides
  b = a;
  // Stored as 65535, which read as unsigned would be later than 2024.
  b.year = static_cast<uint16_t>(-1);  // the year counts as signed
  EXPECT_GT(a.Compare(b), 0);
}

TEST(DateTimeTest, EveryDayFromYear1To9999AgreesWithChrono) {
  using namespace std::chrono;
  // Chrono counts from 1970, so first is negative and translates between the two countings.
  const int64_t first = sys_days{year{1} / January / 1}.time_since_epoch().count();
  const int64_t end = DATE_TIME::GetDayNumber(10000, 1, 1);
  ASSERT_EQ(end, (sys_days{year{10000} / January / 1}.time_since_epoch().count() - first));
  DATE_TIME date{};
  for (int64_t number = 0; number < end; ++number) {
    sys_days day{days{number + first}};
    year_month_day expected{day};
    int dayOfWeek = date.SetDayNumber(number);
    // One combined check stops at the first wrong day instead of reporting millions of them.
    if (date.year != static_cast<int>(expected.year()) ||
        date.month != static_cast<unsigned>(expected.month()) ||
        date.day != static_cast<unsigned>(expected.day()) ||
        dayOfWeek != static_cast<int>(weekday{day}.c_encoding()) ||
        DATE_TIME::GetDayNumber(date.year, date.month, date.day) != number) {
      FAIL() << "day " << number;
    }
  }
}

TEST(DateTimeTest, YearsBeforeOneStayConsistent) {
  DATE_TIME date{};
  for (int64_t number = -800; number < 800; ++number) {
    date.SetDayNumber(number);
    // The year field is unsigned, so years before 0 must be cast back: day -800 lies in year -2,
    // stored as 65534.
    EXPECT_EQ(DATE_TIME::GetDayNumber(static_cast<int16_t>(date.year), date.month, date.day),
              number);
  }
  EXPECT_EQ(DATE_TIME::GetDayNumber(0, 1, 1), -366);  // year 0 is a leap year
  EXPECT_EQ(date.SetDayNumber(-1), 0);                 // 31 December of year 0, a Sunday
  EXPECT_EQ(date.year, 0);
}

}  // namespace
