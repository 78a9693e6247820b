// SSystem::SQueueBuffer: a first-in first-out byte queue of blocks, with
// reservation in place at the tail and contiguous locking at the head.
#pragma once

#include "common/system/s_file_interface.h"

namespace SSystem {

// A producer reserves with AllocateWrite, fills the bytes and commits them;
// a consumer locks the head, uses the bytes in place and unlocks with the
// count it used. Neither region moves while it is handed out: AllocateWrite
// never extends the last block while a read lock is active, LockReadBuffer
// compacts and merges only at the head and never moves a reservation, and
// no operation frees the block that holds one. The queue does not lock;
// users that share it between threads provide their own lock.
//
// As a file it cannot seek: GetLength is the queued count, Seek and
// GetPosition answer 0, SetEndOfFile 1.
class ZORVIK_API SQueueBuffer : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SQueueBuffer, SFileInterface)

 public:
  // Smallest block; larger requests get their size rounded up to BLOCK_ALIGN.
  static constexpr unsigned MIN_BLOCK = 1024;
  static constexpr unsigned BLOCK_ALIGN = 64;
  // The queue never holds more committed and reserved bytes than this.
  static constexpr unsigned MAX_QUEUED = 0xFFFFFFFF;

  SQueueBuffer() = default;
  SQueueBuffer(const SQueueBuffer&) = delete;
  SQueueBuffer& operator=(const SQueueBuffer&) = delete;
  ~SQueueBuffer() override;

  // size writable bytes at the tail, or null for size 0 or when the queue
  // would pass MAX_QUEUED. A reservation that was not committed is dropped.
  unsigned char* AllocateWrite(unsigned size);
  // Makes min(reserved, written) of the reserved bytes readable.
  void CommitWrite(unsigned written);
  // Up to size contiguous readable bytes at the head; size becomes what the
  // pointer holds (at most the queued count). Null with size 0 when empty.
  unsigned char* LockReadBuffer(unsigned& size);
  // Releases the lock, consuming consumed bytes (all locked bytes when < 0).
  void UnlockReadBuffer(int consumed);
  // Appends what stream gives, length bytes at most (all when < 0); returns
  // the count appended.
  int ReadFromStream(SInputStream* stream, int length);
  // Deletes count blocks from index on (clamped); their bytes leave the
  // queue, and a lock or reservation inside them ends.
  void RemoveBlocks(unsigned index, unsigned count);

  unsigned GetQueuedLength() const { return m_nQueued; }
  unsigned GetBlockCount() const { return m_blocks.GetLength(); }
  // Capacity of block index (for tests of the sizing rule).
  unsigned GetBlockCapacity(unsigned index) const;

  // Copies from the head and consumes; ends an active read lock (a
  // reservation stays).
  unsigned Read(void* buffer, unsigned size) override;
  // Commits a pending reservation in full, then appends; returns the count
  // appended (all of size unless MAX_QUEUED stops it).
  unsigned Write(const void* data, unsigned size) override;
  // A new, empty queue.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;

 private:
  struct BLOCK;

  BLOCK* Head() const;
  BLOCK* Last() const;
  // Whether block holds the reservation (it is the last block then).
  bool HoldsReservation(const BLOCK* block) const;
  // Removes the head when it holds nothing and no reservation.
  void DropEmptyHead();
  // Makes the head hold at least size readable bytes in a row.
  void GatherHead(unsigned size);

  SPointerArray<BLOCK> m_blocks;
  unsigned m_nQueued = 0;
  unsigned m_nLocked = 0;
  unsigned m_nPending = 0;
};

}  // namespace SSystem
