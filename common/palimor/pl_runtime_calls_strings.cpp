// The runtime's appends of compiled code: `v = v + a + b ...` on a local
// variable made in the String the variable stands for, when nothing but
// the variable can see that String change.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_string.h"

namespace Palimor::runtime {
namespace {

// The String variable stands for when no one else can see it: the
// variable held by its slot alone (a `var` cell or a String variable,
// neither const), and a plain String held by the variable alone, whose
// text has no 0 unit (an append would cut it there first, which could not
// be taken back).
PLString* SoleVariableString(PLContext* context, PLObject* variable) {
  if (!variable->IsSoleReference() || variable->IsConst()) {
    return nullptr;
  }
  PLObject* value = variable;
  if (variable->GetRuntimeClass() == &PLPointer::m_RuntimeClass) {
    auto* cell = static_cast<PLPointer*>(variable);
    value = cell->GetDeclaredClass() == nullptr ? cell->GetTarget() : nullptr;
  }
  PLString* text = value != nullptr ? PLString::SoleTemporary(context, value) : nullptr;
  if (text == nullptr || text->GetLengthUpToZero() != static_cast<const PLString*>(text)->GetText().GetLength()) {
    return nullptr;
  }
  return text;
}

}  // namespace

AppendResult AppendToSoleString(PLContext* context, PLObject* variable, PLObject* const* pieces, int count) {
  PLString* text = SoleVariableString(context, variable);
  if (text == nullptr) {
    return AppendResult::notSole;
  }
  for (int i = 0; i < count; ++i) {
    if (pieces[i] == variable || pieces[i] == text) {
      return AppendResult::notSole;
    }
  }
  const unsigned length = static_cast<const PLString*>(text)->GetText().GetLength();
  for (int i = 0; i < count; ++i) {
    // A null piece reads as the null value, as `+` takes it.
    PLObject* right = pieces[i] != nullptr ? PLObject::Retain(pieces[i]) : context->NewPointer(nullptr, nullptr);
    PLObject* appended = text->AddInPlace(context, right);
    context->ReleaseObject(right);
    if (appended == nullptr) {
      // The sum would have failed on a String of its own: the variable's
      // text stays as it was.
      text->GetText().SetLength(length);
      return AppendResult::failed;
    }
    context->ReleaseObject(appended);
  }
  return AppendResult::appended;
}

}  // namespace Palimor::runtime
