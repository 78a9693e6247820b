// SSystem::SHeapMemory: creation and settings, growth and lookups of blocks,
// page requests with their retries, the full check, and retirement. The
// pages, caches, regions and large blocks have files of their own.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "common/system/s_heap_memory_internal.h"
#include "common/system/s_platform_services.h"
#include "linux/platform/pf_memory.h"
#include "linux/platform/pf_random.h"
#include "linux/platform/pf_thread.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SHeapMemory, "SSystem::SHeapMemory", VKLObject)

void SHeapMemoryLock::LockContended() {
  // Held briefly as a rule: a short spin often takes it without sleeping.
  for (int spin = 0; spin < 64; ++spin) {
    __builtin_ia32_pause();
    uint32_t expected = kFree;
    if (m_nState.load(std::memory_order_relaxed) == kFree &&
        m_nState.compare_exchange_weak(expected, kLocked, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      return;
    }
  }
  // Taken from here on as waited, so that its unlock wakes the next sleeper.
  while (m_nState.exchange(kWaited, std::memory_order_acquire) != kFree) {
    m_nState.wait(kWaited, std::memory_order_relaxed);
  }
}

namespace {

#ifdef ZORVIK_CHECKED_BUILD
constexpr bool kMisuseIsFatal = true;
#else
constexpr bool kMisuseIsFatal = false;
#endif

std::atomic<uint64_t> g_nNextHeapSerial{1};

// Without the kernel's generator the mark still differs per heap and per
// process; it only loses its secrecy.
uint64_t MakeCacheMarkSeed(uint64_t serial) {
  uint64_t seed = 0;
  if (!ZPlatform::FillRandomBytes(&seed, sizeof(seed))) {
    seed = reinterpret_cast<uintptr_t>(&seed) * 0x9E3779B97F4A7C15 ^ serial ^
           static_cast<uint64_t>(ZPlatform::CurrentThreadId()) << 32;
  }
  return seed;
}

}  // namespace

SHeapMemory::SHeapMemory()
    : m_nSerial(g_nNextHeapSerial.fetch_add(1, std::memory_order_relaxed)),
      m_nCacheMarkSeed(MakeCacheMarkSeed(m_nSerial)),
      m_pfnAllocatePages(ZPlatform::AllocatePages),
      m_pfnFreePages(ZPlatform::FreePages),
      m_pfnResizePages(ZPlatform::ResizePages),
      m_bMisuseFatal(kMisuseIsFatal) {
  const size_t reported = ZPlatform::GetSystemPageSize();
  m_nSystemPageSize = reported ? reported : 0x10000;
  m_nPageSize = m_nSystemPageSize > 0xFFFF ? m_nSystemPageSize : 0x10000;
  m_nRegionSize = kRegionPages * m_nPageSize;
  m_nEmptyRegionLimit = std::max<size_t>(1, kEmptyRegionBytes / m_nRegionSize);
  // Without the table every lookup takes the sorted bases: slower, still right.
  m_ppPageTable =
      static_cast<uintptr_t**>(ZPlatform::AllocatePages(kRootEntries * sizeof(uintptr_t*), 0));
}

SHeapMemory::~SHeapMemory() {
  // Threads that cached blocks of this heap drop them; their pages go now.
  ThreadCacheRegistry::Detach(*this, false);
  auto freeList = [this](Page* list) {
    while (list) {
      Page* next = list->m_pNext;
      if (!list->m_bInRegion) {
        UnpoisonHeapMemory(list, reinterpret_cast<uint8_t*>(list) + list->m_nPageSize);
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
    UnpoisonHeapMemory(m_pRegions[i].pBase, m_pRegions[i].pBase + m_nRegionSize);
    m_pfnFreePages(m_pRegions[i].pBase, m_nRegionSize);
  }
  ZPlatform::FreePages(m_pRegions, m_nRegionLimit * sizeof(Region));
  if (m_ppPageTable) {
    for (size_t i = 0; i < kRootEntries; ++i) {
      ZPlatform::FreePages(m_ppPageTable[i], kLeafEntries * sizeof(uintptr_t));
    }
    ZPlatform::FreePages(m_ppPageTable, kRootEntries * sizeof(uintptr_t*));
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
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    DropCachedLargePages(release);
  }
  ReleasePages(release);
}

void SHeapMemory::ReleaseCachedPages() {
  Page* release = nullptr;
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    DropCachedLargePages(release);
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

SHeapMemory::Page* SHeapMemory::FindPageLocked(const void* block) {
  // Under the lock the index cannot change, so the quick lookup holds.
  const PageEntry entry = FindPageUnlocked(block);
  return entry ? entry.GetPage() : FindPage(block);
}

int SHeapMemory::FreeUncached(void* block) {
  Page* release = nullptr;
  bool released = false;
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    Page* page = FindPageLocked(block);
    // The block of a large page that waits in the cache was released
    // already; anything else outside the pages is not this heap's.
    if (!page && !IsCachedLargeBlock(block)) {
      return 1;
    }
    released = page && ReleaseCallersBlock(page, block, release);
  }
  if (!released) {
    ReportMisuse("Free", block);
  }
  ReleasePages(release);
  return 0;
}

int SHeapMemory::FreeIntoFoundPage(void* block, Page* page, uint64_t gone) {
  Page* release = nullptr;
  bool released = false;
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    if (gone != m_nNormalPagesGone.load(std::memory_order_relaxed)) {
      page = nullptr;
    } else {
      released = ReleaseCallersBlock(page, block, release);
    }
  }
  if (!page) {
    return FreeUncached(block);
  }
  if (!released) {
    ReportMisuse("Free", block);
  }
  ReleasePages(release);
  return 0;
}

bool SHeapMemory::ReleaseCallersBlock(Page* page, void* block, Page*& release) {
  const ptrdiff_t offset = static_cast<uint8_t*>(block) - page->m_pArea;
  BlockHeader* header = page->UsedHeader(offset);
  if (!header || IsCachedBlock(page, offset)) {
    return false;
  }
  ReleaseUsedBlock(page, header, release);
  return true;
}

void* SHeapMemory::Reallocate(void* block, size_t size) {
  void* result = nullptr;
  if (TryReallocate(block, size, result) != 0) {
    ReportMisuse("Reallocate", block);
    return nullptr;
  }
  return result;
}

int SHeapMemory::TryReallocate(void* block, size_t size, void*& result) {
  result = block;
  if (!block) {
    result = Allocate(size);
    return 0;
  }
  return HoldsAlready(block, size) ? 0 : ReallocateSlowly(block, size, result);
}

int SHeapMemory::ReallocateSlowly(void* block, size_t size, void*& result) {
  result = block;
  // With the caches on, a block that grows takes room to grow again.
  const bool roomy = m_bCaching.load(std::memory_order_relaxed);
  size_t length = 0;
  Page* remap = nullptr;
  {
    std::unique_lock<SHeapMemoryLock> guard(m_lock);
    Page* page = GrownBlockPage(block);
    if (!page && !(page = FindPageLocked(block))) {
      return 1;
    }
    const ptrdiff_t offset = static_cast<uint8_t*>(block) - page->m_pArea;
    BlockHeader* header = page->UsedHeader(offset);
    if (!header || IsCachedBlock(page, offset)) {
      guard.unlock();
      ReportMisuse("Reallocate", block);
      result = nullptr;
      return 0;
    }
    const bool grows = LengthOf(header) * kUnit < size;
    if (grows && m_nCachedGrownCount != 0 && roomy && !page->m_bLarge && size > kCacheMaxSize) {
      if (void* moved = MoveIntoGrownPage(guard, page, offset, size)) {
        result = moved;
        return 0;
      }
    }
    // While a page a buffer grew into waits in the cache, a block within a
    // thread cache's length takes room up to that length only: its next
    // step past it moves it there, and the move copies no more than that.
    const uint64_t roomCap =
        m_nCachedGrownCount != 0 && size <= kCacheMaxSize ? kCacheMaxUnits : Page::kNoRoomCap;
    if (!grows) {
      return 0;
    }
    if (size <= page->m_nAreaLength && page->GrowInPlace(header, UnitsFor(size), roomy, roomCap)) {
      NoteGrownBlock(page, offset);
      return 0;
    }
    // A block within a thread cache's length that moves goes into this
    // thread's cache, as its release would: the place it leaves among blocks
    // in use serves the next request of its length, not a search of the page.
    ThreadCache* cache = roomy && !page->m_bLarge ? RecentCache() : nullptr;
    const size_t oldUnits = LengthOf(header);
    const bool keepOld = cache && oldUnits <= kCacheMaxUnits && !cache->IsFull(oldUnits);
    const ptrdiff_t moved = page->GrowBlock(header, size, roomy, roomCap, keepOld);
    if (moved == offset) {
      return 0;
    }
    if (keepOld && moved >= 0) {
      CacheReleasedBlock(*cache, static_cast<uint8_t*>(block), oldUnits);
    }
    if (!page->m_bLarge) {
      ReclassPage(page);
    }
    if (moved >= 0) {
      result = page->m_pArea + moved;
      NoteGrownBlock(page, moved);
      return 0;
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
      result = moved;
      return 0;
    }
  }
  void* grown = roomy && request > kCacheMaxSize ? AllocateUncached(request, true) : Allocate(request);
  if (grown) {
    std::memcpy(grown, block, std::min(length, size));
    Free(block);
  }
  result = grown;
  return 0;
}

void SHeapMemory::NoteGrownBlock(const Page* page, ptrdiff_t offset) {
  ThreadCache* cache = page->m_bLarge ? nullptr : RecentCache();
  if (!cache) {
    return;
  }
  cache->pGrown = page->m_pArea + offset;
  cache->nGrownWord = page->HeaderAt(offset)->m_nWord0;
  cache->nGrownGone = m_nNormalPagesGone.load(std::memory_order_relaxed);
}

bool SHeapMemory::Contains(const void* address) {
  if (FindPageUnlocked(address)) {
    return true;
  }
  std::lock_guard<SHeapMemoryLock> guard(m_lock);
  return FindPage(address) != nullptr;
}

size_t SHeapMemory::GetBlockSize(const void* block) {
  std::lock_guard<SHeapMemoryLock> guard(m_lock);
  Page* page = FindPage(block);
  if (!page) {
    return 0;
  }
  const ptrdiff_t offset = static_cast<const uint8_t*>(block) - page->m_pArea;
  const bool callers = page->IsAllocatedBlock(offset) && !IsCachedBlock(page, offset);
  return callers ? page->GetBlockLength(offset) : 0;
}

void SHeapMemory::ReleasePages(Page* chain) {
  while (chain) {
    Page* next = chain->m_pNext;
    UnpoisonHeapMemory(chain, reinterpret_cast<uint8_t*>(chain) + chain->m_nPageSize);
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

int SHeapMemory::Validate(Statistics* stats) {
  std::lock_guard<SHeapMemoryLock> guard(m_lock);
  Statistics local;
  auto fail = [](const char* what, const void* page) {
    TraceHeapFault("SHeapMemory::Validate: %s (page %p)\n", what, page);
    return 1;
  };
  auto checkPage = [&](Page* page, bool large) {
    if ((page->m_bLarge != 0) != large || page->m_bCachedLarge) {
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
      if (!large && page->GetRoomUnits() > m_anClassRoom[list]) {
        return fail("page has more room than its list is known to hold", page);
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
  if (emptyRegions != m_nEmptyRegions || m_nEmptyRegions > m_nEmptyRegionLimit) {
    return fail("more empty regions than are kept, or miscounted", m_pRegions);
  }
  if (pages + m_nCachedLargeCount != m_nSortedCount) {
    return fail("page index holds pages that no list holds", nullptr);
  }
  for (size_t i = 1; i < m_nSortedCount; ++i) {
    if (m_ppSortedPages[i - 1] >= m_ppSortedPages[i]) {
      return fail("page bases out of order", m_ppSortedPages[i]);
    }
  }
  if (CheckPagesApart() != 0) {
    return 1;
  }
  for (size_t i = 0; i < m_nSortedCount; ++i) {
    if (!EntriesFollowPage(m_ppSortedPages[i])) {
      return fail("page index entry disagrees with its page", m_ppSortedPages[i]);
    }
  }
  // Cached large pages are empty, and in the index but passed over by it.
  Page* prev = nullptr;
  size_t grown = 0;
  for (Page* page = m_pCachedLargePages; page; page = page->m_pNext) {
    Statistics ignored;
    if (page->m_pPrev != prev || ++local.nCachedLargePages > kLargeCachePages) {
      return fail("large-page cache is broken", page);
    }
    if (!page->m_bLarge || !page->m_bCachedLarge || page->Check(ignored) != 0 ||
        !page->IsEmpty() || FindPage(page->m_pArea) ||
        !std::binary_search(m_ppSortedPages, m_ppSortedPages + m_nSortedCount, page)) {
      return fail("cached large page is not an empty large page hidden in the index", page);
    }
    local.nCachedLargeBytes += page->m_nPageSize;
    grown += page->m_nClass == Page::kGrownPage ? 1 : 0;
    prev = page;
  }
  if (local.nCachedLargeBytes != m_nCachedLargeBytes || m_nCachedLargeBytes > kLargeCacheBytes ||
      local.nCachedLargePages != m_nCachedLargeCount || grown != m_nCachedGrownCount) {
    return fail("large-page cache holds the wrong number of pages or bytes", m_pCachedLargePages);
  }
  // The calling thread's cache: blocks of this heap in use, of their bin's
  // length or a little longer (a whole free block a refill took, which a
  // split would have left too small), carrying the mark.
  if (ThreadCache* cache = ThreadCacheRegistry::Find(*this)) {
    for (size_t units = 1; units <= kCacheMaxUnits; ++units) {
      const size_t count = cache->Count(units);
      if (count > kThreadCacheLimits[units]) {
        return fail("thread cache count is wrong", cache);
      }
      for (size_t i = 0; i < count; ++i) {
        uint8_t* block = cache->Slots(units)[i];
        Page* page = FindPage(block);
        const ptrdiff_t offset = page ? block - page->m_pArea : -1;
        if (!page || page->m_bLarge || !page->IsAllocatedBlock(offset) ||
            page->GetBlockLength(offset) < units * kUnit ||
            page->GetBlockLength(offset) >= units * kUnit + kMinSplitRemainder ||
            !IsCachedBlock(page, offset)) {
          return fail("thread cache holds what is not a cached block of its length", block);
        }
      }
      local.nThreadCachedBlocks += count;
    }
    // Current notes name regions whose noted places all hold a page.
    const bool current = cache->nNotesGone == m_nNormalPagesGone.load(std::memory_order_relaxed);
    for (size_t note = 0; current && note < kRegionNotes; ++note) {
      const auto* base = reinterpret_cast<uint8_t*>(cache->noteBases[note]);
      const Region* region = base ? FindRegion(base) : nullptr;
      if (base && (!region || region->pBase != base ||
                   (cache->notePlaces[note] & region->nFreePlaces) != 0)) {
        return fail("thread cache notes a page place that holds no page", base);
      }
    }
  }
  if (stats) {
    *stats = local;
  }
  return 0;
}

int SHeapMemory::CheckPagesApart() const {
  auto fail = [](const char* what, const void* page) {
    TraceHeapFault("SHeapMemory::Validate: %s (page %p)\n", what, page);
    return 1;
  };
  const auto bytes = [](const Page* page) { return reinterpret_cast<const uint8_t*>(page); };
  // Whether [base, base + size) shares memory with a region: only the
  // region before the first one that starts at or after the end can.
  auto inRegion = [this](const uint8_t* base, size_t size) {
    const Region* begin = m_pRegions;
    const Region* end = begin + m_nRegionCount;
    const Region* after =
        std::lower_bound(begin, end, base + size,
                         [](const Region& region, const uint8_t* b) { return region.pBase < b; });
    return after != begin && (after - 1)->pBase + m_nRegionSize > base;
  };
  // The sorted bases include the cached large pages.
  for (size_t i = 0; i < m_nSortedCount; ++i) {
    const Page* page = m_ppSortedPages[i];
    if (i + 1 < m_nSortedCount && bytes(page) + page->m_nPageSize > bytes(m_ppSortedPages[i + 1])) {
      return fail(page->m_bCachedLarge ? "cached large page overlaps the next page"
                                       : "page overlaps the next one",
                  page);
    }
    if (!page->m_bInRegion && inRegion(bytes(page), page->m_nPageSize)) {
      return fail(page->m_bCachedLarge ? "cached large page overlaps a region"
                                       : "page from outside the regions overlaps one",
                  page);
    }
  }
  return 0;
}

size_t SHeapMemory::Retire() {
  ThreadCacheRegistry::Detach(*this, true);
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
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

}  // namespace SSystem
