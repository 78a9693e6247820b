// Palimor::PLReferenceNumber: a number in memory.
#include "common/palimor/pl_reference_number.h"

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_string.h"
#include "common/system/s_string.h"

namespace Palimor {

// Ties one scalar in native memory to the script's operator set. Reads and writes go through
// GetAddress, which finds the element afresh and answers null when it is gone, so callers test
// that before touching memory. Retarget sets the place and the owner together, and Reset clears
// both. The binary operators and comparisons share Binary, while ++ and -- share Step. A missing
// element makes an operator answer null without raising, which the compiled runtime turns into its
// "not evaluated" error; Assign raises by itself.
VKL_IMPLEMENT_RUNTIME_CLASS(PLReferenceNumber, "Palimor::PLReferenceNumber", PLObject)

PLReferenceNumber::PLReferenceNumber(PLClass* numberClass, void* address, int32_t kind, PLObject* owner)
    : PLObject(numberClass, typeReferenceNumber) {
  // Retarget treats the current m_pOwner as the owner to let go of, so this relies on the header's
  // null initializer.
  Retarget(address, kind, owner);
}

PLReferenceNumber::~PLReferenceNumber() { PLObject::Release(m_pOwner); }

// Also resets m_pBuffer and m_nOffset, so exactly one form of the place is in use afterwards: the
// plain address, or buffer plus offset with a null address.
void PLReferenceNumber::Retarget(void* address, int32_t kind, PLObject* owner) {
  PLObject* old = m_pOwner;
  m_pOwner = owner;
  m_nKind = kind;
  m_pAddress = static_cast<uint8_t*>(address);
  m_pBuffer = nullptr;
  m_nOffset = 0;
  // typeOther is shared with other native objects, so the type code only spares the cast for the
  // rest; the cast decides.
  auto* buffer = owner != nullptr && owner->GetTypeCode() == typeOther ? vkl_cast<PLArrayBuffer>(owner) : nullptr;
  // Data at 0x1000 and an address of 0x1008 give offset 8, which still names the same element
  // after the buffer moves its data.
  if (buffer != nullptr && address != nullptr && buffer->GetData() != nullptr &&
      m_pAddress >= buffer->GetData()) {
    m_pBuffer = buffer;
    m_nOffset = static_cast<uint64_t>(m_pAddress - buffer->GetData());
    m_pAddress = nullptr;
  }
  // Released last: whatever the old owner's end runs finds this object already pointing at its new
  // place.
  PLObject::Release(old);
}

// The result holds only until the buffer changes, so it is fetched once per operation and not kept
// in a field.
uint8_t* PLReferenceNumber::GetAddress() const {
  if (!IsScalarElement(m_nKind)) {
    return nullptr;
  }
  if (m_pBuffer == nullptr) {
    return m_pAddress;
  }
  uint8_t* data = m_pBuffer->GetData();
  uint64_t size = m_pBuffer->GetSize();
  uint64_t element = GetElementKindInfo(m_nKind).size;
  // The offset is tested first because size - m_nOffset is unsigned and would wrap. With size 16
  // and offset 12, a 4-byte element fits (4 <= 4) and an 8-byte one gives null.
  return data != nullptr && m_nOffset <= size && element <= size - m_nOffset ? data + m_nOffset : nullptr;
}

const char16_t* PLReferenceNumber::GetTypeName() { return u"ReferenceNumber"; }

PLObject* PLReferenceNumber::IsInstanceOfName(const char16_t* name) {
  if (name != nullptr && SSystem::SString::Compare(name, u"ReferenceNumber") == 0) {
    return this;
  }
  return PLObject::IsInstanceOfName(name);
}

// These answer from the kind alone, so a missing element still counts as an integer or a number;
// only GetInteger and GetReal tell that it is gone.
bool PLReferenceNumber::IsInteger() { return IsIntegerElement(m_nKind); }
bool PLReferenceNumber::IsNumber() { return IsRealElement(m_nKind); }
bool PLReferenceNumber::IsObject() { return false; }

bool PLReferenceNumber::GetInteger(int64_t& value) {
  uint8_t* address = GetAddress();
  // value is written on failure too, as 0.
  value = address != nullptr ? ReadIntegerElement(address, m_nKind) : 0;
  return address != nullptr;
}

bool PLReferenceNumber::GetReal(double& value) {
  uint8_t* address = GetAddress();
  value = address != nullptr ? ReadRealElement(address, m_nKind) : 0.0;
  return address != nullptr;
}

bool PLReferenceNumber::IsTrue() {
  uint8_t* address = GetAddress();
  if (address == nullptr) {
    return false;
  }
  // NaN counts as true, since it does not compare equal to 0.0; -0.0 counts as false.
  return IsRealElement(m_nKind) ? !(ReadRealElement(address, m_nKind) == 0.0) : ReadIntegerElement(address, m_nKind) != 0;
}

bool PLReferenceNumber::ToString(SSystem::SString& text) {
  uint8_t* address = GetAddress();
  if (address == nullptr) {
    return false;
  }
  if (IsRealElement(m_nKind)) {
    text.FromReal(ReadRealElement(address, m_nKind));
  } else {
    text.FromInteger(ReadIntegerElement(address, m_nKind));
  }
  return true;
}

// Strict about kind: an integer element holding 3 does not equal a Number 3.0, nor a real element
// holding 3.0 an Integer 3. Null equals only an object without owner.
bool PLReferenceNumber::Equals(PLObject* other) {
  if (other == nullptr) {
    return m_pOwner == nullptr;
  }
  if (other->IsInteger()) {
    int64_t mine = 0;
    int64_t theirs = 0;
    return IsIntegerElement(m_nKind) && GetInteger(mine) && other->GetInteger(theirs) && mine == theirs;
  }
  double mine = 0.0;
  double theirs = 0.0;
  return IsRealElement(m_nKind) && GetReal(mine) && other->GetReal(theirs) && mine == theirs;
}

void PLReferenceNumber::Reset(PLContext* context) {
  // The fields are cleared before the owner is let go of, so its end cannot reach the memory
  // through this object. The kind stays, but with a null address nothing is read by it.
  PLObject* owner = m_pOwner;
  m_pOwner = nullptr;
  m_pAddress = nullptr;
  m_pBuffer = nullptr;
  m_nOffset = 0;
  ReleaseValue(context, owner);
  PLObject::Reset(context);
}

// Copies the reference and not the number: the new object names the same memory, and a store
// through either shows in both. Clone is the one that detaches the value.
PLObject* PLReferenceNumber::CloneDeep(PLContext* context) {
  if (m_pOwner == nullptr) {
    return nullptr;
  }
  uint8_t* address = m_pBuffer != nullptr ? m_pBuffer->GetData() + m_nOffset : m_pAddress;
  // The extra reference is the new object's own, so either object may end first.
  return context->NewReferenceNumber(address, m_nKind, Retain(m_pOwner));
}

PLObject* PLReferenceNumber::Clone(PLContext* context) {
  uint8_t* address = GetAddress();
  if (address == nullptr) {
    return nullptr;
  }
  if (IsRealElement(m_nKind)) {
    return context->NewReal(ReadRealElement(address, m_nKind));
  }
  return context->NewInteger(ReadIntegerElement(address, m_nKind), integerInt64);
}

PLObject* PLReferenceNumber::UnaryPlus(PLContext* context) { return Clone(context); }

PLObject* PLReferenceNumber::UnaryMinus(PLContext* context) {
  uint8_t* address = GetAddress();
  if (address == nullptr) {
    return nullptr;
  }
  if (IsRealElement(m_nKind)) {
    return context->NewReal(-ReadRealElement(address, m_nKind));
  }
  // Negated in unsigned arithmetic, where INT64_MIN wraps to itself instead of overflowing a
  // signed value.
  return context->NewInteger(static_cast<int64_t>(0 - static_cast<uint64_t>(ReadIntegerElement(address, m_nKind))),
                             integerInt64);
}

PLObject* PLReferenceNumber::BitNot(PLContext* context) {
  uint8_t* address = GetAddress();
  return address != nullptr ? context->NewInteger(~ReadIntegerElement(address, m_nKind), integerInt64) : nullptr;
}

PLObject* PLReferenceNumber::Step(PLContext* context, int64_t delta) {
  uint8_t* address = GetAddress();
  if (address == nullptr) {
    return nullptr;
  }
  // Unsigned again, so INT64_MAX plus 1 wraps to INT64_MIN; a delta of -1 becomes 2^64 - 1, which
  // subtracts one.
  auto value = static_cast<int64_t>(static_cast<uint64_t>(ReadIntegerElement(address, m_nKind)) +
                                    static_cast<uint64_t>(delta));
  StoreIntegerElement(address, m_nKind, value);
  return context->NewInteger(value, integerInt64);
}

PLObject* PLReferenceNumber::Increment(PLContext* context) { return Step(context, 1); }
PLObject* PLReferenceNumber::Decrement(PLContext* context) { return Step(context, -1); }

PLObject* PLReferenceNumber::Binary(PLContext* context, PLObject* operand, PLBinaryOperator op) {
  uint8_t* address = GetAddress();
  if (address == nullptr || operand == nullptr) {
    return nullptr;
  }
  // A member of a structure joins a String as an Integer does.
  if (op == binaryAdd && operand->IsString()) {
    return NewConcatenation(context, this, operand);
  }
  // The range test relies on the enumeration keeping the shift and bit operators together; an
  // operator inserted between them would be forced onto the integer path. An integer element
  // divided by an Integer goes this way, divided by a Number it takes the real path.
  bool integers = op == binaryModulo || (op >= binaryShiftLeft && op <= binaryBitXor) ||
                  (IsIntegerElement(m_nKind) && operand->IsInteger());
  if (integers) {
    int64_t right = 0;
    if (!operand->GetInteger(right)) {
      return nullptr;
    }
    int64_t left = ReadIntegerElement(address, m_nKind);
    // Comparisons leave before the arithmetic and give a Boolean.
    if (IsComparison(op)) {
      return context->NewBoolean(ApplyComparison(op, left, right));
    }
    // Must precede ApplyIntegerOperator, as native integer division by zero is undefined. The real
    // path has no such test.
    if ((op == binaryDivide || op == binaryModulo) && right == 0) {
      context->RaiseException(u"零除算エラー");
      return nullptr;
    }
    return context->NewInteger(ApplyIntegerOperator(op, left, right), integerInt64);
  }
  double right = 0.0;
  if (!operand->GetReal(right)) {
    return nullptr;
  }
  double left = ReadRealElement(address, m_nKind);
  if (IsComparison(op)) {
    return context->NewBoolean(ApplyComparison(op, left, right));
  }
  return context->NewReal(ApplyRealOperator(op, left, right));
}

PLObject* PLReferenceNumber::Multiply(PLContext* c, PLObject* o) { return Binary(c, o, binaryMultiply); }
PLObject* PLReferenceNumber::Divide(PLContext* c, PLObject* o) { return Binary(c, o, binaryDivide); }
PLObject* PLReferenceNumber::Modulo(PLContext* c, PLObject* o) { return Binary(c, o, binaryModulo); }
PLObject* PLReferenceNumber::Add(PLContext* c, PLObject* o) { return Binary(c, o, binaryAdd); }
PLObject* PLReferenceNumber::Subtract(PLContext* c, PLObject* o) { return Binary(c, o, binarySubtract); }
PLObject* PLReferenceNumber::ShiftLeft(PLContext* c, PLObject* o) { return Binary(c, o, binaryShiftLeft); }
PLObject* PLReferenceNumber::ShiftRight(PLContext* c, PLObject* o) { return Binary(c, o, binaryShiftRight); }
PLObject* PLReferenceNumber::ShiftRightUnsigned(PLContext* c, PLObject* o) {
  return Binary(c, o, binaryShiftRightUnsigned);
}
PLObject* PLReferenceNumber::BitAnd(PLContext* c, PLObject* o) { return Binary(c, o, binaryBitAnd); }
PLObject* PLReferenceNumber::BitOr(PLContext* c, PLObject* o) { return Binary(c, o, binaryBitOr); }
PLObject* PLReferenceNumber::BitXor(PLContext* c, PLObject* o) { return Binary(c, o, binaryBitXor); }
// Comparing with a null operand gives null and not a Boolean, unlike Equals.
PLObject* PLReferenceNumber::IsEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryEqual); }
PLObject* PLReferenceNumber::IsNotEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryNotEqual); }
PLObject* PLReferenceNumber::IsGreaterOrEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryGreaterOrEqual); }
PLObject* PLReferenceNumber::IsGreater(PLContext* c, PLObject* o) { return Binary(c, o, binaryGreater); }
PLObject* PLReferenceNumber::IsLessOrEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryLessOrEqual); }
PLObject* PLReferenceNumber::IsLess(PLContext* c, PLObject* o) { return Binary(c, o, binaryLess); }

PLObject* PLReferenceNumber::Assign(PLContext* context, PLObject* value) {
  uint8_t* address = GetAddress();
  if (address == nullptr) {
    context->RaiseExceptionByName(u"ヌルポインタへの代入です", u"NullPointerException");
    return nullptr;
  }
  if (StoreScalarElement(address, m_nKind, value)) {
    // Answers this element itself with a new reference, so the result of an assignment still names
    // the memory.
    return Retain(this);
  }
  context->RaiseException(u"バッファへ書き込めないオブジェクトです");
  return nullptr;
}

}  // namespace Palimor
