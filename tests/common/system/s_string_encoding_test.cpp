// SString charset operations: names, detection, EncodeText and DecodeText.
#include "common/system/s_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_charset.h"

#include "support/string_conversions.h"

namespace {

using SSystem::SArray;
using SSystem::SString;

using ZorvikTest::Text;

std::string ByteText(const SArray<unsigned char>& array) {
  return std::string(reinterpret_cast<const char*>(array.GetData()), array.GetLength());
}

std::u16string DecodeAs(int charset, const std::string& bytes) {
  SString string;
  unsigned length = string.DecodeText(
      charset, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  EXPECT_EQ(length, string.GetLength());
  return Text(string);
}

std::string EncodeAs(int charset, const std::u16string& text) {
  SArray<unsigned char> out;
  unsigned count = SString::EncodeText(out, charset, text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(count, out.GetLength());
  return ByteText(out);
}

TEST(SStringEncodingTest, GetCharsetCode) {
  struct Case {
    const char16_t* name;
    int code;
  };
  const Case cases[] = {{u"UTF-8", 1},       {u"utf8", -1},    {u"Shift_JIS", 0},
                        {u"ISO-2022-JP", 2}, {u"euc-jp", 3},   {u"UTF-16", 4},
                        {u"utf-16le", -1},   {u"", -1},        {nullptr, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SString::GetCharsetCode(c.name), c.code);
  }
}

TEST(SStringEncodingTest, DetectCharset) {
  struct Case {
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"abc", 1},
      {"", 1},
      {std::string("\xFF\xFE\x41\x00", 4), 4},
      {"\xEF\xBB\xBF" "abc", 1},
      {"abc\x1B$B$\"\x1B(B", 2},                        // ESC $ B with JIS bytes
      {"\x82\xA0\x82\xA2\x82\xA4", 0},                  // Shift_JIS with leads 0x81-0x9F
      {"\x93\xFA\x96\x7B\x8C\xEA", 0},
      {"\xA4\xA2" "a\xA4\xA4", 3},                         // EUC-JP
      // Bytes that several charsets accept: well-formed UTF-8 decides.
      {"\xA4\xA2\xA4\xA4", 3},                          // EUC-JP, not UTF-8
      {"\xE3\x81\x82\xE3\x81\x84", 1},                  // UTF-8, also valid Shift_JIS
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 1},    // UTF-8 kanji
      {"\x82\xA0\xE3\x81\x82", 0},                      // Shift_JIS lead 0x82 is no UTF-8 lead
      {"\xC3\xA9t\xC3\xA9", 1},
      {"\x80\x30", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SString::DetectCharset(c.bytes.data(), static_cast<int>(c.bytes.size())), c.code)
        << c.bytes;
  }
  EXPECT_EQ(SString::DetectCharset(nullptr, 3), -1);
  EXPECT_EQ(SString::DetectCharset("\x82\xA0\x82\xA2\0\xE3\x81", -1), 0);  // measured to the 0
}

TEST(SStringEncodingTest, Utf16IsLittleEndianWithMark) {
  EXPECT_EQ(EncodeAs(4, u"A"), std::string("\xFF\xFE\x41\x00", 4));
  EXPECT_EQ(EncodeAs(4, u""), std::string("\xFF\xFE", 2));
  EXPECT_EQ(DecodeAs(4, std::string("\xFF\xFE\x41\x00", 4)), u"A");
  EXPECT_EQ(DecodeAs(4, std::string("\x41\x00", 2)), u"A");
  EXPECT_EQ(DecodeAs(4, std::string("\x42\x30\x41", 3)), u"\x3042");  // an odd byte is dropped
}

TEST(SStringEncodingTest, Utf8SkipsTheMarkAndUnknownCodesAreUtf8) {
  EXPECT_EQ(DecodeAs(1, "\xEF\xBB\xBF" "A"), u"A");
  EXPECT_EQ(DecodeAs(1, "\xEF\xBB"), u"\xFFFD");
  EXPECT_EQ(DecodeAs(17, "\xE3\x81\x82"), u"\x3042");
  EXPECT_EQ(EncodeAs(1, u"\x3042"), "\xE3\x81\x82");
  EXPECT_EQ(EncodeAs(-1, u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  // The login digest of such a password is taken over these bytes.
  EXPECT_EQ(EncodeAs(1, u"p\xD83D\xDE00"), "p\xF0\x9F\x98\x80");
}

TEST(SStringEncodingTest, ShiftJISAndEUCJPGoThroughTheCoders) {
  EXPECT_EQ(EncodeAs(0, u"a\x3042"), "a\x82\xA0");
  EXPECT_EQ(DecodeAs(0, "a\x82\xA0"), u"a\x3042");
  EXPECT_EQ(EncodeAs(3, u"a\x3042"), "a\xA4\xA2");
  EXPECT_EQ(DecodeAs(3, "a\xA4\xA2"), u"a\x3042");
}

TEST(SStringEncodingTest, ISO2022JPPutsEachKanjiRunBetweenEscapes) {
  const std::u16string text = u"ab\x65E5\x672C" "cd\x8A9E.";
  const std::string bytes = EncodeAs(2, text);
  EXPECT_EQ(bytes, "ab\x1B$BF|K\\\x1B(Bcd\x1B$B8l\x1B(B.");
  EXPECT_EQ(DecodeAs(2, bytes), text);
  EXPECT_EQ(EncodeAs(2, u"\x00A5\xFF61\x0100"), "\x5C\xA1?");  // single-byte codes, no mapping
  EXPECT_EQ(EncodeAs(2, u"\xE05E"), "?");  // only in user-defined rows beyond 0x7F
}

TEST(SStringEncodingTest, ISO2022JPDecodingOfOddInput) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\x1B$@F|\x1B(Jx", u"\x65E5x"},     // the other two switches
      {"\x1B$BF", u"?"},                   // a lone final byte of a pair
      {"\x1B$BF|\r\nK\\", u"\x65E5\r\n\x672C"},  // line ends stand for themselves
      {"\x1B$BF\x1B(Bx", u"?x"},           // a pair cut by an escape
      {"\x1B$Z\x1B", u"\x1B$Z\x1B"},      // unknown and short sequences are data
      {"\x1B$B\x2F\x21", u"?"},            // an unmapped code
      {"\x1B$B\xB0\xA1", u"?"},            // eight-bit bytes make no code
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAs(2, c.bytes), c.expected) << c.bytes;
  }
}

// Decodes from a block of exactly the input's size, so that a read past its
// end is caught by the sanitizer.
std::u16string DecodeExactly(int charset, const std::string& bytes) {
  const std::vector<unsigned char> block(bytes.begin(), bytes.end());
  SString string;
  string.DecodeText(charset, block.data(), static_cast<int>(block.size()));
  return Text(string);
}

// Decoding, encoding and decoding again gives the first text.
void ExpectISO2022JPRoundTrip(const std::string& bytes) {
  const std::u16string text = DecodeExactly(2, bytes);
  EXPECT_EQ(DecodeExactly(2, EncodeAs(2, text)), text) << testing::PrintToString(bytes);
}

TEST(SStringEncodingTest, ISO2022JPInputsThatOnceFailed) {
  const std::string inputs[] = {
      // An escape sequence that ends exactly at the end of the input.
      std::string("a\xE2" "c\x1B$ a\xE2" "c\x1B$B", 12),
      std::string("\x1B$Bz\"$\x19" "Bd", 9),
      // Stray escapes and eight-bit bytes that came back as other text.
      std::string("a1\x1B$^^^^^(\x1B$\0$\"$aBdI1\x1B(J", 24),
      std::string("a\"c\x1B$Bz\"$\x1B\x1B\xE2" "Ac\x1B\x9B", 16),
      std::string("\x1B$B", 3),
      std::string("x\x1B(J", 4),
  };
  for (const std::string& bytes : inputs) {
    ExpectISO2022JPRoundTrip(bytes);
  }
  EXPECT_EQ(DecodeExactly(2, std::string("a\xE2" "c\x1B$ a\xE2" "c\x1B$B", 12)), u"a?c\x1B$ a?c");
}

TEST(SStringEncodingTest, ISO2022JPKeepsTextThatLooksLikeEscapes) {
  // An ESC of the text before '$' or '(' must not turn into a switch.
  const std::u16string texts[] = {u"\x1B$B", u"\x1B(B", u"\x1B(J$", u"\x65E5\x1B$@x", u"\x1B\x1B(Bx",
                                  u"\x1B$"};
  for (const std::u16string& text : texts) {
    EXPECT_EQ(DecodeExactly(2, EncodeAs(2, text)), text);
  }
  EXPECT_EQ(EncodeAs(2, u"\x1B$B"), "\x1B\x1B(B$B");
  EXPECT_EQ(EncodeAs(2, u"\x1Bx"), "\x1Bx");
}

TEST(SStringEncodingTest, ISO2022JPSingleBytesReadAsTheyAreWritten) {
  // From 0x80 a single byte is what the encoder writes for its unit: the
  // half-width katakana and the few extra bytes; the rest has no unit.
  EXPECT_EQ(DecodeExactly(2, "\xA1\xDF\x80\x81\xE0\xA5"), u"\xFF61\xFF9F\x0080??\xFF65");
  EXPECT_EQ(EncodeAs(2, u"\xFF61"), "\xA1");
  for (unsigned byte = 0; byte < 256; ++byte) {
    ExpectISO2022JPRoundTrip(std::string(1, static_cast<char>(byte)));
  }
}

TEST(SStringEncodingTest, EveryTwoByteCodeComesBackAsItself) {
  // Code page 932 writes the characters of the NEC-selected rows with their
  // IBM codes, which EUC-JP and ISO-2022-JP cannot carry: they are written
  // with the code they were read from.
  int mapped = 0;
  for (unsigned row = 0x21; row <= 0x7F; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      const char16_t unit = SSystem::JISToUnicode(row << 8 | cell);
      if (unit == 0) {
        continue;
      }
      ++mapped;
      const unsigned code = SSystem::UnicodeToSevenBitJIS(unit);
      ASSERT_EQ(SSystem::JISToUnicode(code), unit) << std::hex << (row << 8 | cell);
      const std::string iso = std::string("\x1B$B") + static_cast<char>(row) + static_cast<char>(cell);
      EXPECT_EQ(DecodeExactly(2, EncodeAs(2, DecodeExactly(2, iso))), std::u16string(1, unit));
      const std::string euc{static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
      EXPECT_EQ(DecodeExactly(3, EncodeAs(3, DecodeExactly(3, euc))), std::u16string(1, unit));
    }
  }
  EXPECT_GT(mapped, 7000);
  EXPECT_EQ(SSystem::UnicodeToSevenBitJIS(0x7E8A), 0x7921u);  // 纊: IBM code 0x933D
  EXPECT_EQ(EncodeAs(2, u"\x7E8A"), "\x1B$By!\x1B(B");
  EXPECT_EQ(EncodeAs(3, u"\x7E8A"), "\xF9\xA1");
  EXPECT_EQ(SSystem::UnicodeToSevenBitJIS(u'A'), 0u);
  EXPECT_EQ(SSystem::UnicodeToSevenBitJIS(0xFF61), 0u);
}

TEST(SStringEncodingTest, NullAndMeasuredInput) {
  SArray<unsigned char> out;
  out.Add(7);
  EXPECT_EQ(SString::EncodeText(out, 1, nullptr, 3), 0u);
  EXPECT_EQ(out.GetLength(), 0u);
  EXPECT_EQ(SString::EncodeText(out, 1, u"abc", -1), 3u);
  SString string(u"old");
  EXPECT_EQ(string.DecodeText(1, nullptr, 3), 0u);
  EXPECT_EQ(string.GetData(), nullptr);
  EXPECT_EQ(string.DecodeText(0, reinterpret_cast<const unsigned char*>("ab\0cd"), -1), 2u);
  EXPECT_EQ(Text(string), u"ab");
  // A long text that shrinks a lot on decoding gives its spare room back.
  std::string kana;
  for (int i = 0; i < 1000; ++i) {
    kana += "\xE3\x81\x82";
  }
  string.DecodeText(1, reinterpret_cast<const unsigned char*>(kana.data()),
                    static_cast<int>(kana.size()));
  EXPECT_EQ(string.GetLength(), 1000u);
  EXPECT_LT(string.GetLimit(), 1500u);
}

}  // namespace
