// Palimor::PLTypedArrayPointer and the context's typed-pointer factory.
#include "common/palimor/pl_typed_array_pointer.h"

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_reference.h"
#include "common/system/s_string.h"

namespace Palimor {

// Implements a typed window on a reference-counted array buffer. AttachBuffer, ViewSameBytes,
// Clear and Reset change which buffer is held and give up the reference on the former one. Element
// access hands out reference numbers that get their own reference on the buffer. Increment,
// Decrement and Assign change the pointer itself, while Add, Subtract and Clone obtain another
// pointer from the context's factory at the end, which prefers a pooled object to a new one.
VKL_IMPLEMENT_RUNTIME_CLASS(PLTypedArrayPointer, "Palimor::PLTypedArrayPointer", PLObject)

namespace TypedPointerViews {

// A Pointer value that stands for null.
bool IsNullPointerValue(PLObject* object) {
  // A typed pointer without a buffer is not caught here, as its type code is not typePointer;
  // Equals and Assign treat it as a typed pointer.
  return object == nullptr || (object->GetTypeCode() == typePointer && object->Dereference() == nullptr);
}

}  // namespace TypedPointerViews

PLTypedArrayPointer::PLTypedArrayPointer(PLClass* owner, PLArrayBuffer* buffer, int32_t kind, uint32_t byteOffset,
                                         int64_t byteLength, int32_t typeCode)
    : PLObject(owner, typeCode) {
  AttachBuffer(buffer, kind, byteOffset, byteLength);
}

// No context is at hand here, so the reference is given up directly; Reset, which has one, goes
// through ReleaseValue.
PLTypedArrayPointer::~PLTypedArrayPointer() { PLObject::Release(m_pBuffer); }

void PLTypedArrayPointer::AttachBuffer(PLArrayBuffer* buffer, int32_t kind, uint32_t byteOffset,
                                       int64_t byteLength) {
  PLArrayBuffer* old = m_pBuffer;
  m_pBuffer = buffer;
  m_nKind = kind;
  m_nElementSize = GetElementKindInfo(kind).size;
  // The empty view is set first and stays when the offset is at or past the buffer's end, or when
  // there is no buffer.
  m_nByteOffset = 0;
  m_nByteLength = 0;
  uint32_t size = buffer != nullptr ? buffer->GetSize() : 0;
  if (byteOffset < size) {
    uint32_t remaining = size - byteOffset;
    m_nByteOffset = byteOffset;
    // With a 16-byte buffer and offset 12, 4 bytes remain: a length of 8 is cut to 4, and -1 gives
    // 4 as well.
    m_nByteLength = byteLength < 0 ? remaining : static_cast<uint32_t>(std::min<int64_t>(byteLength, remaining));
  }
  PLObject::Release(old);
}

void PLTypedArrayPointer::ViewSameBytes(const PLTypedArrayPointer* other) {
  PLArrayBuffer* old = m_pBuffer;
  // The new reference is taken before the old one is given up, so a buffer that both pointers
  // share can't lose its last reference in between.
  m_pBuffer = static_cast<PLArrayBuffer*>(Retain(other->m_pBuffer));
  m_nByteOffset = other->m_nByteOffset;
  m_nByteLength = other->m_nByteLength;
  PLObject::Release(old);
}

// Kind and element size stay, so an emptied pointer can later be assigned a buffer and view it as
// the same element type.
void PLTypedArrayPointer::Clear() {
  PLArrayBuffer* old = m_pBuffer;
  m_pBuffer = nullptr;
  m_nByteOffset = 0;
  m_nByteLength = 0;
  PLObject::Release(old);
}

const char16_t* PLTypedArrayPointer::GetTypeName() {
  return m_pClass != nullptr ? m_pClass->GetName() : u"TypedPointer";
}

// True as soon as a buffer is held, even if the view has no bytes.
bool PLTypedArrayPointer::IsTrue() { return m_pBuffer != nullptr; }

const char16_t* PLTypedArrayPointer::GetElementText() { return GetElementKindInfo(m_nKind).textName; }

bool PLTypedArrayPointer::ToString(SSystem::SString& text) {
  if (m_pBuffer == nullptr) {
    text = u"null";
    return true;
  }
  SSystem::SString buffer;
  if (!m_pBuffer->ToString(buffer)) {
    return false;
  }
  SSystem::SString number;
  text = u"pointer:{";
  text += buffer;
  text += u",offset:";
  text += number.FromInteger(m_nByteOffset);
  text += u",length:";
  // The offset is printed as stored, but the length is the one clipped to the buffer's present
  // size.
  text += number.FromInteger(GetByteLength());
  text += u",type:";
  text += GetElementText();
  text += u"}";
  return true;
}

bool PLTypedArrayPointer::Equals(PLObject* other) {
  if (TypedPointerViews::IsNullPointerValue(other)) {
    return m_pBuffer == nullptr;
  }
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(other->Dereference());
  // The stored lengths are compared, not the clipped ones. Two pointers at the same byte but of
  // different kinds are unequal.
  return pointer != nullptr && pointer->m_pBuffer == m_pBuffer && pointer->m_nKind == m_nKind &&
         pointer->m_nByteOffset == m_nByteOffset && pointer->m_nByteLength == m_nByteLength;
}

// Empties the fields before the buffer is released, and leaves the base object's reset for last. A
// pointer of this type can go back to a pool and must not keep a buffer alive there.
void PLTypedArrayPointer::Reset(PLContext* context) {
  PLArrayBuffer* old = m_pBuffer;
  m_pBuffer = nullptr;
  m_nByteOffset = 0;
  m_nByteLength = 0;
  ReleaseValue(context, old);
  PLObject::Reset(context);
}

// Even a deep clone shares the buffer: a write through the clone is seen through this pointer.
PLObject* PLTypedArrayPointer::CloneDeep(PLContext* context) { return Clone(context); }

PLObject* PLTypedArrayPointer::Clone(PLContext* context) {
  return context->NewTypedArrayPointer(static_cast<PLArrayBuffer*>(Retain(m_pBuffer)), m_nKind, m_nByteOffset,
                                       m_nByteLength);
}

PLObject* PLTypedArrayPointer::GetElement(PLContext* context, int32_t index) {
  // In a 16-byte view of 4-byte elements, index 3 asks for bytes 12 to 15 and fits; index 4 asks
  // for offset 16 and gets null. A negative index never reaches the multiplication.
  uint8_t* address = index >= 0 ? GetRangeAddress(uint64_t{static_cast<uint32_t>(index)} * m_nElementSize,
                                                  m_nElementSize)
                                : nullptr;
  // An element size of 0 needs its own test, since a range of no bytes in a non-empty view still
  // yields an address.
  if (address == nullptr || m_nElementSize == 0) {
    context->RaiseExceptionByName(u"指標が範囲外です", u"IndexOutOfBoundsException");
    return nullptr;
  }
  // The number works on a raw address, so it is given a reference on the buffer that owns those
  // bytes.
  return context->NewReferenceNumber(address, m_nKind, Retain(m_pBuffer));
}

// The write goes through the element's own Assign. The value is released even when the index is
// out of range, so the caller hands over its reference in either case.
PLObject* PLTypedArrayPointer::SetElement(PLContext* context, int32_t index, PLObject* value) {
  PLObject* element = GetElement(context, index);
  PLObject* result = element != nullptr ? element->Assign(context, value) : nullptr;
  context->ReleaseObject(element);
  context->ReleaseObject(value);
  return result;
}

int32_t PLTypedArrayPointer::GetElementCount() { return static_cast<int32_t>(std::min<uint32_t>(GetElementTotal(), INT32_MAX)); }
int32_t PLTypedArrayPointer::GetMemberCount() { return GetElementCount(); }

PLObject* PLTypedArrayPointer::Increment(PLContext*) {
  // The view moves by one element but never past its own end.
  uint32_t step = std::min(m_nElementSize, m_nByteLength);
  m_nByteOffset += step;
  m_nByteLength -= step;
  return Retain(this);
}

PLObject* PLTypedArrayPointer::Decrement(PLContext*) {
  if (m_nByteOffset > m_nElementSize) {
    m_nByteOffset -= m_nElementSize;
    m_nByteLength += m_nElementSize;
  } else {
    // Less than a full element may lie before the view: offset 2 with size 4 goes to 0 and the
    // length grows by 2, so the view's end stays in place.
    m_nByteLength += m_nByteOffset;
    m_nByteOffset = 0;
  }
  return Retain(this);
}

bool PLTypedArrayPointer::GetStepBytes(PLObject* operand, uint64_t& bytes) {
  int64_t value = 0;
  if (operand == nullptr || !operand->GetInteger(value)) {
    return false;
  }
  auto count = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (count < 0) {
    return false;
  }
  // The product is kept in 64 bits because a large count times the element size can pass 32 bits;
  // Add and Subtract check it before narrowing.
  bytes = uint64_t{static_cast<uint32_t>(count)} * m_nElementSize;
  return true;
}

PLObject* PLTypedArrayPointer::NewMovedView(PLContext* context, uint32_t byteOffset, uint32_t byteLength) {
  return context->NewTypedArrayPointer(static_cast<PLArrayBuffer*>(Retain(m_pBuffer)), m_nKind, byteOffset,
                                       byteLength);
}

PLObject* PLTypedArrayPointer::Add(PLContext* context, PLObject* operand) {
  uint64_t bytes = 0;
  // A move past the view's end gives null and raises nothing here, whereas Increment shortens its
  // step. At offset 8 and length 16, adding 2 four-byte elements gives offset 16 and length 8.
  if (!GetStepBytes(operand, bytes) || bytes > m_nByteLength) {
    return nullptr;
  }
  auto step = static_cast<uint32_t>(bytes);
  return NewMovedView(context, m_nByteOffset + step, m_nByteLength - step);
}

PLObject* PLTypedArrayPointer::Subtract(PLContext* context, PLObject* operand) {
  uint64_t bytes = 0;
  // The limit is the start of the buffer, not the place where this view first began.
  if (!GetStepBytes(operand, bytes) || bytes > m_nByteOffset) {
    return nullptr;
  }
  auto step = static_cast<uint32_t>(bytes);
  uint64_t length = uint64_t{m_nByteLength} + step;
  return NewMovedView(context, m_nByteOffset - step, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)));
}

PLObject* PLTypedArrayPointer::IsEqual(PLContext* context, PLObject* operand) {
  return context->NewBoolean(Equals(operand));
}

PLObject* PLTypedArrayPointer::IsNotEqual(PLContext* context, PLObject* operand) {
  return context->NewBoolean(!Equals(operand));
}

PLObject* PLTypedArrayPointer::Assign(PLContext* context, PLObject* value) {
  if (TypedPointerViews::IsNullPointerValue(value)) {
    Clear();
    return Retain(this);
  }
  PLObject* target = value->Dereference();
  if (PLTypedArrayPointer* other = AsTypedArrayPointer(target)) {
    // A uint8 pointer accepts any kind and takes it over below; any other pointer accepts its own
    // kind alone, so int32 from float32 raises.
    if (m_nKind != elementUint8 && m_nKind != other->m_nKind) {
      Raise(context, u"ポインタ型が一致しません");
      return nullptr;
    }
    if (other != this) {
      ViewSameBytes(other);
    }
    m_nKind = other->m_nKind;
    m_nElementSize = GetElementKindInfo(m_nKind).size;
    if (m_nElementSize != 0 && m_nByteOffset % m_nElementSize != 0) {
      // The view is already changed and the pointer is still returned, so a caller has to look for
      // the exception, not for null.
      Raise(context, u"アライメントエラー");
    }
    return Retain(this);
  }
  if (PLArrayBuffer* buffer = AsArrayBuffer(target)) {
    AttachBuffer(static_cast<PLArrayBuffer*>(Retain(buffer)), m_nKind, 0, -1);
    return Retain(this);
  }
  Raise(context, u"ポインタに変換できません");
  return nullptr;
}

// --- the context's factory

PLObject* PLContext::NewTypedArrayPointer(PLArrayBuffer* buffer, int32_t kind, uint32_t byteOffset,
                                          int64_t byteLength) {
  // Kinds that are not scalar have no entry of their own in the class table and use the uint8
  // class; the pointer itself still gets the kind as passed.
  int32_t pointerKind = IsScalarElement(kind) ? kind : elementUint8;
  PLClass* owner = m_builtins.typedPointers[pointerKind];
  PLTypedArrayPointer* pointer;
  if (auto* pooled = static_cast<PLTypedArrayPointer*>(TakePooled(typeTypedArrayPointer))) {
    pooled->AttachBuffer(buffer, kind, byteOffset, byteLength);
    pooled->SetClass(owner);
    pointer = pooled;
  } else {
    pointer = new PLTypedArrayPointer(owner, buffer, kind, byteOffset, byteLength);
  }
  uint32_t size = pointer->GetElementSize();
  // Tests the offset asked for, not the stored one, which AttachBuffer may have set to 0.
  if (size != 0 && byteOffset % size != 0) {
    RaiseException(u"アライメントエラー");
  }
  return pointer;
}

}  // namespace Palimor
