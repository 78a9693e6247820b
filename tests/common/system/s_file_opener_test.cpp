// File-name wildcards, the opener search and the resolution order of opening
// by path (environment, URL opener, disk), with stand-in openers installed in
// the resolver record.
#include "common/system/s_file_opener.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_memory_reference_file.h"
#include "support/temp_directory.h"

namespace {

using SSystem::FILE_STATE;
using SSystem::g_fileResolver;
using SSystem::SFileInterface;
using SSystem::SFileOpener;
using SSystem::SObjectArray;
using SSystem::SString;

// One row of the table: match is the answer expected for this pattern and name, passed in that
// order.
struct NameMatchCase {
  const char16_t* pattern;
  const char16_t* name;
  bool match;
};

TEST(MatchFileNameTest, Table) {
  // Literals ignore case, but the character right after '*' is searched exactly and at its first
  // occurrence. For "*x" against "axbx" the search stops at index 1, the pattern ends there and
  // "bx" is left over, so the row expects false. In "*.txt" that character is the dot, so "TXT"
  // still matches.
  const NameMatchCase cases[] = {
      {u"*.txt", u"Note.TXT", true},
      {u"*.txt", u"Note.dat", false},
      {u"*", u"anything.at.all", true},
      {u"*", u"", true},
      {u"*.*", u"with.dot", true},
      {u"*.*", u"nodot", true},
      {u"abc.*", u"abc", true},
      {u"abc.*", u"abc.dat", true},
      {u"abc.*", u"abcd", false},
      {u"file?.dat", u"file.dat", true},
      {u"file?.dat", u"file1.dat", true},
      {u"file?.dat", u"file12.dat", false},
      {u"*x", u"axbx", false},  // only the first 'x' is tried
      {u"*T", u"at", false},    // the character after '*' is searched exactly
      {u"*t", u"aT", false},
      {u"*t", u"at", true},
      {u"abc?", u"abc", true},
      {u"abc??", u"abc", true},  // a '?' at the name's end consumes nothing
      {u"ABC", u"abc", true},
      {u"abc", u"abcd", false},
      {u"abcd", u"abc", false},
      {u"a*c.txt", u"abbbc.TXT", true},
      {u"a*c.txt", u"abbbd.txt", false},
  };
  for (const NameMatchCase& c : cases) {
    // Names the row in a failure report, because all rows share the same EXPECT line.
    SCOPED_TRACE(std::string(SString(c.pattern).GetMultiByte()) + " / " +
                 SString(c.name).GetMultiByte());
    EXPECT_EQ(SSystem::MatchFileName(c.pattern, c.name), c.match);
  }
  // A null on either side is no match, unlike an empty name, which "*" accepts.
  EXPECT_FALSE(SSystem::MatchFileName(nullptr, u"a"));
  EXPECT_FALSE(SSystem::MatchFileName(u"a", nullptr));
}

// An opener that has the paths it was given and records what it was asked.
class FakeOpener : public SFileOpener {
 public:
  // With the default empty prefix, GetFullPath hands back the path unchanged.
  explicit FakeOpener(std::set<std::u16string> paths, const char16_t* prefix = u"")
      : m_paths(std::move(paths)), m_prefix(prefix) {}

  // The call is recorded before the lookup, so a refused path shows up in calls too. The lookup is
  // exact in case and ignores the flags. The caller owns the returned object.
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override {
    calls.push_back(u"open " + std::u16string(path));
    return m_paths.count(path) != 0 ? new SSystem::SMemoryReferenceFile : nullptr;
  }
  bool IsExistingFile(const char16_t* path) override {
    calls.push_back(u"exists " + std::u16string(path));
    return m_paths.count(path) != 0;
  }
  // Fails with 1 and leaves the record untouched.
  int QueryFileState(const char16_t*, FILE_STATE*) override { return 1; }
  // Adds a name without emptying the array, so a test can tell whether the caller emptied it
  // first.
  void ListFiles(SObjectArray<SString>& names, const char16_t*) override {
    names.Add(new SString(u"listed"));
  }
  void ListDirectories(SObjectArray<SString>&, const char16_t*) override {}
  // The prefix marks who answered: an opener built with "env:" turns "e.txt" into "env:e.txt".
  int GetFullPath(SString& out, const char16_t* path) override {
    out = (m_prefix + path).c_str();
    return 0;
  }

  // Holds the OpenFile and IsExistingFile requests in order; the other methods leave no trace
  // here.
  std::vector<std::u16string> calls;

 private:
  std::set<std::u16string> m_paths;
  std::u16string m_prefix;
};

// The environment as the resolver record sees it.
struct FakeEnvironment {
  // These openers are borrowed from the test body, which must keep them alive while the
  // environment is installed.
  FakeOpener* current = nullptr;
  std::vector<FakeOpener*> openers;
  bool writeAnywhere = false;
  std::set<std::u16string> opens;  // paths its OpenFile answers
  // Also lists the paths that were refused, so its size is the number of times the environment was
  // asked.
  std::vector<std::u16string> openCalls;
};

// EnvironmentHandle takes no argument, so the fake has to be reachable through a global.
FakeEnvironment* g_environment = nullptr;

// FakeEnvironment does not derive from SEnvironmentInterface. The result is a mere handle that may
// be passed back to the hooks below but not used as a real environment.
SSystem::SEnvironmentInterface* EnvironmentHandle() {
  return reinterpret_cast<SSystem::SEnvironmentInterface*>(g_environment);
}
FakeEnvironment* Env(SSystem::SEnvironmentInterface* handle) {
  // Undoes the cast of EnvironmentHandle, which gives back the original pointer.
  return reinterpret_cast<FakeEnvironment*>(handle);
}

class ResolverTest : public ::testing::Test {
 protected:
  // The resolver record is shared by the whole process, so each test starts from an empty one.
  void SetUp() override { g_fileResolver = {}; }
  void TearDown() override {
    // The record and g_environment point at locals of the test body, which are gone by now;
    // clearing them keeps a later test from following them.
    g_fileResolver = {};
    g_environment = nullptr;
  }

  // Keeps the address, not a copy, so a test can change the environment after installing it, as
  // the open-order test does with writeAnywhere.
  void InstallEnvironment(FakeEnvironment& environment) {
    g_environment = &environment;
    g_fileResolver.pfnDefaultEnvironment = EnvironmentHandle;
    g_fileResolver.pfnOpenFile = [](SSystem::SEnvironmentInterface* e, const char16_t* path,
                                    unsigned) -> SFileInterface* {
      Env(e)->openCalls.push_back(path);
      return Env(e)->opens.count(path) != 0 ? new SSystem::SMemoryReferenceFile : nullptr;
    };
    g_fileResolver.pfnCanOpenAllFileForWriting = [](SSystem::SEnvironmentInterface* e) {
      return Env(e)->writeAnywhere;
    };
    g_fileResolver.pfnGetCurrentOpener = [](SSystem::SEnvironmentInterface* e) -> SFileOpener* {
      return Env(e)->current;
    };
    g_fileResolver.pfnGetOpenerCount = [](SSystem::SEnvironmentInterface* e) {
      return static_cast<int>(Env(e)->openers.size());
    };
    // The index is not checked here; it has to lie below the count that the hook above reports.
    g_fileResolver.pfnGetOpener = [](SSystem::SEnvironmentInterface* e, int i) -> SFileOpener* {
      return Env(e)->openers[i];
    };
  }

  void InstallURLOpener(FakeOpener& opener) {
    g_fileResolver.pURLOpener = &opener;
    g_fileResolver.pfnFindScheme = [](const char16_t* path) {
      return SString(path).ComparePrefixNoCase(u"http://") == 0 ? 0 : -1;
    };
  }
};

TEST_F(ResolverTest, FindFileOpenerSearchOrder) {
  // Both first and second have "b.txt", so the expected answer shows that the earlier opener wins.
  FakeOpener current({u"a.txt"}), first({u"b.txt"}), second({u"b.txt", u"c.txt"});
  FakeOpener url({u"http://host/x", u"d.txt"});
  FakeEnvironment environment;
  environment.current = &current;
  environment.openers = {nullptr, &first, &second};  // null entries are skipped
  InstallEnvironment(environment);
  InstallURLOpener(url);

  EXPECT_EQ(SSystem::FindFileOpener(u"a.txt", false), &current);
  EXPECT_EQ(SSystem::FindFileOpener(u"b.txt", false), &first);
  EXPECT_EQ(SSystem::FindFileOpener(u"c.txt", false), &second);
  EXPECT_EQ(SSystem::FindFileOpener(u"c.txt", true), nullptr);  // current only, then URL
  // The path has no scheme, yet the URL opener is found once all the environment's openers have
  // declined.
  EXPECT_EQ(SSystem::FindFileOpener(u"d.txt", false), &url);
  EXPECT_EQ(SSystem::FindFileOpener(u"none", false), nullptr);

  // A path of a registered scheme never reaches the environment's openers.
  current.calls.clear();
  // The searches above filled both logs, so they must be emptied before the checks for silence.
  first.calls.clear();
  // The scheme is recognised in capitals, but the fake's own lookup is exact in case and declines,
  // so the result is null instead of a fall back to the environment.
  EXPECT_EQ(SSystem::FindFileOpener(u"HTTP://host/x", false), nullptr);
  EXPECT_EQ(SSystem::FindFileOpener(u"http://host/x", false), &url);
  EXPECT_TRUE(current.calls.empty());
  EXPECT_TRUE(first.calls.empty());
}

TEST_F(ResolverTest, GetFullPathOfFile) {
  SString out;
  // Nothing installed: the path itself.
  EXPECT_EQ(SSystem::GetFullPathOfFile(out, u"x/y"), 0);
  EXPECT_EQ(out, SString(u"x/y"));

  // The URL opener has no paths at all, so an answer with "url:" shows that it is asked for a full
  // path without having the file.
  FakeOpener env({u"e.txt"}, u"env:"), url({}, u"url:");
  FakeEnvironment environment;
  environment.openers = {&env};
  InstallEnvironment(environment);
  InstallURLOpener(url);
  EXPECT_EQ(SSystem::GetFullPathOfFile(out, u"e.txt"), 0);
  EXPECT_EQ(out, SString(u"env:e.txt"));
  // No environment opener has it: the URL opener answers even so.
  EXPECT_EQ(SSystem::GetFullPathOfFile(out, u"other"), 0);
  EXPECT_EQ(out, SString(u"url:other"));
}

TEST_F(ResolverTest, OpenOrderEnvironmentThenURLThenDisk) {
  ZorvikTest::TempDirectory directory;
  const SString diskPath((directory / "disk.bin").c_str());
  {
    // The inner block closes the file before the table opens it for reading.
    SSystem::SFile file;
    ASSERT_EQ(file.Open(diskPath, SSystem::modeCreate | SSystem::modeWrite), 0);
  }
  SSystem::SMemoryReferenceFile any;  // a file interface whose defaults are tested
  FakeOpener url({u"u.txt"});
  FakeEnvironment environment;
  // The other paths in the table are declined by the environment, which lets the search move on or
  // end there.
  environment.opens = {u"e.txt"};
  InstallEnvironment(environment);
  InstallURLOpener(url);

  struct OpenCase {
    const char16_t* path;
    unsigned flags;
    bool writeAnywhere;
    const char* expectClass;  // null: no file
    bool urlAsked;
  };
  const OpenCase cases[] = {
      {u"e.txt", SSystem::modeRead, false, "SSystem::SMemoryReferenceFile", false},
      {u"u.txt", SSystem::modeRead, false, "SSystem::SMemoryReferenceFile", true},
      {diskPath, SSystem::modeRead, false, "SSystem::SFile", true},
      // A write the environment refuses ends there, unless it accepts all.
      {u"u.txt", SSystem::modeWrite, false, nullptr, false},
      {u"u.txt", SSystem::modeWrite, true, "SSystem::SMemoryReferenceFile", true},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(SString(c.path).GetMultiByte());
    environment.writeAnywhere = c.writeAnywhere;
    environment.openCalls.clear();
    url.calls.clear();
    SFileInterface* file = any.OpenFile(c.path, c.flags);
    // The environment is asked exactly once in each row, even when the file comes from the URL
    // opener or the disk.
    EXPECT_EQ(environment.openCalls.size(), 1u);
    EXPECT_EQ(!url.calls.empty(), c.urlAsked);
    if (c.expectClass == nullptr) {
      EXPECT_EQ(file, nullptr);
    } else {
      // Must stop the test on null, since the next line uses the pointer.
      ASSERT_NE(file, nullptr);
      EXPECT_STREQ(file->GetClassName(), c.expectClass);
    }
    delete file;
  }
}

TEST_F(ResolverTest, DefaultsBeforeStartUp) {
  // No environment, no URL opener: plain disk files open, nothing exists,
  // the listings still empty the caller's array.
  ZorvikTest::TempDirectory directory;
  SSystem::SMemoryReferenceFile any;
  const SString path((directory / "new.txt").c_str());
  // The file is really created on disk, so the false answer of IsExistingFile below comes from the
  // missing openers and not from a missing file.
  SFileInterface* file = any.OpenFile(path, SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetClassName(), "SSystem::SFile");
  delete file;
  EXPECT_FALSE(any.IsExistingFile(path));
  FILE_STATE state;
  EXPECT_EQ(any.QueryFileState(path, &state), 1);
  EXPECT_EQ(any.RemoveFile(path), 1);
  EXPECT_EQ(any.RenameFile(path, path), 1);
  EXPECT_EQ(any.CreateDirectory(path, 0), 1);
  EXPECT_EQ(any.RemoveDirectory(path), 1);
  SString out;
  // Differs from GetFullPathOfFile, which returns 0 and the path itself when nothing is installed.
  EXPECT_EQ(any.GetFullPath(out, path), 1);

  SObjectArray<SString> names;
  // The old entry makes the emptying visible; an untouched array would keep length 1.
  names.Add(new SString(u"stale"));
  any.ListFiles(names, SString(directory.Path().c_str()));
  EXPECT_EQ(names.GetLength(), 0u);
  names.Add(new SString(u"stale"));
  any.ListDirectories(names, SString(directory.Path().c_str()));
  EXPECT_EQ(names.GetLength(), 0u);

  // With a URL opener the listing goes there after emptying.
  FakeOpener url({});
  InstallURLOpener(url);
  names.Add(new SString(u"stale"));
  any.ListFiles(names, u"dir");
  // The fake adds one name and clears nothing, so a length of 1 proves that "stale" was removed
  // before the call.
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(*names[0], SString(u"listed"));
}

TEST(SFileInterfaceTest, StreamSubObjectsAnswerForTheFile) {
  SSystem::SMemoryReferenceFile file;
  SFileInterface* interface = &file;
  SSystem::SInputStream* input = interface;
  SSystem::SOutputStream* output = interface;
  // The stream base sits at another address than the whole object. Without that difference the
  // pointer checks below would prove nothing about adjustment.
  EXPECT_NE(static_cast<void*>(input), static_cast<void*>(interface));
  for (VKLObject* part : {static_cast<VKLObject*>(input), static_cast<VKLObject*>(output)}) {
    EXPECT_STREQ(part->GetClassName(), "SSystem::SMemoryReferenceFile");
    EXPECT_TRUE(part->IsKindOf(&SFileOpener::m_RuntimeClass));
    EXPECT_TRUE(part->IsKindOf(&SSystem::SObject::m_RuntimeClass));
    EXPECT_TRUE(part->IsKindOf(&SSystem::SInputStream::m_RuntimeClass));
    EXPECT_TRUE(part->IsKindOf(&SSystem::SOutputStream::m_RuntimeClass));
    EXPECT_FALSE(part->IsKindOf(&SSystem::SFile::m_RuntimeClass));
    // The cast has to return the address of the requested base, whichever stream it starts from.
    EXPECT_EQ(part->DynamicCast(&SSystem::SInputStream::m_RuntimeClass), input);
    EXPECT_EQ(part->DynamicCast(&SSystem::SOutputStream::m_RuntimeClass), output);
    EXPECT_EQ(part->DynamicCast(&SFileInterface::m_RuntimeClass), interface);
    // From either stream, the VKLObject returned is the one reached through SFileOpener.
    EXPECT_EQ(part->DynamicCast(&VKLObject::m_RuntimeClass),
              static_cast<VKLObject*>(static_cast<SFileOpener*>(interface)));
  }
  EXPECT_EQ(interface->GetFileInterface(), interface);

  // Deleting through a stream sub-object releases the whole file.
  SSystem::SInputStream* owned = new SSystem::SMemoryReferenceFile;
  // The pointer is not the address that new returned, so this depends on a virtual destructor.
  // Nothing is asserted; a wrong release would surface as a crash or in a memory checker.
  delete owned;
}

}  // namespace
