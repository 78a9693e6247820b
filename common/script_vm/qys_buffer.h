// QYSZorvik2::Buffer and QYSZorvik2::DualBuffer: raw memory that scripts
// address with VM addresses, and its saved record.
//
// Invariant: capacity is a multiple of 16 and data holds capacity bytes (null
// while capacity is 0 or after a failed allocation); length <= capacity
// whenever data is not null. Lengths above SSystem::kMaxScriptBufferBytes are
// refused before anything is allocated, so no size computation can wrap.
// Memory passes through AllocateMemory, ReallocateMemory and FreeMemory (the
// memory hooks), so a derived class can place it elsewhere.
//
// Saved record: u32 length, u32 base, then length bytes; a dual buffer adds
// u32 flags (bit 0 shadow0, bit 1 shadow1) and length bytes of each shadow
// present.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/vkl_object.h"

namespace SSystem {
class SFileInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API Buffer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(Buffer, VKLObject)

 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Releases data through the free hook.
  ~Buffer() override;

  // All return 0 on success and 1 on failure.
  // Free(), then length and base are stored and capacity (length rounded up
  // to 16) bytes allocated, not cleared. On failure data is null with the
  // length recorded.
  virtual int Allocate(uint32_t length, uint32_t base);
  // Stores length and base; grows the memory (contents kept) when the
  // length passes the capacity. A failed growth releases data (null, the
  // length recorded).
  virtual int Resize(uint32_t length, uint32_t base);
  // Nothing when bytes < length; otherwise the capacity becomes bytes
  // rounded up to 16, shrinking or growing (contents kept). On failure the
  // buffer stays as it was.
  virtual int SetCapacity(uint32_t bytes);
  // Releases data; length and capacity 0, base kept.
  virtual void Free();
  virtual int Write(SSystem::SFileInterface* file);
  // A stored length of 0 reads nothing more and leaves the buffer as it is.
  // Otherwise the length is checked against the cap and what the file still
  // holds, then Allocate (the virtual one) and the bytes.
  virtual int Read(SSystem::SFileInterface* file);
  virtual void* AllocateMemory(size_t bytes);
  // A null block allocates.
  virtual void* ReallocateMemory(void* block, size_t bytes);
  virtual void FreeMemory(void* block);

  // The capacity for length bytes: rounded up to 16.
  static constexpr uint32_t CapacityFor(uint32_t length) {
    return static_cast<uint32_t>((uint64_t{length} + 15) & ~uint64_t{15});
  }

  uint8_t* data = nullptr;
  uint32_t length = 0;
  // Low half of the VM address of data[0] (0 but for a thread's stack).
  uint32_t base = 0;
  uint32_t capacity = 0;

 protected:
  // Releases data after a failed growth; the length stays recorded.
  void DropData();
  // Read, handing out the stored length (0 when the record has none).
  int ReadRecord(SSystem::SFileInterface* file, uint32_t& storedLength);
};

class ZORVIK_API DualBuffer : public Buffer {
  VKL_DECLARE_RUNTIME_CLASS(DualBuffer, Buffer)

 public:
  DualBuffer() = default;
  ~DualBuffer() override;

  // The shadows follow data's capacity: a shadow that cannot follow is
  // released, and the call fails.
  int Resize(uint32_t length, uint32_t base) override;
  int SetCapacity(uint32_t bytes) override;
  void Free() override;
  int Write(SSystem::SFileInterface* file) override;
  // A shadow flagged in the record is made (both are) and read.
  int Read(SSystem::SFileInterface* file) override;
  // When data exists and shadow0 does not, makes shadow0 and then, when
  // missing, shadow1, each of capacity bytes, cleared. 1 when one cannot be
  // made; 0 otherwise (also when nothing had to be done).
  virtual int AllocateShadows();

  uint8_t* shadow0 = nullptr;
  uint8_t* shadow1 = nullptr;

 private:
  int FollowCapacity();
  void FreeShadows();
};

}  // namespace QYSZorvik2
