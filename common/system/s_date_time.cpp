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

}  // namespace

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
