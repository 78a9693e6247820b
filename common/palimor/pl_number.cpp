// Palimor::PLNumber and Palimor::PLBoolean: the Number and boolean values.
#include "common/palimor/pl_number.h"

#include <cmath>
#include <cstring>

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

// Implements a number that is at any time in a 32-bit integer mode or a real mode, and a boolean
// built on it. Binary computes in integers when both sides are integers and otherwise mostly in
// doubles, answering new objects, while Step and Assign change the object in place and return it
// retained. A true boolean stores 1 but reads as -1 through GetInteger and GetReal, so it matters
// which accessor a line uses. Records store the mode with the value, so a number read back has the
// mode it was written in.
VKL_IMPLEMENT_RUNTIME_CLASS(PLNumber, "Palimor::PLNumber", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLBoolean, "Palimor::PLBoolean", PLNumber)

int64_t RoundRealToInteger(double value) {
  // 2^63 is exact in a double; everything at or beyond it in magnitude (and
  // NaN) is what the processor's conversion calls indefinite.
  double rounded = std::nearbyint(value);
  // The test is negated because NaN fails both comparisons and so lands here; the cast below is
  // undefined for NaN and for values out of range. Under the default rounding mode ties go to
  // even: 2.5 gives 2, 3.5 gives 4.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    return INT64_MIN;
  }
  return static_cast<int64_t>(rounded);
}

namespace {

bool IsName(const char16_t* name, const char16_t* expected) {
  return name != nullptr && SSystem::SString::Compare(name, expected) == 0;
}

// Keeps the low 32 bits and extends their sign: 4294967295 becomes -1, and INT64_MIN becomes 0.
int64_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

// --- conversions

const char16_t* PLNumber::GetTypeName() { return u"Number"; }
PLObject* PLNumber::IsInstanceOfName(const char16_t* name) { return IsName(name, u"Number") ? this : nullptr; }
bool PLNumber::IsInteger() { return IsIntegerMode(); }
bool PLNumber::IsNumber() { return true; }
bool PLNumber::IsObject() { return false; }

bool PLNumber::GetInteger(int64_t& value) {
  // A real past 32 bits wraps: 3000000000.0 reads as -1294967296. NaN and the infinities pass
  // through INT64_MIN and read as 0.
  value = IsIntegerMode() ? GetIntegerValue() : Low32(RoundRealToInteger(GetRealValue()));
  return true;
}

bool PLNumber::GetReal(double& value) {
  value = AsReal();
  return true;
}

// NaN counts as true, since it does not equal 0.0; -0.0 counts as false.
bool PLNumber::IsTrue() { return IsIntegerMode() ? GetIntegerValue() != 0 : !(GetRealValue() == 0.0); }

bool PLNumber::ToString(SSystem::SString& text) {
  if (IsIntegerMode()) {
    text.FromInteger(GetIntegerValue());
  } else {
    text.FromReal(GetRealValue());
  }
  return true;
}

bool PLNumber::Equals(PLObject* other) {
  if (other == nullptr) {
    return false;
  }
  int32_t type = other->GetTypeCode();
  if (type == typeNumber || type == typeBoolean) {
    auto* number = static_cast<PLNumber*>(other);
    // Between numbers the mode is part of the value: integer 1 and real 1.0 are unequal. Other
    // types are compared by their real form further down.
    if (IsIntegerMode() != number->IsIntegerMode()) {
      return false;
    }
    return IsIntegerMode() ? GetIntegerValue() == number->GetIntegerValue()
                           : GetRealValue() == number->GetRealValue();
  }
  double real;
  return other->GetReal(real) && AsReal() == real;
}

int PLNumber::SetInteger(int64_t value) {
  // The range is symmetric, so -2147483648 goes to the real mode although 32 bits could hold it;
  // Step draws the same line. Past 2^53 the double rounds: 9007199254740993 is stored as
  // 9007199254740992.
  if (value >= -2147483647 && value <= 2147483647) {
    SetIntegerMode(static_cast<int32_t>(value));
  } else {
    SetRealMode(static_cast<double>(value));
  }
  return 0;
}

int PLNumber::SetReal(double value) {
  SetRealMode(value);
  return 0;
}

int PLNumber::SetString(const char16_t* text) {
  bool error = false;
  // The value is stored even when the text is in error, and in the real mode even for a whole
  // number: "5" becomes 5.0.
  SetRealMode(SSystem::SString(text).AsReal(&error));
  return error ? 1 : 0;
}

PLObject* PLNumber::Clone(PLContext* context) { return context->NewReal(AsReal()); }
PLObject* PLNumber::UnaryPlus(PLContext* context) { return Clone(context); }
PLObject* PLNumber::Duplicate(PLContext* context) { return Clone(context); }

// Unlike a clone, which is a real, the copy keeps the integer mode.
PLObject* PLNumber::CopyForAssign(PLContext* context) {
  return WithOwnClass(IsIntegerMode() ? context->NewNumber(GetIntegerValue()) : context->NewReal(GetRealValue()));
}

// --- operators

PLObject* PLNumber::UnaryMinus(PLContext* context) {
  if (IsIntegerMode()) {
    // Negating as unsigned avoids signed overflow: -2147483648 stays as it is. The result is an
    // Integer, not a Number.
    int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(GetIntegerValue()));
    return context->NewInteger(negated, integerInt64);
  }
  return context->NewReal(-GetRealValue());
}

PLObject* PLNumber::BitNot(PLContext* context) {
  int64_t value;
  GetInteger(value);
  return context->NewInteger(static_cast<int32_t>(~static_cast<uint32_t>(value)), integerInt64);
}

// A step gives the nearest integer of the value plus delta: in the integer
// mode while that fits in 32 bits, in the real mode past them rather than
// wrapping round (a double variable counting past 2^31 goes on counting).
void PLNumber::Step(int delta) {
  // Adding in double cannot overflow: 2147483647 plus 1 gives 2147483648.0 in the real mode, and a
  // step down from there returns to the integer mode. 1.6 rounds to 2 first and steps up to 3. NaN
  // fails the range test and stays real.
  const double stepped =
      (IsIntegerMode() ? static_cast<double>(GetIntegerValue()) : std::nearbyint(GetRealValue())) + delta;
  if (stepped >= -2147483647.0 && stepped <= 2147483647.0) {
    SetIntegerMode(static_cast<int32_t>(stepped));
  } else {
    SetRealMode(stepped);
  }
}

PLObject* PLNumber::Increment(PLContext*) {
  Step(1);
  // The object itself has changed, so every holder of it sees the new value; the extra reference
  // is for the caller.
  return Retain(this);
}

PLObject* PLNumber::Decrement(PLContext*) {
  Step(-1);
  return Retain(this);
}

// operand must not be null. Arithmetic and comparisons try integers first and then reals, division
// is always real, and the remaining operators are integer only. A null answer means the operand
// could not be converted or, for modulo, that an error was raised.
PLObject* PLNumber::Binary(PLContext* context, PLObject* operand, PLBinaryOperator op) {
  switch (op) {
    case binaryMultiply:
    case binaryAdd:
    case binarySubtract:
    case binaryEqual:
    case binaryNotEqual:
    case binaryGreaterOrEqual:
    case binaryGreater:
    case binaryLessOrEqual:
    case binaryLess: {
      int64_t right;
      if (IsIntegerMode() && operand->IsInteger() && operand->GetInteger(right)) {
        // Two booleans compare their truths (their integers are 1 and -1).
        if ((op == binaryEqual || op == binaryNotEqual) && m_nTypeCode == typeBoolean) {
          PLObject* target = operand->Dereference();
          if (target != nullptr && target->GetTypeCode() == typeBoolean) {
            bool same = (GetIntegerValue() != 0) == static_cast<PLBoolean*>(target)->GetTruth();
            return context->NewBoolean(op == binaryEqual ? same : !same);
          }
        }
        if (IsComparison(op)) {
          return context->NewBoolean(ApplyComparison<int64_t>(op, GetIntegerValue(), right));
        }
        return context->NewInteger(ApplyIntegerOperator(op, GetIntegerValue(), right), integerInt64);
      }
      // Has to come before the conversion to a real: a string can also read as a number, and 1 +
      // "2" must join the texts, not add.
      if (op == binaryAdd && operand->IsString()) {
        return NewConcatenation(context, this, operand);
      }
      // The real paths take this value's own real form: -1 for a true boolean,
      // as its integer form is on the integer-only paths below.
      double left;
      double real;
      GetReal(left);
      if (!operand->GetReal(real)) {
        return nullptr;
      }
      if (IsComparison(op)) {
        return context->NewBoolean(ApplyComparison<double>(op, left, real));
      }
      return context->NewReal(ApplyRealOperator(op, left, real));
    }
    case binaryDivide: {
      double left;
      double real;
      GetReal(left);
      if (!operand->GetReal(real)) {
        return nullptr;
      }
      // Two integers divide as reals too, so 7 / 2 gives 3.5. A zero divisor is not refused here,
      // unlike in modulo: 1 / 0 gives infinity.
      return context->NewReal(left / real);
    }
    default: {
      int64_t left;
      int64_t right;
      GetInteger(left);
      if (!operand->GetInteger(right)) {
        return nullptr;
      }
      // The test sees the converted operand, so a Number of 0.4, rounded to 0, raises the error as
      // well.
      if (op == binaryModulo && right == 0) {
        Raise(context, u"零除算エラー");
        return nullptr;
      }
      return context->NewInteger(ApplyIntegerOperator(op, left, right), integerInt64);
    }
  }
}

PL_VALUE_BINARY_OPERATORS(PLNumber)

void PLNumber::AssignNumeric(PLObject* value) {
  // The caller must have checked that value is non-null and numeric: whatever is not an Integer is
  // cast to PLNumber unchecked. The source's mode carries over, so a real 5.0 stays real.
  if (value->GetTypeCode() == typeInteger) {
    PLNumber::SetInteger(static_cast<PLInteger*>(value)->GetValue());
    return;
  }
  auto* number = static_cast<PLNumber*>(value);
  if (number->IsIntegerMode()) {
    PLNumber::SetInteger(number->GetIntegerValue());
  } else {
    SetRealMode(number->GetRealValue());
  }
}

PLObject* PLNumber::Assign(PLContext* context, PLObject* value) {
  if (value != nullptr && IsNumeric(value)) {
    AssignNumeric(value);
    return Retain(this);
  }
  int64_t integer;
  double real;
  if (value != nullptr && value->IsInteger() && value->GetInteger(integer)) {
    // An Integer past 32 bits keeps its value in the real mode.
    SetInteger(integer);
  } else if (value != nullptr && value->GetReal(real)) {
    // A String reads 0.0 for a text without a number.
    if (real == 0.0 && HoldsNoNumber(value, true)) {
      // Only a reading of exactly 0.0 needs the extra check, which separates a text that says 0
      // from one with no number. Here and in the last branch the old value is left as it was.
      RaiseConversion(context, u"Number");
      return nullptr;
    }
    SetRealMode(real);
  } else {
    Raise(context, u"数値へ変換できません");
    return nullptr;
  }
  return Retain(this);
}

int PLNumber::AssignFrom(PLContext* context, PLObject* source) {
  // The answer is 0 even if Assign fails; the error raised in the context is then the only sign.
  ReleaseValue(context, Assign(context, source));
  return 0;
}

// --- records

int PLNumber::WriteBinary(PLContext*, SSystem::SFileInterface* file) {
  // The record is a flag byte followed by the value: 5 bytes for the integer mode, 9 for the real
  // mode. Copying the bits of the double keeps -0.0 and NaN exact.
  const bool integer = IsIntegerMode();
  uint8_t flag = integer ? 1 : 0;
  WriteRecordBytes(file, &flag, 1);
  if (integer) {
    WriteRecordU32(file, static_cast<uint32_t>(GetIntegerValue()));
  } else {
    uint64_t bits;
    const double real = GetRealValue();
    std::memcpy(&bits, &real, sizeof(bits));
    WriteRecordU64(file, bits);
  }
  return 0;
}

int PLNumber::ReadBinary(PLContext*, SSystem::SFileInterface* file) {
  uint8_t flag;
  if (!ReadRecordBytes(file, &flag, 1)) {
    return 1;
  }
  // Any nonzero flag means the integer mode. The modes are set only after a complete read, so a
  // record cut short returns 1 and leaves the old value.
  if (flag != 0) {
    uint32_t integer;
    if (!ReadRecordU32(file, integer)) {
      return 1;
    }
    SetIntegerMode(static_cast<int32_t>(integer));
  } else {
    uint64_t bits;
    if (!ReadRecordU64(file, bits)) {
      return 1;
    }
    double real;
    std::memcpy(&real, &bits, sizeof(real));
    SetRealMode(real);
  }
  // Brings a boolean back to a stored 0 or 1 whatever the record held: 7 and 0.5 both become 1.
  if (m_nTypeCode == typeBoolean) {
    SetIntegerMode(IsTrue() ? 1 : 0);
  }
  return 0;
}

int PLNumber::WriteXml(PLContext*, SSystem::SXMLDocument* element) {
  if (IsIntegerMode()) {
    element->SetAttrString(u"type", u"int32");
    element->SetAttrInteger(u"int32", GetIntegerValue());
  } else {
    element->SetAttrString(u"type", u"double");
    element->SetAttrReal(u"double", GetRealValue());
  }
  return 0;
}

int PLNumber::ReadXml(PLContext*, SSystem::SXMLDocument* element) {
  // Any other type, or none, is read as a double, with 0.0 for a missing attribute.
  if (element->GetAttrString(u"type") == u"int32") {
    SetIntegerMode(static_cast<int32_t>(static_cast<uint32_t>(element->GetAttrInteger(u"int32", 0))));
  } else {
    SetRealMode(element->GetAttrReal(u"double", 0.0));
  }
  return 0;
}

// --- the boolean's own operations

const char16_t* PLBoolean::GetTypeName() { return u"Boolean"; }

PLObject* PLBoolean::IsInstanceOfName(const char16_t* name) {
  // A boolean also passes as a Number, though a Number does not pass as a Boolean.
  return IsName(name, u"Boolean") || IsName(name, u"Number") ? this : nullptr;
}

bool PLBoolean::GetInteger(int64_t& value) {
  // True has all bits set, so BitNot turns it into 0 and false into -1.
  value = GetTruth() ? -1 : 0;
  return true;
}

bool PLBoolean::GetReal(double& value) {
  value = GetTruth() ? -1.0 : 0.0;
  return true;
}

bool PLBoolean::ToString(SSystem::SString& text) {
  text = GetTruth() ? u"true" : u"false";
  return true;
}

bool PLBoolean::Equals(PLObject* other) {
  // Looks through references first and accepts only booleans: a Number 1 does not equal true here,
  // while PLNumber::Equals, asked from the Number's side, compares the stored 1 and says it does.
  PLObject* target = other != nullptr ? other->Dereference() : nullptr;
  return target != nullptr && target->GetTypeCode() == typeBoolean &&
         static_cast<PLBoolean*>(target)->GetTruth() == GetTruth();
}

PLObject* PLBoolean::Clone(PLContext* context) { return context->NewBoolean(GetTruth()); }
PLObject* PLBoolean::CopyForAssign(PLContext* context) { return WithOwnClass(Clone(context)); }

PLObject* PLBoolean::Assign(PLContext*, PLObject* value) {
  // Cannot fail: null gives false, and any other value gives its own truth.
  SetTruth(value != nullptr && value->IsTrue());
  return Retain(this);
}

int PLBoolean::WriteXml(PLContext*, SSystem::SXMLDocument* element) {
  element->SetAttrString(u"boolean", GetTruth() ? u"true" : u"false");
  return 0;
}

int PLBoolean::ReadXml(PLContext*, SSystem::SXMLDocument* element) {
  // Only the exact text "true" reads as true; "True" or a missing attribute gives false.
  SetTruth(element->GetAttrString(u"boolean") == u"true");
  return 0;
}

}  // namespace Palimor
