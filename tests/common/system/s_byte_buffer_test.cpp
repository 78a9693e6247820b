// Byte buffers: a fixed-size file over an array, its copies, and reading a
// whole file into it (known length, unknown length, short and over-long).
#include "common/system/s_byte_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/system/s_file.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SByteBuffer;
using SSystem::SFile;
using SSystem::SFileInterface;
using SSystem::SString;

// Takes the length from the buffer, so zero bytes are kept and no terminator is needed. The
// position plays no part and is not moved.
std::string Contents(SByteBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                     static_cast<size_t>(buffer.GetLength()));
}

TEST(SByteBufferTest, WritesStayInsideTheLengthItsUserSets) {
  SByteBuffer buffer;
  // A new buffer has length 0, and writing does not enlarge it; space comes from SetLength.
  EXPECT_EQ(buffer.Write("a", 1), 0u);
  buffer.SetLength(10);
  for (int i = 0; i < 10; ++i) {
    // Adding i to the literal moves the pointer, so each pass writes the digit i.
    EXPECT_EQ(buffer.Write("0123456789" + i, 1), 1u);
  }
  EXPECT_EQ(buffer.Write("x", 1), 0u);
  EXPECT_EQ(Contents(buffer), "0123456789");
  EXPECT_EQ(buffer.Seek(-3, SFileInterface::SeekEnd), 7u);
  char three[4] = {};
  // Four bytes are asked for at position 7 of 10, so three arrive and the zeroed fourth ends the
  // string.
  EXPECT_EQ(buffer.Read(three, 4), 3u);
  EXPECT_STREQ(three, "789");
  // Targets outside the buffer are clamped to its ends: -1 becomes 0 and 11 becomes 10.
  EXPECT_EQ(buffer.Seek(-1, SFileInterface::SeekBegin), 0u);
  EXPECT_EQ(buffer.Seek(11, SFileInterface::SeekBegin), 10u);
  EXPECT_EQ(buffer.Seek(4, SFileInterface::SeekBegin), 4u);
  // Cuts the buffer at the current position, which is 4.
  EXPECT_EQ(buffer.SetEndOfFile(), 0);
  EXPECT_EQ(Contents(buffer), "0123");
}

TEST(SByteBufferTest, DuplicateIsACopy) {
  SByteBuffer buffer;
  buffer.SetLength(4);
  buffer.Write("abcd", 4);
  buffer.Seek(1, SFileInterface::SeekBegin);
  auto* copy = static_cast<SByteBuffer*>(buffer.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPosition(), 1u);
  // The copy took over position 1, so X replaces the b, and the original keeps its own bytes.
  EXPECT_EQ(copy->Write("X", 1), 1u);
  EXPECT_EQ(Contents(*copy), "aXcd");
  EXPECT_EQ(Contents(buffer), "abcd");
  delete copy;
}

TEST(SByteBufferTest, ReadFromFileKeepsWhatArrived) {
  ZorvikTest::TempDirectory directory;
  std::ofstream(directory / "f", std::ios::binary) << "0123456789";
  SFile file;
  ASSERT_EQ(file.Open(SString((directory / "f").c_str()), SSystem::modeRead), 0);
  SByteBuffer buffer;
  buffer.SetLength(3);
  buffer.Seek(2, SFileInterface::SeekBegin);
  // The old length of 3 does not limit the read: the buffer takes the file's 10 bytes, and its
  // position stays at 2.
  EXPECT_EQ(buffer.ReadFromFile(&file), 10);
  EXPECT_EQ(Contents(buffer), "0123456789");
  EXPECT_EQ(buffer.GetPosition(), 2u);

  // Fewer bytes than asked: the buffer holds only those, not zero padding.
  file.Seek(6, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.ReadFromFile(&file, 100), 4);
  EXPECT_EQ(Contents(buffer), "6789");
  file.Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(buffer.ReadFromFile(&file, 3), 3);
  EXPECT_EQ(Contents(buffer), "012");
  // Without a file the result is 0 and the earlier content is dropped, not kept.
  EXPECT_EQ(buffer.ReadFromFile(nullptr), 0);
  EXPECT_EQ(buffer.GetLength(), 0u);
}

TEST(SByteBufferTest, ReadFromFileOfUnknownLengthTakesTheWholeStream) {
  // A pipe reports no length: everything it gives is read through a queue.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += static_cast<char>('a' + i % 26);
  }
  ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // While a write end is open, the reader would wait for more instead of seeing the end of the
  // stream.
  close(ends[1]);
  SFile file;
  // Opening this path gives a new descriptor for the same pipe, so ends[0] can be closed
  // afterwards but not before.
  const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
  ASSERT_EQ(file.Open(SString(path.c_str()), SSystem::modeRead), 0);
  close(ends[0]);
  // A length of 0 must therefore not be taken for an empty file.
  EXPECT_EQ(file.GetLength(), 0u);
  SByteBuffer buffer;
  EXPECT_EQ(buffer.ReadFromFile(&file), 5000);
  EXPECT_EQ(Contents(buffer), text);
}

TEST(SByteBufferTest, ReadFromFileRefusesWhatAnIntCannotCount) {
  ZorvikTest::TempDirectory directory;
  SFile file;
  ASSERT_EQ(file.Open(SString((directory / "big").c_str()),
                      SSystem::modeCreate | SSystem::modeRead | SSystem::modeWrite),
            0);
  // 3 << 30 is 3221225472, above the largest int, 2147483647. The shift is done in 64 bits for the
  // same reason, and SetEndOfFile makes the file that long without writing data.
  file.Seek(int64_t{3} << 30, SFileInterface::SeekBegin);
  ASSERT_EQ(file.SetEndOfFile(), 0);
  file.Seek(0, SFileInterface::SeekBegin);
  SByteBuffer buffer;
  // The buffer starts non-empty to show that a refused read clears it.
  buffer.SetLength(5);
  EXPECT_EQ(buffer.ReadFromFile(&file), 0);
  EXPECT_EQ(buffer.GetLength(), 0u);
}

}  // namespace
