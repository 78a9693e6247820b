// Embedded files: lookup without case, the read-only file, its duplicate, and
// the library's own assets through "assets://".
#include "common/system/s_resource_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/system/s_string.h"
#include "common/system/s_url_opener.h"
#include "support/source_path.h"
#include "support/string_conversions.h"

namespace {

using SSystem::RESOURCE_ENTRY;
using SSystem::RESOURCE_MODULE;
using SSystem::SWin32PEBinResourceFile;
using SSystem::SWin32PEBinResourceOpener;

// Checks files embedded in the program, first with a module of three entries built here, then with
// the library's own. Lookup takes a name to an entry, the file object reads that entry's bytes,
// and the opener offers such files to callers, also behind a URL scheme. Files returned by
// Duplicate and OpenFile are deleted by the caller. This first array has a zero byte at offset 4,
// so its length of 7 has to come from sizeof.
const unsigned char kLogo[] = {'L', 'O', 'G', 'O', 0, 1, 2};
const unsigned char kNested[] = {'n'};
// One name is stored in upper case and one in lower, so lookup cannot get by with folding the
// requested name alone.
const RESOURCE_ENTRY kEntries[] = {
    {"LOGO.DAT", kLogo, sizeof(kLogo)},
    {"dir/a.txt", kNested, sizeof(kNested)},
    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", kNested, sizeof(kNested)},  // UTF-8 name
};
// The count is written by hand and must follow the number of entries above.
const RESOURCE_MODULE kModule = {kEntries, 3};

using ZorvikTest::ReadAll;

TEST(ResourceFileTest, NamesCompareWithoutCase) {
  const struct {
    const char16_t* name;
    const RESOURCE_ENTRY* entry;
  } cases[] = {
      {u"logo.dat", &kEntries[0]}, {u"Logo.Dat", &kEntries[0]}, {u"DIR\\A.TXT", &kEntries[1]},
      {u"dir/a.txt", &kEntries[1]}, {u"日本.TXT", &kEntries[2]},  {u"logo.da", nullptr},
      {u"logo.datx", nullptr},     {u"", nullptr},              {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Compares addresses, so the result must be the module's own entry. A backslash matches the
    // stored slash, while "logo.da" and "logo.datx" show that the whole name has to match.
    EXPECT_EQ(SSystem::FindResource(&kModule, c.name), c.entry);
  }
  EXPECT_EQ(SSystem::FindResource(nullptr, u"logo.dat"), nullptr);
}

TEST(ResourceFileTest, ReadOnlyMemoryFileAndItsDuplicate) {
  SWin32PEBinResourceFile file;
  ASSERT_EQ(file.Open(&kModule, u"logo.dat"), 0);
  EXPECT_EQ(file.GetLength(), sizeof(kLogo));
  char head[4];
  // Moves the position to 4, which the checks on the duplicate below rely on.
  ASSERT_EQ(file.Read(head, 4), 4u);
  EXPECT_EQ(std::string(head, 4), "LOGO");
  EXPECT_EQ(file.Write("XXXX", 4), 0u);
  EXPECT_EQ(file.SetEndOfFile(), 1);
  EXPECT_EQ(file.GetLength(), sizeof(kLogo));

  SSystem::SFileInterface* copy = file.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetClassName(), "SSystem::SWin32PEBinResourceFile");
  // The duplicate starts at 0 although the original stands at 4, and reading it to the end does
  // not move the original.
  EXPECT_EQ(copy->GetPosition(), 0u);
  EXPECT_EQ(ReadAll(copy), std::string(reinterpret_cast<const char*>(kLogo), sizeof(kLogo)));
  EXPECT_EQ(file.GetPosition(), 4u);
  // One byte before the end of 7 is offset 6, where the last byte, 2, is all that is left to read.
  EXPECT_EQ(file.Seek(-1, SSystem::SFileInterface::SeekEnd), sizeof(kLogo) - 1);
  EXPECT_EQ(ReadAll(&file), std::string(1, '\2'));
  delete copy;

  // A failed open leaves nothing attached.
  EXPECT_EQ(file.Open(&kModule, u"missing"), 1);
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.Open(nullptr, u"logo.dat"), 1);
}

TEST(ResourceFileTest, OpenerFindsButNeverWrites) {
  SWin32PEBinResourceOpener opener(&kModule);
  // Even with modeCreate the entry opens with its one byte, so nothing was emptied.
  SSystem::SFileInterface* file = opener.OpenFile(u"Dir/A.txt", SSystem::modeCreate);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetLength(), 1u);
  delete file;
  EXPECT_EQ(opener.OpenFile(u"nothing", SSystem::modeRead), nullptr);
  EXPECT_TRUE(opener.IsExistingFile(u"LOGO.dat"));
  // "dir" is just the start of an entry's name; folders have no entry of their own.
  EXPECT_FALSE(opener.IsExistingFile(u"dir"));
  SSystem::FILE_STATE state;
  EXPECT_EQ(opener.QueryFileState(u"logo.dat", &state), 1);
  EXPECT_EQ(opener.RemoveFile(u"logo.dat"), 1);
  EXPECT_EQ(opener.RenameFile(u"logo.dat", u"x"), 1);
  SSystem::SObjectArray<SSystem::SString> names;
  names.Add(new SSystem::SString(u"kept"));
  opener.ListFiles(names, u"");
  // Listing adds nothing and leaves the element already in the array.
  EXPECT_EQ(names.GetLength(), 1u);
  EXPECT_TRUE(SSystem::FindResource(&kModule, u"logo.dat") != nullptr);
}

// The library embeds assets/ when it is built: the embedded bytes are the
// file's, found under any case through the "assets://" scheme.
TEST(ResourceFileTest, LibraryAssetsOpenThroughTheScheme) {
  const std::string source = ZorvikTest::SourcePath("assets/brimsol/about.txt");
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in) << source;
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // The opener is shared by the whole process, so a scheme left by something else could answer
  // instead of the one added next.
  ASSERT_EQ(SSystem::g_defURLOpener.GetSchemeCount(), 0u) << "the engine is not started here";
  SSystem::g_defURLOpener.AddScheme(
      u"assets://", new SWin32PEBinResourceOpener(&SSystem::g_moduleProgramResources), 0);
  SSystem::SFileInterface* file =
      SSystem::g_defURLOpener.OpenFile(u"ASSETS://Brimsol/ABOUT.TXT", SSystem::modeRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), expected);
  delete file;
  EXPECT_EQ(SSystem::g_defURLOpener.OpenFile(u"assets://brimsol/missing.txt", SSystem::modeRead),
            nullptr);
  // Empties the shared list again, so a later test that expects no schemes still finds none.
  SSystem::g_defURLOpener.RemoveAllSchemes();
}

}  // namespace
