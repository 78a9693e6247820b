// The page index: from any address to the page that holds it, through a
// two-level table of 64 KiB windows and the sorted page bases behind it.
// Pages in the cache of large pages stay in the index; lookups pass them over.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/system/s_heap_memory_internal.h"
#include "linux/platform/pf_memory.h"

namespace SSystem {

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
    return named->m_bCachedLarge ? nullptr : named;
  }
  Page** end = m_ppSortedPages + m_nSortedCount;
  Page** after = std::upper_bound(m_ppSortedPages, end, value, [](uintptr_t a, const Page* page) {
    return a < reinterpret_cast<uintptr_t>(page);
  });
  if (after == m_ppSortedPages || !(*(after - 1))->Contains(value) ||
      (*(after - 1))->m_bCachedLarge) {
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
  // Before the page's place can be given back or taken by another page:
  // every thread's note of it lapses.
  if (!page->m_bLarge) {
    m_nNormalPagesGone.fetch_add(1, std::memory_order_release);
  }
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

}  // namespace SSystem
