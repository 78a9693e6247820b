// Large blocks: one page each, resized in place or moved by the system when
// they grow, and the cache of released large pages.
#include "common/system/s_heap_memory.h"

#include <mutex>

#include "common/system/s_heap_memory_internal.h"
#include "linux/platform/pf_memory.h"

namespace SSystem {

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
  } else {
    // Clean before its tail may go back to the system.
    UnpoisonHeapMemory(cached, reinterpret_cast<uint8_t*>(cached) + cached->m_nPageSize);
    if (cached->m_nPageSize / 2 <= pageSize ||
        !m_pfnResizePages(cached, cached->m_nPageSize, pageSize, false)) {
      // Close enough in size, or it would not shrink: taken whole.
      pageSize = cached->m_nPageSize;
    }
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

void SHeapMemory::DetachEmptyLargePage(Page* page, Page*& release) {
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
}

}  // namespace SSystem
