// Palimor::PLInteger: the Integer value.
#include "common/palimor/pl_integer.h"

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

// Implements a script integer whose value lives in one 64-bit field beside its integer type.
// Setters, increments and assignment write that field in place after ReduceInteger, so the type
// stays fixed while the value changes; negation, copies and binary operators make a new object
// through the context instead. Binary picks integer, concatenation or real handling from the
// operand and the operator. The record methods carry value and type together, and reading goes
// through SetValue, which replaces both.
VKL_IMPLEMENT_RUNTIME_CLASS(PLInteger, "Palimor::PLInteger", PLObject)

const char16_t* PLInteger::GetTypeName() { return u"Integer"; }

PLObject* PLInteger::IsInstanceOfName(const char16_t* name) {
  return name != nullptr && SSystem::SString::Compare(name, u"Integer") == 0 ? this : nullptr;
}

bool PLInteger::IsInteger() { return true; }
bool PLInteger::IsNumber() { return false; }
bool PLInteger::IsObject() { return false; }

bool PLInteger::GetInteger(int64_t& value) {
  value = GetValue();
  return true;
}

bool PLInteger::GetReal(double& value) {
  value = static_cast<double>(GetValue());
  return true;
}

bool PLInteger::IsTrue() { return GetValue() != 0; }

bool PLInteger::ToString(SSystem::SString& text) {
  text.FromInteger(GetValue());
  return true;
}

// Two Integers compare exactly; any other operand compares as a double, which rounds above 2^53,
// so 9007199254740993 equals the real 9007199254740992.0.
bool PLInteger::Equals(PLObject* other) {
  if (other == nullptr) {
    return false;
  }
  if (other->IsInteger()) {
    int64_t value;
    return other->GetInteger(value) && value == GetValue();
  }
  double real;
  return other->GetReal(real) && static_cast<double>(GetValue()) == real;
}

int PLInteger::SetInteger(int64_t value) {
  StoreValue(ReduceInteger(value, GetIntegerType()));
  return 0;
}

// The result reports only a lost fraction: 2.5 answers 1, yet its rounded value is stored all the
// same. The comparison uses the value before reduction, so a change made by a narrow type still
// answers 0.
int PLInteger::SetReal(double value) {
  int64_t rounded = RoundRealToInteger(value);
  StoreValue(ReduceInteger(rounded, GetIntegerType()));
  return static_cast<double>(rounded) == value ? 0 : 1;
}

int PLInteger::SetString(const char16_t* text) {
  bool error = false;
  StoreValue(ReduceInteger(SSystem::SString(text).AsInteger(10, true, &error), GetIntegerType()));
  return error ? 1 : 0;
}

PLObject* PLInteger::Clone(PLContext* context) { return context->NewInteger(GetValue(), GetIntegerType()); }
PLObject* PLInteger::UnaryPlus(PLContext* context) { return Clone(context); }
PLObject* PLInteger::Duplicate(PLContext* context) { return Clone(context); }
PLObject* PLInteger::CopyForAssign(PLContext* context) {
  return WithOwnClass(context->NewInteger(GetValue(), GetIntegerType()));
}

// Subtracting as unsigned makes INT64_MIN wrap to itself, where signed negation would be undefined
// behaviour.
PLObject* PLInteger::UnaryMinus(PLContext* context) {
  return context->NewInteger(static_cast<int64_t>(0 - static_cast<uint64_t>(GetValue())), GetIntegerType());
}

PLObject* PLInteger::BitNot(PLContext* context) { return context->NewInteger(~GetValue(), GetIntegerType()); }

// Changes this very object, so every holder sees the new value; the caller gets an added reference
// to it, not a copy.
PLObject* PLInteger::Increment(PLContext*) {
  StoreValue(ReduceInteger(static_cast<int64_t>(static_cast<uint64_t>(GetValue()) + 1), GetIntegerType()));
  return Retain(this);
}

PLObject* PLInteger::Decrement(PLContext*) {
  StoreValue(ReduceInteger(static_cast<int64_t>(static_cast<uint64_t>(GetValue()) - 1), GetIntegerType()));
  return Retain(this);
}

PLObject* PLInteger::Binary(PLContext* context, PLObject* operand, PLBinaryOperator op) {
  int64_t right;
  bool integral = operand->IsInteger() && operand->GetInteger(right);
  // Remainder, shifts and bit operators read even a real operand as an integer, so 7 % 2.0 takes
  // this branch. The range test relies on the enum keeping shift and bit operators contiguous.
  if (integral || op == binaryModulo || (op >= binaryShiftLeft && op <= binaryBitXor)) {
    if (!integral && !operand->GetInteger(right)) {
      return nullptr;
    }
    if (IsComparison(op)) {
      return context->NewBoolean(ApplyComparison<int64_t>(op, GetValue(), right));
    }
    if ((op == binaryDivide || op == binaryModulo) && right == 0) {
      Raise(context, u"零除算エラー");
      return nullptr;
    }
    // The result is int64 whatever the operands' types: two int8 values of 100 add up to 200.
    return context->NewInteger(ApplyIntegerOperator(op, GetValue(), right), integerInt64);
  }
  // Tested before GetReal, so 1 + "2" joins text even though the String might read as a number.
  if (op == binaryAdd && operand->IsString()) {
    return NewConcatenation(context, this, operand);
  }
  double real;
  if (!operand->GetReal(real)) {
    return nullptr;
  }
  double left = static_cast<double>(GetValue());
  if (IsComparison(op)) {
    return context->NewBoolean(ApplyComparison<double>(op, left, real));
  }
  return context->NewReal(ApplyRealOperator(op, left, real));
}

PL_VALUE_BINARY_OPERATORS(PLInteger)

PLObject* PLInteger::Assign(PLContext* context, PLObject* value) {
  int64_t integer;
  if (value == nullptr || !value->GetInteger(integer)) {
    Raise(context, u"整数へ変換できません");
    return nullptr;
  }
  // A String reads INT64_MIN for a text without a number: storing that
  // would turn the value wrong without a word.
  if (integer == INT64_MIN && HoldsNoNumber(value, false)) {
    RaiseConversion(context, u"Integer");
    return nullptr;
  }
  StoreValue(ReduceInteger(integer, GetIntegerType()));
  return Retain(this);
}

// Answers 0 even when Assign refuses the source; the failure shows only in what Assign raised on
// context.
int PLInteger::AssignFrom(PLContext* context, PLObject* source) {
  ReleaseValue(context, Assign(context, source));
  return 0;
}

// The value as 8 little-endian bytes and the integer type as 4.
int PLInteger::WriteBinary(PLContext*, SSystem::SFileInterface* file) {
  uint8_t bytes[12];
  auto value = static_cast<uint64_t>(GetValue());
  auto type = static_cast<uint32_t>(GetIntegerType());
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  for (int i = 0; i < 4; ++i) {
    bytes[8 + i] = static_cast<uint8_t>(type >> (8 * i));
  }
  return WriteRecordBytes(file, bytes, sizeof bytes) ? 0 : 1;
}

// An integer type outside 0..7 is refused: the value stays as it was.
int PLInteger::ReadBinary(PLContext*, SSystem::SFileInterface* file) {
  // All 12 bytes are read and the type checked before SetValue, so a short record also leaves the
  // object unchanged.
  uint8_t bytes[12];
  if (!ReadRecordBytes(file, bytes, sizeof bytes)) {
    return 1;
  }
  uint64_t value = 0;
  uint32_t type = 0;
  for (int i = 0; i < 8; ++i) {
    value |= uint64_t{bytes[i]} << (8 * i);
  }
  for (int i = 0; i < 4; ++i) {
    type |= uint32_t{bytes[8 + i]} << (8 * i);
  }
  // Being unsigned, a type written as negative reads as a huge number and fails this one test.
  if (type >= kIntegerTypeCount) {
    return 1;
  }
  SetValue(static_cast<int64_t>(value), static_cast<int32_t>(type));
  return 0;
}

int PLInteger::WriteXml(PLContext*, SSystem::SXMLDocument* element) {
  element->SetAttrHexInteger(u"int64", static_cast<uint64_t>(GetValue()));
  element->SetAttrInteger(u"type", GetIntegerType());
  return 0;
}

int PLInteger::ReadXml(PLContext*, SSystem::SXMLDocument* element) {
  // Checked at 64 bits before narrowing: 4294967296 would otherwise become type 0. A missing
  // attribute reads as 0 and is accepted.
  int64_t type = element->GetAttrInteger(u"type", 0);
  if (type < 0 || type >= kIntegerTypeCount) {
    return 1;
  }
  SetValue(static_cast<int64_t>(element->GetAttrHexInteger(u"int64", 0)), static_cast<int32_t>(type));
  return 0;
}

}  // namespace Palimor
