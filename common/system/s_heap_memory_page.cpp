// SHeapMemory::Page: the blocks of one page, their headers, free list and
// merges; nothing here knows of other pages, caches or locks.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_heap_memory_internal.h"

namespace SSystem {

bool SHeapMemory::Page::IsAllocatedBlock(ptrdiff_t offset) const { return UsedHeader(offset) != nullptr; }

Page* SHeapMemory::Page::Create(void* base, size_t pageSize, bool large) {
  UnpoisonHeapMemory(base, static_cast<uint8_t*>(base) + pageSize);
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
  page->m_bCachedLarge = 0;
  auto* first = reinterpret_cast<BlockHeader*>(page->m_pArea);
  const size_t length = (page->m_nAreaLength - kBlockHeaderSize) / kUnit;
  page->m_nNoFitUnits = length + 1;
  first->m_nWord0 = length | kMarker | kFirstBlock | kLastBlock | kFreeBlock;
  first->m_nPrevLength = 0;
  page->PushFree(first);
  PoisonBlockTail(first);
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

ptrdiff_t SHeapMemory::Page::AllocateBlock(size_t size, bool atHead) {
  uint8_t* block = nullptr;
  return AllocateBlocks(size, 1, &block, atHead) ? block - m_pArea : -1;
}

size_t SHeapMemory::Page::AllocateBlocks(size_t size, size_t count, uint8_t** blocks,
                                         bool atHead) {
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
        UnpoisonBlock(header);
        if (!m_pFreeHead) {
          m_nNoFitUnits = 1;
        }
        blocks[carved++] = data;
        break;
      }
      if (atHead) {
        blocks[carved++] = CarveHead(header, units);
        break;
      }
      // Carve from the tail: the free block keeps its place in the list.
      const uint64_t last = header->m_nWord0 & kLastBlock;
      const uint64_t rest = length - units - 1;
      header->m_nWord0 = (header->m_nWord0 & ~(kLengthMask | kLastBlock)) | rest;
      auto* block = reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(header) + remainder);
      UnpoisonHeapMemory(block, DataOf(block) + units * kUnit);
      block->m_nWord0 = units | kMarker | last;
      block->m_nPrevLength = rest;
      SetFollowingPrevLength(block);
      blocks[carved++] = DataOf(block);
      length = rest;
    }
    // A page with one free block left (a fresh one) knows its room exactly,
    // and is listed by it instead of by the room it had before.
    if (m_pFreeHead && LinksOf(HeaderOf(m_pFreeHead))[1] == 0) {
      m_nNoFitUnits = LengthOf(HeaderOf(m_pFreeHead)) + 1;
    }
    return carved;
  }
  m_nNoFitUnits = units;
  return 0;
}

uint8_t* SHeapMemory::Page::CarveHead(BlockHeader* header, uint64_t units) {
  // The rest, a free block again, follows the block and takes its place in
  // the free list.
  const uint64_t length = LengthOf(header);
  const uint64_t word = header->m_nWord0;
  auto* rest = reinterpret_cast<BlockHeader*>(DataOf(header) + units * kUnit);
  UnpoisonHeapMemory(rest, DataOf(rest) + 2 * sizeof(uint64_t));
  rest->m_nWord0 = (length - units - 1) | kMarker | kFreeBlock | (word & kLastBlock);
  rest->m_nPrevLength = units;
  ReplaceFree(header, rest);
  SetFollowingPrevLength(rest);
  header->m_nWord0 = units | (word & (kMarker | kFirstBlock));
  UnpoisonHeapMemory(header, DataOf(header) + units * kUnit);
  return DataOf(header);
}

ptrdiff_t SHeapMemory::Page::ReallocateBlock(ptrdiff_t offset, size_t size, bool roomy) {
  BlockHeader* header = UsedHeader(offset);
  return header ? GrowBlock(header, size, roomy) : -1;
}

ptrdiff_t SHeapMemory::Page::GrowBlock(BlockHeader* header, size_t size, bool roomy,
                                       uint64_t roomCap, bool keepOld) {
  const ptrdiff_t offset = OffsetOf(header);
  const uint64_t length = LengthOf(header);
  if (length * kUnit >= size) {
    return offset;
  }
  if (size > m_nAreaLength) {
    return -1;
  }
  if (GrowInPlace(header, UnitsFor(size), roomy, roomCap)) {
    return offset;
  }
  // A roomy block is carved from the head of a free block, so that it can
  // grow again into what follows it, with the room it would have taken in
  // place where the page has it (a buffer that moved out of a thread cache's
  // length would otherwise come back at once for its next step).
  ptrdiff_t moved = roomy ? AllocateBlock(RoomyUnits(UnitsFor(size), roomCap) * kUnit, true) : -1;
  if (moved < 0) {
    moved = AllocateBlock(roomy ? std::max<size_t>(size, (length + length / 2) * kUnit) : size, roomy);
  }
  if (moved < 0) {
    return -1;
  }
  std::memcpy(m_pArea + moved, m_pArea + offset, length * kUnit);
  if (!keepOld) {
    FreeUsedBlock(header);
  }
  return moved;
}

int SHeapMemory::Page::FreeBlock(ptrdiff_t offset) {
  BlockHeader* header = UsedHeader(offset);
  if (!header) {
    return 1;
  }
  FreeUsedBlock(header);
  return 0;
}

void SHeapMemory::Page::JoinUsedRun(BlockHeader* first, BlockHeader* last, size_t count) {
  if (count < 2) {
    return;
  }
  const auto end = reinterpret_cast<uint8_t*>(Next(last));
  const auto length = static_cast<uint64_t>(end - DataOf(first)) / kUnit;
  const uint64_t lastFlag = last->m_nWord0 & kLastBlock;
  // A stale header inside a block must not pass for a block later.
  for (BlockHeader* inner = last; inner != first; inner = Prev(inner)) {
    inner->m_nWord0 = 0;
  }
  first->m_nWord0 = (first->m_nWord0 & (kMarker | kFirstBlock)) | lastFlag | length;
  m_nUsedBlocks -= count - 1;
}

void SHeapMemory::Page::FreeUsedBlock(BlockHeader* header) {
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
  PoisonBlockTail(merged);
  m_nNoFitUnits = std::max<size_t>(m_nNoFitUnits, length + 1);
}

size_t SHeapMemory::Page::GetBlockLength(ptrdiff_t offset) const {
  return LengthOf(HeaderAt(offset)) * kUnit;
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

}  // namespace SSystem
