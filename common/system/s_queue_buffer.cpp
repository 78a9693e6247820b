// SSystem::SQueueBuffer.
#include "common/system/s_queue_buffer.h"

#include <algorithm>
#include <cstring>

namespace SSystem {

// Bytes travel through an array of heap blocks: they enter the last one, by direct copy or through
// a reservation that is committed later, and leave from the first. m_nQueued equals the sum of the
// blocks' unread counts, while reserved bytes show only in m_nPending and the last block's length.
// A contiguous read merges following blocks into the head; a copying read walks the blocks and
// frees those it empties, unless a reservation pins them.
VKL_IMPLEMENT_RUNTIME_CLASS(SQueueBuffer, "SSystem::SQueueBuffer", SFileInterface)

// Bytes [0, offset) are consumed, [offset, offset + unread) readable; a
// reservation, when this is the last block, follows them up to length.
struct SQueueBuffer::BLOCK {
  unsigned char* data;
  unsigned length;
  unsigned capacity;
  unsigned offset;
  unsigned unread;

  static BLOCK* New(unsigned capacity) {
    auto* block = static_cast<BLOCK*>(AllocateMemory(sizeof(BLOCK)));
    *block = {static_cast<unsigned char*>(AllocateMemory(capacity)), 0, capacity, 0, 0};
    return block;
  }
  static void Delete(BLOCK* block) {
    vkl_stub_free(block->data);
    vkl_stub_free(block);
  }
  void Grow(unsigned needed) {
    if (needed > capacity) {
      data = static_cast<unsigned char*>(ReallocateMemory(data, needed));
      capacity = needed;
    }
  }
  unsigned char* Readable() const { return data + offset; }
};

namespace {

unsigned BlockCapacity(unsigned size) {
  if (size < SQueueBuffer::MIN_BLOCK) {
    return SQueueBuffer::MIN_BLOCK;
  }
  // Rounds in 64 bits so the addition cannot wrap: 1025 gives 1088, while 0xFFFFFFC1 would give
  // 0x100000000, which does not fit, and so keeps its own size.
  const uint64_t rounded = (uint64_t{size} + SQueueBuffer::BLOCK_ALIGN - 1) &
                           ~uint64_t{SQueueBuffer::BLOCK_ALIGN - 1};
  return rounded > UINT32_MAX ? size : static_cast<unsigned>(rounded);
}

}  // namespace

SQueueBuffer::~SQueueBuffer() { RemoveBlocks(0, m_blocks.GetLength()); }

SQueueBuffer::BLOCK* SQueueBuffer::Head() const {
  return m_blocks.GetLength() != 0 ? m_blocks[0] : nullptr;
}

SQueueBuffer::BLOCK* SQueueBuffer::Last() const {
  return m_blocks.GetLength() != 0 ? m_blocks[m_blocks.GetLength() - 1] : nullptr;
}

// One count is enough because a reservation is always in the last block: AllocateWrite clears
// m_nPending before it adds a block, and nothing else adds one.
bool SQueueBuffer::HoldsReservation(const BLOCK* block) const {
  return m_nPending != 0 && block == Last();
}

unsigned SQueueBuffer::GetBlockCapacity(unsigned index) const {
  return index < m_blocks.GetLength() ? m_blocks[index]->capacity : 0;
}

void SQueueBuffer::DropEmptyHead() {
  BLOCK* head = Head();
  if (head != nullptr && head->unread == 0 && !HoldsReservation(head)) {
    BLOCK::Delete(head);
    m_blocks.RemoveBetween(0, 1);
  }
}

unsigned char* SQueueBuffer::AllocateWrite(unsigned size) {
  // Pulling length back to the end of the readable bytes turns the dropped reservation into spare
  // room. This comes before the size checks, so AllocateWrite(0) simply cancels a reservation.
  if (BLOCK* last = Last(); last != nullptr && m_nPending != 0) {
    last->length = last->offset + last->unread;
  }
  m_nPending = 0;
  if (size == 0 || size > MAX_QUEUED - m_nQueued) {
    return nullptr;
  }
  BLOCK* last = Last();
  if (last != nullptr && m_nLocked == 0 && last->capacity - last->length >= size) {
    unsigned char* place = last->data + last->length;
    last->length += size;
    m_nPending = size;
    return place;
  }
  BLOCK* block = BLOCK::New(BlockCapacity(size));
  block->length = size;
  m_blocks.Add(block);
  m_nPending = size;
  return block->data;
}

void SQueueBuffer::CommitWrite(unsigned written) {
  BLOCK* last = Last();
  if (last == nullptr || m_nPending == 0) {
    return;
  }
  // With 1024 bytes reserved and 300 written, unread and m_nQueued grow by 300 and length falls
  // back, so the other 724 bytes can be reserved again.
  const unsigned count = std::min(m_nPending, written);
  last->unread += count;
  m_nQueued += count;
  last->length = last->offset + last->unread;
  m_nPending = 0;
}

unsigned SQueueBuffer::Write(const void* data, unsigned size) {
  CommitWrite(m_nPending);
  const auto* bytes = static_cast<const unsigned char*>(data);
  size = std::min(size, MAX_QUEUED - m_nQueued);
  unsigned done = 0;
  if (BLOCK* last = Last()) {
    // Spare room behind the last block's bytes moves nothing that is locked.
    done = std::min(size, last->capacity - last->length);
    if (done != 0) {
      std::memcpy(last->data + last->length, bytes, done);
      last->length += done;
      last->unread += done;
      m_nQueued += done;
    }
  }
  if (done < size) {
    // Not null, since size was clamped to the room under MAX_QUEUED and the rest is above zero.
    // Any last block is full by now, so a new one is made: 100 bytes with 24 spare put 76 here.
    unsigned char* place = AllocateWrite(size - done);
    std::memcpy(place, bytes + done, size - done);
    CommitWrite(size - done);
    done = size;
  }
  return done;
}

void SQueueBuffer::GatherHead(unsigned size) {
  BLOCK* head = Head();
  if (head->offset != 0) {
    std::memmove(head->data, head->Readable(), head->unread);
    head->offset = 0;
    head->length = head->unread;
  }
  head->Grow(size);
  while (head->unread < size && m_blocks.GetLength() > 1) {
    BLOCK* next = m_blocks[1];
    // A block holding a reservation must stay where it is: only the bytes
    // still needed are taken from it.
    const unsigned take = HoldsReservation(next) ? std::min(next->unread, size - head->unread)
                                                 : next->unread;
    // With 100 bytes in a 1024-byte head, 1000 in the next block and size 200, all 1000 are taken
    // and the head grows to 1100; if the next block holds a reservation, only 100 are taken.
    head->Grow(head->unread + take);
    std::memcpy(head->data + head->unread, next->Readable(), take);
    head->unread += take;
    head->length = head->unread;
    next->offset += take;
    next->unread -= take;
    if (next->unread == 0 && !HoldsReservation(next)) {
      BLOCK::Delete(next);
      m_blocks.RemoveBetween(1, 1);
    }
  }
}

unsigned char* SQueueBuffer::LockReadBuffer(unsigned& size) {
  BLOCK* head = Head();
  if (head == nullptr) {
    size = 0;
    m_nLocked = 0;
    return nullptr;
  }
  size = std::min(size, m_nQueued);
  // A head with the reservation is also the last block and so holds all m_nQueued bytes. As size
  // is clamped to that count, GatherHead never moves or reallocates such a block.
  if (head->unread < size) {
    GatherHead(size);
    head = Head();
  }
  m_nLocked = size;
  return head->Readable();
}

void SQueueBuffer::UnlockReadBuffer(int consumed) {
  BLOCK* head = Head();
  // LockReadBuffer left at least m_nLocked bytes in the head, so this clamp keeps unread from
  // wrapping below zero.
  const unsigned count =
      consumed < 0 ? m_nLocked : std::min(static_cast<unsigned>(consumed), m_nLocked);
  m_nLocked = 0;
  if (head == nullptr || count == 0) {
    return;
  }
  head->offset += count;
  head->unread -= count;
  m_nQueued -= count;
  DropEmptyHead();
}

unsigned SQueueBuffer::Read(void* buffer, unsigned size) {
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned done = 0;
  while (done < size && m_nQueued != 0) {
    BLOCK* head = Head();
    const unsigned take = std::min(size - done, head->unread);
    std::memcpy(out + done, head->Readable(), take);
    head->offset += take;
    head->unread -= take;
    m_nQueued -= take;
    done += take;
    if (head->unread != 0) {
      break;
    }
    // The reservation's block is the last, so nothing readable follows it, and freeing it would
    // invalidate the producer's pointer.
    if (HoldsReservation(head)) {
      break;
    }
    DropEmptyHead();
  }
  m_nLocked = 0;
  return done;
}

int SQueueBuffer::ReadFromStream(SInputStream* stream, int length) {
  // The count is returned as an int: it stops there at the latest.
  const unsigned limit = length < 0 ? 0x7FFFFFFF : static_cast<unsigned>(length);
  unsigned total = 0;
  while (total < limit) {
    const unsigned want = std::min(MIN_BLOCK, limit - total);
    unsigned char* place = AllocateWrite(want);
    if (place == nullptr) {
      break;
    }
    // A short read lets the loop go on; a zero ends it, after CommitWrite(0) has given back the
    // reserved room. With length 2500 and full reads, the requests are 1024, 1024 and 452 bytes.
    const unsigned got = stream->Read(place, want);
    CommitWrite(got);
    total += got;
    if (got == 0) {
      break;
    }
  }
  return static_cast<int>(total);
}

void SQueueBuffer::RemoveBlocks(unsigned index, unsigned count) {
  const unsigned length = m_blocks.GetLength();
  if (index >= length) {
    return;
  }
  count = std::min(count, length - index);
  for (unsigned i = index; i < index + count; ++i) {
    BLOCK* block = m_blocks[i];
    m_nQueued -= block->unread;
    if (i == 0) {
      m_nLocked = 0;
    }
    // m_blocks is cut only after the loop, so Last() still names the true last block here.
    if (HoldsReservation(block)) {
      m_nPending = 0;
    }
    BLOCK::Delete(block);
  }
  m_blocks.RemoveBetween(index, count);
}

SFileInterface* SQueueBuffer::Duplicate() { return new SQueueBuffer; }

bool SQueueBuffer::IsSeekable() { return false; }

uint64_t SQueueBuffer::GetLength() { return m_nQueued; }

uint64_t SQueueBuffer::Seek(int64_t, int) { return 0; }

uint64_t SQueueBuffer::GetPosition() { return 0; }

int SQueueBuffer::SetEndOfFile() { return 1; }

}  // namespace SSystem
