// Calendar helpers of SSystem::DATE_TIME.
#include "common/system/s_platform_services.h"

namespace SSystem {

namespace {

// Division rounding towards minus infinity, so that years before 1 count
// their leap days like the others.
int64_t FloorDivide(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return quotient * divisor > value ? quotient - 1 : quotient;
}

constexpr int64_t kMillisecondsPerDay = 86400000;

int64_t DayNumberOf1970() { return DATE_TIME::GetDayNumber(1970, 1, 1); }

// The offset in force at the instant of milliseconds, in milliseconds.
int64_t OffsetAt(int64_t milliseconds) {
  return int64_t{LocalTimeOffsetAt(FloorDivide(milliseconds, 1000))} * 1000;
}

}  // namespace

void DATE_TIME::SetUtcMilliseconds(int64_t milliseconds) {
  int64_t local = 0;
  if (__builtin_add_overflow(milliseconds, OffsetAt(milliseconds), &local)) {
    local = milliseconds;  // at the ends of the range the offset cannot matter
  }
  const int64_t days = FloorDivide(local, kMillisecondsPerDay);
  const int64_t rest = (local % kMillisecondsPerDay + kMillisecondsPerDay) % kMillisecondsPerDay;
  SetDayNumber(DayNumberOf1970() + days);
  millisecond = static_cast<uint16_t>(rest % 1000);
  second = static_cast<uint16_t>(rest / 1000 % 60);
  minute = static_cast<uint16_t>(rest / 60000 % 60);
  hour = static_cast<uint16_t>(rest / 3600000);
}

int64_t DATE_TIME::GetUtcMilliseconds() const {
  const int64_t days = GetDayNumber(static_cast<int16_t>(year), month, day) - DayNumberOf1970();
  const int64_t local = (days * 86400 + second) * 1000 + int64_t{hour} * 3600000 + int64_t{minute} * 60000 + millisecond;
  // The offset of the local time read as UTC is at most a transition away
  // from the true one; a second look at the instant it gives settles it.
  const int64_t guess = local - OffsetAt(local);
  return local - OffsetAt(guess);
}

int DATE_TIME::Compare(const DATE_TIME& other) const {
  int differences[] = {
      static_cast<int16_t>(year) - static_cast<int16_t>(other.year),
      month - other.month,
      day - other.day,
      hour - other.hour,
      minute - other.minute,
      second - other.second,
      millisecond - other.millisecond,
  };
  for (int difference : differences) {
    if (difference != 0) {
      return difference;
    }
  }
  return 0;
}

int DATE_TIME::GetDaysOfMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) {
    return 0;
  }
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
    return 29;
  }
  return kDays[month - 1];
}

int64_t DATE_TIME::GetDayNumber(int year, int month, int day) {
  int64_t y = int64_t{year} - 1;
  int64_t days = FloorDivide(y, 400) + FloorDivide(y, 4) - FloorDivide(y, 100) + 365 * y;
  for (int m = 1; m < month && m <= 12; ++m) {
    days += GetDaysOfMonth(year, m);
  }
  return days + day - 1;
}

int DATE_TIME::SetDayNumber(int64_t days) {
  // 400-year cycles of 146097 days, then centuries, 4-year cycles and years;
  // the caps put the last day of a long cycle into its final year.
  int64_t q400 = FloorDivide(days, 146097);
  int64_t rest = days - 146097 * q400;
  int64_t q100 = rest / 36524 < 3 ? rest / 36524 : 3;
  rest -= 36524 * q100;
  int64_t q4 = rest / 1461;
  rest -= 1461 * q4;
  int64_t q1 = rest / 365 < 3 ? rest / 365 : 3;
  rest -= 365 * q1;
  int64_t fullYear = 400 * q400 + 100 * q100 + 4 * q4 + q1 + 1;
  int m = 1;
  while (rest >= GetDaysOfMonth(static_cast<int>(fullYear), m)) {
    rest -= GetDaysOfMonth(static_cast<int>(fullYear), m);
    ++m;
  }
  year = static_cast<uint16_t>(fullYear);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(rest + 1);
  int64_t weekday = (days + 1) % 7;  // 1 January of year 1 is a Monday
  dayOfWeek = static_cast<uint16_t>(weekday < 0 ? weekday + 7 : weekday);
  return dayOfWeek;
}

}  // namespace SSystem
