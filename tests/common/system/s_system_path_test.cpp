// The system path's one-pass conversion of a plain relative path: what it
// takes must be safe to open relative to a held directory as it stands, and
// what it declines goes to the full check.
#include "common/system/s_system_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemPathPlainRelativeTest, TakesOnlyPathsThatStayBelowTheDirectory) {
  struct Case {
    const char16_t* path;
    const char* text;  // null when declined
  };
  const Case cases[] = {
      {u"target.bin", "target.bin"},
      {u"a\\b/c.txt", "a/b/c.txt"},
      {u"a//b", "a//b"},
      {u".", "."},
      {u"...", "..."},
      {u"a/..b/c..", "a/..b/c.."},
      {u".hidden/x", ".hidden/x"},
      {u"", nullptr},
      {u"/a", nullptr},
      {u"\\a", nullptr},
      {u"a/", nullptr},
      {u"a\\", nullptr},
      {u"..", nullptr},
      {u"../a", nullptr},
      {u"a/..", nullptr},
      {u"a\\..\\b", nullptr},
      {u"c:x", nullptr},
      {u"http://h/x", nullptr},
      {u"caf\u00e9", nullptr},
  };
  for (const Case& c : cases) {
    SSystem::SSystemPath system;
    const bool taken = system.ConvertPlainRelative(c.path);
    const std::u16string shown(c.path);
    SCOPED_TRACE(std::string(shown.begin(), shown.end()));
    EXPECT_EQ(taken, c.text != nullptr);
    EXPECT_STREQ(system.GetText(), c.text != nullptr ? c.text : "");
  }
}

TEST(SystemPathPlainRelativeTest, DeclinesAPathLongerThanItsBuffer) {
  const std::u16string longName(600, u'x');
  SSystem::SSystemPath system;
  EXPECT_FALSE(system.ConvertPlainRelative(longName.c_str()));
  EXPECT_STREQ(system.GetText(), "");
  const std::u16string fits(400, u'y');
  EXPECT_TRUE(system.ConvertPlainRelative(fits.c_str()));
  EXPECT_EQ(std::string(system.GetText()), std::string(400, 'y'));
}

}  // namespace
