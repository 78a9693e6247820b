// Palimor::PLArrayBuffer: the byte buffer that typed-array and structured
// pointers view: its own storage, or memory it does not own (engine memory
// handed to scripts). Data and size always change together.
//
// Memory it does not own belongs to an engine object that outlives the
// buffer only while it keeps the memory: the owner detaches the buffer
// (data null, size 0, every view then empty) before it releases or moves
// that memory.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/system/s_array.h"

namespace Palimor {

class ZORVIK_API PLArrayBuffer : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLArrayBuffer, PLObject)

 public:
  // Empty storage, no data.
  explicit PLArrayBuffer(PLClass* owner) : PLObject(owner, typeOther) {}

  uint8_t* GetData() const { return m_pData; }
  uint32_t GetSize() const { return m_nSize; }
  bool IsExternal() const { return m_pData != nullptr && m_pData != m_storage.GetData(); }

  // A copy of size bytes in the buffer's own storage; false (nothing
  // changed) when the storage cannot be had.
  bool SetOwnedBytes(const void* bytes, uint32_t size);
  // Views memory the buffer does not own; its own storage is freed.
  void SetExternal(void* data, uint32_t size);
  // No data any more: the owner of external memory is releasing it.
  void Detach();

  // Own storage copied; external memory shared.
  PLObject* Clone(PLContext* context) override;
  void Reset(PLContext* context) override;

 private:
  SSystem::SArray<uint8_t> m_storage;
  uint8_t* m_pData = nullptr;
  uint32_t m_nSize = 0;
};

// Palimor::PLTypedArrayPointer: a view of an array buffer's bytes as
// elements of one type (element type 0 "Uint8Pointer" to 8
// "Float64Pointer"), from a byte offset for a byte length inside the buffer.
class ZORVIK_API PLTypedArrayPointer : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLTypedArrayPointer, PLObject)

 public:
  // Takes a reference on buffer.
  PLTypedArrayPointer(PLClass* owner, PLArrayBuffer* buffer, int32_t elementType, uint32_t byteOffset,
                      uint32_t byteLength, int32_t typeCode = typeTypedArrayPointer);
  ~PLTypedArrayPointer() override;

  PLArrayBuffer* GetBuffer() const { return m_pBuffer; }
  int32_t GetElementType() const { return m_nElementType; }
  uint32_t GetByteOffset() const { return m_nByteOffset; }
  // The view's bytes, clipped to what the buffer holds now (0 once the
  // buffer is detached).
  uint32_t GetByteLength() const;
  // The first byte of the view, or null when it has none.
  uint8_t* GetAddress() const;

  // A view of the same bytes.
  PLObject* Clone(PLContext* context) override;

 private:
  PLArrayBuffer* m_pBuffer;  // one reference, or null
  int32_t m_nElementType;
  uint32_t m_nByteOffset;
  uint32_t m_nByteLength;
};

// A new typed pointer of element type over buffer (reference taken) from
// byteOffset, byteLength long (-1: to the buffer's end), of the context's
// typed-pointer class; null when the view does not lie inside the buffer.
PLObject* NewTypedArrayPointer(PLContext* context, PLArrayBuffer* buffer, int32_t elementType, uint32_t byteOffset,
                               int64_t byteLength);
// A new buffer of the context's "ArrayBuffer" class holding a copy of
// bytes, or null when the storage cannot be had.
PLArrayBuffer* NewArrayBuffer(PLContext* context, const void* bytes, uint32_t size);

}  // namespace Palimor
