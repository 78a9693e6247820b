// The class "Date".
#include "common/palimor/classes/pl_date_class.h"

#include <iterator>

#include "common/palimor/classes/pl_date.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLDateClass, "Palimor::PLDateClass", PLClass)

namespace DateNatives {

using Kind = PLNativeMethodKind;
using SSystem::DATE_TIME;

// `this` as a Date, or null after raising.
PLDate* ThisDate(PLContext* context, PLObject* self) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  PLDate* date = target != nullptr && target->GetTypeCode() == typeOther ? vkl_cast<PLDate>(target) : nullptr;
  if (date == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, u"Date");
  }
  return date;
}

PLObject* ConstructNow(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLDate* date = ThisDate(context, self)) {
    SSystem::CurrentLocalDate(date->GetDate());
  }
  return nullptr;
}

PLObject* SetTime(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLDate* date = ThisDate(context, self)) {
    date->SetTime(PLArguments(args, count).GetLong(0));
  }
  return nullptr;
}

PLObject* CompareTo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDate* date = ThisDate(context, self);
  if (date == nullptr) {
    return nullptr;
  }
  PLObject* argument = PLArguments(args, count).GetObject(0);
  PLDate* other = argument != nullptr && argument->GetTypeCode() == typeOther ? vkl_cast<PLDate>(argument) : nullptr;
  if (other == nullptr) {
    return RaiseNative(context, u"Date.compareTo の引数が Date ではありません");
  }
  return context->NewInteger(date->GetDate().Compare(other->GetDate()), integerInt64);
}

// One field of the record as an "int" result.
template <int (*Field)(const DATE_TIME&)>
PLObject* Getter(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLDate* date = ThisDate(context, self);
  return date != nullptr ? context->NewInteger(Field(date->GetDate()), integerInt64) : nullptr;
}

int DayOfMonth(const DATE_TIME& date) { return date.day; }
int DayOfWeek(const DATE_TIME& date) { return date.dayOfWeek; }
int Hours(const DATE_TIME& date) { return date.hour; }
int Minutes(const DATE_TIME& date) { return date.minute; }
int Month(const DATE_TIME& date) { return date.month - 1; }
int Seconds(const DATE_TIME& date) { return date.second; }
int FullYear(const DATE_TIME& date) { return static_cast<int16_t>(date.year); }
int Year(const DATE_TIME& date) { return FullYear(date) - 1900; }

PLObject* GetTime(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLDate* date = ThisDate(context, self);
  return date != nullptr ? context->NewInteger(date->GetTime(), integerInt64) : nullptr;
}

PLObject* GetTimezoneOffset(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewInteger(SSystem::DifferenceInLocalTime(nullptr, 0) / 60, integerInt64);
}

// A setter that stores the argument's low 16 bits as they are.
template <uint16_t DATE_TIME::*Field>
PLObject* StoreField(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLDate* date = ThisDate(context, self)) {
    date->GetDate().*Field = static_cast<uint16_t>(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

// A setter that builds year, month and day from the argument and the record
// and renormalises them through the day number; the time stays.
template <void (*Change)(int value, int& year, int& month, int& day)>
PLObject* SetThroughDayNumber(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDate* date = ThisDate(context, self);
  if (date == nullptr) {
    return nullptr;
  }
  DATE_TIME& record = date->GetDate();
  int year = static_cast<int16_t>(record.year);
  int month = record.month;
  int day = record.day;
  Change(PLArguments(args, count).GetInt(0), year, month, day);
  record.SetDayNumber(DATE_TIME::GetDayNumber(year, month, day));
  return nullptr;
}

void ChangeDay(int value, int&, int&, int& day) { day = value; }
void ChangeMonth(int value, int&, int& month, int&) { month = value + 1; }
void ChangeYear(int value, int& year, int&, int&) { year = value + 1900; }
void ChangeFullYear(int value, int& year, int&, int&) { year = value; }

constexpr PLNativeConstructor kConstructors[] = {
    {nullptr, &ConstructNow},
    {u"long dateVal", &SetTime},
};

const PLNativeMethod kMethods[] = {
    {u"compareTo", u"int", u"Date date", &CompareTo, Kind::constMethod, nullptr},
    {u"getDate", u"int", nullptr, &Getter<DayOfMonth>, Kind::constMethod, nullptr},
    {u"getDay", u"int", nullptr, &Getter<DayOfWeek>, Kind::constMethod, nullptr},
    {u"getHours", u"int", nullptr, &Getter<Hours>, Kind::constMethod, nullptr},
    {u"getMinutes", u"int", nullptr, &Getter<Minutes>, Kind::constMethod, nullptr},
    {u"getMonth", u"int", nullptr, &Getter<Month>, Kind::constMethod, nullptr},
    {u"getSeconds", u"int", nullptr, &Getter<Seconds>, Kind::constMethod, nullptr},
    {u"getYear", u"int", nullptr, &Getter<Year>, Kind::constMethod, nullptr},
    {u"getFullYear", u"int", nullptr, &Getter<FullYear>, Kind::constMethod, nullptr},
    {u"getTime", u"long", nullptr, &GetTime, Kind::constMethod, nullptr},
    {u"getTimezoneOffset", u"int", nullptr, &GetTimezoneOffset, Kind::constMethod, nullptr},
    {u"setDate", nullptr, u"int date", &SetThroughDayNumber<ChangeDay>, Kind::method, nullptr},
    {u"setHours", nullptr, u"int hours", &StoreField<&DATE_TIME::hour>, Kind::method, nullptr},
    {u"setMinutes", nullptr, u"int minutes", &StoreField<&DATE_TIME::minute>, Kind::method, nullptr},
    {u"setMonth", nullptr, u"int month", &SetThroughDayNumber<ChangeMonth>, Kind::method, nullptr},
    {u"setSeconds", nullptr, u"int seconds", &StoreField<&DATE_TIME::second>, Kind::method, nullptr},
    {u"setYear", nullptr, u"int year", &SetThroughDayNumber<ChangeYear>, Kind::method, nullptr},
    {u"setFullYear", nullptr, u"int year", &SetThroughDayNumber<ChangeFullYear>, Kind::method, nullptr},
    {u"setTime", nullptr, u"long time", &SetTime, Kind::method, nullptr},
};

}  // namespace DateNatives

void PLDateClass::DefineMembers(PLContext* context) {
  SSystem::DATE_TIME now;
  SSystem::CurrentLocalDate(now);
  SetTemplate(new PLDate(this, now));
  DefineNativeConstructors(context, this, DateNatives::kConstructors, std::size(DateNatives::kConstructors),
                           false);
  DefineNativeMethods(context, this, DateNatives::kMethods, std::size(DateNatives::kMethods));
}

PLClass* MakeDateClass(PLClass* classClass, const char16_t* name) { return new PLDateClass(classClass, name); }

}  // namespace Palimor
