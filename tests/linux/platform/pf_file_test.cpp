// The file stand-in: what POSIX does differently from what the engine
// expects (directories opened as files, reopening a replaced path, the
// no-replace rename, birth times) and local-time conversion.
#include "linux/platform/pf_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_directory.h"

namespace {

using ZorvikTest::TempDirectory;

TEST(PlatformFileTest, DirectoriesAreNoFiles) {
  TempDirectory directory;
  // A plain open(2) for reading succeeds on a directory, so the refusal has to come from OpenFile
  // itself.
  EXPECT_EQ(ZPlatform::OpenFile(directory.Path().c_str(), ZPlatform::FILE_ACCESS_READ, false),
            ZPlatform::kClosedFile);
  EXPECT_EQ(ZPlatform::OpenFile("", ZPlatform::FILE_ACCESS_READ, false), ZPlatform::kClosedFile);
  EXPECT_EQ(ZPlatform::OpenFile(nullptr, ZPlatform::FILE_ACCESS_READ, false), ZPlatform::kClosedFile);
}

TEST(PlatformFileTest, DescriptorsAreClosedInStartedPrograms) {
  TempDirectory directory;
  // The last argument asks for the file to be created; the directory is fresh, so nothing is there
  // to open yet.
  const int file = ZPlatform::OpenFile((directory / "f").c_str(), ZPlatform::FILE_ACCESS_WRITE, true);
  ASSERT_NE(file, ZPlatform::kClosedFile);
  // The close-on-exec flag belongs to the descriptor and not to the open file, and a plain dup(2)
  // clears it on the copy. Each way of getting a descriptor is therefore checked separately.
  const int copy = ZPlatform::DuplicateFile(file);
  const int input = ZPlatform::DuplicateStandardInput();
  for (int descriptor : {file, copy, input}) {
    EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    ZPlatform::CloseFile(descriptor);
  }
}

TEST(PlatformFileTest, ReopenOnlyReachesTheSameFile) {
  TempDirectory directory;
  std::ofstream(directory / "f") << "abc";
  const int file = ZPlatform::OpenFile((directory / "f").c_str(), ZPlatform::FILE_ACCESS_READ, false);
  ASSERT_NE(file, ZPlatform::kClosedFile);
  const int again = ZPlatform::ReopenFile(file, (directory / "f").c_str(), ZPlatform::FILE_ACCESS_READ);
  EXPECT_NE(again, ZPlatform::kClosedFile);
  ZPlatform::CloseFile(again);
  // The descriptor in file stays open across the unlink and keeps the old inode in use. The new
  // file at the same path therefore cannot be given the same inode number, and the two stay
  // distinguishable.
  ASSERT_EQ(unlink((directory / "f").c_str()), 0);
  std::ofstream(directory / "f") << "xyz";
  EXPECT_EQ(ZPlatform::ReopenFile(file, (directory / "f").c_str(), ZPlatform::FILE_ACCESS_READ),
            ZPlatform::kClosedFile);
  ZPlatform::CloseFile(file);
}

// The injected fault takes the n-th write of the calling thread only, fails
// it whole with ENOSPC, lets the ones after it through and is gone once
// disarmed; another thread's writes do not count.
TEST(PlatformFileTest, TheNthWriteOfTheThreadFails) {
  TempDirectory directory;
  const int file = ZPlatform::OpenFile((directory / "f").c_str(), ZPlatform::FILE_ACCESS_WRITE, true);
  ASSERT_NE(file, ZPlatform::kClosedFile);
  // Counted on this thread, a and b are writes 1 and 2, c is the third and fails, and d passes.
  // The t written by the other thread does not move the count.
  ZPlatform::FailNthWrite(3);
  // Joined before the next write, so that t is surely first in the file and the final text has one
  // possible order.
  std::thread([&] { EXPECT_EQ(ZPlatform::WriteFile(file, "t", 1), 1u); }).join();
  EXPECT_EQ(ZPlatform::WriteFile(file, "a", 1), 1u);
  EXPECT_EQ(ZPlatform::WriteFile(file, "b", 1), 1u);
  EXPECT_FALSE(ZPlatform::HasInjectedWriteFailed());
  // Cleared first, so that ENOSPC can only come from the write below.
  errno = 0;
  EXPECT_EQ(ZPlatform::WriteFile(file, "c", 1), 0u);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(ZPlatform::HasInjectedWriteFailed());
  EXPECT_EQ(ZPlatform::WriteFile(file, "d", 1), 1u);
  // Armed for the very next write, then disarmed by 0: e must pass, and the failure reported for c
  // is no longer reported either.
  ZPlatform::FailNthWrite(1);
  ZPlatform::FailNthWrite(0);
  EXPECT_FALSE(ZPlatform::HasInjectedWriteFailed());
  EXPECT_EQ(ZPlatform::WriteFile(file, "e", 1), 1u);
  ZPlatform::CloseFile(file);
  std::ifstream in(directory / "f");
  std::string text;
  in >> text;
  // Only c is absent, with no gap in its place: the failed write neither stored a byte nor moved
  // the file position.
  EXPECT_EQ(text, "tabde");
}

TEST(PlatformFileTest, RenameKeepsAnExistingTarget) {
  TempDirectory directory;
  std::ofstream(directory / "a") << "a";
  std::ofstream(directory / "b") << "b";
  // rename(2) on its own would silently replace b. The refusal must also leave a in place, since
  // the next rename still needs it.
  EXPECT_FALSE(ZPlatform::RenameFile((directory / "a").c_str(), (directory / "b").c_str()));
  EXPECT_TRUE(ZPlatform::RenameFile((directory / "a").c_str(), (directory / "c").c_str()));
  std::ifstream in(directory / "b");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "b");
}

TEST(PlatformFileTest, QueryReportsCreationAndTimes) {
  TempDirectory directory;
  std::ofstream(directory / "f") << "12345";
  ZPlatform::FileInfo info;
  ASSERT_TRUE(ZPlatform::QueryPath((directory / "f").c_str(), info));
  EXPECT_FALSE(info.isDirectory);
  EXPECT_EQ(info.size, 5u);
  EXPECT_GT(info.creation.seconds, 0);
  EXPECT_GT(info.lastWrite.seconds, 0);
  EXPECT_FALSE(ZPlatform::QueryPath("", info));

  const int file = ZPlatform::OpenFile((directory / "f").c_str(), ZPlatform::FILE_ACCESS_WRITE, false);
  // The 5 nanoseconds show that the time is not cut to whole seconds or microseconds on its way to
  // the file and back.
  ASSERT_TRUE(ZPlatform::SetFileWriteTime(file, {1000000000, 5}));
  ASSERT_TRUE(ZPlatform::QueryFile(file, info));
  EXPECT_EQ(info.lastWrite.seconds, 1000000000);
  EXPECT_EQ(info.lastWrite.nanoseconds, 5);
  ZPlatform::CloseFile(file);
}

TEST(PlatformFileTest, ListingReportsDotEntriesAndLinkTargets) {
  TempDirectory directory;
  ASSERT_EQ(mkdir((directory / "d").c_str(), 0777), 0);
  ASSERT_EQ(symlink("d", (directory / "to-d").c_str()), 0);
  // A link whose target is missing is still listed, as something other than a directory.
  ASSERT_EQ(symlink("missing", (directory / "dangling").c_str()), 0);
  std::vector<ZPlatform::DirectoryEntry> entries;
  ASSERT_TRUE(ZPlatform::ListDirectory(directory.Path().c_str(), entries));
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& entry : entries) {
    got.emplace_back(entry.name, entry.isDirectory);
  }
  // The system returns directory entries in no fixed order, so they are sorted before the
  // comparison.
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<std::string, bool>> expected = {
      {".", true}, {"..", true}, {"d", true}, {"dangling", false}, {"to-d", true}};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(ZPlatform::ListDirectory((directory / "none").c_str(), entries));
}

// Where a path really leads decides what a script may reach: every way of
// spelling a detour has to end at the place the system would open.
TEST(PlatformFileTest, ResolvePathFollowsWhatTheSystemWouldFollow) {
  TempDirectory scratch;
  // The temporary path may itself lead through a link. Resolved paths would then not begin with
  // its spelling, so the expected values are built on the real one.
  char* real = realpath(scratch.Path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string root = real;
  free(real);
  ASSERT_EQ(mkdir((root + "/d").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((root + "/d/e").c_str(), 0777), 0);
  ASSERT_EQ(symlink("d/e", (root + "/to-e").c_str()), 0);
  ASSERT_EQ(symlink("/etc", (root + "/to-etc").c_str()), 0);
  ASSERT_EQ(symlink("../outside/new", (root + "/d/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", (root + "/loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (root + "/loop-b").c_str()), 0);
  // Missing parts are no failure: their names are kept, and ".." takes the last one off again, so
  // missing/a/../b becomes missing/b. Links met after that still count, which is why
  // missing/../to-etc ends at /etc.
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {root, root},
      {root + "/./d//e/", root + "/d/e"},
      {root + "/d/../d/e/..", root + "/d"},
      {root + "/to-e", root + "/d/e"},
      // ".." after a link goes up from the link's target, not from the link.
      {root + "/to-e/../..", root},
      {root + "/to-etc/passwd", "/etc/passwd"},
      {root + "/d/dangling", root + "/outside/new"},
      {root + "/missing/a/../b", root + "/missing/b"},
      {root + "/missing/../to-etc", "/etc"},
      {"/..", "/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    std::string resolved;
    ASSERT_TRUE(ZPlatform::ResolvePath(c.path.c_str(), resolved)) << c.path;
    EXPECT_EQ(resolved, c.expected) << c.path;
  }
  std::string resolved;
  // The two links point at each other, so following them never reaches a place to report.
  EXPECT_FALSE(ZPlatform::ResolvePath((root + "/loop-a/x").c_str(), resolved));
  EXPECT_FALSE(ZPlatform::ResolvePath("", resolved));
  EXPECT_FALSE(ZPlatform::ResolvePath(nullptr, resolved));
  std::string working;
  ASSERT_TRUE(ZPlatform::GetCurrentDirectory(working));
  ASSERT_EQ(chdir((root + "/d").c_str()), 0);
  // From root/d, e leads to root/d/e, the two ".." go up to root, and to-e leads back to root/d/e.
  // The result is only stored here because the working directory belongs to the whole process: a
  // failing ASSERT before the second chdir would leave the later tests in this directory.
  const bool relative = ZPlatform::ResolvePath("e/../../to-e", resolved);
  ASSERT_EQ(chdir(working.c_str()), 0);
  ASSERT_TRUE(relative);
  EXPECT_EQ(resolved, root + "/d/e");
}

TEST(PlatformFileTest, LocalTimeToEpoch) {
  ZorvikTest::ScopedEnv zone("TZ", "UTC");
  int64_t seconds = 0;
  // The year is given in full and the month counts from 1, unlike the fields of struct tm.
  ASSERT_TRUE(ZPlatform::LocalTimeToEpoch(2001, 9, 9, 1, 46, 40, seconds));
  EXPECT_EQ(seconds, 1000000000);
  ZorvikTest::ScopedEnv tokyo("TZ", "Asia/Tokyo");
  // Tokyo is nine hours ahead of UTC, so 10:46:40 there is the same moment as 1:46:40 above. A
  // zone remembered from the first call would give 1000032400 instead.
  ASSERT_TRUE(ZPlatform::LocalTimeToEpoch(2001, 9, 9, 10, 46, 40, seconds));
  EXPECT_EQ(seconds, 1000000000);
}

}  // namespace
