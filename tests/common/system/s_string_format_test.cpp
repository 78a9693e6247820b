// printf-style formatting, the typed argument list, C escapes and hexadecimal text.
#include "common/system/s_string_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/system/s_string_parser.h"
#include "support/string_conversions.h"

namespace {

using SSystem::SString;
using SSystem::SStringFormatArgList;
using SSystem::SStringParser;

using ZorvikTest::Text;

// Checks printf-style formatting, the typed argument list, C escape sequences and hexadecimal
// text, mostly by running tables of inputs against expected results. Arguments travel as typed
// values, and a conversion takes the next one and turns it into the kind it needs, so a letter and
// its argument need not match. The list tests then drive those conversions directly, without a
// format string. Rows that go through this helper pin agreement with FromReal instead of a
// particular spelling.
std::u16string Real(double value, int precision) {
  return Text(SString().FromReal(value, precision));
}

TEST(SStringFormatTest, ExampleRows) {
  struct Case {
    std::u16string expected;
    std::u16string actual;
  };
  const char16_t* text = u"ab";
  // A width led by a zero is an exact digit count: %03x of 0x1234 keeps the low three digits, 234,
  // and %04d of -5 spends one place on the sign, giving -005. Hexadecimal digits come out in upper
  // case for %x and %X alike, and -1 is written as its 64-bit pattern.
  const Case cases[] = {
      {u"   42|  7|000FF|ab|Z|%",
       SString().Format(u"%5d|%-3d|%05X|%s|%c|%%", 42, 7, 255, text, u'Z')},
      {u"10", SString().Format(u"%i", 10)},
      {u"10", SString().Format(u"%o", 8)},
      {u"FF", SString().Format(u"%x", 255)},
      {u"FF", SString().Format(u"%X", 255)},
      {u"234", SString().Format(u"%03x", 0x1234)},
      {Real(1.5, 2), SString().Format(u"%.2f", 1.5)},
      {Real(1.5, 0), SString().Format(u"%f", 1.5)},
      {u"1.50", SString().Format(u"%.2f", 1.5)},
      {u"1.5", SString().Format(u"%f", 1.5)},
      {u"  2.5", SString().Format(u"%5g", 2.5)},
      {u"-005", SString().Format(u"%04d", -5)},
      {u"FFFFFFFFFFFFFFFF", SString().Format(u"%X", -1)},
      {u"x=12345678901", SString().Format(u"x=%lld", int64_t{12345678901})},
      {u"[abc]", SString().Format(u"[%5s]", u"abc")},  // widths of texts are ignored
      {u"[abc]", SString().Format(u"[%5s]", SString(u"abc"))},
      {u"utf8 日本", SString().Format(u"utf8 %s", "日本")},
      {u"a%b", SString().Format(u"a%%b")},
      {u"", SString().Format(u"%q")},
      {u"q", SString().Format(u"%5q")},
      {u"end", SString().Format(u"end%")},
      {u"12 34", SString().Format(u"%hd %Lx", 12, 0x34)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(SStringFormatTest, MissingArguments) {
  SString out;
  // Only %s finds an argument here. The integer and hexadecimal conversions then read 0, and %f
  // reads 0.0, which without a precision is written with its point and no fraction.
  out.Format(u"[%s][%d][%f][%X]", u"only");
  EXPECT_EQ(Text(out), u"[only][0][0.][0]");
  out.Format(u"%c|", 65);
  EXPECT_EQ(Text(out), u"A|");
  out.Format(u"%c|");
  // The length is given because a string built from the pointer alone would end at the leading
  // zero and be empty.
  EXPECT_EQ(Text(out), std::u16string(u"\0|", 2));  // the zero character
  out.Format(u"%s%s");
  EXPECT_TRUE(out.IsEmpty());
}

TEST(SStringFormatTest, ArgumentsKeepTheirTypes) {
  // Each conversion reads the argument as given, whatever its length letters.
  SString out;
  // %d rounds a real argument, so 2.6 gives 3. The 64-bit value passes through %ld whole, even on
  // platforms where long has 32 bits.
  out.Format(u"%d %ld %s %d", 7, int64_t{-9000000000}, u"t", 2.6);
  EXPECT_EQ(Text(out), u"7 -9000000000 t 3");
  // Numeric conversions parse text arguments, while %c cuts a real instead of rounding it: 66.9
  // becomes 66, the letter B.
  out.Format(u"%s|%s|%f|%d|%c", 12, 2.5, u"0.25", u"-17", 66.9);
  EXPECT_EQ(Text(out), u"12|2.5|0.25|-17|B");
  out.Format(u"%d %d", true, 'a');
  EXPECT_EQ(Text(out), u"1 97");
  out.Format(u"%s.", nullptr);
  EXPECT_EQ(Text(out), u".");
}

TEST(SStringFormatTest, FormatMayReadItsOwnText) {
  SString out(u"<%d>");
  // The format pointer leads into the string being written, so that text must stay intact until
  // the whole format has been read.
  out.Format(out.GetString(), 5);
  EXPECT_EQ(Text(out), u"<5>");
}

TEST(SStringFormatTest, HugeWidthsAreBounded) {
  SString out;
  // The first field is held to 1024 units: padding, the digit at index 1023, then the bar. Twenty
  // nines exceed even 64 bits, so the width has to be bounded while its digits are being read.
  out.Format(u"%99999999999999999999d|%0999999999x|%.99999999f", 1, 2, 0.5);
  EXPECT_LT(out.GetLength(), 4000u);
  EXPECT_EQ(out[1023u], u'1');
  EXPECT_EQ(out[1024u], u'|');
}

TEST(SStringFormatTest, ArgListConversions) {
  SStringFormatArgList list(7, -2.5, u"42", u"", 3.5, 1e300, "9");
  EXPECT_EQ(list.GetCount(), 7u);
  // Entries are reached only by reading forward, so this rewinds and skips. A Next call passes one
  // entry whatever its type, which is why NextReal can skip texts too.
  auto seek = [&list](unsigned index) {
    list.Rewind();
    for (unsigned i = 0; i < index; ++i) {
      list.NextReal();
    }
  };
  struct Row {
    int64_t integer;
    double real;
    char16_t character;
    std::u16string text;
  };
  // Integers round where characters cut: 3.5 reads as 4 but as character 3. 1e300 saturates at the
  // largest value of either kind. A text gives its parsed number, or its first unit as the
  // character, so "42" is 42 or '4'.
  const Row rows[] = {
      {7, 7.0, 7, u"7"},
      {-2, -2.5, static_cast<char16_t>(-2), Real(-2.5, 0)},  // ties go to even
      {42, 42.0, u'4', u"42"},
      {0, 0.0, 0, u""},
      {4, 3.5, 3, Real(3.5, 0)},
      {INT64_MAX, 1e300, 0xFFFF, Real(1e300, 0)},
      {9, 9.0, u'9', u"9"},
  };
  SString out;
  for (unsigned i = 0; i < std::size(rows); ++i) {
    seek(i);
    EXPECT_EQ(list.NextInteger(), rows[i].integer) << i;
    seek(i);
    EXPECT_EQ(list.NextReal(), rows[i].real) << i;
    seek(i);
    EXPECT_EQ(list.NextCharacter(), rows[i].character) << i;
    seek(i);
    EXPECT_EQ(std::u16string(list.NextString(out)), rows[i].text) << i;
  }

  // Past the end: zeros, and null with the string unchanged.
  SStringFormatArgList empty;
  out = u"kept";
  EXPECT_EQ(empty.NextInteger(), 0);
  EXPECT_EQ(empty.NextReal(), 0.0);
  EXPECT_EQ(empty.NextCharacter(), 0);
  EXPECT_EQ(empty.NextString(out), nullptr);
  EXPECT_EQ(Text(out), u"kept");
}

TEST(SStringFormatTest, ArgListBuiltByHand) {
  SStringFormatArgList list;
  list.AddInteger(-3);
  list.AddReal(0.5);
  list.AddString(u"x");
  // A null text formats as empty. The final %d then finds the list used up and gives 0.
  list.AddString(nullptr);
  SStringParser parser(u"%d %f %s [%s] %d");
  SString out;
  EXPECT_EQ(std::u16string(parser.FormatString(out, list)), u"-3 0.5 x [] 0");
}

TEST(SStringFormatTest, ArgListRunTimeClass) {
  SStringFormatArgList list;
  SSystem::SStringFormatSupplier& supplier = list;
  EXPECT_STREQ(list.GetClassName(), "SStringFormatArgList");
  EXPECT_TRUE(list.IsKindOf(&SStringFormatArgList::m_RuntimeClass));
  EXPECT_TRUE(list.IsKindOf(&SSystem::SStringFormatSupplier::m_RuntimeClass));
  EXPECT_EQ(list.DynamicCast(&SSystem::SStringFormatSupplier::m_RuntimeClass), &supplier);
  EXPECT_EQ(list.DynamicCast(&SStringParser::m_RuntimeClass), nullptr);
}

TEST(SStringFormatTest, DecodeCLangString) {
  struct Case {
    std::u16string text;
    std::u16string decoded;
    int result;
  };
  // A result of 3 reports an unknown escape or a lone final backslash; both are copied as written
  // and decoding goes on. Octal 777777 is 0x3FFFF, of which the low 16 bits, 0xFFFF, remain.
  const Case cases[] = {
      {u"a\\x41\\101\\n\\q", u"aAA\n\\q", 3},
      {u"\\a\\b\\t\\n\\v\\f\\r", u"\a\b\t\n\v\f\r", 0},
      {u"\\?\\\\\\\"\\'", u"?\\\"'", 0},
      {u"\\x", std::u16string(1, u'\0'), 0},
      {u"\\xg", std::u16string(u"\0g", 2), 0},
      {u"\\0x", std::u16string(u"\0x", 2), 0},
      {u"\\x12345", u"\x2345", 0},  // 16 bits are kept
      {u"\\777777", u"\xFFFF", 0},
      {u"end\\", u"end\\", 3},
      {u"plain", u"plain", 0},
  };
  for (const Case& c : cases) {
    SString out;
    EXPECT_EQ(out.DecodeCLangString(c.text.c_str()), c.result);
    EXPECT_EQ(Text(out), c.decoded);
  }
}

TEST(SStringFormatTest, EncodeCLangString) {
  SString out;
  EXPECT_EQ(out.EncodeCLangString(u"\t\"\x01"), 0);
  EXPECT_EQ(Text(out), u"\\t\\\"\\x01");
  out.EncodeCLangString(u"\a\b\n\v\f\r\\'?\x1F\x7F日");
  EXPECT_EQ(Text(out), u"\\a\\b\\n\\v\\f\\r\\\\\\'?\\x1F\x7F日");
  const char16_t withZero[] = {u'a', 0, u'b'};
  out.EncodeCLangString(withZero, 3);
  EXPECT_EQ(Text(out), u"a\\0b");

  // Encoding and decoding give the text back.
  const std::u16string all = [] {
    std::u16string text;
    // Zero is left out because the text is passed on without a length. In this order each \x
    // escape is followed by a backslash or a space, never by a hexadecimal digit that the decoder
    // would take into the number.
    for (char16_t c = 1; c < 0x100; ++c) {
      text += c;
    }
    return text;
  }();
  SString encoded;
  encoded.EncodeCLangString(all.c_str());
  SString decoded;
  EXPECT_EQ(decoded.DecodeCLangString(encoded.GetString()), 0);
  EXPECT_EQ(Text(decoded), all);
}

TEST(SStringFormatTest, DecodeHexText) {
  struct Case {
    const char16_t* text;
    int length;
    std::vector<unsigned char> bytes;
  };
  // Digits are taken in pairs. A unit that is no digit counts as zero, so z1 gives 0x01, and an
  // unpaired last digit is dropped. The length counts text units, not bytes.
  const Case cases[] = {
      {u"0aFFz1", -1, {0x0A, 0xFF, 0x01}},
      {u"abc", -1, {0xAB}},
      {u"1234", 2, {0x12}},
      {u"", -1, {}},
  };
  for (const Case& c : cases) {
    SSystem::SArray<unsigned char> out;
    EXPECT_EQ(SString::DecodeHexText(out, c.text, c.length), 0);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), c.bytes);
  }
}

}  // namespace
