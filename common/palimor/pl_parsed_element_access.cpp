// Palimor::PLParsedEvaluator: element access of parsed expressions and
// statements (`a[i]` read or assigned, `a[i] = arithmetic;`).
#include "common/palimor/pl_parsed_evaluator.h"

#include <vector>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_parsed_element_read.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/system/s_limits.h"
#include "linux/platform/pf_single_threaded.h"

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

namespace {

using MixedValue = PLMixedArithmetic::Value;

// The value of an element store's index or value as its steps give it on
// Integers and Numbers together (PLMixedArithmetic::Evaluate), a name or
// a literal alone read without the steps' loop: a name's value read under
// its cell's lock, a literal's as the step pushes it.
template <class Find>
[[gnu::always_inline]] inline bool ReadStoreOperand(const PLIntegerExpression& expression, Find& find,
                                                    MixedValue& value) {
  const std::vector<PLIntegerExpression::Step>& steps = expression.GetSteps();
  if (steps.size() != 1) {
    // Integers alone take their own steps first, which answer what the
    // mixed steps answer on Integers and refuse anything else.
    if (int64_t integer = 0; expression.Evaluate(find, 0, integer)) {
      return PLMixedArithmetic::Integer(integer, value);
    }
    return PLMixedArithmetic::Evaluate(expression, find, nullptr, value);
  }
  const PLIntegerExpression::Step& step = steps[0];
  if (step.code == PLIntegerExpression::codeLiteral) {
    return PLMixedArithmetic::Integer(step.value, value);
  }
  if (step.code == PLIntegerExpression::codeName) {
    PLObject* found = find(step.symbol);
    return found != nullptr && PLMixedArithmetic::Read(found, value);
  }
  return PLMixedArithmetic::Evaluate(expression, find, nullptr, value);
}

// The index and value of an element store: false where either is refused
// or the index is no Integer from 0 to INT32_MAX.
template <class Find>
[[gnu::always_inline]] inline bool ReadElementStore(const PLElementStore& store, Find& find, uint32_t& index,
                                                    int64_t& value) {
  MixedValue read;
  if (!ReadStoreOperand(*store.pIndex, find, read) || read.kind == MixedValue::real || read.nInteger < 0 ||
      read.nInteger > INT32_MAX) {
    return false;
  }
  index = static_cast<uint32_t>(read.nInteger);
  if (!ReadStoreOperand(*store.pValue, find, read)) {
    return false;
  }
  value = PLMixedArithmetic::IntegerOf(read);
  return true;
}

// The array the variable holds, with a reference of the caller's own
// (another thread may store into the variable and end the array while it
// is written), or null for anything else. A cell of an array, the usual
// case, is read without the general dereference.
[[gnu::always_inline]] inline PLArray* AcquireArray(PLContext* context, PLObject* variable) {
  PLObject* target = nullptr;
  if (variable->GetTypeCode() == typePointer) {
    target = static_cast<PLPointer*>(variable)->AcquireTarget();
    if (target != nullptr && target->GetTypeCode() != typeArray) {
      target = AcquireDereferencedFrom(context, target, true);
    }
  } else {
    target = AcquireDereferenced(context, variable);
  }
  if (target == nullptr) {
    return nullptr;
  }
  if (target->GetTypeCode() != typeArray || target->GetRuntimeClass() != &PLArray::m_RuntimeClass ||
      target->IsConst()) {
    context->ReleaseObject(target);
    return nullptr;
  }
  return static_cast<PLArray*>(target);
}

// The array of the variable's cell, borrowed, while the process has one
// thread: nothing can then replace or end it while an element is read or
// written, and no thread can start meanwhile (nothing is called). Null
// otherwise (the caller acquires the array), and for a constant.
[[gnu::always_inline]] inline PLArray* ArrayOfCellAlone(PLObject* variable) {
  if (!ZPlatform::IsSingleThreaded() || variable->GetTypeCode() != typePointer) {
    return nullptr;
  }
  PLObject* target = static_cast<PLPointer*>(variable)->GetTarget();
  if (target == nullptr || target->GetTypeCode() != typeArray ||
      target->GetRuntimeClass() != &PLArray::m_RuntimeClass || target->IsConst()) {
    return nullptr;
  }
  return static_cast<PLArray*>(target);
}

}  // namespace

template <class Names>
[[gnu::always_inline]] inline bool PLParsedEvaluator::TakesElementWay(PLContext* context, const Names& names,
                                                                  const PLCodeSymbol* symbol, int32_t levels) {
  return context->m_nEvaluateDepth + levels <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) &&
         (context->m_nOptions & PLContext::optionIntegerAsNumber) == 0 &&
         (names.NamesNoClass(symbol) || context->FindSymbolClass(symbol) == nullptr);
}

bool PLParsedEvaluator::ReadElementOfParse(PLContext* context, const PLCodeSymbol* symbol,
                                           const PLIntegerExpression& index, PLElementRead& read) {
  // The declaration's level, the index's and its operands' before the cap.
  const PLIntegerNames::Peeked names{context};
  if (!TakesElementWay(context, names, symbol, 3 + index.GetDepth())) {
    return false;
  }
  PLObject* variable = names.Find(symbol);
  if (variable == nullptr || variable->IsConst()) {
    return false;
  }
  auto find = [&names](const PLCodeSymbol* name) { return names.Find(name); };
  MixedValue at;
  if (!ReadStoreOperand(index, find, at) || at.kind != MixedValue::integer || at.nInteger < 0 ||
      at.nInteger > INT32_MAX) {
    return false;
  }
  const auto slot = static_cast<uint32_t>(at.nInteger);
  bool found = false;
  if (PLArray* own = ArrayOfCellAlone(variable)) {
    found = own->ReadSlotAlone(slot, read.pObject, read.nPacked, read.pPackedClass);
  } else if (PLArray* array = AcquireArray(context, variable)) {
    found = array->ReadSlot(slot, read.pObject, read.nPacked, read.pPackedClass);
    context->ReleaseObject(array);
  }
  if (found) {
    context->SetMemberContainer(nullptr);
  }
  return found;
}

namespace {

// The evaluation levels an element store's general reading counts: the
// statement's, its index's or value's and the operands'.
int32_t ElementStoreLevels(const PLElementStore& store) {
  const int32_t depth =
      store.pIndex->GetDepth() > store.pValue->GetDepth() ? store.pIndex->GetDepth() : store.pValue->GetDepth();
  return 3 + depth;
}

// Names a loop keeps: none of them is a class while the kept answers hold.
struct KeptNoClass {
  bool NamesNoClass(const PLCodeSymbol*) const { return true; }
};

}  // namespace

bool PLParsedEvaluator::TakesKeptElementWay(PLContext* context, const PLElementStore& store) {
  return TakesElementWay(context, KeptNoClass{}, store.pArray, ElementStoreLevels(store));
}

bool PLParsedEvaluator::WriteIntegerElement(PLContext* context, PLObject* variable, uint32_t index, int64_t value) {
  // With one thread in the process nothing can replace or end the array a
  // cell holds while it is written, and no thread can start meanwhile:
  // the write needs no reference of its own.
  if (PLArray* own = ArrayOfCellAlone(variable)) {
    return own->AssignIntegerElementAlone(index, value);
  }
  PLArray* array = AcquireArray(context, variable);
  if (array == nullptr) {
    return false;
  }
  const bool written = array->AssignIntegerElement(index, value);
  context->ReleaseObject(array);
  return written;
}

template <class Names>
[[gnu::always_inline]] inline bool PLParsedEvaluator::WriteElement(PLContext* context, const PLElementStore& store,
                                                              const Names& names) {
  // The levels before the cap; a name that is a class starts a
  // declaration.
  if (!TakesElementWay(context, names, store.pArray, ElementStoreLevels(store))) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLObject* variable = names.Find(store.pArray);
  // A constant's elements are constants too.
  if (variable == nullptr || variable->IsConst()) {
    return false;
  }
  auto find = [&names](const PLCodeSymbol* symbol) { return names.Find(symbol); };
  uint32_t index = 0;
  int64_t value = 0;
  return ReadElementStore(store, find, index, value) && WriteIntegerElement(context, variable, index, value);
}

bool PLParsedEvaluator::RunElementStore(PLContext* context, PLCodeStream& code, const PLElementStore& store) {
  if (!WriteElement(context, store, PLIntegerNames::Peeked{context})) {
    return false;
  }
  code.SetCursor(store.nEnd);
  code.Next();
  return true;
}

bool PLParsedEvaluator::StoreElement(PLContext* context, const PLElementStore& store, const PLKeptNames& kept) {
  return WriteElement(context, store, PLIntegerNames::Kept{context, kept});
}

}  // namespace Palimor
