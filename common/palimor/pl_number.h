// Palimor::PLNumber and Palimor::PLBoolean: the Number value (a 32-bit
// integer or a double) and the boolean, a Number that holds 0 or 1.
//
// Operators take the context and the right operand (borrowed) and return a
// new value, or null when the operand lacks the conversion they need; 64-bit
// integer arithmetic wraps, division truncates towards zero, shift counts
// are the operand's low 8 bits.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/palimor/pl_value_operators.h"

namespace Palimor {

class ZORVIK_API PLNumber : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLNumber, PLObject)

 public:
  // Integer mode with value.
  PLNumber(PLClass* owner, int32_t value, int32_t typeCode = typeNumber) : PLObject(owner, typeCode), m_nInteger(value) {}

  // A Number is changed in place (`n++`, an assignment into a typed
  // variable) while another thread that holds it may read it: mode and
  // value are relaxed atomics, plain moves here, so such a read sees an old
  // or a new part, never a torn one.
  bool IsIntegerMode() const { return __atomic_load_n(&m_bIntegerMode, __ATOMIC_RELAXED) != 0; }
  int32_t GetIntegerValue() const { return __atomic_load_n(&m_nInteger, __ATOMIC_RELAXED); }
  double GetRealValue() const {
    double value;
    __atomic_load(&m_rValue, &value, __ATOMIC_RELAXED);
    return value;
  }
  void SetIntegerMode(int32_t value) {
    __atomic_store_n(&m_bIntegerMode, static_cast<uint8_t>(1), __ATOMIC_RELAXED);
    __atomic_store_n(&m_nInteger, value, __ATOMIC_RELAXED);
  }
  [[gnu::always_inline]] void SetRealMode(double value) {
    __atomic_store_n(&m_bIntegerMode, static_cast<uint8_t>(0), __ATOMIC_RELAXED);
    __atomic_store(&m_rValue, &value, __ATOMIC_RELAXED);
  }
  // The value as a double.
  double AsReal() const { return IsIntegerMode() ? static_cast<double>(GetIntegerValue()) : GetRealValue(); }
  // Whether AssignNumeric takes value: a Number or an Integer (a boolean has
  // a code of its own).
  static bool IsNumeric(const PLObject* value) {
    return value->GetTypeCode() == typeNumber || value->GetTypeCode() == typeInteger;
  }
  // What an assignment of value (IsNumeric) does, without its virtual calls:
  // the integer mode within 32 bits, the real mode past them or for a real.
  void AssignNumeric(PLObject* value);

  PL_VALUE_OVERRIDES

 protected:
  void Step(int delta);

  uint8_t m_bIntegerMode = 1;
  int32_t m_nInteger;
  double m_rValue = 0.0;
};

class ZORVIK_API PLBoolean : public PLNumber {
  VKL_DECLARE_RUNTIME_CLASS(PLBoolean, PLNumber)

 public:
  PLBoolean(PLClass* owner, bool value) : PLNumber(owner, value ? 1 : 0, typeBoolean) {}

  bool GetTruth() const { return GetIntegerValue() != 0; }
  void SetTruth(bool value) { SetIntegerMode(value ? 1 : 0); }

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  // -1 for true, 0 for false.
  bool GetInteger(int64_t& value) override;
  bool GetReal(double& value) override;
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;
  PLObject* CopyForAssign(PLContext* context) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;
};

// A double rounded to the nearest integer (ties to even) as 64 bits; NaN
// and values beyond 64 bits give INT64_MIN, as the processor's conversion.
int64_t RoundRealToInteger(double value);

}  // namespace Palimor
