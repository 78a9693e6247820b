// Reading XML text: encodings, white space, references, messages, and the
// bounds that keep hostile input from exhausting memory or stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "xml_test_support.h"

namespace {

using SSystem::SParserErrorLogger;
using SSystem::SString;
using SSystem::SXMLDocument;
using ZorvikTest::Dump;
using ZorvikTest::ReadFixture;
using ZorvikTest::ReadText;
using ZorvikTest::Repeat;
using ZorvikTest::Utf8;
using ZorvikTest::WriteText;

std::string Messages(const SSystem::SObjectArray<SParserErrorLogger::ErrorRecord>& records) {
  std::string out;
  for (const SParserErrorLogger::ErrorRecord* record : records) {
    out += Utf8(record->m_strMessage) + "|";
  }
  return out;
}

std::string Utf16LE(const std::u16string& text, bool mark) {
  std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Swapped(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::swap(bytes[i], bytes[i + 1]);
  }
  return bytes;
}

// Reads bytes that must give no error.
void ReadClean(SXMLDocument& document, const std::string& bytes) {
  SParserErrorLogger log;
  EXPECT_EQ(ReadText(document, bytes, &log), 0) << Messages(log.m_arrayErrors);
  EXPECT_EQ(log.m_arrayErrors.GetLength(), 0u);
}

// The inner text of the first element of a document, as UTF-8.
std::string FirstElementText(const SXMLDocument& document) {
  int index = document.FindChild(SXMLDocument::nodeElement, u"a", 0);
  return index < 0 ? "<no a>" : Utf8(document.m_arrayChildren[index]->GetInnerText());
}

TEST(XMLReader, EncodingComesFromTheDeclarationOrASignature) {
  const std::u16string declared16 = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<a>日本\U0001F600</a>";
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"no declaration", "<a>Gr\xC3\xBC\xC3\x9F" "e</a>", "Grüße"},
      {"declaration without encoding", "<?xml version='1.0'?>\n<a>\xC3\xA9</a>", "é"},
      {"UTF-8 mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a>\xC3\xA9</a>", "é"},
      {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<a>\x93\xFA\x96{</a>", "日本"},
      {"case-insensitive", "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?>\n<a>\x93\xFA\x96{</a>",
       "日本"},
      {"EUC-JP", "<?xml version=\"1.0\" encoding=\"euc-jp\"?>\n<a>\xC6\xFC\xCB\xDC</a>", "日本"},
      {"unknown name, UTF-8 detected", "<?xml version=\"1.0\" encoding=\"latin1\"?><a>\xC3\xA9</a>",
       "é"},
      {"unknown name, Shift_JIS detected",
       "<?xml version=\"1.0\" encoding=\"x-sjis\"?><a>\x93\xFA\x96{\x8C\xEA</a>", "日本語"},
      {"known name wins over the bytes",
       "<?xml version=\"1.0\" encoding=\"shift_jis\"?><a>\xC3\xA9</a>", "ﾃｩ"},
      {"UTF-16 with mark", Utf16LE(declared16, true), "日本\U0001F600"},
      {"UTF-16 without mark", Utf16LE(declared16, false), "日本\U0001F600"},
      {"UTF-16 big-endian with mark", Swapped(Utf16LE(declared16, true)), "日本\U0001F600"},
      {"UTF-16 big-endian without mark", Swapped(Utf16LE(declared16, false)), "日本\U0001F600"},
      {"declaration only on the first line", "\n<?xml version='1.0' encoding='shift_jis'?><a>\xC3\xA9</a>",
       "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SXMLDocument document;
    ReadClean(document, c.bytes);
    EXPECT_EQ(FirstElementText(document), c.text);
  }
}

TEST(XMLReader, TextAndAttributesFollowTheWhiteSpaceAndReferenceRules) {
  struct Case {
    const char* xml;
    const char* text;  // inner text of a, or of its attribute x when the xml has one
  };
  const Case cases[] = {
      {"<a>Hello&#32;&#32;World</a>", "Hello  World"},
      {"<a>  x  </a>", "x"},
      {"<a>x  y\tz</a>", "x  y\tz"},
      {"<a>line one\r\n   line two\n\n  </a>", "line oneline two"},
      {"<a>a\n  b</a>", "ab"},
      {"<a> x&amp;\r\n  &lt;y \r\n</a>", "x&<y"},
      {"<a>&lt;</a>", "<"},
      {"<a>\xC2\xA0\xEF\xBB\xBFx\xC2\xA0</a>", "x\xC2\xA0"},
      {"<a>&unknown;&lt;&#x41;</a>", "&unknown;<A"},
      {"<a>&nbsp;&quot;&gt;&apos;&amp;</a>", "\xC2\xA0\">&apos;&"},
      {"<a>& lt ;&#X42;&# 67;</a>", "<BC"},
      {"<a>a&amp b</a>", "a&amp b"},
      {"<a>&#x1F600;&#128512;&#xFFFF;</a>", "\U0001F600\U0001F600\xEF\xBF\xBF"},
      {"<a>&#x110000;&#-5;&#99999999999999999999;</a>", "&#x110000;&#-5;&#99999999999999999999;"},
      {"<a><![CDATA[<x> &amp; \r\n y ]]></a>", "<x> &amp; \r\n y "},
      {"<a><![CDATA[a]]]]><![CDATA[>b]]></a>", "a]]>b"},
      {"<a x='it\"s &lt;&#10;'/>", "it\"s <\n"},
      {"<a x=\"  two\r\n\tlines \"/>", "  two\r\n\tlines "},
      {"<a x = \"1\" />", "1"},
      {"<a x=1/>", "1"},
      {"<a x=-12ab/>", "-12ab"},
      {"<a x=+ />", "+"},
      {"<!DOCTYPE a [ <!ENTITY me \"X&amp;Y\"> ]><a>&me;</a>", "X&Y"},
      {"<!DOCTYPE a [<!ENTITY e 'v1'><!ENTITY e 'v2'>]><a>&e;</a>", "v2"},
      {"<!DOCTYPE a [<!ENTITY e \"&amp;lt;\">]><a>&e;</a>", "&lt;"},
      {"<!DOCTYPE a [<!ENTITY lt \"L\">]><a>&lt;</a>", "L"},
      {"<!DOCTYPE a [<!ENTITY e \"E\">]><a x=\"&e;\"/>", "E"},
      // Values that make the text longer than it is written, and one that makes it shorter,
      // among other references.
      {"<!DOCTYPE a [<!ENTITY e \"0123456789abcdef0123456789\">]><a>&e;&lt;&e;&#65;x</a>",
       "0123456789abcdef0123456789<0123456789abcdef0123456789Ax"},
      {"<!DOCTYPE a [<!ENTITY e \"\">]><a>x&e;y&amp;&e;</a>", "xy&"},
      {"<!DOCTYPE a SYSTEM \"a.dtd\" [<!ELEMENT a ANY><!ATTLIST a x CDATA #IMPLIED>]><a>t</a>",
       "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    SXMLDocument document;
    ReadClean(document, c.xml);
    int index = document.FindChild(SXMLDocument::nodeElement, u"a", 0);
    ASSERT_GE(index, 0) << Dump(document);
    const SXMLDocument* a = document.m_arrayChildren[index];
    if (a->FindAttribute(u"x") != nullptr) {
      EXPECT_EQ(Utf8(a->GetAttrString(u"x")), c.text);
    } else {
      EXPECT_EQ(Utf8(a->GetInnerText()), c.text);
    }
  }
}

TEST(XMLReader, ReportsEachProblemWithItsTextAndGoesOn) {
  struct Case {
    const char* xml;
    int result;
    const char* errors;
    const char* warnings;
    const char* tree;  // the dump of the tree read, when given
  };
  const Case cases[] = {
      {"<a x=1/>", 0, "", "タグ属性がクォーテーションで囲まれていません|", "0 <>\n  1 <a> x=[1]\n"},
      {"<a x = \"1\"/>", 0, "", "", nullptr},
      {"<a x=\"1/>", 1,
       "タグ属性がクォーテーションで閉じられていません|タグを閉じる > が見つかりません|", "",
       "0 <>\n  1 <a> x=[1/>]\n"},
      {"<a><b></a>", 1, "<b> に対応しない </a> です|", "<a> が閉じられないまま終端に到達しました|", "0 <>\n  1 <a>\n    1 <b>\n"},
      {"<a></a", 1, "</a が > で閉じられていません|", "", nullptr},
      {"<a/></x><b/>", 1, "<> に対応しない </x> です|", "", "0 <>\n  1 <a>\n"},
      {"<a><!-- c --><b/></a>", 0, "", "", "0 <>\n  1 <a>\n    4 <> text=[\\0020c\\0020]\n    1 <b>\n"},
      {"<?pi data?><a/>", 0, "", "", "0 <>\n  1 <a>\n"},
      {"<!-- c --><a/>", 0, "", "", "0 <>\n  4 <> text=[\\0020c\\0020]\n  1 <a>\n"},
      {"<a><![CDATA[x]]> <![CDATA[y]]></a>", 0, "", "", "0 <>\n  1 <a>\n    3 <> text=[x]\n    3 <> text=[y]\n"},
      {"<a><? no end", 1, "<? に対応する ?> が見つかりません|", "<a> が閉じられないまま終端に到達しました|", nullptr},
      {"<a><!-- no end", 1, "<!-- に対応する --> が見つかりません|", "<a> が閉じられないまま終端に到達しました|", nullptr},
      {"<a><![CDATA[ no end", 1, "<![CDATA[ に対応する ]]> が見つかりません|", "<a> が閉じられないまま終端に到達しました|", nullptr},
      {"<a x/>", 1, "タグ属性に = が見つかりません|", "", "0 <>\n  1 <a>\n"},
      {"<a x", 1, "タグ属性に = が見つかりません|タグを閉じる > が見つかりません|", "", nullptr},
      {"<a x=", 1, "タグを閉じる > が見つかりません|", "タグ属性がクォーテーションで囲まれていません|",
       nullptr},
      {"<a ", 1, "タグを閉じる > が見つかりません|", "", nullptr},
      {"<a y=\"1\" =2>", 1, "タグ属性解釈中に \"=\" を発見しました|タグを閉じる > が見つかりません|",
       "", nullptr},
      {"<a y=\"1\" x", 1, "タグ属性に = が見つかりません|タグを閉じる > が見つかりません|", "",
       nullptr},
      {"<a y=\"1\" x-", 1, "タグ属性解釈中に終端に到達しました|タグを閉じる > が見つかりません|",
       "", nullptr},
      {"<.a/>", 1, "'.' は不正な名前です|タグ属性に = が見つかりません|", "", nullptr},
      {"<a:/>", 1, "'/' は不正な名前です|", "<a> が閉じられないまま終端に到達しました|", nullptr},
      // Marks where a name belongs stop before the tag's own end.
      {"<-/>", 1, "'-' は不正な名前です|", "", "0 <>\n  1 <->\n"},
      {"<r><=?/></r>", 1, "'=' は不正な名前です|タグを閉じる > が見つかりません|", "", nullptr},
      // A blank (or a zero unit) between '<' and '?' makes no element named "?b".
      {"<r>< ?b/></r>", 1, "'?b' は不正な名前です|", "", "0 <>\n  1 <r>\n    1 <?b>\n"},
      {"<r>< ?/></r>", 1, "'?' は不正な名前です|", "", "0 <>\n  1 <r>\n    1 <?>\n"},
      {"<a-b:c/>", 0, "", "", "0 <>\n  1 <a-b:c>\n"},
      // A name given twice is an error (reported once per element); the first value stays.
      {"<a x=\"1\" x=\"2\"/>", 1, "タグ属性 \"x\" が重複しています|", "", "0 <>\n  1 <a> x=[1]\n"},
      {"<a b=\"1\" a=\"2\" b=\"3\" a='4' b=\"5\"/><c a:x='1' a:x='2'/>", 1,
       "タグ属性 \"a\" が重複しています|タグ属性 \"a:x\" が重複しています|", "",
       "0 <>\n  1 <a> a=[2] b=[1]\n  1 <c> a:x=[1]\n"},
      // The entity's '>' went with its missing name, so the declaration is cut short.
      {"<!DOCTYPE a [<!ENTITY > x]>", 1, "<!ENTITY> で定義名が見つかりません|<! に対応する > が見つかりません|", "", nullptr},
      {"<a/><!DOCTYPE a [", 1, "<! に対応する > が見つかりません|", "", "0 <>\n  1 <a>\n"},
      // The end of the text closes open elements, each with a warning.
      {"<a>text", 0, "", "<a> が閉じられないまま終端に到達しました|", "0 <>\n  1 <a>\n    2 <> text=[text]\n"},
      {"<a><b>", 0, "", "<b> が閉じられないまま終端に到達しました|<a> が閉じられないまま終端に到達しました|",
       "0 <>\n  1 <a>\n    1 <b>\n"},
      {"", 0, "", "", "0 <>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    SXMLDocument document;
    SParserErrorLogger log;
    EXPECT_EQ(ReadText(document, c.xml, &log), c.result);
    EXPECT_EQ(Messages(log.m_arrayErrors), c.errors);
    EXPECT_EQ(Messages(log.m_arrayWarnings), c.warnings);
    if (c.tree != nullptr) {
      EXPECT_EQ(Dump(document), c.tree);
    }
  }
}

// Markup kept in stored records is read and written again on every load:
// an element whose name is no name must come back as it was read, or the
// record grows by a mark each round.
TEST(XMLReader, ElementsWithBadNamesWriteBackAsTheyWereRead) {
  for (const char* xml : {"<r><-/><a>x</a></r>", "<r><-/></r>", "<r>t<+-/>u</r>"}) {
    SCOPED_TRACE(xml);
    SXMLDocument first;
    ReadText(first, xml, nullptr);
    const std::string written = WriteText(first);
    SXMLDocument second;
    ReadText(second, written, nullptr);
    EXPECT_EQ(Dump(second), Dump(first));
    EXPECT_EQ(WriteText(second), written);
  }
}

TEST(XMLReader, ErrorsCarryTheirPositionAndASilentSinkStillFails) {
  SXMLDocument document;
  SParserErrorLogger log;
  ASSERT_EQ(ReadText(document, "<a>\n  <b>\n  </c>\n</a>", &log), 1);
  ASSERT_EQ(log.m_arrayErrors.GetLength(), 1u);
  EXPECT_EQ(log.m_arrayErrors[0]->m_nLine, 3);
  EXPECT_EQ(Utf8(log.m_arrayErrors[0]->m_strLineText), "  </c>\n");

  SSystem::SParserErrorInterface silent;
  EXPECT_EQ(ReadText(document, "<a></b>", &silent), 1);
  EXPECT_EQ(ReadText(document, "<a></b>", nullptr), 1);
}

TEST(XMLReader, ParseEntryPointsWorkOnAnyParser) {
  SSystem::SStringParser parser(u"  <item id=\"7\"><v>x</v></item> rest");
  SXMLDocument::EntityTable entities;
  SXMLDocument node;
  EXPECT_EQ(node.ParseNode(parser, entities, nullptr), 0);
  EXPECT_EQ(node.GetAttrInteger(u"id", 0), 7);
  SString value;
  EXPECT_EQ(node.GetValueByPath(value, u"v"), u"x");
  SString rest;
  parser.GetString(rest);
  EXPECT_EQ(rest, u"rest");

  SString text(u"a&lt;&me;&#x1F600;");
  entities.Insert(u"me", new SString(u"ME"));
  SXMLDocument::DecodeEntities(text, entities);
  EXPECT_EQ(text, u"a<ME\U0001F600");
}

// What a read reports, with where: line, column and message of each error
// and warning.
std::string ReportsOf(const SParserErrorLogger& log) {
  std::string out;
  auto add = [&out](const char* kind, const SParserErrorLogger::ErrorRecord* record) {
    out += std::string(kind) + " " + std::to_string(record->m_nLine) + ":" +
           std::to_string(record->m_nColumn) + " " + Utf8(record->m_strMessage) + "\n";
  };
  for (unsigned i = 0; i < log.m_arrayErrors.GetLength(); ++i) {
    add("error", log.m_arrayErrors[i]);
  }
  for (unsigned i = 0; i < log.m_arrayWarnings.GetLength(); ++i) {
    add("warning", log.m_arrayWarnings[i]);
  }
  return out;
}

// ReadDocument reads the common forms of tags by scanning the text itself;
// the parse entry points, handed a parser of any kind, take the general way.
// Both give the same tree, the same reports at the same places, and leave the
// text at the same place.
void ExpectPlainReadsAsGeneral(const std::string& text) {
  SCOPED_TRACE(text);
  const std::string bytes = std::string("<r>") + text + "</r>";
  SXMLDocument plain;
  SParserErrorLogger plainLog;
  const int plainResult = ReadText(plain, bytes, &plainLog);

  SString decoded;
  decoded.DecodeText(SString::CHARSET_UTF8, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<int>(bytes.size()));
  SSystem::SStringParser parser;
  parser.AttachString(decoded.GetString(), static_cast<int>(decoded.GetLength()));
  SXMLDocument general;
  SParserErrorLogger generalLog;
  SXMLDocument::EntityTable entities;
  const int generalResult = general.ParseContents(parser, entities, &generalLog) == 0 ? 0 : 1;

  EXPECT_EQ(plainResult, generalResult);
  EXPECT_EQ(Dump(plain), Dump(general));
  EXPECT_EQ(ReportsOf(plainLog), ReportsOf(generalLog));
}

// Plain tags and every near miss of them.
TEST(XMLReader, ThePlainTagPathReadsAsTheGeneralOne) {
  const char* cases[] = {
      "<a/>",
      "<a b=\"1\" c='2'>t</a>",
      "<a  b = \"1\"\r\n\tc=\"x&amp;y&#65;&zz;\" >t</a >",
      "<x:y-z q:r-s=\"1\"/><x:y>a</x:y>",
      "<a b=\"1\" b=\"2\"/>",
      "<a b=1/>",
      "<a b=\"1/>",
      "<a b/>",
      "<a b=/>",
      "<a -b=\"1\"/>",
      "<a b -c=\"1\"/>",
      "<a: b=\"1\"/>",
      "<a :b=\"1\"/>",
      "<a - b=\"1\"/>",
      "<a b - c = \"1\"/>",
      "< a b=\"1\"/>",
      "<a b=\"1\"?>",
      "<a b=\"1\"/ >",
      "<a b=\"1\">x</b>",
      "<a>x</a-b>",
      "<a-b>x</a>",
      "<a-b:c>x</a-b:c>",
      "<a>x</a:b>",
      "<a-b>x</a-bc>",
      "<a:b>x</a:b-c>",
      "<a b=\"&lt;\" c=\"2\" d=\"&amp;\" e=\"4\"/>",
      "<a>x</ a>",
      "<a>x</a",
      "<,>x</,>",
      "<\x01,>x</,>",
      "<a\xC2\xA0" "b c=\"1\"/>",
      "<\xE6\x97\xA5 \xE6\x9C\xAC=\"\xE8\xAA\x9E\"/>",
      "<a b=\"1\"",
      "<a b=\"1\" c",
      "<!DOCTYPE d [<!ENTITY e \"E\">]><a b=\"&e;\"/>",
      "<a b=\"&#x10FFFF;&#1114112;\"/>",
      "<a b=\"1\" c=\"2\" d=\"3\" e=\"4\" f=\"5\" g=\"6\" h=\"7\" i=\"8\" j=\"9\" k=\"10\" "
      "l=\"11\" m=\"12\" n=\"13\" o=\"14\" p=\"15\" q=\"16\" r=\"17\" s=\"18\" t=\"19\" "
      "u=\"20\" v=\"21\" w=\"22\" x=\"23\" y=\"24\" z=\"25\" A=\"26\" B=\"27\" C=\"28\" "
      "D=\"29\" E=\"30\" F=\"31\" G=\"32\" H=\"33\"/>",
  };
  for (const char* text : cases) {
    ExpectPlainReadsAsGeneral(text);
  }
  // A value too long to be carved with the others, and tags whose records
  // together take a good part of a block, one after another.
  std::string wide = "<a";
  for (int i = 0; i < 32; ++i) {
    const std::string value(200, static_cast<char>('a' + i % 26));
    wide += " n" + std::to_string(i) + "=\"" + value + "\"";
  }
  wide += "/>";
  const std::string built[] = {
      "<a b=\"" + std::string(600, 'v') + "\" c=\"2\">t</a>",
      Repeat(wide, 12),
  };
  for (const std::string& text : built) {
    ExpectPlainReadsAsGeneral(text);
  }
}

// Elements that repeat the name and the attribute names of the element
// before, in its order or not, with names of the same length that differ,
// names that go on past the one before, fewer or more names, a name given
// twice, references, names too long to be shared, and
// runs long enough to cross many blocks: each table is sorted, each name
// given twice reported, as on the general path.
TEST(XMLReader, ElementsRepeatingTheNamesBeforeReadAsTheGeneralPathHasThem) {
  const std::string longName(600, 'n');
  const std::string cases[] = {
      "<a x=\"1\" y=\"2\"/><a x=\"3\" y=\"4\"/><a y=\"5\" x=\"6\"/><a x=\"7\" y=\"8\"/>",
      "<a y=\"1\" x=\"2\"/><a x=\"3\" y=\"4\"/><a y=\"5\" x=\"6\"/>",
      "<a ab=\"1\" cd=\"2\"/><a ba=\"1\" cd=\"2\"/><a ab=\"1\" dc=\"2\"/><a ab=\"1\" cd=\"2\"/>",
      "<a x=\"1\" y=\"2\"/><a x=\"1\"/><a x=\"1\" y=\"2\" z=\"3\"/><a x=\"1\" y=\"2\"/>",
      "<a x='1' y='2'/><a x='1' y='2' y='3'/><a x='1' x='2'/><a x='1' y='2'/>",
      "<a x=\"&amp;\" y=\"2\"/><a x=\"1\" y=\"&lt;\"/><a x=\"1\" y=\"2\"/>",
      "<a x=\"1\" y=\"2\">t</a><b x=\"1\" y=\"2\"><c y=\"1\" x=\"2\"/></b>",
      "<ab/><abc=\"1\"/><ab/><ab-=\"1\"/><ab x=\"1\"/><a b=\"1\"/>",
      "<ab x=\"1\"/><ab/><ab>t</ab><abc x-y=\"1\"/><ab-c x=\"1\"/><ab:c x:y=\"1\"/><ab x=\"1\"/>",
      "<a x=\"1\"/><a x-y=\"1\"/><a x:y=\"1\" x=\"2\"/><a x =\"1\"/><a x>t</a><a x=\"1\"/>",
      "<a " + longName + "=\"1\" x=\"2\"/><a " + longName + "=\"3\" x=\"4\"/><a x=\"5\" " +
          longName + "=\"6\"/>",
      Repeat("<a id=\"1\" name=\"n\" value=\"v\">t</a><a value=\"v\" id=\"1\"/>"
             "<a id=\"2\" name=\"m\" value=\"w\"/><a id=\"3\" id=\"4\"/>",
             1500),
  };
  for (const std::string& text : cases) {
    ExpectPlainReadsAsGeneral(text);
  }
}

// Element names met before are compared in place with the one kept for
// their first unit, which elements between them do not change: names that
// the kept one begins or that go on past it (also through '-' and ':'),
// names of its length differing in a later unit, first units that share
// a place among the kept names ('a' and 'A', units past ASCII), a kept
// name that a tab, a line end or a mark follows, nested elements of one
// name, and runs long enough to cross many blocks.
TEST(XMLReader, ElementsRepeatingAnEarlierNameReadAsTheGeneralPathHasThem) {
  const std::string cases[] = {
      "<ab/><x/><abc/><x/><ab/><y/><abc x=\"1\"/><y/><abc=\"1\"/><y/><abcd=\"1\"/>",
      "<abc/><x/><ab/><x/><abc/><y/><ab>t</ab>",
      "<ab/><x/><ab-c/><x/><ab:c/><x/><ab::c/><x/><ab-/><ab/>",
      "<ab/><x/><ac/><x/><ab/><x/><ba/><ab/>",
      "<ab/><x/><ab\tx=\"1\"/><ab\r\n/><ab\n>t</ab><ab x='1'/><ab=\"1\"/><ab,/><ab/>",
      "<ab><ab><ab/><x/></ab><x/></ab><ab/>",
      "<a/><A/><a/><A x=\"1\"/><!-- c --><a>t</a>",
      "<\xE6\x97\xA5/><x/><\xE6\x97\xA5\xE6\x9C\xAC/><\xE6\x97\xA5 a=\"1\"/><\xE6\x97\xA5/>",
      Repeat("<pa x=\"1\"/><pb x=\"1\"/><qa/><pa>t</pa><pab/><p/>", 3000),
  };
  for (const std::string& text : cases) {
    ExpectPlainReadsAsGeneral(text);
  }
}

// An element holding a text alone and its end tag, and every near miss of
// that: white space alone, nothing, a child or a section after the text, an
// end tag that names another element or does not close, the end of the
// input, references, line ends, and a document with entities of its own.
TEST(XMLReader, AnElementOfATextAloneReadsAsTheGeneralPathHasIt) {
  const char* cases[] = {
      "<a>t</a>",
      "<a></a>",
      "<a> \r\n\t </a>",
      "<a>\r\n  one  \r\n\t two \r\n</a>",
      "<a>x &amp; y &#65;&zz; &lt;</a>",
      "<a>t<b/>u</a>",
      "<a>t<!--c--></a>",
      "<a>t<![CDATA[c]]></a>",
      "<a>t<?p?></a>",
      "<a>t</a ><b>u</b>",
      "<a>t</ab>",
      "<ab>t</a>",
      "<a>t</a",
      "<a>t</",
      "<a>t<",
      "<a b=\"1\">t</a><a>u</a>",
      "<a><b>t</b> <b>u</b></a>",
      "<!DOCTYPE d [<!ENTITY e \"E\">]><a>&e;</a>",
  };
  for (const char* text : cases) {
    ExpectPlainReadsAsGeneral(text);
  }
  for (const char* cut : {"<a>t", "<a>", "<a> "}) {
    SCOPED_TRACE(cut);
    SXMLDocument document;
    SParserErrorLogger log;
    EXPECT_EQ(ReadText(document, cut, &log), 0);
    EXPECT_EQ(log.m_arrayWarnings.GetLength(), 1u);
  }
}

// Texts are decoded straight into the tree's records: a long one that
// shrinks as its references and line ends go reads whole, and changes
// afterwards as any string.
TEST(XMLReader, LongTextsReadWholeAndChangeAsAnyString) {
  std::string xml = "<a>";
  std::string expected;
  for (int line = 0; line < 3; ++line) {
    xml += "  ";
    for (int i = 0; i < 300; ++i) {
      xml += "x&amp;&#65;";
      expected += "x&A";
    }
    xml += " \r\n";
  }
  xml += "</a>";
  SXMLDocument document;
  ReadClean(document, xml);
  EXPECT_EQ(FirstElementText(document), expected);
  SXMLDocument* a = document.m_arrayChildren[0];
  ASSERT_EQ(a->m_arrayChildren.GetLength(), 1u);
  a->m_arrayChildren[0]->m_strText += u"!";
  EXPECT_EQ(FirstElementText(document), expected + "!");
}

// Names are scanned several units at a time: every ASCII unit, and the
// units at the edges of the ranges that continue a name, at each place of
// a long tag name and attribute name, end or continue them as the general
// path has them do. A unit that continues a name keeps the tag on the plain
// path, whose tags are carved among the records (limit 0); one that ended
// it there too early would send the tag to the general path.
TEST(XMLReader, EveryUnitEndsOrContinuesANameAsTheGeneralPathHasIt) {
  std::vector<char16_t> units;
  for (char16_t unit = 1; unit < 0x80; ++unit) {
    units.push_back(unit);
  }
  for (char16_t unit : {0x80, 0x9F, 0xA0, 0xA1, 0x3000, 0xFEFE, 0xFEFF, 0xFF00}) {
    units.push_back(unit);
  }
  for (const char16_t unit : units) {
    SString piece;
    piece.Append(unit);
    const std::string utf8 = piece.GetMultiByte();
    for (size_t at = 1; at <= 10; at += 3) {
      const std::string name = std::string("abcdefghijk").substr(0, at) + utf8 + "lmnopqrs";
      const std::string element = "<" + name + " " + name + "=\"1\">t</" + name + ">";
      ExpectPlainReadsAsGeneral(element);
      const bool continues = !SSystem::SStringParser::IsDelimiterCharacter(unit) ||
                             unit == u':' || unit == u'-';
      SXMLDocument document;
      ReadText(document, element, nullptr);
      if (continues) {
        SCOPED_TRACE(element);
        ASSERT_EQ(document.m_arrayChildren.GetLength(), 1u);
        EXPECT_EQ(document.m_arrayChildren[0]->m_strTag.GetLength(), name.size() - utf8.size() + 1);
        EXPECT_EQ(document.m_arrayChildren[0]->m_strTag.GetLimit(), 0u);
      }
    }
  }
}

TEST(XMLReader, StreamsAreReadWholeInAnyPieces) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"shift_jis\"?>\r\n<a b=\"\x93\xFA\">\x96{</a>";
  SXMLDocument fromMemory;
  ASSERT_EQ(ReadText(fromMemory, xml, nullptr), 0);
  for (unsigned piece : {1u, 3u, 7u, 4096u}) {
    ZorvikTest::MemoryInput input(xml, piece);
    SXMLDocument fromStream;
    ASSERT_EQ(fromStream.ReadDocument(&input, nullptr), 0);
    EXPECT_EQ(Dump(fromStream), Dump(fromMemory)) << piece;
  }
}

TEST(XMLReader, ReadsWhatAnotherWriterMadeInUTF8AndUTF16) {
  const char* expected =
      "0 <>\n"
      "  1 <catalog> version=[2]\n"
      "    1 <item> id=[1] name=[Tom\\0020&\\0020\"Jerry\"\\0020<x>]\n"
      "      2 <> text=[Gr\\00FC\\00DFe\\0020\\65E5\\672C\\8A9E\\0020\\D83D\\DE00]\n"
      "    1 <item> id=[2] note=[line1\\000Aline2\\0009tab]\n"
      "      2 <> text=[a\\0020<\\0020b\\0020&&\\0020c\\0020>\\0020d]\n"
      "    1 <empty>\n";
  for (const char* name : {"etree_utf8.xml", "etree_utf16.xml"}) {
    SCOPED_TRACE(name);
    std::string bytes = ReadFixture(name);
    ASSERT_FALSE(bytes.empty());
    SXMLDocument document;
    ReadClean(document, bytes);
    EXPECT_EQ(Dump(document), expected);
  }
}

// Hostile input: each ends in a reported error, without exhausting stack or
// memory, and quickly.
TEST(XMLReaderBounds, DeepNestingFailsWithAReportInsteadOfOverflowingTheStack) {
  std::string deep = Repeat("<a>", 100000);
  SXMLDocument document;
  SParserErrorLogger log;
  EXPECT_EQ(ReadText(document, deep, &log), 1);
  EXPECT_EQ(Messages(log.m_arrayErrors), "要素の入れ子が深すぎます|");

  std::string atLimit = Repeat("<a>", SSystem::kMaxXMLNestingDepth) +
                        Repeat("</a>", SSystem::kMaxXMLNestingDepth);
  EXPECT_EQ(ReadText(document, atLimit, nullptr), 0);
  EXPECT_EQ(ReadText(document, "<a>" + atLimit + "</a>", nullptr), 1);
}

// Hands out bytes without end (whatever the buffer held: the reader must
// refuse them before it looks at them).
class EndlessInput : public SSystem::SInputStream {
 public:
  unsigned Read(void*, unsigned size) override {
    total += size;
    return size;
  }
  uint64_t total = 0;
};

TEST(XMLReaderBounds, OversizedInputIsRefusedAndLeavesTheDocumentAsItWas) {
  SXMLDocument document;
  ASSERT_EQ(ReadText(document, "<keep/>", nullptr), 0);
  SParserErrorLogger log;
  EndlessInput endless;
  EXPECT_EQ(document.ReadDocument(&endless, &log), 1);
  EXPECT_EQ(endless.total, uint64_t{SSystem::kMaxXMLDocumentBytes} + 1);
  EXPECT_EQ(Messages(log.m_arrayErrors), "XML 文書が大きすぎます|");
  // The length alone decides for text in memory: nothing is touched.
  EXPECT_EQ(document.ReadDocument("<a/>", size_t{SSystem::kMaxXMLDocumentBytes} + 1, &log), 1);
  EXPECT_EQ(Dump(document), "0 <>\n  1 <keep>\n");
}

TEST(XMLReaderBounds, EntityExpansionIsCapped) {
  std::string xml = "<!DOCTYPE a [<!ENTITY e \"" + std::string(60000, 'X') + "\">]><a>" +
                    Repeat("&e;", 400) + "</a>";
  SXMLDocument document;
  SParserErrorLogger log;
  EXPECT_EQ(ReadText(document, xml, &log), 1);
  EXPECT_EQ(Messages(log.m_arrayErrors), "実体参照の展開結果が大きすぎます|");
  EXPECT_LE(document.GetInnerText().GetLength(), SSystem::kMaxXMLEntityExpansionUnits + 5);

  std::string many = "<!DOCTYPE a [";
  for (unsigned i = 0; i <= SSystem::kMaxXMLEntityDefinitions; ++i) {
    many += "<!ENTITY e" + std::to_string(i) + " 'v'>";
  }
  many += "]><a>&e0;</a>";
  log.m_arrayErrors.RemoveAll();
  EXPECT_EQ(ReadText(document, many, &log), 1);
  EXPECT_EQ(Messages(log.m_arrayErrors), "実体の定義が多すぎます|");
  EXPECT_EQ(FirstElementText(document), "v");
}

TEST(XMLReaderBounds, ReportsAreCappedAndTheReadStops) {
  std::string garbage = Repeat("<>", 20000);
  SXMLDocument document;
  SParserErrorLogger log;
  EXPECT_EQ(ReadText(document, garbage, &log), 1);
  ASSERT_EQ(log.m_arrayErrors.GetLength(), SSystem::kMaxXMLReportedErrors + 1);
  EXPECT_EQ(Utf8(log.m_arrayErrors[SSystem::kMaxXMLReportedErrors]->m_strMessage),
            "エラーが多すぎるため読み込みを中止しました");

  std::string unquoted = "<a";
  for (int i = 0; i < 1000; ++i) {
    unquoted += " x" + std::to_string(i) + "=1";
  }
  unquoted += "/>";
  SParserErrorLogger warnings;
  EXPECT_EQ(ReadText(document, unquoted, &warnings), 0);
  EXPECT_EQ(warnings.m_arrayWarnings.GetLength(), SSystem::kMaxXMLReportedWarnings);
  EXPECT_EQ(document.m_arrayChildren[0]->m_arrayAttributes.GetLength(), 1000u);
}

TEST(XMLReaderBounds, ReportsOnAHugeLineKeepOnlyAPartOfIt) {
  // One line of 4 MB whose 150 open elements the end of the text closes:
  // each warning is made at the end of that line.
  std::string xml = Repeat("<a>", 150) + std::string(4 << 20, 'x');
  SXMLDocument document;
  SParserErrorLogger log;
  EXPECT_EQ(ReadText(document, xml, &log), 0);
  ASSERT_EQ(log.m_arrayWarnings.GetLength(), SSystem::kMaxXMLReportedWarnings);
  for (const SParserErrorLogger::ErrorRecord* record : log.m_arrayWarnings) {
    EXPECT_EQ(record->m_nColumn, static_cast<int>(xml.size()) + 1);
    EXPECT_LE(record->m_strLineText.GetLength(), SSystem::kMaxParserReportLineUnits);
  }
}

TEST(XMLReaderBounds, ManyAttributesInReverseOrderSortInLogLinearTime) {
  constexpr int kCount = 50000;
  std::string xml = "<a";
  for (int i = kCount; i-- > 0;) {
    xml += " n" + std::to_string(100000 + i) + "=\"" + std::to_string(i) + "\"";
  }
  xml += " n100000=\"last\"/>";
  SXMLDocument document;
  SParserErrorLogger log;
  ASSERT_EQ(ReadText(document, xml, &log), 1);  // the last name stood before
  EXPECT_EQ(Messages(log.m_arrayErrors), "タグ属性 \"n100000\" が重複しています|");
  const SXMLDocument::AttributeTable& table = document.m_arrayChildren[0]->m_arrayAttributes;
  ASSERT_EQ(table.GetLength(), unsigned{kCount});
  for (unsigned i = 1; i < table.GetLength(); ++i) {
    ASSERT_LT(table.GetKeyAt(i - 1).Compare(table.GetKeyAt(i)), 0);
  }
  EXPECT_EQ(document.m_arrayChildren[0]->GetAttrString(u"n100000"), u"0");
}

}  // namespace
