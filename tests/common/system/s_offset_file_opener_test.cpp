// Offset openers: placing paths under a base, refusing paths that would leave
// it, and offset openers over the engine's scheme openers.
#include "common/system/s_offset_file_opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/system/s_file.h"
#include "common/system/s_resource_file.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_url_opener.h"
#include "opener_test_support.h"
#include "support/temp_directory.h"

namespace {

using OpenerTest::CallLog;
using OpenerTest::RecordingOpener;
using SSystem::SOffsetFileOpener;
using SSystem::SString;

// One row of the placement table: a base, a path to put under it, and the result.
struct PlaceCase {
  const char16_t* base;
  const char16_t* path;
  const char16_t* placed;  // u"" when refused
};

TEST(OffsetFileOpenerTest, MakePathTable) {
  const PlaceCase cases[] = {
      {u"dir", u"/x", u"dir/x"},
      {u"dir", u"x/y.txt", u"dir/x/y.txt"},
      {u"dir/", u"\\\\x", u"dir/x"},
      {u"dir", u"", u"dir"},
      {u"http://", u"Host/x", u"http://Host/x"},
      {u"http://", u"host:8080/x", u"http://host:8080/x"},  // a port is no drive
      {u"http://", u"h:80/x", u"http://h:80/x"},
      {u"dir", u"./x/.../y", u"dir/./x/.../y"},
      {u"", u"x/y", u"x/y"},
      {u"", u"/abs/x", u"/abs/x"},  // nothing to stay under: the root is kept
      // Leaving the base: refused.
      {u"dir", u"..", u""},
      {u"dir", u"../x", u""},
      {u"dir", u"a/../../x", u""},
      {u"dir", u"a\\..\\..\\x", u""},
      {u"dir", u"/../x", u""},
      {u"dir", u"C:\\x", u""},
      {u"dir", u"C:", u""},
      {u"dir", u"c:/x", u""},
      {u"dir", u"http://evil/x", u""},
      {u"", u"../x", u""},
      {u"", u"file:///etc/passwd", u""},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(OpenerTest::Utf8(c.base) + " + " + OpenerTest::Utf8(c.path));
    // No inner opener is needed, since placing a path uses only the base and the separator. For
    // a/../../x one step goes in and two go out, which ends above the base, so the result is
    // empty. A name of three dots is an ordinary folder and is kept.
    SOffsetFileOpener opener(c.base, u'/', nullptr, false);
    EXPECT_EQ(opener.MakePath(c.path), SString(c.placed));
  }
}

TEST(OffsetFileOpenerTest, OperationsGoToTheInnerOpenerWithPlacedPaths) {
  CallLog log;
  // The last argument hands the inner opener over to this one, so the test does not delete it.
  SOffsetFileOpener opener(u"base", u'/', new RecordingOpener("inner", &log), true);
  SSystem::SFileInterface* file = opener.OpenFile(u"/a.txt", SSystem::modeRead);
  EXPECT_NE(file, nullptr);
  delete file;
  EXPECT_TRUE(opener.IsExistingFile(u"b"));
  EXPECT_EQ(opener.RenameFile(u"c", u"d/e"), 0);
  SString out;
  EXPECT_EQ(opener.GetFullPath(out, u"f"), 0);
  // The answer is the one the inner opener wrote for the placed path, passed back unchanged.
  EXPECT_EQ(out, SString(u"<base/f>"));
  // Stops on a wrong count before the entries are read by index.
  ASSERT_EQ(log.calls.size(), 4u);
  EXPECT_EQ(log.calls[0], "inner open base/a.txt");
  EXPECT_EQ(log.calls[1], "inner exists base/b");
  // Both names of a rename are placed under the base, not just the first.
  EXPECT_EQ(log.calls[2], "inner rename base/c base/d/e");
  EXPECT_EQ(log.calls[3], "inner full base/f");

  // Refused paths fail without asking the inner opener.
  log.calls.clear();
  SSystem::SObjectArray<SString> names;
  // An entry left from before shows that a refused listing empties the list instead of leaving old
  // names in it.
  names.Add(new SString(u"stale"));
  EXPECT_EQ(opener.OpenFile(u"../secret", SSystem::modeRead), nullptr);
  EXPECT_FALSE(opener.IsExistingFile(u"x/../../y"));
  SSystem::FILE_STATE state;
  // The operations with a number as their answer give 0 for success and 1 for failure, and a
  // refused path counts as a failure.
  EXPECT_EQ(opener.QueryFileState(u"C:/x", &state), 1);
  EXPECT_EQ(opener.RemoveFile(u"http://h/x"), 1);
  // One refused name is enough to stop the rename, even though the first would be fine.
  EXPECT_EQ(opener.RenameFile(u"ok", u"../moved"), 1);
  EXPECT_EQ(opener.CreateDirectory(u"..", 0), 1);
  opener.ListFiles(names, u"../..");
  EXPECT_EQ(names.GetLength(), 0u);
  // The empty log is the real check: a refused path must not reach the inner opener in any form.
  EXPECT_TRUE(log.calls.empty());
}

TEST(OffsetFileOpenerTest, WithoutInnerOpener) {
  // The paths below are all valid under the base, so the failures come from the null inner opener
  // alone.
  SOffsetFileOpener opener(u"base", u'/', nullptr, false);
  SString out;
  SSystem::SObjectArray<SString> names;
  names.Add(new SString(u"stale"));
  EXPECT_EQ(opener.OpenFile(u"a", SSystem::modeRead), nullptr);
  EXPECT_FALSE(opener.IsExistingFile(u"a"));
  EXPECT_EQ(opener.RemoveFile(u"a"), 1);
  EXPECT_EQ(opener.GetFullPath(out, u"a"), 1);
  // The listing still clears the list, as it does for a refused path.
  opener.ListDirectories(names, u"a");
  EXPECT_EQ(names.GetLength(), 0u);
}

TEST(OffsetFileOpenerTest, BasePathJoinsInnerOffsetOpeners) {
  // The outer opener takes this one over, so the pointer stays usable only as long as outer lives.
  auto* inner = new SOffsetFileOpener(u"http://", u'/', nullptr, false);
  SOffsetFileOpener outer(u"host/dir", u'/', inner, true);
  SString base;
  outer.GetBasePath(base);
  // The inner base comes first and the outer one follows it, which gives the whole path as the
  // innermost opener would see it.
  EXPECT_EQ(base, SString(u"http://host/dir"));
  inner->GetBasePath(base);
  EXPECT_EQ(base, SString(u"http://"));
}

// The first bytes of a file, or "(none)" without one.
std::string OffsetOpenerContent(SSystem::SFileInterface* file) {
  // A marker for no file keeps a failed open distinct from an empty file, which gives an empty
  // string.
  if (file == nullptr) {
    return "(none)";
  }
  // At most 16 bytes are compared, which is enough for the short contents the tests write.
  char buffer[16] = {};
  const unsigned read = file->Read(buffer, sizeof buffer);
  return std::string(buffer, read);
}

// The first bytes of path opened for reading through opener.
std::string OffsetOpenerRead(SSystem::SFileOpener* opener, const char16_t* path) {
  // The opened file belongs to the caller, so it is closed and freed on return.
  std::unique_ptr<SSystem::SFileInterface> file(opener->OpenFile(path, SSystem::modeRead));
  return OffsetOpenerContent(file.get());
}

// A disk directory opener reads through the directory it holds: every path
// gets the answer that opening the placed path gives, and the file object
// carries the placed path.
TEST(OffsetFileOpenerTest, DiskDirectoryAnswersAsItsPlacedPaths) {
  ZorvikTest::TempDirectory temp;
  const std::string base = temp / "base";
  std::string deep = "sub";
  // Grows the path to at least 700 characters. The current length at the end of each folder name
  // makes the names differ, while each single name stays short.
  while (deep.size() < 700) {
    deep += "/a-rather-long-folder-name-" + std::to_string(deep.size());
  }
  for (const std::string& folder : {std::string("sub/folder"), deep}) {
    std::filesystem::create_directories(base + "/" + folder);
  }
  std::ofstream(base + "/a.txt") << "a";
  std::ofstream(base + "/sub/b.txt") << "b";
  // The name is given as UTF-8 bytes here and as UTF-16 in the table below, so finding the file
  // needs the right conversion.
  std::ofstream(base + "/sub/\xc3\xa9t\xc3\xa9 \xe5\x90\x8d.txt") << "utf8";
  std::ofstream(base + "/" + deep + "/deep.txt") << "deep";
  // Lies beside the base, not in it: a path that got out through .. would read secret instead of
  // (none).
  std::ofstream(temp / "secret.txt") << "secret";
  // Kept in a variable because the table stores only a pointer into its text.
  const SString deepPath = SString((deep + "/deep.txt").c_str());
  const char16_t* paths[] = {
      u"a.txt",          u"/a.txt",          u"\\\\a.txt",     u"sub/b.txt",      u"sub\\b.txt",
      u"sub//b.txt",     u"./sub/./b.txt",   u"sub/b.txt/",    u"sub/\u00e9t\u00e9 \u540d.txt",
      u"missing.txt",    u"sub",             u"sub/folder",    u"",               u"/",
      u"../secret.txt",  u"sub/../../secret.txt", u"..",   u"C:a.txt",        u"c:/a.txt",
      u"file://a.txt",   u"a.txt:stream",    deepPath.GetString(), u"sub/*.txt",
      u"sub/b.*",        u"sub/f?lder",      u"*",
  };
  // The base exists already, so the opener can take hold of the directory itself.
  SOffsetFileOpener* opener = SSystem::NewOffsetFileOpener(SString(base.c_str()).GetString());
  for (const char16_t* path : paths) {
    SCOPED_TRACE(OpenerTest::Utf8(path));
    std::unique_ptr<SSystem::SFileInterface> held(opener->OpenFile(path, SSystem::modeRead));
    const SString placed = opener->MakePath(path);
    // The reference answer: the same path, placed and opened directly. A refused path has no file
    // on this side, so both sides must then read (none).
    std::unique_ptr<SSystem::SFile> direct(
        placed.IsEmpty() ? nullptr : SSystem::SFile::NewOpenFile(placed, SSystem::modeRead));
    EXPECT_EQ(OffsetOpenerContent(held.get()), OffsetOpenerContent(direct.get()));
    if (held != nullptr) {
      // The cast relies on a disk opener handing out SFile objects. The path must be the full
      // placed one, although the file was opened through the directory held.
      EXPECT_EQ(static_cast<SSystem::SFile*>(held.get())->GetPath(), placed);
    }
    SSystem::FILE_STATE heldState{};
    SSystem::FILE_STATE directState{};
    const int heldAnswer = opener->QueryFileState(path, &heldState);
    // A refused path answers 1 without a direct query to compare with.
    EXPECT_EQ(heldAnswer, placed.IsEmpty() ? 1 : SSystem::QueryFileState(placed, &directState));
    // The state is compared only after success, since a failed query promises nothing about its
    // fields.
    if (heldAnswer == 0) {
      EXPECT_EQ(heldState.attributes, directState.attributes);
      EXPECT_EQ(heldState.size, directState.size);
    }
    // The empty path is an exception: it is placed at the base, which exists, yet the opener
    // answers that it does not.
    EXPECT_EQ(opener->IsExistingFile(path),
              *path != 0 && !placed.IsEmpty() && SSystem::IsExistingFile(placed));
  }
  // Found, and files of the held directory created after the opener.
  EXPECT_EQ(OffsetOpenerRead(opener, u"sub/\u00e9t\u00e9 \u540d.txt"), "utf8");
  std::ofstream(base + "/later.txt") << "later";
  EXPECT_EQ(OffsetOpenerRead(opener, u"later.txt"), "later");
  // Writes go by the placed path as before.
  {
    // The block closes the written file before the disk is checked. The folder new does not exist
    // yet, so the create-directory mode has to make it.
    std::unique_ptr<SSystem::SFileInterface> written(
        opener->OpenFile(u"new/w.txt", SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->Write("w", 1), 1u);
  }
  EXPECT_TRUE(std::filesystem::exists(base + "/new/w.txt"));
  // Every lookup follows the directory held, even when its name moves on.
  std::filesystem::rename(base, temp / "moved");
  // The old name now belongs to a second, different directory. The opener must still find a.txt,
  // which moved away with the first one, and must not see only-new.txt.
  std::filesystem::create_directories(base);
  std::ofstream(base + "/only-new.txt") << "n";
  EXPECT_EQ(OffsetOpenerRead(opener, u"a.txt"), "a");
  EXPECT_TRUE(opener->IsExistingFile(u"a.txt"));
  EXPECT_FALSE(opener->IsExistingFile(u"only-new.txt"));
  delete opener;

  // A base made after its opener is still read, by its path.
  const std::string later = temp / "later-base";
  // Nothing exists under this name yet, so there is no directory to hold and the later read has to
  // go by path.
  opener = SSystem::NewOffsetFileOpener(SString(later.c_str()).GetString());
  std::filesystem::create_directories(later);
  std::ofstream(later + "/x.txt") << "x";
  EXPECT_EQ(OffsetOpenerRead(opener, u"x.txt"), "x");
  delete opener;
}

class EngineTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global. A scheme left in it would shift the indices used below, and the
    // clean-up would remove it as well.
    ASSERT_EQ(SSystem::g_defURLOpener.GetSchemeCount(), 0u) << "the engine is not started here";
    SSystem::g_defURLOpener.AddScheme(u"http://",
                                      new SOffsetFileOpener(u"http://", u'/',
                                                            new RecordingOpener("web", &m_log),
                                                            true),
                                      SSystem::SVirtualURLOpener::SCHEME_NETWORK);
    // Takes index 1, which a test below uses to fetch this opener.
    SSystem::g_defURLOpener.AddScheme(
        u"assets://", new SSystem::SWin32PEBinResourceOpener(&SSystem::g_moduleProgramResources),
        0);
  }
  // Runs before the fixture is destroyed, so the global table no longer leads to an opener that
  // writes into m_log. It also leaves the table empty for the next SetUp.
  void TearDown() override { SSystem::g_defURLOpener.RemoveAllSchemes(); }

  CallLog m_log;
};

TEST_F(EngineTableTest, HttpPathsComeBackWholeToTheInnerOpener) {
  SSystem::SFileInterface* file =
      SSystem::g_defURLOpener.OpenFile(u"HTTP://Host/x", SSystem::modeRead);
  EXPECT_NE(file, nullptr);
  delete file;
  ASSERT_EQ(m_log.calls.size(), 1u);
  EXPECT_EQ(m_log.Last(), "web open http://Host/x");
}

TEST_F(EngineTableTest, NewOffsetFileOpenerOverASchemeBorrowsItsOpener) {
  SOffsetFileOpener* offset = SSystem::NewOffsetFileOpener(u"assets://brimsol");
  ASSERT_NE(offset, nullptr);
  // The scheme is cut from the base and served by the opener of the table; only the rest stays as
  // the offset.
  EXPECT_EQ(offset->GetBase(), SString(u"brimsol"));
  EXPECT_EQ(offset->GetInnerOpener(), SSystem::g_defURLOpener.GetScheme(1).opener);
  SSystem::SFileInterface* file = offset->OpenFile(u"ABOUT.txt", SSystem::modeRead);
  EXPECT_NE(file, nullptr);
  delete file;
  // The inner opener is only borrowed, so this must not delete it: the table goes on using it.
  delete offset;
  // The table's opener is still there and still works.
  EXPECT_TRUE(SSystem::g_defURLOpener.IsExistingFile(u"assets://brimsol/about.txt"));

  // Over the web scheme the offset opener's paths become whole URLs again.
  offset = SSystem::NewOffsetFileOpener(u"http://host/dir/");
  file = offset->OpenFile(u"data.xml", SSystem::modeRead);
  delete file;
  EXPECT_EQ(m_log.Last(), "web open http://host/dir/data.xml");
  delete offset;

  // A plain path gets a standard opener of its own.
  offset = SSystem::NewOffsetFileOpener(u"/tmp/base");
  // Without a scheme nothing is cut, so the whole path is the base.
  EXPECT_EQ(offset->GetBase(), SString(u"/tmp/base"));
  // The cast gives null for an object of another class, so this checks the kind of the inner
  // opener and not just that there is one.
  EXPECT_NE(vkl_cast<SSystem::SStandardFileOpener>(offset->GetInnerOpener()), nullptr);
  delete offset;
}

}  // namespace
