// Palimor::PLPointerMapper: a window of an array buffer's bytes as memory
// of the script VM, so that compiled code reads and writes typed and
// structure pointers with the machine's own loads and stores.
//
// A mapper lives in the heap of the machine that runs the compiled code:
// its handle with an offset is a VM address, and the machine's address
// translation keeps every access inside the window. The host address is
// never kept: each description of the block reads the buffer's bytes and
// length anew, so a buffer detached by the owner of its memory (or one
// shorter than the window) describes fewer bytes, none at all once
// detached. The buffer counts the mapping: a change of its storage (a
// resize that moves the bytes, a detach) runs under the machine-wide stop,
// after which every context describes the block anew instead of using the
// description it held.
//
// Its own count (1 at construction) counts the compiled code's references
// to the mapping, not Palimor references; the code releases the last one
// through the machine, which deletes the mapper and so releases the buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/script_vm/qys_object.h"

namespace Palimor {

class PLArrayBuffer;

class ZORVIK_API PLPointerMapper : public QYSZorvik2::Object {
  VKL_DECLARE_RUNTIME_CLASS(PLPointerMapper, QYSZorvik2::Object)

 public:
  // Takes over one reference of buffer (null: a mapping of no bytes).
  PLPointerMapper(PLArrayBuffer* buffer, uint32_t byteOffset, uint32_t byteLength);
  ~PLPointerMapper() override;
  PLPointerMapper(const PLPointerMapper&) = delete;
  PLPointerMapper& operator=(const PLPointerMapper&) = delete;

  const char* GetClassName() const override;
  // "PointerMapper".
  const char16_t* GetScriptClassName() override;
  // Base 0; the window's bytes that the buffer holds now. False without a
  // buffer.
  bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) override;

  PLArrayBuffer* GetBuffer() const { return m_pBuffer; }
  uint32_t GetByteOffset() const { return m_nByteOffset; }
  // The window as it was made (not clipped to the buffer).
  uint32_t GetByteLength() const { return m_nByteLength; }

  void AddRef() { m_nCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one count; true when none is left.
  bool DropRef() { return m_nCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  int32_t GetCount() const { return m_nCount.load(std::memory_order_relaxed); }

  // The window of length bytes from offset inside this one, cut at its end:
  // false when offset lies past the end (an offset at the end gives an
  // empty window).
  bool BoundWindow(uint32_t offset, uint32_t length, uint32_t& windowOffset, uint32_t& windowLength) const;

 private:
  PLArrayBuffer* m_pBuffer;  // one reference, mapped; or null
  uint32_t m_nByteOffset;
  uint32_t m_nByteLength;
  std::atomic<int32_t> m_nCount{1};
};

}  // namespace Palimor
