// The engine heap behind the memory hooks, and the low-memory callbacks.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "common/system/s_critical_section.h"
#include "common/system/s_platform_services.h"
#include "linux/platform/pf_memory.h"
#include "linux/platform/pf_thread.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SHeapMemory, "SSystem::SHeapMemory", VKLObject)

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

#ifdef ZORVIK_CHECKED_BUILD
constexpr bool kMisuseIsFatal = true;
// A release into a thread cache also checks the back-length in the next
// header; elsewhere it reads no line but the block's own, the one that costs.
constexpr bool kCheckNextOnCachedRelease = true;
#else
constexpr bool kMisuseIsFatal = false;
constexpr bool kCheckNextOnCachedRelease = false;
#endif

constexpr const char* kPageRefusedText = "Failed to AllocatePage(%zu) by thread #%08X\n";

// Set when the engine heap was made at start-up for the whole process.
bool g_bHeapForProcess = false;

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

size_t UnitsFor(size_t size) { return size == 0 ? 1 : (size + kUnit - 1) / kUnit; }

size_t RoundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint64_t LengthOf(const BlockHeader* header) { return header->m_nWord0 & kLengthMask; }

uint8_t* DataOf(const BlockHeader* header) {
  return reinterpret_cast<uint8_t*>(const_cast<BlockHeader*>(header) + 1);
}

BlockHeader* HeaderOf(uint8_t* data) { return reinterpret_cast<BlockHeader*>(data) - 1; }

// The free-list links of a free block: [0] previous, [1] next.
int64_t* LinksOf(BlockHeader* header) { return reinterpret_cast<int64_t*>(header + 1); }

uint8_t* LinkTarget(uint8_t* data, int64_t distance) { return distance ? data + distance : nullptr; }

}  // namespace

Page* SHeapMemory::Page::Create(void* base, size_t pageSize, bool large) {
  auto* page = static_cast<Page*>(base);
  page->m_nAreaLength = (pageSize - kPageHeaderSize) / kUnit * kUnit;
  page->m_pArea = static_cast<uint8_t*>(base) + kPageHeaderSize;
  page->m_pPrev = nullptr;
  page->m_pNext = nullptr;
  page->m_nPageSize = pageSize;
  page->m_pFreeHead = nullptr;
  page->m_nUsedBlocks = 0;
  page->m_nClass = 0;
  page->m_bLarge = large ? 1 : 0;
  page->m_bInRegion = 0;
  auto* first = reinterpret_cast<BlockHeader*>(page->m_pArea);
  const size_t length = (page->m_nAreaLength - kBlockHeaderSize) / kUnit;
  page->m_nNoFitUnits = length + 1;
  first->m_nWord0 = length | kMarker | kFirstBlock | kLastBlock | kFreeBlock;
  first->m_nPrevLength = 0;
  page->PushFree(first);
  return page;
}

void SHeapMemory::Page::Remapped(size_t pageSize) {
  m_nPageSize = pageSize;
  m_nAreaLength = (pageSize - kPageHeaderSize) / kUnit * kUnit;
  m_pArea = reinterpret_cast<uint8_t*>(this) + kPageHeaderSize;
  m_pFreeHead = nullptr;
  m_nNoFitUnits = 1;
  auto* block = reinterpret_cast<BlockHeader*>(m_pArea);
  block->m_nWord0 = (m_nAreaLength - kBlockHeaderSize) / kUnit | kMarker | kFirstBlock | kLastBlock;
  block->m_nPrevLength = 0;
}

BlockHeader* SHeapMemory::Page::HeaderAt(ptrdiff_t offset) const {
  return HeaderOf(m_pArea + offset);
}

ptrdiff_t SHeapMemory::Page::OffsetOf(const BlockHeader* header) const {
  return DataOf(header) - m_pArea;
}

BlockHeader* SHeapMemory::Page::Next(const BlockHeader* header) const {
  return reinterpret_cast<BlockHeader*>(DataOf(header) + LengthOf(header) * kUnit);
}

BlockHeader* SHeapMemory::Page::Prev(const BlockHeader* header) const {
  auto* bytes = reinterpret_cast<const uint8_t*>(header);
  return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(bytes) -
                                        (header->m_nPrevLength + 1) * kUnit);
}

void SHeapMemory::Page::SetFollowingPrevLength(const BlockHeader* header) {
  if (!(header->m_nWord0 & kLastBlock)) {
    Next(header)->m_nPrevLength = LengthOf(header);
  }
}

void SHeapMemory::Page::PushFree(BlockHeader* header) {
  uint8_t* data = DataOf(header);
  int64_t* links = LinksOf(header);
  links[0] = 0;
  links[1] = m_pFreeHead ? m_pFreeHead - data : 0;
  if (m_pFreeHead) {
    LinksOf(HeaderOf(m_pFreeHead))[0] = data - m_pFreeHead;
  }
  m_pFreeHead = data;
}

void SHeapMemory::Page::ReplaceFree(BlockHeader* listed, BlockHeader* header) {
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

void SHeapMemory::Page::UnlinkFree(BlockHeader* header) {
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

ptrdiff_t SHeapMemory::Page::AllocateBlock(size_t size) {
  uint8_t* block = nullptr;
  return AllocateBlocks(size, 1, &block) ? block - m_pArea : -1;
}

size_t SHeapMemory::Page::AllocateBlocks(size_t size, size_t count, uint8_t** blocks) {
  if (size > m_nAreaLength) {
    return 0;
  }
  const size_t units = UnitsFor(size);
  if (units >= m_nNoFitUnits) {
    return 0;
  }
  for (uint8_t* data = m_pFreeHead; data; data = LinkTarget(data, LinksOf(HeaderOf(data))[1])) {
    BlockHeader* header = HeaderOf(data);
    uint64_t length = LengthOf(header);
    if (length < units) {
      continue;
    }
    size_t carved = 0;
    while (carved < count && length >= units) {
      const size_t remainder = (length - units) * kUnit;
      ++m_nUsedBlocks;
      if (remainder < kMinSplitRemainder) {
        UnlinkFree(header);
        header->m_nWord0 &= ~kFreeBlock;
        if (!m_pFreeHead) {
          m_nNoFitUnits = 1;
        }
        blocks[carved++] = data;
        break;
      }
      // Carve from the tail: the free block keeps its place in the list.
      const uint64_t last = header->m_nWord0 & kLastBlock;
      const uint64_t rest = length - units - 1;
      header->m_nWord0 = (header->m_nWord0 & ~(kLengthMask | kLastBlock)) | rest;
      auto* block = reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(header) + remainder);
      block->m_nWord0 = units | kMarker | last;
      block->m_nPrevLength = rest;
      SetFollowingPrevLength(block);
      blocks[carved++] = DataOf(block);
      length = rest;
    }
    return carved;
  }
  m_nNoFitUnits = units;
  return 0;
}

ptrdiff_t SHeapMemory::Page::ReallocateBlock(ptrdiff_t offset, size_t size) {
  BlockHeader* header = UsedHeader(offset);
  if (!header) {
    return -1;
  }
  const uint64_t length = LengthOf(header);
  if (length * kUnit >= size) {
    return offset;
  }
  if (size > m_nAreaLength) {
    return -1;
  }
  const size_t units = UnitsFor(size);
  if (!(header->m_nWord0 & kLastBlock)) {
    BlockHeader* next = Next(header);
    const uint64_t combined = length + LengthOf(next) + 1;
    if ((next->m_nWord0 & kFreeBlock) && combined >= units) {
      UnlinkFree(next);
      const uint64_t nextLast = next->m_nWord0 & kLastBlock;
      const uint64_t flags = header->m_nWord0 & (kMarker | kFirstBlock);
      next->m_nWord0 = 0;
      if ((combined - units) * kUnit >= kMinSplitRemainder) {
        header->m_nWord0 = flags | units;
        BlockHeader* rest = Next(header);
        rest->m_nWord0 = (combined - units - 1) | kMarker | kFreeBlock | nextLast;
        rest->m_nPrevLength = units;
        SetFollowingPrevLength(rest);
        PushFree(rest);
        m_nNoFitUnits = std::max<size_t>(m_nNoFitUnits, combined - units);
      } else {
        header->m_nWord0 = flags | nextLast | combined;
        SetFollowingPrevLength(header);
      }
      return offset;
    }
  }
  const ptrdiff_t moved = AllocateBlock(size);
  if (moved < 0) {
    return -1;
  }
  std::memcpy(m_pArea + moved, m_pArea + offset, length * kUnit);
  FreeBlock(offset);
  return moved;
}

int SHeapMemory::Page::FreeBlock(ptrdiff_t offset) {
  BlockHeader* header = UsedHeader(offset);
  if (!header) {
    return 1;
  }
  --m_nUsedBlocks;
  // Merged at once with the free neighbours on both sides (there is at most
  // one on each, since free blocks never touch). A free neighbour keeps its
  // place in the free list and the block joins it, so that a release moves
  // at most one list entry.
  BlockHeader* prev = (header->m_nWord0 & kFirstBlock) ? nullptr : Prev(header);
  if (prev && !(prev->m_nWord0 & kFreeBlock)) {
    prev = nullptr;
  }
  BlockHeader* next = (header->m_nWord0 & kLastBlock) ? nullptr : Next(header);
  if (next && !(next->m_nWord0 & kFreeBlock)) {
    next = nullptr;
  }
  uint64_t length = LengthOf(header);
  uint64_t flags = header->m_nWord0 & ~kLengthMask;
  BlockHeader* merged = header;
  if (prev) {
    length += LengthOf(prev) + 1;
    flags |= prev->m_nWord0 & ~kLengthMask;
    // A stale header inside a free block must not pass for a block later.
    header->m_nWord0 = 0;
    merged = prev;
  }
  if (next) {
    length += LengthOf(next) + 1;
    flags |= next->m_nWord0 & ~kLengthMask;
    if (prev) {
      UnlinkFree(next);
    } else {
      ReplaceFree(next, header);
    }
    next->m_nWord0 = 0;
  } else if (!prev) {
    PushFree(header);
  }
  merged->m_nWord0 = flags | kFreeBlock | length;
  SetFollowingPrevLength(merged);
  m_nNoFitUnits = std::max<size_t>(m_nNoFitUnits, length + 1);
  return 0;
}

bool SHeapMemory::Page::MergeNext(BlockHeader* header) {
  if (header->m_nWord0 & kLastBlock) {
    return false;
  }
  BlockHeader* next = Next(header);
  if (!(next->m_nWord0 & kFreeBlock)) {
    return false;
  }
  UnlinkFree(next);
  const uint64_t merged = LengthOf(header) + LengthOf(next) + 1;
  header->m_nWord0 = ((header->m_nWord0 | next->m_nWord0) & ~kLengthMask) | merged;
  // A stale header inside a free block must not pass for a block later.
  next->m_nWord0 = 0;
  SetFollowingPrevLength(header);
  return true;
}

bool SHeapMemory::Page::IsEmpty() const { return m_nUsedBlocks == 0; }

BlockHeader* SHeapMemory::Page::UsedHeader(ptrdiff_t offset) const {
  if (offset < static_cast<ptrdiff_t>(kBlockHeaderSize) ||
      offset >= static_cast<ptrdiff_t>(m_nAreaLength) || offset % kUnit != 0) {
    return nullptr;
  }
  BlockHeader* header = HeaderAt(offset);
  const uint64_t word = header->m_nWord0;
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
    const BlockHeader* next = Next(header);
    if (!(next->m_nWord0 & kMarker) || next->m_nPrevLength != length) {
      return nullptr;
    }
  }
  if (!first) {
    // The preceding block must fit in front of this header and name our length.
    if (header->m_nPrevLength > static_cast<uint64_t>(offset) / kUnit - 2) {
      return nullptr;
    }
    const BlockHeader* prev = Prev(header);
    if (!(prev->m_nWord0 & kMarker) || LengthOf(prev) != header->m_nPrevLength) {
      return nullptr;
    }
  }
  return header;
}

size_t SHeapMemory::Page::GetBlockLength(ptrdiff_t offset) const {
  return LengthOf(HeaderAt(offset)) * kUnit;
}

bool SHeapMemory::Page::Contains(uintptr_t address) const {
  return address - reinterpret_cast<uintptr_t>(this) < m_nPageSize;
}

int SHeapMemory::Page::Check(Statistics& stats) const {
  auto fail = [this](const char* what, const void* where) {
    TraceHeapFault("SHeapMemory::Validate: %s (page %p, at %p)\n", what,
                   static_cast<const void*>(this), where);
    return 1;
  };
  if (m_pArea != reinterpret_cast<const uint8_t*>(this) + kPageHeaderSize ||
      m_nAreaLength > m_nPageSize - kPageHeaderSize || m_nAreaLength % kUnit != 0) {
    return fail("bad page header", this);
  }
  size_t freeBlocks = 0;
  size_t usedBlocks = 0;
  uint64_t prevLength = 0;
  bool prevFree = false;
  auto* header = reinterpret_cast<const BlockHeader*>(m_pArea);
  for (;;) {
    const uint64_t word = header->m_nWord0;
    const size_t offset = static_cast<size_t>(OffsetOf(header));
    if (!(word & kMarker)) {
      return fail("block without marker", header);
    }
    if (((word & kFirstBlock) != 0) != (offset == kBlockHeaderSize)) {
      return fail("wrong first-block flag", header);
    }
    if (header->m_nPrevLength != prevLength) {
      return fail("back-length does not match the preceding block", header);
    }
    const uint64_t length = word & kLengthMask;
    if (length > (m_nAreaLength - offset) / kUnit) {
      return fail("block runs past the block area", header);
    }
    const bool last = offset + length * kUnit == m_nAreaLength;
    if (last != ((word & kLastBlock) != 0)) {
      return fail("wrong last-block flag", header);
    }
    const bool free = (word & kFreeBlock) != 0;
    if (free && prevFree) {
      return fail("two adjacent free blocks", header);
    }
    if (free) {
      ++freeBlocks;
    } else {
      ++usedBlocks;
      ++stats.nUsedBlocks;
      stats.nUsedBytes += length * kUnit;
    }
    if (last) {
      break;
    }
    prevFree = free;
    prevLength = length;
    header = Next(header);
  }
  stats.nFreeBlocks += freeBlocks;
  if (usedBlocks != m_nUsedBlocks) {
    return fail("count of blocks in use is wrong", this);
  }
  size_t listed = 0;
  uint8_t* prev = nullptr;
  for (uint8_t* data = m_pFreeHead; data;) {
    const ptrdiff_t offset = data - m_pArea;
    if (offset < static_cast<ptrdiff_t>(kBlockHeaderSize) ||
        offset >= static_cast<ptrdiff_t>(m_nAreaLength) || offset % kUnit != 0) {
      return fail("free-list link outside the block area", data);
    }
    BlockHeader* entry = HeaderOf(data);
    if ((entry->m_nWord0 & (kMarker | kFreeBlock)) != (kMarker | kFreeBlock)) {
      return fail("free list holds a block that is not free", entry);
    }
    if (LinkTarget(data, LinksOf(entry)[0]) != prev) {
      return fail("free-list back link is wrong", entry);
    }
    if (++listed > freeBlocks) {
      return fail("free list longer than the free blocks", entry);
    }
    prev = data;
    data = LinkTarget(data, LinksOf(entry)[1]);
  }
  if (listed != freeBlocks) {
    return fail("free block missing from the free list", this);
  }
  return 0;
}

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

// Per length: 8 KiB of blocks, at least 8 and at most 64 of them.
constexpr size_t kThreadCacheBinBytes = 8192;

constexpr size_t kMaxThreadCacheLimit = 64;

constexpr auto kThreadCacheLimits = [] {
  std::array<uint16_t, SHeapMemory::kCacheMaxUnits + 1> limits{};
  for (size_t units = 1; units < limits.size(); ++units) {
    const size_t fit = kThreadCacheBinBytes / (units * kUnit);
    limits[units] = static_cast<uint16_t>(std::clamp<size_t>(fit, 8, kMaxThreadCacheLimit));
  }
  return limits;
}();

// Where each length's slots start in a cache's slot array; the last entry is
// the size of that array.
constexpr auto kThreadCacheSlotStarts = [] {
  std::array<uint16_t, SHeapMemory::kCacheMaxUnits + 2> starts{};
  for (size_t units = 1; units < kThreadCacheLimits.size(); ++units) {
    starts[units + 1] = static_cast<uint16_t>(starts[units] + kThreadCacheLimits[units]);
  }
  return starts;
}();

}  // namespace

// One thread's released small blocks of one heap, by length in units. Each
// length keeps its blocks in an array, oldest first: the blocks that go back
// to the pages are known without reading them, so their lines are fetched
// side by side.
struct SHeapMemory::ThreadCache {
  // The heap's serial while attached, 0 while unused. Set and cleared under
  // the registry lock, read without it by the owning thread.
  std::atomic<uint64_t> nSerial{0};
  SHeapMemory* pHeap = nullptr;
  uint16_t counts[kCacheMaxUnits + 1] = {};  // [0] unused
  uint8_t* slots[kThreadCacheSlotStarts.back()];

  uint8_t** Slots(size_t units) { return slots + kThreadCacheSlotStarts[units]; }
  void Push(size_t units, uint8_t* block) { Slots(units)[counts[units]++] = block; }
};

namespace {

std::atomic<SHeapMemory*> g_pHeap{nullptr};
std::atomic<SHeapMemory*> g_pRetiredHeap{nullptr};
std::atomic<uint64_t> g_nNextHeapSerial{1};

// A thread's caches, one per heap it uses, from its first cached operation to
// its end; listed so that a heap can find its caches in every thread.
struct ThreadCacheSet {
  ThreadCacheSet* pPrev = nullptr;
  ThreadCacheSet* pNext = nullptr;
  SHeapMemory::ThreadCache caches[SHeapMemory::kCachesPerThread];
};

std::mutex g_threadCacheLock;
ThreadCacheSet* g_pThreadCacheSets = nullptr;  // guarded by g_threadCacheLock

// Initial-exec: one %fs-relative load on every cached operation, and small
// enough for the static TLS room that dlopen leaves.
thread_local ThreadCacheSet* t_pThreadCaches __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_bThreadCachesClosed __attribute__((tls_model("initial-exec"))) = false;

// Flushes the thread's caches when the thread ends. A thread_local destructor
// (rather than a key destructor) keeps the library loaded until it has run.
struct ThreadCacheCloser {
  bool bArmed = false;
  ~ThreadCacheCloser() {
    if (bArmed) {
      ThreadCacheRegistry::CloseThisThread();
    }
  }
};
thread_local ThreadCacheCloser t_threadCacheCloser;

// The second data word of a cached block: derived from the block's address
// and header, so that stale data seldom looks like it by chance.
constexpr uint64_t kCacheMarkSeed = 0x6A09E667F3BCC909;

uint64_t& CacheMarkWord(uint8_t* block) { return reinterpret_cast<uint64_t*>(block)[1]; }

uint64_t CacheMarkFor(uint8_t* block) {
  return kCacheMarkSeed ^ reinterpret_cast<uintptr_t>(block) ^ HeaderOf(block)->m_nWord0;
}

// The length in units of the block at offset when it is an allocated block
// that a thread cache takes, else 0. Read without the heap lock, so it relies
// only on what stays put while the caller owns the block: the block's own
// header, the page's fixed fields and (checked build) the back-length in the
// next header. The full check against both neighbours runs when the block
// leaves the cache.
size_t CacheableUnits(const Page* page, uint8_t* data) {
  const ptrdiff_t offset = data - page->m_pArea;
  if (offset < static_cast<ptrdiff_t>(kBlockHeaderSize) ||
      offset >= static_cast<ptrdiff_t>(page->m_nAreaLength) || offset % kUnit != 0) {
    return 0;
  }
  const BlockHeader* header = HeaderOf(data);
  const uint64_t word = header->m_nWord0;
  const uint64_t length = word & kLengthMask;
  if ((word & (kMarker | kFreeBlock)) != kMarker || length == 0 ||
      length > SHeapMemory::kCacheMaxUnits) {
    return 0;
  }
  const size_t room = page->m_nAreaLength - static_cast<size_t>(offset);
  if (length * kUnit > room) {
    return 0;
  }
  const bool first = offset == static_cast<ptrdiff_t>(kBlockHeaderSize);
  const bool last = length * kUnit == room;
  if (first != ((word & kFirstBlock) != 0) || last != ((word & kLastBlock) != 0)) {
    return 0;
  }
  if (kCheckNextOnCachedRelease && !last && page->Next(header)->m_nPrevLength != length) {
    return 0;
  }
  return length;
}

size_t LargePageSize(size_t size, size_t systemPage) {
  return RoundUp(RoundUp(size, kUnit) + SHeapMemory::kLargeOverhead, systemPage);
}

void ChainPage(Page*& chain, Page* page) {
  page->m_pNext = chain;
  chain = page;
}

}  // namespace

SHeapMemory::ThreadCache* ThreadCacheRegistry::Attach(SHeapMemory& heap) {
  if (t_bThreadCachesClosed) {
    return nullptr;
  }
  ThreadCacheSet* set = t_pThreadCaches;
  auto unused = [](const SHeapMemory::ThreadCache& cache) {
    return cache.nSerial.load(std::memory_order_relaxed) == 0;
  };
  // A thread that serves other heaps in every slot goes to the pages without
  // asking the registry each time.
  if (set && std::none_of(std::begin(set->caches), std::end(set->caches), unused)) {
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_threadCacheLock);
  if (!heap.m_bCaching.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  if (!set) {
    // From the C allocator: an operator new routed to the hooks would come
    // back here under the registry lock.
    void* memory = std::malloc(sizeof(ThreadCacheSet));
    if (!memory) {
      return nullptr;
    }
    set = new (memory) ThreadCacheSet;
    set->pNext = g_pThreadCacheSets;
    if (set->pNext) {
      set->pNext->pPrev = set;
    }
    g_pThreadCacheSets = set;
    t_pThreadCaches = set;
    t_threadCacheCloser.bArmed = true;
  }
  for (SHeapMemory::ThreadCache& cache : set->caches) {
    if (unused(cache)) {
      cache.pHeap = &heap;
      std::fill(std::begin(cache.counts), std::end(cache.counts), 0);
      cache.nSerial.store(heap.m_nSerial, std::memory_order_relaxed);
      return &cache;
    }
  }
  return nullptr;
}

void ThreadCacheRegistry::Detach(SHeapMemory& heap, bool giveBack) {
  std::lock_guard<std::mutex> guard(g_threadCacheLock);
  heap.m_bCaching.store(false, std::memory_order_relaxed);
  for (ThreadCacheSet* set = g_pThreadCacheSets; set; set = set->pNext) {
    for (SHeapMemory::ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) != heap.m_nSerial) {
        continue;
      }
      if (giveBack) {
        heap.ReturnThreadCache(cache);
      }
      cache.nSerial.store(0, std::memory_order_relaxed);
    }
  }
}

void ThreadCacheRegistry::CloseThisThread() {
  t_bThreadCachesClosed = true;
  ThreadCacheSet* set = t_pThreadCaches;
  if (!set) {
    return;
  }
  t_pThreadCaches = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_threadCacheLock);
    (set->pPrev ? set->pPrev->pNext : g_pThreadCacheSets) = set->pNext;
    if (set->pNext) {
      set->pNext->pPrev = set->pPrev;
    }
    for (SHeapMemory::ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) != 0) {
        cache.pHeap->ReturnThreadCache(cache);
        cache.nSerial.store(0, std::memory_order_relaxed);
      }
    }
  }
  set->~ThreadCacheSet();
  std::free(set);
}

SHeapMemory::ThreadCache* ThreadCacheRegistry::Find(const SHeapMemory& heap) {
  if (ThreadCacheSet* set = t_pThreadCaches) {
    for (SHeapMemory::ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) == heap.m_nSerial) {
        return &cache;
      }
    }
  }
  return nullptr;
}

SHeapMemory::SHeapMemory()
    : m_nSerial(g_nNextHeapSerial.fetch_add(1, std::memory_order_relaxed)),
      m_pfnAllocatePages(ZPlatform::AllocatePages),
      m_pfnFreePages(ZPlatform::FreePages),
      m_pfnResizePages(ZPlatform::ResizePages),
      m_bMisuseFatal(kMisuseIsFatal) {
  const size_t reported = ZPlatform::GetSystemPageSize();
  m_nSystemPageSize = reported ? reported : 0x10000;
  m_nPageSize = m_nSystemPageSize > 0xFFFF ? m_nSystemPageSize : 0x10000;
  m_nRegionSize = kRegionPages * m_nPageSize;
  // Without the table every lookup takes the sorted bases: slower, still right.
  m_pppPageTable =
      static_cast<Page***>(ZPlatform::AllocatePages(kRootEntries * sizeof(Page**), 0));
}

SHeapMemory::~SHeapMemory() {
  // Threads that cached blocks of this heap drop them; their pages go now.
  ThreadCacheRegistry::Detach(*this, false);
  auto freeList = [this](Page* list) {
    while (list) {
      Page* next = list->m_pNext;
      if (!list->m_bInRegion) {
        m_pfnFreePages(list, list->m_nPageSize);
      }
      list = next;
    }
  };
  for (Page* list : m_apNormalPages) {
    freeList(list);
  }
  if (m_pCachedPage) {
    m_pCachedPage->m_pNext = nullptr;
  }
  for (Page* list : {m_pLargePages, m_pCachedPage, m_pCachedLargePages}) {
    freeList(list);
  }
  for (size_t i = 0; i < m_nRegionCount; ++i) {
    m_pfnFreePages(m_pRegions[i].pBase, m_nRegionSize);
  }
  ZPlatform::FreePages(m_pRegions, m_nRegionLimit * sizeof(Region));
  if (m_pppPageTable) {
    for (size_t i = 0; i < kRootEntries; ++i) {
      ZPlatform::FreePages(m_pppPageTable[i], kLeafEntries * sizeof(Page*));
    }
    ZPlatform::FreePages(m_pppPageTable, kRootEntries * sizeof(Page**));
  }
  ZPlatform::FreePages(m_ppSortedPages, m_nSortedLimit * sizeof(Page*));
}

void SHeapMemory::SetPageFunctions(AllocatePagesFunc allocate, FreePagesFunc release,
                                   ResizePagesFunc resize) {
  if (!allocate && !release) {
    resize = ZPlatform::ResizePages;
  }
  m_pfnAllocatePages = allocate ? allocate : ZPlatform::AllocatePages;
  m_pfnFreePages = release ? release : ZPlatform::FreePages;
  m_pfnResizePages = resize;
}

void SHeapMemory::SetCaching(bool enabled) {
  if (enabled) {
    m_bCaching.store(!m_bRetired, std::memory_order_relaxed);
    return;
  }
  ThreadCacheRegistry::Detach(*this, true);
  Page* release = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    release = m_pCachedLargePages;
    m_pCachedLargePages = nullptr;
    m_nCachedLargeBytes = 0;
  }
  ReleasePages(release);
}

void SHeapMemory::FlushThreadCache() {
  if (ThreadCache* cache = ThreadCacheRegistry::Find(*this)) {
    ReturnThreadCache(*cache);
  }
}

void SHeapMemory::ReleaseCachedPages() {
  Page* release = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    release = m_pCachedLargePages;
    m_pCachedLargePages = nullptr;
    m_nCachedLargeBytes = 0;
    if (Page* page = m_pCachedPage) {
      m_pCachedPage = nullptr;
      UnregisterPage(page);
      if (page->m_bInRegion) {
        ReturnRegionPage(page, release);
      } else {
        ChainPage(release, page);
      }
    }
    ReleaseEmptyRegions(release);
  }
  ReleasePages(release);
}

size_t SHeapMemory::GetThreadCacheLimit(size_t units) {
  return units >= 1 && units <= kCacheMaxUnits ? kThreadCacheLimits[units] : 0;
}

SHeapMemory::ThreadCache* SHeapMemory::AttachedCache() const {
  if (!m_bCaching.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  if (ThreadCacheSet* set = t_pThreadCaches) {
    for (ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) == m_nSerial) {
        return &cache;
      }
    }
  }
  return nullptr;
}

SHeapMemory::ThreadCache* SHeapMemory::CacheOfThisThread() {
  if (ThreadCache* cache = AttachedCache()) {
    return cache;
  }
  return m_bCaching.load(std::memory_order_relaxed) ? ThreadCacheRegistry::Attach(*this) : nullptr;
}

void* SHeapMemory::Allocate(size_t size) {
  if (size <= kCacheMaxSize) {
    if (ThreadCache* cache = CacheOfThisThread()) {
      const size_t units = UnitsFor(size);
      if (const size_t count = cache->counts[units]) {
        uint8_t* block = cache->Slots(units)[count - 1];
        cache->counts[units] = static_cast<uint16_t>(count - 1);
        CacheMarkWord(block) = 0;
        return block;
      }
      return RefillThreadCache(*cache, units);
    }
  }
  return AllocateUncached(size);
}

void* SHeapMemory::RefillThreadCache(ThreadCache& cache, size_t units) {
  // Half a bin under one lock: the next allocations of this length hit.
  const size_t batch = kThreadCacheLimits[units] / 2;
  Page* release = nullptr;
  std::unique_lock<std::mutex> guard(m_lock);
  // Carved side by side from one free block where one holds them all.
  uint8_t* blocks[kMaxThreadCacheLimit / 2];
  size_t carved = AllocateFromNormalPages(units * kUnit, batch, blocks);
  if (!carved) {
    guard.unlock();
    const FreshPages fresh = NewNormalPages();
    guard.lock();
    carved = AddNormalPages(fresh, units * kUnit, batch, blocks);
  }
  while (carved < batch) {
    const size_t more = AllocateFromNormalPages(units * kUnit, batch - carved, blocks + carved);
    if (!more) {
      break;
    }
    carved += more;
  }
  uint8_t* result = blocks[0];
  for (size_t i = 1; i < carved; ++i) {
    uint8_t* block = blocks[i];
    // A block that took a whole free block may be a little longer.
    const uint64_t length = LengthOf(HeaderOf(block));
    if (length > kCacheMaxUnits || cache.counts[length] == kThreadCacheLimits[length]) {
      Page* page = FindPage(block);
      ReleaseBlock(page, block - page->m_pArea, release);
      continue;
    }
    CacheMarkWord(block) = CacheMarkFor(block);
    cache.Push(length, block);
  }
  guard.unlock();
  ReleasePages(release);
  return result;
}

void SHeapMemory::TrimThreadCache(ThreadCache& cache, size_t units, size_t keep) {
  uint8_t** slots = cache.Slots(units);
  const size_t count = cache.counts[units];
  const size_t leaving = count > keep ? count - keep : 0;
  Page* release = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ReleaseCachedBlocks(slots, leaving, release);
  }
  std::memmove(slots, slots + leaving, (count - leaving) * sizeof(uint8_t*));
  cache.counts[units] = static_cast<uint16_t>(count - leaving);
  ReleasePages(release);
}

void SHeapMemory::ReturnThreadCache(ThreadCache& cache) {
  Page* release = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t units = 1; units <= kCacheMaxUnits; ++units) {
      ReleaseCachedBlocks(cache.Slots(units), cache.counts[units], release);
      cache.counts[units] = 0;
    }
  }
  ReleasePages(release);
}

void SHeapMemory::ReleaseCachedBlocks(uint8_t* const* blocks, size_t count, Page*& release) {
  // In batches: the headers on both sides of every block of a batch are
  // fetched before the first release, so that their misses overlap instead
  // of stalling one release after another. A prefetch never faults, so the
  // headers need not be checked for that; the release checks each in full.
  constexpr size_t kBatch = 32;
  Page* page = nullptr;
  for (size_t start = 0; start < count; start += kBatch) {
    const size_t end = std::min(count, start + kBatch);
    for (size_t i = start; i < end; ++i) {
      const BlockHeader* header = HeaderOf(blocks[i]);
      __builtin_prefetch(DataOf(header) + LengthOf(header) * kUnit, 1);
      __builtin_prefetch(reinterpret_cast<const uint8_t*>(header) -
                             (header->m_nPrevLength + 1) * kUnit, 1);
    }
    for (size_t i = start; i < end; ++i) {
      if (!page || !page->Contains(reinterpret_cast<uintptr_t>(blocks[i]))) {
        page = FindPage(blocks[i]);
        if (!page) {
          continue;
        }
      }
      // The mark goes with the block's stay in the cache: left in the pages,
      // it would be valid again for a block carved later at the same place
      // with the same header, which would then pass for a cached one.
      CacheMarkWord(blocks[i]) = 0;
      // The last block of a page may take the page away with it.
      const bool last = page->m_nUsedBlocks == 1;
      // Only a block overwritten after its release could fail here: leaving
      // it in use is safer than freeing what its header claims.
      if (ReleaseBlock(page, blocks[i] - page->m_pArea, release) == 0 && last) {
        page = nullptr;
      }
    }
  }
}

void* SHeapMemory::AllocateUncached(size_t size) {
  if (size > m_nPageSize - kLargeMargin) {
    return AllocateLarge(size);
  }
  uint8_t* block = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (AllocateFromNormalPages(size, 1, &block)) {
      return block;
    }
  }
  const FreshPages fresh = NewNormalPages();
  std::lock_guard<std::mutex> guard(m_lock);
  AddNormalPages(fresh, size, 1, &block);
  return block;
}

SHeapMemory::FreshPages SHeapMemory::NewNormalPages() {
  // Requested outside the lock: a refusal runs the low-memory callbacks,
  // which take SSystem::g_csmutexGlobal and may free into this heap.
  const bool region = m_bCaching.load(std::memory_order_relaxed);
  size_t granted = 0;
  void* base = RequestPages(m_nPageSize, m_nPageSize, false, region ? m_nRegionSize : 0, granted);
  if (granted == m_nRegionSize && region) {
    // Touched a whole huge page at a time, a region costs one fault per
    // huge page instead of one per system page.
    ZPlatform::AdviseHugePages(base, granted);
    return {base, true};
  }
  return {base, false};
}

size_t SHeapMemory::AddNormalPages(FreshPages fresh, size_t size, size_t count, uint8_t** blocks) {
  Page* page = nullptr;
  if (fresh.bRegion) {
    // Its first page comes from it at once: another thread may have added a
    // region meanwhile, and an empty one more would be kept for nothing.
    auto* base = static_cast<uint8_t*>(fresh.pBase);
    InsertRegion(base);
    page = CarveRegionPage(*FindRegion(base));
  } else {
    page = Page::Create(fresh.pBase, m_nPageSize, false);
    RegisterPage(page);
  }
  return AllocateFromFreshPage(page, size, count, blocks);
}

size_t SHeapMemory::AllocateFromFreshPage(Page* page, size_t size, size_t count,
                                          uint8_t** blocks) {
  LinkNormalPage(page);
  m_pActivePage = page;
  const size_t carved = page->AllocateBlocks(size, count, blocks);
  ReclassPage(page);
  return carved;
}

size_t SHeapMemory::AllocateFromPage(Page* page, size_t size, size_t count, uint8_t** blocks) {
  const size_t carved = page->AllocateBlocks(size, count, blocks);
  if (carved) {
    if (!page->m_pFreeHead) {
      ReclassPage(page);
    }
    m_pActivePage = page;
  } else {
    // Its room is known better now: a list further down.
    ReclassPage(page);
  }
  return carved;
}

size_t SHeapMemory::AllocateFromNormalPages(size_t size, size_t count, uint8_t** blocks) {
  const size_t units = UnitsFor(size);
  if (Page* page = m_pActivePage; page && page->GetRoomUnits() >= units) {
    if (const size_t carved = AllocateFromPage(page, size, count, blocks)) {
      return carved;
    }
  }
  for (size_t pageClass = NextPageClass(PageClassFor(units)); pageClass < kPageClasses;
       pageClass = NextPageClass(pageClass + 1)) {
    for (Page* page = m_apNormalPages[pageClass]; page;) {
      Page* next = page->m_pNext;
      // Only the power-of-two lists hold pages with less room than asked for.
      if (page->GetRoomUnits() >= units) {
        if (const size_t carved = AllocateFromPage(page, size, count, blocks)) {
          return carved;
        }
      }
      page = next;
    }
  }
  Page* page = m_pCachedPage;
  if (page) {
    m_pCachedPage = nullptr;
  } else if (!(page = TakeRegionPage())) {
    return 0;
  }
  return AllocateFromFreshPage(page, size, count, blocks);
}

size_t SHeapMemory::PageClassFor(size_t units) {
  if (units <= kCacheMaxUnits) {
    return units;
  }
  const size_t power = static_cast<size_t>(std::bit_width(units - 1));
  return std::min(kCacheMaxUnits + power - 6, kPageClasses - 1);
}

size_t SHeapMemory::NextPageClass(size_t pageClass) const {
  for (size_t word = pageClass / 64; word < std::size(m_anNormalClasses); ++word) {
    uint64_t bits = m_anNormalClasses[word];
    if (word == pageClass / 64) {
      bits &= ~uint64_t{0} << (pageClass % 64);
    }
    if (bits) {
      return word * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
  }
  return kPageClasses;
}

void SHeapMemory::LinkNormalPage(Page* page) {
  const size_t pageClass = PageClassFor(page->GetRoomUnits());
  page->m_nClass = static_cast<uint16_t>(pageClass);
  PushPage(m_apNormalPages[pageClass], page);
  m_anNormalClasses[pageClass / 64] |= uint64_t{1} << (pageClass % 64);
}

void SHeapMemory::UnlinkNormalPage(Page* page) {
  const size_t pageClass = page->m_nClass;
  UnlinkPage(m_apNormalPages[pageClass], page);
  if (!m_apNormalPages[pageClass]) {
    m_anNormalClasses[pageClass / 64] &= ~(uint64_t{1} << (pageClass % 64));
  }
}

void SHeapMemory::ReclassPage(Page* page) {
  if (PageClassFor(page->GetRoomUnits()) != page->m_nClass) {
    UnlinkNormalPage(page);
    LinkNormalPage(page);
  }
}

void SHeapMemory::PromotePage(Page* page) {
  const size_t room = page->GetRoomUnits();
  const size_t listed = page->m_nClass;
  if (PageClassFor(room) > listed && (listed > kCacheMaxUnits || room >= 2 * listed)) {
    UnlinkNormalPage(page);
    LinkNormalPage(page);
  }
}

SHeapMemory::Region* SHeapMemory::FindRegion(const void* address) {
  const auto base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(address) &
                                               ~(m_nRegionSize - 1));
  Region* end = m_pRegions + m_nRegionCount;
  Region* at = std::lower_bound(m_pRegions, end, base,
                                [](const Region& region, uint8_t* b) { return region.pBase < b; });
  return at != end && at->pBase == base ? at : nullptr;
}

void SHeapMemory::InsertRegion(uint8_t* base) {
  GrowPageArray(m_pRegions, m_nRegionLimit, m_nRegionCount, m_nSystemPageSize);
  Region* end = m_pRegions + m_nRegionCount;
  Region* at = std::lower_bound(m_pRegions, end, base,
                                [](const Region& region, uint8_t* b) { return region.pBase < b; });
  std::memmove(at + 1, at, static_cast<size_t>(end - at) * sizeof(Region));
  *at = {base, kAllRegionPlaces};
  ++m_nRegionCount;
}

void SHeapMemory::RemoveRegion(Region* region) {
  Region* end = m_pRegions + m_nRegionCount;
  std::memmove(region, region + 1, static_cast<size_t>(end - region - 1) * sizeof(Region));
  --m_nRegionCount;
}

SHeapMemory::Page* SHeapMemory::TakeRegionPage() {
  // A region in use before an empty one, so that the empty one can go back.
  Region* chosen = nullptr;
  for (Region* region = m_pRegions; region != m_pRegions + m_nRegionCount; ++region) {
    if (region->nFreePlaces != 0 && (!chosen || chosen->nFreePlaces == kAllRegionPlaces)) {
      chosen = region;
      if (region->nFreePlaces != kAllRegionPlaces) {
        break;
      }
    }
  }
  if (!chosen) {
    return nullptr;
  }
  if (chosen->nFreePlaces == kAllRegionPlaces) {
    --m_nEmptyRegions;
  }
  return CarveRegionPage(*chosen);
}

SHeapMemory::Page* SHeapMemory::CarveRegionPage(Region& region) {
  const auto place = static_cast<size_t>(std::countr_zero(region.nFreePlaces));
  region.nFreePlaces &= region.nFreePlaces - 1;
  Page* page = Page::Create(region.pBase + place * m_nPageSize, m_nPageSize, false);
  page->m_bInRegion = 1;
  RegisterPage(page);
  return page;
}

void SHeapMemory::ReturnRegionPage(Page* page, Page*& release) {
  Region* region = FindRegion(page);
  const auto place = static_cast<size_t>(reinterpret_cast<uint8_t*>(page) - region->pBase) /
                     m_nPageSize;
  region->nFreePlaces |= uint64_t{1} << place;
  if (region->nFreePlaces != kAllRegionPlaces) {
    return;
  }
  if (m_nEmptyRegions == 0 && !m_bRetired && m_bCaching.load(std::memory_order_relaxed)) {
    ++m_nEmptyRegions;
    return;
  }
  ChainRegion(release, region->pBase);
  RemoveRegion(region);
}

void SHeapMemory::ReleaseEmptyRegions(Page*& release) {
  for (size_t i = m_nRegionCount; i-- > 0;) {
    if (m_pRegions[i].nFreePlaces == kAllRegionPlaces) {
      ChainRegion(release, m_pRegions[i].pBase);
      RemoveRegion(&m_pRegions[i]);
    }
  }
  m_nEmptyRegions = 0;
}

void SHeapMemory::ChainRegion(Page*& release, uint8_t* base) {
  // No place of it holds a page any more: its first bytes carry the chain.
  auto* head = reinterpret_cast<Page*>(base);
  head->m_nPageSize = m_nRegionSize;
  ChainPage(release, head);
}

void* SHeapMemory::AllocateLarge(size_t size) {
  if (size > kMaxAllocation) {
    return nullptr;
  }
  size_t pageSize = LargePageSize(size, m_nSystemPageSize);
  Page* cached = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    cached = TakeCachedLargePage(pageSize);
  }
  void* base = cached;
  if (!cached) {
    // A block of whole huge pages is backed by them: one fault for each
    // instead of one for each system page.
    const size_t huge = ZPlatform::GetHugePageSize();
    const bool backHuge = huge != 0 && pageSize >= huge;
    base = AllocatePage(pageSize, backHuge ? huge : m_nSystemPageSize, true);
    if (backHuge) {
      ZPlatform::AdviseHugePages(base, pageSize);
    }
  } else if (cached->m_nPageSize / 2 <= pageSize ||
             !m_pfnResizePages(cached, cached->m_nPageSize, pageSize, false)) {
    // Close enough in size, or it would not shrink: taken whole.
    pageSize = cached->m_nPageSize;
  }
  Page* page = Page::Create(base, pageSize, true);
  const ptrdiff_t offset = page->AllocateBlock(page->m_nAreaLength - kBlockHeaderSize);
  std::lock_guard<std::mutex> guard(m_lock);
  RegisterPage(page);
  PushPage(m_pLargePages, page);
  return page->m_pArea + offset;
}

Page* SHeapMemory::TakeCachedLargePage(size_t pageSize) {
  Page* best = nullptr;
  for (Page* page = m_pCachedLargePages; page; page = page->m_pNext) {
    if (page->m_nPageSize >= pageSize && (!best || page->m_nPageSize < best->m_nPageSize)) {
      best = page;
    }
  }
  // More than twice the size is only worth taking when its tail can go back.
  if (!best || (best->m_nPageSize / 2 > pageSize && !m_pfnResizePages)) {
    return nullptr;
  }
  UnlinkPage(m_pCachedLargePages, best);
  m_nCachedLargeBytes -= best->m_nPageSize;
  return best;
}

int SHeapMemory::Free(void* block) {
  if (!block) {
    return 0;
  }
  auto* data = static_cast<uint8_t*>(block);
  // The header is the line that usually misses; a prefetch never faults, so
  // it may start before the block is known to be ours.
  __builtin_prefetch(HeaderOf(data));
  // The common case makes no call, so that it saves no registers: a block
  // that this thread's cache takes, into a bin with room.
  if (ThreadCache* cache = AttachedCache()) {
    if (Page* page = FindPageUnlocked(block)) {
      if (const size_t units = CacheableUnits(page, data)) {
        const uint64_t mark = CacheMarkFor(data);
        if (CacheMarkWord(data) != mark && cache->counts[units] < kThreadCacheLimits[units]) {
          CacheMarkWord(data) = mark;
          cache->Push(units, data);
          return 0;
        }
      }
    }
  }
  return FreeSlowly(block);
}

int SHeapMemory::FreeSlowly(void* block) {
  auto* data = static_cast<uint8_t*>(block);
  if (ThreadCache* cache = CacheOfThisThread()) {
    if (Page* page = FindPageUnlocked(block)) {
      if (const size_t units = CacheableUnits(page, data)) {
        const uint64_t mark = CacheMarkFor(data);
        if (CacheMarkWord(data) == mark) {
          ReportMisuse("Free", block);
          return 0;
        }
        const size_t limit = kThreadCacheLimits[units];
        if (cache->counts[units] >= limit) {
          TrimThreadCache(*cache, units, limit / 2);
        }
        CacheMarkWord(data) = mark;
        cache->Push(units, data);
        return 0;
      }
    }
  }
  return FreeUncached(block);
}

int SHeapMemory::FreeUncached(void* block) {
  Page* release = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    Page* page = FindPage(block);
    if (!page) {
      return 1;
    }
    const ptrdiff_t offset = static_cast<uint8_t*>(block) - page->m_pArea;
    if (page->IsAllocatedBlock(offset) && !IsCachedBlock(page, offset) &&
        ReleaseBlock(page, offset, release) == 0) {
      block = nullptr;
    }
  }
  if (block) {
    ReportMisuse("Free", block);
  }
  ReleasePages(release);
  return 0;
}

int SHeapMemory::ReleaseBlock(Page* page, ptrdiff_t offset, Page*& release) {
  if (page->FreeBlock(offset) != 0) {
    return 1;
  }
  if (page->IsEmpty()) {
    DetachEmptyPage(page, release);
  } else if (!page->m_bLarge) {
    PromotePage(page);
    m_pActivePage = page;
  }
  return 0;
}

bool SHeapMemory::IsCachedBlock(const Page* page, ptrdiff_t offset) {
  uint8_t* data = page->m_pArea + offset;
  return CacheMarkWord(data) == CacheMarkFor(data);
}

void* SHeapMemory::Reallocate(void* block, size_t size) {
  if (!block) {
    return Allocate(size);
  }
  size_t length = 0;
  Page* remap = nullptr;
  {
    std::unique_lock<std::mutex> guard(m_lock);
    Page* page = FindPage(block);
    const ptrdiff_t offset = page ? static_cast<uint8_t*>(block) - page->m_pArea : -1;
    if (!page || !page->IsAllocatedBlock(offset) || IsCachedBlock(page, offset)) {
      guard.unlock();
      ReportMisuse("Reallocate", block);
      return nullptr;
    }
    const ptrdiff_t moved = page->ReallocateBlock(offset, size);
    if (!page->m_bLarge) {
      ReclassPage(page);
    }
    if (moved >= 0) {
      return page->m_pArea + moved;
    }
    length = page->GetBlockLength(offset);
    if (page->m_bLarge && m_pfnResizePages && size <= kMaxAllocation) {
      // Out of the index while it moves, so that no lookup meets it half-way.
      UnlinkPage(m_pLargePages, page);
      UnregisterPage(page);
      remap = page;
    }
  }
  // The block stays the caller's while the lock is released, so the copy
  // needs no lock. A block that has to leave its place gets room to grow
  // again: buffers grown by small steps would otherwise be copied (and large
  // ones remapped) at every step.
  const size_t request = size <= kMaxAllocation ? std::clamp(length + length / 2, size, kMaxAllocation)
                                                : size;
  if (remap) {
    if (void* moved = RemapLarge(remap, request)) {
      return moved;
    }
  }
  void* grown = Allocate(request);
  if (!grown) {
    return nullptr;
  }
  std::memcpy(grown, block, std::min(length, size));
  Free(block);
  return grown;
}

void* SHeapMemory::RemapLarge(Page* page, size_t size) {
  const size_t pageSize = LargePageSize(size, m_nSystemPageSize);
  auto* moved = static_cast<Page*>(m_pfnResizePages(page, page->m_nPageSize, pageSize, true));
  if (moved) {
    moved->Remapped(pageSize);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  Page* result = moved ? moved : page;
  RegisterPage(result);
  PushPage(m_pLargePages, result);
  return moved ? moved->m_pArea + kBlockHeaderSize : nullptr;
}

SHeapMemory::Page* SHeapMemory::FindPageUnlocked(const void* address) const {
  const auto value = reinterpret_cast<uintptr_t>(address);
  const uintptr_t window = value >> kWindowShift;
  const uintptr_t root = window >> kLeafBits;
  if (!m_pppPageTable || root >= kRootEntries) {
    return nullptr;
  }
  Page** leaf = std::atomic_ref<Page**>(m_pppPageTable[root]).load(std::memory_order_acquire);
  if (!leaf) {
    return nullptr;
  }
  Page* page =
      std::atomic_ref<Page*>(leaf[window & (kLeafEntries - 1)]).load(std::memory_order_acquire);
  // A page that starts at the R-aligned base below address covers address
  // (normal pages are R long, large ones at least R); any other entry may
  // belong to a neighbour and is left to the locked lookup.
  return reinterpret_cast<uintptr_t>(page) == (value & ~(m_nPageSize - 1)) ? page : nullptr;
}

bool SHeapMemory::Contains(const void* address) {
  if (FindPageUnlocked(address)) {
    return true;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  return FindPage(address) != nullptr;
}

size_t SHeapMemory::GetBlockSize(const void* block) {
  std::lock_guard<std::mutex> guard(m_lock);
  Page* page = FindPage(block);
  if (!page) {
    return 0;
  }
  const ptrdiff_t offset = static_cast<const uint8_t*>(block) - page->m_pArea;
  const bool callers = page->IsAllocatedBlock(offset) && !IsCachedBlock(page, offset);
  return callers ? page->GetBlockLength(offset) : 0;
}

void SHeapMemory::DetachEmptyPage(Page* page, Page*& release) {
  if (page->m_bLarge) {
    UnlinkPage(m_pLargePages, page);
    UnregisterPage(page);
    if (!m_bCaching.load(std::memory_order_relaxed) || page->m_nPageSize > kLargeCacheBytes) {
      ChainPage(release, page);
      return;
    }
    PushPage(m_pCachedLargePages, page);
    m_nCachedLargeBytes += page->m_nPageSize;
    // The oldest pages go until the cache is within its bounds again.
    size_t count = 0;
    Page* oldest = nullptr;
    for (Page* cached = m_pCachedLargePages; cached; cached = cached->m_pNext) {
      ++count;
      oldest = cached;
    }
    while (count > kLargeCachePages || m_nCachedLargeBytes > kLargeCacheBytes) {
      Page* newer = oldest->m_pPrev;
      UnlinkPage(m_pCachedLargePages, oldest);
      m_nCachedLargeBytes -= oldest->m_nPageSize;
      ChainPage(release, oldest);
      oldest = newer;
      --count;
    }
    return;
  }
  UnlinkNormalPage(page);
  if (m_pActivePage == page) {
    m_pActivePage = nullptr;
  }
  if (!m_pCachedPage && !m_bRetired) {
    m_pCachedPage = page;
    return;
  }
  UnregisterPage(page);
  if (page->m_bInRegion) {
    ReturnRegionPage(page, release);
  } else {
    ChainPage(release, page);
  }
}

void SHeapMemory::ReleasePages(Page* chain) {
  while (chain) {
    Page* next = chain->m_pNext;
    m_pfnFreePages(chain, chain->m_nPageSize);
    chain = next;
  }
}

void SHeapMemory::ReportMisuse(const char* operation, const void* block) {
  TraceHeapFault("SHeapMemory::%s(%p): not an allocated block\n", operation, block);
  if (m_bMisuseFatal) {
    FatalError("heap block misuse");
  }
}

void* SHeapMemory::AllocatePage(size_t size, size_t alignment, bool large) {
  size_t granted = 0;
  return RequestPages(size, alignment, large, 0, granted);
}

void* SHeapMemory::RequestPages(size_t size, size_t alignment, bool large, size_t firstSize,
                                size_t& granted) {
  for (int attempt = 0;; ++attempt) {
    const bool first = attempt == 0 && firstSize != 0;
    granted = first ? firstSize : size;
    if (void* base = m_pfnAllocatePages(granted, first ? firstSize : alignment)) {
      return base;
    }
    if (attempt == kPageRequestRetries) {
      break;
    }
    if (large && attempt > 0) {
      Trace(kPageRefusedText, size, ZPlatform::CurrentThreadId());
      MessageBox(u"メモリを確保できませんでした", u"エラー", MB_KIND_OK);
    }
    ReleaseCachedPages();
    CallLowMemoryCallbacks();
  }
  Trace(kPageRefusedText, size, ZPlatform::CurrentThreadId());
  FatalError("out of memory");
}

Page** SHeapMemory::LeafFor(uintptr_t window, bool create) {
  const uintptr_t root = window >> kLeafBits;
  if (!m_pppPageTable || root >= kRootEntries) {
    return nullptr;
  }
  std::atomic_ref<Page**> leaf(m_pppPageTable[root]);
  Page** entries = leaf.load(std::memory_order_acquire);
  if (!entries && create) {
    // A leaf that cannot be mapped only sends lookups to the sorted bases.
    entries = static_cast<Page**>(ZPlatform::AllocatePages(kLeafEntries * sizeof(Page*), 0));
    leaf.store(entries, std::memory_order_release);
  }
  return entries;
}

Page* SHeapMemory::FindPage(const void* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  const uintptr_t window = value >> kWindowShift;
  Page** leaf = LeafFor(window, false);
  Page** entry = leaf ? &leaf[window & (kLeafEntries - 1)] : nullptr;
  Page* named = entry ? std::atomic_ref<Page*>(*entry).load(std::memory_order_relaxed) : nullptr;
  if (named && named->Contains(value)) {
    return named;
  }
  Page** end = m_ppSortedPages + m_nSortedCount;
  Page** after = std::upper_bound(m_ppSortedPages, end, value, [](uintptr_t a, const Page* page) {
    return a < reinterpret_cast<uintptr_t>(page);
  });
  if (after == m_ppSortedPages || !(*(after - 1))->Contains(value)) {
    return nullptr;
  }
  if (entry) {
    std::atomic_ref<Page*>(*entry).store(*(after - 1), std::memory_order_release);
  }
  return *(after - 1);
}

void SHeapMemory::RegisterPage(Page* page) {
  const auto base = reinterpret_cast<uintptr_t>(page);
  const uintptr_t last = (base + page->m_nPageSize - 1) >> kWindowShift;
  for (uintptr_t window = base >> kWindowShift; window <= last; ++window) {
    Page** leaf = LeafFor(window, true);
    if (leaf) {
      std::atomic_ref<Page*> entry(leaf[window & (kLeafEntries - 1)]);
      if (!entry.load(std::memory_order_relaxed)) {
        entry.store(page, std::memory_order_release);
      }
    }
  }
  InsertSorted(page);
}

void SHeapMemory::UnregisterPage(Page* page) {
  const auto base = reinterpret_cast<uintptr_t>(page);
  const uintptr_t last = (base + page->m_nPageSize - 1) >> kWindowShift;
  for (uintptr_t window = base >> kWindowShift; window <= last; ++window) {
    Page** leaf = LeafFor(window, false);
    if (leaf) {
      std::atomic_ref<Page*> entry(leaf[window & (kLeafEntries - 1)]);
      if (entry.load(std::memory_order_relaxed) == page) {
        entry.store(nullptr, std::memory_order_relaxed);
      }
    }
  }
  RemoveSorted(page);
}

void SHeapMemory::InsertSorted(Page* page) {
  GrowPageArray(m_ppSortedPages, m_nSortedLimit, m_nSortedCount, m_nSystemPageSize);
  Page** end = m_ppSortedPages + m_nSortedCount;
  Page** at = std::lower_bound(m_ppSortedPages, end, page);
  std::memmove(at + 1, at, static_cast<size_t>(end - at) * sizeof(Page*));
  *at = page;
  ++m_nSortedCount;
}

void SHeapMemory::RemoveSorted(Page* page) {
  Page** end = m_ppSortedPages + m_nSortedCount;
  Page** at = std::lower_bound(m_ppSortedPages, end, page);
  if (at == end || *at != page) {
    return;
  }
  std::memmove(at, at + 1, static_cast<size_t>(end - at - 1) * sizeof(Page*));
  --m_nSortedCount;
}

void SHeapMemory::PushPage(Page*& head, Page* page) {
  page->m_pPrev = nullptr;
  page->m_pNext = head;
  if (head) {
    head->m_pPrev = page;
  }
  head = page;
}

void SHeapMemory::UnlinkPage(Page*& head, Page* page) {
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

int SHeapMemory::Validate(Statistics* stats) {
  std::lock_guard<std::mutex> guard(m_lock);
  Statistics local;
  auto fail = [](const char* what, const void* page) {
    TraceHeapFault("SHeapMemory::Validate: %s (page %p)\n", what, page);
    return 1;
  };
  auto checkPage = [&](Page* page, bool large) {
    if ((page->m_bLarge != 0) != large) {
      return fail("page in the wrong list", page);
    }
    if (FindPage(page->m_pArea) != page) {
      return fail("page missing from the page index", page);
    }
    return page->Check(local);
  };
  size_t pages = 0;
  size_t regionPages = 0;
  bool activeListed = false;
  // A page carved from a region holds a place that is marked taken.
  auto checkRegionPlace = [&](Page* page) {
    if (!page->m_bInRegion) {
      return 0;
    }
    ++regionPages;
    const Region* region = FindRegion(page);
    const auto offset = reinterpret_cast<uintptr_t>(page) -
                        reinterpret_cast<uintptr_t>(region ? region->pBase : nullptr);
    if (!region || offset % m_nPageSize != 0 ||
        (region->nFreePlaces >> (offset / m_nPageSize) & 1) != 0) {
      return fail("region page without a taken place in its region", page);
    }
    return 0;
  };
  for (size_t list = 0; list <= kPageClasses; ++list) {
    const bool large = list == kPageClasses;
    Page* prev = nullptr;
    if (!large && (m_apNormalPages[list] != nullptr) != (m_anNormalClasses[list / 64] >> (list % 64) & 1)) {
      return fail("page class mask disagrees with its list", m_apNormalPages[list]);
    }
    for (Page* page = large ? m_pLargePages : m_apNormalPages[list]; page; page = page->m_pNext) {
      if (page->m_pPrev != prev || ++pages > m_nSortedCount ||
          (!large && page->m_nClass != list)) {
        return fail("page list is broken", page);
      }
      const size_t usedBefore = local.nUsedBlocks;
      if (checkPage(page, large) != 0 || checkRegionPlace(page) != 0) {
        return 1;
      }
      if (local.nUsedBlocks == usedBefore || (large && local.nUsedBlocks != usedBefore + 1)) {
        return fail("listed page holds no block or a large page more than one", page);
      }
      ++(large ? local.nLargePages : local.nNormalPages);
      activeListed = activeListed || (!large && page == m_pActivePage);
      prev = page;
    }
  }
  if (m_pActivePage && !activeListed) {
    return fail("the page searched first is not listed", m_pActivePage);
  }
  if (m_pCachedPage) {
    ++pages;
    if (checkPage(m_pCachedPage, false) != 0 || checkRegionPlace(m_pCachedPage) != 0) {
      return 1;
    }
    if (!m_pCachedPage->IsEmpty()) {
      return fail("cached page is not empty", m_pCachedPage);
    }
    local.nCachedPages = 1;
  }
  size_t emptyRegions = 0;
  size_t takenPlaces = 0;
  for (size_t i = 0; i < m_nRegionCount; ++i) {
    const Region& region = m_pRegions[i];
    if ((i > 0 && m_pRegions[i - 1].pBase >= region.pBase) ||
        reinterpret_cast<uintptr_t>(region.pBase) % m_nRegionSize != 0 ||
        (region.nFreePlaces & ~kAllRegionPlaces) != 0) {
      return fail("region table is broken", region.pBase);
    }
    const auto free = static_cast<size_t>(std::popcount(region.nFreePlaces));
    local.nFreeRegionPages += free;
    takenPlaces += kRegionPages - free;
    emptyRegions += free == kRegionPages ? 1 : 0;
  }
  local.nRegions = m_nRegionCount;
  if (regionPages != takenPlaces) {
    return fail("region places disagree with the region pages", m_pRegions);
  }
  if (emptyRegions != m_nEmptyRegions || m_nEmptyRegions > 1) {
    return fail("more empty regions than one, or miscounted", m_pRegions);
  }
  if (pages != m_nSortedCount) {
    return fail("page index holds pages that no list holds", nullptr);
  }
  for (size_t i = 1; i < m_nSortedCount; ++i) {
    if (m_ppSortedPages[i - 1] >= m_ppSortedPages[i]) {
      return fail("page bases out of order", m_ppSortedPages[i]);
    }
  }
  // Cached large pages are empty and out of the index.
  Page* prev = nullptr;
  for (Page* page = m_pCachedLargePages; page; page = page->m_pNext) {
    Statistics ignored;
    if (page->m_pPrev != prev || ++local.nCachedLargePages > kLargeCachePages) {
      return fail("large-page cache is broken", page);
    }
    if (!page->m_bLarge || page->Check(ignored) != 0 || !page->IsEmpty() ||
        FindPage(page->m_pArea)) {
      return fail("cached large page is not an empty large page out of the index", page);
    }
    local.nCachedLargeBytes += page->m_nPageSize;
    prev = page;
  }
  if (local.nCachedLargeBytes != m_nCachedLargeBytes || m_nCachedLargeBytes > kLargeCacheBytes) {
    return fail("large-page cache holds the wrong number of bytes", m_pCachedLargePages);
  }
  // The calling thread's cache: blocks of this heap in use, of their bin's
  // length, carrying the mark.
  if (ThreadCache* cache = ThreadCacheRegistry::Find(*this)) {
    for (size_t units = 1; units <= kCacheMaxUnits; ++units) {
      const size_t count = cache->counts[units];
      if (count > kThreadCacheLimits[units]) {
        return fail("thread cache count is wrong", cache);
      }
      for (size_t i = 0; i < count; ++i) {
        uint8_t* block = cache->Slots(units)[i];
        Page* page = FindPage(block);
        const ptrdiff_t offset = page ? block - page->m_pArea : -1;
        if (!page || page->m_bLarge || !page->IsAllocatedBlock(offset) ||
            page->GetBlockLength(offset) != units * kUnit || !IsCachedBlock(page, offset)) {
          return fail("thread cache holds what is not a cached block of its length", block);
        }
      }
      local.nThreadCachedBlocks += count;
    }
  }
  if (stats) {
    *stats = local;
  }
  return 0;
}

size_t SHeapMemory::Retire() {
  ThreadCacheRegistry::Detach(*this, true);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRetired = true;
  }
  ReleaseCachedPages();
  Statistics stats;
  Validate(&stats);
  return stats.nUsedBlocks;
}

void SHeapMemory::TakeOverPages(SHeapMemory& other) {
  std::scoped_lock guard(m_lock, other.m_lock);
  other.m_pActivePage = nullptr;
  for (size_t list = 0; list < kPageClasses; ++list) {
    while (Page* page = other.m_apNormalPages[list]) {
      other.UnlinkNormalPage(page);
      other.UnregisterPage(page);
      RegisterPage(page);
      LinkNormalPage(page);
    }
  }
  while (Page* page = other.m_pLargePages) {
    UnlinkPage(other.m_pLargePages, page);
    other.UnregisterPage(page);
    RegisterPage(page);
    PushPage(m_pLargePages, page);
  }
  // The regions go with their pages; their sizes agree, both heaps having
  // the system's page size.
  for (size_t i = 0; i < other.m_nRegionCount; ++i) {
    InsertRegion(other.m_pRegions[i].pBase);
    FindRegion(other.m_pRegions[i].pBase)->nFreePlaces = other.m_pRegions[i].nFreePlaces;
  }
  m_nEmptyRegions += other.m_nEmptyRegions;
  other.m_nRegionCount = 0;
  other.m_nEmptyRegions = 0;
}

SHeapMemory* SHeapMemory::GetEngineHeap() { return g_pHeap.load(std::memory_order_acquire); }

SHeapMemory* SHeapMemory::GetRetiredHeap() {
  return g_pRetiredHeap.load(std::memory_order_acquire);
}

#ifdef ZORVIK_STD_ALLOCATOR
bool g_bEngineHeapHooks = false;
#else
bool g_bEngineHeapHooks = true;
#endif

namespace {

// The heap object comes from the standard allocator: it must not live in
// itself, and it outlives the hooks that point at it.
void DestroyHeapObject(SHeapMemory* heap) {
  heap->~SHeapMemory();
  std::free(heap);
}

// Creates the engine heap and points the hooks at it; the caller holds
// g_csmutexGlobal, or runs before any other thread exists.
void CreateEngineHeap() {
  void* memory = std::malloc(sizeof(SHeapMemory));
  if (!memory) {
    FatalError("cannot create the engine heap");
  }
  g_pHeap.store(new (memory) SHeapMemory, std::memory_order_release);
  vkl_stub_malloc = vkl_heap_malloc;
  vkl_stub_relloc = vkl_heap_relloc;
  vkl_stub_free = vkl_heap_free;
}

// The process's heap is never retired: every Finalize and the exit check it
// instead, so that a fault shows where a test ends rather than never.
void CheckHeapForProcess() {
  SHeapMemory* heap = g_pHeap.load(std::memory_order_acquire);
  heap->FlushThreadCache();
  if (heap->Validate() != 0) {
    std::fputs("fatal: engine heap is damaged\n", stderr);
    FatalError("engine heap is damaged");
  }
}

#ifdef ZORVIK_STD_ALLOCATOR
// ZORVIK_ENGINE_HEAP=1 runs a process of the sanitizer build on the engine
// heap from its start to its exit, with misuse fatal as in every checked
// build, so that the whole test suite can run on it as well. Blocks from
// before this point stay with the standard allocator, by ownership.
[[gnu::constructor]] void StartHeapForProcess() {
  const char* value = std::getenv("ZORVIK_ENGINE_HEAP");
  if (value == nullptr || std::strcmp(value, "1") != 0) {
    return;
  }
  g_bEngineHeapHooks = true;
  g_bHeapForProcess = true;
  CreateEngineHeap();
  std::atexit(CheckHeapForProcess);
}
#endif

}  // namespace

void InitializeHeap() {
  if (!g_bEngineHeapHooks || g_pHeap.load(std::memory_order_acquire)) {
    return;
  }
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  if (g_pHeap.load(std::memory_order_acquire)) {
    return;
  }
  CreateEngineHeap();
}

void FinalizeHeap() {
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  if (g_bHeapForProcess) {
    CheckHeapForProcess();
    return;
  }
  SHeapMemory* heap = g_pHeap.exchange(nullptr, std::memory_order_acq_rel);
  if (!heap) {
    return;
  }
  const size_t used = heap->Retire();
  SHeapMemory* retired = g_pRetiredHeap.load(std::memory_order_acquire);
  if (used == 0) {
    DestroyHeapObject(heap);
  } else {
    Trace("SSystem::FinalizeHeap: %zu blocks still in use; their pages are kept\n", used);
    if (retired) {
      retired->TakeOverPages(*heap);
      DestroyHeapObject(heap);
    } else {
      retired = heap;
      g_pRetiredHeap.store(heap, std::memory_order_release);
    }
  }
  if (retired) {
    vkl_stub_malloc = vkl_heap_malloc;
    vkl_stub_relloc = vkl_heap_relloc;
    vkl_stub_free = vkl_heap_free;
  } else {
    vkl_stub_malloc = std::malloc;
    vkl_stub_relloc = std::realloc;
    vkl_stub_free = std::free;
  }
}

namespace {

struct LowMemoryRecord {
  LowMemoryRecord* pNext;
  LowMemoryCallback callback;
  void* user;
};

// Guarded by g_csmutexGlobal.
LowMemoryRecord* g_pLowMemoryCallbacks = nullptr;
thread_local bool t_bInLowMemoryCallbacks = false;

}  // namespace

int AddLowMemoryCallback(LowMemoryCallback callback, void* user) {
  if (!callback) {
    return 1;
  }
  auto* record = new (std::nothrow) LowMemoryRecord{nullptr, callback, user};
  if (!record) {
    return 1;
  }
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  LowMemoryRecord** tail = &g_pLowMemoryCallbacks;
  while (*tail) {
    tail = &(*tail)->pNext;
  }
  *tail = record;
  return 0;
}

int RemoveLowMemoryCallback(LowMemoryCallback callback, void* user) {
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  for (LowMemoryRecord** link = &g_pLowMemoryCallbacks; *link; link = &(*link)->pNext) {
    LowMemoryRecord* record = *link;
    if (record->callback == callback && record->user == user) {
      *link = record->pNext;
      delete record;
      return 0;
    }
  }
  return 1;
}

void CallLowMemoryCallbacks() {
  // A callback whose own allocation is refused must not start the round again.
  if (t_bInLowMemoryCallbacks) {
    return;
  }
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  t_bInLowMemoryCallbacks = true;
  if (SHeapMemory* heap = SHeapMemory::GetEngineHeap()) {
    heap->ReleaseCachedPages();
  }
  for (LowMemoryRecord* record = g_pLowMemoryCallbacks; record; record = record->pNext) {
    record->callback(record->user, 0);
  }
  t_bInLowMemoryCallbacks = false;
}

void ReleaseLowMemoryCallbacks() {
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  while (LowMemoryRecord* record = g_pLowMemoryCallbacks) {
    g_pLowMemoryCallbacks = record->pNext;
    delete record;
  }
}

}  // namespace SSystem

using SSystem::SHeapMemory;

extern "C" {

void* vkl_heap_malloc(size_t size) {
  SHeapMemory* heap = SHeapMemory::GetEngineHeap();
  return heap ? heap->Allocate(size) : std::malloc(size);
}

// Ownership decides: the engine heap, then the heap kept after the last
// Finalize, then the standard allocator (blocks from before the heap existed).
void vkl_heap_free(void* block) {
  if (!block) {
    return;
  }
  SHeapMemory* heap = SHeapMemory::GetEngineHeap();
  if (heap && heap->Free(block) == 0) {
    return;
  }
  SHeapMemory* retired = SHeapMemory::GetRetiredHeap();
  if (retired && retired->Free(block) == 0) {
    return;
  }
  std::free(block);
}

void* vkl_heap_relloc(void* block, size_t size) {
  if (!block) {
    return vkl_heap_malloc(size);
  }
  SHeapMemory* heap = SHeapMemory::GetEngineHeap();
  if (heap && heap->Contains(block)) {
    return heap->Reallocate(block, size);
  }
  SHeapMemory* retired = SHeapMemory::GetRetiredHeap();
  if (retired && retired->Contains(block)) {
    // A retired heap hands out nothing new: the block moves out of it.
    const size_t length = retired->GetBlockSize(block);
    if (length == 0) {
      return retired->Reallocate(block, size);
    }
    void* moved = vkl_heap_malloc(size);
    if (!moved) {
      return nullptr;
    }
    std::memcpy(moved, block, std::min(length, size));
    retired->Free(block);
    return moved;
  }
  return std::realloc(block, size);
}

}  // extern "C"
