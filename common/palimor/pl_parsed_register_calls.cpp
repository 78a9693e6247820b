// Palimor fused rounds: calls of small interpreted functions run inline.
#include "common/palimor/pl_parsed_register_calls.h"

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_register_rounds.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

// Whether step reads a name (its symbol) rather than a literal, the target
// or the top alone.
bool ReadsName(const PLIntegerExpression::Step& step) {
  using Code = PLIntegerExpression::Code;
  // The range test rests on the order of the Code values: those from codeNameOperator up to, but
  // without, codeTargetLeftOperator must be the ones that read a name. ReadPlaces gives a place to
  // just the steps that pass here.
  return step.code == Code::codeName ||
         (step.code >= Code::codeNameOperator && step.code < Code::codeTargetLeftOperator);
}

// Whether expression reads names and literals alone: no member, element or
// target, which the rounds' registers do not hold.
bool ReadsNamesAlone(const PLIntegerExpression& expression) {
  using Code = PLIntegerExpression::Code;
  for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
    // This too leans on the order of Code: from codeTargetLeftOperator on, each value counts as
    // reading the target, so a new value must be put on the proper side of it.
    if (step.code == Code::codeMember || step.code == Code::codeElement || step.code == Code::codeTarget ||
        step.code >= Code::codeTargetLeftOperator) {
      return false;
    }
  }
  return true;
}

// A plain namespace: a call's or block's scope, or a link of a captured
// chain (not the globals', whose names the loop's kept names hold).
PLNamespace* PlainNamespace(PLObject* object) {
  return object != nullptr && object->GetTypeCode() == typeNamespace ? vkl_cast<PLNamespace>(object) : nullptr;
}

// The entry a closure's walk finds name in first, when it is the captured
// scope's own table's or, past a link whose own table lacks it, the table
// of the scope that link shows whole: a captured scope is a scope itself or
// a chain of links from the closure's innermost frame out. Null for any
// other walk (a `this` or `with` object linked, an outer link), which is
// left to the call.
const PLMemberTable::Entry* FindScopeEntry(PLObject* scope, const char16_t* name) {
  PLNamespace* own = PlainNamespace(scope);
  if (own == nullptr) {
    return nullptr;
  }
  // The nearer table is asked first, so a name in it hides the same name behind the link.
  if (const PLMemberTable::Entry* entry = own->GetMembers().FindEntry(name)) {
    return entry;
  }
  PLNamespace* linked = PlainNamespace(own->GetLinkedObject());
  // At most two tables are searched. Null stands both for a name found in neither and for a walk
  // that is not followed here.
  return linked != nullptr && own->GetAccessLevel() == accessPrivate ? linked->GetMembers().FindEntry(name) : nullptr;
}

// Null covers both an eval that has no such arithmetic and one that reads more than names and
// literals. The caller owns the result.
std::unique_ptr<PLIntegerExpression> ReadValue(const PLParsedExpression::Eval& eval) {
  std::unique_ptr<PLIntegerExpression> value = PLIntegerExpression::ReadCopied(eval);
  return value != nullptr && ReadsNamesAlone(*value) ? std::move(value) : nullptr;
}

}  // namespace

// Takes a call of a name with any number of arithmetic operators behind it. For `next() & 255` the
// callee is `next`, there are no arguments, and `& 255` becomes one After. Comparisons, members
// and further calls give null.
std::unique_ptr<PLRegisterCall> PLRegisterCall::Read(const PLParsedExpression::Eval& called) {
  using StepKind = PLParsedExpression::StepKind;
  if (called.operand != PLParsedExpression::OperandKind::symbol || called.token == nullptr ||
      called.token->m_nKind != PLCode::kindSymbol || called.constant != PLConstantName::none || called.steps.empty() ||
      called.steps[0].kind != StepKind::call || called.steps[0].arguments.size() > kMaxArguments) {
    return nullptr;
  }
  std::unique_ptr<PLRegisterCall> call = ReadArguments(called.steps[0].arguments);
  if (call == nullptr) {
    return nullptr;
  }
  // The cast holds because the first test lets only a token of kindSymbol through.
  call->m_pCallee = static_cast<const PLCodeSymbol*>(called.token);
  // Step 0 is the call itself. The rest keep their order, since each works on the outcome of the
  // one before; what binds tighter is already inside the right side of its step.
  for (size_t at = 1; at < called.steps.size(); ++at) {
    const PLParsedExpression::Step& part = called.steps[at];
    const int binary = PLIntegerOperation::BinaryOperatorOf(part.op);
    if (part.kind != StepKind::binary || binary < 0 || IsComparison(static_cast<PLBinaryOperator>(binary)) ||
        part.right == nullptr) {
      return nullptr;
    }
    After after;
    after.op = static_cast<PLBinaryOperator>(binary);
    after.pRight = ReadValue(*part.right);
    if (after.pRight == nullptr) {
      return nullptr;
    }
    call->m_after.push_back(std::move(after));
  }
  return call;
}

// Fills the arguments alone; Read adds the callee and the operators afterwards. One unreadable
// argument refuses them all, so the list is as long as the source's, which Bind's comparison with
// the parameter count needs.
std::unique_ptr<PLRegisterCall> PLRegisterCall::ReadArguments(
    const std::vector<std::unique_ptr<PLParsedExpression::Eval>>& arguments) {
  if (arguments.size() > kMaxArguments) {
    return nullptr;
  }
  auto call = std::make_unique<PLRegisterCall>();
  for (const std::unique_ptr<PLParsedExpression::Eval>& argument : arguments) {
    std::unique_ptr<PLIntegerExpression> value = ReadValue(*argument);
    if (value == nullptr) {
      return nullptr;
    }
    call->m_arguments.push_back(std::move(value));
  }
  return call;
}

void PLRegisterCall::NoteNames(PLNameSlots& names) const {
  names.Add(m_pCallee, false);
  auto note = [&names](const PLIntegerExpression& expression) {
    for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
      // Steps without a symbol, such as literals, have no name to add.
      if (step.symbol != nullptr) {
        names.Add(step.symbol, false);
      }
    }
  };
  for (const std::unique_ptr<PLIntegerExpression>& argument : m_arguments) {
    note(*argument);
  }
  for (const After& after : m_after) {
    note(*after.pRight);
  }
}

namespace fused {

// Tests the arguments and the right sides of the operators one by one and stops at the first
// without room. It only asks and changes nothing.
bool RegisterCall::HasRoom(const PLContext* context, const PLRegisterCall& call) {
  // The assignment's, the value's and the argument's levels, then the
  // argument's arithmetic's own.
  auto room = [context](const PLIntegerExpression& value) {
    return PLParsedEvaluator::HasRoomForArgument(context, value);
  };
  for (const std::unique_ptr<PLIntegerExpression>& argument : call.GetArguments()) {
    if (!room(*argument)) {
      return false;
    }
  }
  for (const PLRegisterCall::After& after : call.GetAfter()) {
    if (!room(*after.pRight)) {
      return false;
    }
  }
  return PLParsedEvaluator::RunsAssignedCallBare(context);
}

// result is both the left operand and the place of the outcome: holding 300, with `&` and 255 it
// becomes 44. On a division by zero it is left as it was and the answer is false.
bool RegisterCall::Apply(PLBinaryOperator op, int64_t right, int64_t& result) {
  if (DividesByZero(op, right)) {
    return false;
  }
  result = ApplyIntegerOperator(op, result, right);
  return true;
}

// Turns a name into an index of the sources array: parameters take 0 upwards, captured names
// kFirstCaptured upwards in the order they are first met. With one parameter `a`, a body that
// meets `total` and then `a` gets kFirstCaptured and 0. A name met again gets the same index, so a
// store and a later read share one value.
int RegisterCall::Source(const PLFunctionPrototype& prototype, const PLCodeSymbol* symbol) {
  // A parameter's name is found in the call's own scope, before any other.
  const SSystem::SString& name = symbol->m_strName;
  const int32_t count = prototype.GetParameterCount();
  for (int32_t place = 0; place < count; ++place) {
    if (*prototype.m_paramNames[place] == name) {
      return place;
    }
  }
  for (uint8_t k = 0; k < m_nCaptured; ++k) {
    if (*m_captured[k].pName == name) {
      return kFirstCaptured + k;
    }
  }
  // The table is full: -1 makes the callers refuse the body rather than write past the end of
  // m_captured.
  if (m_nCaptured == kMaxCaptured) {
    return -1;
  }
  // Only the name is known here, borrowed from its token; FindCaptured adds the object and its
  // value once the whole body is read.
  m_captured[m_nCaptured] = Captured{.pName = &name};
  return kFirstCaptured + m_nCaptured++;
}

// places runs parallel to the steps: entry i is written only when step i reads a name, and the
// other entries mean nothing. target says whether the expression may also read the variable being
// stored, as a store's value may and a return's may not.
bool RegisterCall::ReadPlaces(const PLFunctionPrototype& prototype, const PLIntegerExpression& expression,
                              bool target, uint8_t* places) {
  using Code = PLIntegerExpression::Code;
  const std::vector<PLIntegerExpression::Step>& steps = expression.GetSteps();
  // The step limit must be tested before the loop, which uses the step's index to write into
  // places.
  if (steps.size() > kMaxBodySteps || (!target && !ReadsNamesAlone(expression))) {
    return false;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].code == Code::codeMember || steps[i].code == Code::codeElement) {
      return false;
    }
    if (!ReadsName(steps[i])) {
      continue;
    }
    const int source = Source(prototype, steps[i].symbol);
    if (source < 0) {
      return false;
    }
    places[i] = static_cast<uint8_t>(source);
  }
  return true;
}

bool RegisterCall::ReadOperand(const PLFunctionPrototype& prototype, const PLCode* code, bool symbol, bool isTarget,
                               Operand& operand) {
  // For the target neither code nor symbol is looked at; RunStore reads the target's current value
  // instead.
  if (isTarget) {
    operand.bTarget = true;
    return true;
  }
  if (symbol) {
    const int source = Source(prototype, static_cast<const PLCodeSymbol*>(code));
    // A failed Source gives -1, which fits the signed type and is refused by the next line.
    // RunStore takes a place of 0 or more as an index into sources.
    operand.place = static_cast<int8_t>(source);
    return source >= 0;
  }
  const PLInteger* literal = PLIntegerOperation::IntegerBehind(static_cast<const PLCodeLiteral*>(code)->m_pValue);
  if (literal == nullptr) {
    return false;
  }
  operand.nValue = literal->GetValue();
  return true;
}

// Fills the entry at m_nStores but counts it only at the end, so a store refused halfway is not
// run. The caller must have checked that an entry is free.
bool RegisterCall::ReadStore(const PLFunctionPrototype& prototype, const PLIntegerStore& integer) {
  Store& store = m_stores[m_nStores];
  store = Store{};
  // Stored names are the captured scope's alone: a parameter stored is
  // left to the call.
  const int target = Source(prototype, integer.pTarget);
  if (target < kFirstCaptured) {
    return false;
  }
  store.target = static_cast<uint8_t>(target);
  // Must be set before FindCaptured runs, which passes it on when it looks for the held Integer.
  // WriteBack later writes only the entries marked here.
  m_captured[target - kFirstCaptured].bStored = true;
  // A store has one of two forms: a whole expression in pValue, or one operator with two operands.
  // RunStore chooses by the same test of pValue.
  if (integer.pValue != nullptr) {
    store.pValue = integer.pValue;
    if (!ReadPlaces(prototype, *integer.pValue, true, store.places)) {
      return false;
    }
  } else {
    store.op = static_cast<PLBinaryOperator>(integer.nBinary);
    if (!ReadOperand(prototype, integer.pLeft, true, integer.bLeftIsTarget, store.left) ||
        !ReadOperand(prototype, integer.pRight, integer.bRightSymbol, integer.bRightIsTarget, store.right)) {
      return false;
    }
  }
  ++m_nStores;
  return true;
}

bool RegisterCall::ReadReturn(const PLFunctionPrototype& prototype, const PLParsedStatement& parsed,
                              PLCodeStream& body) {
  // A negative position gives no cursor from which to check that the body ends here.
  if (parsed.GetAfterValue() < 0) {
    return false;
  }
  const PLIntegerExpression* returned = parsed.GetReturnArithmetic();
  if (returned != nullptr) {
    if (!ReadPlaces(prototype, *returned, false, m_places)) {
      return false;
    }
    m_pBody = returned;
  } else {
    // One name alone: a captured one, an Integer of 64 bits.
    const PLParsedExpression* value = parsed.GetExpression();
    if (value == nullptr || !value->IsName() || value->GetRoot().token == nullptr ||
        value->GetRoot().token->m_nKind != PLCode::kindSymbol || value->GetRoot().constant != PLConstantName::none) {
      return false;
    }
    const int source = Source(prototype, static_cast<const PLCodeSymbol*>(value->GetRoot().token));
    // A parameter returned alone has an index below kFirstCaptured and is refused, as is the -1 of
    // a full table.
    if (source < kFirstCaptured) {
      return false;
    }
    m_nReturned = static_cast<uint8_t>(source);
  }
  // The return is the body's last statement.
  body.SetCursor(parsed.GetAfterValue());
  m_bReturns = true;
  // A statement behind the return refuses the body.
  return body.Current() == nullptr;
}

// Clears what an earlier binding left, so one RegisterCall can be bound again and again. The
// statements are read first because they collect the captured names; only then can FindCaptured
// look these up.
bool RegisterCall::ReadBody(const PLContext* context, const PLFunctionPrototype& prototype,
                            PLGenericObject* receiver) {
  m_pBody = nullptr;
  m_nStores = 0;
  m_nCaptured = 0;
  m_bStored = false;
  m_bReturns = false;
  PLCodeStream body(prototype.m_pCode);
  if (!ReadStatements(prototype, body)) {
    return false;
  }
  // A method's body may end without a return when it stores a member:
  // its value, the first member's, is unused.
  if (!m_bReturns) {
    // Without a receiver a body must return. With one, at least one captured name is needed,
    // because RunClosure reads sources[m_nReturned] when there is no returned arithmetic.
    if (receiver == nullptr || m_nCaptured == 0) {
      return false;
    }
    m_nReturned = kFirstCaptured;
  }
  return FindCaptured(context, prototype, receiver);
}

bool RegisterCall::ReadStatements(const PLFunctionPrototype& prototype, PLCodeStream& body) {
  while (PLCode* token = body.Current()) {
    // A statement not parsed yet refuses the body; this walk does not parse it. The acquire load
    // lets this thread see what was written before the pointer was released.
    if (__atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE) == nullptr) {
      return false;
    }
    const PLParsedStatement* parsed = PLParsedStatement::Held(token);
    if (parsed == nullptr) {
      return false;
    }
    if (parsed->GetKind() == PLParsedStatement::Kind::returnValue) {
      return ReadReturn(prototype, *parsed, body);
    }
    const PLIntegerStore* store = parsed->GetIntegerStore();
    // The limit is tested before ReadStore, which writes to m_stores[m_nStores] without a test of
    // its own.
    if (store == nullptr || m_nStores == kMaxStores || !ReadStore(prototype, *store)) {
      return false;
    }
    // Next takes the one token at nEnd, so the loop goes on with the statement behind it.
    body.SetCursor(store->nEnd);
    body.Next();
  }
  // The end of the body without a return (a method's, whose value the
  // statement does not use).
  return true;
}

bool RegisterCall::FindCaptured(const PLContext* context, const PLFunctionPrototype& prototype,
                                PLGenericObject* receiver) {
  // A body that uses only its parameters does not depend on the scope, so the tests below do not
  // refuse it.
  if (m_nCaptured == 0) {
    return true;
  }
  // The closure's call scope holds its parameters alone, and its frames'
  // walk reads the captured scope's own table next: a call's or block's
  // plain namespace (the globals' are the loop's kept names' to hold). A
  // method's walk reads its `this`'s own table next, before that scope.
  PLObject* scope = prototype.m_pCapturedScope;
  if (receiver == nullptr && (prototype.m_pThisClass != nullptr || scope == nullptr ||
                              scope == static_cast<PLObject*>(context->GetMachine()))) {
    return false;
  }
  for (uint8_t k = 0; k < m_nCaptured; ++k) {
    Captured& captured = m_captured[k];
    const char16_t* name = captured.pName->GetString();
    // With a receiver only its own members are searched, and the captured scope is not a second
    // choice.
    const PLMemberTable::Entry* entry =
        receiver != nullptr ? receiver->GetMembers().FindEntry(name) : FindScopeEntry(scope, name);
    PLObject* held = PLIntegerOperation::HeldInteger64(entry != nullptr ? entry->m_pValue : nullptr,
                                                       captured.bStored, captured.nValue);
    if (held == nullptr) {
      return false;
    }
    // The object is kept beside a copy of its value. The rounds work on the copy, and the object
    // changes only in WriteBack.
    captured.pHeld = held;
  }
  return true;
}

// target refers into sources, so the stores after this one and the returned value see the new
// number.
bool RegisterCall::RunStore(const Store& store, int64_t* sources) {
  int64_t& target = sources[store.target];
  if (store.pValue != nullptr) {
    auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
    const PLIntegerExpression::Step* first = store.pValue->GetSteps().data();
    auto source = [&](const PLIntegerExpression::Step& named, int64_t& held) {
      // The distance from the first step is the step's index, which is where ReadPlaces put its
      // place. This holds only while named is an element of the same vector of steps.
      held = sources[store.places[&named - first]];
      return true;
    };
    int64_t result = 0;
    if (!store.pValue->EvaluateReading(none, source, target, result)) {
      return false;
    }
    target = result;
    return true;
  }
  auto operand = [&](const Operand& read) {
    return read.bTarget ? target : read.place >= 0 ? sources[read.place] : read.nValue;
  };
  // Both operands are read before target is written, so a store may read its own target: `n = n -
  // 1` with n at 5 takes 5 and 1 and leaves 4.
  const int64_t left = operand(store.left);
  const int64_t right = operand(store.right);
  if (DividesByZero(store.op, right)) {
    return false;
  }
  target = PLIntegerNames::StoredResult(store.op, left, right);
  return true;
}

// Makes a round's captured values the start of the next one. RunClosure changes only sources, so a
// round that failed is dropped by not calling this.
void RegisterCall::Commit(const int64_t* sources) {
  for (uint8_t k = 0; k < m_nCaptured; ++k) {
    m_captured[k].nValue = sources[kFirstCaptured + k];
  }
  // Once true it stays true until ReadBody clears it, so WriteBack knows that some round has
  // stored.
  m_bStored = m_bStored || m_nStores != 0;
}

// Expects the arguments in sources from index 0 and loads the captured values behind them. With
// `count` captured at 4 and `a` passed as 3, `count = count + 1; return count * a;` first makes
// the source 5 and then gives 15; m_captured still holds 4 until Commit.
bool RegisterCall::RunClosure(int64_t* sources, int64_t& result) const {
  for (uint8_t k = 0; k < m_nCaptured; ++k) {
    sources[kFirstCaptured + k] = m_captured[k].nValue;
  }
  for (uint8_t i = 0; i < m_nStores; ++i) {
    if (!RunStore(m_stores[i], sources)) {
      return false;
    }
  }
  // No returned arithmetic means that one captured name is the value. It is read after the stores,
  // so it has what they left.
  if (m_pBody == nullptr) {
    result = sources[m_nReturned];
    return true;
  }
  auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
  const PLIntegerExpression::Step* first = m_pBody->GetSteps().data();
  auto source = [&](const PLIntegerExpression::Step& named, int64_t& held) {
    held = sources[m_places[&named - first]];
    return true;
  };
  // The 0 stands in the target's position and is not read, because ReadPlaces refused a returned
  // expression that uses a target.
  return m_pBody->EvaluateReading(none, source, 0, result);
}

// Brings the objects up to the last committed round; until a Commit with stores there is nothing
// to write. Captured names that are only read are left alone.
void RegisterCall::WriteBack(PLContext* context) const {
  if (!m_bStored) {
    return;
  }
  for (uint8_t k = 0; k < m_nCaptured; ++k) {
    const Captured& captured = m_captured[k];
    if (captured.bStored) {
      // This writes into the object FindCaptured found and makes no new one, so whoever else holds
      // that object sees the new value. It must still be alive at this point.
      static_cast<PLInteger*>(captured.pHeld)->SetValue(captured.nValue, integerInt64);
      captured.pHeld->SetBuiltinClass(context->GetBuiltins().pInteger);
    }
  }
}

// A function object is used as it is, and anything else found is dereferenced once. A null, an
// object that is still no function, or one for which GetSole gives no prototype leaves the call to
// the general way.
bool RegisterCall::Start(PLContext* context, const PLRegisterCall& call, PLObject* found) {
  PLObject* target = found == nullptr || found->GetTypeCode() == typeFunction ? found : found->Dereference();
  if (target == nullptr || target->GetTypeCode() != typeFunction) {
    return false;
  }
  const PLFunctionPrototype* prototype = static_cast<PLFunctionObject*>(target)->GetOverloads().GetSole();
  return prototype != nullptr && Bind(context, call, *prototype, nullptr);
}

// The receiver passed on makes names that are no parameters be looked up among its members. The
// caller has already chosen the prototype, so no overload is asked for here.
bool RegisterCall::StartMethod(PLContext* context, const PLRegisterCall& call, const PLFunctionPrototype& prototype,
                               PLGenericObject* receiver) {
  // A const method's `this` is a const reference to the receiver, whose
  // members its stores do not write.
  return (prototype.m_nFlags & PLFunctionPrototype::flagConst) == 0 && Bind(context, call, prototype, receiver);
}

bool RegisterCall::Bind(PLContext* context, const PLRegisterCall& call, const PLFunctionPrototype& prototype,
                        PLGenericObject* receiver) {
  const auto count = static_cast<int32_t>(call.GetArguments().size());
  constexpr uint32_t kRefused = PLFunctionPrototype::flagVariadic | PLFunctionPrototype::flagSynchronized |
                                PLFunctionPrototype::flagAbstract;
  // The body can run inline only when it is interpreted code taken as written: neither native nor
  // compiled, with exactly as many untyped parameters as there are arguments. One failed test
  // refuses the call before any member is changed.
  if (!PLParsedEvaluator::HasRoomForCall(context) || prototype.m_pfnNative != nullptr ||
      prototype.m_pCode == nullptr || (prototype.m_nFlags & kRefused) != 0 || prototype.GetParameterCount() != count ||
      !prototype.HasOnlyUntypedParameters() || prototype.GetParameterLayout() == nullptr ||
      __atomic_load_n(&prototype.m_nCompiledEntry, __ATOMIC_RELAXED) != PLFunctionPrototype::kNoCompiledEntry ||
      context->GetMachine()->GetCompileOptions() != 0) {
    return false;
  }
  PLClass* returned = prototype.m_pReturnClass;
  // Any declared return class but the builtin pVar refuses the call, since the result here is a
  // bare 64-bit number.
  if (returned != nullptr && returned != context->GetBuiltins().pVar) {
    return false;
  }
  // One default value refuses the function even though the counts already match.
  for (int32_t i = 0; i < count; ++i) {
    if (prototype.GetDefault(i) != nullptr) {
      return false;
    }
  }
  // Only the address is kept, so call must outlive its use here. It is set before ReadBody, which
  // may still fail; after false the binding must not be run.
  m_pCall = &call;
  return ReadBody(context, prototype, receiver);
}

}  // namespace fused
}  // namespace Palimor
