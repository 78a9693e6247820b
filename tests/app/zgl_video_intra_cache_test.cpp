// The cache of intra codings by planes: a hit is every byte of the planes
// and the shift, never the hash alone; other intra tables drop it all.
#include "app/zgl_video_intra_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using ZorvikGL::ZGLVideoIntraCache;

std::vector<uint8_t> RandomPlanes(std::mt19937& random) {
  std::vector<uint8_t> planes(ZGLVideoIntraCache::kPlaneBytes);
  for (uint8_t& value : planes) {
    value = static_cast<uint8_t>(random());
  }
  return planes;
}

// Bits of a coding, whole words and the word after.
std::vector<uint8_t> Coding(uint32_t bits, uint8_t seed) {
  std::vector<uint8_t> bytes((bits + 31) / 32 * 4 + 4, 0);
  for (uint32_t i = 0; i < (bits + 7) / 8; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i);
  }
  return bytes;
}

TEST(VideoIntraCache, FindsTheBitsOfTheSamePlanesAndShiftOnly) {
  std::mt19937 random(3);
  const int16_t luma[64] = {16}, chroma[64] = {17};
  ZGLVideoIntraCache cache;
  cache.Adopt(luma, chroma);
  const std::vector<uint8_t> planes = RandomPlanes(random);
  const uint64_t hash = ZGLVideoIntraCache::Hash(planes.data(), 1);
  ZGLVideoIntraCache::Bits found{};
  EXPECT_FALSE(cache.Find(hash, planes.data(), 1, found));
  const std::vector<uint8_t> bits = Coding(77, 5);
  cache.Add(hash, planes.data(), 1, bits.data(), 77);
  ASSERT_TRUE(cache.Find(hash, planes.data(), 1, found));
  EXPECT_EQ(found.bits, 77u);
  EXPECT_EQ(std::memcmp(found.bytes, bits.data(), 10), 0);
  // The hash of the same planes at another shift differs, and is no hit.
  EXPECT_NE(ZGLVideoIntraCache::Hash(planes.data(), 2), hash);
  EXPECT_FALSE(cache.Find(ZGLVideoIntraCache::Hash(planes.data(), 2), planes.data(), 2, found));
  EXPECT_FALSE(cache.Find(hash, planes.data(), 2, found));
  // Planes that differ in one byte are no hit, even given the hash kept:
  // the entry's planes decide, not the hash.
  for (const size_t at : {size_t{0}, size_t{255}, size_t{256}, ZGLVideoIntraCache::kPlaneBytes - 1}) {
    std::vector<uint8_t> other = planes;
    other[at] ^= 1;
    EXPECT_NE(ZGLVideoIntraCache::Hash(other.data(), 1), hash) << at;
    EXPECT_FALSE(cache.Find(hash, other.data(), 1, found)) << at;
  }
  // The same intra tables keep it; others drop every coding.
  cache.Adopt(luma, chroma);
  EXPECT_TRUE(cache.Find(hash, planes.data(), 1, found));
  const int16_t otherChroma[64] = {18};
  cache.Adopt(luma, otherChroma);
  EXPECT_FALSE(cache.Find(hash, planes.data(), 1, found));
  EXPECT_EQ(cache.GetBytes(), 0u);
}

TEST(VideoIntraCache, ALaterCodingTakesTheEntryOfAnEarlierAndTheBytesStayBounded) {
  std::mt19937 random(4);
  const int16_t tables[64] = {};
  ZGLVideoIntraCache cache;
  cache.Adopt(tables, tables);
  // Many more plane sets than entries: each still found right after it is
  // added, any found one has its own bits, and the memory stays within
  // what the entries hold.
  std::vector<std::vector<uint8_t>> kept;
  for (unsigned i = 0; i < 3 * ZGLVideoIntraCache::kEntries; ++i) {
    kept.push_back(RandomPlanes(random));
    const uint64_t hash = ZGLVideoIntraCache::Hash(kept.back().data(), 0);
    const uint32_t bits = 1 + i % 900;
    const std::vector<uint8_t> coding = Coding(bits, static_cast<uint8_t>(i));
    cache.Add(hash, kept.back().data(), 0, coding.data(), bits);
    ZGLVideoIntraCache::Bits found{};
    ASSERT_TRUE(cache.Find(hash, kept.back().data(), 0, found)) << i;
    ASSERT_EQ(found.bits, bits);
    ASSERT_EQ(found.bytes[0], static_cast<uint8_t>(i));
  }
  unsigned stillFound = 0;
  for (unsigned i = 0; i < kept.size(); ++i) {
    ZGLVideoIntraCache::Bits found{};
    if (cache.Find(ZGLVideoIntraCache::Hash(kept[i].data(), 0), kept[i].data(), 0, found)) {
      ++stillFound;
      EXPECT_EQ(found.bits, 1 + i % 900) << i;
    }
  }
  EXPECT_LE(stillFound, ZGLVideoIntraCache::kEntries);
  EXPECT_GT(stillFound, ZGLVideoIntraCache::kEntries / 2);
  EXPECT_LE(cache.GetBytes(), size_t{ZGLVideoIntraCache::kEntries} *
                                  (ZGLVideoIntraCache::kEntryBytes + ZGLVideoIntraCache::kPlaneBytes + 124));
}

TEST(VideoIntraCache, NoCodingLongerThanTheLongestKeptTakesAnEntryAndAFullCacheHoldsItsMost) {
  std::mt19937 random(5);
  const int16_t tables[64] = {};
  ZGLVideoIntraCache cache;
  cache.Adopt(tables, tables);
  constexpr uint32_t kLongest = ZGLVideoIntraCache::kLongestKept;
  const std::vector<uint8_t> longest = Coding(kLongest, 1), longer = Coding(kLongest + 1, 2);
  // Too long a coding alone: nothing kept, not even the entries.
  const std::vector<uint8_t> first = RandomPlanes(random), second = RandomPlanes(random);
  const uint64_t hash = ZGLVideoIntraCache::Hash(first.data(), 1);
  cache.Add(hash, first.data(), 1, longer.data(), kLongest + 1);
  ZGLVideoIntraCache::Bits found{};
  EXPECT_FALSE(cache.Find(hash, first.data(), 1, found));
  EXPECT_EQ(cache.GetBytes(), 0u);
  // The longest kept is kept whole; a longer one for the same entry leaves
  // it; one of the longest takes it.
  cache.Add(hash, first.data(), 1, longest.data(), kLongest);
  ASSERT_TRUE(cache.Find(hash, first.data(), 1, found));
  EXPECT_EQ(found.bits, kLongest);
  EXPECT_EQ(std::memcmp(found.bytes, longest.data(), kLongest / 8), 0);
  cache.Add(hash, second.data(), 1, longer.data(), kLongest + 1);
  EXPECT_TRUE(cache.Find(hash, first.data(), 1, found));
  EXPECT_FALSE(cache.Find(hash, second.data(), 1, found));
  cache.Add(hash, second.data(), 1, longest.data(), kLongest);
  EXPECT_FALSE(cache.Find(hash, first.data(), 1, found));
  EXPECT_TRUE(cache.Find(hash, second.data(), 1, found));
  // Every entry, filled with short codings and then with the longest kept
  // (hashes pick their entry by the bits from the 40th on): what the cache
  // holds reaches its most and no more.
  const std::vector<uint8_t> shortest = Coding(1, 3);
  const std::pair<uint32_t, const std::vector<uint8_t>*> fillings[] = {
      {1, &shortest}, {kLongest, &longest}, {kLongest + 1, &longer}};
  for (const auto& [bits, coding] : fillings) {
    for (uint64_t entry = 0; entry < ZGLVideoIntraCache::kEntries; ++entry) {
      const std::vector<uint8_t> planes = RandomPlanes(random);
      cache.Add(entry << 40 | 1, planes.data(), 0, coding->data(), bits);
    }
    EXPECT_LE(cache.GetBytes(), ZGLVideoIntraCache::kMostBytes) << bits;
  }
  EXPECT_GE(cache.GetBytes(), size_t{ZGLVideoIntraCache::kEntries} * ZGLVideoIntraCache::kMostHeldBytes);
}

}  // namespace
