// What the widget sprite classes ("ButtonSprite", "MessageSprite", ...)
// share: their nested classes, made with the machine's class "Class", given
// their outer class, defined and kept as a static member of it under their
// own name; and the reading of plain style objects member by member.
#pragma once

#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"

namespace Palimor {

template <class Nested>
void DefineNestedClass(PLContext* context, PLClass* outer, const char16_t* name) {
  auto* nested = new Nested(context->GetBuiltins().pClass, name);
  nested->SetOuterClass(outer);
  nested->Initialize(context);
  nested->CompleteDefinition(context);
  context->ReleaseObject(outer->CreateMember(context, name, nested));
}

// The integer (real) value of a member that exists and converts; fallback
// otherwise.
inline int64_t StyleIntegerMember(PLContext* context, PLObject* object, const char16_t* name, int64_t fallback) {
  PLObject* member = Lettering::MemberOf(context, object, name);
  int64_t value = fallback;
  if (member == nullptr || !member->Dereference()->GetInteger(value)) {
    value = fallback;
  }
  context->ReleaseObject(member);
  return value;
}

inline double StyleRealMember(PLContext* context, PLObject* object, const char16_t* name, double fallback) {
  PLObject* member = Lettering::MemberOf(context, object, name);
  double value = fallback;
  if (member == nullptr || !member->Dereference()->GetReal(value)) {
    value = fallback;
  }
  context->ReleaseObject(member);
  return value;
}

// Stores value (taken over) at index n of array, dropping what a refusal
// (an index past a fixed length) raises unless an exception was pending.
inline void StoreElementQuietly(PLContext* context, PLObject* array, int32_t n, PLObject* value) {
  const bool pending = context->HasException();
  context->ReleaseObject(array->SetElement(context, n, value));
  if (!pending && context->HasException()) {
    context->ClearException();
  }
}

}  // namespace Palimor
