// The application environment: where a path opens (save directory, opener
// table, URL opener, disk) for reading and for writing, confinement to the
// save directory, listings over every opener, path variables and the default
// environment's lifetime while other threads open files through it.
#include "common/system/s_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_offset_file_opener.h"
#include "opener_test_support.h"
#include "support/temp_directory.h"

namespace {

using OpenerTest::CallLog;
using OpenerTest::RecordingOpener;
using SSystem::g_fileResolver;
using SSystem::SEnvironment;
using SSystem::SFileInterface;
using SSystem::SString;
using ZorvikTest::TempDirectory;

// Puts a recording URL opener into the resolver for the test's lifetime.
class EnvironmentResolverScope {
 public:
  EnvironmentResolverScope(CallLog* log, bool urlSucceeds)
      : m_saved(g_fileResolver), m_url("url", log, nullptr, urlSucceeds) {
    g_fileResolver.pURLOpener = &m_url;
    g_fileResolver.pfnFindScheme = nullptr;
  }
  ~EnvironmentResolverScope() { g_fileResolver = m_saved; }

 private:
  SSystem::FILE_RESOLVER m_saved;
  RecordingOpener m_url;
};

struct ResolutionCase {
  const char* title;
  bool currentOpener;
  bool acceptAll;
  bool urlSucceeds;
  const char16_t* path;
  unsigned flags;
  bool opens;
  std::vector<std::string> calls;
};

constexpr unsigned kRead = SSystem::modeRead;
constexpr unsigned kWrite = SSystem::modeCreate | SSystem::modeWrite;

TEST(EnvironmentOpenFileTest, ResolutionOrder) {
  const ResolutionCase cases[] = {
      {"no save directory: table in order, then found", false, false, false, u"a.txt", kRead,
       true, {"A open a.txt", "A open dir\\a.txt", "B open a.txt"}},
      {"no save directory: writing goes nowhere", false, false, true, u"a.txt", kWrite, false, {}},
      {"rooted read skips the table", false, false, true, u"/abs/a.txt", kRead, true,
       {"url open /abs/a.txt"}},
      {"flag clear: drive path confined", true, false, true, u"C:\\data\\save.dat", kWrite, true,
       {"cur open data\\save.dat"}},
      {"flag clear: write refused by the save directory reaches nothing else", true, false, true,
       u"save.dat", kWrite, false, {"cur open save.dat"}},
      {"flag set: URL opener before the save directory", true, true, false,
       u"C:\\data\\save.dat", kWrite, false,
       {"url open C:\\data\\save.dat", "cur open C:\\data\\save.dat"}},
      {"flag set: relative path goes to the save directory unchanged", true, true, true,
       u"data\\save.dat", kWrite, false, {"cur open data\\save.dat"}},
      {"parent components refused", true, false, true, u"..\\..\\x", kWrite, false, {}},
      {"parent after a name refused", true, false, true, u"a\\..\\..\\x", kWrite, false, {}},
      {"nothing left after the prefix refused", true, false, true, u"C:\\\\", kWrite, false, {}},
      {"dot components dropped", true, false, true, u"/./a//b.txt", kWrite, false,
       {"cur open a\\b.txt"}},
  };
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.title);
    CallLog log;
    EnvironmentResolverScope resolver(&log, c.urlSucceeds);
    SEnvironment environment;
    environment.AddOpener(new RecordingOpener("A", &log, nullptr, false), u"first", u"dir");
    environment.AddOpener(new RecordingOpener("B", &log, nullptr, true), u"second", u"");
    environment.AcceptAllFileForWriting(c.acceptAll);
    if (c.currentOpener) {
      // The save directory refuses writes, so every later step shows.
      environment.SetCurrentOpener(new RecordingOpener("cur", &log, nullptr, c.flags == kWrite &&
                                                                                 c.opens));
    }
    std::unique_ptr<SFileInterface> file(environment.OpenFile(c.path, c.flags));
    EXPECT_EQ(file != nullptr, c.opens);
    EXPECT_EQ(log.calls, c.calls);
  }
}

TEST(EnvironmentOpenFileTest, DisabledOpenerSkippedForOpeningButAnswersExistence) {
  CallLog log;
  EnvironmentResolverScope resolver(&log, false);
  SEnvironment environment;
  environment.AddOpener(new RecordingOpener("A", &log), u"archive", u"");
  environment.EnableOpener(u"archive", false);
  environment.EnableOpener(u"missing", true);
  EXPECT_EQ(environment.OpenFile(u"x/a.txt", kRead), nullptr);  // no disk file either
  EXPECT_EQ(log.Count("A open x/a.txt"), 0u);
  EXPECT_TRUE(environment.IsExistingFile(u"x/a.txt"));
  SSystem::FILE_STATE state{};
  EXPECT_EQ(environment.QueryFileState(u"x/a.txt", &state), 0);
  environment.EnableOpener(u"archive", true);
  std::unique_ptr<SFileInterface> file(environment.OpenFile(u"x/a.txt", kRead));
  EXPECT_NE(file, nullptr);
}

TEST(EnvironmentOpenFileTest, ExistenceAsksTheSaveDirectoryForTheNameAlone) {
  CallLog log;
  EnvironmentResolverScope resolver(&log, false);
  SEnvironment environment;
  environment.AddOpener(new RecordingOpener("A", &log, nullptr, false), u"a", u"");
  environment.SetCurrentOpener(new RecordingOpener("cur", &log, nullptr, true));
  EXPECT_TRUE(environment.IsExistingFile(u"sub\\name.txt"));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A exists sub\\name.txt", "cur exists name.txt"}));
  log.calls.clear();
  environment.AcceptAllFileForWriting(true);
  SSystem::FILE_STATE state{};
  EXPECT_EQ(environment.QueryFileState(u"sub\\name.txt", &state), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A state sub\\name.txt", "cur state sub\\name.txt"}));
  environment.SetCurrentOpener(nullptr);
  environment.RemoveOpener(u"a");
  EXPECT_FALSE(environment.IsExistingFile(u"sub\\name.txt"));
  EXPECT_EQ(environment.QueryFileState(u"sub\\name.txt", &state), 1);
}

// A real tree: writes confined to the save directory land inside it, and a
// path of a URL scheme is never taken for a disk file.
TEST(EnvironmentOpenFileTest, RealSaveDirectory) {
  TempDirectory temp;
  SEnvironment environment;
  environment.SetCurrentOpener(SSystem::NewOffsetFileOpener(SString(temp.Path().c_str()).GetString()));
  {
    std::unique_ptr<SFileInterface> file(environment.OpenFile(
        u"C:\\data\\save.dat", kWrite | SSystem::modeCreateDirectory));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("saved", 5), 5u);
  }
  std::ifstream saved(temp.Path() + "/data/save.dat");
  std::string text;
  saved >> text;
  EXPECT_EQ(text, "saved");
  EXPECT_EQ(environment.OpenFile(u"..\\escaped.dat", kWrite), nullptr);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temp.Path()).parent_path() / "escaped.dat"));

  OpenerTest::ScopedWorkingDirectory cwd(temp.Path());
  std::filesystem::create_directories(temp.Path() + "/assets:");
  std::ofstream(temp.Path() + "/assets:/x.txt") << "disk";
  SEnvironment reader;
  EXPECT_EQ(reader.OpenFile(u"assets://x.txt", kRead), nullptr);
}

TEST(EnvironmentListTest, PatternsOverEveryOpener) {
  TempDirectory one;
  TempDirectory two;
  std::filesystem::create_directories(one.Path() + "/images");
  std::filesystem::create_directories(two.Path() + "/images");
  std::ofstream(one.Path() + "/images/a.png") << "a";
  std::ofstream(one.Path() + "/images/b.txt") << "b";
  std::ofstream(two.Path() + "/images/c.png") << "c";
  std::ofstream(two.Path() + "/readme.txt") << "r";
  SEnvironment environment;
  environment.AddOpener(SSystem::NewOffsetFileOpener(SString(one.Path().c_str()).GetString()),
                        u"one", u"");
  environment.AddOpener(SSystem::NewOffsetFileOpener(SString(two.Path().c_str()).GetString()),
                        u"two", u"");
  const auto list = [&](const char16_t* pattern) {
    SSystem::SObjectArray<SString> files;
    EXPECT_EQ(environment.ListArchiveFiles(files, pattern), 0);
    std::set<std::string> names;
    for (unsigned i = 0; i < files.GetLength(); ++i) {
      names.insert(files[i]->GetMultiByte());
    }
    return names;
  };
  EXPECT_EQ(list(u"images\\*.png"), (std::set<std::string>{"images\\a.png", "images\\c.png"}));
  EXPECT_EQ(list(u"*.txt"), (std::set<std::string>{"readme.txt"}));
  EXPECT_TRUE(list(u"missing\\*").empty());
}

TEST(EnvironmentTableTest, NamesAndRemoval) {
  CallLog log;
  SEnvironment environment;
  environment.AddOpener(new RecordingOpener("A", &log), u"", u"");
  environment.AddOpener(new RecordingOpener("B", &log), u"b", u"");
  environment.AddOpener(new RecordingOpener("C", &log), u"b", u"");
  SString name(u"unchanged");
  EXPECT_FALSE(environment.GetOpenerName(name, 0));
  EXPECT_FALSE(environment.GetOpenerName(name, 3));
  EXPECT_FALSE(environment.GetOpenerName(name, -1));
  EXPECT_EQ(name, u"unchanged");
  EXPECT_EQ(environment.FindOpener(u"b"), 1);
  EXPECT_EQ(environment.FindOpener(u"B"), -1);
  environment.RemoveOpener(u"none");
  EXPECT_EQ(environment.GetOpenerCount(), 3);
  environment.RemoveOpener(u"b");
  EXPECT_EQ(environment.GetOpenerCount(), 2);
  EXPECT_EQ(environment.GetOpener(1)->IsExistingFile(u"probe"), true);
  EXPECT_EQ(log.Last(), "C exists probe");
  EXPECT_EQ(environment.GetOpener(2), nullptr);
  environment.SetBaseDirectory(u"C:\\base");
  SString full;
  EXPECT_EQ(environment.MakeFullPath(full, u"sub\\x.dat"), u"C:\\base\\sub\\x.dat");
}

TEST(EnvironmentSettingsTest, DefaultsAndReset) {
  SEnvironment environment;
  EXPECT_FALSE(environment.IsEnabledZorvik2JITCompiler());
  EXPECT_TRUE(environment.IsEnabledZorvik2JITBoundary());
  EXPECT_EQ(environment.GetZorvik2JITFeatures(), ~0ull);
  EXPECT_EQ(environment.GetMaxHeapBlock(), 0x2000u);
  EXPECT_EQ(environment.GetHeapSize(), 0xFF00u);
  EXPECT_EQ(environment.GetInitStackSize(), 0x1000u);
  EXPECT_FALSE(environment.CanOpenAllFileForWriting());
  environment.EnableZorvik2JITCompiler(true);
  environment.SetHeapSize(1);
  environment.AcceptAllFileForWriting(true);
  environment.SetApplicationName(u"Game");
  environment.ResetEnvironment();
  EXPECT_FALSE(environment.IsEnabledZorvik2JITCompiler());
  EXPECT_EQ(environment.GetHeapSize(), 0xFF00u);
  EXPECT_FALSE(environment.CanOpenAllFileForWriting());
  SString name;
  environment.GetApplicationName(name);
  EXPECT_EQ(name, u"Game");
}

TEST(EnvironmentPathVariableTest, Expansion) {
  SEnvironment environment;
  environment.SetPathVariable(u"A", u"alpha");
  environment.SetPathVariable(u"LOOP", u"$(A)");
  environment.SetPathVariable(u"A", u"first");
  const struct {
    const char16_t* text;
    const char16_t* expanded;
  } cases[] = {
      {u"$(A)\\x", u"first\\x"},
      {u"$(A)$(A)", u"firstfirst"},
      {u"$(LOOP)", u"$(A)"},  // values are not expanded again
      {u"$(B)/$(A)", u"$(B)/first"},
      {u"$(A", u"$(A"},
      {u"$($(A)", u"$($(A)"},
      {u"$()", u"$()"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SString text(c.text);
    environment.ExpandPathVariables(text);
    EXPECT_EQ(text, c.expanded) << SString(c.text).GetMultiByte();
  }
  environment.InitializePathVariables();
  SString current(u"$(CURRENT)|$(SYSTEM)|$(SYSDRV)");
  environment.ExpandPathVariables(current);
  const std::string expected = std::filesystem::current_path().string() + "|/usr/share|";
  EXPECT_EQ(current.GetMultiByte(), expected);
}

// Threads open files through the default environment while it is cleared
// and destroyed: each open finds it alive or finds none.
TEST(EnvironmentDefaultTest, ClearingWaitsForCallsInside) {
  TempDirectory temp;
  std::ofstream(temp.Path() + "/data.txt") << "x";
  for (int round = 0; round < 20; ++round) {
    auto* environment = new SEnvironment;
    environment->AddOpener(SSystem::NewOffsetFileOpener(SString(temp.Path().c_str()).GetString()),
                           u"dir", u"");
    ASSERT_TRUE(SSystem::SEnvironmentInterface::SetDefault(environment));
    EXPECT_FALSE(SSystem::SEnvironmentInterface::SetDefault(environment));
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&] {
        while (!stop.load()) {
          std::unique_ptr<SFileInterface> file(SFileInterface::OpenDefaultFile(u"data.txt", kRead));
          opened += file != nullptr ? 1 : 0;
        }
      });
    }
    while (opened.load() == 0) {
      std::this_thread::yield();
    }
    delete environment;  // clears the default and waits for the opens inside it
    EXPECT_EQ(SSystem::SEnvironmentInterface::m_pDefault.load(), nullptr);
    stop = true;
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
}

}  // namespace
