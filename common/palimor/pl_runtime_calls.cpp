// The "__vpz_" runtime of compiled Palimor code and the compiled call path.
#include "common/palimor/pl_runtime_calls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_number_class.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"

namespace Palimor {
namespace runtime {

constinit thread_local PLContext* t_pRunning = nullptr;
constinit thread_local PLRunningContext* t_pRun = nullptr;

}  // namespace runtime

namespace {

using QYSZorvik2Processor::Context;
using QYSZorvik2Processor::REG_ACC;
using runtime::ArgumentVector;
using runtime::ArgumentArray;
using runtime::CallCount;
using runtime::CallFound;
using runtime::FindMemberOf;
using runtime::NullValueFor;
using runtime::ObjectAndName;
using runtime::t_pRun;
using runtime::t_pRunning;

// How deep compiled calls nest on this thread (each nesting runs a native
// frame of the VM's interpreter).
thread_local int32_t t_nCompiledDepth = 0;

std::mutex g_constantsMutex;
std::multiset<PLObject*> g_constants;

bool IsConstant(PLObject* object) {
  std::lock_guard<std::mutex> lock(g_constantsMutex);
  return g_constants.count(object) > 0;
}

// Newest first: natives mostly name what the code was given last.
bool Contains(const SSystem::SArray<PLObject*>& list, PLObject* object) {
  for (unsigned i = list.GetLength(); i-- > 0;) {
    if (list[i] == object) {
      return true;
    }
  }
  return false;
}

bool IsLive(PLObject* object) {
  return object == nullptr || Contains(t_pRun->m_held, object) || t_pRun->IsAdmitted(object) ||
         IsConstant(object);
}

using runtime::kTruth;
using runtime::kFixedArguments;

// The object of a slot when the run may name it; otherwise null, with the
// error raised.
PLObject* ObjectAt(const uint64_t* args, int slot) {
  auto* object = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(args[slot]));
  if (IsLive(object)) {
    return object;
  }
  t_pRunning->RaiseException(u"不正なオブジェクトアドレスです");
  return nullptr;
}

const char16_t* TextAt(const uint64_t* args, int slot) {
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(args[slot]));
}

const char16_t* Answer(Context* processor, uint64_t value) {
  processor->regs[REG_ACC] = value;
  return nullptr;
}

// The answered reference belongs to the code until it gives it back.
const char16_t* AnswerObject(Context* processor, PLObject* object) {
  if (object != nullptr) {
    t_pRun->m_held.Add(object);
  }
  return Answer(processor, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
}

// Takes one held reference of object out of the run's list; false when the
// run holds none.
bool DropHeld(PLRunningContext* run, PLObject* object) {
  for (unsigned i = run->m_held.GetLength(); i-- > 0;) {
    if (run->m_held[i] == object) {
      const unsigned last = run->m_held.GetLength() - 1;
      run->m_held[i] = run->m_held[last];
      run->m_held.SetLength(last);
      return true;
    }
  }
  return false;
}

// The slots the call may read: fewer than it needs mean a caller that is no
// compiled code of ours; the call then reads nothing.
bool HasSlots(Context* processor, uint32_t slots) { return processor->countArgumentSlots >= slots; }

// --- reference counting

const char16_t* AddRef(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  if (object != nullptr) {
    t_pRun->m_held.Add(PLObject::Retain(object));
  }
  return nullptr;
}

// Only a reference the run holds is given back: a second release of the
// same one is ignored. A held one is live without a look-up of its own;
// any other address is looked up, which raises for one the run may not name.
void ReleaseAt(const uint64_t* args, int slot) {
  auto* object = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(args[slot]));
  if (object != nullptr && DropHeld(t_pRun, object)) {
    t_pRunning->ReleaseObject(object);
    return;
  }
  ObjectAt(args, slot);
}

const char16_t* ReleaseRef(Context* processor, uint64_t* args) {
  if (HasSlots(processor, 1)) {
    ReleaseAt(args, 0);
  }
  return nullptr;
}

// Slots: count, then as many objects, each given back in turn as
// ReleaseRef gives it back: the references of consecutive drops in one
// call.
const char16_t* ReleaseRefs(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 0, count)) {
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    ReleaseAt(args, 1 + i);
  }
  return nullptr;
}

// --- conversions and values

// A String without a number reads as a value of its own (INT64_MIN, or
// 0.0) which the typed variable it goes into refuses, naming its class
// (slot 1; without one the fallback), as that variable's assignment does.
bool RefusesNoNumber(Context* processor, uint64_t* args, PLObject* value, bool real, const char16_t* fallback) {
  if (!HoldsNoNumber(value, real)) {
    return false;
  }
  PLObject* type = HasSlots(processor, 2) ? ObjectAt(args, 1) : nullptr;
  if (t_pRunning->HasException()) {
    return true;
  }
  SSystem::SString message(type != nullptr && type->GetTypeCode() == typeClass ? static_cast<PLClass*>(type)->GetName()
                                                                              : fallback);
  message += u" へ型変換できません";
  t_pRunning->RaiseException(message.GetString());
  return true;
}

// Slots: value, the class of the variable it goes into.
const char16_t* RealizeInteger(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  int64_t value = 0;
  if (object == nullptr || !object->GetInteger(value)) {
    t_pRunning->RaiseException(u"整数へ変換できません");
    return Answer(processor, 0);
  }
  if (value == INT64_MIN && RefusesNoNumber(processor, args, object, false, u"Integer")) {
    return Answer(processor, 0);
  }
  return Answer(processor, static_cast<uint64_t>(value));
}

// Slots: value, the class of the variable it goes into.
const char16_t* RealizeReal(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  double value = 0.0;
  if (object == nullptr || !object->GetReal(value)) {
    t_pRunning->RaiseException(u"数値へ変換できません");
    value = 0.0;
  } else if (value == 0.0) {
    RefusesNoNumber(processor, args, object, true, u"Number");
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return Answer(processor, bits);
}

const char16_t* NewInteger(Context* processor, uint64_t* args) {
  const int64_t value = HasSlots(processor, 1) ? static_cast<int64_t>(args[0]) : 0;
  return AnswerObject(processor, t_pRunning->NewInteger(value, integerInt64));
}

// Slots: value, class: an Integer of an integer class ("int" for what an
// `int` variable hands on), as the interpreter's variables of the class
// hold it.
const char16_t* NewIntegerOf(Context* processor, uint64_t* args) {
  auto* type = HasSlots(processor, 2) ? vkl_cast<PLIntegerClass>(ObjectAt(args, 1)) : nullptr;
  if (type == nullptr) {
    t_pRunning->RaiseException(u"整数へ変換できません");
    return Answer(processor, 0);
  }
  PLObject* integer = type->NewDefaultInstance(t_pRunning);
  static_cast<PLInteger*>(integer)->SetValue(static_cast<int64_t>(args[0]), type->GetIntegerType());
  return AnswerObject(processor, integer);
}

const char16_t* NewRealNumber(Context* processor, uint64_t* args) {
  double value = 0.0;
  if (HasSlots(processor, 1)) {
    std::memcpy(&value, &args[0], sizeof(value));
  }
  return AnswerObject(processor, t_pRunning->NewReal(value));
}

// The text is read only inside its block: one without a terminator there
// (or an address that names no block) gives an empty String.
const char16_t* NewString(Context* processor, uint64_t* args) {
  SSystem::SString text;
  if (HasSlots(processor, 1) && processor->pVM != nullptr && args[0] != 0 &&
      !processor->pVM->ReadScriptText(args[0], text)) {
    text.Empty();
  }
  return AnswerObject(processor, t_pRunning->NewString(text.GetString()));
}

const char16_t* CloneObject(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  return AnswerObject(processor, object != nullptr ? object->Clone(t_pRunning) : nullptr);
}

// --- exceptions and positions

const char16_t* IsException(Context* processor, uint64_t*) {
  return Answer(processor, t_pRunning != nullptr && t_pRunning->HasException() ? kTruth : 0);
}

const char16_t* ThrowException(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2) || t_pRunning->HasException()) {
    return nullptr;
  }
  const char16_t* message = TextAt(args, 0);
  const char16_t* className = TextAt(args, 1);
  t_pRunning->RaiseExceptionByName(message != nullptr ? message : u"", className != nullptr ? className : u"Exception");
  return nullptr;
}

PLPosition PositionAt(const uint64_t* args) {
  PLPosition position;
  position.pNode = reinterpret_cast<PLCode*>(static_cast<uintptr_t>(args[0]));
  position.nOffset = static_cast<int32_t>(args[1]);
  return position;
}

const char16_t* SetCurrentPosition(Context* processor, uint64_t* args) {
  if (HasSlots(processor, 2)) {
    t_pRunning->SetCurrentPosition(PositionAt(args));
  }
  return nullptr;
}

// The natives raise at the context's current position, which stays the
// one the run was entered at: such an exception moves to the compiled
// statement that met it. One raised deeper (an interpreted callee's, or a
// nested compiled run's, already moved) keeps its own statement.
const char16_t* SetExceptionPosition(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2) || !t_pRunning->HasException()) {
    return nullptr;
  }
  const PLPosition& raised = t_pRunning->GetExceptionPosition();
  if (raised.pNode == t_pRun->m_entry.pNode && raised.nOffset == t_pRun->m_entry.nOffset) {
    t_pRunning->SetExceptionPosition(PositionAt(args));
  }
  return nullptr;
}

// --- operators

// An operation that answers nothing without raising fails as the
// interpreter fails it; ++ and -- refuse a const object first.
template <int32_t kOperator, PLObject* (PLObject::*Operation)(PLContext*)>
const char16_t* Unary(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  if (object == nullptr) {
    return Answer(processor, 0);
  }
  if ((kOperator == operatorIncrement || kOperator == operatorDecrement) && object->IsConst()) {
    t_pRunning->RaiseException(kOperator == operatorIncrement ? u"const オブジェクトへのインクリメントです"
                                                              : u"const オブジェクトへのデクリメントです");
    return Answer(processor, 0);
  }
  PLObject* result = (object->*Operation)(t_pRunning);
  if (result == nullptr && !t_pRunning->HasException()) {
    SSystem::SString message(g_operatorTable[kOperator].pszText);
    message += u" 単項演算子は評価されませんでした";
    t_pRunning->RaiseException(message.GetString());
  }
  return AnswerObject(processor, result);
}

const char16_t* OperatorBoolean(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  return Answer(processor, object != nullptr && object->IsTrue() ? kTruth : 0);
}

const char16_t* OperatorLogicalNot(Context* processor, uint64_t* args) {
  PLObject* object = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  return Answer(processor, object != nullptr && object->IsTrue() ? 0 : kTruth);
}

// The right operand for an operator call: one reference of its own, or the
// null value in place of null.
PLObject* RightOperand(PLObject* right) {
  return right != nullptr ? PLObject::Retain(right) : t_pRunning->NewPointer(nullptr, nullptr);
}

// An operation that answers nothing without raising fails as the
// interpreter fails it.
const char16_t* AnswerOperation(Context* processor, PLObject* result, int32_t op) {
  if (result == nullptr && !t_pRunning->HasException()) {
    SSystem::SString message(g_operatorTable[op].pszText);
    message += u" 演算子は評価されませんでした";
    t_pRunning->RaiseException(message.GetString());
  }
  return AnswerObject(processor, result);
}

// The operation on left, the object of slot 0 already looked up (each
// look-up of a slot scans what the run holds: one per slot and call).
template <int32_t kOperator, PLObject* (PLObject::*Operation)(PLContext*, PLObject*)>
const char16_t* BinaryOn(Context* processor, uint64_t* args, PLObject* left) {
  PLObject* right = RightOperand(ObjectAt(args, 1));
  PLObject* result = (left->*Operation)(t_pRunning, right);
  t_pRunning->ReleaseObject(right);
  return AnswerOperation(processor, result, kOperator);
}

template <int32_t kOperator, PLObject* (PLObject::*Operation)(PLContext*, PLObject*)>
const char16_t* Binary(Context* processor, uint64_t* args) {
  PLObject* left = HasSlots(processor, 2) ? ObjectAt(args, 0) : nullptr;
  if (left == nullptr) {
    return Answer(processor, 0);
  }
  return BinaryOn<kOperator, Operation>(processor, args, left);
}

// `+` whose left operand is a result the compiled code owns and no
// variable holds: a String held by that one reference alone takes the
// right side in place (no one else can see it change), as the interpreter
// adds to its own temporaries; anything else adds as `+` does.
const char16_t* AddToTemporary(Context* processor, uint64_t* args) {
  PLObject* left = HasSlots(processor, 2) ? ObjectAt(args, 0) : nullptr;
  PLString* temporary = left != nullptr ? PLString::SoleTemporary(t_pRunning, left) : nullptr;
  if (temporary == nullptr) {
    return left != nullptr ? BinaryOn<operatorPlus, &PLObject::Add>(processor, args, left) : Answer(processor, 0);
  }
  PLObject* right = RightOperand(ObjectAt(args, 1));
  PLObject* result = temporary->AddInPlace(t_pRunning, right);
  t_pRunning->ReleaseObject(right);
  return AnswerOperation(processor, result, operatorPlus);
}

bool IsNullValue(PLObject* object) { return object == nullptr || object->Dereference() == nullptr; }

template <bool kEqual, int32_t kOperator, PLObject* (PLObject::*Operation)(PLContext*, PLObject*)>
const char16_t* Equality(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2)) {
    return Answer(processor, 0);
  }
  PLObject* left = ObjectAt(args, 0);
  if (left == nullptr) {
    return AnswerObject(processor, t_pRunning->NewBoolean(IsNullValue(ObjectAt(args, 1)) == kEqual));
  }
  return BinaryOn<kOperator, Operation>(processor, args, left);
}

template <int32_t kOperator, PLObject* (PLObject::*Operation)(PLContext*, PLObject*)>
const char16_t* Assignment(Context* processor, uint64_t* args) {
  PLObject* target = HasSlots(processor, 2) ? ObjectAt(args, 0) : nullptr;
  if (target == nullptr) {
    t_pRunning->RaiseException(u"null への代入です");
    return Answer(processor, 0);
  }
  if (target->IsConst()) {
    t_pRunning->RaiseException(u"const オブジェクトへの代入です");
    return Answer(processor, 0);
  }
  return BinaryOn<kOperator, Operation>(processor, args, target);
}

template <bool kEqual>
const char16_t* PointerEquality(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2)) {
    return Answer(processor, 0);
  }
  PLObject* left = ObjectAt(args, 0) != nullptr ? ObjectAt(args, 0)->Dereference() : nullptr;
  PLObject* right = ObjectAt(args, 1) != nullptr ? ObjectAt(args, 1)->Dereference() : nullptr;
  return AnswerObject(processor, t_pRunning->NewBoolean((left == right) == kEqual));
}

bool TruthOf(PLObject* object) { return object != nullptr && object->IsTrue(); }

const char16_t* LogicalAnd(Context* processor, uint64_t* args) {
  const bool value = HasSlots(processor, 2) && TruthOf(ObjectAt(args, 0)) && TruthOf(ObjectAt(args, 1));
  return AnswerObject(processor, t_pRunning->NewBoolean(value));
}

const char16_t* LogicalOr(Context* processor, uint64_t* args) {
  const bool value = HasSlots(processor, 2) && (TruthOf(ObjectAt(args, 0)) || TruthOf(ObjectAt(args, 1)));
  return AnswerObject(processor, t_pRunning->NewBoolean(value));
}

// --- calls

// The plain form of `v = v + pieces...`, call by call as its compiled code
// runs them: the first `+` as `+`, the rest on the sum the code owns, the
// assignment of the sum.
const char16_t* SumAndAssign(Context* processor, uint64_t variable, const uint64_t* pieces, int count) {
  uint64_t pair[2] = {variable, pieces[0]};
  Binary<operatorPlus, &PLObject::Add>(processor, pair);
  uint64_t sum = processor->regs[REG_ACC];
  for (int i = 1; i < count && !t_pRunning->HasException(); ++i) {
    pair[0] = sum;
    pair[1] = pieces[i];
    AddToTemporary(processor, pair);
    const uint64_t next = processor->regs[REG_ACC];
    ReleaseRef(processor, &sum);
    sum = next;
  }
  uint64_t answer = 0;
  if (!t_pRunning->HasException()) {
    pair[0] = variable;
    pair[1] = sum;
    Assignment<operatorAssign, &PLObject::Assign>(processor, pair);
    answer = processor->regs[REG_ACC];
  }
  ReleaseRef(processor, &sum);
  return Answer(processor, answer);
}

// Slots: a local variable, a count, then the pieces of `v = v + pieces...`,
// each appended to the String the variable alone holds, as the sum would
// be made in a String of its own and assigned; otherwise the plain form.
const char16_t* AppendToVariable(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 1, count) || count < 1 || count > kFixedArguments) {
    return Answer(processor, 0);
  }
  PLObject* variable = ObjectAt(args, 0);
  PLObject* pieces[kFixedArguments];
  for (int i = 0; i < count; ++i) {
    pieces[i] = ObjectAt(args, 2 + i);
  }
  if (t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  if (variable != nullptr) {
    switch (runtime::AppendToSoleString(t_pRunning, variable, pieces, count)) {
      case runtime::AppendResult::appended:
        return AnswerObject(processor, PLObject::Retain(variable));
      case runtime::AppendResult::failed:
        return AnswerOperation(processor, nullptr, operatorPlus);
      case runtime::AppendResult::notSole:
        break;
    }
  }
  return SumAndAssign(processor, args[0], args + 2, count);
}

const char16_t* CallFunctionObject(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 2, count)) {
    return Answer(processor, 0);
  }
  PLObject* function = ObjectAt(args, 0) != nullptr ? ObjectAt(args, 0)->Dereference() : nullptr;
  if (function == nullptr || function->GetTypeCode() != typeFunction) {
    t_pRunning->RaiseException(u"関数ではありません");
    return Answer(processor, 0);
  }
  ArgumentVector vector(args, 3, count);
  PLObject* result = t_pRunning->CallOverloadedFunction(static_cast<PLFunctionObject*>(function), ObjectAt(args, 1),
                                                        vector.Data(), vector.Count(), true, nullptr);
  return AnswerObject(processor, NullValueFor(result));
}

// --- members and elements

const char16_t* GetMemberAs(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2) || TextAt(args, 1) == nullptr) {
    return Answer(processor, 0);
  }
  PLObject* object = ObjectAt(args, 0);
  const char16_t* name = TextAt(args, 1);
  if (IsNullValue(object)) {
    SSystem::SString message(u"null ポインタに対して ");
    message += name;
    message += u" メンバを参照しています";
    t_pRunning->RaiseExceptionByName(message.GetString(), u"NullPointerException");
    return Answer(processor, 0);
  }
  PLObject* found = object->GetMember(t_pRunning, name);
  if (found == nullptr && !t_pRunning->HasException()) {
    SSystem::SString message(name);
    message += u" メンバが見つかりません";
    t_pRunning->RaiseException(message.GetString());
  }
  return AnswerObject(processor, found);
}

// --- members, elements and instances as the interpreter reaches them
//
// Compiled code of top-level functions reads members, calls methods, reads
// elements and makes instances through these, with the interpreter's own
// look-up order, checks and texts, so that a compiled expression meets
// exactly what the interpreted one meets (a missing result is the null
// value of NullValueFor).

// The access test of the interpreter: the call's own `this` and, in a
// method, its class and the objects of the class and of classes derived
// from it may use members that are not public.
bool MayUseMember(PLObject* container, PLObject* member, const char16_t* name) {
  if (member == nullptr || member->GetAccess() == accessPublic || container == t_pRun->m_pSelf) {
    return true;
  }
  PLClass* current = t_pRun->m_pClass;
  if (current != nullptr && container != nullptr) {
    PLObject* target = container->Dereference();
    if (container == static_cast<PLObject*>(current) ||
        (target != nullptr && target->GetClass() != nullptr && target->GetClass()->IsDerivedFrom(current))) {
      return true;
    }
  }
  SSystem::SString message(name);
  message += u" は保護されたメンバです";
  t_pRunning->RaiseException(message.GetString());
  return false;
}

const char16_t* MemberOf(Context* processor, uint64_t* args) {
  PLObject* left = nullptr;
  const char16_t* name = nullptr;
  if (!ObjectAndName(processor, args, left, name)) {
    return Answer(processor, 0);
  }
  return AnswerObject(processor, NullValueFor(FindMemberOf(left, name)));
}

// The instance a class makes of the arguments.
PLObject* NewInstanceOf(PLClass* type, const ArgumentVector& vector) {
  PLObject* arguments = ArgumentArray(vector);
  PLObject* result = t_pRunning->HasException() ? nullptr : type->NewInstance(t_pRunning, arguments);
  t_pRunning->ReleaseObject(arguments);
  return result;
}

// Slot: value. The callee of `value(arguments)` as the interpreter takes
// it before the arguments run: the function or class the value stands for
// (one reference for the code), or its error.
const char16_t* CallableValue(Context* processor, uint64_t* args) {
  PLObject* value = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (target == nullptr) {
    t_pRunning->RaiseException(u"null を関数として呼び出そうとしています");
    return Answer(processor, 0);
  }
  if (target->GetTypeCode() != typeFunction && target->GetTypeCode() != typeClass) {
    t_pRunning->RaiseException(u"関数ではないオブジェクトの関数の呼び出しです");
    return Answer(processor, 0);
  }
  return AnswerObject(processor, PLObject::Retain(target));
}

// Slots: callee (what "__vpz_callable_value" answered), count, arguments:
// a function called without `this`, a class making an instance.
const char16_t* CallValue(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 1, count)) {
    return Answer(processor, 0);
  }
  PLObject* callee = ObjectAt(args, 0);
  ArgumentVector vector(args, 2, count);
  if (callee == nullptr || t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  PLObject* result = nullptr;
  if (callee->GetTypeCode() == typeFunction) {
    result = t_pRunning->CallOverloadedFunction(static_cast<PLFunctionObject*>(callee), nullptr, vector.Data(),
                                                vector.Count(), true, nullptr);
  } else if (callee->GetTypeCode() == typeClass) {
    result = NewInstanceOf(static_cast<PLClass*>(callee), vector);
  }
  return AnswerObject(processor, NullValueFor(result));
}

// Slots: object, name, count, arguments: `object.name(arguments)`.
const char16_t* CallMember(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 2, count) || TextAt(args, 1) == nullptr) {
    return Answer(processor, 0);
  }
  PLObject* left = ObjectAt(args, 0);
  ArgumentVector vector(args, 3, count);
  if (t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  PLObject* member = FindMemberOf(left, TextAt(args, 1));
  PLObject* result = member != nullptr ? CallFound(member, left, vector) : nullptr;
  t_pRunning->ReleaseObject(member);
  return AnswerObject(processor, NullValueFor(result));
}

// The overload at index called on self when it is the one the
// interpreter's test would choose for the arguments (the first that
// accepts them); otherwise the interpreter's choice, with its error.
PLObject* CallOverloadAt(PLFunctionObject* function, uint64_t index, PLObject* self, const ArgumentVector& vector) {
  const auto count = static_cast<uint64_t>(function->GetPrototypeCount());
  PLFunctionPrototype* prototype = index < count ? function->GetPrototype(static_cast<int32_t>(index)) : nullptr;
  if (prototype != nullptr && prototype->Accepts(vector.Data(), vector.Count()) &&
      (index == 0 || PLContext::ChooseOverload(function, vector.Data(), vector.Count()) == static_cast<int32_t>(index))) {
    return t_pRunning->CallPrototype(prototype, self, vector.Data(), vector.Count(), true);
  }
  return t_pRunning->CallOverloadedFunction(function, self, vector.Data(), vector.Count(), true, nullptr);
}

// Slots: name, overload index, this, count, arguments: `object.name(...)`
// dispatched on the class of the object as it runs, the overload the
// compiler chose called at once when the object's function of that name
// has it first for the arguments. A name that is no function of the
// object's class (or no object) is looked up and called as the
// interpreter does, with its errors.
const char16_t* CallFunctionVirtual(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 3, count) || TextAt(args, 0) == nullptr) {
    return Answer(processor, 0);
  }
  const char16_t* name = TextAt(args, 0);
  PLObject* self = ObjectAt(args, 2);
  ArgumentVector vector(args, 4, count);
  if (t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  PLObject* direct = nullptr;
  if (args[1] == 0 && runtime::CallMethodDirectly(t_pRunning, name, self, vector.Data(), vector.Count(), direct)) {
    return AnswerObject(processor, NullValueFor(direct));
  }
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  PLClass* type = target != nullptr ? target->GetClass() : nullptr;
  PLObject* function = type != nullptr ? PLObject::Retain(type->FindFunction(name)) : nullptr;
  if (function == nullptr || function->GetTypeCode() != typeFunction) {
    t_pRunning->ReleaseObject(function);
    function = FindMemberOf(self, name);
    PLObject* result = function != nullptr ? CallFound(function, self, vector) : nullptr;
    t_pRunning->ReleaseObject(function);
    return AnswerObject(processor, NullValueFor(result));
  }
  PLObject* result = MayUseMember(self, function, name)
                         ? CallOverloadAt(static_cast<PLFunctionObject*>(function), args[1], self, vector)
                         : nullptr;
  t_pRunning->ReleaseObject(function);
  return AnswerObject(processor, NullValueFor(result));
}

// Slots: prototype, this, count, arguments: the one prototype of a
// function the compiler knows (its module keeps the function), called on
// this when it accepts the arguments, as the interpreter's call of a
// function of one prototype.
const char16_t* CallFunctionPrototype(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 2, count) || args[0] == 0) {
    return Answer(processor, 0);
  }
  auto* prototype = reinterpret_cast<PLFunctionPrototype*>(static_cast<uintptr_t>(args[0]));
  PLObject* self = args[1] != 0 ? ObjectAt(args, 1) : nullptr;
  ArgumentVector vector(args, 3, count);
  if (t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  if (!prototype->Accepts(vector.Data(), vector.Count())) {
    t_pRunning->RaiseException(u"関数の呼び出しで引数がプロトタイプに一致しません");
    return Answer(processor, 0);
  }
  PLObject* result = t_pRunning->CallPrototype(prototype, self, vector.Data(), vector.Count(), true);
  return AnswerObject(processor, NullValueFor(result));
}

// Slots: class, count, arguments: `new type(arguments)`.
PLObject* NewInstanceFromSlotsOf(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 1, count)) {
    return nullptr;
  }
  PLObject* type = ObjectAt(args, 0);
  ArgumentVector vector(args, 2, count);
  if (t_pRunning->HasException()) {
    return nullptr;
  }
  if (type == nullptr || type->GetTypeCode() != typeClass) {
    t_pRunning->RaiseException(u"new 演算子の型指定が不正です");
    return nullptr;
  }
  return NullValueFor(NewInstanceOf(static_cast<PLClass*>(type), vector));
}

const char16_t* NewObjectOf(Context* processor, uint64_t* args) {
  return AnswerObject(processor, NewInstanceFromSlotsOf(processor, args));
}

// Slots: class, length: `new type[length]`, an array of that element class
// with the length as its limit (0x7FFFFFFF: none); a stated length past the
// cap fails as the interpreter fails it.
const char16_t* NewArrayOf(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2)) {
    return Answer(processor, 0);
  }
  PLObject* type = ObjectAt(args, 0);
  const auto length = static_cast<uint32_t>(args[1]);
  if (t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  if (type == nullptr || type->GetTypeCode() != typeClass) {
    t_pRunning->RaiseException(u"new 演算子の型指定が不正です");
    return Answer(processor, 0);
  }
  if (length != PLArray::kUnlimited && length > SSystem::kMaxScriptArrayLength) {
    PLArray::RaiseLengthCap(t_pRunning);
    return Answer(processor, 0);
  }
  return AnswerObject(processor, t_pRunning->NewArray(length, static_cast<PLClass*>(type)));
}

// Slot: value. `value[index]` takes its value and checks it before the
// index runs, as the interpreter does: null raises its text. Answers the
// truth when an exception is pending, so that the code leaves at once.
const char16_t* ElementBase(Context* processor, uint64_t* args) {
  PLObject* value = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  if (!t_pRunning->HasException() && (value == nullptr || value->Dereference() == nullptr)) {
    t_pRunning->RaiseException(u"null の要素を参照しようとしています");
  }
  return Answer(processor, t_pRunning->HasException() ? kTruth : 0);
}

// `value[index]` of a value that is not a class.
PLObject* ElementOf(PLObject* value, PLObject* index, bool assigned) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (target == nullptr) {
    t_pRunning->RaiseException(u"null の要素を参照しようとしています");
    return nullptr;
  }
  if (index == nullptr || index->Dereference() == nullptr) {
    t_pRunning->RaiseException(u"要素の参照で指標が null です");
    return nullptr;
  }
  if (index->IsInteger()) {
    int64_t at = 0;
    index->GetInteger(at);
    if (AsTypedArrayPointer(target) != nullptr) {
      return value->GetElement(t_pRunning, at >= INT32_MIN && at <= INT32_MAX ? static_cast<int32_t>(at) : -1);
    }
    if (at < 0 || at >= value->GetMemberCount()) {
      t_pRunning->RaiseException(u"指標が範囲を超えています");
      return nullptr;
    }
    return value->GetElement(t_pRunning, static_cast<int32_t>(at));
  }
  SSystem::SString name;
  if (!index->ToString(name)) {
    t_pRunning->RaiseException(u"要素の参照で指標型が不正です");
    return nullptr;
  }
  PLObject* result = value->GetMember(t_pRunning, name.GetString());
  if (result != nullptr && !MayUseMember(value, result, name.GetString())) {
    t_pRunning->ReleaseObject(result);
    return nullptr;
  }
  if (result == nullptr && assigned) {
    name += u" メンバが見つかりません";
    t_pRunning->RaiseException(name.GetString());
  }
  return result;
}

// Slots: value, index, and a third one, when nonzero, that makes the
// element an assignment's target.
const char16_t* GetElementOf(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2) || t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  const bool assigned = HasSlots(processor, 3) && args[2] != 0;
  return AnswerObject(processor, NullValueFor(ElementOf(ObjectAt(args, 0), ObjectAt(args, 1), assigned)));
}

// Slots: value, index: the element `value[index]` reads, with the
// interpreter's messages.
const char16_t* GetElementAs(Context* processor, uint64_t* args) {
  if (!HasSlots(processor, 2)) {
    return Answer(processor, 0);
  }
  return AnswerObject(processor, NullValueFor(ElementOf(ObjectAt(args, 0), ObjectAt(args, 1), false)));
}

// Slots: object, name: `object instanceof name`, the name read as the
// interpreter reads a name outside the function's locals: a global
// variable, else a class, else the constants and the undefined symbol.
const char16_t* InstanceOfNamed(Context* processor, uint64_t* args) {
  PLObject* left = nullptr;
  const char16_t* name = nullptr;
  if (!ObjectAndName(processor, args, left, name)) {
    return Answer(processor, 0);
  }
  PLVirtualMachine* machine = t_pRunning->GetMachine();
  PLObject* right = machine->GetMember(t_pRunning, name);
  if (right == nullptr && !t_pRunning->HasException()) {
    right = PLObject::Retain(machine->FindClass(name));
  }
  const std::u16string text(name);
  if (right == nullptr && !t_pRunning->HasException() && text != u"null" && text != u"true" && text != u"false" &&
      text != u"undefined") {
    SSystem::SString message(u"未定義シンボル '");
    message += name;
    message += u"'";
    t_pRunning->RaiseException(message.GetString());
  }
  if (t_pRunning->HasException()) {
    t_pRunning->ReleaseObject(right);
    return Answer(processor, 0);
  }
  PLObject* type = right != nullptr ? right->Dereference() : nullptr;
  PLObject* result = nullptr;
  if (type == nullptr || type->GetTypeCode() != typeClass) {
    t_pRunning->RaiseException(u"instanceof の右辺が型指定ではありません");
  } else {
    result = t_pRunning->NewBoolean(left != nullptr && left->IsInstanceOf(static_cast<PLClass*>(type)) != nullptr);
  }
  t_pRunning->ReleaseObject(right);
  return AnswerObject(processor, result);
}

// What a returned value stands for, as the interpreter hands it back.
const char16_t* ReturnValue(Context* processor, uint64_t* args) {
  PLObject* value = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return AnswerObject(processor, target != nullptr ? PLObject::Retain(target) : nullptr);
}

// Slot: a value the code holds: what it stands for, as ReturnValue hands
// it back, then the value's reference given back (a return of an owned
// value in one call).
const char16_t* ReturnOwnedValue(Context* processor, uint64_t* args) {
  ReturnValue(processor, args);
  if (HasSlots(processor, 1)) {
    ReleaseAt(args, 0);
  }
  return nullptr;
}

// An untyped parameter's variable, pointing at what the argument stands for
// (a plain value as its own copy), as the interpreter binds it.
const char16_t* NewParameterCell(Context* processor, uint64_t* args) {
  PLObject* value = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  if (t_pRunning->HasException()) {
    return Answer(processor, 0);
  }
  return AnswerObject(processor, t_pRunning->NewPointer(t_pRunning->KeptValue(value), nullptr));
}

// A local variable of the class as a declaration makes it.
const char16_t* NewLocalVariable(Context* processor, uint64_t* args) {
  PLObject* type = HasSlots(processor, 1) ? ObjectAt(args, 0) : nullptr;
  if (type == nullptr || type->GetTypeCode() != typeClass) {
    return Answer(processor, 0);
  }
  PLObject* variable = NewTypedVariable(t_pRunning, static_cast<PLClass*>(type));
  if (variable == nullptr && !t_pRunning->HasException()) {
    t_pRunning->RaiseException(u"変数を作成できません");
  }
  return AnswerObject(processor, variable);
}

// Outside a compiled call there is no context to work on: the natives then
// fail the call instead of touching anything.
template <const char16_t* (*Native)(Context*, uint64_t*)>
const char16_t* Guarded(Context* processor, uint64_t* args) {
  if (t_pRun == nullptr) {
    return u"Palimor の実行コンテキストがありません";
  }
  const char16_t* error = Native(processor, args);
  processor->regs[runtime::kPendingExceptionRegister] =
      t_pRunning != nullptr && t_pRunning->HasException() ? kTruth : 0;
  return error;
}

template <const char16_t* (*Native)(Context*, uint64_t*)>
void* Entry() {
  return reinterpret_cast<void*>(&Guarded<Native>);
}

// Sorted by name (unsigned 16-bit units), as export tables must be.
const QYSZorvik2::EXPORT_ENTRY kRuntimeExports[] = {
    {u"qys_nakedcall___vpz_add_ptr_ref", Entry<&runtime::AddPointerRef>()},
    {u"qys_nakedcall___vpz_add_ref", Entry<&AddRef>()},
    {u"qys_nakedcall___vpz_append_to_variable", Entry<&AppendToVariable>()},
    {u"qys_nakedcall___vpz_bound_pointer", Entry<&runtime::BoundPointer>()},
    {u"qys_nakedcall___vpz_call_found", Entry<&runtime::CallFoundCallee>()},
    {u"qys_nakedcall___vpz_call_function_obj", Entry<&CallFunctionObject>()},
    {u"qys_nakedcall___vpz_call_function_proto", Entry<&CallFunctionPrototype>()},
    {u"qys_nakedcall___vpz_call_function_virtual", Entry<&CallFunctionVirtual>()},
    {u"qys_nakedcall___vpz_call_member", Entry<&CallMember>()},
    {u"qys_nakedcall___vpz_call_value", Entry<&CallValue>()},
    {u"qys_nakedcall___vpz_callable_value", Entry<&CallableValue>()},
    {u"qys_nakedcall___vpz_cast_class", Entry<&runtime::CastClassNamed>()},
    {u"qys_nakedcall___vpz_cast_object", Entry<&runtime::CastObjectTo>()},
    {u"qys_nakedcall___vpz_clone_object", Entry<&CloneObject>()},
    {u"qys_nakedcall___vpz_create_pointer", Entry<&runtime::CreatePointer>()},
    {u"qys_nakedcall___vpz_element_base", Entry<&ElementBase>()},
    {u"qys_nakedcall___vpz_element_of", Entry<&GetElementOf>()},
    {u"qys_nakedcall___vpz_get_element_as", Entry<&GetElementAs>()},
    {u"qys_nakedcall___vpz_get_member_as", Entry<&GetMemberAs>()},
    {u"qys_nakedcall___vpz_hold_members", Entry<&runtime::HoldMembers>()},
    {u"qys_nakedcall___vpz_instance_of_named", Entry<&InstanceOfNamed>()},
    {u"qys_nakedcall___vpz_is_exception", Entry<&IsException>()},
    {u"qys_nakedcall___vpz_member_callee", Entry<&runtime::MemberCallee>()},
    {u"qys_nakedcall___vpz_member_of", Entry<&MemberOf>()},
    {u"qys_nakedcall___vpz_method_enter", Entry<&runtime::EnterMethod>()},
    {u"qys_nakedcall___vpz_method_leave", Entry<&runtime::LeaveMethod>()},
    {u"qys_nakedcall___vpz_name_callee", Entry<&runtime::OuterNameCallee>()},
    {u"qys_nakedcall___vpz_name_statement", Entry<&runtime::NameStatement>()},
    {u"qys_nakedcall___vpz_name_target", Entry<&runtime::NameTarget>()},
    {u"qys_nakedcall___vpz_name_value", Entry<&runtime::OuterNameValue>()},
    {u"qys_nakedcall___vpz_new_Array", Entry<&NewArrayOf>()},
    {u"qys_nakedcall___vpz_new_Object", Entry<&NewObjectOf>()},
    {u"qys_nakedcall___vpz_new_Pointer", Entry<&runtime::NewBufferPointer>()},
    {u"qys_nakedcall___vpz_new_String", Entry<&NewString>()},
    {u"qys_nakedcall___vpz_new_integer", Entry<&NewInteger>()},
    {u"qys_nakedcall___vpz_new_integer_of", Entry<&NewIntegerOf>()},
    {u"qys_nakedcall___vpz_new_parameter", Entry<&NewParameterCell>()},
    {u"qys_nakedcall___vpz_new_pointer", Entry<&runtime::NewPointerAt>()},
    {u"qys_nakedcall___vpz_new_real_number", Entry<&NewRealNumber>()},
    {u"qys_nakedcall___vpz_new_typed_parameter", Entry<&runtime::NewTypedParameter>()},
    {u"qys_nakedcall___vpz_new_variable", Entry<&NewLocalVariable>()},
    {u"qys_nakedcall___vpz_operator_add", Entry<&Binary<operatorPlus, &PLObject::Add>>()},
    {u"qys_nakedcall___vpz_operator_add_temporary", Entry<&AddToTemporary>()},
    {u"qys_nakedcall___vpz_operator_bit_and", Entry<&Binary<operatorBitAnd, &PLObject::BitAnd>>()},
    {u"qys_nakedcall___vpz_operator_bit_not", Entry<&Unary<operatorBitNot, &PLObject::BitNot>>()},
    {u"qys_nakedcall___vpz_operator_bit_or", Entry<&Binary<operatorBitOr, &PLObject::BitOr>>()},
    {u"qys_nakedcall___vpz_operator_bit_xor", Entry<&Binary<operatorBitXor, &PLObject::BitXor>>()},
    {u"qys_nakedcall___vpz_operator_boolean", Entry<&OperatorBoolean>()},
    {u"qys_nakedcall___vpz_operator_decrement", Entry<&Unary<operatorDecrement, &PLObject::Decrement>>()},
    {u"qys_nakedcall___vpz_operator_div", Entry<&Binary<operatorDivide, &PLObject::Divide>>()},
    {u"qys_nakedcall___vpz_operator_equal", Entry<&Equality<true, operatorEqual, &PLObject::IsEqual>>()},
    {u"qys_nakedcall___vpz_operator_grater_equal", Entry<&Binary<operatorGreaterOrEqual, &PLObject::IsGreaterOrEqual>>()},
    {u"qys_nakedcall___vpz_operator_grater_than", Entry<&Binary<operatorGreater, &PLObject::IsGreater>>()},
    {u"qys_nakedcall___vpz_operator_increment", Entry<&Unary<operatorIncrement, &PLObject::Increment>>()},
    {u"qys_nakedcall___vpz_operator_instance_of", Entry<&runtime::OperatorInstanceOf>()},
    {u"qys_nakedcall___vpz_operator_less_equal", Entry<&Binary<operatorLessOrEqual, &PLObject::IsLessOrEqual>>()},
    {u"qys_nakedcall___vpz_operator_less_than", Entry<&Binary<operatorLess, &PLObject::IsLess>>()},
    {u"qys_nakedcall___vpz_operator_logical_and", Entry<&LogicalAnd>()},
    {u"qys_nakedcall___vpz_operator_logical_not", Entry<&OperatorLogicalNot>()},
    {u"qys_nakedcall___vpz_operator_logical_or", Entry<&LogicalOr>()},
    {u"qys_nakedcall___vpz_operator_mod", Entry<&Binary<operatorModulo, &PLObject::Modulo>>()},
    {u"qys_nakedcall___vpz_operator_move", Entry<&Assignment<operatorAssign, &PLObject::Assign>>()},
    {u"qys_nakedcall___vpz_operator_move_add", Entry<&Assignment<operatorAssignAdd, &PLObject::AssignAdd>>()},
    {u"qys_nakedcall___vpz_operator_move_bit_and", Entry<&Assignment<operatorAssignBitAnd, &PLObject::AssignBitAnd>>()},
    {u"qys_nakedcall___vpz_operator_move_bit_or", Entry<&Assignment<operatorAssignBitOr, &PLObject::AssignBitOr>>()},
    {u"qys_nakedcall___vpz_operator_move_bit_xor", Entry<&Assignment<operatorAssignBitXor, &PLObject::AssignBitXor>>()},
    {u"qys_nakedcall___vpz_operator_move_div", Entry<&Assignment<operatorAssignDivide, &PLObject::AssignDivide>>()},
    {u"qys_nakedcall___vpz_operator_move_mod", Entry<&Assignment<operatorAssignModulo, &PLObject::AssignModulo>>()},
    {u"qys_nakedcall___vpz_operator_move_mul", Entry<&Assignment<operatorAssignMultiply, &PLObject::AssignMultiply>>()},
    {u"qys_nakedcall___vpz_operator_move_shift_left",
     Entry<&Assignment<operatorAssignShiftLeft, &PLObject::AssignShiftLeft>>()},
    {u"qys_nakedcall___vpz_operator_move_shift_left_arithmetic",
     Entry<&Assignment<operatorAssignShiftRight, &PLObject::AssignShiftRight>>()},
    {u"qys_nakedcall___vpz_operator_move_shift_right",
     Entry<&Assignment<operatorAssignShiftRightUnsigned, &PLObject::AssignShiftRightUnsigned>>()},
    {u"qys_nakedcall___vpz_operator_move_sub", Entry<&Assignment<operatorAssignSubtract, &PLObject::AssignSubtract>>()},
    {u"qys_nakedcall___vpz_operator_mul", Entry<&Binary<operatorMultiply, &PLObject::Multiply>>()},
    {u"qys_nakedcall___vpz_operator_negate", Entry<&Unary<operatorMinus, &PLObject::UnaryMinus>>()},
    {u"qys_nakedcall___vpz_operator_not_equal", Entry<&Equality<false, operatorNotEqual, &PLObject::IsNotEqual>>()},
    {u"qys_nakedcall___vpz_operator_plus", Entry<&Unary<operatorPlus, &PLObject::UnaryPlus>>()},
    {u"qys_nakedcall___vpz_operator_pointer_equal", Entry<&PointerEquality<true>>()},
    {u"qys_nakedcall___vpz_operator_pointer_not_equal", Entry<&PointerEquality<false>>()},
    {u"qys_nakedcall___vpz_operator_shift_left", Entry<&Binary<operatorShiftLeft, &PLObject::ShiftLeft>>()},
    {u"qys_nakedcall___vpz_operator_shift_right", Entry<&Binary<operatorShiftRightUnsigned, &PLObject::ShiftRightUnsigned>>()},
    {u"qys_nakedcall___vpz_operator_shift_right_arithmetic",
     Entry<&Binary<operatorShiftRight, &PLObject::ShiftRight>>()},
    {u"qys_nakedcall___vpz_operator_sub", Entry<&Binary<operatorMinus, &PLObject::Subtract>>()},
    {u"qys_nakedcall___vpz_ptr_operator_equal", Entry<&runtime::TypedPointerEquality<true>>()},
    {u"qys_nakedcall___vpz_ptr_operator_not_equal", Entry<&runtime::TypedPointerEquality<false>>()},
    {u"qys_nakedcall___vpz_realize_integer", Entry<&RealizeInteger>()},
    {u"qys_nakedcall___vpz_realize_pointer", Entry<&runtime::RealizePointer>()},
    {u"qys_nakedcall___vpz_realize_real_number", Entry<&RealizeReal>()},
    {u"qys_nakedcall___vpz_release_members", Entry<&runtime::ReleaseMembers>()},
    {u"qys_nakedcall___vpz_release_ptr_ref", Entry<&runtime::ReleasePointerRef>()},
    {u"qys_nakedcall___vpz_release_ref", Entry<&ReleaseRef>()},
    {u"qys_nakedcall___vpz_release_refs", Entry<&ReleaseRefs>()},
    {u"qys_nakedcall___vpz_return_owned", Entry<&ReturnOwnedValue>()},
    {u"qys_nakedcall___vpz_return_value", Entry<&ReturnValue>()},
    {u"qys_nakedcall___vpz_scope_member", Entry<&runtime::ScopeMemberOf>()},
    {u"qys_nakedcall___vpz_set_currrent_position", Entry<&SetCurrentPosition>()},
    {u"qys_nakedcall___vpz_set_exception_position", Entry<&SetExceptionPosition>()},
    {u"qys_nakedcall___vpz_super_callee", Entry<&runtime::SuperCallee>()},
    {u"qys_nakedcall___vpz_super_constructor", Entry<&runtime::CallSuperConstructor>()},
    {u"qys_nakedcall___vpz_super_member", Entry<&runtime::SuperMemberOf>()},
    {u"qys_nakedcall___vpz_throw_exception", Entry<&ThrowException>()},
};

}  // namespace

const QYSZorvik2::EXPORT_ENTRY* GetRuntimeExports(uint32_t& count) {
  count = static_cast<uint32_t>(std::size(kRuntimeExports));
  return kRuntimeExports;
}

void InstallRuntime(QYSZorvik2::StandardVM* machine) {
  machine->export_table = kRuntimeExports;
  machine->export_count = static_cast<uint32_t>(std::size(kRuntimeExports));
}

PLContext* GetRunningContext() { return t_pRunning; }

namespace runtime {

PLRunningContext* CurrentRun() { return t_pRun; }
int32_t CompiledDepth() { return t_nCompiledDepth; }
void CountCompiledDepth(int32_t delta) { t_nCompiledDepth += delta; }
PLObject* LiveObjectAt(const uint64_t* args, int slot) { return ObjectAt(args, slot); }
bool HasArgumentSlots(Context* processor, uint32_t slots) { return HasSlots(processor, slots); }
const char16_t* AnswerValue(Context* processor, uint64_t value) { return Answer(processor, value); }
const char16_t* AnswerHeldObject(Context* processor, PLObject* object) { return AnswerObject(processor, object); }
PLObject* NewInstanceFromSlots(Context* processor, uint64_t* args) { return NewInstanceFromSlotsOf(processor, args); }

ArgumentVector::ArgumentVector(const uint64_t* args, int first, int count) : m_nCount(count) {
  if (count >= kFixedArguments) {
    m_grown.SetLength(static_cast<unsigned>(count));
  }
  PLObject** target = count >= kFixedArguments ? m_grown.GetData() : m_fixed;
  for (int i = 0; i < count; ++i) {
    target[i] = ObjectAt(args, first + i);
  }
  m_pData = target;
}

bool CallCount(Context* processor, const uint64_t* args, int slot, int& count) {
  if (!HasSlots(processor, static_cast<uint32_t>(slot + 1))) {
    return false;
  }
  count = static_cast<int32_t>(args[slot]);
  return count >= 0 && HasSlots(processor, static_cast<uint32_t>(slot + 1 + count));
}

PLObject* NullValueFor(PLObject* result) {
  if (result == nullptr && !t_pRunning->HasException()) {
    return t_pRunning->NewPointer(nullptr, nullptr);
  }
  return result;
}

PLObject* FindMemberOf(PLObject* left, const char16_t* name, bool scope, PLObject** container) {
  if (left == nullptr) {
    t_pRunning->RaiseException(scope ? u"null への演算子 :: は定義されていません" : u"null への演算子 . は定義されていません");
    return nullptr;
  }
  const auto length = static_cast<unsigned>(std::char_traits<char16_t>::length(name));
  PLObject* target = left->Dereference();
  PLClass* type = nullptr;
  if (scope) {
    type = target != nullptr && target->GetTypeCode() == typeClass ? static_cast<PLClass*>(target) : nullptr;
  } else if (target != nullptr) {
    type = target->GetClass();
  }
  PLObject* member =
      type != nullptr ? PLObject::Retain(type->FindFunctionKeyed(name, length, PLMemberTable::HashName(name, length)))
                      : nullptr;
  if (member == nullptr) {
    member = left->GetMember(t_pRunning, name);
  }
  if (member == nullptr) {
    if (!t_pRunning->HasException()) {
      SSystem::SString message(target != nullptr ? u"" : u"null ポインタに対して ");
      message += name;
      message += target != nullptr ? u" メンバが見つかりません" : u" メンバを参照しています";
      t_pRunning->RaiseExceptionByName(message.GetString(), target != nullptr ? nullptr : u"NullPointerException");
    }
    return nullptr;
  }
  PLObject* used = scope && type != nullptr ? static_cast<PLObject*>(type) : left;
  if (!MayUseMember(used, member, name)) {
    t_pRunning->ReleaseObject(member);
    return nullptr;
  }
  if (container != nullptr) {
    *container = used;
  }
  return member;
}

bool ObjectAndName(Context* processor, const uint64_t* args, PLObject*& object, const char16_t*& name) {
  if (!HasSlots(processor, 2) || TextAt(args, 1) == nullptr) {
    return false;
  }
  object = ObjectAt(args, 0);
  name = TextAt(args, 1);
  return !t_pRunning->HasException();
}

PLObject* ArgumentArray(const ArgumentVector& vector) {
  PLObject* arguments = t_pRunning->NewArray(PLArray::kUnlimited, nullptr);
  for (int i = 0; i < vector.Count(); ++i) {
    PLArray::AppendArgument(t_pRunning, arguments, PLObject::Retain(vector.Data()[i]));
  }
  return arguments;
}

PLObject* CallFound(PLObject* member, PLObject* self, const ArgumentVector& vector) {
  PLObject* function = member->Dereference();
  if (function == nullptr) {
    t_pRunning->RaiseException(u"null を関数として呼び出そうとしています");
    return nullptr;
  }
  if (function->GetTypeCode() == typeFunction) {
    return t_pRunning->CallOverloadedFunction(static_cast<PLFunctionObject*>(function), self, vector.Data(),
                                              vector.Count(), true, nullptr);
  }
  if (function->GetTypeCode() == typeClass) {
    return NewInstanceOf(static_cast<PLClass*>(function), vector);
  }
  t_pRunning->RaiseException(u"関数ではないオブジェクトの関数の呼び出しです");
  return nullptr;
}

}  // namespace runtime

PLRunningContext::PLRunningContext(PLContext* context)
    : m_pContext(context),
      m_entry(context->GetCurrentPosition()),
      m_pOuter(t_pRun),
      m_pScopeOwner(t_pRun != nullptr && t_pRun->m_pContext == context ? t_pRun->m_pScopeOwner : this) {
  if (m_pOuter != nullptr) {
    m_held.Swap(m_pOuter->m_spare);
  }
  t_pRun = this;
  t_pRunning = context;
  ++t_nCompiledDepth;
}

PLRunningContext::~PLRunningContext() {
  Leave();
  runtime::EndRunMethods(*this);
  runtime::ReleaseRunPointers(*this);
  runtime::ReleaseRunHolds(*this);
  for (PLObject* object : m_held) {
    m_pContext->ReleaseObject(object);
  }
  if (m_pOuter != nullptr) {
    m_held.SetLength(0);
    m_held.Swap(m_pOuter->m_spare);
  }
  for (PLObject* object : m_callers) {
    m_pContext->ReleaseObject(object);
  }
  m_pContext->ReleaseObject(m_pLookupScope);
  --t_nCompiledDepth;
  t_pRun = m_pOuter;
  t_pRunning = m_pOuter != nullptr ? m_pOuter->m_pContext : nullptr;
}

// A run nested on the processor of its thread's outer run of the same
// context needs no link of its own: that outer run is linked, or nested the
// same way in one that is, and a stop walks the context's runs to the
// linked one and ends the processor, which ends this run too. So it takes
// no hold of the engine-wide lock, and the outer run is this thread's own:
// nothing another thread writes is read.
bool PLRunningContext::Enter(QYSZorvik2Processor::Context* processor) {
  if (m_pOuter != nullptr && m_pOuter->m_pContext == m_pContext && m_pOuter->m_pRunsOn == processor) {
    if (m_pContext->GetControlState() == controlStop) {
      return false;
    }
    m_pRunsOn = processor;
    return true;
  }
  PLGlobalLock lock;
  if (m_pContext->GetControlState() == controlStop) {
    return false;
  }
  m_pRunsOn = processor;
  m_pProcessor = processor;
  m_pOuterOfContext = m_pContext->GetCompiledRun();
  m_pContext->SetCompiledRun(this);
  return true;
}

void PLRunningContext::Leave() {
  if (m_pProcessor == nullptr) {
    return;
  }
  PLGlobalLock lock;
  LeaveLocked();
}

void PLRunningContext::LeaveLocked() {
  if (m_pProcessor == nullptr) {
    return;
  }
  m_pContext->SetCompiledRun(m_pOuterOfContext);
  m_pProcessor = nullptr;
  m_pRunsOn = nullptr;
}

void StopCompiledRuns(PLRunningContext* run) {
  for (; run != nullptr; run = run->m_pOuterOfContext) {
    run->m_pProcessor->SetRunStateLocked(QYSZorvik2Processor::STATE_ENDED);
  }
}

void PLRunningContext::AdmitSlots(const uint64_t* slots, int count) {
  m_pAdmitted = slots;
  m_nAdmitted = count;
}

bool PLRunningContext::IsAdmitted(const PLObject* object) const {
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  for (int i = 0; i < m_nAdmitted; ++i) {
    if (m_pAdmitted[i] == address) {
      return true;
    }
  }
  return false;
}

bool PLRunningContext::TakeResult(PLObject* result) { return result == nullptr || DropHeld(this, result); }

void RegisterCompiledConstant(PLObject* object) {
  std::lock_guard<std::mutex> lock(g_constantsMutex);
  g_constants.insert(object);
}

void UnregisterCompiledConstant(PLObject* object) {
  std::lock_guard<std::mutex> lock(g_constantsMutex);
  auto found = g_constants.find(object);
  if (found != g_constants.end()) {
    g_constants.erase(found);
  }
}

}  // namespace Palimor
