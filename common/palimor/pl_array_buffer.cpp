// Palimor::PLArrayBuffer and Palimor::PLExternalMemory.
#include "common/palimor/pl_array_buffer.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"

namespace Palimor {

// Keeps an ArrayBuffer's bytes either in storage of its own or in reference-counted external
// memory that several buffers can view. The operations that replace the bytes (SetOwnedBytes,
// SetExternal, Detach, Resize) run between BeginChange and EndChange. These share m_nPins with
// Pin: above 0 it counts the holders of the bytes, 0 is idle, and -1 marks a change under way. So
// a change is refused while a pin is held, and Pin waits while a change runs.
VKL_IMPLEMENT_RUNTIME_CLASS(PLArrayBuffer, "Palimor::PLArrayBuffer", PLObject)

std::atomic<int32_t> PLArrayBuffer::g_nMappings{0};

// Null data forces the size to 0, whatever size was passed.
PLExternalMemory::PLExternalMemory(void* data, uint32_t size)
    : m_pData(static_cast<uint8_t*>(data)), m_nSize(data != nullptr ? size : 0) {}

void PLExternalMemory::Release() {
  // fetch_sub answers the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes the other holders' earlier writes visible before the delete.
  if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

// Any mapped buffer may view this memory: while there is one, the memory
// goes under the machine-wide stop (see PLArrayBuffer::BeginChange).
void PLExternalMemory::Detach() {
  const bool stop = PLArrayBuffer::AnyMapped();
  if (stop) {
    QYSZorvik2Processor::AssertLock();
  }
  // The length goes first: a reader that still sees the data sees no bytes.
  m_nSize.store(0, std::memory_order_release);
  m_pData.store(nullptr, std::memory_order_release);
  if (stop) {
    QYSZorvik2Processor::AssertUnlock();
  }
}

PLArrayBuffer::~PLArrayBuffer() {
  if (m_pExternal != nullptr) {
    m_pExternal->Release();
  }
}

PLArrayBuffer::ResizeResult PLArrayBuffer::SetOwnedBytes(const void* bytes, uint32_t size) {
  // Copied before anything changes, so that a failure leaves the old bytes.
  SSystem::SArray<uint8_t> storage;
  // With size 0 nothing is allocated and bytes is not read, so it may be null.
  if (size != 0) {
    storage.Reserve(size);
    if (storage.GetData() == nullptr) {
      return resizeNoMemory;
    }
    storage.SetLength(size);
    std::memcpy(storage.GetData(), bytes, size);
  }
  if (!BeginChange()) {
    return resizePinned;
  }
  DropStorage();
  m_storage.Swap(storage);
  m_nSize = size;
  EndChange();
  return resizeDone;
}

PLArrayBuffer::ResizeResult PLArrayBuffer::SetExternal(PLExternalMemory* memory) {
  if (!BeginChange()) {
    return resizePinned;
  }
  DropStorage();
  if (memory != nullptr) {
    memory->AddRef();
  }
  // The buffer holds one reference of its own, which DropExternal or the destructor gives back;
  // the caller keeps its own.
  m_pExternal = memory;
  EndChange();
  return resizeDone;
}

PLArrayBuffer::ResizeResult PLArrayBuffer::Detach() {
  if (!BeginChange()) {
    return resizePinned;
  }
  DropStorage();
  EndChange();
  return resizeDone;
}

// Compiled code may hold a description of a mapped buffer's bytes (the
// script machine's block caches): such a change runs under the machine-wide
// stop, whose end makes every context describe its blocks anew.
bool PLArrayBuffer::BeginChange() {
  const bool stop = IsMapped();
  if (stop) {
    QYSZorvik2Processor::AssertLock();
  }
  int32_t idle = 0;
  // Only an idle buffer (0) can be claimed: with 2 pins the exchange fails, the stop is undone and
  // the caller answers resizePinned.
  if (!m_nPins.compare_exchange_strong(idle, -1, std::memory_order_acquire, std::memory_order_relaxed)) {
    if (stop) {
      QYSZorvik2Processor::AssertUnlock();
    }
    return false;
  }
  // Written only once the claim is won. EndChange goes by this record, not by a second IsMapped(),
  // so each stop is ended once even if the mapping count moved meanwhile.
  m_bStopped = stop;
  return true;
}

void PLArrayBuffer::EndChange() {
  // Read and cleared before m_nPins returns to 0, since from then on another thread may claim the
  // buffer and set it.
  const bool stopped = m_bStopped;
  m_bStopped = false;
  m_nPins.store(0, std::memory_order_release);
  if (stopped) {
    QYSZorvik2Processor::AssertUnlock();
  }
}

void PLArrayBuffer::Map() {
  m_nMappings.fetch_add(1, std::memory_order_acq_rel);
  // The count over all buffers serves PLExternalMemory, which does not know which buffers view it.
  g_nMappings.fetch_add(1, std::memory_order_acq_rel);
}

void PLArrayBuffer::Unmap() {
  m_nMappings.fetch_sub(1, std::memory_order_acq_rel);
  g_nMappings.fetch_sub(1, std::memory_order_acq_rel);
}

void PLArrayBuffer::DropStorage() {
  m_storage.RemoveAll();
  m_nSize = 0;
  DropExternal();
}

void PLArrayBuffer::DropExternal() {
  if (m_pExternal != nullptr) {
    m_pExternal->Release();
    m_pExternal = nullptr;
  }
}

// Must not be called by the thread that is between BeginChange and EndChange: it would wait for
// itself forever.
void PLArrayBuffer::Pin() {
  int32_t pins = m_nPins.load(std::memory_order_relaxed);
  for (;;) {
    if (pins < 0) {
      std::this_thread::yield();
      pins = m_nPins.load(std::memory_order_relaxed);
      continue;
    }
    // A failed exchange reloads pins, so the next round tests again for a change.
    if (m_nPins.compare_exchange_weak(pins, pins + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
  }
}

PLArrayBuffer::ResizeResult PLArrayBuffer::Resize(uint32_t size) {
  if (size > SSystem::kMaxPalimorBufferBytes) {
    return resizeTooLarge;
  }
  if (!BeginChange()) {
    return resizePinned;
  }
  ResizeResult result = resizeDone;
  // Shrinking lowers only m_nSize: from 100 to 40 the storage stays 100 long, and growing to 80
  // later allocates nothing.
  if (size > m_storage.GetLength()) {
    // Grown into new storage first, so that a failure leaves the old one.
    SSystem::SArray<uint8_t> grown;
    grown.Reserve(size);
    if (grown.GetData() == nullptr) {
      result = resizeNoMemory;
    } else {
      grown.SetLength(size);
      if (m_storage.GetLength() != 0) {
        std::memcpy(grown.GetData(), m_storage.GetData(), m_storage.GetLength());
      }
      m_storage.Swap(grown);
    }
  }
  if (result == resizeDone) {
    DropExternal();
    m_nSize = size;
  }
  EndChange();
  return result;
}

const char16_t* PLArrayBuffer::GetTypeName() { return u"ArrayBuffer"; }

bool PLArrayBuffer::ToString(SSystem::SString& text) {
  // The longest text is 42 characters (16 address digits, 10 size digits, 16 fixed), so 64
  // suffices.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "buffer:{#%08llX,%ubytes}",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(GetData())), GetSize());
  text = SSystem::SString(buffer);
  return true;
}

PLObject* PLArrayBuffer::Clone(PLContext*) {
  auto* copy = new PLArrayBuffer(m_pClass);
  if (m_pExternal != nullptr) {
    // The copy views the same external memory, whereas owned bytes are duplicated.
    copy->SetExternal(m_pExternal);
    return copy;
  }
  if (copy->SetOwnedBytes(m_storage.GetData(), m_storage.GetLength()) != resizeDone) {
    PLObject::Release(copy);
    return nullptr;
  }
  return copy;
}

void PLArrayBuffer::Reset(PLContext* context) {
  // A pinned buffer keeps its bytes for its holder; they go with the buffer.
  Detach();
  PLObject::Reset(context);
}

PLArrayBuffer* AsArrayBuffer(PLObject* object) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  // The type code typeOther alone does not prove the class, so the cast checks it.
  return target != nullptr && target->GetTypeCode() == typeOther ? vkl_cast<PLArrayBuffer>(target) : nullptr;
}

PLArrayBuffer* NewArrayBuffer(PLContext* context, const void* bytes, uint32_t size) {
  auto* buffer = new PLArrayBuffer(context->GetBuiltins().pArrayBuffer);
  if (buffer->SetOwnedBytes(bytes, size) != PLArrayBuffer::resizeDone) {
    PLObject::Release(buffer);
    return nullptr;
  }
  return buffer;
}

PLArrayBuffer* NewExternalArrayBuffer(PLContext* context, PLExternalMemory* memory) {
  auto* buffer = new PLArrayBuffer(context->GetBuiltins().pArrayBuffer);
  buffer->SetExternal(memory);
  return buffer;
}

}  // namespace Palimor
