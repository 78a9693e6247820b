// Ranged views: reads, writes and seeks confined to a range, growing views,
// duplicates and ownership.
#include "common/system/s_file_domain.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/s_file.h"
#include "common/system/s_memory_reference_file.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SFileDomainInterface;
using SSystem::SFileInterface;
using SSystem::SMemoryReferenceFile;

TEST(SFileDomainInterfaceTest, ConfinedView) {
  char block[] = "0123456789";
  auto* memory = new SMemoryReferenceFile(block, 10);
  SFileDomainInterface view(memory, true, SSystem::modeRead | SSystem::modeWrite, 3, 4);
  EXPECT_TRUE(view.IsSeekable());
  EXPECT_EQ(view.GetLength(), 4u);
  EXPECT_EQ(view.Seek(0, SFileInterface::SeekBegin), 0u);
  char got[8] = {};
  EXPECT_EQ(view.Read(got, 8), 4u);
  EXPECT_STREQ(got, "3456");
  EXPECT_EQ(view.Read(got, 1), 0u);

  struct SeekCase {
    int64_t offset;
    int origin;
    uint64_t position;
  };
  const SeekCase cases[] = {
      {2, SFileInterface::SeekBegin, 2},  {-10, SFileInterface::SeekBegin, 0},
      {9, SFileInterface::SeekBegin, 4},  {-1, SFileInterface::SeekEnd, 3},
      {-2, SFileInterface::SeekCurrent, 1}, {5, 9, 2},  // other origins: a file position
      {1, 9, 0},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(view.Seek(c.offset, c.origin), c.position);
    EXPECT_EQ(view.GetPosition(), c.position);
  }
  view.Seek(2, SFileInterface::SeekBegin);
  EXPECT_EQ(view.Write("abcdef", 6), 2u);  // overwrites inside, never grows
  EXPECT_EQ(std::string(block), "01234ab789");
  EXPECT_EQ(view.GetLength(), 4u);
  EXPECT_EQ(view.SetEndOfFile(), 1);
}

TEST(SFileDomainInterfaceTest, GrowingView) {
  ZorvikTest::TempDirectory directory;
  auto* file = SSystem::SFile::NewOpenFile(SSystem::SString((directory / "g").c_str()),
                                           SSystem::modeCreate | SSystem::modeRead | SSystem::modeWrite);
  ASSERT_NE(file, nullptr);
  file->Write("head", 4);
  SFileDomainInterface view(file, true, SSystem::modeCreate | SSystem::modeWrite, 4, 0);
  EXPECT_EQ(view.Write("abc", 3), 3u);
  EXPECT_EQ(view.GetLength(), 3u);
  EXPECT_EQ(view.Seek(10, SFileInterface::SeekEnd), 13u);  // past the end extends
  EXPECT_EQ(view.GetLength(), 13u);
  EXPECT_EQ(view.Seek(-20, SFileInterface::SeekCurrent), 0u);  // stops at the start
  EXPECT_EQ(view.Seek(5, SFileInterface::SeekBegin), 5u);
  EXPECT_EQ(view.SetEndOfFile(), 0);
  EXPECT_EQ(view.GetLength(), 5u);
  EXPECT_EQ(file->GetLength(), 9u);

  auto* copy = static_cast<SFileDomainInterface*>(view.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetStart(), 4u);
  EXPECT_EQ(copy->GetPosition(), 0u);
  EXPECT_EQ(copy->GetLength(), 5u);
  char got[4] = {};
  EXPECT_EQ(copy->Read(got, 3), 3u);
  EXPECT_STREQ(got, "abc");
  delete copy;
}

TEST(SFileDomainInterfaceTest, WithoutAFile) {
  SFileDomainInterface view;
  char byte;
  EXPECT_EQ(view.Read(&byte, 1), 0u);
  EXPECT_EQ(view.Write(&byte, 1), 0u);
  EXPECT_FALSE(view.IsSeekable());
  EXPECT_EQ(view.GetLength(), 0u);
  EXPECT_EQ(view.GetPosition(), 0u);
  EXPECT_EQ(view.Seek(1, 0), 0u);
  SFileInterface* copy = view.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLength(), 0u);
  delete copy;
}

}  // namespace
