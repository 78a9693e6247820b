// Palimor::PLArrayAppend: `name.push(value);` straight into the array.
#include "common/palimor/pl_array_append.h"

#include "common/palimor/classes/pl_array_class.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"

namespace Palimor {

namespace {

using Eval = PLParsedExpression::Eval;
using OperandKind = PLParsedExpression::OperandKind;
using StepKind = PLParsedExpression::StepKind;

// The array value holds: itself, or the target of its cell; null for
// anything else.
PLArray* ArrayOf(PLObject* value) {
  if (value->GetTypeCode() == typePointer) {
    value = static_cast<PLPointer*>(value)->GetTarget();
    if (value == nullptr) {
      return nullptr;
    }
  }
  return value->GetTypeCode() == typeArray ? static_cast<PLArray*>(value) : nullptr;
}

// The value of the Integer an append of value would store, when that
// Integer's copy is of the plain kind (64-bit, the context's Integer class)
// and so would be packed: a literal's (its copy takes the context's class)
// or a variable's, read under its cell's lock (its copy takes the class of
// the Integer copied). False for anything else, which is appended as an
// object.
bool PlainIntegerOf(PLContext* context, PLObject* value, bool literal, int64_t& integer) {
  if ((context->GetOptions() & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  PLClass* integerClass = context->GetBuiltins().pInteger;
  auto plain = [&](PLObject* object, bool anyClass) {
    PLInteger* held = PLIntegerOperation::AsInteger(object);
    if (held == nullptr || held->GetIntegerType() != integerInt64 || (!anyClass && held->GetClass() != integerClass)) {
      return false;
    }
    integer = held->GetValue();
    return true;
  };
  if (literal) {
    return plain(value, true);
  }
  const int32_t type = value->GetTypeCode();
  if (type == typeReference || type == typePointer) {
    return static_cast<PLReference*>(value)->LookAtTarget([&](PLObject* target) { return plain(target, false); });
  }
  return plain(value, false);
}

}  // namespace

std::unique_ptr<PLArrayAppend> PLArrayAppend::Read(PLCode* token, const PLParsedExpression& rest, int32_t end) {
  const Eval& root = rest.GetRoot();
  if (token->m_nKind != PLCode::kindSymbol || root.operand != OperandKind::none || root.steps.size() != 2 ||
      root.steps[0].kind != StepKind::member || root.steps[0].op != operatorMember ||
      root.steps[1].kind != StepKind::call || root.steps[1].arguments.size() != 1) {
    return nullptr;
  }
  const Eval& value = *root.steps[1].arguments[0];
  if (!value.steps.empty() || value.plainFirst ||
      (value.operand != OperandKind::symbol && value.operand != OperandKind::literal)) {
    return nullptr;
  }
  PLCodeStream member(root.steps[0].group);
  member.SetCursor(root.steps[0].at);
  const PLCodeSymbol* name = member.NextSymbol(nullptr);
  if (name == nullptr || name->m_strName != u"push") {
    return nullptr;
  }
  auto append = std::make_unique<PLArrayAppend>();
  append->m_pName = static_cast<const PLCodeSymbol*>(token);
  append->m_pMember = name;
  append->m_pCall = &root.steps[1];
  append->m_pValue = &value;
  append->m_nEnd = end;
  return append;
}

const PLCodeSymbol* PLArrayAppend::GetValueName() const {
  return m_pValue->operand == OperandKind::literal ? nullptr : static_cast<const PLCodeSymbol*>(m_pValue->token);
}

PLArrayAppend::Result PLArrayAppend::Run(PLContext* context, const PLKeptNames* kept) const {
  auto find = [context, kept](const PLCodeSymbol* symbol) __attribute__((always_inline)) {
    return kept != nullptr ? kept->Find(context, symbol) : context->PeekKeptVariable(symbol);
  };
  if (context->m_nEvaluateDepth + 2 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return Result::notNow;
  }
  // A name that is a class starts a declaration; without its kept answer
  // the general reading finds (and keeps) it.
  PLClass* named = nullptr;
  const PLVirtualMachine* machine = context->GetMachine();
  if (machine == nullptr || m_pName->IsPath() ||
      !m_pName->GetCachedClass(machine, PLVirtualMachine::GetClassStamp(), &named)) {
    return Result::notNow;
  }
  PLObject* receiver = named == nullptr ? find(m_pName) : nullptr;
  PLArray* array = receiver != nullptr ? ArrayOf(receiver) : nullptr;
  if (array == nullptr) {
    return Result::never;
  }
  PLNativeCallSites& sites = context->GetNativeCallSites();
  PLFunctionObject* function = sites.FindMember(m_pMember->GetSerial(), array->GetClass());
  if (function == nullptr) {
    return Result::notNow;
  }
  const bool literal = m_pValue->operand == OperandKind::literal;
  PLObject* value = literal ? static_cast<PLCodeLiteral*>(m_pValue->token)->m_pValue
                            : find(static_cast<const PLCodeSymbol*>(m_pValue->token));
  if (value == nullptr) {
    return Result::never;
  }
  bool anew = false;
  PLFunctionPrototype* prototype = sites.Find(m_pCall, function, &value, 1, anew);
  if (prototype == nullptr) {
    return anew ? Result::never : Result::notNow;
  }
  // What the native method step calls bare: push itself, with no state a
  // call's save would keep.
  if (!PLArrayClass::IsPush(prototype) || (prototype->m_nFlags & PLFunctionPrototype::flagSynchronized) != 0 ||
      (receiver->IsConst() && (prototype->m_nFlags & PLFunctionPrototype::flagConst) == 0) ||
      context->GetControlState() != controlNone || context->m_pReturnValue != nullptr) {
    return Result::never;
  }
  context->SetMemberContainer(nullptr);
  // Reading the argument set the position into the call's group.
  context->SetCurrentPosition(m_pCall->group, context->GetCurrentPosition().nOffset);
  // An Integer the array would pack once it grows past it is packed at once.
  int64_t integer = 0;
  if (PlainIntegerOf(context, value, literal, integer) && array->AppendPacked(context, integer)) {
    return Result::ran;
  }
  // A literal argument is its own copy, as evaluating it makes one.
  PLObject* copy = literal ? value->CloneDeep(context) : nullptr;
  const int32_t depth = context->m_nEvaluateDepth;
  context->m_nEvaluateDepth = 0;
  // A name's variable is read where its table holds it: no reference of
  // this run's own, so its value is the element's copy.
  PLArrayClass::Push(context, array, literal ? copy : value, literal);
  context->m_nEvaluateDepth = depth;
  context->ReleaseObject(copy);
  return Result::ran;
}

}  // namespace Palimor
