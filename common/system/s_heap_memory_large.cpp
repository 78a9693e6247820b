// Large blocks: one page each, resized in place or moved by the system when
// they grow, and the cache of released large pages.
//
// A cached page stays in the page index, marked so that lookups pass it over:
// registering and unregistering a page of many 64 KiB windows at every
// allocation and release was most of what a large block cost.
#include "common/system/s_heap_memory.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "common/system/s_heap_memory_internal.h"
#include "linux/platform/pf_memory.h"

namespace SSystem {

void SHeapMemory::TakeCachedLargePage(Page* page) {
  UnlinkPage(m_pCachedLargePages, page);
  m_nCachedLargeBytes -= page->m_nPageSize;
  --m_nCachedLargeCount;
  m_nCachedGrownCount -= page->m_nClass == Page::kGrownPage ? 1 : 0;
  SetCachedLarge(page, false);
}

void SHeapMemory::CacheEmptyLargePage(Page* page) {
  SetCachedLarge(page, true);
  PushPage(m_pCachedLargePages, page);
  m_nCachedLargeBytes += page->m_nPageSize;
  ++m_nCachedLargeCount;
  m_nCachedGrownCount += page->m_nClass == Page::kGrownPage ? 1 : 0;
}

void* SHeapMemory::AllocateLarge(size_t size, bool growing) {
  if (size > kMaxAllocation) {
    return nullptr;
  }
  const size_t pageSize = LargePageSize(size, m_nSystemPageSize);
  std::unique_lock<SHeapMemoryLock> guard(m_lock);
  // The page released last, of the very size asked for, is the smallest that
  // fits: the common case of a block freed and allocated again needs no walk
  // of the cache.
  Page* best = m_pCachedLargePages;
  if (growing || !best || best->m_nPageSize != pageSize) {
    best = BestCachedLargePage(pageSize, growing);
  }
  // More than twice the size is only worth taking when its tail can go
  // back, or when the block will grow into it.
  if (!best || (!growing && best->m_nPageSize / 2 > pageSize)) {
    return AllocateFreshLarge(guard, best, pageSize, growing);
  }
  TakeCachedLargePage(best);
  best->m_nClass = growing ? Page::kGrownPage : 0;
  return ReuseLargePage(best);
}

void* SHeapMemory::AllocateFreshLarge(std::unique_lock<SHeapMemoryLock>& guard, Page* best,
                                      size_t pageSize, bool growing) {
  Page* shrink = nullptr;
  if (best && m_pfnResizePages) {
    TakeCachedLargePage(best);
    UnregisterPage(best);
    shrink = best;
  }
  guard.unlock();
  void* base = shrink;
  if (shrink) {
    // Clean before its tail goes back to the system.
    UnpoisonHeapMemory(shrink, reinterpret_cast<uint8_t*>(shrink) + shrink->m_nPageSize);
    if (!m_pfnResizePages(shrink, shrink->m_nPageSize, pageSize, false)) {
      pageSize = shrink->m_nPageSize;
    }
  } else {
    // A block of whole huge pages is backed by them: one fault for each
    // instead of one for each system page.
    const size_t huge = ZPlatform::GetHugePageSize();
    const bool backHuge = huge != 0 && pageSize >= huge;
    base = AllocatePage(pageSize, backHuge ? huge : m_nSystemPageSize, true);
    if (backHuge) {
      ZPlatform::AdviseHugePages(base, pageSize);
    }
  }
  Page* page = Page::Create(base, pageSize, true);
  page->m_nClass = growing ? Page::kGrownPage : 0;
  const ptrdiff_t offset = page->AllocateBlock(page->m_nAreaLength - kBlockHeaderSize);
  guard.lock();
  RegisterPage(page);
  PushPage(m_pLargePages, page);
  return page->m_pArea + offset;
}

int SHeapMemory::FreeLarge(Page* page, uint8_t* data) {
  std::unique_lock<SHeapMemoryLock> guard(m_lock);
  // Found without the lock; under it the page must still be in the index
  // (a racing release of the block may have given it back to the system)
  // and the block its one block in use (a second release finds it free).
  if (FindPageLocked(data) != page) {
    guard.unlock();
    return FreeUncached(data);
  }
  const BlockHeader* header = HeaderOf(data);
  const uint64_t flags = kMarker | kFreeBlock | kFirstBlock | kLastBlock;
  if (data != page->m_pArea + kBlockHeaderSize ||
      (ReadCandidateWord(header->m_nWord0) & flags) != (kMarker | kFirstBlock | kLastBlock) ||
      page->m_nUsedBlocks != 1 || HasCacheMark(data, m_nCacheMarkSeed)) {
    guard.unlock();
    return FreeUncached(data);
  }
  page->FreeOnlyBlock();
  UnlinkPage(m_pLargePages, page);
  // Kept without pushing an older page out: nothing goes back to the system.
  if (m_bCaching.load(std::memory_order_relaxed) && m_nCachedLargeCount < kLargeCachePages &&
      page->m_nPageSize <= kLargeCacheBytes - m_nCachedLargeBytes) {
    CacheEmptyLargePage(page);
    return 0;
  }
  Page* release = nullptr;
  KeepEmptyLargePage(page, release);
  guard.unlock();
  ReleasePages(release);
  return 0;
}

bool SHeapMemory::IsCachedLargeBlock(const void* block) const {
  for (const Page* page = m_pCachedLargePages; page; page = page->m_pNext) {
    if (page->m_pArea + kBlockHeaderSize == block) {
      return true;
    }
  }
  return false;
}

void* SHeapMemory::ReuseLargePage(Page* page) {
  // Its one block is free and spans the block area: taken whole.
  auto* header = reinterpret_cast<BlockHeader*>(page->m_pArea);
  header->m_nWord0 &= ~kFreeBlock;
  page->m_pFreeHead = nullptr;
  page->m_nNoFitUnits = 1;
  page->m_nUsedBlocks = 1;
  UnpoisonBlock(header);
  PushPage(m_pLargePages, page);
  return DataOf(header);
}

SHeapMemory::Page* SHeapMemory::BestCachedLargePage(size_t pageSize, bool largest,
                                                    bool grownOnly) const {
  Page* best = nullptr;
  for (Page* page = m_pCachedLargePages; page; page = page->m_pNext) {
    if (page->m_nPageSize >= pageSize && (!grownOnly || page->m_nClass == Page::kGrownPage) &&
        (!best || (page->m_nPageSize < best->m_nPageSize) != largest)) {
      best = page;
    }
  }
  return best;
}

void* SHeapMemory::MoveIntoGrownPage(std::unique_lock<SHeapMemoryLock>& guard, Page* page,
                                     ptrdiff_t offset, size_t size) {
  if (m_nCachedGrownCount == 0 || size > kMaxAllocation) {
    return nullptr;
  }
  Page* grown = BestCachedLargePage(LargePageSize(size, m_nSystemPageSize), true, true);
  if (!grown) {
    return nullptr;
  }
  TakeCachedLargePage(grown);
  void* moved = ReuseLargePage(grown);
  const size_t length = page->GetBlockLength(offset);
  guard.unlock();
  // The block stays the caller's while the lock is released, and so does its
  // page and its header, checked under the lock already: it goes back to its
  // page directly, not through the checks and caches of a release.
  std::memcpy(moved, page->m_pArea + offset, length);
  Page* release = nullptr;
  guard.lock();
  ReleaseUsedBlock(page, page->HeaderAt(offset), release);
  guard.unlock();
  ReleasePages(release);
  return moved;
}

void SHeapMemory::DropCachedLargePages(Page*& release) {
  while (Page* page = m_pCachedLargePages) {
    TakeCachedLargePage(page);
    UnregisterPage(page);
    ChainPage(release, page);
  }
}

void* SHeapMemory::RemapLarge(Page* page, size_t size) {
  const size_t pageSize = LargePageSize(size, m_nSystemPageSize);
  auto* moved = static_cast<Page*>(m_pfnResizePages(page, page->m_nPageSize, pageSize, true));
  if (moved) {
    moved->Remapped(pageSize);
  }
  std::lock_guard<SHeapMemoryLock> guard(m_lock);
  Page* result = moved ? moved : page;
  result->m_nClass = Page::kGrownPage;
  RegisterPage(result);
  PushPage(m_pLargePages, result);
  return moved ? moved->m_pArea + kBlockHeaderSize : nullptr;
}

void SHeapMemory::DetachEmptyLargePage(Page* page, Page*& release) {
  UnlinkPage(m_pLargePages, page);
  KeepEmptyLargePage(page, release);
}

void SHeapMemory::KeepEmptyLargePage(Page* page, Page*& release) {
  if (!m_bCaching.load(std::memory_order_relaxed) || page->m_nPageSize > kLargeCacheBytes) {
    UnregisterPage(page);
    ChainPage(release, page);
    return;
  }
  CacheEmptyLargePage(page);
  if (m_nCachedLargeCount <= kLargeCachePages && m_nCachedLargeBytes <= kLargeCacheBytes) {
    return;
  }
  // The oldest pages go until the cache is within its bounds again.
  Page* oldest = m_pCachedLargePages;
  while (oldest->m_pNext) {
    oldest = oldest->m_pNext;
  }
  while (m_nCachedLargeCount > kLargeCachePages || m_nCachedLargeBytes > kLargeCacheBytes) {
    Page* newer = oldest->m_pPrev;
    TakeCachedLargePage(oldest);
    UnregisterPage(oldest);
    ChainPage(release, oldest);
    oldest = newer;
  }
}

}  // namespace SSystem
