// Palimor fused rounds: element declarations and map method calls in the
// rounds in registers.
#include "common/palimor/pl_parsed_register_natives.h"

#include <iterator>

#include "common/palimor/classes/pl_hash_map_class.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_register_rounds.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor::fused {

namespace {

using Eval = PLParsedExpression::Eval;
using StepKind = PLParsedExpression::StepKind;
using OperandKind = PLParsedExpression::OperandKind;

// A name alone that reads no constant, or a literal alone.
bool ReadOperand(const Eval& eval, PLRegisterNative::Operand& operand) {
  // Any step after the operand, or a plain operation folded into the eval, means this is more than
  // a lone name or literal. Nothing is written to operand in that case, so ReadArgument can go on
  // to try its longer form.
  if (!eval.steps.empty() || eval.plainFirst) {
    return false;
  }
  if (eval.operand == OperandKind::symbol && eval.constant == PLConstantName::none && !eval.lessFollows) {
    operand.pName = static_cast<const PLCodeSymbol*>(eval.token);
    return true;
  }
  if (eval.operand != OperandKind::literal) {
    return false;
  }
  // The literal's object is kept even when it is no Integer, since a text such as `"k"` can be a
  // map's key. bInteger then stays unset, which is how ReadIntegerOperand tells the two apart.
  operand.pLiteral = static_cast<const PLCodeLiteral*>(eval.token)->m_pValue;
  if (const PLInteger* integer = PLIntegerOperation::IntegerBehind(operand.pLiteral)) {
    operand.bInteger = true;
    operand.nInteger = integer->GetValue();
  }
  return operand.pLiteral != nullptr;
}

// An Integer operand: a name, or an Integer literal.
bool ReadIntegerOperand(const Eval& eval, PLRegisterNative::Operand& operand) {
  return ReadOperand(eval, operand) && (operand.pName != nullptr || operand.bInteger);
}

// The right side of `call op right`: an Integer operand alone, or a plain
// operation of a name and an Integer operand.
bool ReadRight(const Eval& eval, PLRegisterNative::Argument& read) {
  if (!eval.plainFirst) {
    return ReadIntegerOperand(eval, read.right);
  }
  // A plain operation must be the whole right side: one step, with an Integer operator, starting
  // from a name. `n * 2` passes, while a longer chain has more steps and refuses.
  if (eval.steps.size() != 1 || eval.plainIntegerOp < 0 || eval.operand != OperandKind::symbol ||
      eval.constant != PLConstantName::none || eval.lessFollows) {
    return false;
  }
  // For `m.get(k) + n * 2`, right holds n, nRightOp the multiplication and rightRight the literal
  // 2. Invoke works this part out first and then applies the outer operator to the call's answer.
  read.right.pName = static_cast<const PLCodeSymbol*>(eval.token);
  read.nRightOp = eval.plainIntegerOp;
  if (eval.plainSymbol) {
    read.rightRight.pName = static_cast<const PLCodeSymbol*>(eval.plainRight);
    return true;
  }
  read.rightRight.bInteger = true;
  read.rightRight.nInteger = eval.plainRightInteger;
  return true;
}

// Only a `.` step with a known symbol counts, because the method is later looked up by that
// symbol.
bool IsMember(const PLParsedExpression::Step& step) {
  return step.kind == StepKind::member && step.op == operatorMember && step.symbol != nullptr;
}

}  // namespace

// Reads one of two shapes: a declaration from an array's element, or a call such as `m.put(k,
// m.get(k) + 1);`. Null leaves the statement to other ways of running. The result holds pointers
// into the parse and owns none of it, so the parse must outlive it.
std::unique_ptr<PLRegisterNative> PLRegisterNative::Read(const PLParsedStatement& parsed, PLCode* token,
                                                         PLParenthesis* block) {
  const PLParsedExpression* rest = parsed.GetExpression();
  if (rest == nullptr) {
    return nullptr;
  }
  auto read = std::make_unique<PLRegisterNative>();
  read->m_nEnd = rest->GetEnd();
  if (const PLVarDeclaration* declared = parsed.GetVarDeclaration()) {
    // The declaration must take its value from an indexed array and end there; with another
    // variable declared after it, the rounds would run only part of the statement.
    if (declared->pElementArray == nullptr || declared->pElementIndex == nullptr || !declared->bEndsDeclaration) {
      return nullptr;
    }
    read->m_pDeclared = declared;
    return read;
  }
  if (parsed.GetKind() != PLParsedStatement::Kind::named || token->m_nKind != PLCode::kindSymbol) {
    return nullptr;
  }
  // `.member(arguments)` right after the name, its `;` after it.
  const Eval& root = rest->GetRoot();
  // The expression's end is where the statement must end too, so the token at that cursor has to
  // be the semicolon.
  PLCodeStream after(block);
  after.SetCursor(rest->GetEnd());
  if (root.operand != OperandKind::none || root.steps.size() != 2 || !IsMember(root.steps[0]) ||
      root.steps[1].kind != StepKind::call || !IsOperatorCode(after.Peek(), operatorSemicolon)) {
    return nullptr;
  }
  // The statement's own call takes index 0, because ReadCall reserves its entry before it reads
  // any argument. Calls inside arguments follow it, and the loop below and the run both count on
  // that order.
  if (read->ReadCall(static_cast<const PLCodeSymbol*>(token), root.steps[0], root.steps[1], false) < 0) {
    return nullptr;
  }
  // A call of operands alone is the native method call's own form.
  for (int32_t a = 0; a < read->m_calls[0].nArguments; ++a) {
    if (read->m_calls[0].arguments[a].nCall >= 0) {
      return read;
    }
  }
  return nullptr;
}

// Adds a call to m_calls and answers its index, or -1 when there are too many calls or arguments
// or one is of another form. operandsAlone is set for a call inside an argument, which limits
// nesting to one level. A refusal leaves the entry reserved, so the caller must drop the whole
// object.
int32_t PLRegisterNative::ReadCall(const PLCodeSymbol* receiver, const PLParsedExpression::Step& member,
                                   const PLParsedExpression::Step& call, bool operandsAlone) {
  if (m_nCalls >= kCalls || call.arguments.size() > static_cast<size_t>(kArguments)) {
    return -1;
  }
  const int32_t index = m_nCalls++;
  Call& made = m_calls[index];
  made.pReceiver = receiver;
  made.pMember = member.symbol;
  made.nArguments = static_cast<int32_t>(call.arguments.size());
  for (int32_t a = 0; a < made.nArguments; ++a) {
    const Eval& argument = *call.arguments[static_cast<size_t>(a)];
    Argument& given = m_calls[index].arguments[a];
    if (operandsAlone ? !ReadOperand(argument, given.operand) : !ReadArgument(argument, given)) {
      return -1;
    }
  }
  return index;
}

bool PLRegisterNative::ReadArgument(const Eval& argument, Argument& read) {
  if (ReadOperand(argument, read.operand)) {
    return true;
  }
  // `name.member(operands) op right`.
  if (argument.operand != OperandKind::symbol || argument.constant != PLConstantName::none || argument.plainFirst ||
      argument.steps.size() != 3 || !IsMember(argument.steps[0]) || argument.steps[1].kind != StepKind::call ||
      argument.steps[2].kind != StepKind::binary || argument.steps[2].right == nullptr) {
    return false;
  }
  // The operator must be one with an Integer form, a negative answer meaning it has none. The
  // right side is read before the nested call, so a bad one refuses without reserving a call
  // entry.
  const int op = PLIntegerOperation::BinaryOperatorOf(argument.steps[2].op);
  if (op < 0 || !ReadRight(*argument.steps[2].right, read)) {
    return false;
  }
  read.op = static_cast<PLBinaryOperator>(op);
  read.nCall = ReadCall(static_cast<const PLCodeSymbol*>(argument.token), argument.steps[0], argument.steps[1], true);
  return read.nCall >= 0;
}

const PLIntegerExpression* PLRegisterNative::GetIndex() const { return m_pDeclared->pElementIndex; }

// Registers the names this statement uses with the rounds' slots, keeping receivers and the
// declared variable apart from plain operands. False as soon as one cannot be added, and the names
// added before it stay. Start and StartCall later ask for these slots, so this has to succeed
// first.
bool PLRegisterNative::NoteNames(PLNameSlots& names) const {
  // A literal or an unused operand has no name and needs no slot, so it counts as added.
  auto operand = [&](const Operand& read) { return read.pName == nullptr || names.Add(read.pName, false); };
  if (m_pDeclared != nullptr) {
    for (const PLIntegerExpression::Step& step : m_pDeclared->pElementIndex->GetSteps()) {
      if (step.symbol != nullptr && !names.Add(step.symbol, false)) {
        return false;
      }
    }
    return names.AddReceiver(m_pDeclared->pElementArray) && names.AddDeclared(m_pDeclared->pName);
  }
  for (int32_t c = 0; c < m_nCalls; ++c) {
    const Call& call = m_calls[c];
    if (!names.AddReceiver(call.pReceiver)) {
      return false;
    }
    for (int32_t a = 0; a < call.nArguments; ++a) {
      const Argument& argument = call.arguments[a];
      if (!operand(argument.operand) || !operand(argument.right) || !operand(argument.rightRight)) {
        return false;
      }
    }
  }
  return true;
}

// What the rounds know of a native: whether it writes the entry of its key
// (it then runs as the body's last statement), and which parameters read a
// String alone (a map's key: its text is read, and copied where it is
// kept). The key is the first parameter of each.
struct PLRegisterNatives::Facts {
  // Natives are recognised by this function pointer and not by the method's name, so a script
  // method of the same name on a class never matches.
  PLObject* (*pfnEntry)(PLContext*, uintptr_t, PLObject*, PLObject* const*, int);
  bool bWrites;
  uint8_t nKeyParameters;  // by bit
};

namespace {

// The exact runtime class is required as well as the type code, so the cast to PLString in
// IsSameKey is valid.
bool IsText(const PLObject* value) {
  return value != nullptr && value->GetTypeCode() == typeString && value->GetRuntimeClass() == &PLString::m_RuntimeClass;
}

// In both, bit 0 is set in the key mask (value 1), so argument 0 is the key and any later argument
// is a value.
const PLRegisterNatives::Facts kNatives[] = {
    {&PLDynamicObjectClass::Get, false, 1},
    {&PLDynamicObjectClass::Put, true, 1},
};

// Whether two operands are the same key: one name, one literal, or
// literals of one text.
bool IsSameKey(const PLNameSlots& names, const PLRegisterNative::Operand& left,
               const PLRegisterNative::Operand& right) {
  // Two names match when they share a register slot, as both then read the same object in a round.
  // A name and a literal never match, even if the name happens to hold that text.
  if (left.pName != nullptr || right.pName != nullptr) {
    return left.pName != nullptr && right.pName != nullptr && names.Slot(left.pName) == names.Slot(right.pName);
  }
  if (left.pLiteral == right.pLiteral) {
    return true;
  }
  // Two separate `"k"` literals are different objects but the same key, so their texts are
  // compared.
  return IsText(left.pLiteral) && IsText(right.pLiteral) &&
         static_cast<const PLString*>(left.pLiteral)->GetText().Compare(
             static_cast<const PLString*>(right.pLiteral)->GetText().GetString()) == 0;
}

// Null for every native outside the table, which StartCall turns into a refusal; later callers use
// the answer without a test because of that.
const PLRegisterNatives::Facts* FactsOf(const PLFunctionPrototype* prototype) {
  for (const PLRegisterNatives::Facts& facts : kNatives) {
    if (prototype->m_pfnNative == facts.pfnEntry) {
      return &facts;
    }
  }
  return nullptr;
}

// Looks through a pointer or reference to what it refers to, and gives any other object back
// unchanged. The answer may be null and callers test for it.
PLObject* TargetOf(PLObject* variable) {
  if (variable == nullptr) {
    return nullptr;
  }
  const int32_t type = variable->GetTypeCode();
  return type == typePointer || type == typeReference ? static_cast<PLReference*>(variable)->GetTarget() : variable;
}

// Tells whether the map itself has an entry named like the method, in which case the class's
// native must not be assumed. The member lock is held for the lookup.
bool HasEntry(PLDynamicObject* map, const PLCodeSymbol* member) {
  PLMemberLock lock;
  return map->GetMembers().FindEntry(member->m_strName.GetString(), member->m_strName.GetLength(),
                                     member->m_nHash) != nullptr;
}

}  // namespace

// Binds one statement to the objects its names hold as the rounds begin. A declaration must be
// started before the calls that use its variable, because StartCall looks in m_nBorrowed to learn
// which slots hold borrowed elements.
bool PLRegisterNatives::Start(PLContext* context, const PLNameSlots& names, const PLRegisterNative& statement,
                              int32_t index, bool last, PLObject* const* objects) {
  if (index >= static_cast<int32_t>(std::size(m_statements))) {
    return false;
  }
  StatementState& state = m_statements[index];
  if (const PLVarDeclaration* declared = statement.GetDeclared()) {
    PLObject* array = TargetOf(objects[names.Slot(declared->pElementArray)]);
    if (array == nullptr || array->GetRuntimeClass() != &PLArray::m_RuntimeClass) {
      return false;
    }
    state.nFirstCall = 0;
    state.nCalls = 0;
    state.pArray = array;
    state.nDeclared = names.Slot(declared->pName);
    // One bit for each slot: a variable in slot 3 sets the value 8. It marks the slot as holding
    // an array's own element and not an Integer of the round.
    m_nBorrowed |= 1u << state.nDeclared;
    return true;
  }
  // A statement's calls sit side by side in m_calls, and a nested call's index counts from
  // nFirstCall. With two calls already bound, `m.put(k, m.get(k) + 1)` places put at 2 and get at
  // 3.
  state.nFirstCall = m_nCalls;
  state.nCalls = statement.GetCallCount();
  state.pArray = nullptr;
  state.nDeclared = -1;
  if (m_nCalls + state.nCalls > static_cast<int32_t>(std::size(m_calls))) {
    return false;
  }
  for (int32_t c = 0; c < state.nCalls; ++c) {
    if (!StartCall(context, names, statement.GetCall(c), last, c > 0, objects, m_calls[m_nCalls + c])) {
      return false;
    }
  }
  // A write is taken only when one of its arguments reads the same key of the same map. Invoke
  // then reaches the write only after that read has answered an Integer. StartCall has already
  // refused natives without facts, so the pointer is valid.
  if (FactsOf(m_calls[m_nCalls].pPrototype)->bWrites && !ReadsEntryFirst(names, m_nCalls)) {
    return false;
  }
  // The count moves only after every call is bound, so a refusal leaves the entries filled so far
  // outside it.
  m_nCalls += state.nCalls;
  return true;
}

bool PLRegisterNatives::ReadsEntryFirst(const PLNameSlots& names, int32_t first) const {
  const CallState& writing = m_calls[first];
  const PLRegisterNative::Call& call = *writing.pCall;
  for (int32_t a = 0; a < call.nArguments; ++a) {
    const int32_t nested = call.arguments[a].nCall;
    if (nested < 0) {
      continue;
    }
    const CallState& reading = m_calls[first + nested];
    // The maps are compared as objects, so two names for one map still match. The argument count
    // is tested before the reading call's first argument is used as its key.
    if (reading.pMap == writing.pMap && !FactsOf(reading.pPrototype)->bWrites &&
        reading.pCall->nArguments > 0 &&
        IsSameKey(names, reading.pCall->arguments[0].operand, call.arguments[0].operand)) {
      return true;
    }
  }
  return false;
}

// The levels of evaluation a statement's call and its arguments' calls
// take in the general reading, with room to spare: nearer the cap, where it
// raises, the statement list runs it.
constexpr int32_t kLevels = 6;

// Checks one call against the objects at hand and stores everything Invoke needs, so that rounds
// look up neither names nor methods. The state is complete only when this answers true.
bool PLRegisterNatives::StartCall(PLContext* context, const PLNameSlots& names, const PLRegisterNative::Call& call,
                                  bool last, bool nested, PLObject* const* objects, CallState& state) {
  PLObject* target = TargetOf(objects[names.Slot(call.pReceiver)]);
  if (target == nullptr || target->GetRuntimeClass() != &PLDynamicObject::m_RuntimeClass ||
      context->m_nEvaluateDepth + kLevels > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return false;
  }
  auto* map = static_cast<PLDynamicObject*>(target);
  PLObject* found = context->GetNativeCallSites().FindClassFunction(map->GetClass(), call.pMember);
  if (found == nullptr || found->GetTypeCode() != typeFunction || found->GetAccess() != accessPublic) {
    return false;
  }
  PLFunctionPrototype* prototype = static_cast<PLFunctionObject*>(found)->GetOverloads().GetSole();
  const Facts* facts = prototype != nullptr ? FactsOf(prototype) : nullptr;
  const uint32_t flags = prototype != nullptr ? prototype->m_nFlags : 0;
  // A writing native only as the body's last statement, never inside an
  // argument; on a map its own call would take, with its parameters' count.
  if (facts == nullptr || (facts->bWrites && (!last || nested)) ||
      (flags & PLFunctionPrototype::flagSynchronized) != 0 ||
      (map->IsConst() && (flags & PLFunctionPrototype::flagConst) == 0) ||
      prototype->GetParameterCount() != call.nArguments || HasEntry(map, call.pMember)) {
    return false;
  }
  for (int32_t a = 0; a < call.nArguments; ++a) {
    const PLRegisterNative::Argument& argument = call.arguments[a];
    const int slot = argument.operand.pName != nullptr ? names.Slot(argument.operand.pName) : -1;
    const bool borrowed = slot >= 0 && (m_nBorrowed & (1u << slot)) != 0;
    // A key parameter takes a text alone: an element a declaration borrowed
    // (a text, tested as it is read) or a literal text.
    const bool key = (facts->nKeyParameters & (1u << a)) != 0;
    // The answer of a nested call is never accepted as a key: null stands in for it here and fails
    // the text test.
    if (key && !borrowed && !IsText(argument.nCall < 0 ? argument.operand.pLiteral : nullptr)) {
      return false;
    }
    // A written value is never an object the round borrowed.
    if (!key && borrowed) {
      return false;
    }
    // Slots are resolved once here. -1 means that no name is read, so the operand is a literal, a
    // nested call or absent.
    state.argumentSlots[a] = static_cast<int8_t>(slot);
    state.rightSlots[a] = static_cast<int8_t>(argument.right.pName != nullptr ? names.Slot(argument.right.pName) : -1);
    state.rightRightSlots[a] =
        static_cast<int8_t>(argument.rightRight.pName != nullptr ? names.Slot(argument.rightRight.pName) : -1);
  }
  state.bAccepted = false;
  // Stays true only while each parameter is untyped, Object or String, where an argument's class
  // is enough to settle acceptance. Any other type makes Accepts ask the prototype again on each
  // run.
  state.bByClass = true;
  for (int32_t a = 0; a < call.nArguments; ++a) {
    const PLClass* type = prototype->m_paramTypes[a];
    state.bByClass = state.bByClass && (type == nullptr || type == context->GetBuiltins().pObject ||
                                        type == context->GetBuiltins().pString);
  }
  state.pMap = map;
  state.pPrototype = prototype;
  state.pCall = &call;
  // The version stands for the absence HasEntry has just confirmed: while it is unchanged, Invoke
  // can skip that lookup.
  state.nVersion = map->GetMembers().GetVersion();
  return true;
}

// Puts element at of the array into the declared variable's slot for this round. False, with the
// slot untouched, for an index out of range or an element that is not a text.
bool PLRegisterNatives::RunDeclared(int32_t index, int64_t at, Value* values, PLObject** objects) const {
  const StatementState& state = m_statements[index];
  const auto* array = static_cast<const PLArray*>(state.pArray);
  if (at < 0 || at > INT32_MAX) {
    return false;
  }
  const PLObject* element = array->PeekSlot(static_cast<uint32_t>(at));
  // A packed slot is an Integer, no text.
  if ((reinterpret_cast<uintptr_t>(element) & 1) != 0 || !IsText(element)) {
    return false;
  }
  // No Integer reading of the register is planned (the rounds refuse a
  // name both read as an Integer and borrowed); its kind says it is none.
  objects[state.nDeclared] = const_cast<PLObject*>(element);
  values[state.nDeclared].kind = Value::numberInteger;
  return true;
}

// Called when the map's version has moved, which may come from entries unrelated to the method's
// name. If the name is still absent the new version is recorded, so the next call skips the lookup
// again; otherwise the call refuses.
bool PLRegisterNatives::StillAbsent(CallState& state) {
  if (HasEntry(state.pMap, state.pCall->pMember)) {
    return false;
  }
  state.nVersion = state.pMap->GetMembers().GetVersion();
  return true;
}

namespace {

// An Integer operand's value (a register of an Integer, or a literal).
bool IntegerOperand(const PLRegisterNative::Operand& operand, int slot, const PLMixedArithmetic::Value* values,
                    int64_t& value) {
  // Without a slot the operand is a literal, and an absent one fails through bInteger. On false,
  // value may still have been written and must not be used.
  if (slot < 0) {
    value = operand.nInteger;
    return operand.bInteger;
  }
  value = values[slot].nInteger;
  return values[slot].kind == PLMixedArithmetic::Value::integer;
}

// Entries of made are set only for Integers Invoke created. Literals and borrowed elements appear
// in args alone, so they are not released here.
void ReleaseMade(PLContext* context, PLObject* const* made, int count) {
  for (int a = 0; a < count; ++a) {
    context->ReleaseObject(made[a]);
  }
}

}  // namespace

bool PLRegisterNatives::Accepts(CallState& state, PLObject* const* args, int count) {
  if (!state.pPrototype->Accepts(args, count)) {
    return false;
  }
  // The verdict is kept for reuse only when classes decide it. The classes are noted for
  // comparison with later arguments, a null argument having the class null.
  state.bAccepted = state.bByClass;
  for (int a = 0; a < count; ++a) {
    state.acceptedClasses[a] = args[a] != nullptr ? args[a]->GetClass() : nullptr;
  }
  return true;
}

// Runs the statement's outer call, which is call 0 of its group. The statement drops the value, so
// the result is released here. On false the outer native has not run.
bool PLRegisterNatives::RunCall(PLContext* context, int32_t index, const Value* values, PLObject* const* objects) {
  PLObject* result = nullptr;
  if (!Invoke(context, m_statements[index].nFirstCall, 0, values, objects, result)) {
    return false;
  }
  context->ReleaseObject(result);
  context->SetMemberContainer(nullptr);
  return true;
}

// Evaluates the arguments of one call, then runs its native. Each refusal comes before this call's
// native and releases the Integers made so far. On true, result belongs to the caller, which has
// to release it.
bool PLRegisterNatives::Invoke(PLContext* context, int32_t first, int32_t call, const Value* values,
                               PLObject* const* objects, PLObject*& result) {
  CallState& state = m_calls[first + call];
  if (state.pMap->GetMembers().GetVersion() != state.nVersion && !StillAbsent(state)) {
    return false;
  }
  const PLRegisterNative::Call& read = *state.pCall;
  const int count = read.nArguments;
  PLObject* args[PLRegisterNative::kArguments] = {};
  PLObject* made[PLRegisterNative::kArguments] = {};
  for (int a = 0; a < count; ++a) {
    const PLRegisterNative::Argument& argument = read.arguments[a];
    const int slot = state.argumentSlots[a];
    if (argument.nCall < 0 && slot < 0) {
      args[a] = argument.operand.pLiteral;
      continue;
    }
    if (argument.nCall < 0 && (m_nBorrowed & (1u << slot)) != 0) {
      args[a] = objects[slot];
      continue;
    }
    // A nested call has slot -1, so slot 0 is read merely to stay within the array; that value is
    // replaced by the call's answer below.
    int64_t value = values[slot < 0 ? 0 : slot].nInteger;
    if (argument.nCall < 0) {
      // The register may hold something other than an Integer this round. Argument a is not made
      // yet, so only those before it are released.
      if (values[slot].kind != Value::integer) {
        ReleaseMade(context, made, a);
        return false;
      }
      args[a] = made[a] = context->NewInteger(value, values[slot].nIntegerType);
      continue;
    }
    // `call op right`: the call reads alone, so a refusal after it leaves
    // nothing done.
    PLObject* answer = nullptr;
    // This recursion goes one level deep, as ReadCall allowed only operands in a nested call.
    if (!Invoke(context, first, argument.nCall, values, objects, answer)) {
      ReleaseMade(context, made, a);
      return false;
    }
    // The Integer is copied out into value before the answer is released, since the object may not
    // outlive the release.
    const bool integer = answer != nullptr && PLIntegerOperation::CurrentValueBehind(answer, value);
    context->ReleaseObject(answer);
    int64_t right = 0;
    int64_t rightRight = 0;
    bool operands = integer && IntegerOperand(argument.right, state.rightSlots[a], values, right);
    // right first holds the left operand of the plain operation and then its result. For `m.get(k)
    // + n * 2` with an answer of 5 and n at 3, right goes from 3 to 6 and the argument becomes 11.
    if (operands && argument.nRightOp >= 0) {
      const auto op = static_cast<PLBinaryOperator>(argument.nRightOp);
      operands = IntegerOperand(argument.rightRight, state.rightRightSlots[a], values, rightRight) &&
                 !DividesByZero(op, rightRight);
      right = operands ? PLIntegerNames::StoredResult(op, right, rightRight) : 0;
    }
    // Zero divisors are tested before StoredResult in both operations; the refusal leaves the
    // general way to deal with the division.
    if (!operands || DividesByZero(argument.op, right)) {
      ReleaseMade(context, made, a);
      return false;
    }
    args[a] = made[a] = context->NewInteger64(PLIntegerNames::StoredResult(argument.op, value, right));
  }
  // The choice among the overloads takes the sole one when it accepts the
  // arguments (a typed map's value parameter may not).
  if (!AcceptedBefore(state, args, count) && !Accepts(state, args, count)) {
    ReleaseMade(context, made, count);
    return false;
  }
  // As a bare native call runs: no evaluation levels of the caller's.
  const int32_t depth = context->m_nEvaluateDepth;
  context->m_nEvaluateDepth = 0;
  result = state.pPrototype->m_pfnNative(context, state.pPrototype->m_nUserData, state.pMap, args, count);
  context->m_nEvaluateDepth = depth;
  // Released only after the native has returned, because args points to these same Integers during
  // the call.
  ReleaseMade(context, made, count);
  return true;
}

}  // namespace Palimor::fused
