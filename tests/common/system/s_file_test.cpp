// Disk files and the disk functions, each test in a fresh temporary
// directory: open flags, duplicates, file times, state queries, listings,
// renames, directories, relative paths, well-known folders, the console
// names through pipes and files larger than 4 GiB.
#include "common/system/s_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace {

using SSystem::FILE_STATE;
using SSystem::SFile;
using SSystem::SFileInterface;
using SSystem::SObjectArray;
using SSystem::SString;
using ZorvikTest::TempDirectory;

// The tests build paths as narrow strings, while the functions under test take wide ones.
SString Wide(const std::string& text) { return SString(text.c_str()); }

using ZorvikTest::Utf8;

// Uses the standard library, so the test's setup does not depend on SFile. An existing file is
// emptied first, and the temporary stream is closed when the statement ends, so the content is
// complete on return.
void WriteDiskFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// True for directories as well as files. stat follows links, so a link to a missing target counts
// as missing.
bool DiskExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// A missing file gives an empty string, the same as an empty file; use DiskExists where the
// difference matters.
std::string ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using ZorvikTest::ReadAll;

// Directory entries come in no fixed order, so listings are compared after sorting.
std::vector<std::string> Sorted(const SObjectArray<SString>& names) {
  std::vector<std::string> result;
  for (const SString* name : names) {
    result.push_back(Utf8(*name));
  }
  std::sort(result.begin(), result.end());
  return result;
}

// The content in existing goes to "file" whatever path says. A result of 0 is success and 1 is
// failure.
struct OpenCase {
  const char* what;
  const char* existing;  // content of "file" before the open, null: missing
  const char* path;      // under the temporary directory
  unsigned flags;
  int result;
  const char* contentAfter;  // of path after writing "new" (when writable); null: no file
};

TEST(SFileTest, OpenFlagTable) {
  using namespace SSystem;
  // Write mode alone neither creates nor empties: "new" written over "old content" replaces three
  // characters and leaves "new content", while create mode leaves just "new". The values 0x85 and
  // 0x05 differ in the bit 0x80, which is what makes the missing directories.
  const OpenCase cases[] = {
      {"read of a missing file fails", nullptr, "file", modeRead, 1, nullptr},
      {"write of a missing file fails", nullptr, "file", modeWrite, 1, nullptr},
      {"create makes the file", nullptr, "file", modeCreate | modeWrite, 0, "new"},
      {"create empties an existing file", "old content", "file", modeCreate | modeWrite, 0, "new"},
      {"write alone keeps the rest", "old content", "file", modeWrite, 0, "new content"},
      {"read and write", "old content", "file", modeRead | modeWrite | shareRead, 0, "new content"},
      {"0x85 creates missing directories", nullptr, "a/b/c/file", 0x85, 0, "new"},
      {"0x05 does not", nullptr, "a/b/c/file", 0x05, 1, nullptr},
      {"backslashes separate", nullptr, "a\\b\\file", 0x85, 0, "new"},
      {"a directory is no file", nullptr, "", modeRead, 1, nullptr},
      {"a drive letter names no drive", nullptr, "C:/file", modeCreate | modeWrite, 1, nullptr},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each row, so files made by one row cannot change the outcome of the
    // next.
    TempDirectory directory;
    if (c.existing != nullptr) {
      WriteDiskFile(directory / "file", c.existing);
    }
    // The drive path is passed as it stands; joined to the temporary directory it would no longer
    // begin with a drive letter.
    const std::string path = c.path[0] == 'C' ? c.path : directory / c.path;
    SFile file;
    ASSERT_EQ(file.Open(Wide(path), c.flags), c.result);
    EXPECT_EQ(file.IsOpen(), c.result == 0);
    if (c.result != 0) {
      std::string disk = path;
      // SFile takes a backslash as a separator, but for the system's own calls it is an ordinary
      // character, so the path is translated before checking the disk.
      std::replace(disk.begin(), disk.end(), '\\', '/');
      // The row with the empty path names the temporary directory itself, which does exist, hence
      // the last condition.
      EXPECT_TRUE(c.contentAfter != nullptr || !DiskExists(disk) || c.path[0] == 0);
      // A failed open must not leave part of the directory chain behind, which matters for
      // "a/b/c/file" with 0x05.
      EXPECT_FALSE(DiskExists(directory / "a"));
      EXPECT_EQ(file.Read(nullptr, 0), 0u);
      continue;
    }
    EXPECT_EQ(file.GetFlags(), c.flags);
    EXPECT_EQ(file.Write("new", 3), 3u);
    // Closed before the content is read back through the standard library, so the check sees the
    // finished file.
    file.Close();
    std::string disk = path;
    std::replace(disk.begin(), disk.end(), '\\', '/');
    EXPECT_EQ(ReadDiskFile(disk), c.contentAfter);
  }
}

TEST(SFileTest, NullEmptyAndNewOpenFile) {
  SFile file;
  // Null and empty paths are ordinary failures that return 1.
  EXPECT_EQ(file.Open(nullptr, SSystem::modeRead), 1);
  EXPECT_EQ(file.Open(u"", SSystem::modeRead), 1);
  // A failed open gives null and not an unopened object, so callers need just one check.
  EXPECT_EQ(SFile::NewOpenFile(u"/nonexistent/dir/file", SSystem::modeRead), nullptr);

  TempDirectory directory;
  SFile* created = SFile::NewOpenFile(Wide(directory / "x"), SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetPath(), Wide(directory / "x"));
  // The caller owns the object that NewOpenFile returns.
  delete created;
  EXPECT_TRUE(DiskExists(directory / "x"));
}

TEST(SFileTest, ClosedFileAnswersZero) {
  // This file was never opened. Calls that return a count or position answer 0, and those that
  // return a status answer 1, so a 0 means different things in the two groups.
  SFile file;
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.Write(&byte, 1), 0u);
  EXPECT_FALSE(file.IsSeekable());
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.Seek(10, SFileInterface::SeekBegin), 0u);
  EXPECT_EQ(file.GetPosition(), 0u);
  EXPECT_EQ(file.SetEndOfFile(), 1);
  EXPECT_EQ(file.Duplicate(), nullptr);
  SSystem::DATE_TIME time = {};
  EXPECT_EQ(file.GetFileTime(&time), 1);
  EXPECT_EQ(file.SetFileTime(&time), 1);
}

// A named pipe opens as a file but has no position to seek.
TEST(SFileTest, PipesCannotSeek) {
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "p").c_str(), 0600), 0);
  SFile file;
  // Opening a pipe just for reading would wait until a writer appears. Asking for both directions
  // returns at once on Linux.
  ASSERT_EQ(file.Open(Wide(directory / "p"), SSystem::modeRead | SSystem::modeWrite), 0);
  EXPECT_FALSE(file.IsSeekable());
}

TEST(SFileTest, SeekLengthAndCut) {
  TempDirectory directory;
  WriteDiskFile(directory / "f", "0123456789");
  SFile file;
  ASSERT_EQ(file.Open(Wide(directory / "f"), SSystem::modeRead | SSystem::modeWrite), 0);
  EXPECT_TRUE(file.IsSeekable());
  EXPECT_EQ(file.GetLength(), 10u);
  // The position goes from 3 by +2 to 5, and then to one before the end, 10 - 1 = 9.
  EXPECT_EQ(file.Seek(3, SFileInterface::SeekBegin), 3u);
  EXPECT_EQ(file.Seek(2, SFileInterface::SeekCurrent), 5u);
  EXPECT_EQ(file.Seek(-1, SFileInterface::SeekEnd), 9u);
  EXPECT_EQ(file.Seek(4, 7), 4u);  // an unknown origin counts from the start
  EXPECT_EQ(file.GetPosition(), 4u);
  // From 4, moving by -20 would end at -16. The 0 returned here is also a valid position, so the
  // return value alone cannot tell a refusal from a seek to the start.
  EXPECT_EQ(file.Seek(-20, SFileInterface::SeekCurrent), 0u);  // refused: reports 0
  // An absolute seek, so the cut below does not depend on where the refused seek left the
  // position.
  EXPECT_EQ(file.Seek(6, SFileInterface::SeekBegin), 6u);
  // Cuts at the current position: at 6, the ten digits become "012345".
  EXPECT_EQ(file.SetEndOfFile(), 0);
  EXPECT_EQ(file.GetLength(), 6u);
  file.Close();
  EXPECT_EQ(ReadDiskFile(directory / "f"), "012345");
}

// modeReplace: the path keeps its old file until the new one is complete.
TEST(SFileTest, AReplacementTakesThePathOnlyWhenComplete) {
  TempDirectory directory;
  const std::string path = directory / "f";
  // All three flags are passed together; modeReplace is what holds the new content back from the
  // path until the end.
  const unsigned replace = SSystem::modeCreate | SSystem::modeWrite | SSystem::modeReplace;
  WriteDiskFile(path, "old");
  struct Case {
    const char* what;
    int end;  // 0: Commit, 1: Close, 2: Discard, 3: Commit after a write fell short
    const char* after;
  };
  const Case cases[] = {
      {"commit", 0, "new"}, {"close", 1, "new"}, {"discard", 2, "old"}, {"short write", 3, "old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The commit and close rows leave "new" behind, so the old content is restored before each
    // row.
    WriteDiskFile(path, "old");
    SFile file;
    ASSERT_EQ(file.Open(Wide(path), replace), 0);
    EXPECT_EQ(file.Write("new", 3), 3u);
    EXPECT_EQ(ReadDiskFile(path), "old") << "nothing changes while it is written";
    if (c.end == 3) {
      // A write the system takes short: past the process's file size limit.
      fflush(nullptr);
      // The limit applies to a whole process and a lowered hard limit cannot normally be raised
      // again, so it is set in a child to spare the remaining tests.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // By default this signal kills a process that writes past its limit. Ignored, the write
        // fails with an error that SFile can report.
        signal(SIGXFSZ, SIG_IGN);
        // The three bytes of "new" already fill the limit, so a single further byte cannot be
        // written.
        const rlimit fileSize = {3, 3};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        // Write has to report 0 bytes, and Commit must then refuse with 1. Leaving through _exit
        // skips destructors, so the child does not tear down the test objects it inherited from
        // the parent.
        _exit(file.Write("x", 1) == 0 && file.Commit() == 1 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      file.Discard();  // the child's end left the parent's copy open
    } else if (c.end == 0) {
      EXPECT_EQ(file.Commit(), 0);
    } else if (c.end == 1) {
      file.Close();
    } else {
      file.Discard();
    }
    // Whichever way the writing ended, the file must be closed afterwards.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadDiskFile(path), c.after);
    SObjectArray<SString> names;
    SSystem::ListFiles(names, Wide(directory.Path()));
    // The new content is kept somewhere else while it is written. A listing of just "f" shows that
    // no other file stays in the directory, whether the replacement was taken or dropped.
    EXPECT_EQ(Sorted(names), std::vector<std::string>{"f"}) << "nothing is left beside it";
  }
  // A path with no file yet gets the new one only at the end as well.
  SFile fresh;
  ASSERT_EQ(fresh.Open(Wide(directory / "g"), replace), 0);
  // The open succeeded, yet the name must not appear before Commit.
  EXPECT_FALSE(DiskExists(directory / "g"));
  EXPECT_EQ(fresh.Commit(), 0);
  EXPECT_TRUE(DiskExists(directory / "g"));
}

TEST(SFileTest, DuplicateIsIndependent) {
  TempDirectory directory;
  WriteDiskFile(directory / "f", "0123456789");
  SFile file;
  ASSERT_EQ(file.Open(Wide(directory / "f"), SSystem::modeRead | SSystem::modeWrite), 0);
  // Moves the original to position 3, so that a position shared with the duplicate would be
  // noticed.
  ASSERT_EQ(file.Write("abc", 3), 3u);

  auto* copy = static_cast<SFile*>(file.Duplicate());
  ASSERT_NE(copy, nullptr);
  // The duplicate carries a share flag for each direction the original was opened in, although the
  // original was opened with none.
  EXPECT_EQ(copy->GetFlags(), SSystem::modeRead | SSystem::modeWrite | SSystem::shareRead |
                                  SSystem::shareWrite);
  EXPECT_EQ(copy->GetPosition(), 0u);  // its own position
  EXPECT_EQ(ReadAll(copy), "abc3456789");
  EXPECT_EQ(file.GetPosition(), 3u);
  EXPECT_EQ(copy->Seek(9, SFileInterface::SeekBegin), 9u);
  EXPECT_EQ(copy->Write("Z", 1), 1u);
  // The original still stands at 3, so it reads indexes 3 to 9, with the "Z" that the duplicate
  // wrote at 9.
  EXPECT_EQ(ReadAll(&file), "345678Z");  // same data
  delete copy;
}

TEST(SFileTest, DuplicateOfAReplacedPathKeepsTheSameData) {
  // The path now names another file: the duplicate must not open it, but
  // open the file this one has open, with a position of its own.
  TempDirectory directory;
  WriteDiskFile(directory / "f", "original");
  SFile file;
  ASSERT_EQ(file.Open(Wide(directory / "f"), SSystem::modeRead), 0);
  // Renaming does not disturb an open file: it keeps referring to "original", now named "g", while
  // "f" is created again with other content.
  ASSERT_EQ(rename((directory / "f").c_str(), (directory / "g").c_str()), 0);
  WriteDiskFile(directory / "f", "impostor");
  char first[4];
  // Takes "orig" and leaves the position at 4, so "inal" remains for the last read.
  ASSERT_EQ(file.Read(first, 4), 4u);

  SFileInterface* copy = file.Duplicate();
  ASSERT_NE(copy, nullptr);
  // Opened for reading alone, so just the read share flag is added.
  EXPECT_EQ(static_cast<SFile*>(copy)->GetFlags(), SSystem::modeRead | SSystem::shareRead);
  EXPECT_EQ(ReadAll(copy), "original");
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_EQ(ReadAll(&file), "inal");
  delete copy;
}

TEST(SFileTest, DuplicateOfARemovedPathHasItsOwnPosition) {
  TempDirectory directory;
  WriteDiskFile(directory / "f", "0123456789");
  SFile file;
  ASSERT_EQ(file.Open(Wide(directory / "f"), SSystem::modeRead), 0);
  // The name is gone, but the system keeps the data for as long as the file is open.
  ASSERT_EQ(remove((directory / "f").c_str()), 0);
  ASSERT_EQ(file.Seek(6, SFileInterface::SeekBegin), 6u);

  SFileInterface* copy = file.Duplicate();
  ASSERT_NE(copy, nullptr);
  // A plain dup() of the descriptor would share one position and start at 6. Starting at 0 shows
  // that the file was opened anew, even without a name.
  EXPECT_EQ(copy->GetPosition(), 0u);
  EXPECT_EQ(ReadAll(copy), "0123456789");
  EXPECT_EQ(ReadAll(&file), "6789");
  delete copy;
}

TEST(SFileTest, FileTimesRoundTripInLocalTime) {
  // File times are converted to local time, so the zone is fixed to make the expected values
  // independent of the machine.
  ZorvikTest::ScopedEnv zone("TZ", "Asia/Tokyo");
  TempDirectory directory;
  SFile file;
  ASSERT_EQ(file.Open(Wide(directory / "t"), SSystem::modeCreate | SSystem::modeWrite), 0);
  // The fourth value is the day of the week. It is passed as 0 although the date is a Thursday;
  // setting ignores it, and reading the time back fills in 4.
  const SSystem::DATE_TIME set = {2021, 3, 4, 0, 5, 6, 7, 890};
  ASSERT_EQ(file.SetFileTime(&set), 0);

  SSystem::DATE_TIME got = {};
  ASSERT_EQ(file.GetFileTime(&got), 0);
  const SSystem::DATE_TIME expected = {2021, 3, 4, 4 /* Thursday */, 5, 6, 7, 890};
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof(got)), 0);

  // 05:06:07 in Tokyo is 20:06:07 UTC of the day before.
  struct stat status;
  ASSERT_EQ(stat((directory / "t").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1614801967);
  // The 890 milliseconds, expressed in nanoseconds.
  EXPECT_EQ(status.st_mtim.tv_nsec, 890000000);

  FILE_STATE state;
  ASSERT_EQ(SSystem::QueryFileState(Wide(directory / "t"), &state), 0);
  // The query by path must report the same local time as the open file does.
  EXPECT_EQ(std::memcmp(&state.timeLastWrite, &expected, sizeof(expected)), 0);

  // Milliseconds run from 0 to 999, so 1000 is refused.
  const SSystem::DATE_TIME bad = {2021, 3, 4, 0, 5, 6, 7, 1000};
  EXPECT_EQ(file.SetFileTime(&bad), 1);
}

TEST(SFileTest, QueryFileStateOfFilesDirectoriesAndPatterns) {
  TempDirectory directory;
  WriteDiskFile(directory / "a.txt", "12345");
  WriteDiskFile(directory / "b.txt", "1");
  WriteDiskFile(directory / "c.log", "123");
  ASSERT_EQ(mkdir((directory / "sub").c_str(), 0777), 0);

  FILE_STATE state;
  ASSERT_EQ(SSystem::QueryFileState(Wide(directory / "a.txt"), &state), 0);
  EXPECT_EQ(state.flags, 0x73u);
  EXPECT_EQ(state.attributes, 0x1C0u);
  EXPECT_EQ(state.size, 5u);
  SSystem::DATE_TIME now;
  SSystem::CurrentLocalDate(now);
  // The exact moment of writing is not known to the test, so just the year is compared.
  EXPECT_EQ(state.timeLastWrite.year, now.year);
  EXPECT_GE(state.timeCreation.year, 2000);

  ASSERT_EQ(SSystem::QueryFileState(Wide(directory / "sub"), &state), 0);
  // Differs from the value for a plain file in the top bit, 0x80000000, which marks the directory.
  EXPECT_EQ(state.attributes, 0x800001C0u);
  // The size the system keeps for a directory is not passed on.
  EXPECT_EQ(state.size, 0u);

  EXPECT_EQ(SSystem::QueryFileState(Wide(directory / "missing"), &state), 1);
  EXPECT_FALSE(SSystem::IsExistingFile(Wide(directory / "missing")));
  EXPECT_EQ(SSystem::QueryFileState(u"C:/a.txt", &state), 1);

  // A pattern that finds one entry is that entry; two make it ambiguous.
  ASSERT_EQ(SSystem::QueryFileState(Wide(directory / "*.log"), &state), 0);
  EXPECT_EQ(state.size, 3u);
  EXPECT_TRUE(SSystem::IsExistingFile(Wide(directory / "?.log")));
  // Two files match, so the result is a failure even though the record has been filled. Callers
  // must check the result and not the record.
  EXPECT_EQ(SSystem::QueryFileState(Wide(directory / "*.txt"), &state), 1);
  EXPECT_TRUE(state.size == 5 || state.size == 1);  // the first found still fills the record
  EXPECT_FALSE(SSystem::IsExistingFile(Wide(directory / "*.txt")));
  EXPECT_FALSE(SSystem::IsExistingFile(Wide(directory / "*.none")));
  EXPECT_TRUE(SSystem::IsExistingFile(Wide(directory / "sub")));
}

TEST(SFileTest, ListingRules) {
  TempDirectory directory;
  WriteDiskFile(directory / "a.txt", "");
  WriteDiskFile(directory / "b.dat", "");
  ASSERT_EQ(mkdir((directory / "sub").c_str(), 0777), 0);
  // A link to a directory, to show that listings follow it and count it as a directory.
  ASSERT_EQ(symlink("sub", (directory / "link").c_str()), 0);

  SObjectArray<SString> names;
  // Must vanish from the result: a listing replaces what the array held.
  names.Add(new SString(u"stale"));
  SSystem::ListFiles(names, Wide(directory.Path()));
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{"a.txt", "b.dat"}));
  SSystem::ListDirectories(names, Wide(directory.Path() + "/"));
  // Directory listings include "." and "..", and a trailing separator on the path changes nothing.
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{".", "..", "link", "sub"}));
  SSystem::ListDirectories(names, Wide(directory.Path() + "\\sub"));
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{".", ".."}));
  SSystem::ListFiles(names, Wide(directory / "missing"));
  // The array still held "." and ".." from the listing before, so a missing directory empties it
  // as well.
  EXPECT_EQ(names.GetLength(), 0u);
}

TEST(SFileTest, RenameNeverReplaces) {
  TempDirectory directory;
  WriteDiskFile(directory / "a", "first");
  WriteDiskFile(directory / "b", "second");
  // The system's rename would silently overwrite "b", so the refusal has to come from RenameFile.
  // Both files must be intact afterwards.
  EXPECT_EQ(SSystem::RenameFile(Wide(directory / "a"), Wide(directory / "b")), 1);
  EXPECT_EQ(ReadDiskFile(directory / "a"), "first");
  EXPECT_EQ(ReadDiskFile(directory / "b"), "second");

  EXPECT_EQ(SSystem::RenameFile(Wide(directory / "a"), Wide(directory / "c")), 0);
  EXPECT_FALSE(DiskExists(directory / "a"));
  EXPECT_EQ(ReadDiskFile(directory / "c"), "first");

  ASSERT_EQ(mkdir((directory / "d1").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((directory / "d2").c_str(), 0777), 0);
  // An empty target directory is refused too, although the system's rename would replace it.
  EXPECT_EQ(SSystem::RenameFile(Wide(directory / "d1"), Wide(directory / "d2")), 1);
  EXPECT_EQ(SSystem::RenameFile(Wide(directory / "d1"), Wide(directory / "c")), 1);
  EXPECT_TRUE(DiskExists(directory / "d1"));
  EXPECT_EQ(SSystem::RenameFile(Wide(directory / "d1"), Wide(directory / "d3")), 0);
  EXPECT_EQ(SSystem::RenameFile(Wide(directory / "missing"), Wide(directory / "e")), 1);
}

TEST(SFileTest, DirectoriesAndRemoval) {
  TempDirectory directory;
  // Mixed and repeated separators are accepted, and all three levels are made in one call.
  EXPECT_EQ(SSystem::MakeDirectories(Wide(directory / "x/y\\z//")), 0);
  EXPECT_TRUE(DiskExists(directory / "x/y/z"));
  EXPECT_EQ(SSystem::MakeDirectories(Wide(directory / "x/y")), 0);  // already there
  // An empty path and a bare drive leave nothing to make, which counts as success.
  EXPECT_EQ(SSystem::MakeDirectories(u""), 0);
  EXPECT_EQ(SSystem::MakeDirectories(u"C:"), 0);
  WriteDiskFile(directory / "plain", "");
  // A file stands where a directory is needed, so the chain cannot be made.
  EXPECT_EQ(SSystem::MakeDirectories(Wide(directory / "plain/inside")), 1);

  EXPECT_EQ(SSystem::CreateDirectory(Wide(directory / "x")), 1);  // exists
  EXPECT_EQ(SSystem::CreateDirectory(Wide(directory / "p/q")), 1);  // one level only
  EXPECT_EQ(SSystem::RemoveDirectory(Wide(directory / "x")), 1);    // not empty
  EXPECT_EQ(SSystem::RemoveFile(Wide(directory / "x")), 1);         // not a file
  // Works where the call on "x" failed, because "z" is empty.
  EXPECT_EQ(SSystem::RemoveDirectory(Wide(directory / "x/y/z")), 0);
  EXPECT_FALSE(DiskExists(directory / "x/y/z"));
  EXPECT_EQ(SSystem::RemoveFile(Wide(directory / "plain")), 0);
  EXPECT_EQ(SSystem::RemoveFile(Wide(directory / "plain")), 1);
}

TEST(SFileTest, PathOperationsAreRelativeToTheFile) {
  TempDirectory directory;
  ASSERT_EQ(mkdir((directory / "sub").c_str(), 0777), 0);
  SFile file;
  // The file's own directory, "sub", becomes the base for all the relative paths below, not the
  // current directory.
  ASSERT_EQ(file.Open(Wide(directory / "sub/base.txt"), SSystem::modeCreate | SSystem::modeWrite), 0);

  SFileInterface* beside = file.OpenFile(u"beside.txt", SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(beside, nullptr);
  delete beside;
  EXPECT_TRUE(DiskExists(directory / "sub/beside.txt"));
  EXPECT_TRUE(file.IsExistingFile(u"beside.txt"));
  EXPECT_FALSE(file.IsExistingFile(u"base.txt.none"));
  EXPECT_EQ(file.OpenFile(u"missing.txt", SSystem::modeRead), nullptr);

  SString full;
  EXPECT_EQ(file.GetFullPath(full, u"..\\up.txt"), 0);
  // The path is joined as text: ".." and the backslash stay as they were given.
  EXPECT_EQ(full, Wide(directory / "sub/..\\up.txt"));
  EXPECT_EQ(file.GetFullPath(full, u"/absolute"), 0);
  // An absolute path is not joined to the base.
  EXPECT_EQ(full, SString(u"/absolute"));

  EXPECT_EQ(file.CreateDirectory(u"made", 0), 0);
  EXPECT_TRUE(DiskExists(directory / "sub/made"));
  SObjectArray<SString> names;
  file.ListDirectories(names, u"made");
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{".", ".."}));
  // An empty path means the directory that holds the file. The directory "made" is in there too
  // but is left out of a file listing.
  file.ListFiles(names, u"");
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{"base.txt", "beside.txt"}));
  // Both names are taken relative to the file, not the new one relative to the old.
  EXPECT_EQ(file.RenameFile(u"beside.txt", u"made/moved.txt"), 0);
  EXPECT_TRUE(DiskExists(directory / "sub/made/moved.txt"));
  // The file goes first, because a directory that still has entries cannot be removed.
  EXPECT_EQ(file.RemoveFile(u"made/moved.txt"), 0);
  EXPECT_EQ(file.RemoveDirectory(u"made"), 0);
  EXPECT_FALSE(DiskExists(directory / "sub/made"));

  // The state query keeps the interface's default: no URL opener, no answer.
  FILE_STATE state;
  EXPECT_EQ(file.QueryFileState(Wide(directory / "sub/base.txt"), &state), 1);
}

TEST(SFileTest, DefaultDirectories) {
  TempDirectory home;
  // Points HOME at the temporary directory, so the results do not depend on the account that runs
  // the test.
  ZorvikTest::ScopedEnv homeVariable("HOME", home.Path().c_str());
  ZorvikTest::ScopedEnv config("XDG_CONFIG_HOME", (home / "conf").c_str());
  // No data directory is given, so the start menu falls back to ".local/share" under HOME, as the
  // table expects.
  ZorvikTest::ScopedEnv data("XDG_DATA_HOME", nullptr);
  ASSERT_EQ(mkdir((home / "conf").c_str(), 0777), 0);
  // Each entry tests one rule of reading the file: "$HOME" is expanded, a trailing slash is
  // dropped and escaped quotes are unescaped. Videos and the desktop have no entry: videos fall
  // back to HOME itself and the desktop to "Desktop" below it.
  WriteDiskFile(home / "conf/user-dirs.dirs",
                "# written by the desktop\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
                "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n");

  struct DirectoryCase {
    const char16_t* name;
    std::string expected;
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  char exe[4096];
  const ssize_t exeLength = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(exeLength, 0);
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exeDirectory(exe, static_cast<size_t>(exeLength));
  // Cuts off the program's name and the slash before it, leaving its directory.
  exeDirectory.erase(exeDirectory.rfind('/'));
  const DirectoryCase cases[] = {
      {u"Current", cwd},
      {u"AppData", home / "conf"},
      {u"UserDocuments", home / "Papers"},
      {u"UserMusic", "/srv/music"},
      {u"UserPictures", home / "My \"Pics\""},
      {u"UserVideos", home.Path()},
      {u"WindowsDesktop", home / "Desktop"},
      {u"WindowsStartMenu", home / ".local/share/applications"},
      {u"WindowsCommonStartMenu", "/usr/share/applications"},
      {u"WindowsProgramFiles", "/opt"},
      {u"Windows", "/usr"},
      {u"WindowsSystem", "/usr/lib"},
      {u"AppInstalled", exeDirectory},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(Utf8(SString(c.name)));
    SString out;
    ASSERT_EQ(SSystem::GetDefaultDirectory(out, c.name, u"App"), 0);
    EXPECT_EQ(Utf8(out), c.expected);
  }
  // Starts with a known text to show that a failed call leaves the output alone.
  SString out(u"unchanged");
  EXPECT_EQ(SSystem::GetDefaultDirectory(out, u"current", u"App"), 1);  // exact case
  EXPECT_EQ(SSystem::GetDefaultDirectory(out, u"Nowhere", u"App"), 1);
  EXPECT_EQ(SSystem::GetDefaultDirectory(out, nullptr, u"App"), 1);
  EXPECT_EQ(out, SString(u"unchanged"));
}

// Runs body in a child whose standard input and output are pipes: input is
// fed to it, and its output and exit code come back.
template <class Body>
std::string RunWithPipes(const std::string& input, Body body, int* exitCode) {
  // Index 0 of a pipe is the end to read from and index 1 the end to write to.
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
    ADD_FAILURE() << "pipe";
    return "";
  }
  // The child must not write out again what the parent's stdio still buffers.
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Makes the pipes descriptors 0 and 1, the ones the console names stand for.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[0]);
    // If the child kept this writing end, its own input would never reach an end and reading it
    // all would hang.
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    _exit(body());
  }
  close(toChild[0]);
  // The parent must give up its copy of the writing end, or the read loop below would wait for
  // more output after the child has ended.
  close(fromChild[1]);
  // All input is written before any output is read, so it has to be small enough for the pipe to
  // hold.
  EXPECT_EQ(write(toChild[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Closing the pipe is what tells the child that its input has ended.
  close(toChild[1]);
  std::string output;
  char buffer[256];
  ssize_t got;
  while ((got = read(fromChild[0], buffer, sizeof(buffer))) > 0) {
    output.append(buffer, static_cast<size_t>(got));
  }
  close(fromChild[0]);
  int status = 0;
  // Collects the child. An end by signal is reported as -1, so it cannot pass for an exit code.
  waitpid(child, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(SFileTest, ConsoleNamesThroughPipes) {
  int exitCode = -1;
  const std::string output = RunWithPipes(
      "line one\nline two\n",
      [] {
        SFile in, out, wrong;
        if (wrong.Open(u"<stdout>", SSystem::modeRead) == 0) return 2;  // needs the write flag
        if (wrong.Open(u"<other>", SSystem::modeRead) == 0) return 3;
        if (in.Open(u"<stdin>", SSystem::modeRead) != 0) return 4;
        if (out.Open(u"<stdout>", SSystem::modeWrite) != 0) return 5;
        std::string text = ReadAll(&in);
        text = "echo:" + text;
        if (out.Write(text.data(), static_cast<unsigned>(text.size())) != text.size()) return 6;
        // The duplicate writes to the same pipe, so its text has to follow the echoed lines.
        SFileInterface* copy = out.Duplicate();
        if (copy == nullptr || copy->Write("+dup", 4) != 4) return 7;
        delete copy;
        return 0;
      },
      &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(output, "echo:line one\nline two\n+dup");
}

TEST(SFileTest, ConsoleDuplicateNeverOpensAFileOfThatName) {
  // A file literally named "<stdin>" in the current directory must not be
  // taken for the console when the console file is duplicated.
  TempDirectory directory;
  WriteDiskFile(directory / "<stdin>", "disk file");
  int exitCode = -1;
  const std::string output = RunWithPipes(
      "console",
      [&directory] {
        // Changes the directory of the child alone; the parent's stays as it was.
        if (chdir(directory.Path().c_str()) != 0) return 2;
        SFile in;
        if (in.Open(u"<stdin>", SSystem::modeRead) != 0) return 3;
        SFileInterface* copy = in.Duplicate();
        if (copy == nullptr) return 4;
        std::string text = ReadAll(copy);
        delete copy;
        // Reading "disk file" here would mean that the duplicate had opened the file by name, and
        // gives code 5.
        return text == "console" ? 0 : 5;
      },
      &exitCode);
  EXPECT_EQ(exitCode, 0);
  // The body writes nothing, so any output would be a stray write to the console.
  EXPECT_EQ(output, "");
}

TEST(SFileTest, FilesLargerThan4GiBSeekAndRead) {
  TempDirectory directory;
  // This is 5368709127, too large for 32 bits. Cut to 32 bits it would become 1073741831, and the
  // checks below would fail.
  const uint64_t far = (uint64_t{5} << 30) + 7;
  SFile file;
  ASSERT_EQ(file.Open(Wide(directory / "sparse"), SSystem::modeCreate | SSystem::modeRead | SSystem::modeWrite), 0);
  // Seeking past the end and then writing leaves a hole, so on most file systems the file takes up
  // little space despite its length.
  ASSERT_EQ(file.Seek(static_cast<int64_t>(far), SFileInterface::SeekBegin), far);
  ASSERT_EQ(file.Write("tail", 4), 4u);
  EXPECT_EQ(file.GetLength(), far + 4);
  EXPECT_EQ(file.GetPosition(), far + 4);
  EXPECT_EQ(file.Seek(-4, SFileInterface::SeekEnd), far);
  char text[8] = {};
  // Eight bytes are asked for but four remain, so the read comes up short. The zeros already in
  // text then end the string for the comparison.
  EXPECT_EQ(file.Read(text, 8), 4u);
  EXPECT_STREQ(text, "tail");
  // Just past 4 GiB the hole reads as zeros.
  EXPECT_EQ(file.Seek(int64_t{1} << 32, SFileInterface::SeekBegin), uint64_t{1} << 32);
  // Filled with ones, so that the zeros can only have come from the read.
  char zeros[4] = {1, 1, 1, 1};
  EXPECT_EQ(file.Read(zeros, 4), 4u);
  EXPECT_EQ(std::count(zeros, zeros + 4, 0), 4);
  FILE_STATE state;
  ASSERT_EQ(SSystem::QueryFileState(Wide(directory / "sparse"), &state), 0);
  EXPECT_EQ(state.size, far + 4);
  // Two bytes into "tail": the cut below has to work beyond 4 GiB as well and leaves "ta" at the
  // end.
  EXPECT_EQ(file.Seek(static_cast<int64_t>(far + 2), SFileInterface::SeekBegin), far + 2);
  EXPECT_EQ(file.SetEndOfFile(), 0);
  EXPECT_EQ(file.GetLength(), far + 2);
}

}  // namespace
