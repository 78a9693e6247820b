// Normal pages listed by the room they may hold: requests served from them
// and from fresh pages, releases into them, and pages that fall empty.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <mutex>

#include "common/system/s_heap_memory_internal.h"

namespace SSystem {

void* SHeapMemory::AllocateUncached(size_t size, bool growing) {
  if (size > m_nPageSize - kLargeMargin) {
    return AllocateLarge(size, growing);
  }
  uint8_t* block = nullptr;
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    if (AllocateFromNormalPages(size, 1, &block, growing)) {
      return block;
    }
  }
  const FreshPages fresh = NewNormalPages();
  std::lock_guard<SHeapMemoryLock> guard(m_lock);
  AddNormalPages(fresh, size, 1, &block, growing);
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

size_t SHeapMemory::AddNormalPages(FreshPages fresh, size_t size, size_t count, uint8_t** blocks,
                                   bool atHead) {
  Page* page = nullptr;
  if (fresh.bRegion) {
    // Its first page comes from it at once: another thread may have added a
    // region meanwhile, and an empty one more would be kept for nothing.
    auto* base = static_cast<uint8_t*>(fresh.pBase);
    PoisonHeapMemory(base, base + m_nRegionSize);
    InsertRegion(base);
    page = CarveRegionPage(*FindRegion(base));
  } else {
    page = Page::Create(fresh.pBase, m_nPageSize, false);
    RegisterPage(page);
  }
  return AllocateFromFreshPage(page, size, count, blocks, atHead);
}

size_t SHeapMemory::AllocateFromFreshPage(Page* page, size_t size, size_t count,
                                          uint8_t** blocks, bool atHead) {
  // Listed by the room its blocks leave, not by the room of an empty page.
  const size_t carved = page->AllocateBlocks(size, count, blocks, atHead);
  LinkNormalPage(page);
  m_pActivePage = page;
  return carved;
}

size_t SHeapMemory::AllocateFromPage(Page* page, size_t size, size_t count, uint8_t** blocks,
                                     bool atHead) {
  const size_t carved = page->AllocateBlocks(size, count, blocks, atHead);
  // Its room is known better now (none left, the one free block's length,
  // or less than was asked for): a list further down. A page left in a list
  // above its room would be passed over there by every search.
  ReclassPage(page);
  if (carved) {
    m_pActivePage = page;
  }
  return carved;
}

size_t SHeapMemory::AllocateFromNormalPages(size_t size, size_t count, uint8_t** blocks,
                                            bool atHead) {
  const size_t units = UnitsFor(size);
  if (Page* page = m_pActivePage; page && page->GetRoomUnits() >= units) {
    if (const size_t carved = AllocateFromPage(page, size, count, blocks, atHead)) {
      return carved;
    }
  }
  for (size_t pageClass = NextPageClass(PageClassFor(units)); pageClass < kPageClasses;
       pageClass = NextPageClass(pageClass + 1)) {
    // Only the power-of-two lists hold pages with less room than asked for;
    // a list none of whose pages may hold the request is passed over whole
    // (walking it read every page's header, a miss each, at every request).
    if (m_anClassRoom[pageClass] < units) {
      continue;
    }
    size_t roomLeft = 0;
    for (Page* page = m_apNormalPages[pageClass]; page;) {
      Page* next = page->m_pNext;
      if (page->GetRoomUnits() >= units) {
        if (const size_t carved = AllocateFromPage(page, size, count, blocks, atHead)) {
          return carved;
        }
      }
      if (page->m_nClass == pageClass) {
        roomLeft = std::max(roomLeft, page->GetRoomUnits());
      }
      page = next;
    }
    m_anClassRoom[pageClass] = roomLeft;
  }
  Page* page = m_pCachedPage;
  if (page) {
    m_pCachedPage = nullptr;
  } else if (!(page = TakeRegionPage())) {
    return 0;
  }
  return AllocateFromFreshPage(page, size, count, blocks, atHead);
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
  page->m_nClass = static_cast<uint8_t>(pageClass);
  PushPage(m_apNormalPages[pageClass], page);
  RaiseClassRoom(page);
  m_anNormalClasses[pageClass / 64] |= uint64_t{1} << (pageClass % 64);
}

void SHeapMemory::UnlinkNormalPage(Page* page) {
  const size_t pageClass = page->m_nClass;
  UnlinkPage(m_apNormalPages[pageClass], page);
  if (!m_apNormalPages[pageClass]) {
    m_anNormalClasses[pageClass / 64] &= ~(uint64_t{1} << (pageClass % 64));
  }
}

void SHeapMemory::RaiseClassRoom(const Page* page) {
  size_t& room = m_anClassRoom[page->m_nClass];
  room = std::max(room, page->GetRoomUnits());
}

void SHeapMemory::ReclassPage(Page* page) {
  if (PageClassFor(page->GetRoomUnits()) != page->m_nClass) {
    UnlinkNormalPage(page);
    LinkNormalPage(page);
  } else {
    RaiseClassRoom(page);
  }
}

void SHeapMemory::PromotePage(Page* page) {
  const size_t room = page->GetRoomUnits();
  const size_t listed = page->m_nClass;
  if (PageClassFor(room) > listed && (listed > kCacheMaxUnits || room >= 2 * listed)) {
    UnlinkNormalPage(page);
    LinkNormalPage(page);
  } else {
    RaiseClassRoom(page);
  }
}

void SHeapMemory::ReleaseCachedBlocks(uint8_t* const* blocks, size_t count, Page*& release) {
  // In batches: the headers on both sides of every block of a batch are
  // fetched before the first release, so that their misses overlap instead
  // of stalling one release after another. A prefetch never faults, so the
  // headers need not be checked for that; the release checks each in full.
  constexpr size_t kBatch = 32;
  Page* page = nullptr;
  // The run of checked blocks side by side that waits for its release: a
  // bin's blocks, carved side by side and released in turn, come mostly in
  // runs, in one order or the other.
  BlockHeader* first = nullptr;
  BlockHeader* last = nullptr;
  size_t inRun = 0;
  auto releaseRun = [&] {
    if (inRun) {
      // The run that empties its page may take the page away with it.
      const bool empties = page->m_nUsedBlocks == inRun;
      ReleaseUsedRun(page, first, last, inRun, release);
      inRun = 0;
      if (empties) {
        page = nullptr;
      }
    }
  };
  for (size_t start = 0; start < count; start += kBatch) {
    const size_t end = std::min(count, start + kBatch);
    for (size_t i = start; i < end; ++i) {
      const BlockHeader* header = HeaderOf(blocks[i]);
      __builtin_prefetch(DataOf(header) + LengthOf(header) * kUnit, 1);
      __builtin_prefetch(reinterpret_cast<const uint8_t*>(header) -
                             (header->m_nPrevLength + 1) * kUnit, 1);
    }
    for (size_t i = start; i < end; ++i) {
      // Whether the block follows the run or comes right before it, from
      // the run's own checked headers: the same block twice never does, so
      // the run it is in has gone back by the time it is checked again, and
      // it is refused then as one release after another would refuse it.
      const BlockHeader* candidate = HeaderOf(blocks[i]);
      const bool samePage = page && page->Contains(reinterpret_cast<uintptr_t>(blocks[i]));
      const bool up = samePage && inRun && page->Next(last) == candidate;
      const bool down = samePage && inRun && !up && !(first->m_nWord0 & kFirstBlock) &&
                        page->Prev(first) == candidate;
      if (!up && !down) {
        releaseRun();
        if (!samePage) {
          page = nullptr;
        }
      }
      if (!page && !(page = FindPage(blocks[i]))) {
        continue;
      }
      // The mark goes with the block's stay in the cache: left in the pages,
      // it would be valid again for a block carved later at the same place
      // with the same header, which would then pass for a cached one.
      CacheMarkWord(blocks[i]) = 0;
      // Only a block overwritten after its release could fail here: leaving
      // it in use is safer than freeing what its header claims.
      BlockHeader* header = page->UsedHeader(blocks[i] - page->m_pArea);
      if (!header) {
        releaseRun();
        continue;
      }
      if (up) {
        last = header;
      } else if (down) {
        first = header;
      } else {
        first = last = header;
      }
      ++inRun;
    }
  }
  releaseRun();
}

int SHeapMemory::ReleaseBlock(Page* page, ptrdiff_t offset, Page*& release) {
  BlockHeader* header = page->UsedHeader(offset);
  if (!header) {
    return 1;
  }
  ReleaseUsedBlock(page, header, release);
  return 0;
}

void SHeapMemory::ReleaseUsedRun(Page* page, BlockHeader* first, BlockHeader* last, size_t count,
                                 Page*& release) {
  page->JoinUsedRun(first, last, count);
  ReleaseUsedBlock(page, first, release);
}

void SHeapMemory::ReleaseUsedBlock(Page* page, BlockHeader* header, Page*& release) {
  page->FreeUsedBlock(header);
  if (page->IsEmpty()) {
    DetachEmptyPage(page, release);
  } else if (!page->m_bLarge) {
    PromotePage(page);
    m_pActivePage = page;
  }
}

void SHeapMemory::DetachEmptyPage(Page* page, Page*& release) {
  if (page->m_bLarge) {
    DetachEmptyLargePage(page, release);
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

}  // namespace SSystem
