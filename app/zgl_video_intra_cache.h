// ZorvikGL::ZGLVideoIntraCache: the intra codings of blocks by their
// planes (the 384 bytes of 4:2:0 values they are coded from), so that a
// block coded before (a scrolled or moved area that comes back onto the
// block grid, the same glyphs on another line) takes its bits instead of
// the DCT, the quantiser and the gamma coder again. A block's intra coding
// depends on its planes, the shift and the intra tables alone, so the bits
// are the ones coding would give.
//
// Direct-mapped: each entry keeps the planes it was coded from, and a hit
// is a match of every byte, never of the hash alone. Codings longer than
// kLongestKept bits are not kept (twice the longest block of text, shapes
// or even noise at the default quantiser tables; only much finer tables
// code longer), so that the cache never holds more than kMostBytes.
//
// Threads: Find runs on any number of threads at once while nothing adds;
// Add and Adopt run while nothing finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZorvikGL {

class ZGLVideoIntraCache {
 public:
  static constexpr size_t kPlaneBytes = 384;
  static constexpr unsigned kEntries = 2048;
  static constexpr uint32_t kLongestKept = 4096;
  // What an entry takes, and what it holds at most: its planes, then its
  // bits in whole words and the word after.
  static constexpr size_t kEntryBytes = 48;
  static constexpr size_t kMostHeldBytes = kPlaneBytes + kLongestKept / 8 + 4;
  static constexpr size_t kMostBytes = kEntries * (kEntryBytes + kMostHeldBytes);

  // The bits of one coding: whole words from bytes on (and one word more
  // that a reader of whole words may touch).
  struct Bits {
    const uint8_t* bytes;
    uint32_t bits;
  };

  ZGLVideoIntraCache() = default;
  ZGLVideoIntraCache(const ZGLVideoIntraCache&) = delete;
  ZGLVideoIntraCache& operator=(const ZGLVideoIntraCache&) = delete;

  // Keeps the codings while the intra tables (64 entries each) stay these;
  // drops them when they change.
  void Adopt(const int16_t* luma, const int16_t* chroma);
  // The hash (never 0) of planes coded at shift.
  static uint64_t Hash(const uint8_t* planes, int shift);
  // The coding at shift of planes (hash their Hash), when kept. The bytes
  // stay until the next Add or Adopt.
  bool Find(uint64_t hash, const uint8_t* planes, int shift, Bits& found) const;
  // Keeps bits (bytes, whole words from the first) as the coding at shift
  // of planes, in place of what their entry held; none longer than
  // kLongestKept bits.
  void Add(uint64_t hash, const uint8_t* planes, int shift, const uint8_t* bytes, uint32_t bits);
  // Bytes held by the kept codings and their entries.
  size_t GetBytes() const;

 private:
  // held: the planes, then the bits; allocated when the entry is first
  // used, so that entries never used take no memory.
  struct Entry {
    uint64_t hash = 0;
    int shift = -1;
    std::vector<uint8_t> held;
    uint32_t bits = 0;
  };
  static_assert(sizeof(Entry) <= kEntryBytes);

  std::unique_ptr<Entry[]> m_entries;
  int16_t m_tables[2][64] = {};
};

}  // namespace ZorvikGL
