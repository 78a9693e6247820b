// The page index: from any address to the page that holds it, through a
// two-level table of 64 KiB windows and the sorted page bases behind it.
// Pages in the cache of large pages stay in the index; lookups pass them over.
// An entry carries what a lookup without the lock needs of its page (see
// PageEntry), so that such a lookup never reads a page a racing release may
// be giving back.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/system/s_heap_memory_internal.h"
#include "linux/platform/pf_memory.h"

namespace SSystem {

SHeapMemory::PageEntry SHeapMemory::EntryFor(const Page* page) const {
  const uintptr_t windows = std::min<uintptr_t>(page->m_nPageSize >> kWindowShift, PageEntry::kWindowsMax);
  const bool cached =
      page->m_bCachedLarge && page != m_pNewestCachedLarge.load(std::memory_order_relaxed);
  return {reinterpret_cast<uintptr_t>(page) | (page->m_bLarge ? PageEntry::kLarge : 0) |
          (cached ? PageEntry::kCachedLarge : 0) | (page->m_bInRegion ? PageEntry::kInRegion : 0) |
          (page->m_bLarge ? windows << PageEntry::kWindowsShift : 0)};
}

uintptr_t* SHeapMemory::LeafFor(uintptr_t window, bool create) {
  const uintptr_t root = window >> kLeafBits;
  if (!m_ppPageTable || root >= kRootEntries) {
    return nullptr;
  }
  std::atomic_ref<uintptr_t*> leaf(m_ppPageTable[root]);
  uintptr_t* entries = leaf.load(std::memory_order_acquire);
  if (!entries && create) {
    // A leaf that cannot be mapped only sends lookups to the sorted bases.
    entries = static_cast<uintptr_t*>(ZPlatform::AllocatePages(kLeafEntries * sizeof(uintptr_t), 0));
    leaf.store(entries, std::memory_order_release);
  }
  return entries;
}

Page* SHeapMemory::FindPage(const void* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  const uintptr_t window = value >> kWindowShift;
  uintptr_t* leaf = LeafFor(window, false);
  uintptr_t* entry = leaf ? &leaf[window & (kLeafEntries - 1)] : nullptr;
  Page* named =
      entry ? PageEntry{std::atomic_ref<uintptr_t>(*entry).load(std::memory_order_relaxed)}.GetPage()
            : nullptr;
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
    std::atomic_ref<uintptr_t>(*entry).store(EntryFor(*(after - 1)).nBits,
                                             std::memory_order_release);
  }
  return *(after - 1);
}

template <class Visit>
void SHeapMemory::VisitEntries(uintptr_t begin, size_t length, bool create, Visit visit) {
  const uintptr_t last = (begin + length - 1) >> kWindowShift;
  for (uintptr_t window = begin >> kWindowShift; window <= last; ++window) {
    if (uintptr_t* leaf = LeafFor(window, create)) {
      visit(std::atomic_ref<uintptr_t>(leaf[window & (kLeafEntries - 1)]));
    }
  }
}

void SHeapMemory::ReplaceEntries(const Page* page, const Page* from, PageEntry to) {
  VisitEntries(reinterpret_cast<uintptr_t>(page), page->m_nPageSize, from == nullptr,
               [from, to](std::atomic_ref<uintptr_t> entry) {
                 if (PageEntry{entry.load(std::memory_order_relaxed)}.GetPage() == from) {
                   entry.store(to.nBits, std::memory_order_release);
                 }
               });
}

void SHeapMemory::LookupSpan(const Page* page, uintptr_t& begin, size_t& length) const {
  // Its first R bytes when it starts R-aligned, else the first byte of its
  // block's data (see FindPageUnlocked): one window while R is one.
  const auto base = reinterpret_cast<uintptr_t>(page);
  const bool aligned = (base & (m_nPageSize - 1)) == 0;
  begin = aligned ? base : base + kLargeOverhead;
  length = aligned ? std::min(page->m_nPageSize, m_nPageSize) : 1;
}

void SHeapMemory::MarkCachedEntries(const Page* page, bool cached) {
  uintptr_t begin = 0;
  size_t length = 0;
  LookupSpan(page, begin, length);
  VisitEntries(begin, length, false, [page, cached](std::atomic_ref<uintptr_t> entry) {
    const uintptr_t bits = entry.load(std::memory_order_relaxed);
    if (PageEntry{bits}.GetPage() == page) {
      const uintptr_t flag = cached ? PageEntry::kCachedLarge : 0;
      entry.store((bits & ~PageEntry::kCachedLarge) | flag, std::memory_order_release);
    }
  });
}

bool SHeapMemory::EntriesFollowPage(const Page* page) {
  const PageEntry named = EntryFor(page);
  uintptr_t begin = 0;
  size_t length = 0;
  LookupSpan(page, begin, length);
  bool follow = true;
  VisitEntries(begin, length, false, [page, named, &follow](std::atomic_ref<uintptr_t> entry) {
    const PageEntry found{entry.load(std::memory_order_relaxed)};
    follow = follow && (found.GetPage() != page || found.nBits == named.nBits);
  });
  return follow;
}

void SHeapMemory::RegisterPage(Page* page) {
  ReplaceEntries(page, nullptr, EntryFor(page));
  InsertSorted(page);
}

void SHeapMemory::UnregisterPage(Page* page) {
  ReplaceEntries(page, page, PageEntry{});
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
