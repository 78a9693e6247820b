// Queue buffers: block sizing, reservation in place, locking across blocks,
// consuming, and that reserved and locked regions never move or vanish.
#include "common/system/s_queue_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/system/s_memory_reference_file.h"

namespace {

using SSystem::SQueueBuffer;

std::string Pattern(size_t size, int seed) {
  std::string text(size, 0);
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('A' + (i + seed) % 26);
  }
  return text;
}

std::string ReadEverything(SQueueBuffer& queue) {
  std::string text(queue.GetQueuedLength(), 0);
  text.resize(queue.Read(text.data(), static_cast<unsigned>(text.size())));
  return text;
}

TEST(SQueueBufferTest, BlockSizes) {
  SQueueBuffer queue;
  const std::string big = Pattern(3000, 0);
  EXPECT_EQ(queue.Write(big.data(), 3000), 3000u);
  ASSERT_EQ(queue.GetBlockCount(), 1u);
  EXPECT_EQ(queue.GetBlockCapacity(0), 3008u);
  EXPECT_EQ(queue.GetLength(), 3000u);

  SQueueBuffer small;
  small.Write("abc", 3);
  small.Write("def", 3);
  EXPECT_EQ(small.GetBlockCount(), 1u);
  EXPECT_EQ(small.GetBlockCapacity(0), 1024u);
  EXPECT_EQ(small.AllocateWrite(0), nullptr);
}

TEST(SQueueBufferTest, LockGathersAcrossBlocks) {
  SQueueBuffer queue;
  const std::string first = Pattern(3000, 0), second = Pattern(1000, 5);
  queue.Write(first.data(), 3000);
  queue.Write(second.data(), 1000);  // 8 bytes fill the spare room, the rest a new block
  EXPECT_EQ(queue.GetBlockCount(), 2u);
  unsigned size = 5000;
  const unsigned char* head = queue.LockReadBuffer(size);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(size, 4000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), size), first + second);
  queue.UnlockReadBuffer(-1);  // exactly the locked bytes
  EXPECT_EQ(queue.GetLength(), 0u);

  queue.Write("0123456789", 10);
  size = 4;
  head = queue.LockReadBuffer(size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), 4), "0123");
  queue.UnlockReadBuffer(2);
  EXPECT_EQ(ReadEverything(queue), "23456789");

  SQueueBuffer empty;
  size = 10;
  EXPECT_EQ(empty.LockReadBuffer(size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(SQueueBufferTest, ReservationsCommitWhatWasWritten) {
  SQueueBuffer queue;
  unsigned char* place = queue.AllocateWrite(100);
  ASSERT_NE(place, nullptr);
  std::memcpy(place, "hello", 5);
  EXPECT_EQ(queue.GetLength(), 0u);  // nothing readable before the commit
  queue.CommitWrite(5);
  EXPECT_EQ(queue.GetLength(), 5u);
  // A second reservation continues behind the committed bytes.
  unsigned char* next = queue.AllocateWrite(10);
  EXPECT_EQ(next, place + 5);
  std::memcpy(next, " world", 6);
  queue.CommitWrite(1000);  // no more than was reserved
  EXPECT_EQ(queue.GetLength(), 15u);
  // Write commits a pending reservation in full.
  std::memcpy(queue.AllocateWrite(3), "!!!", 3);
  queue.Write("?", 1);
  EXPECT_EQ(ReadEverything(queue).substr(0, 11), "hello world");
}

TEST(SQueueBufferTest, LockedHeadAndReservedTailNeverMove) {
  SQueueBuffer queue;
  const std::string head = Pattern(1024, 0);
  queue.Write(head.data(), 1024);  // fills the first block
  unsigned size = 10;
  const unsigned char* locked = queue.LockReadBuffer(size);
  // While locked, a reservation does not extend the head block.
  unsigned char* reserved = queue.AllocateWrite(8);
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(queue.GetBlockCount(), 2u);
  EXPECT_EQ(std::memcmp(locked, head.data(), 10), 0);
  queue.UnlockReadBuffer(0);
  std::memcpy(reserved, "tailtail", 8);

  // Another producer commits part of the tail while the reservation is out:
  // start over with a committed part in the reserving block.
  SQueueBuffer mixed;
  const std::string first = Pattern(1024, 3);
  mixed.Write(first.data(), 1024);
  mixed.Write("abcdef", 6);  // second block, committed
  unsigned char* tail = mixed.AllocateWrite(4);  // reserved in the same block
  ASSERT_NE(tail, nullptr);
  unsigned want = 1027;  // needs three bytes of the reserving block
  const unsigned char* gathered = mixed.LockReadBuffer(want);
  ASSERT_EQ(want, 1027u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gathered), 1027), first + "abc");
  mixed.UnlockReadBuffer(-1);
  std::memcpy(tail, "WXYZ", 4);  // the reservation is still valid
  mixed.CommitWrite(4);
  EXPECT_EQ(ReadEverything(mixed), "defWXYZ");

  // Reading everything keeps a reservation alive as well.
  SQueueBuffer reader;
  reader.Write("xy", 2);
  unsigned char* kept = reader.AllocateWrite(2);
  EXPECT_EQ(ReadEverything(reader), "xy");
  std::memcpy(kept, "zz", 2);
  reader.CommitWrite(2);
  EXPECT_EQ(ReadEverything(reader), "zz");
}

TEST(SQueueBufferTest, ReadFromStreamAndRemoveBlocks) {
  const std::string text = Pattern(5000, 1);
  SSystem::SMemoryReferenceFile source(const_cast<char*>(text.data()), 5000);
  SQueueBuffer queue;
  EXPECT_EQ(queue.ReadFromStream(&source, 100), 100);
  EXPECT_EQ(queue.ReadFromStream(&source, -1), 4900);
  EXPECT_EQ(queue.GetLength(), 5000u);
  EXPECT_EQ(ReadEverything(queue), text);

  SQueueBuffer blocks;
  blocks.Write(text.data(), 2000);
  blocks.AllocateWrite(3000);
  blocks.CommitWrite(3000);
  ASSERT_EQ(blocks.GetBlockCount(), 2u);
  blocks.RemoveBlocks(1, 5);  // clamped; its bytes leave the queue
  EXPECT_EQ(blocks.GetLength(), 2000u);
  unsigned size = 5000;
  blocks.LockReadBuffer(size);
  EXPECT_EQ(size, 2000u);
  blocks.RemoveBlocks(0, 1);
  EXPECT_EQ(blocks.GetLength(), 0u);
  EXPECT_EQ(ReadEverything(blocks), "");
}

TEST(SQueueBufferTest, AsAFile) {
  SQueueBuffer queue;
  queue.Write("abc", 3);
  EXPECT_FALSE(queue.IsSeekable());
  EXPECT_EQ(queue.Seek(1, 0), 0u);
  EXPECT_EQ(queue.GetPosition(), 0u);
  EXPECT_EQ(queue.SetEndOfFile(), 1);
  SSystem::SFileInterface* copy = queue.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLength(), 0u);
  delete copy;
}

}  // namespace
