// Intra codings of blocks by their planes.
#include "app/zgl_video_intra_cache.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace ZorvikGL {

namespace {

// One step of a hash lane: each 64-bit half of state, mixed with data,
// becomes its low and high 32 bits times two odd constants, added.
inline __m128i MixLane(__m128i state, __m128i data) {
  const __m128i low = _mm_set1_epi32(static_cast<int32_t>(0x9E3779B1u));
  const __m128i high = _mm_set1_epi32(static_cast<int32_t>(0x85EBCA77u));
  const __m128i mixed = _mm_xor_si128(state, data);
  return _mm_add_epi64(_mm_mul_epu32(mixed, low), _mm_mul_epu32(_mm_srli_epi64(mixed, 32), high));
}

// The entry of a hash, from its high bits (the lowest is always set).
unsigned EntryOf(uint64_t hash) { return static_cast<unsigned>(hash >> 40) % ZGLVideoIntraCache::kEntries; }

}  // namespace

uint64_t ZGLVideoIntraCache::Hash(const uint8_t* planes, int shift) {
  // Four lanes, so that the multiplications overlap. Hashes only pick an
  // entry: a hit is a match of every byte.
  constexpr int kLanes = 4;
  constexpr int kVectors = static_cast<int>(kPlaneBytes / 16);
  __m128i lanes[kLanes] = {_mm_set_epi64x(1, 2), _mm_set_epi64x(3, 4), _mm_set_epi64x(5, 6),
                           _mm_set_epi64x(7, shift + 8)};
  const auto* at = reinterpret_cast<const __m128i*>(planes);
  for (int i = 0; i < kVectors; ++i) {
    lanes[i % kLanes] = MixLane(lanes[i % kLanes], _mm_loadu_si128(at + i));
  }
  alignas(16) uint64_t halves[2 * kLanes];
  for (int i = 0; i < kLanes; ++i) {
    _mm_store_si128(reinterpret_cast<__m128i*>(halves + 2 * i), lanes[i]);
  }
  uint64_t hash = 0;
  for (const uint64_t half : halves) {
    hash = (hash ^ half) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 32;
  }
  return hash | 1;
}

void ZGLVideoIntraCache::Adopt(const int16_t* luma, const int16_t* chroma) {
  if (std::equal(luma, luma + 64, m_tables[0]) && std::equal(chroma, chroma + 64, m_tables[1])) {
    return;
  }
  std::copy(luma, luma + 64, m_tables[0]);
  std::copy(chroma, chroma + 64, m_tables[1]);
  m_entries.reset();
}

bool ZGLVideoIntraCache::Find(uint64_t hash, const uint8_t* planes, int shift, Bits& found) const {
  if (m_entries == nullptr) {
    return false;
  }
  const Entry& entry = m_entries[EntryOf(hash)];
  if (entry.shift != shift || entry.hash != hash || std::memcmp(entry.held.data(), planes, kPlaneBytes) != 0) {
    return false;
  }
  found = {entry.held.data() + kPlaneBytes, entry.bits};
  return true;
}

void ZGLVideoIntraCache::Add(uint64_t hash, const uint8_t* planes, int shift, const uint8_t* bytes, uint32_t bits) {
  if (bits > kLongestKept) {
    return;
  }
  if (m_entries == nullptr) {
    m_entries.reset(new Entry[kEntries]);
  }
  Entry& entry = m_entries[EntryOf(hash)];
  entry.hash = hash;
  entry.shift = shift;
  // Whole words, and one more that a reader of whole words may touch.
  const size_t length = (size_t{bits} + 31) / 32 * 4 + 4;
  entry.held.assign(kPlaneBytes + length, 0);
  std::memcpy(entry.held.data(), planes, kPlaneBytes);
  std::memcpy(entry.held.data() + kPlaneBytes, bytes, (size_t{bits} + 7) / 8);
  entry.bits = bits;
}

size_t ZGLVideoIntraCache::GetBytes() const {
  if (m_entries == nullptr) {
    return 0;
  }
  size_t bytes = sizeof(Entry) * kEntries;
  for (unsigned i = 0; i < kEntries; ++i) {
    bytes += m_entries[i].held.capacity();
  }
  return bytes;
}

}  // namespace ZorvikGL
