// Palimor::PLTypedArrayPointer: a view of an array buffer's bytes as
// elements of one kind (Palimor::PLElementKind), from a byte offset for a
// byte length inside the buffer. Elements are read and written through
// reference numbers; ++, --, + and - move the view along the buffer and
// never out of it.
//
// The view's length is clipped to what the buffer holds at each access, so a
// buffer that was detached or shrunk leaves its views empty or shorter; an
// element's address is checked against that length in 64 bits before any
// byte is touched.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_object.h"

namespace Palimor {

class ZORVIK_API PLTypedArrayPointer : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLTypedArrayPointer, PLObject)

 public:
  // Sets the view by AttachBuffer (the buffer reference is taken over).
  PLTypedArrayPointer(PLClass* owner, PLArrayBuffer* buffer, int32_t kind, uint32_t byteOffset, int64_t byteLength,
                      int32_t typeCode = typeTypedArrayPointer);
  ~PLTypedArrayPointer() override;

  // The view rule: the kind and its size are set, then, when the offset
  // lies inside the buffer, the view runs from it for byteLength bytes
  // (negative: to the end), at most to the end; otherwise offset and length
  // are 0 (the buffer is still held). Releases the buffer viewed before and
  // takes over the reference on buffer.
  void AttachBuffer(PLArrayBuffer* buffer, int32_t kind, uint32_t byteOffset, int64_t byteLength);
  // Views another pointer's buffer (one more reference), offset and length;
  // the kind and element size stay.
  void ViewSameBytes(const PLTypedArrayPointer* other);
  // No buffer, offset and length 0.
  void Clear();

  PLArrayBuffer* GetBuffer() const { return m_pBuffer; }
  int32_t GetElementKind() const { return m_nKind; }
  uint32_t GetElementSize() const { return m_nElementSize; }
  void SetElementSize(uint32_t size) { m_nElementSize = size; }
  uint32_t GetByteOffset() const { return m_nByteOffset; }
  // The length the view was given, not clipped to the buffer (a caller
  // that has read the buffer's size clips it as GetByteLength does).
  uint32_t GetViewLength() const { return m_nByteLength; }
  // The view's bytes, clipped to what the buffer holds now. (Inline with
  // the two below: natives check `this` and their arguments on every call.)
  uint32_t GetByteLength() const {
    const uint32_t size = m_pBuffer != nullptr && m_pBuffer->GetData() != nullptr ? m_pBuffer->GetSize() : 0;
    return m_nByteOffset >= size ? 0 : std::min(m_nByteLength, size - m_nByteOffset);
  }
  // The first byte of the view, or null when it has no bytes.
  uint8_t* GetAddress() const { return AddressOf(GetByteLength()); }
  // The same for a caller that has just read GetByteLength's answer.
  uint8_t* AddressOf(uint32_t byteLength) const {
    return byteLength != 0 ? m_pBuffer->GetData() + m_nByteOffset : nullptr;
  }
  // The address of bytes bytes at offset inside the view, or null when they
  // do not all lie inside it.
  uint8_t* GetRangeAddress(uint64_t offset, uint64_t bytes) const {
    const uint64_t length = GetByteLength();
    if (offset > length || bytes > length - offset || length == 0) {
      return nullptr;
    }
    return m_pBuffer->GetData() + m_nByteOffset + offset;
  }
  // The element count (0 when the element size is 0).
  uint32_t GetElementTotal() const { return m_nElementSize != 0 ? GetByteLength() / m_nElementSize : 0; }

  const char16_t* GetTypeName() override;
  bool IsTrue() override;
  // "null", or "pointer:{BUFFER,offset:O,length:L,type:NAME}".
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  PLObject* SetElement(PLContext* context, int32_t index, PLObject* value) override;
  int32_t GetElementCount() override;
  int32_t GetMemberCount() override;
  PLObject* Increment(PLContext* context) override;
  PLObject* Decrement(PLContext* context) override;
  PLObject* Add(PLContext* context, PLObject* operand) override;
  PLObject* Subtract(PLContext* context, PLObject* operand) override;
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;

 protected:
  // The element's type text in ToString.
  virtual const char16_t* GetElementText();
  // A new pointer like this one over [offset, offset + length) of the
  // same buffer.
  virtual PLObject* NewMovedView(PLContext* context, uint32_t byteOffset, uint32_t byteLength);
  // The byte distance of operand elements; false (no move) for a negative
  // count or one without an integer.
  bool GetStepBytes(PLObject* operand, uint64_t& bytes);

  PLArrayBuffer* m_pBuffer = nullptr;  // one reference, or null
  int32_t m_nKind = 0;
  uint32_t m_nElementSize = 1;
  uint32_t m_nByteOffset = 0;
  uint32_t m_nByteLength = 0;
};

// The object as a typed or structure pointer (not dereferenced), or null.
inline PLTypedArrayPointer* AsTypedArrayPointer(PLObject* object) {
  return object != nullptr && (object->GetTypeCode() == typeTypedArrayPointer ||
                               object->GetTypeCode() == typeStructuredPointer)
             ? static_cast<PLTypedArrayPointer*>(object)
             : nullptr;
}

}  // namespace Palimor
