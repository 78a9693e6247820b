// The lettering record's stored form: the default record's bytes, the zero
// word that stands for the prohibition list, early stream ends and short
// writes, and values that pass unchecked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_letterer.h"

namespace lettering_context_test {

using ZorvikGL::ZGLLetteringContext;

// Writing leaves the position at the end of the memory file, so it goes back to the start before
// the bytes are read. The write is checked with EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::vector<uint8_t> Stored(const ZGLLetteringContext& context) {
  SSystem::SSmartBuffer file;
  EXPECT_EQ(context.WriteToFile(file), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// Appends the low `size` bytes of value, lowest first. Going through unsigned before the shift
// keeps negative values simple: -1 with size 4 gives FF FF FF FF, and 0x10000 gives 00 00 01 00.
void PutWord(std::vector<uint8_t>& bytes, int64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
  }
}

// Whether every stored field agrees.
bool SameFields(const ZGLLetteringContext& a, const ZGLLetteringContext& b) { return Stored(a) == Stored(b); }

// A file that counts its writes and takes at most `room` bytes.
class CountingFile : public SSystem::SSmartBuffer {
 public:
  explicit CountingFile(unsigned room) : m_nRoom(room) {}
  unsigned Write(const void* data, unsigned size) override {
    // Counted before the room is looked at, so a call that can store nothing still counts.
    ++writes;
    const unsigned take = size < m_nRoom ? size : m_nRoom;
    m_nRoom -= take;
    return SSmartBuffer::Write(data, take);
  }
  int writes = 0;

 private:
  unsigned m_nRoom;
};

TEST(LetteringContextTest, TheDefaultRecordWritesItsSeventyTwoBytes) {
  ZGLLetteringContext context;
  // With this fill, a field that SetDefaults skipped would show up as 5A bytes in the comparison
  // below.
  std::memset(&context, 0x5A, sizeof context);
  context.SetDefaults();
  std::vector<uint8_t> expected;
  // Position, then rectangle. Right and bottom are inclusive, so -1 beside a left and top of 0
  // means width and height 0.
  for (const int64_t word : {0, 0, 0, 0, -1, -1}) {
    PutWord(expected, word, 4);
  }
  PutWord(expected, 0, 2);
  PutWord(expected, 0, 2);
  for (const int64_t word : {0, 0, 0x10000, 0, 0, 0, 0, 0, 7, 3, 0}) {
    PutWord(expected, word, 4);
  }
  ASSERT_EQ(expected.size(), ZGLLetteringContext::kStoredBytes);
  EXPECT_EQ(Stored(context), expected);
  EXPECT_NE(context.strProhibition, nullptr);
  CountingFile counting(1000);
  EXPECT_EQ(context.WriteToFile(counting), 0);
  EXPECT_EQ(counting.writes, 15);
  // Room for 30 of the 72 bytes runs out inside the record. The count is still 15, so the writer
  // carries on after a short write and tells of it in its result.
  CountingFile full(30);
  EXPECT_EQ(context.WriteToFile(full), 1);  // a short write is told
  EXPECT_EQ(full.writes, 15);
}

TEST(LetteringContextTest, ReadingGivesTheSameRecordWhateverTheLastWordHolds) {
  ZGLLetteringContext written;
  written.SetDefaults();
  written.ptNext = {-3, 70000};
  written.rectWritable = {10, 20, 9, 19};  // width and height 0: not corrected
  written.typeAlignment = 0xFFFF;
  written.flagVertical = 6;  // only bit 0 matters to the letterer; stored as it is
  written.pitchChar = -2;
  written.offsetChar = 5;
  written.scalePitch = 0x18000;
  written.widthSpaceToNarrow = 3;
  written.widthSpaceToWide = 4;
  written.pitchTab = -1;
  written.pitchLine = 40;
  written.widthIndent = 16;
  written.minHyphening = 0xFFFFFFFF;
  written.maxProhibition = 0;
  std::vector<uint8_t> bytes = Stored(written);
  const char16_t own[] = u"。";
  for (const uint32_t last : {0u, 1u, 0xFFFFFFFFu, 0x12345678u}) {
    for (unsigned i = 0; i < 4; ++i) {
      // Bytes 68 to 71 are the last of the 72, the word that stands for the prohibition list.
      // Whatever it holds, the reader must step over it and leave the caller's pointer as it was.
      bytes[68 + i] = static_cast<uint8_t>(last >> (8 * i));
    }
    ZGLLetteringContext read;
    read.SetDefaults();
    read.strProhibition = own;
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(read.ReadFromFile(file), 0);
    EXPECT_TRUE(SameFields(read, written)) << last;
    EXPECT_EQ(read.strProhibition, own);
    EXPECT_EQ(file.GetPosition(), 72u);
  }
}

TEST(LetteringContextTest, AStreamThatEndsEarlyFillsOnlyWhatItDelivers) {
  ZGLLetteringContext written;
  written.SetDefaults();
  written.ptNext = {1, 2};
  written.rectWritable = {3, 4, 5, 6};
  written.typeAlignment = 2;
  written.flagVertical = 1;
  written.pitchChar = 9;
  const std::vector<uint8_t> bytes = Stored(written);
  // Position (8 bytes), rectangle (16) and alignment (2) make 26, so that length ends on a field
  // border and 27 splits flagVertical. At 71 a single byte of the ignored last word is lacking,
  // and the read still fails.
  struct Case {
    unsigned length;
    int result;
  } cases[] = {{0, 1}, {26, 1}, {27, 1}, {71, 1}, {72, 0}};
  for (const Case& c : cases) {
    ZGLLetteringContext read;
    read.SetDefaults();
    // Values that differ from both the defaults and the written record, so an untouched field can
    // be told from a filled one.
    read.flagVertical = 0x7777;
    read.pitchChar = -5;
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + c.length);
    SSystem::SMemoryReferenceFile file(head.data(), c.length);
    EXPECT_EQ(read.ReadFromFile(file), c.result) << c.length;
    if (c.length == 26) {
      EXPECT_EQ(read.ptNext.y, 2);
      EXPECT_EQ(read.rectWritable.bottom, 6);
      EXPECT_EQ(read.typeAlignment, 2);
      EXPECT_EQ(read.flagVertical, 0x7777);
      EXPECT_EQ(read.pitchChar, -5);
      EXPECT_EQ(read.scalePitch, 0x10000);
    }
    if (c.length == 27) {
      EXPECT_EQ(read.flagVertical, 0x7701);  // the delivered byte only
    }
    if (c.length == 0) {
      EXPECT_EQ(read.rectWritable.right, -1);
    }
  }
}

}  // namespace lettering_context_test
