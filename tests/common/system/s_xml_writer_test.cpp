// Writing XML text: the exact form, escaping that survives the reader, short
// writes, and round trips of random trees checked by an independent parser.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_parser_error.h"
#include "support/temp_directory.h"
#include "support/write_faults.h"
#include "common/system/s_xml_document.h"
#include "xml_test_support.h"

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;
using ZorvikTest::Dump;
using ZorvikTest::ReadText;
using ZorvikTest::Utf16;
using ZorvikTest::Utf8;
using ZorvikTest::WriteText;

using ZorvikTest::AddChild;
using ZorvikTest::MemoryOutput;
using ZorvikTest::ReadFixture;

// Opened in binary so that CR LF pairs reach the comparison unchanged. A file that cannot be
// opened gives an empty string, just like an empty file, so compare the result with text known not
// to be empty.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts direct entries only, directories included and hidden names too, so a temporary file left
// beside a document raises the count by one.
size_t EntriesIn(const std::string& directory) {
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    (void)entry;
    ++entries;
  }
  return entries;
}

// Reads back what was written; the read must report nothing.
std::string RoundTrip(SXMLDocument& document) {
  std::string text = WriteText(document);
  SXMLDocument back;
  SSystem::SParserErrorLogger log;
  // These are EXPECT checks because ASSERT macros need a function that returns void. After a
  // failure the dump is still returned, and the caller's comparison then shows how the tree
  // differs.
  EXPECT_EQ(ReadText(back, text, &log), 0) << text;
  // Warnings count as much as errors: text the reader had to repair fails here even if the
  // repaired tree happens to match.
  EXPECT_EQ(log.m_arrayErrors.GetLength() + log.m_arrayWarnings.GetLength(), 0u) << text;
  return Dump(back);
}

TEST(XMLWriter, WritesTheProfileExampleByteForByte) {
  SXMLDocument root;
  SXMLDocument* profile = AddChild(root, SXMLDocument::nodeElement, u"profile");
  SXMLDocument* server = AddChild(*profile, SXMLDocument::nodeElement, u"server");
  server->SetAttrInteger(u"port", 186);
  server->SetAttrString(u"name", u"x y");
  AddChild(*profile, SXMLDocument::nodeText, u"", u"a\nb");
  std::string golden = ReadFixture("profile_example.xml");
  // An empty fixture stops the test here, which tells a fixture problem apart from a wrong byte in
  // the output.
  ASSERT_FALSE(golden.empty());
  // The fixture pins the bytes themselves. A round trip alone would still pass if the writer and
  // the reader changed their form together.
  EXPECT_EQ(WriteText(root), golden);
  EXPECT_EQ(RoundTrip(root), Dump(root));
}

// Each case puts its strings in both places a string can go, because the rules differ. A line feed
// in an attribute is only escaped as &#10;, while in text it is escaped and also moves the content
// onto indented lines of its own.
TEST(XMLWriter, ElementFormsAndEscapes) {
  struct Case {
    const char* name;
    const char16_t* text;    // the single text child of element a
    const char16_t* value;   // attribute v of a
    const char* expected;    // the document after the declaration
  };
  // For the units space, a, space, space, b, tab the result is &#32;a&#32; b&#9;: the space at the
  // edge and the first of the doubled pair become references, the second of the pair stays plain.
  // A surrogate without its partner becomes its decimal value (0xD800 is 55296), while a whole
  // pair is written as the four UTF-8 bytes of its character.
  const Case cases[] = {
      {"inline text", u"x y", u"1", "<a v=\"1\">x y</a>\r\n"},
      {"markup", u"<&>\"'", u"<&>\"'", "<a v=\"&lt;&amp;&gt;&quot;'\">&lt;&amp;&gt;&quot;'</a>\r\n"},
      {"white space at the ends and doubled",
       u" a  b\t", u" a  b\t", "<a v=\"&#32;a&#32; b&#9;\">&#32;a&#32; b&#9;</a>\r\n"},
      {"line break", u"one\ntwo", u"one\ntwo",
       "<a v=\"one&#10;two\">\r\n\tone&#10;\r\n\ttwo\r\n</a>\r\n"},
      {"no-break space, mark, CR", u"\u00a0\ufeffx\r", u"\u00a0",
       "<a v=\"&#160;\">&#160;&#65279;x&#13;</a>\r\n"},
      {"lone surrogates and a pair", u"\xd800 \U0001F600 \xdc00", u"\xdbff",
       "<a v=\"&#56319;\">&#55296; \xF0\x9F\x98\x80 &#56320;</a>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SXMLDocument root;
    SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
    a->SetAttrString(u"v", c.value);
    AddChild(*a, SXMLDocument::nodeText, u"", c.text);
    std::string written = WriteText(root);
    EXPECT_EQ(written, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + std::string(c.expected));
    EXPECT_EQ(RoundTrip(root), Dump(root));
  }
}

TEST(XMLWriter, CDATAHoldingTheCloserComesBackWhole) {
  // The inputs cover a closer alone, in the middle, wrapped in further brackets and twice in a
  // row, and brackets that touch the section's own closer. The last one holds markup characters,
  // which have no escapes inside CDATA.
  for (const char16_t* text : {u"]]>", u"a]]>b", u"]]]]>>", u"x]]", u"]]>]]>", u"<&>"}) {
    SCOPED_TRACE(Utf8(text));
    SXMLDocument root;
    AddChild(*AddChild(root, SXMLDocument::nodeElement, u"a"), SXMLDocument::nodeCDATA, u"", text);
    EXPECT_EQ(RoundTrip(root), Dump(root)) << WriteText(root);
  }
  SXMLDocument root;
  // The closer is cut between its brackets and its angle: the first section holds a]] and the
  // second holds >b. The reader has to join these two into one node again, although two separate
  // CDATA nodes side by side must stay two, as RoundTripsHoldFromTheFirstWrite demands.
  AddChild(root, SXMLDocument::nodeCDATA, u"", u"a]]>b");
  // A double hyphen goes out as it is, although the XML standard bars it from comments. Only the
  // full closer --> makes a comment unwritable.
  AddChild(root, SXMLDocument::nodeComment, u"", u"c--d");
  EXPECT_EQ(WriteText(root),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<![CDATA[a]]]]><![CDATA[>b]]>\r\n"
            "<!--c--d-->\r\n");
}

// Trees the text form holds: written, read and written again, they give the
// same tree and the same bytes from the first write on.
TEST(XMLWriter, RoundTripsHoldFromTheFirstWrite) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert.
    void (*build)(SXMLDocument& root);
  };
  const Case cases[] = {
      {"two text nodes side by side",
       [](SXMLDocument& root) {
         SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
         AddChild(*a, SXMLDocument::nodeText, u"", u"one");
         AddChild(*a, SXMLDocument::nodeText, u"", u"two");
       }},
      {"three, one of them over two lines",
       [](SXMLDocument& root) {
         SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
         AddChild(*a, SXMLDocument::nodeText, u"", u"x\ny");
         AddChild(*a, SXMLDocument::nodeText, u"", u" z ");
         AddChild(*a, SXMLDocument::nodeText, u"", u"w");
       }},
      {"text nodes side by side at the top level",
       [](SXMLDocument& root) {
         AddChild(root, SXMLDocument::nodeText, u"", u"a");
         AddChild(root, SXMLDocument::nodeText, u"", u"b");
         AddChild(root, SXMLDocument::nodeElement, u"e");
       }},
      {"text around an element",
       [](SXMLDocument& root) {
         SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
         AddChild(*a, SXMLDocument::nodeText, u"", u"before");
         AddChild(*a, SXMLDocument::nodeElement, u"b");
         AddChild(*a, SXMLDocument::nodeText, u"", u"after");
       }},
      {"empty comment and CDATA sections",
       [](SXMLDocument& root) {
         SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
         AddChild(*a, SXMLDocument::nodeComment);
         AddChild(*a, SXMLDocument::nodeCDATA);
         AddChild(*a, SXMLDocument::nodeCDATA, u"", u"x");
       }},
      {"tags that the error recovery makes and gives back",
       [](SXMLDocument& root) {
         SXMLDocument* r = AddChild(root, SXMLDocument::nodeElement, u"r");
         // A tag made only of such marks survives the trip, but a mark that ends an ordinary name
         // does not: "a-" is among the refused tags of NodesTheTextFormCannotHoldAreRefused.
         AddChild(*r, SXMLDocument::nodeElement, u"-");
         AddChild(*AddChild(*r, SXMLDocument::nodeElement, u"+-"), SXMLDocument::nodeText, u"", u"t");
         AddChild(*r, SXMLDocument::nodeElement, u"%")->SetAttrString(u"v", u"1");
         AddChild(*AddChild(*r, SXMLDocument::nodeElement, u"="), SXMLDocument::nodeElement, u"c");
       }},
      {"class names as tags, as the script kernel's saved state holds them",
       [](SXMLDocument& root) {
         SXMLDocument* k = AddChild(root, SXMLDocument::nodeElement, u"QuillasteenGL::QGLKernel");
         AddChild(*k, SXMLDocument::nodeElement, u"threads")->SetAttrInteger(u"next_thread_id", 2);
         AddChild(*k, SXMLDocument::nodeElement, u"a::b:c-d");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SXMLDocument root;
    c.build(root);
    MemoryOutput first;
    ASSERT_EQ(root.WriteDocument(&first), 0);
    SXMLDocument back;
    // Only the tree counts here: no logger is passed and the return value is not looked at, unlike
    // in RoundTrip, which demands a silent read.
    ReadText(back, first.bytes, nullptr);
    EXPECT_EQ(Dump(back), Dump(root)) << first.bytes;
    // The second write must give the same bytes, so a file that is loaded and saved again and
    // again does not drift, for example by gaining escapes or split instructions.
    EXPECT_EQ(WriteText(back), first.bytes);
  }
}

// Adjacent text nodes are kept apart by an instruction the reader skips;
// an empty text node has no form and is left out.
TEST(XMLWriter, TextNodesKeepTheirBoundaries) {
  SXMLDocument root;
  SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
  AddChild(*a, SXMLDocument::nodeText, u"", u"one");
  // The empty node between the two others must not add a second split instruction: one is written
  // for the pair it separates.
  AddChild(*a, SXMLDocument::nodeText);
  AddChild(*a, SXMLDocument::nodeText, u"", u"two");
  // An element whose only child is an empty text node is written as if it had no children. The
  // tree read back would lack that node, so this test compares bytes and not dumps.
  AddChild(*AddChild(root, SXMLDocument::nodeElement, u"b"), SXMLDocument::nodeText);
  EXPECT_EQ(WriteText(root),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<a>\r\n\tone\r\n\t<?split?>\r\n\ttwo\r\n</a>\r\n"
            "<b/>\r\n");
}

// What the text form cannot hold is refused, never written as something
// that reads back otherwise; a file in place stays as it was.
TEST(XMLWriter, NodesTheTextFormCannotHoldAreRefused) {
  struct Case {
    const char* name;
    int kind;
    const char16_t* tag;
    const char16_t* attribute;  // a name, on an element
    SString text;
  };
  // Many of these sit right beside a form that is allowed: "%" alone is a valid tag but "<%" is
  // not, and a separator may stand inside a name, as in x-y, but not at its end. When the rules
  // for names change, this table and the tables of accepted tags must move together.
  const Case cases[] = {
      {"empty tag", SXMLDocument::nodeElement, u"", nullptr, {}},
      {"tag of a special mark and more", SXMLDocument::nodeElement, u"<%", nullptr, {}},
      {"tag that swallows its end", SXMLDocument::nodeElement, u"^/", nullptr, {}},
      {"tag that opens an instruction", SXMLDocument::nodeElement, u"?x", nullptr, {}},
      {"tag that opens a declaration", SXMLDocument::nodeElement, u"!x", nullptr, {}},
      {"tag that reads as an end tag", SXMLDocument::nodeElement, u"/x", nullptr, {}},
      {"tag with a space", SXMLDocument::nodeElement, u"a b", nullptr, {}},
      {"tag led by a space", SXMLDocument::nodeElement, u" a", nullptr, {}},
      {"tag ending in a separator", SXMLDocument::nodeElement, u"a-", nullptr, {}},
      {"tag with a lone surrogate", SXMLDocument::nodeElement, u"a\xd800", nullptr, {}},
      {"attribute name of marks", SXMLDocument::nodeElement, u"a", u"-", {}},
      {"attribute name with a space", SXMLDocument::nodeElement, u"a", u"x y", {}},
      {"attribute name led by ?", SXMLDocument::nodeElement, u"a", u"?x", {}},
      {"comment holding its closer", SXMLDocument::nodeComment, u"", nullptr, u"a-->b"},
      {"comment with a lone surrogate", SXMLDocument::nodeComment, u"", nullptr, u"\xdc00"},
      {"CDATA with a lone surrogate", SXMLDocument::nodeCDATA, u"", nullptr, u"x\xd800"},
  };
  ZorvikTest::TempDirectory directory;
  const std::string path = directory / "doc.xml";
  SXMLDocument old;
  AddChild(old, SXMLDocument::nodeElement, u"old");
  ASSERT_EQ(old.WriteFile(Utf16(path)), 0);
  // The old bytes are taken once, before the loop, and the cases share the path, so damage done by
  // one case also shows in those after it.
  const std::string before = FileBytes(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SXMLDocument root;
    SXMLDocument* r = AddChild(root, SXMLDocument::nodeElement, u"r");
    // A valid sibling comes first, so the writer has met something it can write before it reaches
    // the node it must refuse.
    AddChild(*r, SXMLDocument::nodeElement, u"fine");
    SXMLDocument* node = AddChild(*r, c.kind, c.tag, c.text);
    if (c.attribute != nullptr) {
      node->SetAttrString(c.attribute, u"v");
    }
    MemoryOutput out;
    // Only the result is checked for a stream. The promise that nothing changes is made for files,
    // and the checks below hold WriteFile to it.
    EXPECT_EQ(root.WriteDocument(&out), 1) << out.bytes;
    EXPECT_EQ(root.WriteFile(Utf16(path)), 1);
    EXPECT_EQ(FileBytes(path), before);
    // The one entry is doc.xml itself; a second would be a leftover of the refused write.
    EXPECT_EQ(EntriesIn(directory.Path()), 1u);
  }
}

TEST(XMLWriter, LongAttributeListsWrapBeforeColumn80) {
  SXMLDocument root;
  SXMLDocument* a = AddChild(*AddChild(root, SXMLDocument::nodeElement, u"outer"),
                             SXMLDocument::nodeElement, u"element");
  // With alpha the line takes 48 characters, counting the tab as one, and beta needs 38 more,
  // which would pass column 80, so beta moves to a new line. The value of gamma is longer than a
  // line by itself: it gets its own line and is not broken up.
  a->SetAttrString(u"alpha", SString(u"x") * 30);
  a->SetAttrString(u"beta", SString(u"y") * 30);
  a->SetAttrString(u"gamma", SString(u"z") * 90);
  // Set last but expected before gamma: the attributes come out in the order of their names, not
  // in the order of the calls, and delta still fits behind beta.
  a->SetAttrString(u"delta", u"1");
  std::string text = WriteText(root);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<outer>\r\n"
            "\t<element alpha=\"" + std::string(30, 'x') + "\"\r\n"
            "\t   beta=\"" + std::string(30, 'y') + "\" delta=\"1\"\r\n"
            "\t   gamma=\"" + std::string(90, 'z') + "\"/>\r\n"
            "</outer>\r\n");
  EXPECT_EQ(RoundTrip(root), Dump(root));
}

TEST(XMLWriter, ShortWritesAreReportedAsFailure) {
  SXMLDocument root;
  SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
  // This many items make a document of about 389,000 bytes, enough for the output to be handed on
  // in more than one block.
  for (int i = 0; i < 20000; ++i) {
    AddChild(*a, SXMLDocument::nodeElement, u"item")->SetAttrInteger(u"n", i);
  }
  ZorvikTest::MemoryOutput whole;
  ASSERT_EQ(root.WriteDocument(&whole), 0);
  EXPECT_GT(whole.writes, 1u);  // handed on in blocks, not held whole
  // WriteNode leaves out the XML declaration, so its output is shorter than the document's and its
  // capacities are worked out from its own size.
  ZorvikTest::MemoryOutput node;
  ASSERT_EQ(a->WriteNode(&node, 0), 0);
  // The parts fail at different points: nothing fits, the space ends early, it ends halfway, or a
  // single byte is missing. The last holds because the size is below a million, so cutting off the
  // fraction of size times 0.999999 gives size minus one.
  for (double part : {0.0, 0.001, 0.5, 0.999999}) {
    size_t capacity = static_cast<size_t>(static_cast<double>(whole.bytes.size()) * part);
    ZorvikTest::MemoryOutput full(capacity);
    EXPECT_EQ(root.WriteDocument(&full), 1) << capacity;
    ZorvikTest::MemoryOutput fullNode(static_cast<size_t>(static_cast<double>(node.bytes.size()) * part));
    EXPECT_EQ(a->WriteNode(&fullNode, 0), 1) << capacity;
  }
  // The counterpart of the one-byte shortage: a stream with exactly enough room must succeed,
  // which catches a check that is off by one.
  ZorvikTest::MemoryOutput exact(whole.bytes.size());
  EXPECT_EQ(root.WriteDocument(&exact), 0);
  EXPECT_EQ(exact.bytes, whole.bytes);
  EXPECT_EQ(root.WriteDocument(nullptr), 1);
}

TEST(XMLWriter, WriteNodeWritesAFragmentInTheGivenCharset) {
  SXMLDocument node;
  node.m_nKind = SXMLDocument::nodeElement;
  node.m_strTag = u"a";
  node.SetContentText(u"日本");
  ZorvikTest::MemoryOutput sjis;
  // The level sets the indentation: 1 puts one tab before the element, and -1 below puts none.
  ASSERT_EQ(node.WriteNode(&sjis, 1, SString::CHARSET_SHIFT_JIS), 0);
  // The second character is the bytes 0x96 0x7B in Shift JIS, and 0x7B is also the ASCII brace,
  // hence the brace in the literal. The trail byte of a character may look like ASCII and must go
  // out untouched.
  EXPECT_EQ(sjis.bytes, "\t<a>\x93\xFA\x96{</a>\r\n");
  ZorvikTest::MemoryOutput utf8;
  ASSERT_EQ(node.WriteNode(&utf8, -1), 0);
  EXPECT_EQ(utf8.bytes, "<a>\xE6\x97\xA5\xE6\x9C\xAC</a>\r\n");
}

// Random trees of everything the text form can carry: text nodes side by
// side, empty comments and CDATA sections; no empty text node (it has no
// form), no "-->" in comments (a comment cannot hold it), and in CDATA and
// comments only characters that UTF-8 can carry.
class TreeMaker {
 public:
  // The tree depends on the seed alone, so a seed named in a failure's trace builds the same tree
  // again in the same build.
  explicit TreeMaker(uint32_t seed) : m_random(seed) {}

  // A document: one element, with comments before and after it at times.
  void FillDocument(SXMLDocument& root) {
    if (Pick(3) == 0) {
      AddChild(root, SXMLDocument::nodeComment, u"", u" before ");
    }
    Fill(*AddChild(root, SXMLDocument::nodeElement, u"doc"), 0);
    if (Pick(3) == 0) {
      AddChild(root, SXMLDocument::nodeComment, u"", u"after");
    }
  }

  void Fill(SXMLDocument& node, int depth) {
    // From depth 4 on Pick(1) can only give 0, which ends the recursion. Above that a node gets 0
    // to 4 children, so a document nests at most five elements deep, counting doc.
    int children = Pick(depth >= 4 ? 1 : 5);
    for (int i = 0; i < children; ++i) {
      // Relies on the four kinds being numbered 1 to 4. Whatever is neither element nor text is
      // filled in by the default branch.
      int kind = 1 + Pick(4);
      SXMLDocument* child = AddChild(node, kind);
      switch (kind) {
        case SXMLDocument::nodeElement:
          child->m_strTag = Name();
          for (int n = Pick(4); n-- > 0;) {
            child->SetAttrString(Name(), Text(true));
          }
          Fill(*child, depth + 1);
          break;
        case SXMLDocument::nodeText:
          child->m_strText = Text(true);
          break;
        default:
          // One in six stays empty, since an empty comment or CDATA section has a written form,
          // unlike an empty text node.
          if (Pick(6) == 0) {
            break;
          }
          // The finished text is searched, not the single pieces, because a closer can also form
          // where pieces meet, such as "-" followed by "-->". CDATA needs no redraw: the writer
          // splits its closer.
          do {
            child->m_strText = Text(false);
          } while (kind == SXMLDocument::nodeComment && child->m_strText.Find(u"-->") >= 0);
          break;
      }
    }
  }

 private:
  // Gives 0 to n - 1; n must be above zero, or the remainder divides by zero.
  int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

  SString Name() {
    static const char16_t* const names[] = {u"a", u"b", u"item", u"x-y", u"ns:tag", u"日本",
                                            u"_u", u"a1", u"v2-w:z"};
    // The 9 is the length of the table and must follow it when names are added or removed. New
    // names must be ones the writer accepts and pugixml can parse.
    return names[Pick(9)];
  }

  // With anyUnit the text may also hold half a surrogate pair or a zero unit. Text nodes and
  // attribute values can carry these as character references; comments and CDATA sections have no
  // references, so Fill passes false for them.
  SString Text(bool anyUnit) {
    static const char16_t* const pieces[] = {
        u"a", u"bc", u" ", u"  ", u"\t", u"\r", u"\n", u"\r\n", u"<", u">", u"&", u"\"",
        u"'", u";", u"&amp;", u"&#32;", u"]]>", u"]]", u"-->", u"-", u"é", u"日本", u"\U0001F600",
        u"\u00a0", u"\ufeff", u"#", u"x", u"\x01", u"?>", u"<!--", u"<![CDATA["};
    SString text;
    do {
      for (int n = 1 + Pick(6); n-- > 0;) {
        text += pieces[Pick(sizeof pieces / sizeof pieces[0])];
      }
      if (anyUnit && Pick(8) == 0) {
        // The first range holds the high halves, D800 to DBFF, the second the low halves, DC00 to
        // DFFF. The half comes after the last piece, and pieces hold only whole pairs, so it never
        // finds a partner.
        text += static_cast<char16_t>(Pick(2) == 0 ? 0xD800 + Pick(0x400) : 0xDC00 + Pick(0x400));
      }
      if (anyUnit && Pick(16) == 0) {
        text += char16_t{0};
      }
    } while (text.IsEmpty());
    return text;
  }

  std::mt19937 m_random;
};

// The attribute values and element structure that pugixml sees, in the
// form of the engine's dump restricted to elements and attributes.
void DumpElements(const pugi::xml_node& node, std::string& out, int depth) {
  for (pugi::xml_node child : node.children()) {
    // Text, comments and the declaration are passed over, because only elements and attributes are
    // printed on both sides.
    if (child.type() != pugi::node_element) {
      continue;
    }
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += std::string("<") + child.name() + ">";
    std::vector<std::pair<std::string, std::string>> attributes;
    // Attributes are taken in the order of the written text, so the comparison also checks that
    // the writer keeps the engine's order.
    for (pugi::xml_attribute attribute : child.attributes()) {
      attributes.emplace_back(attribute.name(), attribute.value());
    }
    for (auto& [name, value] : attributes) {
      out += " " + name + "=[" + value + "]";
    }
    out += "\n";
    DumpElements(child, out, depth + 1);
  }
}

// Must print exactly the same form as the overload above; a change to the layout of one belongs in
// the other too.
void DumpElements(const SXMLDocument& node, std::string& out, int depth) {
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += "<" + Utf8(child->m_strTag) + ">";
    for (unsigned i = 0; i < child->m_arrayAttributes.GetLength(); ++i) {
      out += " " + Utf8(child->m_arrayAttributes.GetKeyAt(i)) + "=[" +
             Utf8(child->m_arrayAttributes.GetValueAt(i)->m_strText) + "]";
    }
    out += "\n";
    DumpElements(*child, out, depth + 1);
  }
}

// pugixml cannot hold the units that UTF-8 cannot carry nor U+0000; trees
// with them are compared by the engine's own reading only.
bool PugiCanHold(const SXMLDocument& node) {
  for (unsigned i = 0; i < node.m_arrayAttributes.GetLength(); ++i) {
    for (char16_t unit : node.m_arrayAttributes.GetValueAt(i)->m_strText) {
      // The range covers both halves of a whole pair too, so a tree with a character above U+FFFF
      // in an attribute is also left to the engine's own reading.
      if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
        return false;
      }
    }
  }
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && !PugiCanHold(*child)) {
      return false;
    }
  }
  return true;
}

TEST(XMLWriter, RandomTreesComeBackEqualAndAreWellFormed) {
  int checkedByPugi = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    SXMLDocument root;
    TreeMaker(seed).FillDocument(root);
    std::string text = WriteText(root);
    ASSERT_EQ(RoundTrip(root), Dump(root)) << text;

    pugi::xml_document oracle;
    // The default flags turn raw tabs and line breaks in attribute values into spaces, so the
    // values match only if the writer sent them as references. The encoding is named so that
    // pugixml does not guess it.
    pugi::xml_parse_result parsed = oracle.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments,
        pugi::encoding_utf8);
    // Demanded of each tree, including those whose values are not compared afterwards: the text
    // must be well formed in any case.
    ASSERT_EQ(parsed.status, pugi::status_ok) << parsed.description() << " at " << parsed.offset
                                              << "\n" << text;
    if (PugiCanHold(root)) {
      std::string ours;
      std::string theirs;
      DumpElements(root, ours, 0);
      DumpElements(oracle, theirs, 0);
      EXPECT_EQ(theirs, ours) << text;
      ++checkedByPugi;
    }
  }
  // Guards the filter: if PugiCanHold came to reject nearly everything, the comparison with
  // pugixml would vanish without a failure.
  EXPECT_GT(checkedByPugi, 100);
}

TEST(XMLWriter, RandomFragmentsComeBackEqual) {
  for (uint32_t seed = 1000; seed < 1200; ++seed) {
    SCOPED_TRACE(seed);
    SXMLDocument root;
    // Filled straight into the root, so the top level may hold several elements, bare text or
    // nothing at all. That is no longer a document with a single root element, which is why only
    // the engine's reader judges it.
    TreeMaker(seed).Fill(root, 1);
    ASSERT_EQ(RoundTrip(root), Dump(root)) << WriteText(root);
  }
}

TEST(XMLFiles, WrittenFilesReadBackAndMissingOnesChangeNothing) {
  ZorvikTest::TempDirectory directory;
  SXMLDocument root;
  SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
  a->SetAttrString(u"v", u"日本 \"x\"");
  AddChild(*a, SXMLDocument::nodeText, u"", u" two\nlines ");
  // The directories new and dir are not created by the test; WriteFile has to make them.
  SString path = Utf16(directory / "new/dir/doc.xml");
  ASSERT_EQ(root.WriteFile(path), 0);
  SXMLDocument back;
  ASSERT_EQ(back.ReadFile(path, nullptr), 0);
  EXPECT_EQ(Dump(back), Dump(root));

  EXPECT_EQ(back.ReadFile(Utf16(directory / "missing.xml"), nullptr), 1);
  // The failed read must leave the tree as the earlier read built it, neither emptied nor half
  // replaced.
  EXPECT_EQ(Dump(back), Dump(root));
  SString asDirectory = Utf16(directory.Path());
  // A path that names a directory cannot be written as a file and must give a failure.
  EXPECT_EQ(root.WriteFile(asDirectory), 1);
}

// A device that takes no byte: the file is opened and cut to nothing, and
// every write falls short, which must not pass for success.
TEST(XMLFiles, AFullDiskIsReportedAsFailure) {
  // Opened once by hand first, so that the failure expected of WriteFile below can be put down to
  // the writes and not to the opening.
  SSystem::SFileInterface* device = SSystem::SFileInterface::OpenDefaultFile(
      u"/dev/full", SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory);
  ASSERT_NE(device, nullptr) << "the device opens: only the writes fail";
  delete device;
  SXMLDocument root;
  AddChild(root, SXMLDocument::nodeElement, u"a");
  EXPECT_EQ(root.WriteFile(u"/dev/full"), 1);
  struct stat info;
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "a device is written as it is, never replaced";
}

// A disk that fills after N bytes (the process's file size limit): whatever
// N, WriteFile reports failure and the previous document stays byte for
// byte, with nothing left beside it.
TEST(XMLFiles, AWriteCutShortAfterAnyNumberOfBytesKeepsTheOldFile) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory / "doc.xml";
  SXMLDocument old;
  AddChild(old, SXMLDocument::nodeElement, u"old")->SetAttrString(u"v", u"1");
  ASSERT_EQ(old.WriteFile(Utf16(path)), 0);
  const std::string before = FileBytes(path);

  SXMLDocument root;
  SXMLDocument* list = AddChild(root, SXMLDocument::nodeElement, u"list");
  for (int i = 0; i < 40; ++i) {
    AddChild(*list, SXMLDocument::nodeElement, u"item")->SetAttrInteger(u"n", i);
  }
  const size_t size = WriteText(root).size();
  ASSERT_GT(size, 600u);

  // The child gets a copy of the stdio buffers; emptying them first leaves no pending output that
  // could be printed twice.
  fflush(nullptr);
  // The size limit holds for a whole process, so it is set in a child, where it cannot cut short
  // the files of the test run itself.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which is what WriteFile has to handle.
    signal(SIGXFSZ, SIG_IGN);
    int failures = 0;
    // Stops at size - 1, so the document is too long by at least one byte in each round.
    for (size_t limit = 0; limit < size; ++limit) {
      rlimit fileSize;
      getrlimit(RLIMIT_FSIZE, &fileSize);
      // Only the soft limit changes. The hard one stays, and that lets each round raise the soft
      // limit again by one byte.
      fileSize.rlim_cur = limit;
      setrlimit(RLIMIT_FSIZE, &fileSize);
      const int result = root.WriteFile(Utf16(path));
      if (result != 1 || FileBytes(path) != before || EntriesIn(directory.Path()) != 1) {
        fprintf(stderr, "cut after %zu bytes: result %d\n", limit, result);
        ++failures;
      }
    }
    // Leaves without running destructors, so the child does not take away the temporary directory
    // that the parent still needs, and does not go on into the other tests.
    _exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so this comes before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileBytes(path), before);
  // Without the limit the same write replaces it.
  ASSERT_EQ(root.WriteFile(Utf16(path)), 0);
  EXPECT_EQ(FileBytes(path), WriteText(root));
  EXPECT_EQ(EntriesIn(directory.Path()), 1u);
}

// The file layer fails the 1st, 2nd, 3rd ... write: each time WriteFile
// reports failure and the old document stays, with nothing beside it; a new
// path is left without a file.
TEST(XMLFiles, EveryFailedWriteKeepsTheOldFile) {
  ZorvikTest::TempDirectory directory;
  SXMLDocument root;
  SXMLDocument* list = AddChild(root, SXMLDocument::nodeElement, u"list");
  for (int i = 0; i < 4000; ++i) {
    AddChild(*list, SXMLDocument::nodeElement, u"item")->SetAttrInteger(u"n", i);
  }
  // First over an old file, then on a new path beside it.
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing" : "new");
    const std::string path = directory / (replacing ? "old.xml" : "new.xml");
    // Stays empty for the new path, where there is no earlier text to keep.
    std::vector<uint8_t> before;
    if (replacing) {
      std::ofstream(path) << "<old/>";
      before = ZorvikTest::FileBytes(path);
    }
    const unsigned failures = ZorvikTest::ForEachFailedWrite(
        [&] { return root.WriteFile(Utf16(path)); },
        [&, keeps = ZorvikTest::KeepsOldFile(path, before)](bool failed) {
          keeps(failed);
          // The second round still finds old.xml from the first. So a failed write to new.xml must
          // leave one entry and the successful one two, while replacing old.xml leaves one either
          // way.
          EXPECT_EQ(EntriesIn(directory.Path()), !replacing && !failed ? 2u : 1u) << "nothing left beside it";
        });
    EXPECT_GT(failures, 2u) << "the document takes several writes";
    // Holds because the run ends with a write that is not made to fail: the new text is then in
    // place.
    EXPECT_EQ(FileBytes(path), WriteText(root));
  }
}

// The replacement keeps what belongs to the path: the permissions of the
// file it replaces, and a symbolic link, whose target gets the new text.
TEST(XMLFiles, AReplacedFileKeepsItsPermissionsAndLinks) {
  ZorvikTest::TempDirectory directory;
  SXMLDocument root;
  AddChild(root, SXMLDocument::nodeElement, u"a");
  const std::string path = directory / "private.xml";
  std::ofstream(path) << "old";
  // The test needs a mode that a newly created file would not normally get, so that a replacement
  // with default permissions shows up.
  chmod(path.c_str(), 0640);
  ASSERT_EQ(root.WriteFile(Utf16(path)), 0);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(FileBytes(path), WriteText(root));

  const std::string target = directory / "target.xml";
  const std::string link = directory / "link.xml";
  std::ofstream(target) << "old";
  // The link's target is relative and is resolved from the directory of the link, not from the one
  // the test runs in.
  ASSERT_EQ(symlink("target.xml", link.c_str()), 0);
  ASSERT_EQ(root.WriteFile(Utf16(link)), 0);
  // lstat looks at the link itself; stat would follow it and report the target, hiding a link that
  // was replaced by a plain file.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(FileBytes(target), WriteText(root));
  // The three are private.xml, target.xml and link.xml, so neither replacement left a file behind.
  EXPECT_EQ(EntriesIn(directory.Path()), 3u);
}

}  // namespace
