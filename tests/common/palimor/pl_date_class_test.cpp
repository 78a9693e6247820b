// The class "Date" through scripts: the conversions from and to milliseconds
// in zones with and without daylight saving (the offset in force at each
// instant, times before 1970), the setters that renormalise, comparison,
// assignment and the error texts.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "common/palimor/classes/pl_date.h"
#include "common/system/s_platform_services.h"
#include "pl_script_support.h"
#include "support/scoped_env.h"

namespace DateClassTest {

// A machine with the library's first group, in a zone set for the test.
class PLDateClassTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(1));
    context = new Palimor::PLContext(machine);
  }
  void InZone(const char* zone) {
    m_zone = std::make_unique<ZorvikTest::ScopedEnv>("TZ", zone);
    tzset();
  }
  // The zone outlives the machines RunRows makes row by row.
  ~PLDateClassTest() override {
    m_zone.reset();
    tzset();
  }

  std::unique_ptr<ZorvikTest::ScopedEnv> m_zone;
};

TEST_F(PLDateClassTest, MillisecondsAndTextInAZoneAheadOfUtc) {
  InZone("Asia/Tokyo");
  const Row rows[] = {
      {"result = '' + new Date(0);", "1970/01/01 09:00:00.000"},
      {"result = new Date(0).getTime();", "0"},
      {"result = '' + new Date(-1);", "1970/01/01 08:59:59.999"},
      {"result = new Date(-1).getTime();", "-1"},
      // Nine hours and one millisecond before the epoch is the previous day.
      {"var d = new Date(-32400001); result = '' + d + ' ' + d.getDay() + ' ' + d.getTime();",
       "1969/12/31 23:59:59.999 3 -32400001"},
      {"var d = new Date(-2208988800000); result = '' + d + ' ' + d.getTime();", "1900/01/01 09:00:00.000 -2208988800000"},
      {"var d = new Date(1000000000123); result = '' + d + ' ' + d.getTime() + ' ' + d.getYear() + ' ' + d.getFullYear();",
       "2001/09/09 10:46:40.123 1000000000123 101 2001"},
      {"result = new Date(0).getTimezoneOffset();", "-540"},
      {"var d = new Date(); d.setTime(86400000); result = '' + d;", "1970/01/02 09:00:00.000"},
      {"var d = new Date(); result = d.getFullYear() >= 2020;", "true"},
      // The ends of the range give some date, without overflow.
      {"var d = new Date(-9223372036854775807 - 1); var e = new Date(9223372036854775807);"
       "result = '' + (d.getHours() < 24) + (e.getMinutes() < 60);",
       "truetrue"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLDateClassTest, OffsetIsTheOneInForceAtTheInstant) {
  InZone("Europe/Berlin");
  const Row rows[] = {
      {"result = new Date(1625140800000).getHours();", "14"},  // 2021-07-01 12:00 UTC, summer time
      {"result = new Date(1609502400000).getHours();", "13"},  // 2021-01-01 12:00 UTC
      {"result = new Date(1625140800000).getTime();", "1625140800000"},
      {"result = new Date(1609502400000).getTime();", "1609502400000"},
      // The last winter minute before the change and the first summer one.
      {"result = '' + new Date(1616893140000);", "2021/03/28 01:59:00.000"},
      {"result = '' + new Date(1616893200000);", "2021/03/28 03:00:00.000"},
  };
  RunRows(rows, std::size(rows));
}

// Every instant gives fields in range and comes back from them, but for the
// hour repeated when the clocks go back, where both instants read the same.
TEST_F(PLDateClassTest, InstantsComeBackFromTheirFields) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "UTC"}) {
    InZone(zone);
    for (int64_t t = -2208988800000LL; t < 4102444800000LL; t += 86400000LL * 37 + 3600000 * 5 + 12345) {
      SSystem::DATE_TIME date{};
      date.SetUtcMilliseconds(t);
      ASSERT_LT(date.hour, 24) << zone << " " << t;
      ASSERT_LT(date.minute, 60);
      ASSERT_LT(date.second, 60);
      int64_t back = date.GetUtcMilliseconds();
      if (back != t) {
        SSystem::DATE_TIME again{};
        again.SetUtcMilliseconds(back);
        EXPECT_EQ(0, again.Compare(date)) << zone << " " << t;
        EXPECT_EQ(3600000, std::llabs(back - t)) << zone << " " << t;
      }
      time_t seconds = static_cast<time_t>((t - (((t % 1000) + 1000) % 1000)) / 1000);
      tm parts;
      ASSERT_NE(nullptr, localtime_r(&seconds, &parts));
      EXPECT_EQ(parts.tm_hour, date.hour) << zone << " " << t;
      EXPECT_EQ(parts.tm_mday, date.day) << zone << " " << t;
      EXPECT_EQ(parts.tm_wday, date.dayOfWeek) << zone << " " << t;
    }
  }
}

TEST_F(PLDateClassTest, SettersAccessorsAndComparison) {
  InZone("UTC");
  const Row rows[] = {
      // 2021-03-15 10:20:30.400 UTC.
      {"var d = new Date(1615803630400); result = '' + d.getMonth() + d.getDate() + ' ' + d.getDay() + ' ' + d.getMinutes() + d.getSeconds();",
       "215 1 2030"},
      {"var d = new Date(1615803630400); d.setMonth(2); result = '' + d;", "2021/03/15 10:20:30.400"},
      {"var d = new Date(1615803630400); d.setDate(0); result = '' + d + ' ' + d.getDay();", "2021/02/28 10:20:30.400 0"},
      {"var d = new Date(1615803630400); d.setDate(32); result = '' + d;", "2021/04/01 10:20:30.400"},
      {"var d = new Date(1615803630400); d.setMonth(12); result = '' + d;", "2022/01/15 10:20:30.400"},
      {"var d = new Date(1615803630400); d.setHours(25); result = '' + d + ' ' + d.getHours();",
       "2021/03/15 25:20:30.400 25"},
      {"var d = new Date(1615803630400); d.setHours(25); result = d.getTime() - 1615803630400;", "54000000"},
      {"var d = new Date(1615803630400); d.setMinutes(5); d.setSeconds(6); result = '' + d;", "2021/03/15 10:05:06.400"},
      {"var d = new Date(1615803630400); d.setYear(100); result = '' + d;", "2000/03/15 10:20:30.400"},
      {"var d = new Date(1582934400000); d.setFullYear(2021); result = '' + d;", "2021/03/01 00:00:00.000"},
      {"var a = new Date(1000); var b = new Date(2000); result = '' + a.compareTo(b) + b.compareTo(a) + a.compareTo(new Date(1000));",
       "-110"},
      {"var a = new Date(1000); var b = new Date(2000);"
       "result = '' + (a < b) + (a <= b) + (a > b) + (a >= b) + (a == b) + (a != b) + (a == new Date(1000));",
       "truetruefalsefalsefalsetruetrue"},
      {"result = '' + (new Date(1000) == 1000) + (new Date(1000) != 1000) + (new Date(1000) < 'x');", "falsefalsefalse"},
      // The day of week takes no part in comparisons.
      {"var a = new Date(0); var b = new Date(0); b.setHours(0); a.setHours(0); result = a.equals(b);", "true"},
      {"var a = new Date(0); result = a.equals(new Date(1)) + ',' + a.equals(5);", "false,false"},
      {"var a = new Date(0); result = a.compareTo(null);", "!Date.compareTo の引数が Date ではありません"},
      {"var a = new Date(0); result = a.compareTo('2021');", "!関数の呼び出しで引数がプロトタイプに一致しません"},
  };
  RunRows(rows, std::size(rows));
}

// Assignment to a Date value: from a Date its record, from an integer those
// milliseconds, anything else raises; methods check their `this`.
TEST_F(PLDateClassTest, AssignmentAndThisChecks) {
  InZone("UTC");
  Palimor::PLClass* type = machine->FindClass(u"Date");
  ASSERT_NE(nullptr, type);
  auto* date = new Palimor::PLDate(type, SSystem::DATE_TIME{});
  Palimor::PLObject* milliseconds = context->NewInteger(86400000, Palimor::integerInt64);
  context->ReleaseObject(date->Assign(context, milliseconds));
  EXPECT_EQ("1970/01/02 00:00:00.000", TextOf(date, false));
  auto* other = new Palimor::PLDate(type, SSystem::DATE_TIME{});
  other->SetTime(5);
  Palimor::PLObject* result = date->Assign(context, other);
  EXPECT_EQ(date, result);
  context->ReleaseObject(result);
  other->SetTime(9);
  EXPECT_EQ(5, date->GetTime());
  Palimor::PLObject* text = new PalimorTest::BareObject;
  EXPECT_EQ(nullptr, date->Assign(context, text));
  EXPECT_EQ("Date へ代入できません", TakeMessage());
  EXPECT_EQ(5, date->GetTime());

  auto* getHours = static_cast<Palimor::PLFunctionObject*>(type->FindFunction(u"getHours"));
  ASSERT_NE(nullptr, getHours);
  Palimor::PLObject* notADate = context->NewString(u"x");
  EXPECT_EQ(nullptr, context->CallFunctionWithArray(getHours, notADate, nullptr, false, nullptr));
  EXPECT_EQ("this が Date ではありません", TakeMessage());
  for (Palimor::PLObject* value : {milliseconds, text, notADate, static_cast<Palimor::PLObject*>(other),
                                   static_cast<Palimor::PLObject*>(date)}) {
    context->ReleaseObject(value);
  }
}

}  // namespace DateClassTest
