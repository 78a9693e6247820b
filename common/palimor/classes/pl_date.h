// Palimor::PLDate: the value of the script class "Date": a local calendar
// date and time of day held in the object itself. Conversions to and from
// milliseconds since 1970-01-01 00:00 UTC use the zone offset in force at
// the instant converted.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/system/s_platform_services.h"

namespace Palimor {

class ZORVIK_API PLDate : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLDate, PLObject)

 public:
  PLDate(PLClass* owner, const SSystem::DATE_TIME& date) : PLObject(owner, typeOther), m_date(date) {}

  SSystem::DATE_TIME& GetDate() { return m_date; }
  const SSystem::DATE_TIME& GetDate() const { return m_date; }
  int64_t GetTime() const { return m_date.GetUtcMilliseconds(); }
  void SetTime(int64_t milliseconds) { m_date.SetUtcMilliseconds(milliseconds); }

  // Milliseconds since the epoch.
  bool GetInteger(int64_t& value) override;
  // "YYYY/MM/DD hh:mm:ss.mmm".
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  PLObject* Clone(PLContext* context) override;
  // The comparisons give false when the operand is no Date.
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreaterOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreater(PLContext* context, PLObject* operand) override;
  PLObject* IsLessOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsLess(PLContext* context, PLObject* operand) override;
  // From a Date: its record; from an integer: those milliseconds.
  PLObject* Assign(PLContext* context, PLObject* value) override;

 private:
  // The operand as a Date (dereferenced, borrowed), or null.
  static PLDate* AsDate(PLObject* operand);
  // Compares with the operand and turns the result into a boolean; false
  // when the operand is no Date.
  PLObject* CompareWith(PLContext* context, PLObject* operand, bool (*test)(int));

  SSystem::DATE_TIME m_date;
};

}  // namespace Palimor
