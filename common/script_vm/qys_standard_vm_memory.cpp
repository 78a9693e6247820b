// QYSZorvik2::StandardVM: memory for scripts. Small blocks come from heap
// buffers (arenas) listed per kind; larger ones are buffer objects of their
// own. Memory that moves is copied into new memory and the old memory is
// retired, so a native of another thread never writes into freed memory.
#include <algorithm>
#include <cstring>

#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

namespace {

constexpr uint32_t kArenaRoundMask = ~uint32_t{255};
// An arena smaller than the request plus this is too small for it.
constexpr uint32_t kArenaMargin = 256;
// A request that needs an arena of its own gets its size plus this, in
// whole 256-byte units.
constexpr uint32_t kArenaOwnSpare = 512;

uint64_t MemoryAddress(uint32_t handle, uint32_t offset) { return uint64_t{handle} << 32 | offset; }

void ReleaseBufferMemory(void* block) { vkl_stub_free(block); }

}  // namespace

uint32_t StandardVM::GetSmallBlockLimit() { return DEFAULT_SMALL_BLOCK_LIMIT; }

HeapBufferObject* StandardVM::HeapBufferAt(uint32_t handle) {
  return handle != 0 ? vkl_cast<HeapBufferObject>(GetObject(handle)) : nullptr;
}

uint64_t StandardVM::Allocate(uint32_t size, uint32_t kind) {
  if (kind == KIND_DEFAULT) {
    kind = default_kind;
  }
  return size <= GetSmallBlockLimit() ? AllocateSmall(size, kind) : AllocateBuffer(size, kind);
}

uint64_t StandardVM::AllocateBuffer(uint32_t size, uint32_t kind) {
  auto* buffer = new BufferObject;
  if (buffer->Allocate(size, 0) != 0 || (size != 0 && buffer->data == nullptr)) {
    delete buffer;
    return 0;
  }
  const uint64_t address = RegisterObject(buffer, kind);
  if (address == 0) {
    delete buffer;
  }
  return address;
}

uint64_t StandardVM::AllocateSmall(uint32_t size, uint32_t kind) {
  const bool shared = kind == KIND_SHARED;
  SSystem::SArray<uint32_t>& list = shared ? shared_heap_buffers : private_heap_buffers;
  uint32_t& current = shared ? current_shared : current_private;
  uint32_t offset = 0;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    if (HeapBufferObject* buffer = HeapBufferAt(current)) {
      if (buffer->AllocateBlock(offset, size)) {
        return MemoryAddress(current, offset);
      }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.GetLength(); ++i) {
      const uint32_t handle = list[i];
      HeapBufferObject* buffer = HeapBufferAt(handle);
      if (buffer == nullptr) {
        continue;  // gone, or its slot now holds something else
      }
      list[kept++] = handle;
      if (handle != current && buffer->AllocateBlock(offset, size)) {
        // The rest of the list stays as it is.
        for (uint32_t j = i + 1; j < list.GetLength(); ++j) {
          list[kept++] = list[j];
        }
        list.SetLength(kept);
        current = handle;
        return MemoryAddress(handle, offset);
      }
    }
    list.SetLength(kept);
  }
  const uint32_t blockSize = GetHeapBlockSize();
  const uint32_t arena = uint64_t{blockSize} < uint64_t{size} + kArenaMargin
                             ? static_cast<uint32_t>((uint64_t{size} + kArenaOwnSpare) & kArenaRoundMask)
                             : blockSize;
  auto* buffer = new HeapBufferObject;
  if (buffer->Allocate(arena, 0) != 0 || buffer->data == nullptr) {
    delete buffer;
    return 0;
  }
  const uint64_t address = RegisterObject(buffer, kind);
  if (address == 0) {
    delete buffer;
    return 0;
  }
  const uint32_t handle = static_cast<uint32_t>(address >> 32);
  SSystem::SCriticalSection::Scope guard(machine_lock);
  list.Add(handle);
  if (HeapBufferAt(handle) != buffer || !buffer->AllocateBlock(offset, size)) {
    return 0;
  }
  current = handle;
  return MemoryAddress(handle, offset);
}

uint64_t StandardVM::Reallocate(uint64_t address, uint32_t size) {
  if (address == 0) {
    return Allocate(size, KIND_DEFAULT);
  }
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  uint32_t offset = static_cast<uint32_t>(address);
  uint32_t oldSize = 0;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    Object* object = GetObject(high);
    if (HeapBufferObject* heapBuffer = vkl_cast<HeapBufferObject>(object)) {
      if (size <= GetSmallBlockLimit() && heapBuffer->ReallocateBlock(offset, size)) {
        return MemoryAddress(high, offset);
      }
      oldSize = heapBuffer->GetBlockSize(offset);
      if (oldSize == 0) {
        return 0;  // no block there
      }
    } else if (HeapOfHandle(high) != nullptr && vkl_cast<BufferObject>(object) != nullptr &&
               vkl_cast<ThreadObject>(object) == nullptr) {
      // Only what scripts allocated: a module's segments and a thread's
      // stack keep their sizes.
      return ResizeBufferObject(address, size);
    } else {
      return 0;
    }
  }
  return MoveToBuffer(address, size, oldSize, high >> 24 == heap8.id ? KIND_SHARED : KIND_PRIVATE);
}

uint64_t StandardVM::MoveToBuffer(uint64_t address, uint32_t size, uint32_t oldSize, uint32_t kind) {
  auto* buffer = new BufferObject;
  if (buffer->Allocate(size, 0) != 0 || (size != 0 && buffer->data == nullptr)) {
    delete buffer;
    return 0;
  }
  const uint64_t moved = RegisterObject(buffer, kind);
  if (moved == 0) {
    delete buffer;
    return 0;
  }
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  const uint32_t offset = static_cast<uint32_t>(address);
  SSystem::SCriticalSection::Scope guard(machine_lock);
  HeapBufferObject* heapBuffer = HeapBufferAt(high);
  BufferObject* target = vkl_cast<BufferObject>(GetObject(static_cast<uint32_t>(moved >> 32)));
  if (heapBuffer != nullptr && target == buffer) {
    const uint32_t copied = std::min({oldSize, size, heapBuffer->GetBlockSize(offset)});
    const void* source = TranslateAddress(address, copied);
    if (source != nullptr && copied != 0) {
      std::memcpy(buffer->data, source, copied);
    }
    // The arena stays, even when it is empty now.
    heapBuffer->FreeBlock(offset);
  }
  return moved;
}

// The buffer keeps its address. Its length changes under the machine-wide
// stop (interpreters hold its size in their caches); growing copies into
// new memory and retires the old.
uint64_t StandardVM::ResizeBufferObject(uint64_t address, uint32_t size) {
  if (size > SSystem::kMaxScriptBufferBytes) {
    return 0;
  }
  const uint32_t handle = static_cast<uint32_t>(address >> 32);
  const uint32_t capacity = Buffer::CapacityFor(size);
  bool needsMemory;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    auto* buffer = vkl_cast<BufferObject>(GetObject(handle));
    if (buffer == nullptr) {
      return 0;
    }
    needsMemory = buffer->data == nullptr || size > buffer->capacity;
  }
  uint8_t* grown = nullptr;
  if (needsMemory) {
    grown = static_cast<uint8_t*>(vkl_stub_malloc(capacity != 0 ? capacity : 16));
    if (grown == nullptr) {
      return 0;
    }
  }
  uint8_t* old = nullptr;
  bool resized = false;
  {
    TableChange change(*this);
    auto* buffer = vkl_cast<BufferObject>(GetObject(handle));
    if (buffer != nullptr && buffer->data != nullptr && size <= buffer->capacity) {
      resized = true;
    } else if (buffer != nullptr && grown != nullptr) {
      if (buffer->data != nullptr) {
        std::memcpy(grown, buffer->data, std::min(buffer->length, size));
      }
      old = buffer->data;
      buffer->data = grown;
      buffer->capacity = capacity != 0 ? capacity : 16;
      grown = nullptr;
      resized = true;
    }
    if (resized) {
      buffer->length = size;
      buffer->base = 0;
    }
  }
  vkl_stub_free(grown);
  QYSZorvik2Processor::RetireMemory(old, ReleaseBufferMemory);
  return resized ? address : 0;
}

void StandardVM::Free(uint64_t address, QYSZorvik2Processor::Context* context) {
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  bool deleteArena = false;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    Object* object = GetObject(high);
    if (object == nullptr) {
      return;
    }
    HeapBufferObject* heapBuffer = vkl_cast<HeapBufferObject>(object);
    if (heapBuffer == nullptr) {
      deleteArena = true;  // any other object goes whole
    } else {
      heapBuffer->FreeBlock(static_cast<uint32_t>(address));
      uint32_t& current = high >> 24 == heap8.id ? current_shared : current_private;
      HeapBufferObject* currentBuffer = HeapBufferAt(current);
      deleteArena = heapBuffer->IsEmpty() && (currentBuffer == nullptr || currentBuffer->IsEmpty());
      if (deleteArena && current == high) {
        current = 0;
      }
    }
  }
  if (deleteArena) {
    DeleteObject(uint64_t{high} << 32, context);
  }
}

}  // namespace QYSZorvik2
