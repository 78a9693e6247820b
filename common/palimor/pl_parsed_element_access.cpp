// Palimor::PLParsedEvaluator: element access of parsed expressions and
// statements (`a[i]` read or assigned, `a[i] = arithmetic;`).
#include "common/palimor/pl_parsed_evaluator.h"

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

PLObject* PLParsedEvaluator::ArrayClassOf(PLContext* context, PLObject* value, PLClass* target) {
  PLVirtualMachine* machine = context->m_pMachine;
  PLClass* arrayClass = machine != nullptr ? machine->GetArrayClass(target, 1) : nullptr;
  context->ReleaseObject(value);
  return PLObject::Retain(arrayClass);
}

namespace {

// The element at as the left side of an assignment: an array's own answer
// (which keeps a String from being assigned into in place), taken from the
// array that value holds now, held while it answers.
PLObject* ElementToAssign(PLContext* context, PLObject* value, int32_t at) {
  const PLObjectHolder held(AcquireDereferenced(context, value), context);
  if (held.Get() == nullptr || held.Get()->GetRuntimeClass() != &PLArray::m_RuntimeClass) {
    return value->GetElement(context, at);
  }
  return static_cast<PLArray*>(held.Get())->GetElementToAssign(context, at);
}

}  // namespace

PLObject* PLParsedEvaluator::Element(PLContext* context, PLObject* value, PLObject* target, PLObject* index,
                                     bool assigned) {
  PLObject* result = nullptr;
  if (index != nullptr && index->Dereference() == nullptr) {
    context->RaiseException(u"要素の参照で指標が null です");
  } else if (index != nullptr && index->IsInteger()) {
    int64_t at = 0;
    index->GetInteger(at);
    // Indexes run to the value's member count: the length limit of an array
    // (so fixed and growing arrays take new elements), the members of others.
    // Memory views check their indexes themselves.
    if (AsTypedArrayPointer(target) != nullptr) {
      result = value->GetElement(context, at >= INT32_MIN && at <= INT32_MAX ? static_cast<int32_t>(at) : -1);
    } else if (at < 0 || at >= value->GetMemberCount()) {
      context->RaiseException(u"指標が範囲を超えています");
    } else if (assigned) {
      result = ElementToAssign(context, value, static_cast<int32_t>(at));
    } else {
      result = value->GetElement(context, static_cast<int32_t>(at));
    }
  } else if (index != nullptr) {
    SSystem::SString name;
    if (!index->ToString(name)) {
      context->RaiseException(u"要素の参照で指標型が不正です");
    } else {
      result = value->GetMember(context, name.GetString());
      if (result != nullptr && !context->CheckMemberAccess(value, result, name.GetString())) {
        context->ReleaseObject(result);
        result = nullptr;
      } else if (result == nullptr && assigned) {
        // An assignment would store into the null value, that is nowhere.
        context->RaiseNamed(name.GetString(), u" メンバが見つかりません");
      }
    }
  }
  context->ReleaseObject(index);
  context->ReleaseObject(value);
  return result;
}

bool PLParsedEvaluator::RunElementStore(PLContext* context, PLCodeStream& code, const PLElementStore& store) {
  using Value = PLMixedArithmetic::Value;
  // The statement's level, its index's or value's and the operands'
  // before the cap; a name that is a class starts a declaration.
  const int32_t depth =
      store.pIndex->GetDepth() > store.pValue->GetDepth() ? store.pIndex->GetDepth() : store.pValue->GetDepth();
  if (context->m_nEvaluateDepth + 3 + depth > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) ||
      (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0 ||
      (!PLIntegerNames::NamesNoClass(context, store.pArray) && context->FindSymbolClass(store.pArray) != nullptr)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLObject* variable = context->PeekKeptVariable(store.pArray);
  // A constant's elements are constants too.
  if (variable == nullptr || variable->IsConst()) {
    return false;
  }
  auto find = [context](const PLCodeSymbol* symbol) { return context->PeekKeptVariable(symbol); };
  Value index;
  Value value;
  if (!PLMixedArithmetic::Evaluate(*store.pIndex, find, nullptr, index) || index.kind == Value::real ||
      index.nInteger < 0 || index.nInteger > INT32_MAX ||
      !PLMixedArithmetic::Evaluate(*store.pValue, find, nullptr, value)) {
    return false;
  }
  // Held while it is written: another thread may store into the variable.
  PLObjectHolder held(AcquireDereferenced(context, variable), context);
  PLObject* target = held.Get();
  if (target == nullptr || target->GetRuntimeClass() != &PLArray::m_RuntimeClass || target->IsConst() ||
      !static_cast<PLArray*>(target)->AssignIntegerElement(static_cast<uint32_t>(index.nInteger),
                                                           PLMixedArithmetic::IntegerOf(value))) {
    return false;
  }
  code.SetCursor(store.nEnd);
  code.Next();
  return true;
}

}  // namespace Palimor
