// Memory reference files: bounds of reads and writes, seek clamping, cutting
// and duplicates over the caller's block.
#include "common/system/s_memory_reference_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using SSystem::SFileInterface;
using SSystem::SMemoryReferenceFile;

TEST(SMemoryReferenceFileTest, ReadsAndWritesStayInsideTheBlock) {
  char block[10];
  std::memcpy(block, "0123456789", 10);
  SMemoryReferenceFile file(block, 10);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The read moved the shared position to 4, so 10 - 4 = 6 bytes fit and the last four are
  // dropped.
  EXPECT_EQ(file.Write("abcdefghij", 10), 6u);  // only up to the end
  EXPECT_EQ(std::string(block, 10), "0123abcdef");
  // At the end a transfer reports 0 bytes.
  EXPECT_EQ(file.Write("x", 1), 0u);
  EXPECT_EQ(file.Read(buffer, 1), 0u);
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_TRUE(file.IsSeekable());
}

TEST(SMemoryReferenceFileTest, SeekClampsAndCutting) {
  char block[10] = {};
  SMemoryReferenceFile file(block, 10);
  struct SeekCase {
    int64_t offset;
    int origin;
    uint64_t position;
  };
  // The rows run in order on one file, so those relative to the current position depend on the row
  // before: 4 and then +3 gives 7. INT64_MAX starts from position 6, where a plain addition would
  // overflow; the result has to be 10.
  const SeekCase cases[] = {
      {-5, SFileInterface::SeekBegin, 0},   {20, SFileInterface::SeekBegin, 10},
      {4, SFileInterface::SeekBegin, 4},    {3, SFileInterface::SeekCurrent, 7},
      {-2, SFileInterface::SeekEnd, 8},     {10, SFileInterface::SeekEnd, 10},
      {-11, SFileInterface::SeekEnd, 0},    {6, 9, 6},
      {INT64_MAX, SFileInterface::SeekCurrent, 10}, {INT64_MIN, SFileInterface::SeekEnd, 0},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(file.Seek(c.offset, c.origin), c.position);
    EXPECT_EQ(file.GetPosition(), c.position);
  }
  file.Seek(3, SFileInterface::SeekBegin);
  // Returns 0 on success and cuts the file to the current position, here 3 of 10 bytes.
  EXPECT_EQ(file.SetEndOfFile(), 0);
  EXPECT_EQ(file.GetLength(), 3u);

  // A shorter block keeps the position, which then lies past the end.
  file.Seek(3, SFileInterface::SeekBegin);
  file.AttachMemory(block, 2);
  EXPECT_EQ(file.GetPosition(), 3u);
  // Position 3 lies beyond the length of 2, so there is nothing to cut and the call answers 1.
  EXPECT_EQ(file.SetEndOfFile(), 1);
  EXPECT_EQ(file.Read(block, 1), 0u);
}

TEST(SMemoryReferenceFileTest, DuplicateSharesTheBlockNotThePosition) {
  char block[4] = {'a', 'b', 'c', 'd'};
  SMemoryReferenceFile file(block, 4);
  file.Seek(1, SFileInterface::SeekBegin);
  // The duplicate starts at the position of its source and belongs to the caller.
  SFileInterface* copy = file.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPosition(), 1u);
  EXPECT_EQ(copy->Write("X", 1), 1u);
  char got = 0;
  // The write through the copy moved only the copy, so this read still takes place at 1 and finds
  // the X.
  EXPECT_EQ(file.Read(&got, 1), 1u);
  EXPECT_EQ(got, 'X');
  EXPECT_EQ(copy->GetPosition(), 2u);
  delete copy;
  EXPECT_EQ(block[1], 'X');  // the block outlives its files
}

}  // namespace
