// QYSZorvik2::Buffer and QYSZorvik2::DualBuffer.
#include "common/script_vm/qys_buffer.h"

#include <cstring>
#include <initializer_list>

#include "common/script_vm/qys_record_stream.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

// Manages a raw memory block and, in the derived class, two optional shadow blocks of the same
// capacity, and saves and loads them. The derived class lets the base operation run, compares the
// capacity before and after, and has FollowCapacity adjust the shadows when it changed. Loading
// goes through ReadRecord, whose virtual Allocate first calls the virtual Free, so old shadows are
// gone before new ones are made. Length can be recorded while data is null, so data must be tested
// before use.
VKL_IMPLEMENT_RUNTIME_CLASS(Buffer, "QYSZorvik2::Buffer", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(DualBuffer, "QYSZorvik2::DualBuffer", Buffer)

static_assert(Buffer::CapacityFor(SSystem::kMaxScriptBufferBytes) ==
                  SSystem::kMaxScriptBufferBytes,
              "the largest buffer needs no rounding, so no capacity wraps");

// Virtual calls made here would reach Buffer's own hooks, so a derived class that places memory
// elsewhere must release data and set it to null in its own destructor.
Buffer::~Buffer() { vkl_stub_free(data); }

void* Buffer::AllocateMemory(size_t bytes) { return vkl_stub_malloc(bytes); }

void* Buffer::ReallocateMemory(void* block, size_t bytes) {
  return block ? vkl_stub_relloc(block, bytes) : vkl_stub_malloc(bytes);
}

void Buffer::FreeMemory(void* block) { vkl_stub_free(block); }

void Buffer::DropData() {
  // data may be null here, so an override of the free hook has to accept null.
  FreeMemory(data);
  data = nullptr;
  capacity = 0;
}

int Buffer::Allocate(uint32_t newLength, uint32_t newBase) {
  // Must come before the two assignments, since Free resets length to 0.
  Free();
  length = newLength;
  base = newBase;
  if (newLength > SSystem::kMaxScriptBufferBytes) {
    return 1;
  }
  const uint32_t bytes = CapacityFor(newLength);
  if (bytes == 0) {
    return 0;
  }
  data = static_cast<uint8_t*>(AllocateMemory(bytes));
  if (!data) {
    return 1;
  }
  capacity = bytes;
  return 0;
}

int Buffer::Resize(uint32_t newLength, uint32_t newBase) {
  length = newLength;
  base = newBase;
  // Shrinking keeps the memory: with capacity 32, lengths up to 32 return here, while 33 grows the
  // block to 48.
  if (data && newLength <= capacity) {
    return 0;
  }
  if (newLength == 0) {
    return 0;
  }
  if (newLength > SSystem::kMaxScriptBufferBytes) {
    DropData();
    return 1;
  }
  const uint32_t bytes = CapacityFor(newLength);
  // The result is held apart from data, so that after a failure the old block can still be reached
  // and released by DropData.
  auto* grown = static_cast<uint8_t*>(ReallocateMemory(data, bytes));
  if (!grown) {
    DropData();
    return 1;
  }
  data = grown;
  capacity = bytes;
  return 0;
}

int Buffer::SetCapacity(uint32_t bytes) {
  if (bytes < length) {
    return 0;
  }
  if (bytes > SSystem::kMaxScriptBufferBytes) {
    return 1;
  }
  const uint32_t wanted = CapacityFor(bytes);
  // With capacity 32, requests from 17 to 32 bytes all end here without touching the memory.
  if (wanted == capacity) {
    return 0;
  }
  // Reached only with length 0, as a smaller request than length has already returned; the hook is
  // thus never asked for zero bytes.
  if (wanted == 0) {
    DropData();
    return 0;
  }
  auto* moved = static_cast<uint8_t*>(ReallocateMemory(data, wanted));
  if (!moved) {
    return 1;
  }
  data = moved;
  capacity = wanted;
  return 0;
}

void Buffer::Free() {
  DropData();
  length = 0;
}

int Buffer::Write(SSystem::SFileInterface* file) {
  if (!WriteRecordWord(file, length) || !WriteRecordWord(file, base)) {
    return 1;
  }
  if (length == 0) {
    return 0;
  }
  // A failed allocation leaves a length with no data behind it. The two words are already in the
  // file by then, so on failure the caller is left with an incomplete record.
  if (!data || length > capacity) {
    return 1;
  }
  return WriteRecordBytes(file, data, length) ? 0 : 1;
}

int Buffer::Read(SSystem::SFileInterface* file) {
  uint32_t storedLength;
  return ReadRecord(file, storedLength);
}

int Buffer::ReadRecord(SSystem::SFileInterface* file, uint32_t& storedLength) {
  uint32_t storedBase;
  storedLength = 0;
  if (!ReadRecordWord(file, storedLength) || !ReadRecordWord(file, storedBase)) {
    return 1;
  }
  if (storedLength == 0) {
    return 0;
  }
  // Checked before Allocate, so a damaged length neither reserves memory nor discards the current
  // contents.
  if (storedLength > SSystem::kMaxScriptBufferBytes || !RecordCanHold(file, storedLength)) {
    return 1;
  }
  // Allocate may be overridden, so the memory itself is checked as well as the result before bytes
  // are read into it.
  if (Allocate(storedLength, storedBase) != 0 || !data || capacity < storedLength) {
    return 1;
  }
  return ReadRecordBytes(file, data, storedLength) ? 0 : 1;
}

namespace {

constexpr uint32_t kDualShadow0 = 1;
constexpr uint32_t kDualShadow1 = 2;

}  // namespace

DualBuffer::~DualBuffer() { FreeShadows(); }

void DualBuffer::FreeShadows() {
  FreeMemory(shadow0);
  FreeMemory(shadow1);
  shadow0 = shadow1 = nullptr;
}

int DualBuffer::FollowCapacity() {
  int result = 0;
  for (uint8_t** shadow : {&shadow0, &shadow1}) {
    if (!*shadow) {
      continue;
    }
    // Capacity 0 means data is gone: the shadow is released without counting as a failure here,
    // and the callers add the base operation's own result.
    void* moved = capacity ? ReallocateMemory(*shadow, capacity) : nullptr;
    if (!moved) {
      FreeMemory(*shadow);
      result = capacity ? 1 : 0;
    }
    *shadow = static_cast<uint8_t*>(moved);
  }
  return result;
}

int DualBuffer::Resize(uint32_t newLength, uint32_t newBase) {
  const uint32_t before = capacity;
  const int result = Buffer::Resize(newLength, newBase);
  // A failed growth also changes the capacity, to 0, so it goes on to release the shadows.
  if (capacity == before) {
    return result;
  }
  return FollowCapacity() | result;
}

int DualBuffer::SetCapacity(uint32_t bytes) {
  const uint32_t before = capacity;
  const int result = Buffer::SetCapacity(bytes);
  if (capacity == before) {
    return result;
  }
  return FollowCapacity() | result;
}

void DualBuffer::Free() {
  FreeShadows();
  Buffer::Free();
}

int DualBuffer::AllocateShadows() {
  if (!data || shadow0) {
    return 0;
  }
  for (uint8_t** shadow : {&shadow0, &shadow1}) {
    if (*shadow) {
      continue;
    }
    *shadow = static_cast<uint8_t*>(AllocateMemory(capacity));
    if (!*shadow) {
      return 1;
    }
    std::memset(*shadow, 0, capacity);
  }
  return 0;
}

int DualBuffer::Write(SSystem::SFileInterface* file) {
  if (Buffer::Write(file) != 0) {
    return 1;
  }
  const uint32_t flags = (shadow0 ? kDualShadow0 : 0) | (shadow1 ? kDualShadow1 : 0);
  if (!WriteRecordWord(file, flags)) {
    return 1;
  }
  for (const uint8_t* shadow : {shadow0, shadow1}) {
    // Saves length bytes, not capacity: a 20-byte buffer with capacity 32 writes 20 bytes per
    // shadow.
    if (shadow && length != 0 && !WriteRecordBytes(file, shadow, length)) {
      return 1;
    }
  }
  return 0;
}

int DualBuffer::Read(SSystem::SFileInterface* file) {
  uint32_t flags;
  uint32_t storedLength;
  // The steps below use storedLength because an empty record leaves the buffer's earlier length in
  // place.
  if (ReadRecord(file, storedLength) != 0 || !ReadRecordWord(file, flags)) {
    return 1;
  }
  // A shadow1 written without shadow0 (left by a failed allocation) is read
  // too, or its bytes would be taken for the next record.
  const bool hasShadow0 = (flags & kDualShadow0) != 0;
  const bool hasShadow1 = (flags & kDualShadow1) != 0;
  if (!hasShadow0 && !hasShadow1) {
    return 0;
  }
  // Summed in 64 bits so that doubling cannot wrap; 20 stored bytes with both flags need 40 more
  // in the file.
  const uint64_t shadowBytes =
      uint64_t{storedLength} * ((hasShadow0 ? 1 : 0) + (hasShadow1 ? 1 : 0));
  if (!RecordCanHold(file, shadowBytes) || AllocateShadows() != 0) {
    return 1;
  }
  if (storedLength == 0) {
    return 0;
  }
  // Both shadows are required even when one is flagged, since AllocateShadows makes the pair; the
  // unflagged one stays cleared.
  if (!shadow0 || !shadow1 || capacity < storedLength) {
    return 1;
  }
  if (hasShadow0 && !ReadRecordBytes(file, shadow0, storedLength)) {
    return 1;
  }
  return hasShadow1 && !ReadRecordBytes(file, shadow1, storedLength) ? 1 : 0;
}

}  // namespace QYSZorvik2
