// SString: reading and writing numbers, including values beyond 64 bits.
#include "common/system/s_string.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/string_conversions.h"

namespace {

using SSystem::SString;

using ZorvikTest::Text;

// Checks how SString reads integers and reals from text and how it writes them. Reading yields a
// value and a separate error flag, so a row can expect a usable value, such as the digits before a
// bad character or the nearest limit, together with an error. Written numbers are compared as
// multibyte text through this helper. The round-trip tests feed written text back to the reader,
// so the two directions have to agree on spelling, infinities and NaN included.
std::string Ascii(const SString& string) { return string.GetMultiByte(); }

TEST(SStringNumberTest, AsInteger) {
  struct Case {
    const char16_t* text;
    int radix;
    bool allowSign;
    int64_t value;
    bool error;
  };
  // A character that does not fit ends the reading and sets the error, but the digits before it
  // count: 1f in radix 10 gives 1. Blanks are skipped even between digits, so "1 2" is 12. Text
  // without a digit, a sign that is not allowed and radix 0 give 0 with an error.
  const Case cases[] = {
      {u" -12 ", 10, true, -12, false},
      {u"12-", 10, true, 12, true},
      {u"", 10, true, 0, true},
      {u"1f", 10, true, 1, true},
      {u"1 2", 10, true, 12, false},
      {u"ff", 16, true, 255, false},
      {u"FF", 16, true, 255, false},
      {u"+7", 10, true, 7, false},
      {u"-", 10, true, 0, true},
      {u"--1", 10, true, 0, true},
      {u"-5", 10, false, 0, true},
      {u"g", 16, true, 0, true},
      {u"7", 0, true, 0, true},
      {u"101", 2, true, 5, false},
      {u"9223372036854775807", 10, true, INT64_MAX, false},
      {u"-9223372036854775808", 10, true, INT64_MIN, false},
      // Beyond 64 bits: flagged and clamped to the nearest limit.
      {u"9223372036854775808", 10, true, INT64_MAX, true},
      {u"-9223372036854775809", 10, true, INT64_MIN, true},
      {u"99999999999999999999999", 10, true, INT64_MAX, true},
      {u"-99999999999999999999999", 10, true, INT64_MIN, true},
      {u"fffffffffffffffff", 16, true, INT64_MAX, true},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected flag proves that the call writes it on success as
    // well as on failure.
    bool error = !c.error;
    EXPECT_EQ(SString(c.text).AsInteger(c.radix, c.allowSign, &error), c.value)
        << SString(c.text).GetMultiByte();
    EXPECT_EQ(error, c.error) << SString(c.text).GetMultiByte();
  }
  EXPECT_EQ(SString(u"42").AsInteger(), 42);  // the error flag is optional
}

TEST(SStringNumberTest, AsReal) {
  struct Case {
    const char16_t* text;
    double value;
    bool error;
  };
  // Too large a number is clamped to DBL_MAX with an error, while one too small becomes 0 without
  // an error. An exponent letter with no digits after it is accepted, so 1e is 1. In the last row
  // the tiny mantissa does not bring the exponent of 400 back into range.
  const Case cases[] = {
      {u"1.5e3", 1500.0, false},     {u"-.25", -0.25, false},     {u"1.2.3", 1.2, true},
      {u"", 0.0, true},              {u" 2 . 5 ", 2.5, false},    {u"1e", 1.0, false},
      {u"e5", 0.0, true},            {u"1e-2", 0.01, false},      {u"0.1", 0.1, false},
      {u"1.5E+3", 1500.0, false},    {u"+1", 1.0, false},         {u"3x", 3.0, true},
      {u"abc", 0.0, true},           {u"1e-400", 0.0, false},     {u"-0.000", -0.0, false},
      {u"123456789012345678901234567890", 1.2345678901234568e29, false},
      {u"1e400", DBL_MAX, true},     {u"-1e400", -DBL_MAX, true}, {u"1e99999999999", DBL_MAX, true},
      {u"0.00000000000000000000000000001e400", DBL_MAX, true},
  };
  for (const Case& c : cases) {
    bool error = !c.error;
    // The comparison is exact, so 0.1 has to come out as the nearest double, not merely close to
    // it.
    EXPECT_EQ(SString(c.text).AsReal(&error), c.value) << SString(c.text).GetMultiByte();
    EXPECT_EQ(error, c.error) << SString(c.text).GetMultiByte();
  }
}

TEST(SStringNumberTest, FromInteger) {
  struct Case {
    int64_t value;
    int digits;
    int radix;
    const char* expected;
  };
  // A digit count other than 0 is an exact width that includes the sign: -12345 in three places is
  // -45, and -1 in one place leaves only the sign. INT64_MIN needs care because its magnitude does
  // not fit in int64_t, so it cannot simply be negated.
  const Case cases[] = {
      {-5, 4, 10, "-005"},
      {255, 0, 16, "FF"},
      {0, 0, 10, "0"},
      {1000000000000000000, 0, 10, "1000000000000000000"},
      {INT64_MIN, 0, 10, "-9223372036854775808"},
      {INT64_MIN, 0, 16, "-8000000000000000"},
      {INT64_MAX, 0, 10, "9223372036854775807"},
      {12345, 3, 10, "345"},
      {-12345, 3, 10, "-45"},
      {-1, 1, 10, "-"},
      {35, 0, 36, "Z"},
      {7, 0, 2, "111"},
      {42, 0, 1, "42"},  // a radix below 2 counts as 10
      {42, 0, 99, "42"},
  };
  for (const Case& c : cases) {
    SString string;
    string.FromInteger(c.value, c.digits, c.radix);
    EXPECT_EQ(Ascii(string), c.expected);
    // The room is checked even for short results; 72 units are enough for 64 binary digits and a
    // sign.
    EXPECT_GE(string.GetLimit(), 72u);
  }
}

TEST(SStringNumberTest, FromHexadecimal) {
  struct Case {
    uint64_t value;
    int digits;
    const char* expected;
  };
  // The digit count is exact here too: 0x12345 in two places keeps 45, and 20 places pad beyond
  // the 16 digits a 64-bit value can fill.
  const Case cases[] = {
      {255, 0, "FF"},         {0, 0, "0"},
      {0xABC, 6, "000ABC"},   {0x12345, 2, "45"},
      {UINT64_MAX, 0, "FFFFFFFFFFFFFFFF"},
      {1, 20, "00000000000000000001"},
  };
  for (const Case& c : cases) {
    SString string;
    string.FromHexadecimal(c.value, c.digits);
    EXPECT_EQ(Ascii(string), c.expected);
    EXPECT_GE(string.GetLimit(), 40u);
  }
}

TEST(SStringNumberTest, FromReal) {
  struct Case {
    double value;
    int precision;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Precision 0 drops trailing zeros but keeps the point, and turns to an exponent at 1e10 above
  // and between 1e-4 and 1e-5 below. Any other precision fixes the number of fraction digits and
  // writes the whole part out, however long. NaN loses its sign, and infinities ignore the
  // precision.
  const Case cases[] = {
      {0.5, 0, "0.5"},
      {1.0, 0, "1."},
      {12345678901.0, 0, "1.2345678901E+10"},
      {-0.00001, 0, "-1.E-5"},
      {2.5, 3, "2.500"},
      {123.0, 2, "123.00"},
      // A fixed precision past what 64 bits hold: the exact digits.
      {1e300, 2,
       "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
       "832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081"
       "119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00"},
      {1e19, 3, "10000000000000000000.000"},
      {-1e19, 1, "-10000000000000000000.0"},
      {1.5, 40, "1.5000000000000000000000000000000000000000"},
      {0.0, 0, "0."},
      {-5.25, 0, "-5.25"},
      {1e10, 0, "1.E+10"},
      {1e-4, 0, "0.0001"},
      {1.0 / 3.0, 0, "0.333333333"},
      {0.05, 20, "0.05000000000000000000"},
      {1e-300, 0, "1.E-300"},
      // Values that do not fit the fraction digits lose digits instead.
      {9.5e9, 0, "9500000000."},
      {inf, 0, "inf"},
      {-inf, 2, "-inf"},
      {std::nan(""), 3, "nan"},
      {-std::nan(""), 0, "nan"},
      {5e-324, 0, "4.940656458412E-324"},
  };
  for (const Case& c : cases) {
    SString string;
    string.FromReal(c.value, c.precision);
    EXPECT_EQ(Ascii(string), c.expected) << c.value << " " << c.precision;
  }
}

TEST(SStringNumberTest, RealTextRoundTrips) {
  for (double value : {3.14159, -2.718281828, 1e15, 6.02214076e23, 1.5e-7, 42.0}) {
    SString string;
    string.FromReal(value);
    bool error = true;
    double back = string.AsReal(&error);
    EXPECT_FALSE(error) << string.GetMultiByte();
    // The default form keeps a limited number of digits, so the value comes back only nearly
    // equal. The tolerance scales with the value, which lets 6e23 and 1.5e-7 share one check.
    EXPECT_NEAR(back, value, std::fabs(value) * 1e-9) << string.GetMultiByte();
  }
  EXPECT_EQ(Text(SString().FromInteger(-77)), u"-77");
}

// What is not finite reads back as it is written, in any ASCII case and with
// blanks around; other words stay errors.
TEST(SStringNumberTest, NonFiniteTextRoundTrips) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double value : {inf, -inf}) {
    SString string;
    string.FromReal(value, 2);
    bool error = true;
    EXPECT_EQ(string.AsReal(&error), value) << string.GetMultiByte();
    EXPECT_FALSE(error);
  }
  bool error = true;
  // NaN compares unequal to itself, so it is tested with isnan and cannot join the loop over the
  // infinities.
  EXPECT_TRUE(std::isnan(SString(SString().FromReal(std::nan(""))).AsReal(&error)));
  EXPECT_FALSE(error);
  const struct {
    const char16_t* text;
    double value;
    // Only the exact word counts: "infinity" and "in" are errors with value 0, though blanks
    // between the letters are skipped as they are between digits. 1e999 shows that an overflowing
    // number is clamped with an error and does not turn into an infinity.
    bool error;
  } texts[] = {{u" INF ", inf, false}, {u"+Inf", inf, false}, {u"- i n f", -inf, false}, {u"infinity", 0.0, true},
               {u"in", 0.0, true}, {u"--inf", 0.0, true}, {u"1e999", 1.7976931348623157e308, true}};
  for (const auto& t : texts) {
    error = false;
    EXPECT_EQ(SString(t.text).AsReal(&error), t.value) << Ascii(SString(t.text));
    EXPECT_EQ(error, t.error) << Ascii(SString(t.text));
  }
  error = true;
  EXPECT_TRUE(std::isnan(SString(u"NaN").AsReal(&error)));
  EXPECT_FALSE(error);
}

}  // namespace
