// Version lists: the package conditions (a small integer language, never a
// script), the packages chosen for an installed version, and their sums.
#include "common/system/zgl_version_downloader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/system/zgl_version_condition.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLVersionCondition;
using ZorvikGL::ZGLVersionDownloader;

// Runs the condition evaluator on its own first, then the downloader end to end. In the downloader
// tests an XML list is written to a temporary file, loaded, and filtered by an installed version,
// and the surviving packages are compared by display name. LoadText has to come before Selected or
// SelectPackages, because they all act on the fixture's one m_downloader. Zero from Load or
// ReadPackage means success.
TEST(VersionConditionTest, Evaluation) {
  // With deeper below, this pins the nesting limit from both sides: 64 parentheses still evaluate
  // to 1, 65 are an error.
  const std::u16string deep = std::u16string(64, u'(') + u"1" + std::u16string(64, u')');
  const std::u16string deeper = std::u16string(65, u'(') + u"1" + std::u16string(65, u')');
  const std::u16string thousand = std::u16string(1000, u'(') + u"1" + std::u16string(1000, u')');
  // 1101 characters holding just a digit and spaces, so neither nesting nor arithmetic can be the
  // cause of the expected error.
  const std::u16string longText = u"1" + std::u16string(1100, u' ');
  const struct {
    std::u16string text;
    int64_t version;
    ZGLVersionCondition::Result result;
    // Compared for resultValue rows alone; the other rows carry a 0 that is not read. Worked rows:
    // 1 + 2 * 3 - 8 / 4 % 3 groups from the left as 7 - ((8 / 4) % 3) = 7 - 2 = 5, where 8 / (4 %
    // 3) would give -1. With version 5, -(version) + +3 is -2 and !0 - 1 + 3 - 5 is also -2, so
    // the comparison yields 1. INT64_MIN has to be reached by subtraction, since the literal
    // 9223372036854775808 is refused by itself.
    int64_t value;
  } cases[] = {
      {u"version < 120", 119, ZGLVersionCondition::resultValue, 1},
      {u"version < 120", 120, ZGLVersionCondition::resultValue, 0},
      {u"version >= 120", 120, ZGLVersionCondition::resultValue, 1},
      {u"version>=0x78&&version!=121", 120, ZGLVersionCondition::resultValue, 1},
      {u"1 + 2 * 3 - 8 / 4 % 3", 0, ZGLVersionCondition::resultValue, 5},
      {u"-(version) + +3 == !0 - 1 + 3 - 5", 5, ZGLVersionCondition::resultValue, 1},
      {u"true || 1 / 0", 0, ZGLVersionCondition::resultValue, 1},
      {u"false && 9223372036854775807 + 1", 0, ZGLVersionCondition::resultValue, 0},
      {u"1 < 2 < 3 == 1 <= 1", 0, ZGLVersionCondition::resultValue, 1},
      {u"-9223372036854775807 - 1", 0, ZGLVersionCondition::resultValue, INT64_MIN},
      {deep, 0, ZGLVersionCondition::resultValue, 1},
      {u"  \t\r\n", 0, ZGLVersionCondition::resultNoValue, 0},
      {u"", 0, ZGLVersionCondition::resultNoValue, 0},
      {u"other < 1", 0, ZGLVersionCondition::resultError, 0},
      {u"version <", 0, ZGLVersionCondition::resultError, 0},
      {u"system(\"x\")", 0, ZGLVersionCondition::resultError, 0},
      {u"\"x\"", 0, ZGLVersionCondition::resultError, 0},
      {u"a = 1", 0, ZGLVersionCondition::resultError, 0},
      {u"version = 1", 0, ZGLVersionCondition::resultError, 0},
      {u"version += 1", 0, ZGLVersionCondition::resultError, 0},
      {u"version < 120;", 119, ZGLVersionCondition::resultError, 0},
      {u"1 & 1", 0, ZGLVersionCondition::resultError, 0},
      {u"(1", 0, ZGLVersionCondition::resultError, 0},
      {u"0x", 0, ZGLVersionCondition::resultError, 0},
      {u"12ab", 0, ZGLVersionCondition::resultError, 0},
      {u"9223372036854775808", 0, ZGLVersionCondition::resultError, 0},
      {u"9223372036854775807 + 1", 0, ZGLVersionCondition::resultError, 0},
      {u"-9223372036854775807 - 2", 0, ZGLVersionCondition::resultError, 0},
      {u"-version", INT64_MIN, ZGLVersionCondition::resultError, 0},
      {u"version / -1", INT64_MIN, ZGLVersionCondition::resultError, 0},
      {u"4000000000 * 4000000000", 0, ZGLVersionCondition::resultError, 0},
      {u"1 / 0", 0, ZGLVersionCondition::resultError, 0},
      {u"1 % 0", 0, ZGLVersionCondition::resultError, 0},
      {u"true && 1 / 0", 0, ZGLVersionCondition::resultError, 0},
      {u"false || (1 +)", 0, ZGLVersionCondition::resultError, 0},  // parsed though skipped
      {deeper, 0, ZGLVersionCondition::resultError, 0},
      {thousand, 0, ZGLVersionCondition::resultError, 0},
      {longText, 0, ZGLVersionCondition::resultError, 0},
  };
  for (const auto& c : cases) {
    // Names the expression in a failure message, since the rows share the same two checks.
    SCOPED_TRACE(SSystem::SString(c.text.c_str()).GetMultiByte());
    // A marker that no row expects as its value; finding it intact shows that Evaluate leaves the
    // output alone when it reports no value or an error.
    int64_t value = -12345;
    EXPECT_EQ(ZGLVersionCondition::Evaluate(c.text.c_str(), c.version, value), c.result);
    EXPECT_EQ(value, c.result == ZGLVersionCondition::resultValue ? c.value : -12345);
  }
  int64_t value = 0;
  // A null text counts as an empty condition, not as an error.
  EXPECT_EQ(ZGLVersionCondition::Evaluate(nullptr, 0, value), ZGLVersionCondition::resultNoValue);
}

// GoogleTest builds a new fixture object for each test, so a list loaded by one test does not
// reach the next.
class VersionDownloaderTest : public ::testing::Test {
 protected:
  int LoadText(const std::string& xml) {
    const std::string path = m_temp / "versions.xml";
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before Load opens it. A repeated call replaces the earlier list on disk.
    std::ofstream(path, std::ios::binary) << xml;
    return m_downloader.Load(SSystem::SString(path.c_str()).GetString());
  }

  // Returns the display names in the order of the selected array, so comparing with a vector
  // checks order as well as membership.
  std::vector<std::string> Selected(int64_t version) {
    SSystem::SPointerArray<SSystem::SXMLDocument> packages;
    const int count = m_downloader.SelectPackages(packages, version);
    // The returned count and the array length must agree; the loop below relies on the length.
    EXPECT_EQ(count, static_cast<int>(packages.GetLength()));
    std::vector<std::string> names;
    for (unsigned i = 0; i < packages.GetLength(); ++i) {
      names.push_back(packages[i]->GetAttrString(u"display_name").GetMultiByte());
    }
    return names;
  }

  ZorvikTest::TempDirectory m_temp;
  ZGLVersionDownloader m_downloader;
};

// Loading succeeds despite the broken conditions, which only cost their own packages the
// selection. The valid package comes last, so it would be lost if an earlier failure ended the
// scan. A package without a condition is not selected, nor is an element of another name whose
// condition holds.
TEST_F(VersionDownloaderTest, FailingConditionsSkipOnlyTheirPackage) {
  const std::string nested = std::string(1000, '(') + "1" + std::string(1000, ')');
  ASSERT_EQ(LoadText("<versions>"
                     "<package display_name='old' condition='version &lt; 120'/>"
                     "<package display_name='undefined' condition='other &lt; 1'/>"
                     "<package display_name='new' condition='version &gt;= 120'/>"
                     "<package display_name='parse' condition='version &lt;'/>"
                     "<package display_name='call' condition='system(\"x\")'/>"
                     "<package display_name='assign' condition='a = 1'/>"
                     "<package display_name='nested' condition='" + nested + "'/>"
                     "<package display_name='overflow' condition='9223372036854775807 + 1'/>"
                     "<package display_name='zero' condition='1/0'/>"
                     "<package display_name='empty'/>"
                     "<other display_name='not a package' condition='1'/>"
                     "<package display_name='always' condition='true'/>"
                     "</versions>"),
            0);
  // 119 and 120 lie on either side of the boundary: 119 < 120 picks "old", while 120 >= 120 picks
  // "new".
  EXPECT_EQ(Selected(119), (std::vector<std::string>{"old", "always"}));
  EXPECT_EQ(Selected(120), (std::vector<std::string>{"new", "always"}));
}

TEST_F(VersionDownloaderTest, PackageSums) {
  ASSERT_EQ(LoadText("<versions><package version='121' display_name='Update' description='Fixes' "
                     "condition='1'><file size='1000'/><file size='2000'/><other size='5'/>"
                     "<file size='3000'/><file name='no size'/></package></versions>"),
            0);
  SSystem::SPointerArray<SSystem::SXMLDocument> packages;
  // Asserted rather than expected, because packages[0] is read below. The condition is the
  // constant 1, so it holds for version 0 too.
  ASSERT_EQ(m_downloader.SelectPackages(packages, 0), 1);
  ZGLVersionDownloader::PACKAGE_INFO info;
  EXPECT_EQ(m_downloader.ReadPackage(info, packages[0]), 0);
  EXPECT_EQ(info.nVersion, 121);
  EXPECT_EQ(info.strDisplayName, u"Update");
  EXPECT_EQ(info.strDescription, u"Fixes");
  // The file without a size still counts, giving 4, but adds nothing to the total: 1000 + 2000 +
  // 3000 = 6000. The other element's 5 goes into neither number.
  EXPECT_EQ(info.nFileCount, 4u);
  EXPECT_EQ(info.nTotalSize, 6000u);
}

TEST_F(VersionDownloaderTest, LoadingRefusesWhatCannotBeAList) {
  EXPECT_NE(m_downloader.Load(SSystem::SString((m_temp / "missing.xml").c_str()).GetString()), 0);
  EXPECT_NE(LoadText("<versions><package"), 0);
  std::string large = "<versions>";
  // The spaces alone fill the limit and the two tags add 21 bytes. The XML is well formed, so size
  // is what gets it refused.
  large += std::string(ZGLVersionDownloader::kMaxVersionListBytes, ' ');
  large += "</versions>";
  EXPECT_NE(LoadText(large), 0);
  // A different root element is not a loading error; the list merely offers no packages, even
  // though the condition inside holds.
  ASSERT_EQ(LoadText("<other><package condition='1'/></other>"), 0);
  EXPECT_TRUE(Selected(0).empty());
}

}  // namespace
