// QYSZorvik2::HeapArena: the block allocator over one script heap arena.
//
// The arena is a run of blocks, each an 8-byte header and a payload of whole
// 8-byte units:
//   header word 0: flags in bits 28-31, payload units in bits 0-27. A free
//     block's flags are 0xF; an allocated block has bit 28 set and bit 31
//     clear ((word & 0x90000000) == 0x10000000) and bit 30 when it is the last
//     block of the arena.
//   header word 1: the payload units of the block before it; 0 for the first
//     block, which starts at offset 0.
//   a free block's payload starts with two u32 links, the payload offsets
//     of the next and the previous free block (0: none).
// Offsets everywhere are payload offsets from the arena start, so a saved
// arena means the same wherever it is loaded.
//
// The arena lives in memory that scripts write freely, so nothing in it is
// trusted: every header and link is checked against the arena (bounds, flags,
// the neighbours' size words, the links' back links, a bounded walk) before
// the allocator follows or writes it. A damaged arena makes allocations fail
// (traced) and is never written outside; freeing an offset that is not an
// allocated block does nothing.
#pragma once

#include <cstdint>

namespace QYSZorvik2 {

class HeapArena {
 public:
  static constexpr uint32_t kHeaderSize = 8;
  static constexpr uint32_t kUnit = 8;
  static constexpr uint32_t kMinArenaSize = 32;
  static constexpr uint32_t kUnitsMask = 0x0FFFFFFF;
  static constexpr uint32_t kFreeFlags = 0xF0000000;
  static constexpr uint32_t kUsedFlag = 0x10000000;
  static constexpr uint32_t kLastFlag = 0x40000000;
  static constexpr uint32_t kUsedTestMask = 0x90000000;

  // An arena of size bytes at begin (size a multiple of 8; 0 for none);
  // freeList is the payload offset of the first free block (0: none) and is
  // kept up to date.
  HeapArena(uint8_t* begin, uint32_t size, uint32_t& freeList)
      : m_begin(begin), m_size(begin ? size : 0), m_freeList(freeList) {}

  // Makes the arena one free block (size at least kMinArenaSize).
  void Format();
  // The payload offset of a new block of at least bytes, or -1.
  int64_t Allocate(uint32_t bytes);
  // The block at offset resized to at least bytes: in place where possible,
  // else moved (contents kept up to the smaller size). -1 when the offset is
  // no allocated block or there is no room; the block then stays as it was.
  int64_t Reallocate(uint32_t offset, uint32_t bytes);
  void Free(uint32_t offset);
  // Payload bytes of the allocated block at offset, else 0.
  uint32_t GetBlockSize(uint32_t offset) const;
  // True when every block is free (false for a damaged arena).
  bool IsEmpty() const;
  // A payload offset that may start a block: the free-list heads a saved
  // arena may hold.
  bool IsPayloadOffset(uint32_t offset) const;

 private:
  uint32_t Word(uint32_t at) const;
  void SetWord(uint32_t at, uint32_t value);
  uint32_t Header(uint32_t payload) const { return Word(payload - kHeaderSize); }
  uint32_t Units(uint32_t payload) const { return Header(payload) & kUnitsMask; }
  uint32_t PreviousUnits(uint32_t payload) const { return Word(payload - 4); }
  uint64_t End(uint32_t payload) const { return payload + uint64_t{Units(payload)} * kUnit; }
  uint32_t Next(uint32_t payload) const { return Word(payload); }
  uint32_t Previous(uint32_t payload) const { return Word(payload + 4); }
  bool IsFree(uint32_t payload) const { return Header(payload) >> 28 == 0xF; }
  bool IsUsed(uint32_t payload) const {
    return (Header(payload) & kUsedTestMask) == kUsedFlag;
  }

  // The header at payload - 8 describes a block that lies in the arena and
  // agrees with both neighbours' size words.
  bool IsBlock(uint32_t payload) const;
  bool IsFreeBlock(uint32_t payload) const { return IsBlock(payload) && IsFree(payload); }
  // The payload of the block after it, or 0 for the last block.
  uint32_t Following(uint32_t payload) const;
  // The free block's list neighbours agree with it.
  bool CanUnlink(uint32_t payload) const;
  void Unlink(uint32_t payload);
  void PushFree(uint32_t payload, uint32_t units);
  void SetUsed(uint32_t payload, uint32_t units);
  // Tells the block after the one at payload (if any) its new size word.
  void SetFollowingPrevious(uint32_t payload, uint32_t units);
  // Cuts the allocated block to units, giving the rest back when it can
  // hold a block.
  void Shrink(uint32_t payload, uint32_t units);
  // Hands out units of the free block (unlinked or split).
  bool Take(uint32_t payload, uint32_t units);
  static bool UnitsFor(uint32_t bytes, uint32_t& units);
  void Damaged(uint32_t at, const char* what) const;

  uint8_t* m_begin;
  uint32_t m_size;
  uint32_t& m_freeList;
};

}  // namespace QYSZorvik2
