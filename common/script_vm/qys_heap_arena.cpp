// QYSZorvik2::HeapArena: first-fit allocation over a doubly linked free list,
// with immediate merging of free neighbours. Every operation checks what it
// will follow or write before it writes anything.
#include "common/script_vm/qys_heap_arena.h"

#include <cstring>

#include "common/system/s_platform_services.h"

namespace QYSZorvik2 {

static_assert(HeapArena::kHeaderSize == 2 * sizeof(uint32_t), "two header words");
static_assert(HeapArena::kUnit >= 2 * sizeof(uint32_t), "a free payload holds both links");

uint32_t HeapArena::Word(uint32_t at) const {
  uint32_t value;
  std::memcpy(&value, m_begin + at, sizeof(value));
  return value;
}

void HeapArena::SetWord(uint32_t at, uint32_t value) {
  std::memcpy(m_begin + at, &value, sizeof(value));
}

void HeapArena::Damaged(uint32_t at, const char* what) const {
  SSystem::Trace("script heap arena damaged at offset 0x%X: %s\n", at, what);
}

bool HeapArena::IsPayloadOffset(uint32_t offset) const {
  return offset >= kHeaderSize && offset % kUnit == 0 && uint64_t{offset} + kUnit <= m_size;
}

bool HeapArena::IsBlock(uint32_t payload) const {
  if (!IsPayloadOffset(payload)) {
    return false;
  }
  const uint32_t units = Units(payload);
  const uint64_t end = End(payload);
  if (units == 0 || end > m_size) {
    return false;
  }
  const uint32_t before = PreviousUnits(payload);
  if (before == 0) {
    if (payload != kHeaderSize) {
      return false;
    }
  } else {
    const uint64_t span = uint64_t{before} * kUnit + kHeaderSize;
    if (span + kHeaderSize > payload || Units(static_cast<uint32_t>(payload - span)) != before) {
      return false;
    }
  }
  if (end == m_size) {
    return true;
  }
  return end + kHeaderSize + kUnit <= m_size && Word(static_cast<uint32_t>(end) + 4) == units;
}

uint32_t HeapArena::Following(uint32_t payload) const {
  const uint64_t end = End(payload);
  return end == m_size ? 0 : static_cast<uint32_t>(end + kHeaderSize);
}

bool HeapArena::CanUnlink(uint32_t payload) const {
  const uint32_t previous = Previous(payload);
  const uint32_t next = Next(payload);
  if (previous == payload || next == payload) {
    return false;
  }
  const bool previousAgrees =
      previous == 0 ? m_freeList == payload : IsFreeBlock(previous) && Next(previous) == payload;
  const bool nextAgrees = next == 0 || (IsFreeBlock(next) && Previous(next) == payload);
  return previousAgrees && nextAgrees;
}

void HeapArena::Unlink(uint32_t payload) {
  const uint32_t previous = Previous(payload);
  const uint32_t next = Next(payload);
  if (previous != 0) {
    SetWord(previous, next);
  } else {
    m_freeList = next;
  }
  if (next != 0) {
    SetWord(next + 4, previous);
  }
}

void HeapArena::PushFree(uint32_t payload, uint32_t units) {
  const uint32_t head = m_freeList;
  SetWord(payload - kHeaderSize, kFreeFlags | units);
  SetWord(payload, head);
  SetWord(payload + 4, 0);
  if (head != 0) {
    SetWord(head + 4, payload);
  }
  m_freeList = payload;
}

void HeapArena::SetUsed(uint32_t payload, uint32_t units) {
  const bool last = payload + uint64_t{units} * kUnit == m_size;
  SetWord(payload - kHeaderSize, kUsedFlag | units | (last ? kLastFlag : 0));
}

void HeapArena::SetFollowingPrevious(uint32_t payload, uint32_t units) {
  const uint64_t end = payload + uint64_t{units} * kUnit;
  if (end < m_size) {
    SetWord(static_cast<uint32_t>(end) + 4, units);
  }
}

bool HeapArena::UnitsFor(uint32_t bytes, uint32_t& units) {
  const uint64_t wanted = (uint64_t{bytes} + kUnit - 1) / kUnit;
  units = wanted == 0 ? 1 : static_cast<uint32_t>(wanted);
  return wanted <= kUnitsMask;
}

void HeapArena::Format() {
  SetWord(0, kFreeFlags | (m_size - kHeaderSize) / kUnit);
  SetWord(4, 0);
  SetWord(kHeaderSize, 0);
  SetWord(kHeaderSize + 4, 0);
  m_freeList = kHeaderSize;
}

bool HeapArena::Take(uint32_t payload, uint32_t units) {
  if (!CanUnlink(payload)) {
    return false;
  }
  const uint32_t available = Units(payload);
  if (available - units < 2) {
    Unlink(payload);
    SetUsed(payload, available);
    return true;
  }
  // The rest stays free in the block's place in the list.
  const uint32_t rest = payload + units * kUnit + kHeaderSize;
  const uint32_t restUnits = available - units - 1;
  const uint32_t previous = Previous(payload);
  const uint32_t next = Next(payload);
  SetWord(rest - kHeaderSize, kFreeFlags | restUnits);
  SetWord(rest - 4, units);
  SetWord(rest, next);
  SetWord(rest + 4, previous);
  if (previous != 0) {
    SetWord(previous, rest);
  } else {
    m_freeList = rest;
  }
  if (next != 0) {
    SetWord(next + 4, rest);
  }
  SetFollowingPrevious(rest, restUnits);
  SetUsed(payload, units);
  return true;
}

int64_t HeapArena::Allocate(uint32_t bytes) {
  uint32_t units;
  if (m_size == 0 || !UnitsFor(bytes, units)) {
    return -1;
  }
  // Each free block takes at least 16 bytes, so a longer walk is a loop.
  uint32_t stepsLeft = m_size / (kHeaderSize + kUnit) + 1;
  uint32_t previous = 0;
  for (uint32_t payload = m_freeList; payload != 0; payload = Next(payload)) {
    if (stepsLeft-- == 0) {
      Damaged(payload, "the free list does not end");
      return -1;
    }
    if (!IsFreeBlock(payload) || Previous(payload) != previous) {
      Damaged(payload, "a free-list link names no free block");
      return -1;
    }
    if (Units(payload) >= units) {
      if (!Take(payload, units)) {
        Damaged(payload, "a free-list link names no free block");
        return -1;
      }
      return payload;
    }
    previous = payload;
  }
  return -1;
}

void HeapArena::Free(uint32_t offset) {
  if (!IsBlock(offset) || !IsUsed(offset)) {
    SSystem::Trace("script heap: free of offset 0x%X ignored, no allocated block there\n", offset);
    return;
  }
  uint32_t units = Units(offset);
  const uint32_t next = Following(offset);
  const bool mergeNext = next != 0 && IsFreeBlock(next);
  if (mergeNext && !CanUnlink(next)) {
    Damaged(next, "a free block's links disagree");
    return;
  }
  const uint32_t before = PreviousUnits(offset);
  const uint32_t previous = before != 0 ? offset - kHeaderSize - before * kUnit : 0;
  const bool mergePrevious = previous != 0 && IsFreeBlock(previous);
  const uint32_t head = m_freeList;
  if (!mergePrevious && head != 0 && !(mergeNext && head == next) &&
      !(IsFreeBlock(head) && Previous(head) == 0)) {
    Damaged(head, "the free-list head names no free block");
    return;
  }
  if (mergeNext) {
    units += Units(next) + 1;
    Unlink(next);
  }
  if (mergePrevious) {
    const uint32_t total = Units(previous) + 1 + units;
    SetWord(previous - kHeaderSize, kFreeFlags | total);
    SetFollowingPrevious(previous, total);
    return;
  }
  PushFree(offset, units);
  SetFollowingPrevious(offset, units);
}

void HeapArena::Shrink(uint32_t payload, uint32_t units) {
  const uint32_t available = Units(payload);
  if (available - units < 2) {
    return;
  }
  SetUsed(payload, units);
  const uint32_t rest = payload + units * kUnit + kHeaderSize;
  const uint32_t restUnits = available - units - 1;
  SetUsed(rest, restUnits);
  SetWord(rest - 4, units);
  SetFollowingPrevious(rest, restUnits);
  Free(rest);
}

int64_t HeapArena::Reallocate(uint32_t offset, uint32_t bytes) {
  uint32_t units;
  if (!IsBlock(offset) || !IsUsed(offset) || !UnitsFor(bytes, units)) {
    return -1;
  }
  const uint32_t available = Units(offset);
  if (units <= available) {
    Shrink(offset, units);
    return offset;
  }
  const uint32_t next = Following(offset);
  if (next != 0 && IsFreeBlock(next) && uint64_t{available} + 1 + Units(next) >= units &&
      CanUnlink(next)) {
    const uint32_t total = available + 1 + Units(next);
    Unlink(next);
    SetUsed(offset, total);
    SetFollowingPrevious(offset, total);
    Shrink(offset, units);
    return offset;
  }
  const int64_t moved = Allocate(bytes);
  if (moved < 0) {
    return -1;
  }
  std::memcpy(m_begin + moved, m_begin + offset, uint64_t{available} * kUnit);
  Free(offset);
  return moved;
}

uint32_t HeapArena::GetBlockSize(uint32_t offset) const {
  return IsBlock(offset) && IsUsed(offset) ? Units(offset) * kUnit : 0;
}

bool HeapArena::IsEmpty() const {
  if (m_size == 0) {
    return true;
  }
  for (uint32_t payload = kHeaderSize;;) {
    if (!IsBlock(payload)) {
      Damaged(payload, "a block header disagrees with its neighbours");
      return false;
    }
    if (!IsFree(payload)) {
      return false;
    }
    payload = Following(payload);
    if (payload == 0) {
      return true;
    }
  }
}

}  // namespace QYSZorvik2
