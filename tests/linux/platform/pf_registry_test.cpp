// The registry store: the document form it accepts and rejects, and keys,
// values and roots read from real files.
#include "linux/platform/pf_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_directory.h"

namespace {

using ZorvikTest::TempDirectory;

bool Accepts(const std::string& text) { return ZPlatform::IsRegistryDocument(text.data(), text.size()); }

TEST(PlatformRegistryTest, DocumentForm) {
  struct DocumentCase {
    const char* what;
    std::string text;
    bool accepted;
  };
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
      {"nothing", "", false},
      {"other root", "<settings/>", false},
      {"unclosed root", "<registry>", false},
      {"unknown element", "<registry><item name=\"x\"/></registry>", false},
      {"key without name", "<registry><key/></registry>", false},
      {"text between keys", "<registry>stray<key name=\"x\"/></registry>", false},
      {"element in a value", "<registry><value name=\"v\"><b/></value></registry>", false},
      {"mismatched end", "<registry><key name=\"x\"></value></registry>", false},
      {"unknown entity", "<registry><value name=\"v\">&nbsp;</value></registry>", false},
      {"character zero", "<registry><value name=\"v\">&#0;</value></registry>", false},
      {"surrogate", "<registry><value name=\"v\">&#xD800;</value></registry>", false},
      {"beyond Unicode", "<registry><value name=\"v\">&#x110000;</value></registry>", false},
      {"unquoted attribute", "<registry><key name=x/></registry>", false},
      {"attributes run together", "<registry><key name=\"x\"type=\"y\"/></registry>", false},
      {"unterminated comment", "<registry><!-- </registry>", false},
      {"second root", "<registry/><registry/>", false},
      {"trailing text", "<registry/>x", false},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Accepts(c.text), c.accepted);
  }
}

TEST(PlatformRegistryTest, NestingIsBounded) {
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
  EXPECT_TRUE(Accepts(nested(ZPlatform::MAX_REGISTRY_DEPTH - 1)));
  EXPECT_FALSE(Accepts(nested(ZPlatform::MAX_REGISTRY_DEPTH)));
  EXPECT_FALSE(Accepts(nested(100000)));  // refused, not a stack overflow
}

class RegistryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((m_directory / "Kelto soft").c_str(), 0777), 0);
    std::ofstream(m_directory / "Kelto soft/registry.xml")
        << "<registry>\n"
           "  <key name=\"Software\">\n"
           "    <key name=\"Kelto soft\">\n"
           "      <value name=\"Path\">/opt/kelto</value>\n"
           "      <value name=\"\">default</value>\n"
           "      <key name=\"Sub1\"/><key name=\"Sub2\"/>\n"
           "    </key>\n"
           "  </key>\n"
           "</registry>\n";
    std::ofstream(m_directory / "machine.xml")
        << "<registry><key name=\"SOFTWARE\"><key name=\"Classes\"><key name=\".qvd\">"
           "<value name=\"Content Type\">video/x-qvd</value></key></key></key></registry>";
    ZPlatform::SetMachineRegistryPath((m_directory / "machine.xml").c_str());
  }
  void TearDown() override { ZPlatform::SetMachineRegistryPath(nullptr); }

  TempDirectory m_directory;
  ZorvikTest::ScopedEnv m_config{"XDG_CONFIG_HOME", m_directory.Path().c_str()};
};

TEST_F(RegistryFilesTest, KeysValuesAndRoots) {
  ZPlatform::RegistryKey* key =
      ZPlatform::OpenRegistryKey(&ZPlatform::g_registryCurrentUser, "software\\KELTO SOFT");
  ASSERT_NE(key, nullptr);
  std::string text;
  EXPECT_TRUE(ZPlatform::QueryRegistryValue(key, "path", text));
  EXPECT_EQ(text, "/opt/kelto");
  EXPECT_TRUE(ZPlatform::QueryRegistryValue(key, "", text));
  EXPECT_EQ(text, "default");
  EXPECT_FALSE(ZPlatform::QueryRegistryValue(key, "missing", text));
  std::string name;
  EXPECT_TRUE(ZPlatform::EnumRegistryKey(key, 1, name));
  EXPECT_EQ(name, "Sub2");
  EXPECT_FALSE(ZPlatform::EnumRegistryKey(key, 2, name));
  EXPECT_TRUE(ZPlatform::EnumRegistryValue(key, 0, name));
  EXPECT_EQ(name, "Path");

  // A key opened under an open key shares its snapshot, even after the
  // parent closes.
  ZPlatform::RegistryKey* child = ZPlatform::OpenRegistryKey(key, "Sub1");
  ZPlatform::CloseRegistryKey(key);
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(ZPlatform::EnumRegistryKey(child, 0, name));
  ZPlatform::CloseRegistryKey(child);

  ZPlatform::RegistryKey* classes = ZPlatform::OpenRegistryKey(&ZPlatform::g_registryClassesRoot, ".qvd");
  ASSERT_NE(classes, nullptr);
  EXPECT_TRUE(ZPlatform::QueryRegistryValue(classes, "Content Type", text));
  EXPECT_EQ(text, "video/x-qvd");
  ZPlatform::CloseRegistryKey(classes);

  EXPECT_EQ(ZPlatform::OpenRegistryKey(&ZPlatform::g_registryLocalMachine, "Software\\Missing"), nullptr);
  EXPECT_EQ(ZPlatform::OpenRegistryKey(nullptr, "x"), nullptr);
}

TEST_F(RegistryFilesTest, MissingBrokenAndOversizedFilesOpenNothing) {
  ZPlatform::SetMachineRegistryPath((m_directory / "none.xml").c_str());
  EXPECT_EQ(ZPlatform::OpenRegistryKey(&ZPlatform::g_registryLocalMachine, ""), nullptr);

  std::ofstream(m_directory / "broken.xml") << "<registry><key name=\"a\">";
  ZPlatform::SetMachineRegistryPath((m_directory / "broken.xml").c_str());
  EXPECT_EQ(ZPlatform::OpenRegistryKey(&ZPlatform::g_registryLocalMachine, ""), nullptr);

  {
    std::ofstream big(m_directory / "big.xml");
    big << "<registry>";
    const std::string comment = "<!--" + std::string(1 << 20, 'x') + "-->";
    for (size_t size = 0; size <= ZPlatform::MAX_REGISTRY_FILE; size += comment.size()) {
      big << comment;
    }
    big << "</registry>";
  }
  ZPlatform::SetMachineRegistryPath((m_directory / "big.xml").c_str());
  EXPECT_EQ(ZPlatform::OpenRegistryKey(&ZPlatform::g_registryLocalMachine, ""), nullptr);
}

}  // namespace
