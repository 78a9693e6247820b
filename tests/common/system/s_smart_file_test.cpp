// File wrappers: forwarding to the wrapped file, ownership, duplicates and
// path operations sent to an opener held by weak reference.
#include "common/system/s_smart_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/s_file.h"
#include "common/system/s_memory_reference_file.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SFileInterface;
using SSystem::SMemoryReferenceFile;
using SSystem::SSmartFile;
using SSystem::SString;

// Counts its deletions.
class CountedFile : public SMemoryReferenceFile {
 public:
  // The counter is borrowed and is written from the destructor, so it has to outlive the object;
  // the tests declare it before any file that uses it.
  CountedFile(void* data, unsigned length, int* deletions)
      : SMemoryReferenceFile(data, length), m_deletions(deletions) {}
  ~CountedFile() override { ++*m_deletions; }

 private:
  int* m_deletions;
};

TEST(SSmartFileTest, WithoutAFileItIsEmptyAndCannotSeek) {
  SSmartFile file;
  char byte;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.Write(&byte, 1), 0u);
  EXPECT_FALSE(file.IsSeekable());
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.Seek(3, 0), 0u);
  EXPECT_EQ(file.GetPosition(), 0u);
  EXPECT_EQ(file.SetEndOfFile(), 1);
  EXPECT_EQ(file.Duplicate(), nullptr);
  SString out;
  EXPECT_EQ(file.GetFullPath(out, u"x"), 1);
  EXPECT_EQ(file.CreateDirectory(u"x", 0), 1);
  EXPECT_EQ(file.RemoveDirectory(u"x"), 1);
}

TEST(SSmartFileTest, ForwardsAndOwns) {
  char block[8] = {'0', '1', '2', '3', '4', '5', '6', '7'};
  int deletions = 0;
  {
    // The position runs 0, then 2 after the seek, 4 after reading "23", and 6 after writing "ab"
    // over bytes 4 and 5. SetEndOfFile then cuts the length from 8 to that position, 6.
    SSmartFile file(nullptr, new CountedFile(block, 8, &deletions), true);
    EXPECT_TRUE(file.IsSeekable());
    EXPECT_EQ(file.GetLength(), 8u);
    EXPECT_EQ(file.Seek(2, 0), 2u);
    char two[2];
    EXPECT_EQ(file.Read(two, 2), 2u);
    EXPECT_EQ(two[0], '2');
    EXPECT_EQ(file.Write("ab", 2), 2u);
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.SetEndOfFile(), 0);
    EXPECT_EQ(file.GetLength(), 6u);

    // Replacing an owned file deletes it; a borrowed one is left alone.
    CountedFile borrowed(block, 8, &deletions);
    // The first file is deleted here, which brings the count to 1. The borrowed file is a local
    // declared after the wrapper and dies before it, so it is detached before the scope ends.
    file.AttachFile(&borrowed, false);
    EXPECT_EQ(deletions, 1);
    file.DetachFile();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(file.GetWrappedFile(), nullptr);
    // Left attached on purpose, so that the wrapper's own destructor has an owned file to delete.
    file.AttachFile(new CountedFile(block, 8, &deletions), true);
  }
  EXPECT_EQ(deletions, 3);  // the owned one at destruction, the borrowed one on its scope
  // Bytes 6 and 7 are still there: shortening the file changed its length, not the caller's
  // memory.
  EXPECT_EQ(std::string(block, 8), "0123ab67");
}

TEST(SSmartFileTest, DuplicateWrapsTheWrappedDuplicateWithTheSameOpener) {
  ZorvikTest::TempDirectory directory;
  SSystem::SFile opener;
  // An open file gives the opener a location; the path test below resolves its relative names
  // against that file's directory.
  ASSERT_EQ(opener.Open(SString((directory / "anchor").c_str()),
                        SSystem::modeCreate | SSystem::modeWrite),
            0);
  char block[4] = {'w', 'x', 'y', 'z'};
  SSmartFile file(&opener, new SMemoryReferenceFile(block, 4), true);
  file.Seek(1, 0);
  auto* copy = static_cast<SSmartFile*>(file.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetClassName(), "SSystem::SSmartFile");
  EXPECT_TRUE(copy->IsOwned());
  EXPECT_EQ(copy->GetOpener(), &opener);
  // The copy starts at the original's position, 1, although it wraps a different file object.
  EXPECT_EQ(copy->GetPosition(), 1u);
  EXPECT_NE(copy->GetWrappedFile(), file.GetWrappedFile());
  delete copy;
}

TEST(SSmartFileTest, PathOperationsGoToTheOpenerWhileItLives) {
  ZorvikTest::TempDirectory directory;
  // Allocated on the heap so that it can be deleted while the wrapper still refers to it.
  auto* opener = new SSystem::SFile;
  ASSERT_EQ(opener->Open(SString((directory / "anchor").c_str()),
                         SSystem::modeCreate | SSystem::modeWrite),
            0);
  // With no wrapped file, any path operation that succeeds below must have been answered by the
  // opener.
  SSmartFile file(opener, nullptr, false);
  SFileInterface* created = file.OpenFile(u"made.txt", SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(created, nullptr);  // relative to the opener's directory
  delete created;
  EXPECT_TRUE(file.IsExistingFile(u"made.txt"));
  SString full;
  EXPECT_EQ(file.GetFullPath(full, u"made.txt"), 0);
  EXPECT_EQ(full, SString((directory / "made.txt").c_str()));
  EXPECT_EQ(file.CreateDirectory(u"dir", 0), 0);
  EXPECT_EQ(file.RenameFile(u"made.txt", u"dir/moved.txt"), 0);
  SSystem::SObjectArray<SString> names;
  file.ListFiles(names, u"dir");
  ASSERT_EQ(names.GetLength(), 1u);
  // The listed name is relative to the directory asked for, without the "dir/" prefix.
  EXPECT_EQ(*names[0], SString(u"moved.txt"));
  EXPECT_EQ(file.RemoveFile(u"dir/moved.txt"), 0);
  EXPECT_EQ(file.RemoveDirectory(u"dir"), 0);

  // The weak reference clears when the opener dies: the defaults answer.
  delete opener;
  EXPECT_EQ(file.GetOpener(), nullptr);
  // The anchor file was created above and never removed, so false here comes from the missing
  // opener, not from a missing file.
  EXPECT_FALSE(file.IsExistingFile(u"anchor"));
  EXPECT_EQ(file.GetFullPath(full, u"x"), 1);
}

}  // namespace
