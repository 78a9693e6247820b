// Well-known folders: XDG variables, user-dirs.dirs parsing and fallbacks.
#include "linux/platform/pf_directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_directory.h"

namespace {

using ZorvikTest::ScopedEnv;
using ZorvikTest::TempDirectory;

TEST(PlatformDirectoriesTest, BaseDirectoriesFollowTheVariables) {
  TempDirectory home;
  // HOME ends in a slash here, so the expected paths below also check that it is not doubled
  // before ".config" and ".local/share".
  ScopedEnv homeVariable("HOME", (home.Path() + "/").c_str());
  std::string out;
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/etc/xdg-test/");
    ASSERT_TRUE(ZPlatform::ConfigHomeDirectory(out));
    // The slash at the end of the variable's value is dropped from the result.
    EXPECT_EQ(out, "/etc/xdg-test");
  }
  {
    // A relative value is ignored, as the base-directory rules ask.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/conf");
    ASSERT_TRUE(ZPlatform::ConfigHomeDirectory(out));
    EXPECT_EQ(out, home / ".config");
  }
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ASSERT_TRUE(ZPlatform::DataHomeDirectory(out));
  EXPECT_EQ(out, home / ".local/share");
}

TEST(PlatformDirectoriesTest, HomeWithoutTheVariableComesFromTheAccount) {
  ScopedEnv homeVariable("HOME", nullptr);
  std::string out;
  ASSERT_TRUE(ZPlatform::HomeDirectory(out));
  // The account's folder differs between machines, so only an absolute path can be expected.
  EXPECT_EQ(out.front(), '/');
}

TEST(PlatformDirectoriesTest, UserDirectoriesFileRules) {
  TempDirectory home;
  ScopedEnv homeVariable("HOME", home.Path().c_str());
  // With this variable unset the configuration folder falls back to $HOME/.config, which is where
  // the file is written below.
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ASSERT_EQ(mkdir((home / ".config").c_str(), 0777), 0);
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // first lookup reads the file.
  std::ofstream(home / ".config/user-dirs.dirs")
      << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      << "  XDG_MUSIC_DIR=\"relative/music\"\n"       // neither $HOME nor absolute: ignored
      << "XDG_VIDEOS_DIR=\"$HOMEVIDEOS\"\n"           // not $HOME followed by '/': ignored
      << "XDG_DOCUMENTS_DIR=\"$HOME/first\"\n"
      << "XDG_DOCUMENTS_DIR=\"$HOME/second\"\r\n"     // the last valid line wins
      << "XDG_PICTURES_DIR=\"$HOME/unterminated\n";
  struct Case {
    ZPlatform::UserDirectory kind;
    std::string expected;
  };
  // A kind whose line is rejected yields the home folder itself. None of the named folders is
  // created, so a result does not depend on the folder existing.
  const Case cases[] = {
      {ZPlatform::UserDirectory::Desktop, home / "Schreibtisch"},
      {ZPlatform::UserDirectory::Music, home.Path()},
      {ZPlatform::UserDirectory::Videos, home.Path()},
      {ZPlatform::UserDirectory::Documents, home / "second"},
      {ZPlatform::UserDirectory::Pictures, home.Path()},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(ZPlatform::UserDirectoryPath(c.kind, out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(PlatformDirectoriesTest, ExecutableDirectoryHoldsTheTestProgram) {
  std::string out;
  ASSERT_TRUE(ZPlatform::ExecutableDirectory(out));
  // The name must match the file name of the test program: renaming the build target breaks this
  // check.
  EXPECT_EQ(access((out + "/test_platform").c_str(), X_OK), 0);
}

}  // namespace
