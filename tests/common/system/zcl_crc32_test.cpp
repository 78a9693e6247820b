// CRC-32 and XOR-32: check values, zlib as oracle, pieces, and the filters.
#include "common/system/zcl_crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using ZorvikCL::CRC32Context;
using ZorvikCL::CRC32InputStream;
using ZorvikCL::CRC32OutputStream;
using ZorvikCL::XOR32Context;

// Holds the CRC-32 and XOR-32 contexts and their stream filters to results computed in another
// way: published check values, zlib's crc32 and a byte-by-byte XOR. Contexts are fed the same data
// whole and in random pieces, since a sum must not depend on how the input is cut. The stream
// tests put a filter over a sink or source that moves fewer bytes than asked, and compare the
// filter's sums with the bytes that really passed. The random generators have fixed seeds, so a
// failure comes back on the next run.
std::vector<unsigned char> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& byte : bytes) {
    byte = static_cast<unsigned char>(random());
  }
  return bytes;
}

uint32_t NaiveXOR32(const unsigned char* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) {
    // Byte i goes into lane i % 4, lowest lane first. The widening to uint32_t comes before the
    // shift because a byte of 0x80 or more, shifted by 24 as a plain int, would reach the sign
    // bit.
    sum ^= uint32_t{data[i]} << (8 * (i % 4));
  }
  return sum;
}

TEST(CRC32Test, CheckValues) {
  CRC32Context context;
  EXPECT_EQ(context.GetCRC32(), 0u);  // no bytes
  context.UpdateCRC32("123456789", 9);
  EXPECT_EQ(context.GetCRC32(), 0xCBF43926u);
  // The context accumulates over calls; without this restart "a" would be summed as the tenth byte
  // after "123456789".
  context.InitializeCRC32();
  context.UpdateCRC32("a", 1);
  EXPECT_EQ(context.GetCRC32(), 0xE8B7BE43u);
  EXPECT_STREQ(CRC32Context::m_RuntimeClass.m_pszClassName, "ZorvikCL::CRC32Context");
}

TEST(CRC32Test, AgreesWithZlibAtEveryLengthOffsetAndSplit) {
  // The longest run is 65537 bytes at offset 7, ending at 65544, so 70000 bytes cover each
  // combination below.
  std::vector<unsigned char> data = RandomBytes(70000, 1);
  std::mt19937 random(2);
  for (size_t size : {0, 1, 7, 15, 16, 17, 31, 33, 63, 64, 65, 79, 80, 127, 128, 129, 1400,
                      4096, 65537}) {
    // The offsets shift the start of the data through eight successive addresses, so starts that
    // are not aligned are summed too.
    for (size_t offset = 0; offset < 8; ++offset) {
      const unsigned char* p = data.data() + offset;
      uLong expected = crc32(0, p, static_cast<uInt>(size));
      CRC32Context whole;
      whole.UpdateCRC32(p, static_cast<unsigned>(size));
      EXPECT_EQ(whole.GetCRC32(), expected) << size << "+" << offset;
      CRC32Context pieces;
      for (size_t done = 0; done < size;) {
        // A piece has 0 to 39 bytes. Empty updates are thus part of the test and must leave the
        // sum alone.
        size_t piece = std::min<size_t>(size - done, random() % 40);
        pieces.UpdateCRC32(p + done, static_cast<unsigned>(piece));
        done += piece;
      }
      EXPECT_EQ(pieces.GetCRC32(), expected) << size << "+" << offset;
      // The table function works on the bare register: the caller supplies the all-ones start
      // value and inverts the result. For size 0 this gives ~0xFFFFFFFF = 0, as zlib does.
      EXPECT_EQ(~ZorvikCL::AdvanceCRC32Tables(0xFFFFFFFF, p, size), expected) << size;
    }
  }
}

TEST(XOR32Test, WordsAreLittleEndianAndThePhaseCarriesOver) {
  const unsigned char bytes[] = {1, 2, 3, 4, 5};
  XOR32Context once;
  once.UpdateXOR32(bytes, 5);
  // The fifth byte wraps round to the lowest lane: 1 ^ 5 = 4, while 2, 3 and 4 stay alone in
  // theirs, which gives 0x04030204.
  EXPECT_EQ(once.GetXOR32(), 0x04030204u);
  XOR32Context fivefold;
  for (unsigned char byte : bytes) {
    // Five calls of one byte give the same sum only if the lane is remembered between calls. If
    // each call began at lane 0, the result would be 1 ^ 2 ^ 3 ^ 4 ^ 5 = 1.
    fivefold.UpdateXOR32(&byte, 1);
  }
  EXPECT_EQ(fivefold.GetXOR32(), 0x04030204u);
  // Five bytes leave the phase at 5 % 4 = 1, the lane of the next byte.
  EXPECT_EQ(fivefold.m_nPhase, 1u);
  XOR32Context empty;
  EXPECT_EQ(empty.GetXOR32(), 0u);

  std::vector<unsigned char> data = RandomBytes(5000, 3);
  std::mt19937 random(4);
  for (int round = 0; round < 50; ++round) {
    size_t size = random() % data.size();
    XOR32Context pieces;
    for (size_t done = 0; done < size;) {
      size_t piece = std::min<size_t>(size - done, random() % 23);
      pieces.UpdateXOR32(data.data() + done, static_cast<unsigned>(piece));
      done += piece;
    }
    EXPECT_EQ(pieces.GetXOR32(), NaiveXOR32(data.data(), size)) << size;
  }
}

// A byte sink that accepts at most limit bytes per write.
class LimitedSink : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    unsigned taken = std::min(size, m_limit);
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + taken);
    return taken;
  }
  // Unlimited by default; public so that a test can tighten and loosen it between writes.
  unsigned m_limit = ~0u;
  std::vector<unsigned char> m_bytes;
};

// A byte source over a vector, giving at most limit bytes per read.
class LimitedSource : public SSystem::SInputStream {
 public:
  explicit LimitedSource(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
  unsigned Read(void* buffer, unsigned size) override {
    // The bytes left are part of the minimum, so a drained source returns 0, which ends a reading
    // loop.
    unsigned taken = std::min({size, m_limit, static_cast<unsigned>(m_bytes.size() - m_at)});
    std::memcpy(buffer, m_bytes.data() + m_at, taken);
    m_at += taken;
    return taken;
  }
  unsigned m_limit = ~0u;

 private:
  std::vector<unsigned char> m_bytes;
  size_t m_at = 0;
};

TEST(CRC32StreamTest, OutputCountsOnlyTheAcceptedBytes) {
  LimitedSink sink;
  CRC32OutputStream stream(&sink);
  EXPECT_EQ(stream.Write("1234", 4), 4u);
  sink.m_limit = 3;
  EXPECT_EQ(stream.Write("56789xyz", 8), 3u);  // only "567" goes on
  sink.m_limit = ~0u;
  EXPECT_EQ(stream.Write("89", 2), 2u);
  EXPECT_EQ(stream.Write("zz", 0), 0u);
  // The sink took "1234", "567" and "89", together "123456789", hence the well-known check value.
  // Counting the refused "89xyz" would spoil it.
  EXPECT_EQ(stream.GetCRC32(), 0xCBF43926u);
  EXPECT_EQ(stream.GetXOR32(), NaiveXOR32(sink.m_bytes.data(), sink.m_bytes.size()));
  CRC32OutputStream detached;
  EXPECT_EQ(detached.Write("abc", 3), 0u);
  EXPECT_EQ(detached.GetCRC32(), 0u);
}

TEST(CRC32StreamTest, InputCountsWhatTheInnerStreamDelivered) {
  std::vector<unsigned char> data = RandomBytes(3000, 5);
  LimitedSource source(data);
  // Each request for 1000 bytes yields at most 700: four reads of 700, one of 200, then 0. The
  // buffer of 4000 leaves room for the last request, made at offset 3000.
  source.m_limit = 700;
  CRC32InputStream stream(&source);
  std::vector<unsigned char> read(4000);
  size_t total = 0;
  while (unsigned got = stream.Read(read.data() + total, 1000)) {
    total += got;
  }
  EXPECT_EQ(total, data.size());
  EXPECT_EQ(stream.GetCRC32(), crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(stream.GetXOR32(), NaiveXOR32(data.data(), data.size()));
  EXPECT_EQ(stream.Read(read.data(), 0), 0u);
  CRC32InputStream detached;
  EXPECT_EQ(detached.Read(read.data(), 10), 0u);
}

TEST(CRC32StreamTest, RunTimeClassesIncludeTheContext) {
  LimitedSink sink;
  CRC32OutputStream output(&sink);
  EXPECT_TRUE(output.IsKindOf(&CRC32OutputStream::m_RuntimeClass));
  EXPECT_TRUE(output.IsKindOf(&SSystem::SOutputStream::m_RuntimeClass));
  EXPECT_TRUE(output.IsKindOf(&VKLObject::m_RuntimeClass));
  EXPECT_TRUE(output.IsKindOf(&CRC32Context::m_RuntimeClass));
  EXPECT_FALSE(output.IsKindOf(&SSystem::SInputStream::m_RuntimeClass));
  // The cast must yield the address of the CRC32Context part, which need not be the address of the
  // whole object when a class has several bases.
  EXPECT_EQ(output.DynamicCast(&CRC32Context::m_RuntimeClass),
            static_cast<void*>(static_cast<CRC32Context*>(&output)));
  EXPECT_STREQ(output.GetClassName(), "ZorvikCL::CRC32OutputStream");

  CRC32InputStream input;
  EXPECT_TRUE(input.IsKindOf(&SSystem::SInputStream::m_RuntimeClass));
  EXPECT_TRUE(input.IsKindOf(&CRC32Context::m_RuntimeClass));
  EXPECT_EQ(input.DynamicCast(&CRC32Context::m_RuntimeClass),
            static_cast<void*>(static_cast<CRC32Context*>(&input)));
  EXPECT_STREQ(input.GetClassName(), "ZorvikCL::CRC32InputStream");
}

}  // namespace
