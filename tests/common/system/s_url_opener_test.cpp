// The scheme table: dispatch of every path operation by scheme, the rest of
// the path each opener receives, and the refusal to treat a scheme path as a
// disk path.
#include "common/system/s_url_opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/system/s_file.h"
#include "common/system/s_standard_file_opener.h"
#include "opener_test_support.h"
#include "support/temp_directory.h"

namespace {

using OpenerTest::CallLog;
using OpenerTest::RecordingOpener;
using SSystem::SString;
using SSystem::SVirtualURLOpener;

// One value for each path operation that takes a single path, so that a table row can name the
// call it makes. Run maps a value to the call; a value added here without a case there ends at
// Run's last return and counts as failure. Renaming takes two paths and is tested apart.
enum class Op { kOpen, kExists, kState, kFiles, kDirectories, kRemove, kMkdir, kRmdir, kFull };

class URLOpenerTest : public ::testing::Test {
 protected:
  // The engine's order, with a failing "assets://" and a scheme without opener.
  void SetUp() override {
    // The order of these calls fixes the index of each entry: file 0, http 1, https 2, assets 3,
    // fragments 4, null 5. An entry inserted further up would shift the indexes that the
    // FindScheme test expects.
    m_opener.AddScheme(u"file://", new RecordingOpener("file", &m_log),
                       SVirtualURLOpener::SCHEME_KEEPS_ROOT);
    m_opener.AddScheme(u"http://", new RecordingOpener("http", &m_log),
                       SVirtualURLOpener::SCHEME_NETWORK);
    m_opener.AddScheme(u"https://", new RecordingOpener("https", &m_log),
                       SVirtualURLOpener::SCHEME_NETWORK);
    // The false argument makes this recorder fail: its call is logged, yet the operation reports
    // failure. That separates "asked and failed" from "nobody asked" in the table.
    m_opener.AddScheme(u"assets://", new RecordingOpener("assets", &m_log, nullptr, false), 0);
    m_opener.AddScheme(u"fragments://", new RecordingOpener("fragments", &m_log), 0);
    m_opener.AddScheme(u"null://", nullptr, 0);
  }

  // Runs op on path; 1 for success (a file, true, 0), 0 for failure.
  int Run(Op op, const char16_t* path) {
    // These three only receive results. Run drops their contents, because the table judges an
    // operation by its success and by the call that was logged.
    SSystem::SObjectArray<SString> names;
    SSystem::FILE_STATE state;
    SString out;
    switch (op) {
      case Op::kOpen: {
        SSystem::SFileInterface* file = m_opener.OpenFile(path, SSystem::modeRead);
        // The file belongs to the caller, so it is released here. On the failing rows the pointer
        // is null, and deleting null does nothing.
        delete file;
        return file != nullptr;
      }
      case Op::kExists: return m_opener.IsExistingFile(path);
      // Calls that return 0 for success are turned into 1 here, so that they share one success
      // column with the bool of IsExistingFile.
      case Op::kState: return m_opener.QueryFileState(path, &state) == 0;
      // No result of a listing is examined, so these rows rest on the logged call alone.
      case Op::kFiles: m_opener.ListFiles(names, path); return 1;
      case Op::kDirectories: m_opener.ListDirectories(names, path); return 1;
      case Op::kRemove: return m_opener.RemoveFile(path) == 0;
      case Op::kMkdir: return m_opener.CreateDirectory(path, 0) == 0;
      case Op::kRmdir: return m_opener.RemoveDirectory(path) == 0;
      case Op::kFull: return m_opener.GetFullPath(out, path) == 0;
    }
    return 0;
  }

  // Declared before the table on purpose: members are destroyed in reverse order, so the
  // recorders, which hold a pointer to this log, go while it still exists.
  CallLog m_log;
  SVirtualURLOpener m_opener;
};

// A row is an operation, a path and two independent expectations. "assets open logo.dat" with 0
// means that the opener was asked and failed; "" with 0 means that no opener was asked.
struct DispatchCase {
  Op op;
  const char16_t* path;
  const char* call;  // what the scheme's opener was asked; "" for nothing
  int success;
};

TEST_F(URLOpenerTest, DispatchTable) {
  const DispatchCase cases[] = {
      {Op::kOpen, u"HTTP://Host/x", "http open Host/x", 1},  // schemes ignore ASCII case
      {Op::kOpen, u"https://x", "https open x", 1},          // not the "http://" entry
      {Op::kOpen, u"http:///x", "http open x", 1},           // separators after the scheme go
      {Op::kOpen, u"http://\\/x", "http open x", 1},
      {Op::kOpen, u"file:///etc/hosts", "file open /etc/hosts", 1},  // the root is kept
      {Op::kOpen, u"file://rel/a.txt", "file open rel/a.txt", 1},
      {Op::kOpen, u"file:", "", 0},
      {Op::kOpen, u"assets://logo.dat", "assets open logo.dat", 0},  // no disk attempt after it
      {Op::kOpen, u"null://x", "", 0},    // a scheme without opener is no disk path either
      {Op::kOpen, u"ftp://h/x", "", 0},   // nor is an unregistered one
      {Op::kOpen, nullptr, "", 0},
      {Op::kExists, u"fragments://d/i.xml", "fragments exists d/i.xml", 1},
      {Op::kExists, u"assets://a", "assets exists a", 0},
      {Op::kExists, u"ftp://h/x", "", 0},
      {Op::kState, u"http://h/x", "http state h/x", 1},
      {Op::kState, u"null://x", "", 0},
      {Op::kFiles, u"fragments://d", "fragments files d", 1},
      {Op::kDirectories, u"FILE:///tmp", "file directories /tmp", 1},
      {Op::kRemove, u"https://h/x", "https remove h/x", 1},
      {Op::kRemove, u"ftp://h/x", "", 0},
      {Op::kMkdir, u"file://d", "file mkdir d", 1},
      {Op::kRmdir, u"file://d", "file rmdir d", 1},
      {Op::kFull, u"http://h/x", "http full h/x", 1},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(OpenerTest::Utf8(c.path));
    // The rows share one fixture, so calls left from the row before would spoil the count of one
    // below.
    m_log.calls.clear();
    EXPECT_EQ(Run(c.op, c.path), c.success);
    if (*c.call == 0) {
      EXPECT_TRUE(m_log.calls.empty()) << m_log.Last();
    } else {
      // Exactly one call: a second opener tried after a failure, or the same one asked twice,
      // shows here. The assertion ends the whole test, so later rows do not run after it fails.
      ASSERT_EQ(m_log.calls.size(), 1u);
      EXPECT_EQ(m_log.Last(), c.call);
    }
  }
}

TEST_F(URLOpenerTest, FindSchemeIsTheFirstCaseFoldedPrefix) {
  EXPECT_EQ(m_opener.FindScheme(u"Http://x"), 1);
  EXPECT_EQ(m_opener.FindScheme(u"https://x"), 2);
  EXPECT_EQ(m_opener.FindScheme(u"http:/x"), -1);
  EXPECT_EQ(m_opener.FindScheme(u"x/http://"), -1);
  EXPECT_EQ(m_opener.FindScheme(nullptr), -1);
  EXPECT_EQ(SVirtualURLOpener().FindScheme(u"http://x"), -1);
  EXPECT_EQ(m_opener.GetScheme(1).flags, SVirtualURLOpener::SCHEME_NETWORK);
}

TEST_F(URLOpenerTest, RenameStaysWithinOnePlace) {
  EXPECT_EQ(m_opener.RenameFile(u"http://h/a", u"HTTP://h/b"), 0);
  EXPECT_EQ(m_opener.RenameFile(u"file:///tmp/a", u"file://b"), 0);
  ASSERT_EQ(m_log.calls.size(), 2u);
  EXPECT_EQ(m_log.calls[0], "http rename h/a h/b");
  EXPECT_EQ(m_log.calls[1], "file rename /tmp/a b");

  // Different schemes, or a scheme and the disk: refused, nothing asked or moved.
  ZorvikTest::TempDirectory directory;
  const std::string disk = directory / "b";
  std::ofstream(disk) << "keep";
  m_log.calls.clear();
  // 1 is the failure result. The disk file is the target here and the source in the next call, so
  // a fallback to a disk rename could touch it in either direction.
  EXPECT_EQ(m_opener.RenameFile(u"assets://a", SString(disk.c_str())), 1);
  EXPECT_EQ(m_opener.RenameFile(SString(disk.c_str()), u"http://h/b"), 1);
  EXPECT_EQ(m_opener.RenameFile(u"http://h/a", u"https://h/a"), 1);
  EXPECT_TRUE(m_log.calls.empty());
  EXPECT_TRUE(std::filesystem::exists(disk));

  // Two disk paths go to the disk.
  const std::string moved = directory / "c";
  EXPECT_EQ(m_opener.RenameFile(SString(disk.c_str()), SString(moved.c_str())), 0);
  EXPECT_TRUE(std::filesystem::exists(moved));
}

TEST_F(URLOpenerTest, PathsWithoutSchemeAreDiskPaths) {
  ZorvikTest::TempDirectory directory;
  const std::string file = directory / "data.bin";
  std::ofstream(file) << "12345";
  const SString path(file.c_str());
  SSystem::SFileInterface* opened = m_opener.OpenFile(path, SSystem::modeRead);
  ASSERT_NE(opened, nullptr);
  // The class name shows that a disk file was opened and not a recorder's file.
  EXPECT_STREQ(opened->GetClassName(), "SSystem::SFile");
  EXPECT_EQ(opened->GetLength(), 5u);
  delete opened;
  EXPECT_TRUE(m_opener.IsExistingFile(path));
  SString out;
  EXPECT_EQ(m_opener.GetFullPath(out, path), 0);
  EXPECT_EQ(out, path);
  SSystem::SObjectArray<SString> names;
  m_opener.ListFiles(names, SString(directory.Path().c_str()));
  // Asserted, since names[0] is read next. The listing gives the bare file name without its
  // folder.
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(*names[0], SString(u"data.bin"));
  EXPECT_TRUE(m_log.calls.empty());
}

// On this system "http://h/x" is also the relative path of a file "x" in the
// folders "http:" and "h". A scheme path must never reach such a file: not
// after its scheme's opener failed, not without an entry for the scheme, and
// not through the disk functions or the default opening order.
TEST_F(URLOpenerTest, SchemePathsNeverReachTheDisk) {
  ZorvikTest::TempDirectory directory;
  std::filesystem::create_directories(directory / "http:/h");
  std::filesystem::create_directories(directory / "assets:/a");
  std::ofstream(directory / "http:/h/x") << "not a download";
  std::ofstream(directory / "assets:/a/b") << "not a resource";
  // The relative paths below lead to the files just made only from this working directory. Being
  // declared after the directory, this object is destroyed before it.
  OpenerTest::ScopedWorkingDirectory cwd(directory.Path());
  ASSERT_TRUE(cwd.Changed());

  SVirtualURLOpener failing;
  failing.AddScheme(u"http://", new RecordingOpener("http", &m_log, nullptr, false), 0);
  EXPECT_EQ(failing.OpenFile(u"http://h/x", SSystem::modeRead), nullptr);
  EXPECT_FALSE(failing.IsExistingFile(u"http://h/x"));
  SSystem::FILE_STATE state;
  EXPECT_EQ(failing.QueryFileState(u"http://h/x", &state), 1);
  // One call for each of the three operations: the opener was asked every time, and its failure
  // was final.
  EXPECT_EQ(m_log.calls.size(), 3u);

  SVirtualURLOpener empty;
  EXPECT_EQ(empty.OpenFile(u"assets://a/b", SSystem::modeRead), nullptr);
  EXPECT_FALSE(empty.IsExistingFile(u"assets://a/b"));
  EXPECT_EQ(empty.RemoveFile(u"assets://a/b"), 1);
  // From here on no table takes part: the disk functions and the default order must refuse the
  // path by its form.
  EXPECT_EQ(SSystem::SFile::NewOpenFile(u"http://h/x", SSystem::modeRead), nullptr);
  EXPECT_FALSE(SSystem::IsExistingFile(u"http://h/x"));
  EXPECT_EQ(SSystem::SFileInterface::OpenDefaultFile(u"http://h/x", SSystem::modeRead), nullptr);
  EXPECT_TRUE(std::filesystem::exists(directory / "assets:/a/b"));

  // The same names without "//" are ordinary relative paths.
  SSystem::SFileInterface* plain = empty.OpenFile(u"http:/h/x", SSystem::modeRead);
  // This proves that the prepared file can be reached from here, so the failures above are
  // refusals and not missing files.
  ASSERT_NE(plain, nullptr);
  delete plain;
}

TEST_F(URLOpenerTest, RemoveAllSchemesDeletesTheOpeners) {
  // Counts its living instances through a pointer, up on construction and down on destruction, so
  // that the test sees when the table deletes the openers it was given.
  struct CountedOpener : RecordingOpener {
    CountedOpener(CallLog* log, int* alive) : RecordingOpener("c", log), m_alive(alive) {
      ++*m_alive;
    }
    ~CountedOpener() override { --*m_alive; }
    int* m_alive;
  };
  // Declared outside the block because the table's destructor still writes to it through the
  // openers.
  int alive = 0;
  {
    SVirtualURLOpener table;
    table.AddScheme(u"a://", new CountedOpener(&m_log, &alive), 0);
    table.AddScheme(u"b://", new CountedOpener(&m_log, &alive), 0);
    EXPECT_EQ(alive, 2);
    table.RemoveAllSchemes();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(table.GetSchemeCount(), 0u);
    EXPECT_EQ(table.FindScheme(u"a://x"), -1);
    // Adding again shows that an emptied table can be filled anew, and leaves the destructor one
    // opener to delete.
    table.AddScheme(u"a://", new CountedOpener(&m_log, &alive), 0);
  }
  EXPECT_EQ(alive, 0) << "the destructor empties the table too";
}

// HasURLScheme judges the form alone, without a table. The accepted rows begin with a letter, go
// on with letters, ".", "+" or "-", and end the scheme with "://"; a leading digit, a blank inside
// or a single slash is refused.
TEST(HasURLSchemeTest, Table) {
  const struct {
    const char16_t* path;
    bool scheme;
  } cases[] = {
      {u"http://h", true},  {u"svn+ssh://h", true}, {u"a.b-c://", true}, {u"x://", true},
      {u"http:/h", false},  {u"1http://h", false},  {u"/http://h", false}, {u"ht tp://h", false},
      {u"C:/x", false},     {u"", false},           {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SSystem::HasURLScheme(c.path), c.scheme) << OpenerTest::Utf8(c.path);
  }
}

TEST(StandardFileOpenerTest, UsesTheEngineTableAndKeepsFullPaths) {
  CallLog log;
  // The table is global, and this test empties it at the end; entries already present would be
  // lost then.
  ASSERT_EQ(SSystem::g_defURLOpener.GetSchemeCount(), 0u) << "the engine is not started here";
  SSystem::g_defURLOpener.AddScheme(u"mem://", new RecordingOpener("mem", &log), 0);
  SSystem::SStandardFileOpener standard;
  SSystem::SFileInterface* file = standard.OpenFile(u"mem://a/b", SSystem::modeRead);
  EXPECT_NE(file, nullptr);
  delete file;
  EXPECT_EQ(standard.RenameFile(u"mem://a", u"mem://b"), 0);
  SString out;
  // The scheme path comes back whole, and the opener is not asked: the log below holds only the
  // open and the rename.
  EXPECT_EQ(standard.GetFullPath(out, u"mem://a/b"), 0);
  EXPECT_EQ(out, SString(u"mem://a/b"));
  // This has to happen before the function returns, because the global table would otherwise keep
  // a recorder that points to the local log.
  SSystem::g_defURLOpener.RemoveAllSchemes();
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0], "mem open a/b");
  EXPECT_EQ(log.calls[1], "mem rename a b");
  EXPECT_TRUE(standard.IsKindOf(&SSystem::SFileOpener::m_RuntimeClass));
  EXPECT_FALSE(standard.IsKindOf(&SVirtualURLOpener::m_RuntimeClass));
}

}  // namespace
