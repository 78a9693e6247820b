// The radix sort of module tables.
#include "common/script_vm/qys_radix_sort.h"

#include <cstring>
#include <utility>

namespace QYSZorvik2 {

namespace {

constexpr unsigned kRadixKeyBytes = 8;
static_assert(sizeof(RADIX_SORT_KEY) == 2 * sizeof(uint64_t) && alignof(RADIX_SORT_KEY) <= 8,
              "an entry takes two words of the packed sort's block");
// Each pass walks the entries as this many interleaved parts, each with its
// own bucket positions: keys with few distinct bytes would otherwise wait on
// the same bucket counter entry after entry.
constexpr uint32_t kRadixParts = 4;

// Per part, the entries in each bucket; then their next positions.
struct RADIX_COUNTS {
  uint32_t part[kRadixParts][256];
};

// The bytes of the keys that differ between keys, least significant first;
// returns their count.
unsigned VaryingBytes(const RADIX_SORT_KEY* keys, uint32_t length,
                      unsigned (&bytes)[kRadixKeyBytes]) {
  uint64_t all = ~uint64_t{0};
  uint64_t any = 0;
  for (uint32_t i = 0; i < length; ++i) {
    all &= keys[i].key;
    any |= keys[i].key;
  }
  const uint64_t varying = all ^ any;
  unsigned count = 0;
  for (unsigned byte = 0; byte < kRadixKeyBytes; ++byte) {
    if (((varying >> (8 * byte)) & 0xFF) != 0) {
      bytes[count++] = byte;
    }
  }
  return count;
}

// The entries are cut into kRadixParts parts of partLength entries; the last
// part also takes the rest.
uint32_t RadixPartLength(uint32_t length) { return length / kRadixParts; }

// Calls visit(part, entry) for every entry, the parts interleaved.
template <class Item, class Visit>
void RadixVisit(const Item* items, uint32_t length, Visit visit) {
  const uint32_t partLength = RadixPartLength(length);
  for (uint32_t i = 0; i < partLength; ++i) {
    for (uint32_t part = 0; part < kRadixParts; ++part) {
      visit(part, items[part * partLength + i]);
    }
  }
  for (uint32_t i = kRadixParts * partLength; i < length; ++i) {
    visit(kRadixParts - 1, items[i]);
  }
}

// One stable pass by digit(entry): the entries of each part counted per
// bucket, turned into their first positions (buckets in order and, within
// a bucket, the parts in order), then moved.
template <class Item, class Digit>
void RadixPass(const Item* from, Item* to, uint32_t length, Digit digit) {
  RADIX_COUNTS counts = {};
  RadixVisit(from, length, [&](uint32_t part, const Item& item) { ++counts.part[part][digit(item)]; });
  uint32_t start = 0;
  for (uint32_t bucket = 0; bucket < 256; ++bucket) {
    for (auto& part : counts.part) {
      const uint32_t size = part[bucket];
      part[bucket] = start;
      start += size;
    }
  }
  RadixVisit(from, length,
             [&](uint32_t part, const Item& item) { to[counts.part[part][digit(item)]++] = item; });
}

// At most four bytes differ: each entry becomes one 64-bit word, those
// bytes above its position, and the words are sorted.
void SortPacked(SSystem::SArray<RADIX_SORT_KEY>& keys, const unsigned* bytes, unsigned digits) {
  const uint32_t length = keys.GetLength();
  // One block: the words, the words moved by a pass, then the entries as
  // they were (two words each).
  SSystem::SArray<uint64_t> words;
  words.Reserve(4 * length);
  uint64_t* from = words.GetData();
  uint64_t* to = from + length;
  auto* original = reinterpret_cast<RADIX_SORT_KEY*>(from + 2 * length);
  std::memcpy(static_cast<void*>(original), keys.GetData(), sizeof(RADIX_SORT_KEY) * length);
  for (uint32_t i = 0; i < length; ++i) {
    const uint64_t key = original[i].key;
    uint64_t packed = 0;
    for (unsigned d = 0; d < digits; ++d) {
      packed |= ((key >> (8 * bytes[d])) & 0xFF) << (8 * d);
    }
    from[i] = packed << 32 | i;
  }
  for (unsigned d = 0; d < digits; ++d) {
    const unsigned shift = 32 + 8 * d;
    RadixPass(from, to, length, [shift](uint64_t word) { return (word >> shift) & 0xFF; });
    std::swap(from, to);
  }
  for (uint32_t i = 0; i < length; ++i) {
    keys[i] = original[static_cast<uint32_t>(from[i])];
  }
}

// More bytes differ: the entries themselves are sorted, a pass a byte.
void SortWide(SSystem::SArray<RADIX_SORT_KEY>& keys, const unsigned* bytes, unsigned digits) {
  const uint32_t length = keys.GetLength();
  SSystem::SArray<RADIX_SORT_KEY> scratch;
  scratch.Reserve(length);
  RADIX_SORT_KEY* from = keys.GetData();
  RADIX_SORT_KEY* to = scratch.GetData();
  for (unsigned d = 0; d < digits; ++d) {
    const unsigned shift = 8 * bytes[d];
    RadixPass(from, to, length,
              [shift](const RADIX_SORT_KEY& entry) { return (entry.key >> shift) & 0xFF; });
    std::swap(from, to);
  }
  if (from != keys.GetData()) {
    std::memcpy(static_cast<void*>(keys.GetData()), from, sizeof(RADIX_SORT_KEY) * length);
  }
}

}  // namespace

void RadixSortKeys(SSystem::SArray<RADIX_SORT_KEY>& keys) {
  const uint32_t length = keys.GetLength();
  if (length < 2) {
    return;
  }
  unsigned bytes[kRadixKeyBytes];
  const unsigned digits = VaryingBytes(keys.GetData(), length, bytes);
  if (digits == 0) {
    return;
  }
  if (digits <= 4) {
    SortPacked(keys, bytes, digits);
  } else {
    SortWide(keys, bytes, digits);
  }
}

}  // namespace QYSZorvik2
