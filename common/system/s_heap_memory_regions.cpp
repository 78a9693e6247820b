// Regions: runs of normal pages requested from the system at once and given
// back whole, with a mask of the page places that hold no page.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/system/s_heap_memory_internal.h"

namespace SSystem {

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
  PoisonHeapMemory(page, reinterpret_cast<uint8_t*>(page) + m_nPageSize);
  if (region->nFreePlaces != kAllRegionPlaces) {
    return;
  }
  if (m_nEmptyRegions < m_nEmptyRegionLimit && !m_bRetired &&
      m_bCaching.load(std::memory_order_relaxed)) {
    // Kept mapped: a tree freed and built again (a document read after
    // another) takes its pages back without the system clearing them anew,
    // which was a good part of the time of each build. All but one are the
    // system's to take back when it runs short; it does so without a call.
    // Advised here, under the lock, since once the region is listed empty
    // another thread may carve a page from it.
    if (m_nEmptyRegions != 0 && m_pfnFreePages == ZPlatform::FreePages) {
      ZPlatform::DiscardPagesLazily(region->pBase, m_nRegionSize);
    }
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
  UnpoisonHeapMemory(base, base + m_nRegionSize);
  auto* head = reinterpret_cast<Page*>(base);
  head->m_nPageSize = m_nRegionSize;
  ChainPage(release, head);
}

}  // namespace SSystem
