// SStringParser: character classes, tokens, quoted and bracketed text, lines,
// numbers, number arrays and CSV lines.
#include "common/system/s_string_parser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_parser_error.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SString;
using SSystem::SStringParser;

using ZorvikTest::Text;
using ZorvikTest::Utf8;

// Exercises a parser that walks a text by an index. Most calls read from the index and move it, so
// the tables check where it stops as well as what was returned, and rows use a fresh parser
// because index, mark, overflow flag and source path live in it. The character classes come first,
// since the splitting into tokens, terms and expressions follows from them. Numbers, lines, CSV
// values, attached pieces of text and loaded files follow. This helper copies CSV values out so
// that a whole line compares as one vector.
std::vector<std::u16string> Texts(const SSystem::SObjectArray<SString>& values) {
  std::vector<std::u16string> texts;
  for (const SString* value : values) {
    texts.push_back(Text(*value));
  }
  return texts;
}

TEST(SStringParserTest, CharacterClasses) {
  // The sets are spelled out so that a change in the parser's classes shows up here. Units up to
  // the space are delimiters as well, added by the test in the loop. The characters ?, @ and _ are
  // absent, which is why a_b?c@d is one token below.
  const std::u16string delimiters = u"!\"#$%&'()*+,-./:;<=>[\\]^`{|}~\x7F";
  const std::u16string specials = u"\"'(),;<>[]{}";
  for (char16_t c = 0; c < 0x80; ++c) {
    bool delimiter = c <= 0x20 || delimiters.find(c) != std::u16string::npos;
    EXPECT_EQ(SStringParser::IsDelimiterCharacter(c), delimiter) << int{c};
    EXPECT_EQ(SStringParser::IsSpecialMarkCharacter(c), specials.find(c) != std::u16string::npos)
        << int{c};
    EXPECT_EQ(SStringParser::IsSpaceCharacter(c), c <= 0x20) << int{c};
  }
  // Units from 0x80 up are token characters; two of them are also spaces.
  for (char16_t c : {u'\x80', u'\xA0', u'あ', u'\xFEFF', u'\xFFFF'}) {
    EXPECT_FALSE(SStringParser::IsDelimiterCharacter(c));
    EXPECT_FALSE(SStringParser::IsSpecialMarkCharacter(c));
  }
  // These two are spaces without being delimiters: they are skipped before a token but do not end
  // one, so a and b joined by U+00A0 stay a single token.
  EXPECT_TRUE(SStringParser::IsSpaceCharacter(0xA0));
  EXPECT_TRUE(SStringParser::IsSpaceCharacter(0xFEFF));
  EXPECT_FALSE(SStringParser::IsSpaceCharacter(0x80));
}

TEST(SStringParserTest, TokenSequences) {
  struct Case {
    const char16_t* text;
    std::vector<std::pair<std::u16string, int>> tokens;
  };
  // Type 0 is a run of token characters, type 1 a run of punctuation and type 2 a single special
  // mark. Special marks never join a run: += stays whole, but <= splits into < and =, because only
  // < is a special mark.
  const Case cases[] = {
      {u"  abc+=(x", {{u"abc", 0}, {u"+=", 1}, {u"(", 2}, {u"x", 0}}},
      {u"a_b?c@d.e", {{u"a_b?c@d", 0}, {u".", 1}, {u"e", 0}}},
      {u"x<=y", {{u"x", 0}, {u"<", 2}, {u"=", 1}, {u"y", 0}}},
      {u"--->", {{u"---", 1}, {u">", 2}}},
      {u"日本語,漢字", {{u"日本語", 0}, {u",", 2}, {u"漢字", 0}}},
      {u"a\u00A0b c", {{u"a\u00A0b", 0}, {u"c", 0}}},
      {u"\"q\"", {{u"\"", 2}, {u"q", 0}, {u"\"", 2}}},
      {u"#!/x", {{u"#!/", 1}, {u"x", 0}}},
      {u"\x7F\x7Fz", {{u"\x7F\x7F", 1}, {u"z", 0}}},
      {u"a\tb\r\nc", {{u"a", 0}, {u"b", 0}, {u"c", 0}}},
      {u"{}", {{u"{", 2}, {u"}", 2}}},
      {u"", {}},
      {u" \u00A0\uFEFF ", {}},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    std::vector<std::pair<std::u16string, int>> tokens;
    SString token;
    // The end of the text is reported as tokenInvalid, with the token emptied and the index at the
    // end, even when only spaces were left.
    for (int type; (type = parser.GetToken(token)) != SStringParser::tokenInvalid;) {
      tokens.emplace_back(Text(token), type);
    }
    EXPECT_EQ(tokens, c.tokens) << Utf8(c.text);
    EXPECT_TRUE(token.IsEmpty());
    EXPECT_TRUE(parser.IsAtEnd());
  }
}

TEST(SStringParserTest, PassTokenPassesASpaceAlone) {
  SStringParser parser(u" \u00A0a");
  // Unlike GetToken, PassToken does not skip spaces first: it passes one of them and returns
  // tokenInvalid. That result alone therefore does not mean the end of the text; at the end the
  // index also stays where it is.
  EXPECT_EQ(parser.PassToken(), SStringParser::tokenInvalid);
  EXPECT_EQ(parser.GetIndex(), 1u);
  EXPECT_EQ(parser.PassToken(), SStringParser::tokenInvalid);
  EXPECT_EQ(parser.GetIndex(), 2u);
  EXPECT_EQ(parser.PassToken(), SStringParser::tokenNormal);
  EXPECT_EQ(parser.PassToken(), SStringParser::tokenInvalid);
  EXPECT_EQ(parser.GetIndex(), 3u);
}

TEST(SStringParserTest, IsNextNumberClassifiesWithoutMoving) {
  constexpr int kC = SStringParser::ctrlCStyleNumber;
  constexpr int kNoSuffix = SStringParser::ctrlNoRadixPostfix;
  struct Case {
    const char16_t* text;
    int flags;
    int type;
  };
  // A type holds the radix in its low bits, with 0x100 for a C-style prefix and 0x200 for a real,
  // so 3.5h is 0x210. It is 0 for a plain decimal number and -1 for no number. A suffix wins over
  // a leading zero: 017h is 16 even with C-style numbers on. 019 falls back to 0 because 9 is no
  // octal digit, and 1F without its suffix counts only as the number 1.
  const Case cases[] = {
      {u"1F", 0, 0},          {u"1Fh", 0, 16},        {u"101b", 0, 2},
      {u"101B", 0, 2},        {u"3.5", 0, 0x200},     {u"0x1F", kC, 0x110},
      {u"0X1F", kC, 0x110},   {u"017", kC, 0x108},    {u"019", kC, 0},
      {u"1e5", kC, 0x200},    {u"1e5", 0, 0},         {u"abc", 0, -1},
      {u"- 12", 0, 0},        {u"+7", 0, 0},          {u"-x", 0, -1},
      {u"+", 0, -1},          {u"", 0, -1},           {u"   ", 0, -1},
      {u"12t", 0, 10},        {u"17o", 0, 8},         {u"17O", 0, 8},
      {u"1Fh", kNoSuffix, 0}, {u"1.2.3", 0, 0x200},   {u"3.5h", 0, 0x210},
      {u"0.5", kC, 0x200},    {u"07.5", kC, 0x200},   {u"0", kC, 0x108},
      {u"12", kC, 0},         {u"  42 ", 0, 0},       {u"017h", kC, 16},
      {u".5", 0, -1},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    EXPECT_EQ(parser.IsNextNumber(c.flags), c.type) << Utf8(c.text) << " flags " << c.flags;
    // The index stays at 0 even when leading spaces had to be looked past, so a caller can
    // classify first and then read from the same place.
    EXPECT_EQ(parser.GetIndex(), 0u) << Utf8(c.text);
  }
}

TEST(SStringParserTest, NextInteger) {
  struct Case {
    const char16_t* text;
    int type;
    int64_t value;
    unsigned index;  // where the number ends
    bool overflow;
  };
  // The index tells what was consumed where the value is 0: x leaves it at 0, a lone sign moves it
  // to 1 and 0x to 2. Sixteen F digits are the pattern of -1 without overflow; one digit more
  // gives -1 again, so only the overflow flag tells the two apart.
  const Case cases[] = {
      {u"0x1f", 0x110, 31, 4, false},
      {u"FFh", 16, 255, 3, false},
      {u"ffH", 16, 255, 3, false},
      {u"- 12", 10, -12, 4, false},
      {u"12t", 10, 12, 3, false},
      {u"12t", 0, 12, 2, false},  // only an exact radix type takes its suffix
      {u"101b", 2, 5, 4, false},
      {u"17o", 8, 15, 3, false},
      {u"017", 0x108, 15, 3, false},
      {u"9", 2, 9, 1, false},  // the first digit may be any decimal digit
      {u"x", 0, 0, 0, false},
      {u"  +7", 0, 7, 4, false},
      {u"-", 0, 0, 1, false},
      {u"12.5", 0x200, 12, 2, false},
      {u"0x", 0x110, 0, 2, false},
      {u"ab", 16, 171, 2, false},
      {u"9223372036854775807", 0, INT64_MAX, 19, false},
      {u"-9223372036854775808", 0, INT64_MIN, 20, false},
      // Beyond 64 bits the value saturates and the overflow is reported.
      {u"9223372036854775808", 0, INT64_MAX, 19, true},
      {u"-9223372036854775809", 0, INT64_MIN, 20, true},
      {u"99999999999999999999999 x", 0, INT64_MAX, 23, true},
      {u"-99999999999999999999999", 10, INT64_MIN, 24, true},
      // Other radices read 64-bit patterns and saturate at all ones.
      {u"FFFFFFFFFFFFFFFF", 16, -1, 16, false},
      {u"0x8000000000000000", 0x110, INT64_MIN, 18, false},
      {u"1FFFFFFFFFFFFFFFFh", 16, -1, 18, true},
      {u"1777777777777777777777", 8, -1, 22, false},
      {u"7777777777777777777777", 8, -1, 22, true},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    EXPECT_EQ(parser.NextInteger(c.type), c.value) << Utf8(c.text);
    EXPECT_EQ(parser.GetIndex(), c.index) << Utf8(c.text);
    EXPECT_EQ(parser.HasNumberOverflow(), c.overflow) << Utf8(c.text);
  }
}

TEST(SStringParserTest, NextIntegerWithClassification) {
  constexpr int kC = SStringParser::ctrlCStyleNumber;
  struct Case {
    const char16_t* text;
    int flags;
    int type;
    int64_t value;
  };
  const Case cases[] = {
      {u"1Fh", 0, 16, 31},     {u"101b", 0, 2, 5},   {u"0x1F", kC, 0x110, 31},
      {u"017", kC, 0x108, 15}, {u"019", kC, 0, 19},  {u"-20t", 0, 10, -20},
      {u"abc", 0, -1, 0},      {u"3.5", 0, 0x200, 3},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    // No row expects 99, so a call that left the type unwritten would fail. This overload
    // classifies the number itself and hands the type back, and the value has to agree with that
    // type: 101b is read as binary 5.
    int type = 99;
    EXPECT_EQ(parser.NextInteger(&type, c.flags), c.value) << Utf8(c.text);
    EXPECT_EQ(type, c.type) << Utf8(c.text);
  }
  // A number past 64 bits after an earlier overflow: the flag is per call.
  SStringParser parser(u"99999999999999999999 5");
  int type = 0;
  parser.NextInteger(&type, 0);
  EXPECT_TRUE(parser.HasNumberOverflow());
  EXPECT_EQ(parser.NextInteger(&type, 0), 5);
  EXPECT_FALSE(parser.HasNumberOverflow());
}

TEST(SStringParserTest, NextRealNumber) {
  struct Case {
    const char16_t* text;
    int type;
    double value;
    unsigned index;
    bool overflow;
  };
  // Fraction digits count in the number's own radix: 1.8h is 1 + 8/16 = 1.5, and 17.4o is 15 + 4/8
  // = 15.5. An exponent letter is consumed even without digits, so 2e ends at index 2. A huge
  // exponent on a zero mantissa is no overflow, and a value too small becomes 0 without the flag.
  const Case cases[] = {
      {u"2.5e-1", 0, 0.25, 6, false},
      {u"1.5", 0, 1.5, 3, false},
      {u"-0.125", 0, -0.125, 6, false},
      {u"- 2", 0, -2.0, 3, false},
      {u"1e3", 0, 1000.0, 3, false},
      {u"1E+3", 0, 1000.0, 4, false},
      {u"0.1", 0, 0.1, 3, false},
      {u"3.14159265358979323846", 0, 3.14159265358979323846, 22, false},
      {u"123456789012345678901234567890", 0, 123456789012345678901234567890.0, 30, false},
      {u"0.000000000000000000000000001", 0, 1e-27, 29, false},
      {u"1e-400", 0, 0.0, 6, false},
      {u"0e99999999999", 0, 0.0, 13, false},
      {u"5.", 0, 5.0, 2, false},
      {u"1.2.3", 0, 1.2, 3, false},
      {u"2e", 0, 2.0, 2, false},
      {u"x", 0, 0.0, 0, false},
      {u"1.8h", 0x210, 1.5, 4, false},
      {u"101.1b", 0x202, 5.5, 6, false},
      {u"0x1.8", 0x110, 1.5, 5, false},
      {u"17.4o", 0x208, 15.5, 5, false},
      {u"1e400", 0, DBL_MAX, 5, true},
      {u"-1e99999999999", 0, -DBL_MAX, 14, true},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    EXPECT_EQ(parser.NextRealNumber(c.type), c.value) << Utf8(c.text);
    EXPECT_EQ(parser.GetIndex(), c.index) << Utf8(c.text);
    EXPECT_EQ(parser.HasNumberOverflow(), c.overflow) << Utf8(c.text);
  }
  SStringParser sign(u"-");
  double zero = sign.NextRealNumber(0);
  EXPECT_EQ(zero, 0.0);
  // A lone minus gives negative zero. Since -0.0 equals 0.0, only the sign bit shows that the sign
  // was kept.
  EXPECT_TRUE(std::signbit(zero));

  SStringParser paired(u" 3.5 x");
  int type = 0;
  EXPECT_EQ(paired.NextRealNumber(&type, 0), 3.5);
  EXPECT_EQ(type, SStringParser::numberFlagReal);
  // The second call meets x. Its value of 0.0 could also be a real zero, so the type is what tells
  // a caller that no number was there.
  EXPECT_EQ(paired.NextRealNumber(&type, 0), 0.0);
  EXPECT_EQ(type, SStringParser::numberInvalid);
}

TEST(SStringParserTest, EnclosedStringsAndEscapes) {
  constexpr int kNoQ = SStringParser::ctrlNoEscInQuote;
  constexpr int kNoDQ = SStringParser::ctrlNoEscInDQuote;
  constexpr int kCSV = SStringParser::ctrlEscCSVInDQuote;
  struct Case {
    const char16_t* text;
    char16_t closer;
    int flags;
    unsigned stop;
  };
  // The parser starts inside the quotes, and the stop is the index of the closing character
  // itself, or the end of the text if there is none. In the first row the escaped quote at index 2
  // is passed over and the one at 4 closes; with escapes off for double quotes, the one at 2
  // closes. In the last row the doubled quote is content, so nothing closes the text.
  const Case cases[] = {
      {u"a\\\"b\"c", u'"', 0, 4},
      {u"a\\\"b\"c", u'"', kNoDQ, 2},
      {u"a\\\"b\"c", u'"', kNoQ, 4},
      {u"a\\'b'c", u'\'', 0, 4},
      {u"a\\'b'c", u'\'', kNoQ, 2},
      {u"a\\'b'c", u'\'', kNoDQ, 4},
      {u"a\\)b)", u')', 0, 2},  // only quotes have escapes
      {u"abc", u'"', 0, 3},
      {u"ab\\", u'"', 0, 3},  // an escape at the end never passes it
      {u"x\"\"y\"z", u'"', kCSV, 4},
      {u"x\"\"y\"z", u'"', 0, 1},
      {u"x\"\"", u'"', kCSV, 3},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    parser.PassEnclosedString(c.closer, c.flags);
    EXPECT_EQ(parser.GetIndex(), c.stop) << Utf8(c.text) << " flags " << c.flags;
  }

  SStringParser parser(u"a\\\"b\"c");
  SString out;
  // GetEnclosedString also steps over the closing quote, where PassEnclosedString stops on it. It
  // returns the closer it found.
  EXPECT_EQ(parser.GetEnclosedString(out, u'"'), u'"');
  EXPECT_EQ(Text(out), u"a\\\"b");  // escapes stay as written
  EXPECT_EQ(parser.CurrentCharacter(), u'c');
  // The preset must be overwritten with 0 when the text ends before a closer; what was read up to
  // there is still returned.
  char16_t closed = u'?';
  EXPECT_EQ(Text(parser.GetEnclosedString(u'"', 0, &closed)), u"c");
  EXPECT_EQ(closed, 0);
}

TEST(SStringParserTest, Expressions) {
  // A closer counts only at the outer level: the ones in quotes, in square brackets and at the end
  // of the inner parentheses are passed as content. The closer that ends the expression is
  // consumed but not returned in the text, so the next token is tail. The blank before it is kept.
  SStringParser parser(u"x + (y \")\" [z)]) ) tail");
  SString out;
  EXPECT_EQ(parser.GetExpression(out, u")"), u')');
  EXPECT_EQ(Text(out), u"x + (y \")\" [z)]) ");
  EXPECT_EQ(Text(parser.GetToken()), u"tail");

  SStringParser unclosed(u" (a");
  // Without a closer the result is 0, yet the text up to the end is delivered, with its leading
  // blank removed.
  EXPECT_EQ(unclosed.GetExpression(out, u")"), 0);
  EXPECT_EQ(Text(out), u"(a");
  EXPECT_TRUE(unclosed.IsAtEnd());

  struct Case {
    const char16_t* text;
    std::u16string term;
    int result;
  };
  // The result is the closing character for a quoted or bracketed term, 0 if it never closes, and
  // the token type for anything else. GetExpressionTerm returns true for unclosed terms as well;
  // it fails only when nothing but blanks is left.
  const Case terms[] = {
      {u" \"a b\" c", u"\"a b\"", u'"'},
      {u"'a", u"'a", 0},
      {u"(a (b)) c", u"(a (b))", u')'},
      {u"[a", u"[a", 0},
      {u"{a} c", u"{a}", u'}'},
      {u"abc d", u"abc", SStringParser::tokenNormal},
      {u"+= d", u"+=", SStringParser::tokenPunctuation},
  };
  for (const Case& c : terms) {
    SStringParser term(c.text);
    EXPECT_TRUE(term.GetExpressionTerm(out));
    EXPECT_EQ(Text(out), c.term) << Utf8(c.text);
    SStringParser again(c.text);
    EXPECT_EQ(again.PassExpressionTerm(0), c.result) << Utf8(c.text);
  }
  SStringParser empty(u"  ");
  EXPECT_FALSE(empty.GetExpressionTerm(out));
  EXPECT_EQ(empty.PassExpressionTerm(0), 0);
}

TEST(SStringParserTest, DeeplyNestedExpressionsDoNotExhaustTheStack) {
  // At this depth, one nested call for each bracket would use up the call stack, so open brackets
  // have to be tracked without recursion.
  constexpr int kDepth = 200000;
  std::u16string text(kDepth, u'(');
  text += u"x";
  text += std::u16string(kDepth, u')');
  text += u";rest";
  SStringParser balanced(text.c_str());
  SString out;
  EXPECT_EQ(balanced.GetExpression(out, u";"), u';');
  // Two runs of brackets and the x between them; the semicolon that ended the expression is not
  // part of the text.
  EXPECT_EQ(out.GetLength(), 2u * kDepth + 1);
  EXPECT_EQ(Text(balanced.GetToken()), u"rest");

  std::u16string open(kDepth, u'[');
  SStringParser unbalanced(open.c_str());
  EXPECT_EQ(unbalanced.GetExpression(out, u";"), 0);
  EXPECT_TRUE(unbalanced.IsAtEnd());
  SStringParser term(open.c_str());
  EXPECT_EQ(term.PassExpressionTerm(0), 0);
  EXPECT_TRUE(term.IsAtEnd());
}

TEST(SStringParserTest, StringsAndStringTerms) {
  // A string term loses its quotes but keeps its escapes as written: the escaped quote does not
  // end g\'h, and its backslash stays in the result.
  SStringParser parser(u"  ab cd \"e f\" 'g\\'h' i");
  SString out;
  EXPECT_TRUE(parser.GetString(out));
  EXPECT_EQ(Text(out), u"ab");
  EXPECT_TRUE(parser.GetStringTerm(out));
  EXPECT_EQ(Text(out), u"cd");
  EXPECT_TRUE(parser.GetStringTerm(out));
  EXPECT_EQ(Text(out), u"e f");
  EXPECT_TRUE(parser.GetStringTerm(out));
  EXPECT_EQ(Text(out), u"g\\'h");
  EXPECT_EQ(Text(parser.GetStringTerm()), u"i");
  EXPECT_FALSE(parser.GetString(out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST(SStringParserTest, Tests) {
  struct Case {
    const char16_t* text;
    bool (SStringParser::*test)(const char16_t*);
    const char16_t* argument;
    bool result;
    unsigned index;
  };
  // After a failure the string tests leave the index behind the skipped spaces, at 1 for " ac",
  // whereas HasToComeToken puts it back to 0. A token must match as a whole, so abc does not match
  // abcd, nor + the token +=. The member pointer lets one loop run all three methods.
  const Case cases[] = {
      {u" ac", &SStringParser::HasToComeString, u"ab", false, 1},
      {u" ab", &SStringParser::HasToComeString, u"ab", true, 3},
      {u"a", &SStringParser::HasToComeString, u"ab", false, 0},
      {u"  ", &SStringParser::HasToComeString, u"ab", false, 2},
      {u" aBc", &SStringParser::HasToComeNoCaseString, u"AbC", true, 4},
      {u" aBd", &SStringParser::HasToComeNoCaseString, u"AbC", false, 1},
      {u" abcd", &SStringParser::HasToComeToken, u"abc", false, 0},
      {u" abc d", &SStringParser::HasToComeToken, u"abc", true, 4},
      {u" += d", &SStringParser::HasToComeToken, u"+=", true, 3},
      {u" +=", &SStringParser::HasToComeToken, u"+", false, 0},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    EXPECT_EQ((parser.*c.test)(c.argument), c.result) << Utf8(c.text);
    EXPECT_EQ(parser.GetIndex(), c.index) << Utf8(c.text);
  }
  SStringParser parser(u" ;x");
  // The matching character is passed and returned. With no match the result is 0 and the index
  // stays before the x.
  EXPECT_EQ(parser.HasToComeChar(u",;"), u';');
  EXPECT_EQ(parser.GetIndex(), 2u);
  EXPECT_EQ(parser.HasToComeChar(u",;"), 0);
  EXPECT_EQ(parser.GetIndex(), 2u);
  EXPECT_EQ(parser.HasToComeChar(nullptr), 0);
}

TEST(SStringParserTest, SeekToNextLineCodes) {
  struct Case {
    const char16_t* text;
    int code;
    unsigned index;
  };
  // The code holds the units of the line end, with CR LF packed into one number, CR in the upper
  // 16 bits. Only that order makes a pair: LF CR is two line ends, and in CR CR LF the first CR
  // stands alone. 0 means that the text ended without a line end.
  const Case cases[] = {
      {u"x\r\ny", 0x000D000A, 3}, {u"x\ry", 13, 2}, {u"x\ny", 10, 2}, {u"xy", 0, 2},
      {u"", 0, 0},                {u"\n\r", 10, 1}, {u"x\r", 13, 2},  {u"\r\r\n", 13, 1},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    EXPECT_EQ(parser.SeekToNextLine(), c.code) << Utf8(c.text);
    EXPECT_EQ(parser.GetIndex(), c.index) << Utf8(c.text);
  }
  SStringParser lines(u"ab\r\ncd");
  int code = 0;
  // The line keeps its line end, so the lengths of the lines read add up to the index.
  EXPECT_EQ(Text(lines.GetLine(&code)), u"ab\r\n");
  EXPECT_EQ(code, 0x000D000A);
  EXPECT_EQ(Text(lines.GetLine(&code)), u"cd");
  EXPECT_EQ(code, 0);
}

TEST(SStringParserTest, LineNumbersAndLineText) {
  SStringParser parser(u"x\r\ny");
  int lineStart = -1;
  EXPECT_EQ(parser.GetLineNumberOf(3, &lineStart), 2);
  EXPECT_EQ(lineStart, 3);
  EXPECT_EQ(parser.GetLineNumberOf(0, &lineStart), 1);
  EXPECT_EQ(lineStart, 0);

  SStringParser mixed(u"a\nb\r\nc\rd");
  EXPECT_EQ(mixed.GetLineNumberOf(7), 4);
  EXPECT_EQ(mixed.GetLineNumberOf(1000, &lineStart), 4);
  EXPECT_EQ(lineStart, 7);

  struct Case {
    int index;
    int line;
    int column;
    std::u16string text;
  };
  const Case cases[] = {
      {5, 2, 2, u"cd\n"},     {0, 1, 1, u"ab\r\n"}, {2, 1, 3, u"ab\r\n"},
      {4, 2, 1, u"cd\n"},     {8, 3, 2, u"ef"},     {9, 3, 3, u"ef"},
  };
  SStringParser text(u"ab\r\ncd\nef");
  for (const Case& c : cases) {
    SString out;
    // The variable goes in as an index into the text and comes back as a column counted from 1.
    // Index 5 is the d of the second line, column 2; index 2, the CR itself, still belongs to the
    // first line as column 3.
    int column = c.index;
    EXPECT_EQ(text.GetLineAt(out, &column), c.line) << c.index;
    EXPECT_EQ(column, c.column) << c.index;
    EXPECT_EQ(Text(out), c.text) << c.index;
  }
}

TEST(SStringParserTest, IntegerArrays) {
  constexpr int kC = SStringParser::ctrlCStyleNumber;
  struct Case {
    const char16_t* text;
    unsigned count;
    int flags;
    const char16_t* separators;
    unsigned read;
    std::vector<int64_t> numbers;  // the first numbers stored
  };
  // With separators given, a number counts only when a separator follows it or the wanted count is
  // reached. That is why 3 is counted in the first row without a comma after it. Slots past the
  // returned count may already have been written, so the result alone says how many numbers are
  // valid.
  const Case cases[] = {
      {u"1,2,3", 3, 0, u",", 3, {1, 2, 3}},
      {u"1 2 3", 3, 0, u",", 0, {1}},  // stored, but not counted
      {u"1 2 3", 3, 0, nullptr, 3, {1, 2, 3}},
      {u"1, 2", 3, 0, u",", 1, {1, 2}},  // more wanted, no separator after 2
      {u"1,x", 3, 0, u",", 1, {1}},
      {u",1", 3, 0, u",", 0, {}},
      {u"1,2,3,4", 2, 0, u",", 2, {1, 2}},
      {u"0x10;017;9", 3, kC, u";", 3, {16, 15, 9}},
      {u"10h 11b -7", 3, 0, nullptr, 3, {16, 3, -7}},
  };
  for (const Case& c : cases) {
    SStringParser parser(c.text);
    int64_t numbers[8] = {};
    EXPECT_EQ(parser.ParseIntegerArray(numbers, c.count, c.flags, c.separators), c.read)
        << Utf8(c.text);
    EXPECT_EQ(std::vector<int64_t>(numbers, numbers + c.numbers.size()), c.numbers)
        << Utf8(c.text);
  }

  // Here digits are hexadecimal without any mark, so 10 is 16, and an h suffix is accepted. A sign
  // is not: -1 reads nothing.
  const Case hexCases[] = {
      {u"ff,0A,1", 3, 0, u",", 3, {255, 10, 1}},
      {u"ffh 10", 2, 0, nullptr, 2, {255, 16}},
      {u"-1", 1, 0, nullptr, 0, {}},
      {u"a b", 2, 0, u",", 0, {10}},
  };
  for (const Case& c : hexCases) {
    SStringParser parser(c.text);
    int64_t numbers[8] = {};
    EXPECT_EQ(parser.ParseHexIntegerArray(numbers, c.count, c.separators), c.read)
        << Utf8(c.text);
    EXPECT_EQ(std::vector<int64_t>(numbers, numbers + c.numbers.size()), c.numbers)
        << Utf8(c.text);
  }

  // An exponent is read without the C-style flag here. The x ends the reading after three of the
  // four wanted numbers.
  SStringParser reals(u"1.5, 2, -3e2, x");
  double values[4] = {};
  EXPECT_EQ(reals.ParseNumberArray(values, 4, 0, u","), 3u);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], 2.0);
  EXPECT_EQ(values[2], -300.0);
}

TEST(SStringParserTest, CsvLines) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> raw;
    std::vector<std::u16string> parsed;
    int result;
  };
  // Raw values keep their quotes, parsed ones lose them. A result of 1 reports text after a
  // closing quote or a quote that never closes, but the values are still delivered, without the
  // stray x. An empty value counts before a comma, though not after the last one: ",a" has two
  // values and "a," has one.
  const Case cases[] = {
      {u"a,,\"b,c\",d", {u"a", u"", u"\"b,c\"", u"d"}, {u"a", u"", u"b,c", u"d"}, 0},
      {u"a,\"b\"", {u"a", u"\"b\""}, {u"a", u"b"}, 0},
      {u"a,", {u"a"}, {u"a"}, 0},
      {u",a", {u"", u"a"}, {u"", u"a"}, 0},
      {u"\"a\"x,b", {u"\"a\"", u"b"}, {u"a", u"b"}, 1},
      {u"\"abc", {u"\"abc"}, {u"abc"}, 1},
      {u"", {}, {}, 0},
      {u" a , b", {u" a ", u" b"}, {u" a ", u" b"}, 0},
      // Doubled quotes inside a quoted value stand for one quote.
      {u"\"x\"\"y\",z", {u"\"x\"\"y\"", u"z"}, {u"x\"y", u"z"}, 0},
      {u"\"\"\"\",a", {u"\"\"\"\"", u"a"}, {u"\"", u"a"}, 0},
      {u"\"\",a", {u"\"\"", u"a"}, {u"", u"a"}, 0},
      {u"\"say \"\"hi\"\"\"\r\nnext", {u"\"say \"\"hi\"\"\""}, {u"say \"hi\""}, 0},
  };
  for (const Case& c : cases) {
    // The same array serves both calls and is not cleared between them, so a call has to replace
    // the earlier values instead of adding to them.
    SSystem::SObjectArray<SString> values;
    SStringParser raw(c.text);
    EXPECT_EQ(raw.ReadCSVLine(values), c.result) << Utf8(c.text);
    EXPECT_EQ(Texts(values), c.raw) << Utf8(c.text);
    SStringParser parsed(c.text);
    EXPECT_EQ(parsed.ParseCommaSeparatedValues(values), c.result) << Utf8(c.text);
    EXPECT_EQ(Texts(values), c.parsed) << Utf8(c.text);
  }

  SStringParser lines(u"a,b\r\nc\nd");
  SSystem::SObjectArray<SString> values;
  EXPECT_EQ(lines.ReadCSVLine(values), 0);
  EXPECT_EQ(Texts(values), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(lines.GetIndex(), 5u);
  lines.ReadCSVLine(values);
  EXPECT_EQ(Texts(values), (std::vector<std::u16string>{u"c"}));
  lines.ReadCSVLine(values);
  EXPECT_EQ(Texts(values), (std::vector<std::u16string>{u"d"}));
  // At the end of the text the result is still 0 and the array is emptied, so a loop over lines
  // cannot end on the result.
  EXPECT_EQ(lines.ReadCSVLine(values), 0);
  EXPECT_EQ(values.GetLength(), 0u);
}

TEST(SStringParserTest, AttachingAndPieces) {
  SStringParser owner(u"abcdef");
  EXPECT_EQ(owner.GetTextLength(), 6u);

  SStringParser view;
  view.AttachString(u"hello", 3);
  EXPECT_EQ(view.GetTextLength(), 3u);
  view.AttachString(nullptr);
  EXPECT_EQ(view.GetTextLength(), 0u);
  EXPECT_EQ(view.CurrentCharacter(), 0);

  struct Range {
    unsigned start;
    int end;
    std::u16string text;
  };
  // The end is exclusive, and -1 means the end of the text. Ends past the text are cut back, and
  // an end before the start gives an empty piece. Indexes in the view are relative to the piece,
  // so it starts at 0 again.
  const Range ranges[] = {{2, 4, u"cd"}, {5, 2, u""}, {1, -1, u"bcdef"}, {3, 100, u"def"}, {9, -1, u""}};
  for (const Range& r : ranges) {
    view.AttachRange(owner, r.start, r.end);
    EXPECT_EQ(std::u16string(view.GetText(), view.GetTextLength()), r.text) << r.start;
    EXPECT_EQ(view.GetIndex(), 0u);
  }

  owner.SetIndex(3);
  owner.MarkIndex();
  owner.SetIndex(4);
  // Attaching a parser takes over its index and mark along with the text, and the text is shared:
  // both return the same pointer.
  view.AttachParser(owner);
  EXPECT_EQ(view.GetIndex(), 4u);
  EXPECT_EQ(view.GetMark(), 3u);
  EXPECT_EQ(view.GetText(), owner.GetText());

  SString out;
  // SubString takes a start and a length, and cuts the length at the end of the text.
  // SubStringFrom runs from a given index to the current one, here 4, so a start of 1 gives bcd.
  owner.SubString(out, 2, 2);
  EXPECT_EQ(Text(out), u"cd");
  owner.SubString(out, 4, 100);
  EXPECT_EQ(Text(out), u"ef");
  owner.SubString(out, 6, 1);
  EXPECT_TRUE(out.IsEmpty());
  owner.SubStringFrom(out, 1);
  EXPECT_EQ(Text(out), u"bcd");
  owner.SubStringFrom(out, 4);
  EXPECT_TRUE(out.IsEmpty());
  // This reads from the mark at 3 to the index at 4 and then moves the mark up to the index, so
  // that the next piece starts where this one ended.
  owner.SubStringFromMark(out);
  EXPECT_EQ(Text(out), u"d");
  EXPECT_EQ(owner.GetMark(), 4u);
  owner.SetIndex(1);
  owner.SeekToMark();
  EXPECT_EQ(owner.GetIndex(), 4u);
  // Offsets are relative to the current index, 4. Beyond either end of the text the result is 0.
  EXPECT_EQ(owner.OffsetAt(1), u'f');
  EXPECT_EQ(owner.OffsetAt(2), 0);
  EXPECT_EQ(owner.OffsetAt(-4), u'a');
  EXPECT_EQ(owner.OffsetAt(-5), 0);
  owner.SetIndex(100);
  EXPECT_EQ(owner.GetIndex(), 6u);

  owner.ReleaseString();
  EXPECT_EQ(owner.GetText(), nullptr);
  EXPECT_EQ(owner.GetTextLength(), 0u);
  EXPECT_FALSE(owner.PassSpace());
}

TEST(SStringParserTest, AttachingPiecesOfItsOwnText) {
  SStringParser parser(u"abcdef");
  // The piece lies within the text the parser already holds, so the old text must not be let go
  // before the piece has been taken.
  parser.AttachRange(parser, 1, 3);
  EXPECT_EQ(std::u16string(parser.GetText(), parser.GetTextLength()), u"bc");

  SStringParser again(u"abcdef");
  again.AttachString(again.GetText() + 2, 3);
  EXPECT_EQ(std::u16string(again.GetText(), again.GetTextLength()), u"cde");

  SStringParser owner(u"xyz");
  SStringParser view;
  view.AttachParser(owner);
  view.SetIndex(2);
  owner.AttachParser(view);  // shares its own copy back: the copy stays
  EXPECT_EQ(owner.GetIndex(), 2u);
  EXPECT_EQ(std::u16string(owner.GetText(), owner.GetTextLength()), u"xyz");
}

TEST(SStringParserTest, SeekString) {
  SStringParser parser(u"abcabc");
  parser.SetIndex(1);
  // The index is left at the start of the match, not behind it, so repeating the call finds the
  // same place again. A caller that wants the next match has to step on first. Failed searches do
  // not move the index.
  EXPECT_TRUE(parser.SeekString(u"abc"));
  EXPECT_EQ(parser.GetIndex(), 3u);
  EXPECT_TRUE(parser.SeekString(u"abc"));  // found where the index stands
  EXPECT_EQ(parser.GetIndex(), 3u);
  EXPECT_FALSE(parser.SeekString(u"abd"));
  EXPECT_FALSE(parser.SeekString(u""));
  EXPECT_FALSE(parser.SeekString(nullptr));
  EXPECT_FALSE(parser.SeekString(u"abca"));  // would run past the end
  EXPECT_EQ(parser.GetIndex(), 3u);
}

TEST(SStringParserTest, RunTimeClass) {
  SStringParser parser(u"x");
  EXPECT_STREQ(parser.GetClassName(), "SSystem::SStringParser");
  EXPECT_TRUE(parser.IsKindOf(&SStringParser::m_RuntimeClass));
  EXPECT_TRUE(parser.IsKindOf(&VKLObject::m_RuntimeClass));
  EXPECT_TRUE(parser.IsKindOf(&SString::m_RuntimeClass));
  // The cast has to return the address of the SString part of the object, which static_cast works
  // out from the known types.
  EXPECT_EQ(parser.DynamicCast(&SString::m_RuntimeClass), static_cast<SString*>(&parser));
  EXPECT_EQ(vkl_cast<SString>(&parser), static_cast<SString*>(&parser));

  auto* created = new SStringParser(u"heap");
  EXPECT_EQ(Text(created->GetToken()), u"heap");
  delete created;
}

TEST(SStringParserTest, LoadTextFile) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory / "script.txt";
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // written and closed before the parser opens it. Binary mode keeps CR LF as given on every
  // platform.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "first line\r\n日本語 x\n";
  const SString widePath(path.c_str());

  SStringParser parser;
  ASSERT_EQ(parser.LoadTextFile(widePath), 0);
  EXPECT_EQ(std::u16string(parser.GetText(), parser.GetTextLength()), u"first line\r\n日本語 x\n");
  EXPECT_EQ(std::u16string(parser.GetSourcePath()), Text(widePath));

  // The logger reports the source of a loaded text.
  parser.SetIndex(14);
  SSystem::SParserErrorLogger logger;
  logger.OnError(&parser, u"m");
  EXPECT_EQ(Text(logger.m_arrayErrors[0]->m_strSource), Text(widePath));
  EXPECT_EQ(logger.m_arrayErrors[0]->m_nLine, 2);
  EXPECT_EQ(logger.m_arrayErrors[0]->m_nColumn, 3);

  // Another text drops the path.
  parser.AttachString(u"x");
  EXPECT_EQ(parser.GetSourcePath(), nullptr);
  // A file that cannot be loaded gives 1 and leaves no source path behind.
  EXPECT_EQ(parser.LoadTextFile(SString((directory / "missing.txt").c_str())), 1);
  EXPECT_EQ(parser.GetSourcePath(), nullptr);
}

TEST(SStringParserTest, ReadTextFileStopsAtTheEndOfTextMark) {
  std::string bytes(100000, 'a');
  bytes[70000] = 0x1A;  // in the second piece read
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  SStringParser parser;
  EXPECT_EQ(parser.ReadTextFile(&file, SString::CHARSET_UTF8), 0);
  // The mark and everything after it are dropped, so the length equals the position of the mark.
  EXPECT_EQ(parser.GetTextLength(), 70000u);
  EXPECT_EQ(parser.GetIndex(), 0u);

  // An empty file is no error: it returns 0 and replaces the earlier text with an empty one.
  char empty = 0;
  SSystem::SMemoryReferenceFile none(&empty, 0);
  EXPECT_EQ(parser.ReadTextFile(&none), 0);
  EXPECT_EQ(parser.GetTextLength(), 0u);
  EXPECT_FALSE(parser.PassSpace());
}

TEST(SStringParserTest, ReadTextFileDetectsTheCharset) {
  const std::u16string text = u"日本語のテキストです。漢字とかなを含みます。";
  // UTF-8 without a byte-order mark is read as Shift_JIS when both fit, so
  // it is asked for by name here (the loading test detects it by its mark).
  for (int charset : {SString::CHARSET_SHIFT_JIS, SString::CHARSET_EUCJP, SString::CHARSET_UTF8,
                      SString::CHARSET_ISO2022JP}) {
    SSystem::SArray<unsigned char> bytes;
    SString::EncodeText(bytes, charset, text.c_str());
    // Asking with -1 leaves the choice of charset to the parser, which has to reach the same text
    // as when the charset is named.
    for (int asked : {charset, charset == SString::CHARSET_UTF8 ? charset : -1}) {
      SSystem::SMemoryReferenceFile file(bytes.GetData(), bytes.GetLength());
      SStringParser parser;
      EXPECT_EQ(parser.ReadTextFile(&file, asked), 0);
      EXPECT_EQ(std::u16string(parser.GetText(), parser.GetTextLength()), text)
          << "charset " << charset << " asked " << asked;
    }
  }
}

}  // namespace
