// Palimor::PLReferenceNumber: a number in memory (an element of an array
// buffer, of a Palimor::PLElementKind), read and written in place, with the
// object that keeps that memory alive. Reading it reads the element,
// assigning to it stores into the element; its operators work on the
// element's value and give plain Integers and Numbers.
#pragma once

#include <cstdint>

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_object.h"

namespace Palimor {

class ZORVIK_API PLReferenceNumber : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLReferenceNumber, PLObject)

 public:
  // Takes over the caller's reference on owner. An element of an array
  // buffer is kept as its offset and found again at each access, so a
  // buffer that was resized or detached since is never read past its end
  // (the element then reads as missing).
  PLReferenceNumber(PLClass* numberClass, void* address, int32_t kind, PLObject* owner);
  ~PLReferenceNumber() override;

  // Releases the owner held before and takes over owner's reference.
  void Retarget(void* address, int32_t kind, PLObject* owner);
  int32_t GetElementKind() const { return m_nKind; }
  // The element's address now, or null.
  uint8_t* GetAddress() const;

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool IsInteger() override;
  bool IsNumber() override;
  bool IsObject() override;
  bool GetInteger(int64_t& value) override;
  bool GetReal(double& value) override;
  bool IsTrue() override;
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* UnaryPlus(PLContext* context) override;
  PLObject* UnaryMinus(PLContext* context) override;
  PLObject* BitNot(PLContext* context) override;
  PLObject* Increment(PLContext* context) override;
  PLObject* Decrement(PLContext* context) override;
  PLObject* Multiply(PLContext* context, PLObject* operand) override;
  PLObject* Divide(PLContext* context, PLObject* operand) override;
  PLObject* Modulo(PLContext* context, PLObject* operand) override;
  PLObject* Add(PLContext* context, PLObject* operand) override;
  PLObject* Subtract(PLContext* context, PLObject* operand) override;
  PLObject* ShiftLeft(PLContext* context, PLObject* operand) override;
  PLObject* ShiftRight(PLContext* context, PLObject* operand) override;
  PLObject* ShiftRightUnsigned(PLContext* context, PLObject* operand) override;
  PLObject* BitAnd(PLContext* context, PLObject* operand) override;
  PLObject* BitOr(PLContext* context, PLObject* operand) override;
  PLObject* BitXor(PLContext* context, PLObject* operand) override;
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreaterOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreater(PLContext* context, PLObject* operand) override;
  PLObject* IsLessOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsLess(PLContext* context, PLObject* operand) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;

 protected:
  // The operators: the integer path when this element is an integer and the
  // operand is one (always for % and the bit operators), else the real path.
  PLObject* Binary(PLContext* context, PLObject* operand, PLBinaryOperator op);
  // ++ and --: the element's integer plus delta, stored and answered.
  PLObject* Step(PLContext* context, int64_t delta);

  int32_t m_nKind = 0;
  uint8_t* m_pAddress = nullptr;  // when the owner is no array buffer
  PLArrayBuffer* m_pBuffer = nullptr;  // the owner when it is one
  uint64_t m_nOffset = 0;              // in m_pBuffer
  PLObject* m_pOwner = nullptr;        // one reference
};

}  // namespace Palimor
