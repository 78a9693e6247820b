// The value of the script class "Date".
#include "common/palimor/classes/pl_date.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_string.h"

namespace Palimor {

// Holds a calendar record and presents it to scripts as a number, a text, an operand of
// comparisons and a target of assignment. Operands pass through AsDate, which follows references
// and rejects what is no Date. The comparison operators share CompareWith and differ in the test
// they apply to the sign of DATE_TIME::Compare. The record is the one state kept; milliseconds are
// worked out from it when asked for.
VKL_IMPLEMENT_RUNTIME_CLASS(PLDate, "Palimor::PLDate", PLObject)

PLDate* PLDate::AsDate(PLObject* operand) {
  PLObject* target = operand != nullptr ? operand->Dereference() : nullptr;
  // The type code matches the typeOther that the constructor sets, so objects of other kinds are
  // dismissed before the cast is tried.
  return target != nullptr && target->GetTypeCode() == typeOther ? vkl_cast<PLDate>(target) : nullptr;
}

bool PLDate::GetInteger(int64_t& value) {
  value = GetTime();
  return true;
}

bool PLDate::ToString(SSystem::SString& text) {
  // The cast makes the year signed, so a year field of 0xFFFF prints as -001 and not as 65535.
  text.Format(u"%04d/%02d/%02d %02d:%02d:%02d.%03d", static_cast<int16_t>(m_date.year), m_date.month, m_date.day,
              m_date.hour, m_date.minute, m_date.second, m_date.millisecond);
  return true;
}

bool PLDate::Equals(PLObject* other) {
  PLDate* date = AsDate(other);
  return date != nullptr && m_date.Compare(date->m_date) == 0;
}

PLObject* PLDate::Clone(PLContext*) { return new PLDate(GetClass(), m_date); }

PLObject* PLDate::CompareWith(PLContext* context, PLObject* operand, bool (*test)(int)) {
  PLDate* date = AsDate(operand);
  // The null check comes first, so test never runs without an order. As a result a comparison with
  // a non-Date is false even for "not equal": both == and != give false there.
  return context->NewBoolean(date != nullptr && test(m_date.Compare(date->m_date)));
}

PLObject* PLDate::IsEqual(PLContext* context, PLObject* operand) {
  return CompareWith(context, operand, [](int order) { return order == 0; });
}

PLObject* PLDate::IsNotEqual(PLContext* context, PLObject* operand) {
  return CompareWith(context, operand, [](int order) { return order != 0; });
}

PLObject* PLDate::IsGreaterOrEqual(PLContext* context, PLObject* operand) {
  return CompareWith(context, operand, [](int order) { return order >= 0; });
}

PLObject* PLDate::IsGreater(PLContext* context, PLObject* operand) {
  return CompareWith(context, operand, [](int order) { return order > 0; });
}

PLObject* PLDate::IsLessOrEqual(PLContext* context, PLObject* operand) {
  return CompareWith(context, operand, [](int order) { return order <= 0; });
}

PLObject* PLDate::IsLess(PLContext* context, PLObject* operand) {
  return CompareWith(context, operand, [](int order) { return order < 0; });
}

PLObject* PLDate::Assign(PLContext* context, PLObject* value) {
  // A Date also answers GetInteger, so it has to be tried first. Copying the record keeps its
  // fields exactly, while the way through milliseconds would apply the zone offset twice and could
  // shift a time in an hour that the clock repeats.
  if (PLDate* date = AsDate(value)) {
    m_date = date->m_date;
    // The result is this same object with a reference added for the caller, not a copy.
    return Retain(this);
  }
  int64_t milliseconds = 0;
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  // A null value or one without an integer form raises an error and leaves the date as it was.
  if (target == nullptr || !target->GetInteger(milliseconds)) {
    return RaiseNative(context, u"Date へ代入できません");
  }
  SetTime(milliseconds);
  return Retain(this);
}

}  // namespace Palimor
