// The registry store: the document form it accepts and rejects, and keys,
// values and roots read from real files.
#include "common/system/s_registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_registry.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"

namespace {

using SSystem::RegistryStoreKey;
using ZorvikTest::TempDirectory;

bool Accepts(const std::string& text) { return SSystem::IsRegistryDocument(text.data(), text.size()); }

// The value's text in UTF-8, or "<none>".
std::string Value(const RegistryStoreKey* key, const char16_t* name) {
  // The text is copied into the returned string, so a result stays usable after the key is closed.
  const SSystem::SString* text = SSystem::FindRegistryValue(key, name);
  return text != nullptr ? text->GetMultiByte() : "<none>";
}

std::string KeyName(const RegistryStoreKey* key, unsigned index) {
  const SSystem::SString* name = SSystem::GetRegistryKeyName(key, index);
  return name != nullptr ? name->GetMultiByte() : "<none>";
}

TEST(RegistryStoreTest, DocumentForm) {
  struct DocumentCase {
    const char* what;
    std::string text;
    bool accepted;
  };
  // The accepted forms come first, then the refused ones. A complete root is not enough:
  // "<registry/><!--" is refused for what follows it. Likewise "unclosed key" has one end tag for
  // two open keys, so both the outer key and the root stay open.
  const DocumentCase cases[] = {
      {"empty root", "<registry/>", true},
      {"declaration and comments",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- keys -->\n<registry>\n</registry>\n<!-- end -->",
       true},
      {"keys and values",
       "<registry><key name='A'><value name=\"v\">text</value><key name=\"B\"/></key></registry>", true},
      {"entities and CDATA",
       "<registry><key name=\"&lt;&amp;&#x41;&#66;\"><value name=\"v\">a&gt;<![CDATA[<raw>]]></value></key></registry>",
       true},
      // The XML reader knows "&nbsp;" (U+00A0), keeps a reference beyond
      // Unicode as written and needs no space between attributes.
      {"nbsp entity", "<registry><value name=\"v\">&nbsp;</value></registry>", true},
      {"beyond Unicode", "<registry><value name=\"v\">&#x110000;</value></registry>", true},
      {"attributes run together", "<registry><key name=\"x\"type=\"y\"/></registry>", true},
      {"nothing", "", false},
      {"other root", "<settings/>", false},
      {"unclosed root", "<registry>", false},
      {"unclosed key", "<registry><key name=\"a\"><key name=\"b\"></key>", false},
      {"cut in an end tag", "<registry></registry", false},
      {"cut in a comment after the root", "<registry/><!--", false},
      {"cut in a declaration", "<registry/><!DOCTYPE registry [", false},
      {"unclosed root ending in a comment", "<registry><!-- end -->", false},
      {"unknown element", "<registry><item name=\"x\"/></registry>", false},
      {"key without name", "<registry><key/></registry>", false},
      {"text between keys", "<registry>stray<key name=\"x\"/></registry>", false},
      {"element in a value", "<registry><value name=\"v\"><b/></value></registry>", false},
      {"mismatched end", "<registry><key name=\"x\"></value></registry>", false},
      {"character zero", "<registry><value name=\"v\">&#0;</value></registry>", false},
      {"raw zero byte", std::string("<registry><value name=\"v\">a\0b</value></registry>", 47), false},
      {"surrogate", "<registry><value name=\"v\">&#xD800;</value></registry>", false},
      {"surrogate in a name", "<registry><key name=\"&#xDC00;\"/></registry>", false},
      {"unquoted attribute", "<registry><key name=x/></registry>", false},
      {"unterminated comment", "<registry><!-- </registry>", false},
      {"second root", "<registry/><registry/>", false},
      {"trailing text", "<registry/>x", false},
  };
  for (const DocumentCase& c : cases) {
    // The cases share one expectation line, so a failure needs this label to tell which document
    // it was about.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Accepts(c.text), c.accepted);
  }
}

TEST(RegistryStoreTest, NestingIsBounded) {
  // Opens and closes the same number of keys, so the texts stay well formed and differ in depth
  // alone. A depth of 2 gives two start tags, two end tags and the root around them.
  auto nested = [](unsigned depth) {
    std::string text = "<registry>";
    for (unsigned i = 0; i < depth; ++i) {
      text += "<key name=\"k\">";
    }
    for (unsigned i = 0; i < depth; ++i) {
      text += "</key>";
    }
    return text + "</registry>";
  };
  // The deepest chain accepted has one key fewer than the constant. These two lines pin the
  // boundary from both sides, so a change to how levels are counted shows up here.
  EXPECT_TRUE(Accepts(nested(SSystem::kMaxRegistryKeyDepth - 1)));
  EXPECT_FALSE(Accepts(nested(SSystem::kMaxRegistryKeyDepth)));
  EXPECT_FALSE(Accepts(nested(100000)));  // refused, not a stack overflow
}

// Gives the tests two stores: a user file below the configuration directory and a machine file at
// a path set by hand. A test may rewrite the user file or point the machine path elsewhere before
// opening a key.
class RegistryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user file is looked for in this subfolder, and an output stream does not create folders,
    // so it has to exist before the first write.
    ASSERT_EQ(mkdir((m_directory / "Kelto soft").c_str(), 0777), 0);
    WriteUserFile(
        "<registry>\n"
        "  <key name=\"Software\">\n"
        "    <key name=\"Kelto soft\">\n"
        "      <value name=\"Path\">/opt/kelto</value>\n"
        "      <value name=\"\">default</value>\n"
        "      <key name=\"Sub1\"/><key name=\"Sub2\"/>\n"
        "    </key>\n"
        "  </key>\n"
        "</registry>\n");
    // The nesting SOFTWARE, Classes, ".qvd" lets one file serve two roots: the classes root starts
    // two levels below the machine root.
    std::ofstream(m_directory / "machine.xml")
        << "<registry><key name=\"SOFTWARE\"><key name=\"Classes\"><key name=\".qvd\">"
           "<value name=\"Content Type\">video/x-qvd</value></key></key></key></registry>";
    ZPlatform::SetMachineRegistryPath((m_directory / "machine.xml").c_str());
  }
  // The machine path is held outside the fixture, so it would outlast the test. TearDown runs
  // before the members are destroyed, so the path is replaced while the directory it names still
  // exists.
  void TearDown() override { ZPlatform::SetMachineRegistryPath(nullptr); }

  // Opening the stream truncates the file, so a second call replaces the whole document. Keys that
  // are already open must not notice this.
  void WriteUserFile(const std::string& text) {
    std::ofstream(m_directory / "Kelto soft/registry.xml") << text;
  }

  TempDirectory m_directory;
  // Declared after the directory because its initialiser needs the path, and members are
  // initialised in order of declaration.
  ZorvikTest::ScopedEnv m_config{"XDG_CONFIG_HOME", m_directory.Path().c_str()};
};

TEST_F(RegistryFilesTest, KeysValuesAndRoots) {
  // Neither part of this path is spelled as in the file, so both steps down must match without
  // case.
  RegistryStoreKey* key = SSystem::OpenRegistryKey(&SSystem::g_registryCurrentUser, u"software\\KELTO SOFT");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Value(key, u"path"), "/opt/kelto");
  EXPECT_EQ(Value(key, u""), "default");
  EXPECT_EQ(Value(key, u"missing"), "<none>");
  // A name has to match in full: "pat" is a prefix of "Path" and finds nothing.
  EXPECT_EQ(Value(key, u"pat"), "<none>");
  // Indexes count from 0 in document order, so 1 is "Sub2" and 2 is past the end.
  EXPECT_EQ(KeyName(key, 1), "Sub2");
  EXPECT_EQ(KeyName(key, 2), "<none>");
  ASSERT_NE(SSystem::GetRegistryValueName(key, 0), nullptr);
  EXPECT_STREQ(SSystem::GetRegistryValueName(key, 0)->GetMultiByte(), "Path");
  EXPECT_EQ(SSystem::GetRegistryValueName(key, 2), nullptr);

  // A key opened under an open key shares its snapshot, even after the
  // parent closes.
  RegistryStoreKey* child = SSystem::OpenRegistryKey(key, u"Sub1");
  // The parent goes first on purpose: the child is read afterwards and has to be closed by itself.
  SSystem::CloseRegistryKey(key);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(KeyName(child, 0), "<none>");
  SSystem::CloseRegistryKey(child);

  // The name is looked up below SOFTWARE\Classes of the machine file, so the path given here
  // starts at ".qvd".
  RegistryStoreKey* classes = SSystem::OpenRegistryKey(&SSystem::g_registryClassesRoot, u".qvd");
  ASSERT_NE(classes, nullptr);
  EXPECT_EQ(Value(classes, u"Content Type"), "video/x-qvd");
  SSystem::CloseRegistryKey(classes);

  // Either slash separates names, and leading, doubled and trailing ones are skipped. This path
  // therefore comes down to software, classes, .QVD.
  RegistryStoreKey* path = SSystem::OpenRegistryKey(&SSystem::g_registryLocalMachine, u"/software//classes/.QVD/");
  EXPECT_NE(path, nullptr);
  SSystem::CloseRegistryKey(path);
  EXPECT_EQ(SSystem::OpenRegistryKey(&SSystem::g_registryLocalMachine, u"Software\\Missing"), nullptr);
  EXPECT_EQ(SSystem::OpenRegistryKey(nullptr, u"x"), nullptr);
}

TEST_F(RegistryFilesTest, KeysKeepTheSnapshotOfTheirRoot) {
  RegistryStoreKey* before = SSystem::OpenRegistryKey(&SSystem::g_registryCurrentUser, u"Software\\Kelto soft");
  ASSERT_NE(before, nullptr);
  // The file is replaced while the first key is open. The new text has another Path and no
  // subkeys, so the two snapshots can be told apart by value and by structure.
  WriteUserFile("<registry><key name=\"Software\"><key name=\"Kelto soft\">"
                "<value name=\"Path\">/usr/local/kelto</value></key></key></registry>");
  RegistryStoreKey* after = SSystem::OpenRegistryKey(&SSystem::g_registryCurrentUser, u"Software\\Kelto soft");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Value(before, u"Path"), "/opt/kelto");
  EXPECT_EQ(Value(after, u"Path"), "/usr/local/kelto");
  // Sub2 is gone from the file by now, but opening it below the old key searches the old snapshot.
  // The same name below the new key finds nothing.
  RegistryStoreKey* sub = SSystem::OpenRegistryKey(before, u"Sub2");
  EXPECT_NE(sub, nullptr);
  EXPECT_EQ(SSystem::OpenRegistryKey(after, u"Sub2"), nullptr);
  SSystem::CloseRegistryKey(sub);
  SSystem::CloseRegistryKey(after);
  SSystem::CloseRegistryKey(before);
}

TEST_F(RegistryFilesTest, ValueTextsAsTheXMLReaderReadsThem) {
  WriteUserFile(
      "<registry><key name=\"K\">"
      "<value name=\"refs\">a&gt;&amp;&#x65E5;&#x1F600;&nbsp;<!-- note --><![CDATA[<raw>]]></value>"
      "<value name=\"spaces\">  one\n   two  </value>"
      "<value name=\"kept\"><![CDATA[  one\n   two  ]]>&#32;</value>"
      "<value name=\"empty\"/>"
      "</key></registry>");
  RegistryStoreKey* key = SSystem::OpenRegistryKey(&SSystem::g_registryCurrentUser, u"K");
  ASSERT_NE(key, nullptr);
  // Piece by piece: "&gt;" and "&amp;" give > and &, U+65E5 gives e6 97 a5, U+1F600 gives f0 9f 98
  // 80 and "&nbsp;" gives c2 a0. The comment adds nothing, and the CDATA text is taken literally,
  // angle brackets included.
  EXPECT_EQ(Value(key, u"refs"), "a>&\xe6\x97\xa5\xf0\x9f\x98\x80\xc2\xa0<raw>");
  // Outside CDATA each line loses its outer white space and the lines join.
  EXPECT_EQ(Value(key, u"spaces"), "onetwo");
  // CDATA keeps its line break and both trailing spaces. The reference "&#32;" adds a third, since
  // a space written as a reference is not trimmed.
  EXPECT_EQ(Value(key, u"kept"), "  one\n   two   ");
  EXPECT_EQ(Value(key, u"empty"), "");
  SSystem::CloseRegistryKey(key);
}

TEST_F(RegistryFilesTest, MissingBrokenAndOversizedFilesOpenNothing) {
  // The path changes between opens with no other call, so an open has to go by the path set last.
  ZPlatform::SetMachineRegistryPath((m_directory / "none.xml").c_str());
  EXPECT_EQ(SSystem::OpenRegistryKey(&SSystem::g_registryLocalMachine, u""), nullptr);

  ZPlatform::SetMachineRegistryPath(m_directory.Path().c_str());  // a directory
  EXPECT_EQ(SSystem::OpenRegistryKey(&SSystem::g_registryLocalMachine, u""), nullptr);

  // Key "a" and the root are never closed. The document is refused as a whole, so not even the
  // root opens.
  std::ofstream(m_directory / "broken.xml") << "<registry><key name=\"a\">";
  ZPlatform::SetMachineRegistryPath((m_directory / "broken.xml").c_str());
  EXPECT_EQ(SSystem::OpenRegistryKey(&SSystem::g_registryLocalMachine, u""), nullptr);

  {
    // The block ends the stream's life, which flushes and closes the file before it is opened as a
    // registry.
    std::ofstream big(m_directory / "big.xml");
    big << "<registry>";
    // Comments are allowed in the root, so the document is well formed and it is the size that
    // gets it refused. One comment is 1048576 + 7 = 1048583 bytes.
    const std::string comment = "<!--" + std::string(1 << 20, 'x') + "-->";
    // Runs until the comments alone exceed the limit. With a limit of 3145728, for instance, sizes
    // 0, 1048583 and 2097166 continue and 3145749 stops, after three comments.
    for (size_t size = 0; size <= SSystem::kMaxRegistryFileBytes; size += comment.size()) {
      big << comment;
    }
    big << "</registry>";
  }
  ZPlatform::SetMachineRegistryPath((m_directory / "big.xml").c_str());
  EXPECT_EQ(SSystem::OpenRegistryKey(&SSystem::g_registryLocalMachine, u""), nullptr);
  // The classes root reads the same file.
  EXPECT_EQ(SSystem::OpenRegistryKey(&SSystem::g_registryClassesRoot, u""), nullptr);
}

}  // namespace
