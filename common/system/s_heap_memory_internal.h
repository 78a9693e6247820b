// Shared by the engine heap's own sources (s_heap_memory*.cpp) and by nothing
// else: block arithmetic, the layout of a thread cache and its marks, and the
// registry of thread caches. The helpers sit in an anonymous namespace, as
// they did in the one file they came from: each source that includes this
// keeps its own copy, and a unity unit gets one.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/system/s_heap_memory.h"
#include "common/system/s_platform_services.h"
#include "linux/platform/pf_memory.h"
#include "linux/platform/pf_thread.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_HEAP_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_HEAP_POISONING 1
#endif
#endif
#ifdef ZORVIK_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#endif

namespace SSystem {

// Set when the engine heap was made at start-up for the whole process
// (s_heap_memory_hooks.cpp).
extern bool g_bHeapForProcess;

// Resolves who may touch which thread cache. A cache belongs to one thread
// (which alone reads and writes its blocks without a lock) and to one heap;
// attaching, detaching and a thread's last flush happen under one registry
// lock, taken before a heap's lock and never under it. So a heap that retires
// or goes away can take back or drop every cache of its own, and a thread
// that ends flushes only into heaps that still exist.
class ThreadCacheRegistry {
 public:
  static SHeapMemory::ThreadCache* Attach(SHeapMemory& heap);
  // Stops caching for heap and empties every cache of it, returning the
  // blocks to the heap first when giveBack is set.
  static void Detach(SHeapMemory& heap, bool giveBack);
  static void CloseThisThread();
  static SHeapMemory::ThreadCache* Find(const SHeapMemory& heap);
};

namespace {

using BlockHeader = SHeapMemory::BlockHeader;
using Page = SHeapMemory::Page;

constexpr size_t kUnit = SHeapMemory::kUnit;
constexpr size_t kBlockHeaderSize = SHeapMemory::kBlockHeaderSize;
constexpr uint64_t kLengthMask = SHeapMemory::kLengthMask;
constexpr uint64_t kMarker = SHeapMemory::kMarker;
constexpr uint64_t kFirstBlock = SHeapMemory::kFirstBlock;
constexpr uint64_t kLastBlock = SHeapMemory::kLastBlock;
constexpr uint64_t kFreeBlock = SHeapMemory::kFreeBlock;

constexpr const char* kPageRefusedText = "Failed to AllocatePage(%zu) by thread #%08X\n";

// Traces a fault the heap found. A process on the engine heap by the switch
// writes it to standard error as well: the fault ends the process, and a
// test run has the trace off.
template <class... Args>
void TraceHeapFault(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof(text), format, args...);
  Trace("%s", text);
  if (g_bHeapForProcess) {
    std::fputs(text, stderr);
  }
}

constexpr uint64_t kAllRegionPlaces = SHeapMemory::kRegionPages == 64
                                          ? ~uint64_t{0}
                                          : (uint64_t{1} << SHeapMemory::kRegionPages) - 1;

// Makes room for one element more in an array held in whole system pages
// (the heap's own tables), growing it by at least one page.
template <class T>
void GrowPageArray(T*& array, size_t& limit, size_t count, size_t systemPage) {
  if (count < limit) {
    return;
  }
  const size_t bytes = (limit * sizeof(T) + 2 * systemPage - 1) / systemPage * systemPage;
  auto* grown = static_cast<T*>(ZPlatform::AllocatePages(bytes, 0));
  if (!grown) {
    Trace(kPageRefusedText, bytes, ZPlatform::CurrentThreadId());
    FatalError("out of memory");
  }
  if (count) {
    std::memcpy(static_cast<void*>(grown), array, count * sizeof(T));
  }
  ZPlatform::FreePages(array, limit * sizeof(T));
  array = grown;
  limit = bytes / sizeof(T);
}

inline size_t UnitsFor(size_t size) { return size == 0 ? 1 : (size + kUnit - 1) / kUnit; }

// multiple is a power of two (units, system pages).
inline size_t RoundUp(size_t value, size_t multiple) {
  return (value + multiple - 1) & ~(multiple - 1);
}

inline uint64_t LengthOf(const BlockHeader* header) { return header->m_nWord0 & kLengthMask; }

inline uint8_t* DataOf(const BlockHeader* header) {
  return reinterpret_cast<uint8_t*>(const_cast<BlockHeader*>(header) + 1);
}

inline BlockHeader* HeaderOf(uint8_t* data) { return reinterpret_cast<BlockHeader*>(data) - 1; }

// The free-list links of a free block: [0] previous, [1] next.
inline int64_t* LinksOf(BlockHeader* header) { return reinterpret_cast<int64_t*>(header + 1); }

inline uint8_t* LinkTarget(uint8_t* data, int64_t distance) {
  return distance ? data + distance : nullptr;
}

// Under AddressSanitizer the heap poisons the memory that belongs to no
// caller, so that the sanitizer reports a use of it although the pages are
// the heap's own: the data of a free block past its two list links, the data
// of a block in a thread cache past its mark, and page places of a region
// that hold no page. What the heap reads and writes there in its own work
// (headers of blocks, links, marks) is never poisoned; a header it carves
// out of poisoned data is unpoisoned first, and memory goes back to the
// system clean. Elsewhere these cost nothing.
inline void PoisonHeapMemory(const void* begin, const void* end) {
#ifdef ZORVIK_HEAP_POISONING
  if (begin < end) {
    ASAN_POISON_MEMORY_REGION(begin, static_cast<size_t>(static_cast<const uint8_t*>(end) -
                                                         static_cast<const uint8_t*>(begin)));
  }
#endif
}

inline void UnpoisonHeapMemory(const void* begin, const void* end) {
#ifdef ZORVIK_HEAP_POISONING
  if (begin < end) {
    ASAN_UNPOISON_MEMORY_REGION(begin, static_cast<size_t>(static_cast<const uint8_t*>(end) -
                                                           static_cast<const uint8_t*>(begin)));
  }
#endif
}

// Poisons a free or cached block's data past the two words the heap keeps
// there (links or mark).
inline void PoisonBlockTail(const BlockHeader* header) {
  uint8_t* data = DataOf(header);
  PoisonHeapMemory(data + 2 * sizeof(uint64_t), data + LengthOf(header) * kUnit);
}

inline void UnpoisonBlock(const BlockHeader* header) {
  UnpoisonHeapMemory(header, DataOf(header) + LengthOf(header) * kUnit);
}

// Reads a word at an address a caller handed in: when that is no block, it
// may lie in poisoned memory, and a misuse is to be reported as one, not as
// a fault of the heap. Read without the lock it is a hint that the lock's
// holder checks again, so a racing second release of the block that reads it
// while the first writes it is no race of the heap's.
#ifdef ZORVIK_HEAP_POISONING
__attribute__((no_sanitize("address"), noinline))
#endif
#ifdef __SANITIZE_THREAD__
__attribute__((no_sanitize("thread"), noinline))
#endif
inline uint64_t ReadCandidateWord(const uint64_t& word) {
  return word;
}

// The second data word of a cached block: the heap's secret seed, the
// block's address and its header, so that neither stale data nor data a
// caller wrote looks like it, save by a chance of 2^-64.
inline uint64_t& CacheMarkWord(uint8_t* block) { return reinterpret_cast<uint64_t*>(block)[1]; }

inline uint64_t CacheMarkFor(uint8_t* block, uint64_t seed) {
  return seed ^ reinterpret_cast<uintptr_t>(block) ^ ReadCandidateWord(HeaderOf(block)->m_nWord0);
}

// Whether the block carries its mark: it waits in a thread cache.
inline bool HasCacheMark(uint8_t* block, uint64_t seed) {
  return ReadCandidateWord(CacheMarkWord(block)) == CacheMarkFor(block, seed);
}

// The length in units of the block at data when its own header shows an
// allocated block of at most maxUnits that fits the block area [area, area +
// areaLength), else 0. It reads nothing but that header: a block's own header
// word changes only by operations on that block, so a caller that owns the
// block may ask without the lock. The full check against both neighbours is
// UsedHeader. Each refusal is one compare: an offset off the unit grid turns,
// rotated, into a number past every place; the four flags (marker, free,
// first, last) must be exactly what the block's place calls for; a length of
// 0 wraps past every limit.
inline size_t OwnedBlockUnits(const uint8_t* area, size_t areaLength, const uint8_t* data,
                              size_t maxUnits = kLengthMask) {
  const auto offset = static_cast<uintptr_t>(data - area);
  constexpr unsigned kUnitShift = std::countr_zero(kUnit);
  const uintptr_t places = (areaLength - kBlockHeaderSize) / kUnit;
  if (std::rotr(offset - kBlockHeaderSize, kUnitShift) >= places) {
    return 0;
  }
  const uint64_t word = ReadCandidateWord(HeaderOf(const_cast<uint8_t*>(data))->m_nWord0);
  const uint64_t length = word & kLengthMask;
  // No block is longer than its area, so end (where the next header would
  // start) cannot wrap; the block fits when end lies within the area, and it
  // is the last block when end is the area's end.
  if (length - 1 >= std::min<uint64_t>(maxUnits, areaLength / kUnit)) {
    return 0;
  }
  const uint64_t end = offset + length * kUnit;
  // The four flags as a number: marker 1, first 2, last 4, free 8.
  static_assert(kMarker == uint64_t{1} << 60 && kFirstBlock == kMarker << 1 &&
                kLastBlock == kMarker << 2 && kFreeBlock == kMarker << 3);
  const uint64_t flags = (offset == kBlockHeaderSize ? 3 : 1) | uint64_t{end == areaLength} << 2;
  if (word >> 60 != flags || end > areaLength) {
    return 0;
  }
  return length;
}

#ifdef ZORVIK_CHECKED_BUILD
// A release into a thread cache also checks the back-length in the next
// header; elsewhere it reads no line but the block's own, the one that costs.
constexpr bool kCheckNextOnCachedRelease = true;
#else
constexpr bool kCheckNextOnCachedRelease = false;
#endif

// The length in units of the block at data, in the block area [area, area +
// areaLength), when it is an allocated block that a thread cache takes, else
// 0. Read without the heap lock (see OwnedBlockUnits), and in the checked
// build also the back-length in the next header, which stays put while the
// caller owns the block. The full check against both neighbours runs when
// the block leaves the cache.
inline size_t CacheableUnits(const uint8_t* area, size_t areaLength, uint8_t* data) {
  const size_t length = OwnedBlockUnits(area, areaLength, data, SHeapMemory::kCacheMaxUnits);
  if (length == 0) {
    return 0;
  }
  const auto* next = reinterpret_cast<const BlockHeader*>(data + length * kUnit);
  const bool last = (ReadCandidateWord(HeaderOf(data)->m_nWord0) & kLastBlock) != 0;
  if (kCheckNextOnCachedRelease && !last && ReadCandidateWord(next->m_nPrevLength) != length) {
    return 0;
  }
  return length;
}

inline size_t LargePageSize(size_t size, size_t systemPage) {
  return RoundUp(RoundUp(size, kUnit) + SHeapMemory::kLargeOverhead, systemPage);
}

inline void ChainPage(Page*& chain, Page* page) {
  page->m_pNext = chain;
  chain = page;
}

}  // namespace

// On the path of every release and of every realloc: inline.
inline SHeapMemory::PageEntry SHeapMemory::FindPageUnlocked(const void* address) const {
  const auto value = reinterpret_cast<uintptr_t>(address);
  const uintptr_t window = value >> kWindowShift;
  const uintptr_t root = window >> kLeafBits;
  if (!m_ppPageTable || root >= kRootEntries) {
    return {};
  }
  uintptr_t* leaf = std::atomic_ref<uintptr_t*>(m_ppPageTable[root]).load(std::memory_order_acquire);
  if (!leaf) {
    return {};
  }
  const PageEntry entry{
      std::atomic_ref<uintptr_t>(leaf[window & (kLeafEntries - 1)]).load(std::memory_order_acquire)};
  // A page that starts at the R-aligned base below address covers address
  // (normal pages are R long, large ones at least R), and so does a page
  // whose first block's data is at address (a large block handed in); any
  // other entry may belong to a neighbour and is left to the locked lookup,
  // which names the right page in the entry for next time. A cached large
  // page is no caller's.
  // An empty entry names no page, not one at address 0 (which an address
  // in the first window would take for its own).
  const auto base = reinterpret_cast<uintptr_t>(entry.GetPage());
  if (!entry || (base != (value & ~(m_nPageSize - 1)) && base + kLargeOverhead != value) ||
      entry.IsCachedLarge() ||
      (entry.IsLarge() && entry.GetPage() == m_pNewestCachedLarge.load(std::memory_order_acquire))) {
    return {};
  }
  return entry;
}

// On every large block's allocation and release: inline. A page taken in is
// the newest and changes no entry; the one it follows as the newest is
// marked in its entries. A page taken out is the newest as a rule (the
// block released last allocated again), and then changes none either.
inline void SHeapMemory::SetCachedLarge(Page* page, bool cached) {
  page->m_bCachedLarge = cached ? 1 : 0;
  const Page* newest = m_pNewestCachedLarge.load(std::memory_order_relaxed);
  if (cached) {
    if (newest) {
      MarkCachedEntries(newest, true);
    }
    m_pNewestCachedLarge.store(page, std::memory_order_release);
  } else if (newest == page) {
    m_pNewestCachedLarge.store(nullptr, std::memory_order_release);
  } else {
    MarkCachedEntries(page, false);
  }
}

// The block area of a normal page, known from its address alone.
inline uint8_t* SHeapMemory::NormalAreaOf(const Page* page) const {
  return reinterpret_cast<uint8_t*>(const_cast<Page*>(page)) + kPageHeaderSize;
}

inline size_t SHeapMemory::NormalAreaLength() const {
  return (m_nPageSize - kPageHeaderSize) / kUnit * kUnit;
}

// The block arithmetic and free-list links of a page: on every path that
// changes a page, so inline.
inline SHeapMemory::BlockHeader* SHeapMemory::Page::HeaderAt(ptrdiff_t offset) const {
  return HeaderOf(m_pArea + offset);
}

inline ptrdiff_t SHeapMemory::Page::OffsetOf(const BlockHeader* header) const {
  return DataOf(header) - m_pArea;
}

inline SHeapMemory::BlockHeader* SHeapMemory::Page::Next(const BlockHeader* header) const {
  return reinterpret_cast<BlockHeader*>(DataOf(header) + LengthOf(header) * kUnit);
}

inline SHeapMemory::BlockHeader* SHeapMemory::Page::Prev(const BlockHeader* header) const {
  auto* bytes = reinterpret_cast<const uint8_t*>(header);
  return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(bytes) -
                                        (header->m_nPrevLength + 1) * kUnit);
}

inline void SHeapMemory::Page::SetFollowingPrevLength(const BlockHeader* header) {
  if (!(header->m_nWord0 & kLastBlock)) {
    Next(header)->m_nPrevLength = LengthOf(header);
  }
}

inline void SHeapMemory::Page::PushFree(BlockHeader* header) {
  uint8_t* data = DataOf(header);
  int64_t* links = LinksOf(header);
  links[0] = 0;
  links[1] = m_pFreeHead ? m_pFreeHead - data : 0;
  if (m_pFreeHead) {
    LinksOf(HeaderOf(m_pFreeHead))[0] = data - m_pFreeHead;
  }
  m_pFreeHead = data;
}

inline void SHeapMemory::Page::ReplaceFree(BlockHeader* listed, BlockHeader* header) {
  uint8_t* from = DataOf(listed);
  uint8_t* to = DataOf(header);
  const int64_t* links = LinksOf(listed);
  uint8_t* prev = LinkTarget(from, links[0]);
  uint8_t* next = LinkTarget(from, links[1]);
  LinksOf(header)[0] = prev ? prev - to : 0;
  LinksOf(header)[1] = next ? next - to : 0;
  if (prev) {
    LinksOf(HeaderOf(prev))[1] = to - prev;
  } else {
    m_pFreeHead = to;
  }
  if (next) {
    LinksOf(HeaderOf(next))[0] = to - next;
  }
}

inline void SHeapMemory::Page::UnlinkFree(BlockHeader* header) {
  uint8_t* data = DataOf(header);
  int64_t* links = LinksOf(header);
  uint8_t* prev = LinkTarget(data, links[0]);
  uint8_t* next = LinkTarget(data, links[1]);
  if (prev) {
    LinksOf(HeaderOf(prev))[1] = next ? next - prev : 0;
  } else {
    m_pFreeHead = next;
  }
  if (next) {
    LinksOf(HeaderOf(next))[0] = prev ? prev - next : 0;
  }
}

// On the path of every large block's release.
inline void SHeapMemory::Page::FreeOnlyBlock() {
  auto* header = reinterpret_cast<BlockHeader*>(m_pArea);
  header->m_nWord0 |= kFreeBlock;
  m_nUsedBlocks = 0;
  m_pFreeHead = nullptr;
  PushFree(header);
  m_nNoFitUnits = LengthOf(header) + 1;
  PoisonBlockTail(header);
}

// On the path of every realloc and of every release that no cache takes.
inline SHeapMemory::BlockHeader* SHeapMemory::Page::UsedHeader(ptrdiff_t offset) const {
  if (offset < static_cast<ptrdiff_t>(kBlockHeaderSize) ||
      offset >= static_cast<ptrdiff_t>(m_nAreaLength) || offset % kUnit != 0) {
    return nullptr;
  }
  BlockHeader* header = HeaderAt(offset);
  const uint64_t word = ReadCandidateWord(header->m_nWord0);
  if ((word & (kMarker | kFreeBlock)) != kMarker) {
    return nullptr;
  }
  const uint64_t length = word & kLengthMask;
  const size_t room = m_nAreaLength - static_cast<size_t>(offset);
  if (length > room / kUnit) {
    return nullptr;
  }
  const bool first = offset == static_cast<ptrdiff_t>(kBlockHeaderSize);
  const bool last = length * kUnit == room;
  if (first != ((word & kFirstBlock) != 0) || last != ((word & kLastBlock) != 0)) {
    return nullptr;
  }
  if (!last) {
    const auto* next = reinterpret_cast<const BlockHeader*>(DataOf(header) + length * kUnit);
    if (!(ReadCandidateWord(next->m_nWord0) & kMarker) ||
        ReadCandidateWord(next->m_nPrevLength) != length) {
      return nullptr;
    }
  }
  if (!first) {
    // The preceding block must fit in front of this header and name our length.
    const uint64_t prevLength = ReadCandidateWord(header->m_nPrevLength);
    if (prevLength > static_cast<uint64_t>(offset) / kUnit - 2) {
      return nullptr;
    }
    const auto* prev = reinterpret_cast<const BlockHeader*>(reinterpret_cast<uint8_t*>(header) -
                                                            (prevLength + 1) * kUnit);
    const uint64_t prevWord = ReadCandidateWord(prev->m_nWord0);
    if (!(prevWord & kMarker) || (prevWord & kLengthMask) != prevLength) {
      return nullptr;
    }
  }
  return header;
}

// A roomy block takes room for two more steps of growth by half again (as
// the engine's arrays and buffers grow), so that a buffer grown step by step
// comes back to the lock every third step.
inline uint64_t SHeapMemory::Page::RoomyUnits(uint64_t needed, uint64_t roomCap) {
  const uint64_t oneStep = needed + (needed + 1) / 2 + 1;
  return std::max<uint64_t>(needed, std::min<uint64_t>(oneStep + (oneStep + 1) / 2 + 1, roomCap));
}

// On the path of every realloc that grows a block.
inline bool SHeapMemory::Page::GrowInPlace(BlockHeader* header, size_t needed, bool roomy,
                                           uint64_t roomCap) {
  if (header->m_nWord0 & kLastBlock) {
    return false;
  }
  BlockHeader* next = Next(header);
  const uint64_t length = LengthOf(header);
  const uint64_t combined = length + LengthOf(next) + 1;
  if (!(next->m_nWord0 & kFreeBlock) || combined < needed) {
    return false;
  }
  const uint64_t units = roomy ? std::min<uint64_t>(combined, RoomyUnits(needed, roomCap)) : needed;
  UnpoisonBlock(next);
  const uint64_t nextLast = next->m_nWord0 & kLastBlock;
  const uint64_t flags = header->m_nWord0 & (kMarker | kFirstBlock);
  if ((combined - units) * kUnit >= SHeapMemory::kMinSplitRemainder) {
    // The rest stays free after the block and takes the neighbour's place in
    // the free list; its header may lie on the neighbour's links, so they are
    // moved first.
    header->m_nWord0 = flags | units;
    BlockHeader* rest = Next(header);
    ReplaceFree(next, rest);
    rest->m_nWord0 = (combined - units - 1) | kMarker | kFreeBlock | nextLast;
    rest->m_nPrevLength = units;
    SetFollowingPrevLength(rest);
    PoisonBlockTail(rest);
  } else {
    UnlinkFree(next);
    header->m_nWord0 = flags | nextLast | combined;
    SetFollowingPrevLength(header);
  }
  // Inside the block now: a stale header there must not pass for one.
  next->m_nWord0 = 0;
  return true;
}

inline bool SHeapMemory::IsCachedBlock(const Page* page, ptrdiff_t offset) const {
  return HasCacheMark(page->m_pArea + offset, m_nCacheMarkSeed);
}

// Doubly linked page lists (large pages, cached large pages, normal pages by
// class): inline, since they are on every large block's path.
inline void SHeapMemory::PushPage(Page*& head, Page* page) {
  page->m_pPrev = nullptr;
  page->m_pNext = head;
  if (head) {
    head->m_pPrev = page;
  }
  head = page;
}

inline void SHeapMemory::UnlinkPage(Page*& head, Page* page) {
  if (page->m_pPrev) {
    page->m_pPrev->m_pNext = page->m_pNext;
  } else {
    head = page->m_pNext;
  }
  if (page->m_pNext) {
    page->m_pNext->m_pPrev = page->m_pPrev;
  }
  page->m_pPrev = nullptr;
  page->m_pNext = nullptr;
}

// The sizes of a thread cache's bins, outside the anonymous namespace: the
// cache's own functions use them, and those are one definition everywhere.
// Per length: 16 KiB of blocks, at least 8 and at most 64 of them. A bin
// that overflows gives half back under the lock; with 8 KiB, a run of
// releases of objects near a kilobyte (a composition's items freed
// together) took the lock every fourth release.
inline constexpr size_t kThreadCacheBinBytes = 16384;

inline constexpr size_t kMaxThreadCacheLimit = 64;

inline constexpr auto kThreadCacheLimits = [] {
  std::array<uint16_t, SHeapMemory::kCacheMaxUnits + 1> limits{};
  for (size_t units = 1; units < limits.size(); ++units) {
    const size_t fit = kThreadCacheBinBytes / (units * SHeapMemory::kUnit);
    limits[units] = static_cast<uint16_t>(std::clamp<size_t>(fit, 8, kMaxThreadCacheLimit));
  }
  return limits;
}();

// Where each length's slots start in a cache's slot array; the last entry is
// the size of that array.
inline constexpr auto kThreadCacheSlotStarts = [] {
  std::array<uint16_t, SHeapMemory::kCacheMaxUnits + 2> starts{};
  for (size_t units = 1; units < kThreadCacheLimits.size(); ++units) {
    starts[units + 1] = static_cast<uint16_t>(starts[units] + kThreadCacheLimits[units]);
  }
  return starts;
}();

// Regions a thread cache notes (a power of two): 32 MiB of pages where
// they do not collide. A composition of 10,000 items spreads its blocks over
// more than the four there were, and one release in eight of its teardown
// then went past the notes to the page index; one in seventeen does now.
inline constexpr size_t kRegionNotes = 16;
// Thread caches note the regions of normal pages of this size only (the
// size every system with small pages gets), so that a release finds a noted
// block's page and block area by constant arithmetic.
inline constexpr size_t kNotedPageSize = 0x10000;
inline constexpr unsigned kNotedPageShift = std::countr_zero(kNotedPageSize);
inline constexpr unsigned kNotedRegionShift =
    kNotedPageShift + std::countr_zero(SHeapMemory::kRegionPages);
inline constexpr size_t kNotedAreaLength =
    (kNotedPageSize - SHeapMemory::kPageHeaderSize) / SHeapMemory::kUnit * SHeapMemory::kUnit;
static_assert(std::has_single_bit(SHeapMemory::kRegionPages), "a region's size is a power of two");

// One thread's released small blocks of one heap, by length in units. Each
// length keeps its blocks in an array, oldest first: the blocks that go back
// to the pages are known without reading them, so their lines are fetched
// side by side.
struct SHeapMemory::ThreadCache {
  // The heap's serial while attached, 0 while unused. Set and cleared under
  // the registry lock, read without it by the owning thread.
  std::atomic<uint64_t> nSerial{0};
  SHeapMemory* pHeap = nullptr;
  // Each length's blocks are [pBase, pTop) of its part of the slots, which
  // ends at pEnd (its limit); [0] is an empty bin that never takes one.
  struct Bin {
    uint8_t** pTop;
    uint8_t** pBase;
    uint8_t** pEnd;
  };
  Bin bins[kCacheMaxUnits + 1];
  // Regions this thread's blocks came from lately, each in the note of its
  // (address / region size) % kRegionNotes: its base and the places that
  // held a page when it was noted. The notes hold while the heap's count of
  // normal pages gone (m_nNormalPagesGone) is still nNotesGone; a base of 0
  // notes nothing.
  uint64_t nNotesGone = 0;
  uintptr_t noteBases[kRegionNotes] = {};
  uint64_t notePlaces[kRegionNotes] = {};
  // The page of the last release that no note covered (compared, never read).
  const Page* pLastUnnotedPage = nullptr;
  // The normal block this thread's last growth left, with its header word
  // and the heap's count of normal pages gone at that moment. While no
  // normal page has gone since, the block's page is still there, found from
  // the block's address; while its header still reads so, the block has
  // that length (a released block's header is marked free or cleared, a
  // cached one carries the mark). So the next growth within its room, and
  // its release, look nothing up. Null notes nothing.
  uint8_t* pGrown = nullptr;
  uint64_t nGrownWord = 0;
  uint64_t nGrownGone = 0;
  uint8_t* slots[kThreadCacheSlotStarts.back()];

  ThreadCache() { ResetBins(); }
  // Empties every bin (a fresh cache, or one attached anew).
  void ResetBins() {
    for (size_t units = 0; units <= kCacheMaxUnits; ++units) {
      uint8_t** base = slots + (units ? kThreadCacheSlotStarts[units] : 0);
      bins[units] = {base, base, base + (units ? kThreadCacheLimits[units] : 0)};
    }
  }
  // Forgets every note. The places go with the bases: a note of base 0
  // would otherwise take the first region's worth of addresses for its own.
  void ClearNotes() {
    std::fill(std::begin(noteBases), std::end(noteBases), 0);
    std::fill(std::begin(notePlaces), std::end(notePlaces), 0);
    pGrown = nullptr;
  }
  uint8_t** Slots(size_t units) { return bins[units].pBase; }
  size_t Count(size_t units) const { return static_cast<size_t>(bins[units].pTop - bins[units].pBase); }
  bool IsFull(size_t units) const { return bins[units].pTop == bins[units].pEnd; }
  // Keeps the first count blocks of the bin.
  void SetCount(size_t units, size_t count) { bins[units].pTop = bins[units].pBase + count; }
  void Push(size_t units, uint8_t* block) { *bins[units].pTop++ = block; }
};


namespace {

// The newest cached block of units (or a little longer), unmarked, or null
// when its bin is empty.
inline uint8_t* TakeCachedBlock(SHeapMemory::ThreadCache& cache, size_t units) {
  SHeapMemory::ThreadCache::Bin& bin = cache.bins[units];
  if (bin.pTop == bin.pBase) {
    return nullptr;
  }
  uint8_t* block = *--bin.pTop;
  CacheMarkWord(block) = 0;
  // A refill's block may be a little longer than its bin's length.
  UnpoisonBlock(HeaderOf(block));
  return block;
}

}  // namespace

// The thread cache this thread used last: null before its first cached
// operation and once its caches closed. A cache lives as long as its thread,
// so the pointer is always safe to read; a heap takes it when it carries the
// heap's serial. Constant-initialised, so that other sources read it with
// one %fs-relative load, as the file that defines it does.
extern thread_local constinit SHeapMemory::ThreadCache* t_pRecentThreadCache
    __attribute__((tls_model("initial-exec")));

// Attached caches carry the serial of their heap while it caches (detaching
// clears them), so a match needs no look at the heap's caching flag.
inline SHeapMemory::ThreadCache* SHeapMemory::RecentCache() const {
  ThreadCache* cache = t_pRecentThreadCache;
  return cache && cache->nSerial.load(std::memory_order_relaxed) == m_nSerial ? cache : nullptr;
}

inline void* SHeapMemory::AllocateInline(size_t size) {
  if (ThreadCache* cache = RecentCache(); cache && size <= kCacheMaxSize) {
    // A request of 0 bytes finds the bin of length 0, always empty: it takes
    // the slow path, which gives it one unit.
    if (uint8_t* block = TakeCachedBlock(*cache, (size + kUnit - 1) / kUnit)) {
      return block;
    }
  }
  return AllocateSlowly(size);
}

// Whether block is the block this thread grew last, in a page still there
// (the count of normal pages gone is read before the header, so that a page
// seen there was there when the header was read).
inline bool SHeapMemory::IsGrownBlock(const ThreadCache& cache, const void* block) const {
  return cache.pGrown == block &&
         cache.nGrownGone == m_nNormalPagesGone.load(std::memory_order_acquire) &&
         ReadCandidateWord(HeaderOf(static_cast<uint8_t*>(const_cast<void*>(block)))->m_nWord0) ==
             cache.nGrownWord;
}

// The page of a block that IsGrownBlock names: normal pages are aligned to
// their size.
inline SHeapMemory::Page* SHeapMemory::GrownBlockPage(const void* block) const {
  const ThreadCache* cache = RecentCache();
  if (!cache || !IsGrownBlock(*cache, block)) {
    return nullptr;
  }
  return reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(block) & ~(m_nPageSize - 1));
}

// A block that holds size already stays; it is found and read without the
// lock, since nothing but its owner changes its own header. A large block is
// known from its index entry alone: its page is the one thing a racing
// release gives back to the system at once. The block this thread grew last
// needs no look-up: its header is as the growth left it.
inline bool SHeapMemory::HoldsAlready(void* block, size_t size) const {
  auto* data = static_cast<uint8_t*>(block);
  if (const ThreadCache* cache = RecentCache(); cache && IsGrownBlock(*cache, block)) {
    return (cache->nGrownWord & kLengthMask) * kUnit >= size &&
           ReadCandidateWord(CacheMarkWord(data)) !=
               (m_nCacheMarkSeed ^ reinterpret_cast<uintptr_t>(data) ^ cache->nGrownWord);
  }
  const PageEntry entry = FindPageUnlocked(block);
  if (!entry) {
    return false;
  }
  if (entry.IsLarge()) {
    return data == reinterpret_cast<uint8_t*>(entry.GetPage()) + kLargeOverhead &&
           size <= entry.GetLargeBlockRoom();
  }
  // With the caches off, a normal page that a racing release empties may go
  // back to the system at once: the lock answers.
  if (!m_bCaching.load(std::memory_order_relaxed)) {
    return false;
  }
  const size_t units = OwnedBlockUnits(NormalAreaOf(entry.GetPage()), NormalAreaLength(), data);
  return units != 0 && units * kUnit >= size && !HasCacheMark(data, m_nCacheMarkSeed);
}

// The region notes stand in for the page index: a noted place holds a normal
// page, whose block area starts right after the page header at the place's
// start.
inline size_t SHeapMemory::NotedBlockUnits(const ThreadCache& cache, uint8_t* data) const {
  const auto address = reinterpret_cast<uintptr_t>(data);
  const size_t note = (address >> kNotedRegionShift) % kRegionNotes;
  const uintptr_t place = (address - cache.noteBases[note]) >> kNotedPageShift;
  // A base of 0 or another region gives a place past the region's.
  if (place >= kRegionPages || !(cache.notePlaces[note] >> place & 1) ||
      cache.nNotesGone != m_nNormalPagesGone.load(std::memory_order_acquire)) {
    return 0;
  }
  const auto* area = reinterpret_cast<const uint8_t*>(address & ~(kNotedPageSize - 1)) + kPageHeaderSize;
  return CacheableUnits(area, kNotedAreaLength, data);
}

inline bool SHeapMemory::CacheReleasedBlock(ThreadCache& cache, uint8_t* data, size_t units) const {
  const uint64_t mark = CacheMarkFor(data, m_nCacheMarkSeed);
  if (ReadCandidateWord(CacheMarkWord(data)) == mark || cache.IsFull(units)) {
    return false;
  }
  CacheMarkWord(data) = mark;
  PoisonBlockTail(HeaderOf(data));
  cache.Push(units, data);
  return true;
}

// A non-null block released into a noted region, into a bin with room and
// not carrying the mark already: no call, so that it saves no registers.
inline bool SHeapMemory::FreeIntoRecentCache(void* block) {
  auto* data = static_cast<uint8_t*>(block);
  // The header is the line that usually misses; a prefetch never faults, so
  // it may start before the block is known to be ours.
  __builtin_prefetch(HeaderOf(data));
  ThreadCache* cache = RecentCache();
  if (!cache) {
    return false;
  }
  const size_t units = NotedBlockUnits(*cache, data);
  return units != 0 && CacheReleasedBlock(*cache, data, units);
}

}  // namespace SSystem
