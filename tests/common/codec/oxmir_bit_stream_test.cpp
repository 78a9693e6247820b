// Bit reader and writer: bit order, word padding, buffer refills, short
// writes and the shift-count edges (0 and 32 bits).
#include "common/codec/oxmir_bit_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"

namespace {

using CodecTest::MemoryInputStream;
using CodecTest::MemoryOutputStream;
using CodecTest::PackWords;
using OXMIR::ZGLDecodeBitStream;
using OXMIR::ZGLEncodeBitStream;

std::string ReadBits(ZGLDecodeBitStream& bits, int nCount) {
  std::string text;
  for (int i = 0; i < nCount; ++i) {
    int nBit = bits.GetBit();
    text += nBit < 0 ? 'E' : static_cast<char>('0' + nBit);
  }
  return text;
}

TEST(ZGLDecodeBitStreamTest, DeliversPaddingZerosBeforeTheEnd) {
  MemoryInputStream input({0xAB, 0xCD, 0xEF, 0x01, 0x23});
  ZGLDecodeBitStream bits(4096);
  bits.AttachInputStream(&input);
  EXPECT_EQ(ReadBits(bits, 40), "1010101111001101111011110000000100100011");
  EXPECT_EQ(ReadBits(bits, 24), std::string(24, '0'));
  EXPECT_EQ(bits.RefillBuffer(), 1);
  EXPECT_EQ(bits.GetBit(), -1);
  EXPECT_EQ(bits.GetNBits(8), 0u);
}

TEST(ZGLDecodeBitStreamTest, GetNBitsAcrossWordsAndAtTheEdges) {
  MemoryInputStream input({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0x0F, 0x55, 0xAA});
  ZGLDecodeBitStream bits(4);  // one word per buffer: every word is a refill
  bits.AttachInputStream(&input);
  EXPECT_EQ(bits.GetNBits(4), 0x0u);
  EXPECT_EQ(bits.GetNBits(32), 0x12345678u);
  EXPECT_EQ(bits.GetBitCount(), 28);
  EXPECT_EQ(bits.GetNBits(28), 0x9ABCDEFu);
  EXPECT_EQ(bits.GetBitCount(), 0);
  // A whole word taken at once leaves an empty register, not a shifted one.
  EXPECT_EQ(bits.GetNBits(0), 0u);
  EXPECT_EQ(bits.GetNBits(32), 0xF00F55AAu);
  EXPECT_EQ(bits.GetBitCount(), 0);
  EXPECT_EQ(bits.GetBitRegister(), 0u);
  EXPECT_EQ(bits.RefillBuffer(), 1);
}

TEST(ZGLDecodeBitStreamTest, GetNBitsAtTheEndReturnsTheBitsGathered) {
  MemoryInputStream input({0xC0, 0x00, 0x00, 0x05});
  ZGLDecodeBitStream bits(4096);
  bits.AttachInputStream(&input);
  EXPECT_EQ(bits.GetNBits(28), 0xC000000u);
  // Four bits remain; the other twelve of the request find the end.
  EXPECT_EQ(bits.GetNBits(16), 0x5u);
  // More than 32 bits asked: 32 are read (here: none are left).
  EXPECT_EQ(bits.GetNBits(40), 0u);
}

TEST(ZGLDecodeBitStreamTest, ShortReadsOfAnySizeGiveTheSameBits) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(999);
  for (uint8_t& b : data) {
    b = static_cast<uint8_t>(random());
  }
  // Sources that return short reads of any size (sockets, pipes) add no
  // padding inside the data: only the true end is padded.
  for (unsigned nCapacity : {4u, 12u, 4096u}) {
    for (unsigned nPiece : {1u, 3u, 4u, 7u, 8u, 400u, 401u, ~0u}) {
      MemoryInputStream input(data, nPiece);
      ZGLDecodeBitStream bits(nCapacity);
      bits.AttachInputStream(&input);
      std::mt19937 counts(nCapacity + nPiece);
      size_t nBit = 0;
      while (nBit + 32 <= data.size() * 8) {
        int nCount = 1 + static_cast<int>(counts() % 32);
        uint32_t dwExpected = 0;
        for (int i = 0; i < nCount; ++i, ++nBit) {
          dwExpected = dwExpected << 1 | ((data[nBit / 8] >> (7 - nBit % 8)) & 1);
        }
        ASSERT_EQ(bits.GetNBits(nCount), dwExpected)
            << "capacity " << nCapacity << " piece " << nPiece << " bit " << nBit;
      }
    }
  }
}

// A stream that reports more bytes than it was offered must not make the
// reader walk past its buffer.
class OverreportingStream : public SSystem::SInputStream {
 public:
  unsigned Read(void* pBuffer, unsigned nSize) override {
    std::memset(pBuffer, 0xFF, nSize);
    return nSize + 1000;
  }
};

TEST(ZGLDecodeBitStreamTest, AnOverreportingStreamIsHeldToTheBuffer) {
  OverreportingStream input;
  ZGLDecodeBitStream bits(8);
  bits.AttachInputStream(&input);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(bits.GetNBits(32), 0xFFFFFFFFu);
  }
}

TEST(ZGLDecodeBitStreamTest, AttachRestartsAtAWordOfTheNewStream) {
  MemoryInputStream first({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  MemoryInputStream second({0x5A, 0x00, 0x00, 0x00});
  ZGLDecodeBitStream bits(4096);
  bits.AttachInputStream(&first);
  EXPECT_EQ(bits.GetNBits(3), 7u);
  bits.AttachInputStream(&second);
  EXPECT_EQ(bits.GetNBits(8), 0x5Au);
  bits.AttachInputStream(nullptr);
  EXPECT_EQ(bits.GetBit(), -1);
  EXPECT_EQ(bits.RefillBuffer(), 1);
}

// The bits of each (value, count) call, most significant first, as text.
std::string BitText(uint32_t dwBits, int nCount) {
  std::string text;
  for (int i = 0; i < nCount; ++i) {
    text += static_cast<char>('0' + ((dwBits >> (31 - i)) & 1));
  }
  return text;
}

TEST(ZGLEncodeBitStreamTest, RandomWritesMatchTheBitSequenceAndReadBack) {
  std::mt19937 random(11);
  for (unsigned nCapacity : {4u, 8u, 4096u}) {
    MemoryOutputStream output;
    ZGLEncodeBitStream writer(nCapacity);
    writer.AttachOutputStream(&output);
    std::string text;
    std::vector<std::pair<uint32_t, int>> calls;
    for (int i = 0; i < 3000; ++i) {
      // Stale bits below the count must not leak into the output.
      int nCount = static_cast<int>(random() % 34);
      uint32_t dwBits = static_cast<uint32_t>(random());
      ASSERT_EQ(writer.PutNBits(dwBits, nCount), 0);
      nCount = nCount > 32 ? 32 : nCount;
      text += BitText(dwBits, nCount);
      calls.emplace_back(dwBits, nCount);
      ASSERT_EQ(output.Bytes().size() * 8 + writer.GetFillLength() * 8 + writer.GetBitCount(),
                text.size());
    }
    ASSERT_EQ(writer.Flush(), 0);
    ASSERT_EQ(output.Bytes(), PackWords(text)) << "capacity " << nCapacity;

    MemoryInputStream input(output.Bytes());
    ZGLDecodeBitStream reader(nCapacity);
    reader.AttachInputStream(&input);
    for (const auto& [dwBits, nCount] : calls) {
      if (nCount == 0) {
        continue;
      }
      ASSERT_EQ(reader.GetNBits(nCount), nCount == 32 ? dwBits : dwBits >> (32 - nCount));
    }
  }
}

TEST(ZGLEncodeBitStreamTest, AWholeWordWithPendingBitsSplitsAcrossTwoWords) {
  MemoryOutputStream output;
  ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  ASSERT_EQ(writer.PutNBits(0xE0000000u, 3), 0);
  ASSERT_EQ(writer.PutNBits(0x12345678u, 32), 0);
  EXPECT_EQ(writer.GetFillLength(), 4u);
  EXPECT_EQ(writer.GetBitCount(), 3);
  ASSERT_EQ(writer.Flush(), 0);
  EXPECT_EQ(output.Bytes(), (std::vector<uint8_t>{0xE2, 0x46, 0x8A, 0xCF, 0x00, 0x00, 0x00, 0x00}));
}

TEST(ZGLEncodeBitStreamTest, AFailedWriterStaysFailedAndStoresNothingMore) {
  // Capacity 8: the second buffer is refused. Without the failed state the
  // words after it would be stored past the buffer (ASan reports that).
  MemoryOutputStream output(8);
  ZGLEncodeBitStream writer(8);
  writer.AttachOutputStream(&output);
  int nFirstFailure = -1;
  for (int i = 0; i < 200; ++i) {
    int nResult = writer.PutNBits(0xDEADBEEFu, 13);
    if (nResult != 0 && nFirstFailure < 0) {
      nFirstFailure = i;
    }
    if (nFirstFailure >= 0) {
      EXPECT_EQ(nResult, 1) << i;
    }
  }
  EXPECT_GT(nFirstFailure, 0);
  EXPECT_TRUE(writer.IsFailed());
  EXPECT_EQ(writer.PutNBits(0, 0), 1);
  EXPECT_EQ(writer.Flush(), 1);
  EXPECT_EQ(output.Bytes().size(), 8u);
  EXPECT_EQ(output.WriteSizes(), (std::vector<unsigned>{8, 8}));

  // A new stream starts a clean code.
  MemoryOutputStream next;
  writer.AttachOutputStream(&next);
  EXPECT_FALSE(writer.IsFailed());
  EXPECT_EQ(writer.PutNBits(0xA0000000u, 3), 0);
  EXPECT_EQ(writer.Flush(), 0);
  EXPECT_EQ(next.Bytes(), (std::vector<uint8_t>{0xA0, 0, 0, 0}));
}

TEST(ZGLEncodeBitStreamTest, AShortFlushFailsAndKeepsFailing) {
  MemoryOutputStream output(2);
  ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  EXPECT_EQ(writer.PutNBits(0xFFFFFFFFu, 20), 0);
  EXPECT_EQ(writer.Flush(), 1);
  EXPECT_EQ(writer.Flush(), 1);
  EXPECT_EQ(writer.PutNBits(0xFFFFFFFFu, 32), 1);
  EXPECT_EQ(output.WriteSizes(), (std::vector<unsigned>{4}));
}

TEST(ZGLEncodeBitStreamTest, NoStreamIsAFailedWrite) {
  ZGLEncodeBitStream writer(4);
  EXPECT_EQ(writer.Flush(), 0);  // nothing to lose
  EXPECT_EQ(writer.PutNBits(0x80000000u, 1), 0);
  EXPECT_EQ(writer.Flush(), 1);
  EXPECT_TRUE(writer.IsFailed());
}

TEST(ZGLEncodeBitStreamTest, RuntimeClassesCarryTheirNames) {
  ZGLDecodeBitStream reader(16);
  ZGLEncodeBitStream writer(16);
  EXPECT_STREQ(reader.GetClassName(), "OXMIR::ZGLDecodeBitStream");
  EXPECT_STREQ(writer.GetClassName(), "OXMIR::ZGLEncodeBitStream");
  EXPECT_TRUE(writer.IsKindOf(&VKLObject::m_RuntimeClass));
}

}  // namespace
