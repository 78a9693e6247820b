// StringParser and UsageMatcher through scripts: tokens, terms, numbers,
// lists, comma-separated values, attached Strings and usage matching.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_string.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "pl_script_support.h"

namespace {

// A machine with the text classes' group.
class PLStringParserTest : public PalimorTest::ScriptTest {
 protected:
  // Builds the machine and the context here and does not call the base fixture's SetUp, so a test
  // starts with just the group of classes registered below.
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    // A failed ASSERT leaves SetUp before a context is made, and gtest then skips the test body.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x2));
    context = new Palimor::PLContext(machine);
  }
};

// Most rows join several results into one string, so the expected text has to be read piece by
// piece. In the 'a+=b;' row "0102-1" is five token types: 0 for a, 1 for +=, 0 for b, 2 for the
// semicolon (tokenSpecialMark) and -1 at the end of the text.
TEST_F(PLStringParserTest, TokensTermsAndCharacters) {
  // Three rows hide positions in their digits. In 'abc', seekIndex(-1) goes to the end, 3, where
  // offsetAt(-1) reads c (99); from index 0 the same call reads 0. In '  x = 1' a failed
  // hasToComeChar still skips the spaces (index 2), while a failed hasToComeToken leaves the index
  // at 3. In the getLine row 851978 is 13 * 65536 + 10: the CR LF pair packed into one number,
  // where a lone LF gives 10 and the end of the text 0.
  const Row rows[] = {
      {"var p = new StringParser('abc def'); var t = new int[1]; result = p.getToken(t) + t[0] + ',' + p.getToken(t) +"
       "t[0] + ',' + p.getToken(t) + t[0];",
       "abc0,def0,-1"},
      {"var p = new StringParser('a+=b;'); result = '' + p.passToken() + p.passToken() + p.passToken() + p.passToken() +"
       "p.passToken();",
       "0102-1"},
      {"var p = new StringParser('\\'x\\\\\\'y\\' z'); result = p.getStringTerm() + ',' + p.getIndex();",
       "x\\\"y,6"},
      {"var p = new StringParser('\\'x\\\\\\'y\\' z'); result = p.getStringTerm(2) + ',' + p.getIndex();",
       "x\\,4"},
      {"var p = new StringParser('(a (b) c) d'); result = p.getExpressionTerm() + ',' + p.getExpressionTerm();",
       "(a (b) c),d"},
      {"var p = new StringParser('f(a, (b)) ; x'); var c = new char[1]; result = p.getExpression(';', 0, c) + ',' + c[0];",
       "f(a, (b)) ,59"},
      {"var p = new StringParser('abc'); result = '' + p.seekIndex(-1) + p.isIndexOverflow() + p.offsetAt(-1) +"
       "p.seekIndex(0) + p.offsetAt(-1) + p.getCharacter() + p.currentCharacter();",
       "3true99009798"},
      {"var p = new StringParser('abd'); result = '' + p.hasToComeString('abc') + p.getIndex() + p.hasToComeString('ab') +"
       "p.hasToComeNoCaseString('D') + p.hasToComeString('');",
       "false0truetruefalse"},
      {"var p = new StringParser('  x = 1'); result = '' + p.hasToComeChar('') + p.getIndex() + p.hasToComeChar('yx') +"
       "p.hasToComeToken('==') + p.getIndex() + p.hasToComeToken('=');",
       "02120false3true"},
      {"var p = new StringParser('one\\r\\ntwo\\nthree'); var c = new int[1]; result = p.getLine(c) + c[0] + p.getLine(c) +"
       "c[0] + p.getLine(c) + c[0] + ',' + p.getLineNumberOf(9, c) + c[0];",
       "one\r\n851978two\n10three0,39"},
      {"var p = new StringParser('a,b;c'); p.markIndex(); p.seekAnyCharacters(';,'); result = p.subStringFromMark() +"
       "p.getIndex() + p.seekAnyCharacters('') + p.subString(2, 2) + p.subStringFrom(0) + p.subString(9);",
       "a1falseb;a"},
      {"result = '' + StringParser.isCharacterSpace(0xFEFF) + StringParser.isPunctuation(0x5F) +"
       "StringParser.isPunctuation(0x60) + StringParser.isSpecialMark(0x3B) + StringParser.isSpecialMark(0x3D);",
       "truefalsetruetruefalse"},
      {"result = '' + StringParser.tokenSpecialMark + StringParser.numberStyleHex + StringParser.numberFlagReal;",
       "2272512"},
  };
  RunRows(rows, std::size(rows));
}

// isNextNumber only looks: after two calls the index is still 0 and nextInteger reads the whole
// 0x1F. The radix decides how far a number reaches: '1Fh' is 1 by default and 31 in radix 16,
// where the h is consumed too, so the character after it is the exclamation mark, 33.
TEST_F(PLStringParserTest, NumbersAndLists) {
  // The array calls return how many numbers they counted. With a comma as separator, '1,2,3' gives
  // 3 when three are asked for, but 2 when five are, with a[2] still 0, since the last number has
  // no comma after it. Without a separator argument the final 9 of '7 8 9' does count. A negative
  // count reads nothing and leaves the index at 0, and a huge one stops at the end of the text.
  const Row rows[] = {
      {"var p = new StringParser('0x1F'); result = '' + p.isNextNumber(8) + p.isNextNumber() + p.getIndex() +"
       "',' + p.nextInteger(StringParser.numberStyleHex);",
       "110,31"},
      {"var p = new StringParser('1Fh'); result = p.nextInteger() + ',' + new StringParser('1Fh').nextInteger(16);", "1,31"},
      {"var p = new StringParser('1Fh!'); p.nextInteger(StringParser.numberRadix16); result = p.currentCharacter();", "33"},
      {"result = new StringParser('-1.5e2').nextRealNumber();", "-150."},
      {"var a = new long[5]; var p = new StringParser('1,2,3'); result = '' + p.parseIntegerArray(a, 3, 0, ',') +"
       "a[2];",
       "33"},
      {"var a = new long[5]; var p = new StringParser('1,2,3'); result = '' + p.parseIntegerArray(a, 5, 0, ',') +"
       "a[1] + a[2];",
       "220"},
      {"var a = new long[5]; var p = new StringParser('7 8 9'); result = '' + p.parseIntegerArray(a, -4) +"
       "p.getIndex() + p.parseIntegerArray(a, 2) + a[1] + p.parseIntegerArray(a, 0x7FFFFFFF) + a[0];",
       "002819"},
      {"var a = new long[2]; var p = new StringParser('ff,10'); result = '' + p.parseHexIntegerArray(a, 2, ',') + a[0] + ',' + a[1];",
       "2255,16"},
      {"var a = new double[3]; var p = new StringParser('1.5 -2 3e1'); result = '' + p.parseNumberArray(a, 3) + a[0] + a[2];",
       "31.530."},
      {"var p = new StringParser('1 2'); p.parseIntegerArray(null, 2);", "!StringParser.parseIntegerArray 関数の引数が null です"},
  };
  RunRows(rows, std::size(rows));
}

// A comma inside quotes belongs to the field, a doubled quote stands for one quote, and two commas
// in a row give an empty field.
TEST_F(PLStringParserTest, CommaSeparatedValues) {
  // The first row ends at index 12: d is at 9, CR and LF at 10 and 11, so the next call would
  // start at "next". The returned number differs with the last field: 1 where the text ends right
  // after a quoted field, 0 in the rows that end in an unquoted one.
  const Row rows[] = {
      {"var v = new String[5]; var p = new StringParser('a,\\\"b,c\\\",,d\\r\\nnext');"
       "result = '' + p.parseCommaSeparatedValues(v) + v[0] + '|' + v[1] + '|' + v[2] + '|' + v[3] + '|' + p.getIndex();",
       "0a|b,c||d|12"},
      {"var v = new String[3]; var p = new StringParser('x,\\\"q\\\"'); result = '' + p.parseCommaSeparatedValues(v) + v[0] + v[1];",
       "1xq"},
      {"var v = new String[3]; var p = new StringParser('\\\"a\\\"\\\"b\\\",c'); result = '' + p.parseCommaSeparatedValues(v) + v[0] + '|' + v[1];",
       "0a\"b|c"},
      {"var p = new StringParser('a,b'); p.parseCommaSeparatedValues(null);",
       "!StringParser.parseCommaSeparatedValues 関数の引数が null です"},
  };
  RunRows(rows, std::size(rows));
}

// Attaching ties the parser to the String object, not to the script variable. Assigning to s puts
// another String in the variable, so the parser keeps its text of 11 characters and its index 8.
TEST_F(PLStringParserTest, OwnAndAttachedTexts) {
  // A parser made from another takes the whole text and the index: after one character of 'abc' is
  // read, the copy's token is bc but its length is 3. A released parser has length 0 and counts as
  // false in a condition.
  const Row rows[] = {
      {"var s = 'hello world'; var p = new StringParser(); p.attachString(s); p.getToken();"
       "result = '' + p + ',' + p.getIndex() + ',' + (p == 'hello world');",
       "hello world,5,true"},
      // A variable given another String leaves the attached one as it was.
      {"var s = 'hello world'; var p = new StringParser(); p.attachString(s); p.seekIndex(8); s = 'hi';"
       "result = '' + p + ',' + p.getIndex() + ',' + p.getLength();",
       "hello world,8,11"},
      {"var s = 'abc def'; var p = new StringParser(); p.attachString(s); s = 'zzz'; p.getToken();"
       "result = p.getToken();",
       "def"},
      {"var p = new StringParser('abc'); p.getCharacter(); var q = new StringParser(p); result = q.getToken() + q.getLength();",
       "bc3"},
      {"var p = new StringParser('abc'); p.releaseString(); result = '' + p.getLength() + (p ? 1 : 0);", "00"},
      {"var p = new StringParser(); p.attachString(null);", "!StringParser.attachString 関数の引数が null です"},
      {"var p = new StringParser(new StringParser()); result = p.getLength();", "0"},
  };
  RunRows(rows, std::size(rows));
}

// parse and parseNext return null for a match and the message as a plain value for a mismatch.
// Expected texts that begin with an exclamation mark are errors the script raised, as for a null
// argument or an unknown token type.
TEST_F(PLStringParserTest, UsageMatching) {
  // Only parts in parentheses are stored in the array: 'set %t = %s' matches and stores nothing. A
  // skipped optional part keeps its slot, so 'x' against '[opt (%t)] (%t)' gives null and x. The
  // backslash that closes a usage asks for the end of the text. find reports a position without
  // moving the index (2, then index 0), while parseNext moves past its match, to 6 in 'set a set
  // b' because the usage's closing space takes the one after a. A refused setUsage leaves the old
  // usage in place.
  const Row rows[] = {
      {"var u = new UsageMatcher('pass (%t)\\\\'); var a = new String[2]; result = '' + u.parse('pass abc', a) + a[0];",
       "nullabc"},
      {"var u = new UsageMatcher('pass (%t)\\\\'); result = u.parse('pass abc def');", "末尾に不正な文字を発見しました"},
      {"var u = new UsageMatcher('pass (%t)\\\\'); result = u.parse('pas abc');", "pas が pass と一致しません"},
      {"var u = new UsageMatcher('set %t = %s\\\\'); var a = new String[2]; result = '' + u.parse('set x = a b c', a) + a[0];",
       "nullnull"},
      {"var u = new UsageMatcher('set (%t) = (%s)\\\\'); var a = new String[2]; result = '' + u.parse('set x = a b c', a) +"
       "a[0] + '|' + a[1];",
       "nullx|a b c"},
      {"var u = new UsageMatcher('say %s'); result = u.parse('say hi');", "適合する書式が見つかりません"},
      {"var u = new UsageMatcher('{add|sub} (%n)'); var a = new String[1]; u.parse('sub -12', a); result = a[0];", "-12"},
      {"var u = new UsageMatcher('[opt (%t)] (%t)'); var a = new String[2]; u.parse('x', a); result = '' + a[0] + '|' + a[1];",
       "null|x"},
      {"var u = new UsageMatcher('[opt (%t)] (%t)'); var a = new String[2]; u.parse('opt y x', a);"
       "result = '' + a[0] + '|' + a[1];",
       "y|x"},
      {"var u = new UsageMatcher('a (%t)'); u.setUsage('%q');", "!%q は定義されていないトークンタイプの指定です"},
      {"var u = new UsageMatcher('a (%t)'); try { u.setUsage('%q'); } catch (ex) { } result = '' + u;", "a (%t)"},
      {"var u = new UsageMatcher('b'); var p = new StringParser('a b c');"
       "result = '' + u.find(p, UsageMatcher.utWildCardToken) + p.getIndex() + u.find(p, UsageMatcher.utWildCardUsage) +"
       "new UsageMatcher('z').find(p);",
       "202-1"},
      {"var u = new UsageMatcher('<0-9>*'); var p = new StringParser('ab12'); result = '' + u.find(p, 5) + u.find(p, 4);",
       "2-1"},
      {"var u = new UsageMatcher('set (%t) '); var p = new StringParser('set a set b'); var a = new String[1];"
       "var r = u.parseNext(p, a); result = '' + r + a[0] + p.getIndex(); r = u.parseNext(p, a); result += '' + r + a[0];",
       "nulla6nullb"},
      {"var u = new UsageMatcher('x'); var p = new StringParser('y'); result = u.parseNext(p) + p.getIndex();",
       "y が x と一致しません0"},
      {"var u = new UsageMatcher('x'); u.find(null);", "!UsageMatcher.find 関数の引数が null です"},
      {"var u = new UsageMatcher('x'); u.parseNext(null);", "!UsageMatcher.parseNext 関数の引数が null です"},
      {"var u = new UsageMatcher(); result = '' + u.parse('x') + ',' + UsageMatcher.utWildCardExpression;", "null,6"},
  };
  RunRows(rows, std::size(rows));
}

// Texts read from an engine file behind a native object, and from a path
// as the machine's policy allows.
TEST_F(PLStringParserTest, TextFiles) {
  SSystem::SSmartBuffer file;
  // The three bytes in front are the UTF-8 byte order mark. The last escape ends at the h only
  // because h is no hex digit; a text starting with a to f would be read into it.
  const char text[] = "\xEF\xBB\xBFhead line\nabc";
  file.Write(text, sizeof text - 1);
  // Writing left the position at the end, so without this the script would read nothing.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // SetMember hands back a reference, released here at once; the variable keeps the object for the
  // script below.
  context->ReleaseObject(machine->SetMember(
      context, u"file", new Palimor::PLNativeObject(machine->GetBuiltins().pNativeObject, &file)));
  // The length 13 counts "head line", the line feed and "abc", so the byte order mark is not part
  // of the text.
  EXPECT_EQ(Run("var p = new StringParser(); result = '' + p.readTextFile(file, 1) + p.getToken() + p.getLength();"),
            "truehead13");
  // Runs given false go on with the variables of earlier runs, here p.
  EXPECT_EQ(Run("p.readTextFile(null);", false), "!StringParser.readTextFile の引数が null です");
  // The path is pasted into single-quoted script literals below, so it must hold no quote or
  // backslash.
  std::string path = ::testing::TempDir() + "string_parser_text.txt";
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("from disk", out);
  // Closing flushes the buffered text; the script would otherwise find the file still empty.
  std::fclose(out);
  // The token is "from" although the index stood behind "head", so a successful load also starts
  // again at index 0.
  EXPECT_EQ(Run("result = '' + p.loadTextFile('" + path + "') + p.getToken() + p.loadTextFile('" + path +
                    ".missing') + p.getLength();",
                false),
            "truefromfalse9");  // a path that does not open leaves the text as it was
  // The file still exists and loaded a moment ago, so the error below can come only from the
  // policy. A refusal raises, unlike a path that does not open, which returns false.
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  EXPECT_EQ(Run("p.loadTextFile('" + path + "');", false), "!" + path + " の読み込みは許可されていません");
  std::remove(path.c_str());
}

// The attached String changed in place under the parser (as natives may
// change a String): every operation reads its current text, the index and
// the mark kept within it; a copy of the parser stays attached.
TEST_F(PLStringParserTest, AttachedStringChangedInPlace) {
  // Index and mark are both set to 8 so that they lie beyond the two characters the text is cut to
  // below.
  ASSERT_EQ(Run("var s = 'hello world'; var p = new StringParser(); p.attachString(s); p.seekIndex(8); p.markIndex();"),
            "null");
  Palimor::PLObject* string = machine->GetMember(context, u"s");
  Palimor::PLObject* parser = machine->GetMember(context, u"p");
  // Guards the static_cast below, which checks nothing itself.
  ASSERT_EQ(string->Dereference()->GetTypeCode(), Palimor::typeString);
  // Writes into the String itself. A script assignment to s would put another String in the
  // variable and leave the attached one alone.
  static_cast<Palimor::PLString*>(string->Dereference())->GetText() = u"hi";
  // Index 8 comes back as 2, the new length. The mark is cut to 2 as well, so the text from mark
  // to index is empty and nothing follows "true".
  EXPECT_EQ(Run("result = '' + p + ',' + p.getIndex() + ',' + p.getLength() + p.isIndexOverflow() + p.subStringFromMark();",
                false),
            "hi,2,2true");
  // Cloned before the second change, so a copy holding characters of its own would still answer
  // "hi" below.
  Palimor::PLObject* copy = parser->Dereference()->Clone(context);
  static_cast<Palimor::PLString*>(string->Dereference())->GetText() = u"changed again";
  EXPECT_EQ(TextOf(copy), "changed again");
  // The references from GetMember are given back only now, since the String was still reached
  // through one of them for the last change.
  context->ReleaseObject(parser);
  context->ReleaseObject(string);
}

}  // namespace
