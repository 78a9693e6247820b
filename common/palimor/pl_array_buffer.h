// Palimor::PLArrayBuffer: the byte buffer that typed and structure pointers
// view: its own storage, or memory it does not own (engine memory handed to
// scripts through a Palimor::PLExternalMemory record).
//
// Memory it does not own belongs to an engine object: the owner makes one
// PLExternalMemory over it, hands out buffers made on that record, and
// detaches the record before it releases or moves the memory. Every buffer
// made on the record, and every clone of one, then has no data and length 0,
// so every view of them reads as empty.
//
// A native call that reads or writes a buffer's bytes while it blocks
// (streams, transfers) pins the buffer for that time; resizing, replacing or
// detaching the storage of a pinned buffer is refused and leaves it
// unchanged. A mapping of its bytes into the script machine does not pin
// it: while one lives, the storage changes (and external memory detaches)
// under the machine-wide stop, after which compiled code describes the
// bytes anew, so it never writes through an address the change let go.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/system/s_array.h"

namespace Palimor {

class ZORVIK_API PLExternalMemory {
 public:
  // Starts with one reference, the owner's.
  PLExternalMemory(void* data, uint32_t size);
  PLExternalMemory(const PLExternalMemory&) = delete;
  PLExternalMemory& operator=(const PLExternalMemory&) = delete;

  void AddRef() { m_nRefs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  uint8_t* GetData() const { return m_pData.load(std::memory_order_acquire); }
  uint32_t GetSize() const { return m_nSize.load(std::memory_order_acquire); }
  // The owner lets go of the memory: no buffer reaches it any more.
  void Detach();

 private:
  ~PLExternalMemory() = default;

  std::atomic<uint8_t*> m_pData;
  std::atomic<uint32_t> m_nSize;
  std::atomic<int32_t> m_nRefs{1};
};

class ZORVIK_API PLArrayBuffer : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLArrayBuffer, PLObject)

 public:
  // Results of the calls that change the storage.
  enum ResizeResult { resizeDone = 0, resizePinned = 1, resizeTooLarge = 2, resizeNoMemory = 3 };

  // Empty storage, no data.
  explicit PLArrayBuffer(PLClass* owner) : PLObject(owner, typeOther) {}
  ~PLArrayBuffer() override;

  uint8_t* GetData() const {
    return m_pExternal != nullptr ? m_pExternal->GetData() : const_cast<uint8_t*>(m_storage.GetData());
  }
  uint32_t GetSize() const {
    if (m_pExternal != nullptr) {
      return m_pExternal->GetData() != nullptr ? m_pExternal->GetSize() : 0;
    }
    return m_nSize;
  }
  bool IsExternal() const { return m_pExternal != nullptr; }
  // GetData and GetSize for a caller that has seen the buffer is not
  // external, inline wherever they are read (a kernel's call tests its
  // views each time).
  [[gnu::always_inline]] uint8_t* GetOwnData() const { return const_cast<uint8_t*>(m_storage.GetData()); }
  [[gnu::always_inline]] uint32_t GetOwnSize() const { return m_nSize; }

  // The storage calls below change nothing and answer resizePinned while
  // the buffer is pinned: its holder keeps the bytes where they are.
  //
  // A copy of size bytes in the buffer's own storage; resizeNoMemory
  // (nothing changed) when the storage cannot be had.
  ResizeResult SetOwnedBytes(const void* bytes, uint32_t size);
  // Views the record's memory (one reference taken); its own storage is
  // freed.
  ResizeResult SetExternal(PLExternalMemory* memory);
  // No data any more.
  ResizeResult Detach();
  // The buffer's own storage for size bytes (grown with zero bytes when
  // shorter, never shrunk), the length size. Refused without a change when
  // the buffer is pinned, when size passes kMaxPalimorBufferBytes or when the
  // memory cannot be had.
  ResizeResult Resize(uint32_t size);

  // Pins are counted; Pin waits out a resize running on another thread.
  void Pin();
  void Unpin() { m_nPins.fetch_sub(1, std::memory_order_release); }
  bool IsPinned() const { return m_nPins.load(std::memory_order_acquire) > 0; }
  // Mappings of the bytes into the script machine (Palimor::PLPointerMapper),
  // counted here and over all buffers.
  void Map();
  void Unmap();
  bool IsMapped() const { return m_nMappings.load(std::memory_order_acquire) > 0; }
  static bool AnyMapped() { return g_nMappings.load(std::memory_order_acquire) > 0; }
  // Pins a buffer (may be null) for a scope.
  class PinScope {
   public:
    explicit PinScope(PLArrayBuffer* buffer) : m_pBuffer(buffer) {
      if (m_pBuffer != nullptr) {
        m_pBuffer->Pin();
      }
    }
    ~PinScope() {
      if (m_pBuffer != nullptr) {
        m_pBuffer->Unpin();
      }
    }
    PinScope(const PinScope&) = delete;
    PinScope& operator=(const PinScope&) = delete;

   private:
    PLArrayBuffer* m_pBuffer;
  };

  const char16_t* GetTypeName() override;
  // "buffer:{#ADDRESS,LENGTHbytes}".
  bool ToString(SSystem::SString& text) override;
  // Own storage copied; external memory shared.
  PLObject* Clone(PLContext* context) override;
  void Reset(PLContext* context) override;

 private:
  // Shuts pins out for a change of the storage; false while one is held.
  bool BeginChange();
  void EndChange();
  void DropStorage();
  void DropExternal();

  SSystem::SArray<uint8_t> m_storage;
  uint32_t m_nSize = 0;                      // of the own storage's bytes in use
  PLExternalMemory* m_pExternal = nullptr;  // one reference, or null
  // Pins held, or -1 while a resize runs.
  std::atomic<int32_t> m_nPins{0};
  std::atomic<int32_t> m_nMappings{0};
  bool m_bStopped = false;  // the change in progress holds the machine-wide stop
  static std::atomic<int32_t> g_nMappings;
};

// The object, dereferenced, as an array buffer, or null.
ZORVIK_API PLArrayBuffer* AsArrayBuffer(PLObject* object);

// A new buffer of the context's "ArrayBuffer" class holding a copy of
// bytes, or null when the storage cannot be had.
ZORVIK_API PLArrayBuffer* NewArrayBuffer(PLContext* context, const void* bytes, uint32_t size);
// A new buffer of the context's "ArrayBuffer" class over the record's memory.
ZORVIK_API PLArrayBuffer* NewExternalArrayBuffer(PLContext* context, PLExternalMemory* memory);

}  // namespace Palimor
