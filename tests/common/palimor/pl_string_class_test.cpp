// The class "String": constants, constructors, instance tests and casts,
// and its methods, evaluated as expressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_string_class.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;

class PLStringClassTest : public PalimorTest::ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    for (const char16_t* name : {u"s", u"m", u"a"}) {
      context->ReleaseObject(machine->CreateMember(context, name, context->NewPointer(nullptr, nullptr)));
    }
  }

  void RunScript(const char* source) {
    SSystem::SString script = ZorvikTest::Utf16(source);
    machine->RunScriptText(context, script.GetString(), u"case.txt");
    ASSERT_FALSE(context->HasException()) << TakeMessage();
  }

  void ExpectRows(const std::initializer_list<std::pair<const char*, const char*>>& rows) {
    for (const auto& [source, value] : rows) {
      EXPECT_EQ(value, Eval(source)) << source;
    }
  }
};

TEST_F(PLStringClassTest, TextMethods) {
  ExpectRows({
      {"\"abc\".length()", "3"},
      {"\"\".length()", "0"},
      {"\"abc\".charCodeAt(-1)", "0"},
      {"\"abc\".charCodeAt(3)", "0"},
      // The index defaults to 0.
      {"\"abc\".charCodeAt()", "97"},
      {"\"abc\".charAt()", "a"},
      {"\"abc\".charLastCodeAt(0)", "99"},
      {"\"abc\".charLastCodeAt(3)", "0"},
      {"\"abc\".charAt(1)", "b"},
      {"\"abc\".charAt(3)", "raised: 指標が範囲を超えています"},
      {"\"abc\".charAt(-1)", "raised: 指標が範囲を超えています"},
      {"\"abc\".substring(-5)", "abc"},
      {"\"abc\".substring(3)", ""},
      {"\"abc\".substring(7)", ""},
      {"\"abc\".substring(1)", "bc"},
      {"\"abc\".substring(2, 1)", "raised: 指標が範囲外です"},
      {"\"abc\".substring(1, -1)", "bc"},
      {"\"abc\".substring(0, 2)", "ab"},
      {"\"abc\".indexOf(\"c\", -1)", "-1"},
      {"\"abcabc\".indexOf(\"bc\", 2)", "4"},
      {"\"abc\".indexOf(\"\", 1)", "1"},
      {"\"abc\".indexOf(\"\", 3)", "-1"},
      {"\"abc\".indexOf(\"z\")", "-1"},
      {"\"aXbXc\".replace(\"X\", \"--\")", "a--b--c"},
      {"\"aaa\".replace(\"aa\", \"b\")", "ba"},
      {"\"abc\".replace(\"\", \"y\")", "abc"},
      {"\"ab\" * 3", "ababab"},
      {"\"ab\" * -2", "baba"},
      {"-\"abc\"", "cba"},
      {"\"ab\" * 0", ""},
      {"\"ab\" < \"abc\"", "true"},
      {"\"b\" > \"abc\"", "true"},
      {"\"A\".compareToIgnoreCase(\"a\")", "0"},
      {"\"a\".compareTo(\"b\")", "-1"},
      {"\"ab\".compareTo(\"abcd\")", "-2"},
      {"\"\".asInteger()", "-9223372036854775808"},
      {"\"12abc\".asInteger()", "12"},
      {"\" -7\".asInteger()", "-7"},
      {"\"1 2\".asInteger()", "12"},
      {"\"2.5\".asNumber()", "2.5"},
      {"\"ff\".parseInt(16)", "255"},
      {"\"12\".parseInt(3)", "5"},
      {"\"12\".parseInt()", "12"},
      {"\"  x  \".trim()", "x"},
      {"\"  x  \".trimLeft()", "x  "},
      {"\"  x  \".trimRight()", "  x"},
      {"\"\".chopRight()", ""},
      {"\"abc\".chopRight(-1)", ""},
      {"\"abc\".chopRight()", "ab"},
      {"\"abc\".chopRight(2)", "a"},
      {"\"aBc1\".toUpperCase()", "ABC1"},
      {"\"AbC1\".toLowerCase()", "abc1"},
      {"\"abc\".toCharArray()", "[97,98,99]"},
      {"String.format(\"%d-%s\", 5)", "5-(null)"},
      {"String.format(\"%s/%x/%c\", \"t\", 255, 65)", "t/FF/A"},
      {"String.format(\"%.2f\", \"1.5\")", "1.50"},
      {"String.encodingUTF16", "4"},
      {"String.encodingUnknown", "-1"},
  });
}

// Bounds of the index methods, replace, repetition, ordering, number parsing,
// trimming, mappingFilter's bisection, format, path parts, CSV and C escapes,
// Base64, hex and byte ranges against an independent model.
TEST_F(PLStringClassTest, TextMethodsMatchTheReference) { ExpectReferenceResults("string"); }

TEST_F(PLStringClassTest, MappingFilterBisects) {
  ExpectRows({
      {"\"abc\".mappingFilter({a: \"1\", ab: \"2\"})", "1bc"},
      {"\"abc\".mappingFilter({a: \"1\", ab: \"2\", b: \"3\"})", "2c"},
      {"\"xax\".mappingFilter({a: 5, x: \"y\"})", "yay"},
      {"\"abc\".mappingFilter({})", "abc"},
  });
  EXPECT_EQ("raised: String.mappingFilter 関数の引数が null です", Eval("\"abc\".mappingFilter(null)"));
  EXPECT_EQ("NullPointerException", ExceptionClass("\"abc\".mappingFilter(null)"));
}

TEST_F(PLStringClassTest, ThisChecks) {
  struct Row {
    const char* method;
    const char* call;
  };
  const Row rows[] = {
      {"length", "length()"},
      {"indexOf", "indexOf(\"a\")"},
      {"charAt", "charAt(0)"},
      {"replace", "replace(\"a\", \"b\")"},
      {"substring", "substring(1)"},
      {"setString", "setString(\"a\")"},
      {"charLastCodeAt", "charLastCodeAt(0)"},
      {"getFileNamePart", "getFileNamePart()"},
      {"encodeCLangString", "encodeCLangString()"},
  };
  Palimor::PLClass* type = ClassNamed(u"String");
  for (const Row& row : rows) {
    SSystem::SString name = ZorvikTest::Utf16(row.method);
    Palimor::PLObject* function = type->FindFunction(name.GetString());
    ASSERT_NE(nullptr, function) << row.method;
    PLObject* number = context->NewNumber(1);
    context->ReleaseObject(context->CallOverloadedFunction(static_cast<Palimor::PLFunctionObject*>(function), number,
                                                           nullptr, 0, true, nullptr));
    context->ReleaseObject(number);
    std::string message = TakeMessage();
    if (message.find("一致しません") == std::string::npos) {
      EXPECT_EQ("String." + std::string(row.method) + " 関数の this が String ではありません", message);
    }
  }
  // The text-form methods take any `this` that has a text.
  PLObject* five = context->NewNumber(5);
  EXPECT_EQ("5", CallDirectly(u"String", u"trim", five, {}));
  context->ReleaseObject(five);
  PLObject* object = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
  EXPECT_EQ("raised: String を Integer に変換できません", CallDirectly(u"String", u"asInteger", object, {}));
  EXPECT_EQ("raised: String を Number に変換できません", CallDirectly(u"String", u"asNumber", object, {}));
  context->ReleaseObject(object);
  // Defaults the callbacks supply for a caller that passes fewer arguments.
  EXPECT_EQ("raised: String.format 関数の引数が少なすぎます", CallDirectly(u"String", u"format", nullptr, {}));
  EXPECT_EQ("shift_jis", CallDirectly(u"String", u"getEncodingName", nullptr, {}));
  EXPECT_EQ("-1", CallDirectly(u"String", u"getEncodingType", nullptr, {}));
  PLObject* text = context->NewString(u"abc");
  EXPECT_EQ("97", CallDirectly(u"String", u"charCodeAt", text, {}));
  context->ReleaseObject(text);
}

TEST_F(PLStringClassTest, ConstructorsCastsAndInstances) {
  ExpectRows({
      {"new String()", ""},
      {"new String(\"ab\")", "ab"},
      {"new String(12)", "raised: 構築関数の呼び出しで引数がプロトタイプに一致しません"},
      {"new String(null)", ""},
      {"new String(\"abc\".toCharArray())", "abc"},
      {"new String(\"abcd\".toCharArray(), 1, 2)", "bc"},
      {"new String(\"abcd\".toCharArray(), 1, -1)", "bcd"},
      {"new String(\"abcd\".toCharArray(), 3, 2)", "raised: 指標が範囲を超えています"},
      {"new String(\"abcd\".toCharArray(), -1, 1)", "raised: 指標が範囲を超えています"},
      {"(String)12", "12"},
      {"(String)null", "null"},
      {"s = \"x\", s.setString(\"yz\"), s", "yz"},
  });
  EXPECT_EQ("IndexOutOfBoundsException", ExceptionClass("new String(\"ab\".toCharArray(), 0, 3)"));
  Palimor::PLClass* type = ClassNamed(u"String");
  PLObject* number = context->NewNumber(1);
  PLObject* text = context->NewString(u"t");
  PLObject* empty = context->NewPointer(nullptr, nullptr);
  EXPECT_FALSE(type->IsInstance(number));
  EXPECT_TRUE(type->IsInstance(number, 1));
  EXPECT_TRUE(type->IsInstance(text));
  EXPECT_TRUE(type->IsInstance(empty));
  EXPECT_TRUE(type->IsInstance(nullptr));
  EXPECT_EQ(nullptr, type->CastObject(context, number, 0));
  PLObject* same = type->CastObject(context, text, 0);
  EXPECT_EQ(text, same);
  context->ReleaseObject(same);
  PLObject* typedNull = type->CastObject(context, nullptr, 0);
  ASSERT_NE(nullptr, typedNull);
  EXPECT_EQ(nullptr, typedNull->Dereference());
  for (PLObject* value : {number, text, empty, typedNull}) {
    context->ReleaseObject(value);
  }
}

// Texts with a 0 unit: new Strings end there, search texts count up to it.
TEST_F(PLStringClassTest, ZeroUnits) {
  PLObject* holder = context->NewString(u"ab\0cd", 5);
  context->ReleaseObject(machine->SetMember(context, u"s", holder));
  ExpectRows({
      {"s.length()", "5"},
      {"s.substring(1)", "b"},
      {"s.indexOf(\"c\")", "3"},
      {"s.replace(\"b\", \"-\").length()", "5"},
      {"s.replace(\"d\", \"-\").length()", "3"},
      // A map's key is its text up to the first 0 unit.
      {"(function() { var m = new HashMap(); m.put(s, 1); m.put(\"ab\", m.get(s) + 1); "
       "return m.get(\"ab\") + \",\" + m.size() + \",\" + m.isEmpty(s) + \",\" + m.keys(); })()",
       "2,1,false,[\"ab\"]"},
  });
}

// A String that ended goes back to the context's pool with its short
// buffer and is the next String made: it holds exactly the new text (its
// length, its terminator, its text as a value), shorter, longer, past the
// kept buffer's size, empty or with 0 units; a String reset in place reads
// as empty.
TEST_F(PLStringClassTest, StringsMadeFromEndedOnesHoldOnlyTheirText) {
  const std::u16string texts[] = {u"magenta", u"ab", std::u16string(u"x\0yz", 4), u"",
                                  std::u16string(70, u'w'), u"red", u"a text of more than the short buffer, sixty-four units"};
  for (const std::u16string& first : texts) {
    for (const std::u16string& second : texts) {
      const std::string label = ZorvikTest::Utf8(first) + " then " + ZorvikTest::Utf8(second);
      auto* ended = static_cast<Palimor::PLString*>(context->NewString(first.c_str(), static_cast<int>(first.size())));
      SSystem::SString text;
      ASSERT_TRUE(ended->ToString(text));
      context->ReleaseObject(ended);
      auto* made = static_cast<Palimor::PLString*>(context->NewString(second.c_str(), static_cast<int>(second.size())));
      EXPECT_EQ(second.size(), made->GetText().GetLength()) << label;
      EXPECT_EQ(second, ZorvikTest::Text(made->GetText())) << label;
      EXPECT_EQ(u'\0', made->GetText().GetString()[second.size()]) << label;
      ASSERT_TRUE(made->ToString(text));
      EXPECT_EQ(second, ZorvikTest::Text(text)) << label;
      EXPECT_EQ(second.find(u'\0') == std::u16string::npos ? second.size() : second.find(u'\0'),
                made->GetLengthUpToZero())
          << label;
      made->Reset(context);
      EXPECT_EQ(0u, made->GetText().GetLength()) << label;
      EXPECT_EQ(u'\0', made->GetText().GetString()[0]) << label;
      context->ReleaseObject(made);
    }
  }
  // The same through a script's loop: each round's Strings end and the next
  // round's are made from them.
  RunScript("var n = \"\"; for (var i = 0; i < 40; i++) { var t = \"k\" + i; var u = t * (i % 9); "
            "var w = u + t; n = n + w.length() + \",\"; if (i % 13 == 0) { t = \"\"; } } s = n;");
  EXPECT_EQ("2,4,6,8,10,12,14,16,18,2,6,9,12,15,18,21,24,27,3,6,9,12,15,18,21,24,27,3,6,9,12,15,18,21,24,27,3,6,9,12,",
            Eval("s"));
}

// A concatenation changes no String that a second holder can see: not the
// left operand a variable, an element or a parameter also holds, not a
// String then changed through its other holder; empty and long pieces and
// texts with 0 units (which end a new String) included.
TEST_F(PLStringClassTest, ConcatenationsLeaveOtherHoldersAlone) {
  // Each script leaves its answer in s. (Assigning to an untyped variable
  // writes into the value it shares, so the holders here take new values
  // by declaration.)
  const std::pair<const char*, const char*> rows[] = {
      {"var x = 'ab'; var y = x; var z = x + 'c'; s = y + '|' + x + '|' + z;", "ab|ab|abc"},
      {"var x = 'a' + 'b'; var y = x; var z = x + 'c' + 'd'; s = y + '|' + x + '|' + z;", "ab|ab|abcd"},
      {"var x = 'a' + 'b'; var y = x; var z = y + 'x'; var w = x + 'y'; s = z + '|' + w + '|' + x;", "abx|aby|ab"},
      {"String x = 'a' + 'b'; String y = x; var z = x + 'c'; s = y + '|' + z;", "ab|abc"},
      // A String a variable takes from another is its own: a change through
      // it leaves the other, and a concatenation starts from the changed
      // text. One String reached through a shared array has two readers: a
      // change through one is seen by both.
      {"var x = 'a' + 'b'; var y = x; y.setString('zz'); var z = y + '!'; s = x + '|' + y + '|' + z;", "ab|zz|zz!"},
      {"var l = ['a' + 'b']; var w = l; w[0].setString('zz'); var z = l[0] + '!'; s = l[0] + '|' + z;", "zz|zz!"},
      {"var x = 'a' + 'b' + 'c'; var y = x + ''; y.setString('q'); var z = y + 'r'; s = x + '|' + z;", "abc|qr"},
      {"var l = ['p' + 'q']; var x = l[0] + 'r' + 's'; s = l[0] + '|' + x;", "pq|pqrs"},
      {"function f(t) { var u = t + 'x' + 'y'; return u; } var x = 'a' + 'b'; var y = f(x); s = x + '|' + y;",
       "ab|abxy"},
      {"function f(t) { return t; } var x = 'a' + 'b'; var y = f(x) + 'c'; y = y + 'd'; s = x + '|' + y;",
       "ab|abcd"},
      {"var x = ''; var y; var i = 0; while (i < 100) { x = x + 'ab'; if (i == 50) { y = x + ''; } i = i + 1; } "
       "s = y.length() + ',' + x.length();",
       "102,200"},
      {"var x = ''; x = x + '' + ''; s = x.length();", "0"},
      {"var x = '' + 'x' + ''; s = x + x.length();", "x1"},
      {"var x = 'x'; x = x + x + x; s = x;", "xxx"},
      {"var x = ''; var i = 0; while (i < 3000) { x = x + 'abcdefghij'; i = i + 1; } var y = x + '!'; "
       "s = y.length() + ',' + y.indexOf('ja', 29980) + ',' + y.substring(29998) + ',' + x.length();",
       "30001,29989,ij!,30000"},
  };
  // Single quotes stand for double quotes (a single-quoted literal is a
  // character).
  for (const auto& [script, expected] : rows) {
    // A fresh machine per row: one row's globals never meet another's.
    TearDown();
    SetUp();
    std::string source = script;
    std::replace(source.begin(), source.end(), '\'', '"');
    RunScript(source.c_str());
    EXPECT_EQ(expected, Eval("s")) << script;
  }
  // s holds "ab", a 0 unit and "cd": a concatenation's result ends at its 0
  // whether it is made new or grown in place from a temporary.
  context->ReleaseObject(machine->SetMember(context, u"s", context->NewString(u"ab\0cd", 5)));
  ExpectRows({
      {"(s + \"x\").length()", "2"},
      {"(s + \"x\" + \"y\").length()", "3"},
      {"(\"x\" + s + \"y\").length()", "4"},
      {"(new String(s.toCharArray())).length()", "5"},
      {"(new String(s.toCharArray()) + \"x\").length()", "2"},
      {"(new String(s.toCharArray()) + \"x\" + \"y\").length()", "3"},
      {"s.length()", "5"},
  });
}

// indexOf against a plain model of it over texts of a two-letter alphabet
// with 0 units: every start (outside the text too) and needles taken from
// the text at each place and length up to 20, so that first and last units
// match often where the middle does not; a needle ends at its first 0 unit.
TEST_F(PLStringClassTest, IndexOfMatchesAPlainSearch) {
  std::u16string text;
  uint32_t seed = 12345;
  for (int i = 0; i < 90; ++i) {
    seed = seed * 1103515245 + 12345;
    const unsigned pick = (seed >> 16) % 16;
    text += pick == 0 ? u'\0' : pick < 9 ? u'a' : u'b';
  }
  context->ReleaseObject(machine->SetMember(context, u"s", context->NewString(text.c_str(), static_cast<int>(text.size()))));
  auto model = [&](const std::u16string& needle, int64_t first) -> int64_t {
    if (first < 0 || first >= static_cast<int64_t>(text.size())) {
      return -1;
    }
    const std::u16string cut = needle.substr(0, needle.find(u'\0'));
    if (cut.empty()) {
      return first;
    }
    const size_t found = text.find(cut, static_cast<size_t>(first));
    return found == std::u16string::npos ? -1 : static_cast<int64_t>(found);
  };
  std::vector<std::u16string> needles = {u"", u"c", u"ab", u"ba", u"aaaa", u"bbbb", text + u"a", std::u16string(u"a\0b", 3)};
  for (size_t at = 0; at < text.size(); at += 7) {
    for (size_t length = 1; length <= 20 && at + length <= text.size(); length += 3) {
      needles.push_back(text.substr(at, length));
    }
  }
  for (const std::u16string& needle : needles) {
    context->ReleaseObject(machine->SetMember(context, u"m", context->NewString(needle.c_str(), static_cast<int>(needle.size()))));
    for (int64_t first : {-1, 0, 1, 2, 15, 16, 17, 33, 60, 88, 89, 90, 91}) {
      EXPECT_EQ(std::to_string(model(needle, first)), Eval("s.indexOf(m, " + std::to_string(first) + ")"))
          << "needle of " << needle.size() << " units from " << first;
    }
  }
  // Occurrences that overlap, at the very start and end, past the end.
  ExpectRows({
      {"\"aaaa\".indexOf(\"aaa\")", "0"},
      {"\"aaaa\".indexOf(\"aaa\", 1)", "1"},
      {"\"aaaa\".indexOf(\"aaa\", 2)", "-1"},
      {"(\"a\" * 40).indexOf(\"a\" * 39, 1)", "1"},
      {"(\"a\" * 40).indexOf(\"a\" * 39, 2)", "-1"},
      {"(\"ab\" * 5000 + \"c\").indexOf(\"bc\")", "9999"},
      {"(\"ab\" * 5000 + \"c\").indexOf(\"abc\")", "9998"},
      {"(\"c\" + \"ab\" * 5000).indexOf(\"ca\")", "0"},
      {"(\"ab\" * 5000).indexOf(\"ba\", 9997)", "9997"},
      {"(\"ab\" * 5000).indexOf(\"ab\", 9999)", "-1"},
      {"(\"ab\" * 5000).indexOf(\"abab\" * 2501)", "-1"},
  });
}

// String.format with each field kind, widths and precisions, missing and
// null arguments, texts with 0 units (the result ends at its first), a
// format that is no String and arguments whose text is a script object's.
TEST_F(PLStringClassTest, FormatFields) {
  context->ReleaseObject(machine->SetMember(context, u"s", context->NewString(u"ab\0cd", 5)));
  context->ReleaseObject(machine->SetMember(context, u"m", context->NewString(u"%s<\0%d", 6)));
  ExpectRows({
      {"String.format(\"%d|%i|%o|%x|%X\", 255, -3, 8, 255, 3054)", "255|-3|10|FF|BEE"},
      {"String.format(\"%5d|%05d|%-3d|%3x|%03x\", 42, 42, 7, 10, 10)", "   42|00042|  7|  A|00A"},
      {"String.format(\"%f|%.2f|%e|%g\", 1.5, 2.345, 10, 0.25)", "1.5|2.35|10.|0.25"},
      {"String.format(\"%8.3f|\", 3.14159)", "   3.142|"},
      {"String.format(\"%c%c|%s|%S\", 72, \"73\", \"text\", 12)", "HI|text|12"},
      // An unknown conversion takes its letter with it.
      {"String.format(\"100%%|%%d|%q\", 1)", "100%|%d|"},
      {"String.format(\"%d-%s-%x\", 12345, \"abc\", 255)", "12345-abc-FF"},
      {"String.format(\"%s|%d|%f|%c.\")", "(null)|0|0.|"},
      {"String.format(\"%s|%s\", null, 5)", "(null)|5"},
      {"String.format(\"%d\", \"42\")", "42"},
      {"String.format(12)", "raised: 関数の呼び出しで引数がプロトタイプに一致しません"},
      {"String.format(\"\")", ""},
      {"String.format(\"no fields\", 1, 2)", "no fields"},
      {"String.format(\"[%s]\", s)", "[ab"},
      {"String.format(\"[%s]\", s).length()", "3"},
      {"String.format(m, \"x\", 5)", "x<"},
      // Past the room kept for the format's own units: "ab" and 299 "(null)".
      {"String.format(\"%s\" * 300, \"ab\").length()", "1796"},
      {"String.format(\"%s|%s\", [1, 2], {a: 1}).length() > 3", "true"},
  });
  // Fields of script objects, with the format a String of the script's.
  RunScript("class T { var n; } m = \"<%s|%s>\" + \"\"; a = new T();");
  EXPECT_EQ("<{n:null,}|{n:null,}>", Eval("String.format(m, a, a)"));
  EXPECT_EQ("<%s|%s>", Eval("m"));
}

TEST_F(PLStringClassTest, PathsEscapesAndCharsets) {
  ExpectRows({
      {"\"C:\\\\dir\\\\file.tar.gz\".getFileNamePart()", "file.tar.gz"},
      {"\"C:\\\\dir\\\\file.tar.gz\".getFileExtensionPart()", "gz"},
      {"\"C:\\\\dir\\\\file.tar.gz\".getFileTitlePart()", "file.tar"},
      {"\"C:\\\\dir\\\\file.tar.gz\".getFileDirectoryPart()", "C:\\dir"},
      {"\"C:\\\\dir\\\\file.tar.gz\".getFileDrivePart()", "C:"},
      {"\"dir/name\".getFileExtensionPart()", ""},
      {"\"a|b|c.txt\".getFileNamePart('|')", "c.txt"},
      {"\"a/b/./c/../d/\".normalizeFilePath('/')", "a/b/d/"},
      {"\"a/b/c/\".relativeFilePath(\"a/x.txt\", 5, '/')", "../../x.txt"},
      {"\"a/b/c/\".relativeFilePath(\"a/x.txt\", 1, '/')", "a/x.txt"},
      {"\"a/b/\".relativeFilePath(\"a/z\", 5, '/')", "../z"},
      {"\"a/b\".relativeFilePath(\"a/b\", 5, '/')", ""},
      {"\"dir\".offsetFilePath(\"f.txt\", '/')", "dir/f.txt"},
      {"\"C:\\\\dir\".offsetFilePath(\"\\\\f.txt\")", "C:\\f.txt"},
      {"\"C:\\\\dir\".offsetFilePath(\"D:\\\\x\")", "D:\\x"},
      {"String.getEncodingType(\"UTF-8\")", "1"},
      {"String.getEncodingType(\"utf8\")", "-1"},
      {"String.getEncodingName(2)", "iso-2022-jp"},
      {"String.getEncodingName(5)", ""},
      {"String.getEncodingName(-1)", ""},
      {"\"a,b\".encodeCSVString()", "\"a,b\""},
      {"\"say \\\"hi\\\"\".encodeCSVString()", "\"say \"\"hi\"\"\""},
      {"\"plain\".encodeCSVString()", "plain"},
      {"\"x\\\"\\\"y\".decodeCSVString()", "x\"y"},
      {"\"\\\\x41\\\\101\\\\n\\\\q\".decodeCLangString()", "AA\n\\q"},
      {"\"a\\tb\\\"\\x01\".encodeCLangString()", "a\\tb\\\"\\x01"},
  });
}

// Bytes as scripts see them: every byte of a Uint8Pointer result, as hex.
constexpr const char* kHexOf =
    "function hexOf(p) { if (p == null) return \"null\"; var t = \"\"; for (var i = 0; i < p.length(); i++) "
    "t += String.encodeHex(p + i, 1); return t; }";

TEST_F(PLStringClassTest, BytesInTypedPointers) {
  RunScript(kHexOf);
  ExpectRows({
      {"hexOf(\"A\".encodeTo(String.encodingUTF16))", "FFFE4100"},
      {"hexOf(\"A\".encodeTo(1))", "41"},
      {"hexOf(\"é\".encodeTo(String.encodingUTF8))", "C3A9"},
      {"hexOf(\"A\".encodeTo(String.encodingUnknown))", "41"},
      {"hexOf(\"\".encodeTo(4))", "FFFE"},
      {"hexOf(\"YWJj\".decodeBase64())", "616263"},
      {"hexOf(\"YQ==YQ==\".decodeBase64())", "61"},
      {"hexOf(\"YW!j\".decodeBase64())", ""},
      {"hexOf(\"abz1\".decodeHex())", "AB01"},
      {"hexOf(\"abc\".decodeHex())", "AB"},
      {"String.encodeBase64(\"abc\".encodeTo(1))", "YWJj"},
      {"String.encodeHex(\"00AB\".decodeHex())", ""},  // the default range stops at the zero byte
      {"String.encodeHex(\"00AB\".decodeHex(), 2)", "00AB"},
      {"String.encodeHex(\"00AB\".decodeHex(), 3)", "raised: 引数がバッファ長を超えています"},
      {"String.encodeHex(null)", ""},
      {"String.encodeHex(\"x\")", "raised: 関数の呼び出しで引数がプロトタイプに一致しません"},
      {"String.decode(1, \"EFBBBF410042\".decodeHex())", "A"},
      {"String.decode(1, \"EFBBBF410042\".decodeHex(), 6)", "A"},  // a new String ends at its first zero unit
      {"String.decode(4, \"FFFE41004200\".decodeHex(), 6)", "AB"},
      {"String.decode(4, \"FFFE410042\".decodeHex(), 5)", "A"},  // an odd last byte is ignored
      {"String.decode(-1, \"41\".decodeHex())", "A"},
      {"String.decode(1, null)", ""},
      {"String.analyzeEncoding(\"abc\".encodeTo(1))", "1"},
      {"String.analyzeEncoding(\"1B2442302\", 8)", "raised: 関数の呼び出しで引数がプロトタイプに一致しません"},
      {"String.analyzeEncoding(\"1B244230211B2842\".decodeHex())", "2"},
      {"String.analyzeEncoding(\"00\".decodeHex())", "1"},  // an empty range
      {"String.analyzeEncoding(null)", "-1"},
      {"String.analyzeEncoding(new Uint8Pointer())", "-1"},
      {"String.getEncodingName(String.analyzeEncoding(\"日本語\".encodeTo(String.encodingEUCJP)))", "euc-jp"},
      {"String.getEncodingName(String.analyzeEncoding(\"日本語\".encodeTo(String.encodingShiftJIS)))", "shift_jis"},
      {"String.decode(3, \"日本語\".encodeTo(3))", "日本語"},
      {"String.decode(2, \"日本語\".encodeTo(2))", "日本語"},
  });
}

TEST_F(PLStringClassTest, StringsFromUnitPointers) {
  RunScript("s = new Uint16Pointer(5); s[0] = 65; s[1] = 0; s[2] = 66; s[3] = 0; s[4] = 67;");
  ExpectRows({
      {"new String(s).length()", "3"},  // up to the last zero unit, the first one kept
      {"new String(s).charAt(2)", "B"},
      {"new String(s, 5).charAt(4)", "C"},  // zero units kept
      {"new String(s, 5).length()", "5"},
      {"new String(s, 2).length()", "2"},
      {"new String(s, 6).length()", "3"},  // past the view: as without a count
      {"new String(s, -1).length()", "3"},
      {"new String(s + 4)", "C"},  // no zero unit: the whole view
      {"new String(new Uint16Pointer(new Uint8Pointer(\"4100420043\".decodeHex()))).length()", "2"},
      {"new String(new Uint16Pointer())", ""},
      {"new String(new Uint16Pointer(), 3)", ""},
  });
}

// UTF-8 decoding never reads past its range, also for a lead byte at the
// last position (the bytes sit in a block of exactly their size).
TEST(PLStringDecoding, LeadBytesAtTheEndStayInTheRange) {
  struct Row {
    std::vector<unsigned char> bytes;
    size_t units;
  };
  const Row rows[] = {
      {{0x41, 0xE3}, 2},
      {{0xE3, 0x81}, 1},
      {{0xF0}, 1},
      {{0xEF, 0xBB, 0xBF, 0x41, 0xC3}, 2},
  };
  for (const Row& row : rows) {
    auto bytes = std::make_unique<unsigned char[]>(row.bytes.size());
    std::copy(row.bytes.begin(), row.bytes.end(), bytes.get());
    SSystem::SString text;
    text.DecodeText(SSystem::SString::CHARSET_UTF8, bytes.get(), static_cast<int>(row.bytes.size()));
    EXPECT_GE(row.units, text.GetLength());
    EXPECT_LT(0u, text.GetLength());
  }
}

}  // namespace
