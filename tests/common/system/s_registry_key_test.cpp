// Registry keys over the store: opening, listing and reading text values.
#include "common/system/s_registry_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "common/system/s_string.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SObjectArray;
using SSystem::SRegistryKey;
using SSystem::SString;

// Runs SRegistryKey against a user registry file written into a temporary directory, which
// XDG_CONFIG_HOME is set to. Tests open keys below HKEY_CURRENT_USER from that file, then read
// values, list names and open further keys through the handle. The directory member must stand
// before the environment member, whose initialiser uses its path.
class SRegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((m_directory / "Kelto soft").c_str(), 0777), 0);
    const std::string longName(1024, 'n');
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test opens a key.
    std::ofstream(m_directory / "Kelto soft/registry.xml")
        << "<registry><key name=\"Software\"><key name=\"App\">"
           "<value name=\"Name\">\xe6\x97\xa5\xe6\x9c\xac</value>"
           "<value name=\"Count\" type=\"dword\">42</value>"
           "<key name=\"A\"/><key name=\"" << longName << "\"/><key name=\"C\"/>"
           "</key></key></registry>";
  }

  ZorvikTest::TempDirectory m_directory;
  ZorvikTest::ScopedEnv m_config{"XDG_CONFIG_HOME", m_directory.Path().c_str()};
};

TEST_F(SRegistryKeyTest, OpenReadAndList) {
  SRegistryKey key;
  ASSERT_EQ(key.Open(SSystem::HKEY_CURRENT_USER, u"Software\\App", SSystem::KEY_READ), 0);
  EXPECT_TRUE(key.IsOpen());
  EXPECT_EQ(key.QueryValueText(u"Name"), SString(u"\u65e5\u672c"));
  EXPECT_EQ(key.QueryValueText(u"Count"), SString(u"42"));  // every value reads as text
  EXPECT_TRUE(key.QueryValueText(u"Missing").IsEmpty());

  SObjectArray<SString> names;
  EXPECT_EQ(key.EnumValueNames(names), 0);
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(*names[1], SString(u"Count"));
  // Listings append, so without this the two value names would stay and the count below would be
  // 4.
  names.RemoveAll();
  // A name longer than the listing's buffer ends the listing; a second
  // listing into the same array appends again.
  EXPECT_EQ(key.EnumKeyNames(names), 0);
  EXPECT_EQ(key.EnumKeyNames(names), 0);
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(*names[0], SString(u"A"));
  EXPECT_EQ(*names[1], SString(u"A"));

  SRegistryKey child;
  // An open key's handle serves as a root here, and "a" finds "A" because names match without
  // case.
  EXPECT_EQ(child.Open(key.GetHandle(), u"a", SSystem::KEY_ALL_ACCESS), 0);
}

TEST_F(SRegistryKeyTest, FailedOpenLeavesNoKeyOpen) {
  SRegistryKey key;
  ASSERT_EQ(key.Open(SSystem::HKEY_CURRENT_USER, u"Software", SSystem::KEY_READ), 0);
  // The failed open also drops the key opened before it: the handle turns null, and listing or
  // reading then yields nothing.
  EXPECT_EQ(key.Open(SSystem::HKEY_CURRENT_USER, u"Software\\Missing", SSystem::KEY_READ), 1);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.GetHandle(), nullptr);
  SObjectArray<SString> names;
  EXPECT_EQ(key.EnumKeyNames(names), 0);
  EXPECT_EQ(names.GetLength(), 0u);
  EXPECT_TRUE(key.QueryValueText(u"Name").IsEmpty());
  EXPECT_EQ(key.Open(SSystem::HKEY_LOCAL_MACHINE, u"Software\\Kelto-test-missing", SSystem::KEY_READ), 1);
}

}  // namespace
