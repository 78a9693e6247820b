// Smart buffers: pages made on demand, sharing between duplicates, positions
// beyond 4 GiB, stream transfers and the life of shared pages.
#include "common/system/s_smart_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_memory_reference_file.h"

namespace {

using SSystem::SFileInterface;
using SSystem::SSmartBuffer;
constexpr unsigned kPage = SSmartBuffer::PAGE_SIZE;

TEST(SSmartBufferTest, PagesAreMadeOnlyWhereWritten) {
  SSmartBuffer buffer;
  const uint64_t at = 6 * kPage + 100;
  EXPECT_EQ(buffer.Seek(static_cast<int64_t>(at), SFileInterface::SeekBegin), at);
  EXPECT_EQ(buffer.Write("z", 1), 1u);
  EXPECT_EQ(buffer.GetLength(), at + 1);
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(buffer.FindPage(i), nullptr) << i;
  }
  EXPECT_NE(buffer.FindPage(6), nullptr);

  std::vector<char> all(at + 10, 'x');
  buffer.Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.Read(all.data(), static_cast<unsigned>(all.size())), at + 1);
  EXPECT_EQ(std::count(all.begin(), all.begin() + at, 0), static_cast<long>(at));
  EXPECT_EQ(all[at], 'z');
  EXPECT_EQ(buffer.Read(all.data(), 1), 0u);
  EXPECT_EQ(buffer.Seek(-5, SFileInterface::SeekBegin), 0u);
  EXPECT_EQ(buffer.Seek(10, SFileInterface::SeekEnd), at + 11);  // no upper bound
}

// Small writes and reads in a row, as records are written and read, cross
// page ends and come back after seeks; the bytes match a plain copy.
TEST(SSmartBufferTest, SmallStepsAcrossPagesMatchAPlainCopy) {
  SSmartBuffer buffer;
  std::vector<unsigned char> plain;
  unsigned char step[13];
  for (unsigned i = 0; plain.size() < 3 * kPage + 7; ++i) {
    unsigned size = 1 + i % 13;
    for (unsigned k = 0; k < size; ++k) {
      step[k] = static_cast<unsigned char>(i * 31 + k);
    }
    ASSERT_EQ(buffer.Write(step, size), size);
    plain.insert(plain.end(), step, step + size);
  }
  // Patch a field behind the position, as a record's length is set.
  const uint64_t patch = kPage - 2;
  buffer.Seek(static_cast<int64_t>(patch), SFileInterface::SeekBegin);
  ASSERT_EQ(buffer.Write("\x01\x02\x03\x04", 4), 4u);
  std::copy_n("\x01\x02\x03\x04", 4, plain.begin() + patch);
  buffer.Seek(0, SFileInterface::SeekEnd);
  EXPECT_EQ(buffer.GetLength(), plain.size());
  buffer.Seek(0, SFileInterface::SeekBegin);
  std::vector<unsigned char> read;
  for (unsigned i = 0; read.size() < plain.size(); ++i) {
    unsigned size = 1 + i % 11;
    unsigned got = buffer.Read(step, size);
    ASSERT_LE(got, size);
    ASSERT_NE(got, 0u);
    read.insert(read.end(), step, step + got);
  }
  EXPECT_EQ(read, plain);
  EXPECT_EQ(buffer.Read(step, 1), 0u);

  // Empty transfers with no buffer (an empty vector's data) while a page is
  // cached copy nothing and keep the position.
  buffer.Seek(5, SFileInterface::SeekBegin);
  ASSERT_EQ(buffer.Read(step, 1), 1u);
  EXPECT_EQ(buffer.Read(nullptr, 0), 0u);
  EXPECT_EQ(buffer.Write(nullptr, 0), 0u);
  EXPECT_EQ(buffer.Seek(0, SFileInterface::SeekCurrent), 6u);
  EXPECT_EQ(buffer.GetLength(), plain.size());
}

TEST(SSmartBufferTest, DuplicatesShareExistingPagesOnly) {
  SSmartBuffer buffer;
  buffer.Write("abc", 3);
  SFileInterface* copy = buffer.Duplicate();
  ASSERT_NE(copy, nullptr);
  buffer.Seek(0, SFileInterface::SeekBegin);
  buffer.Write("X", 1);  // page 0 is shared
  buffer.Seek(kPage + 1, SFileInterface::SeekBegin);
  buffer.Write("Y", 1);  // page 1 is new: the copy has no part in it

  char got[4] = {};
  copy->Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(copy->Read(got, 3), 3u);
  EXPECT_STREQ(got, "Xbc");
  EXPECT_EQ(copy->GetLength(), 3u);
  copy->Seek(kPage + 1, SFileInterface::SeekBegin);
  copy->Write("Q", 1);
  buffer.Seek(kPage + 1, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.Read(got, 1), 1u);
  EXPECT_EQ(got[0], 'Y');

  // The pages outlive the buffer that made them.
  SSmartBuffer assigned;
  assigned.Write("old", 3);
  assigned = *static_cast<SSmartBuffer*>(copy);
  delete copy;
  assigned.Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(assigned.Read(got, 3), 3u);
  EXPECT_STREQ(got, "Xbc");
  buffer.Seek(1, SFileInterface::SeekBegin);
  buffer.Write("!", 1);
  assigned.Seek(1, SFileInterface::SeekBegin);
  EXPECT_EQ(assigned.Read(got, 1), 1u);
  EXPECT_EQ(got[0], '!');
}

TEST(SSmartBufferTest, PositionsBeyond4GiBDoNotWrap) {
  SSmartBuffer buffer;
  const uint64_t far = (uint64_t{1} << 32) + 10;
  EXPECT_EQ(buffer.Seek(static_cast<int64_t>(far), SFileInterface::SeekBegin), far);
  EXPECT_EQ(buffer.Write("x", 1), 1u);
  EXPECT_EQ(buffer.GetLength(), far + 1);
  EXPECT_EQ(buffer.GetPosition(), far + 1);
  EXPECT_EQ(buffer.FindPage(0), nullptr);  // not wrapped onto the first page
  char got = 1;
  buffer.Seek(10, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.Read(&got, 1), 1u);
  EXPECT_EQ(got, 0);
  buffer.Seek(static_cast<int64_t>(far), SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.Read(&got, 1), 1u);
  EXPECT_EQ(got, 'x');

  // Past the largest length nothing is written.
  buffer.Seek(static_cast<int64_t>(SSmartBuffer::MAX_LENGTH), SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.Write("y", 1), 0u);
  EXPECT_EQ(buffer.GetLength(), far + 1);
  buffer.Seek(INT64_MAX, SFileInterface::SeekCurrent);
  EXPECT_EQ(buffer.Seek(INT64_MAX, SFileInterface::SeekCurrent), UINT64_MAX);  // saturates
  EXPECT_EQ(buffer.SetEndOfFile(), 1);
}

TEST(SSmartBufferTest, StreamTransfers) {
  std::string text(3 * kPage + 17, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(i * 7);
  }
  SSystem::SMemoryReferenceFile source(text.data(), static_cast<unsigned>(text.size()));
  SSmartBuffer buffer;
  buffer.Seek(5, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.ReadFromStream(&source, 0xFFFFFFFF), text.size());
  EXPECT_EQ(buffer.GetLength(), text.size());
  EXPECT_EQ(buffer.GetPosition(), 5u);

  std::string copy(text.size(), 0);
  SSystem::SMemoryReferenceFile sink(copy.data(), static_cast<unsigned>(copy.size()));
  EXPECT_EQ(buffer.WriteToStream(&sink, -1), static_cast<int>(text.size()));
  EXPECT_EQ(copy, text);

  // A hole is written as the zeros it reads as, not cut off.
  SSmartBuffer sparse;
  sparse.Seek(2 * kPage, SFileInterface::SeekBegin);
  sparse.Write("end", 3);
  std::string out(2 * kPage + 3, 'x');
  SSystem::SMemoryReferenceFile target(out.data(), static_cast<unsigned>(out.size()));
  EXPECT_EQ(sparse.WriteToStream(&target, -1), static_cast<int>(out.size()));
  EXPECT_EQ(out.substr(2 * kPage), "end");
  EXPECT_EQ(std::count(out.begin(), out.begin() + 2 * kPage, 0), 2 * kPage);

  // A sink that fills up stops the transfer with the count it took.
  char small[10];
  SSystem::SMemoryReferenceFile tiny(small, sizeof(small));
  EXPECT_EQ(buffer.WriteToStream(&tiny, 100), 10);
  source.Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.ReadFromStream(&source, 20), 20u);
  EXPECT_EQ(buffer.GetLength(), 20u);
}

}  // namespace
