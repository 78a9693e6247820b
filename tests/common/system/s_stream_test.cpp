// Length-prefixed strings read from streams: the count forms, short streams,
// and forged counts that must not reserve what the stream cannot hold.
#include "common/system/s_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"

namespace {

using SSystem::SMemoryReferenceFile;
using SSystem::SString;

std::vector<unsigned char> Prefixed(uint32_t count, const std::u16string& units) {
  std::vector<unsigned char> bytes = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                      static_cast<unsigned char>(count >> 16),
                                      static_cast<unsigned char>(count >> 24)};
  for (char16_t unit : units) {
    bytes.push_back(static_cast<unsigned char>(unit));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

struct ReadStringCase {
  const char* what;
  std::vector<unsigned char> bytes;
  int result;
  std::u16string text;      // out afterwards
  unsigned streamPosition;  // bytes consumed
};

TEST(SInputStreamTest, ReadStringTable) {
  const std::u16string japanese = u"\u65e5\u672c\u8a9e";
  const ReadStringCase cases[] = {
      {"plain text", Prefixed(5, u"hello"), 0, u"hello", 14},
      {"units are little-endian", Prefixed(3, japanese), 0, japanese, 10},
      {"count 0 is empty", Prefixed(0, u""), 0, u"", 4},
      {"count 0xFFFFFFFF is empty", Prefixed(0xFFFFFFFF, u""), 0, u"", 4},
      {"text stops at the count", Prefixed(2, u"abcd"), 0, u"ab", 8},
      {"short body empties", Prefixed(4, u"ab"), 1, u"", 8},
      {"odd byte short", {2, 0, 0, 0, 'a', 0, 'b'}, 1, u"", 7},
      {"short count leaves out", {5, 0, 0}, 1, u"untouched", 3},
  };
  for (const ReadStringCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = c.bytes;
    SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    SString out(u"untouched");
    EXPECT_EQ(file.ReadString(out), c.result);
    EXPECT_EQ(std::u16string(out.GetString(), out.GetLength()), c.text);
    EXPECT_EQ(file.GetPosition(), c.streamPosition);
  }
}

TEST(SInputStreamTest, ForgedCountReservesOnlyWhatArrives) {
  // A count of two thousand million units over a stream of a few bytes: the
  // string must neither reserve gigabytes nor overflow the byte count.
  for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(count);
    std::vector<unsigned char> bytes = Prefixed(count, u"abc");
    SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    SString out(u"old");
    EXPECT_EQ(file.ReadString(out), 1);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_LE(out.GetLimit(), 0x10000u);
  }
}

TEST(SInputStreamTest, LongStringArrivesInPieces) {
  // Longer than the first piece, so the buffer grows several times.
  std::u16string text(100000, u'x');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(0x3000 + i % 500);
  }
  std::vector<unsigned char> bytes = Prefixed(static_cast<uint32_t>(text.size()), text);
  SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  SString out;
  ASSERT_EQ(file.ReadString(out), 0);
  EXPECT_EQ(std::u16string(out.GetString(), out.GetLength()), text);

  // The same string cut one byte short fails and leaves an empty string.
  SMemoryReferenceFile cut(bytes.data(), static_cast<unsigned>(bytes.size() - 1));
  EXPECT_EQ(cut.ReadString(out), 1);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(SOutputStreamTest, WriteTextEncodesInOneWrite) {
  struct TextCase {
    const char16_t* text;
    int length;
    int charset;
    std::vector<unsigned char> bytes;
  };
  const TextCase cases[] = {
      {u"A\u65e5\u672c", -1, SString::CHARSET_UTF8, {'A', 0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}},
      {u"\u65e5\u672c", -1, SString::CHARSET_SHIFT_JIS, {0x93, 0xFA, 0x96, 0x7B}},
      {u"abcdef", 3, SString::CHARSET_UTF8, {'a', 'b', 'c'}},
      {u"", -1, SString::CHARSET_UTF8, {}},
  };
  for (const TextCase& c : cases) {
    unsigned char block[16] = {};
    SMemoryReferenceFile file(block, sizeof(block));
    EXPECT_EQ(file.WriteText(c.text, c.length, c.charset), c.bytes.size());
    EXPECT_EQ(std::vector<unsigned char>(block, block + c.bytes.size()), c.bytes);
    EXPECT_EQ(file.GetPosition(), c.bytes.size());
  }
  // A sink that takes fewer bytes reports what it took.
  unsigned char small[2];
  SMemoryReferenceFile file(small, sizeof(small));
  EXPECT_EQ(file.WriteText(u"abc", -1, SString::CHARSET_UTF8), 2u);
}

}  // namespace
