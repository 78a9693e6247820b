// SUsageMatcher: pattern compilation, matching with captures and errors,
// finding, and bounded work on long lines and degenerate patterns.
#include "common/system/s_usage_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_parser_error.h"
#include "common/system/s_string_parser.h"
#include "support/string_conversions.h"

namespace {

using SSystem::SObjectArray;
using SSystem::SParserErrorLogger;
using SSystem::SString;
using SSystem::SStringParser;
using SSystem::SUsageMatcher;

using ZorvikTest::Text;
using ZorvikTest::Utf8;

// Gives the text of the first logged error, or an empty string when there is none, so that one
// comparison covers both the expected message and the expected silence.
std::u16string FirstError(const SParserErrorLogger& logger) {
  return logger.m_arrayErrors.GetLength() != 0 ? Text(logger.m_arrayErrors[0]->m_strMessage)
                                               : std::u16string();
}

// One pattern on one line. The result is that of Match, 0 for a match and 1 for a failure;
// captures are compared only on a match, so failing rows leave them empty.
struct MatchCase {
  const char16_t* pattern;
  const char16_t* line;
  int result;
  std::vector<std::u16string> captures;
  std::u16string error;  // the first error reported, empty for none
  int end = -1;          // where the index stands after a match, -1: not checked
};

void RunMatchCases(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    // Matcher, parser, captures and logger are made anew for each row, so no pattern, index or
    // error of an earlier row can help or harm a later one.
    SUsageMatcher matcher;
    SStringParser text(c.line);
    SObjectArray<SString> captures;
    SParserErrorLogger logger;
    std::string where = Utf8(c.pattern) + " on " + Utf8(c.line);
    EXPECT_EQ(matcher.Match(&text, c.pattern, &captures, &logger), c.result) << where;
    std::vector<std::u16string> got;
    for (const SString* capture : captures) {
      got.push_back(Text(*capture));
    }
    if (c.result == 0) {
      EXPECT_EQ(got, c.captures) << where;
    }
    EXPECT_EQ(FirstError(logger), c.error) << where;
    if (c.result != 0) {
      // The index started at 0, so the test is for 0 and not for a saved position.
      EXPECT_EQ(text.GetIndex(), 0u) << where;  // a failed match leaves the index
    } else if (c.end >= 0) {
      EXPECT_EQ(text.GetIndex(), static_cast<unsigned>(c.end)) << where;
    }
  }
}

TEST(SUsageMatcherTest, LoginLine) {
  // In the pattern text this is "pass (%t)\": a literal token, a blank, a captured token and the
  // mark that demands the end of the line. The token may be empty, as the row with "pass" alone
  // shows.
  const char16_t* login = u"pass (%t)\\";
  // 32 characters, which gives the end index 39 in the table: 5 for "pass ", 32 for the key and 2
  // for the "\r\n" that the end mark takes as well.
  const char16_t* key = u"0123456789ABCDEF0123456789ABCDEF";
  // The failures fall into two groups. A wrong first token is reported with the token found, so
  // "password" and "passX" are compared whole and not by their first four letters. Text left after
  // the captured token is reported by the end mark; in "0123-4567" the "-" already ends the token.
  RunMatchCases({
      {login, u"pass X\n", 0, {u"X"}, u""},
      {login, u"pass 0123456789ABCDEF0123456789ABCDEF\r\n", 0, {key}, u"", 39},
      {login, u"pass\t0123456789ABCDEF0123456789ABCDEF\r\n", 0, {key}, u""},
      {login, u"pass", 0, {u""}, u""},
      {login, u"pass a b", 1, {}, u"末尾に不正な文字を発見しました"},
      {login, u"pass 0123456789ABCDEF0123456789ABCDEF extra\r\n", 1, {},
       u"末尾に不正な文字を発見しました"},
      {login, u"pass 0123-4567\r\n", 1, {}, u"末尾に不正な文字を発見しました"},
      {login, u"PASS a", 1, {}, u"PASS が pass と一致しません"},
      {login, u"password a", 1, {}, u"password が pass と一致しません"},
      {login, u"passX\r\n", 1, {}, u"passX が pass と一致しません"},
      {login, u" pass X", 1, {}, u"  が pass と一致しません"},
      {login, u"", 1, {}, u" が pass と一致しません"},
  });
}

// Without an end mark a pattern may stop early: "(%t) is (%t)" on "apple is red tomato" ends at 5
// + 1 + 2 + 1 + 3 = 12. A group or branch that is not taken still adds empty captures, so the
// positions stay fixed: "b q" gives "" and "q". A repeated group adds one capture a round: "a,b,c"
// gives "a" and "b", and stops at 4 because "c" has no comma.
TEST(SUsageMatcherTest, Elements) {
  // "%c;" skips to the ";" but does not take it: "%c;; x" needs the second ";" to match "abc; x",
  // and "%c; x" fails there. "%s" stops at the first place where the following text fits, even
  // inside brackets, so it captures "f(a, b) + (c "; "%x" passes over a bracketed part as a whole
  // and captures up to the last " end". In C++ source "\\" is one backslash, the pattern's own
  // escape.
  RunMatchCases({
      {u"(%t) is (%t)", u"apple is red", 0, {u"apple", u"red"}, u""},
      {u"(%t) is (%t)", u"apple is red tomato", 0, {u"apple", u"red"}, u"", 12},
      {u"[(%n)] x", u"x", 0, {u""}, u""},
      {u"[(%n)] x", u"12 x", 0, {u"12"}, u""},
      {u"[(%n)] x", u"- 5 x", 0, {u"- 5"}, u""},
      {u"(%n)", u"x", 1, {}, u"10進数文字列ではありません"},
      {u"{a (%t)|b (%t)}", u"b q", 0, {u"", u"q"}, u""},
      {u"{a (%t)|b (%t)}", u"a p", 0, {u"p", u""}, u""},
      {u"{a (%t)|b (%t)}", u"c", 1, {}, u"c が b と一致しません"},
      {u"<0-9>*", u"123", 0, {}, u"", 3},
      {u"<0-9>*", u"x", 1, {}, u"文字コードが適合しません"},
      {u"<0-9>", u"123", 0, {}, u"", 1},
      {u"<-,>*", u"ab c,d", 0, {}, u"", 4},
      {u"<a-c%41\\>>*", u"abA>cz", 0, {}, u"", 5},
      {u"<%4>", u"@", 0, {}, u""},
      {u"<a-あ>", u"a", 1, {}, u"文字コードが適合しません"},  // only the end of such a range
      {u"<a-あ>", u"あ", 0, {}, u""},
      {u"%c;; x", u"abc; x", 0, {}, u""},
      {u"%c; x", u"abc; x", 1, {}, u"; が x と一致しません"},
      {u"%c\"", u"a\\\"b\"", 0, {}, u"", 4},  // an escaped quote does not stop the skip
      {u"%c;", u"abc", 1, {}, u"; 記号が見つかりません"},
      {u"say (%s)\\", u"say hello world  ", 0, {u"hello world  "}, u""},
      {u"(%s) end", u"f(a, b) + (c end) end", 0, {u"f(a, b) + (c "}, u""},
      {u"(%x) end", u"f(a, b) + (c end) end", 0, {u"f(a, b) + (c end) "}, u""},
      {u"(%s)", u"abc", 1, {}, u"適合する書式が見つかりません"},
      {u"&!Pass& (%t)", u"PASS x", 0, {u"x"}, u""},
      {u"&+pa&ss", u"PAss", 0, {}, u""},
      {u"&pa&ss", u"PAss", 1, {}, u"PA が pa と一致しません"},
      {u"&a\\&b&", u"a&b", 0, {}, u"", 3},
      {u"\\%%41", u"%A", 0, {}, u"", 2},
      {u"%41", u"A", 0, {}, u""},
      {u"%t*\\", u"a b  c", 0, {}, u""},
      {u"[a ]*b", u"a a a b", 0, {}, u"", 7},
      {u"[(%t),]*", u"a,b,c", 0, {u"a", u"b"}, u"", 4},
      {u"x[y", u"x", 0, {}, u""},  // an unclosed group runs to the end
      {u"{a {b|c}|d}", u"a c", 0, {}, u""},
      {u"{a {b|c}|d}", u"d", 0, {}, u""},
      {u"{a [b|c] x|d}", u"a b|c x", 0, {}, u""},
      {u"{}", u"x", 0, {}, u""},
      {u"", u"anything", 0, {}, u""},
  });
}

TEST(SUsageMatcherTest, CompileErrors) {
  struct Case {
    const char16_t* pattern;
    std::u16string error;
  };
  // A message is expected for every faulty pattern, and an empty one marks a pattern that
  // compiles. "%4" and "%4a" fail because outside a set two hexadecimal digits and nothing
  // token-like after them are required, while "%41" compiles in the table above.
  const Case cases[] = {
      {u"%4", u"%## による文字コードの書式が不正です"},
      {u"%4g", u"%## による文字コードの書式が不正です"},
      {u"%4a", u"%## による文字コードの書式が不正です"},
      {u"%z", u"%z は定義されていないトークンタイプの指定です"},
      {u"x %", u"% は定義されていないトークンタイプの指定です"},
      {u"((", u"() 括弧が二重に定義されています"},
      {u"(a) )", u"')' 括弧に対応する '(' 括弧がありません"},
      {u"[ (x ( ]", u"() 括弧が二重に定義されています"},
      {u"{a|(b}", u""},  // an open capture at the end of a branch is no error
  };
  for (const Case& c : cases) {
    SUsageMatcher matcher;
    SParserErrorLogger logger;
    // Derived from the message, so a row cannot ask for an error text and for success at once.
    int expected = c.error.empty() ? 0 : 1;
    EXPECT_EQ(matcher.CompileUsage(c.pattern, &logger), expected) << Utf8(c.pattern);
    EXPECT_EQ(FirstError(logger), c.error) << Utf8(c.pattern);
    EXPECT_LE(logger.m_arrayErrors.GetLength(), 1u);  // compilation stops at the first

    if (expected != 0) {
      // Match compiles the pattern itself, so the same fault must make it return 1, also with
      // neither captures nor a logger to write to.
      SStringParser text(u"x");
      EXPECT_EQ(matcher.Match(&text, c.pattern, nullptr, nullptr), 1) << Utf8(c.pattern);
    }
  }

  // What was compiled before an error stays.
  SUsageMatcher matcher;
  EXPECT_EQ(matcher.CompileUsage(u"a b ((", nullptr), 1);
  ASSERT_NE(matcher.GetPattern(), nullptr);
  // The five are "a", a blank, "b", a blank and the first "("; the second "(" raised the error and
  // added nothing.
  EXPECT_EQ(matcher.GetPattern()->m_children.GetLength(), 5u);
}

TEST(SUsageMatcherTest, PatternTree) {
  SUsageMatcher matcher;
  ASSERT_EQ(matcher.CompileUsage(u"pass (%t)\\", nullptr), 0);
  const SUsageMatcher::PatternNode* root = matcher.GetPattern();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_nKind, SUsageMatcher::elementSequence);
  // A capture is no node with children: its start and its end stand as siblings in the sequence,
  // around the elements they enclose.
  const int kinds[] = {SUsageMatcher::elementTokenLiteral, SUsageMatcher::elementSpace,
                       SUsageMatcher::elementCaptureStart, SUsageMatcher::elementToken,
                       SUsageMatcher::elementCaptureEnd,   SUsageMatcher::elementEnd};
  ASSERT_EQ(root->m_children.GetLength(), 6u);
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(root->m_children[i]->m_nKind, kinds[i]) << i;
    EXPECT_EQ(root->m_children[i]->m_pParent, root);
  }
  EXPECT_EQ(Text(root->m_children[0]->m_strText), u"pass");

  // Compiling again replaces the tree, which has 2 children now and not 6 + 2, so root has to be
  // fetched anew.
  ASSERT_EQ(matcher.CompileUsage(u"{a|b c}[d]", nullptr), 0);
  root = matcher.GetPattern();
  ASSERT_EQ(root->m_children.GetLength(), 2u);
  const SUsageMatcher::PatternNode* alternatives = root->m_children[0];
  EXPECT_EQ(alternatives->m_nKind, SUsageMatcher::elementAlternatives);
  ASSERT_EQ(alternatives->m_children.GetLength(), 2u);
  EXPECT_EQ(alternatives->m_children[1]->m_nKind, SUsageMatcher::elementSequence);
  // The branch "b c" counts three elements, since the blank is an element of its own.
  EXPECT_EQ(alternatives->m_children[1]->m_children.GetLength(), 3u);
  EXPECT_EQ(root->m_children[1]->m_nKind, SUsageMatcher::elementOptional);
  EXPECT_EQ(root->m_children[1]->m_children.GetLength(), 1u);

  matcher.ResetPattern();
  // After the reset there is no tree, and the two calls below must answer with their failure
  // values, 1 for a match and -1 for a search.
  EXPECT_EQ(matcher.GetPattern(), nullptr);
  SStringParser text(u"x");
  EXPECT_EQ(matcher.MatchCompiled(&text, nullptr, nullptr), 1);
  EXPECT_EQ(matcher.FindCompiled(&text, SUsageMatcher::stepToken), -1);
}

TEST(SUsageMatcherTest, CompiledPatternIsReused) {
  SUsageMatcher matcher;
  ASSERT_EQ(matcher.CompileUsage(u"set (%t) = (%n)", nullptr), 0);
  SStringParser text(u"set a = 1; set b = 22;");
  SObjectArray<SString> captures;
  ASSERT_EQ(matcher.MatchCompiled(&text, &captures, nullptr), 0);
  // The first match stopped before the ";", as the pattern does not mention it. It has to be taken
  // here, or the second match would start on it and fail.
  EXPECT_EQ(text.HasToComeChar(u";"), u';');
  text.PassSpace();  // a pattern matches from the index itself
  ASSERT_EQ(matcher.MatchCompiled(&text, &captures, nullptr), 0);
  ASSERT_EQ(captures.GetLength(), 4u);  // MatchCompiled appends
  EXPECT_EQ(Text(*captures[3]), u"22");
}

// Find returns the index where the pattern first fits, or -1, and leaves the parser's own index
// where it was.
TEST(SUsageMatcherTest, Find) {
  struct Case {
    const char16_t* pattern;
    const char16_t* line;
    int stepKind;
    int position;
  };
  // The step kind decides which positions are tried. In "(a end) end" token steps enter the
  // brackets and find "end" at 3, while expression steps pass over "(a end)" as one piece and find
  // it at 8.
  const Case cases[] = {
      {u"is", u"apple is red", SUsageMatcher::stepToken, 6},
      {u"(%t) is", u"apple is red", SUsageMatcher::stepToken, 0},
      {u"green", u"apple is red", SUsageMatcher::stepToken, -1},
      {u"end", u"(a end) end", SUsageMatcher::stepToken, 3},
      {u"end", u"(a end) end", SUsageMatcher::stepExpression, 8},
      {u"[x] y", u"a y x", SUsageMatcher::stepToken, 4},  // the group's own element first
      {u"[x] y", u"a y", SUsageMatcher::stepToken, 2},
      {u"{q|y}", u"a y q", SUsageMatcher::stepToken, 2},
      {u"<0-9>", u"ab7", SUsageMatcher::stepToken, 2},  // sets and literal texts step by units
      {u"&b&", u"ab7", SUsageMatcher::stepToken, 1},
      {u"b", u"ab7", SUsageMatcher::stepToken, -1},  // a token literal steps by tokens
  };
  for (const Case& c : cases) {
    SUsageMatcher matcher;
    SStringParser text(c.line);
    EXPECT_EQ(matcher.Find(&text, c.pattern, c.stepKind, nullptr), c.position)
        << Utf8(c.pattern) << " in " << Utf8(c.line);
    EXPECT_EQ(text.GetIndex(), 0u);
  }
}

TEST(SUsageMatcherTest, RunTimeClass) {
  SUsageMatcher matcher;
  EXPECT_STREQ(matcher.GetClassName(), "SSystem::SUsageMatcher");
  EXPECT_TRUE(matcher.IsKindOf(&VKLObject::m_RuntimeClass));
  EXPECT_FALSE(matcher.IsKindOf(&SStringParser::m_RuntimeClass));
}

// Long lines and degenerate patterns: each finishes after a bounded amount of
// work, matching or failing cleanly.
TEST(SUsageMatcherTest, LongLinesStayBounded) {
  // Five units a round until 65536 is reached: 13108 rounds, 65540 units, with a blank at the very
  // end.
  std::u16string words;
  while (words.size() < 65536) {
    words += u"word ";
  }
  struct Case {
    const char16_t* pattern;
    int result;
  };
  // Nearly every word offers "%s" a place to stop, and the long row of "[ ]*" groups could share
  // the same blanks in very many ways. A matcher that tried each combination would not finish in
  // reasonable time; the expected results come from a search whose work stays bounded.
  const Case cases[] = {
      {u"(%s) end\\", 1},
      {u"(%s)\\", 0},
      {u"(%x)\\", 0},
      {u"%s%c\"", 1},
      {u"%s%c\" x", 1},
      {u"%s[ ]*x", 1},
      {u"%s[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*[ ]*x", 1},
      {u"[%s,]*\\", 1},
      {u"{%s|%x} end", 1},
      {u"<a-z >*\\", 0},
  };
  for (const Case& c : cases) {
    SUsageMatcher matcher;
    SStringParser text(words.c_str());
    EXPECT_EQ(matcher.Match(&text, c.pattern, nullptr, nullptr), c.result) << Utf8(c.pattern);
  }

  std::u16string commas;
  // Three units a round give 21846 rounds and 65538 units, so commas.size() / 3 is exactly the
  // number of captures, one for each "ab".
  while (commas.size() < 65536) {
    commas += u"ab,";
  }
  SUsageMatcher matcher;
  SStringParser text(commas.c_str());
  SObjectArray<SString> captures;
  EXPECT_EQ(matcher.Match(&text, u"[(%s),]*", &captures, nullptr), 0);
  EXPECT_EQ(captures.GetLength(), commas.size() / 3);
}

// 100 open brackets are refused with an error of their own, and 60 are compiled and matched. The
// limit lies somewhere between the two and is not fixed more closely here.
TEST(SUsageMatcherTest, DeeplyNestedPatternsAreRefused) {
  std::u16string nested(100, u'[');
  nested += u"x";
  nested += std::u16string(100, u']');
  SUsageMatcher matcher;
  SParserErrorLogger logger;
  EXPECT_EQ(matcher.CompileUsage(nested.c_str(), &logger), 1);
  EXPECT_EQ(FirstError(logger), u"括弧の入れ子が深すぎます");

  std::u16string fine(60, u'{');
  fine += u"x";
  fine += std::u16string(60, u'}');
  SStringParser text(u"x");
  EXPECT_EQ(matcher.Match(&text, fine.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(text.GetIndex(), 1u);
}

}  // namespace
