// The runtime's look-ups of compiled code that the interpreter makes in a
// method's body: `super` and its members, `object::name`, the callees of
// calls found before their arguments run, the names of a method that are
// no locals, and the casts and `instanceof` of classes found at run time.
#include <string>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_string.h"

namespace Palimor {
namespace runtime {
namespace {
using QYSZorvik2Processor::Context;
}  // namespace

// --- super and the names of a method that are no locals
//
// The interpreter finds what such a name or `super.name` stands for before
// it evaluates the arguments of a call, and calls it on the object its
// look-up found it in. The look-up answers the callee and keeps that object
// on the run's list of callers' objects; the call after the arguments takes
// it back (calls nest, so the list is a stack).

namespace {

// The base class of the method's class type, or null with the
// interpreter's error (a call without `this` first).
PLClass* SuperClassOf(PLObject* type) {
  if (t_pRun->m_pSelf == nullptr) {
    t_pRunning->RaiseException(u"this は存在しません");
    return nullptr;
  }
  PLClass* base =
      type != nullptr && type->GetTypeCode() == typeClass ? static_cast<PLClass*>(type)->GetBaseClass() : nullptr;
  if (base == nullptr && !t_pRunning->HasException()) {
    t_pRunning->RaiseException(u"super は存在しません");
  }
  return base;
}

// `super.name`: a member of the base class found by name (its object the
// class), else a function of its table (its object the call's `this`).
PLObject* FindSuperMember(PLClass* base, const char16_t* name, PLObject*& object) {
  if (PLObject* member = base->GetMember(t_pRunning, name)) {
    object = base;
    return member;
  }
  if (PLObject* function = base->FindFunction(name)) {
    object = t_pRun->m_pSelf;
    return PLObject::Retain(function);
  }
  if (!t_pRunning->HasException()) {
    SSystem::SString message(name);
    message += u" メンバが見つかりません";
    t_pRunning->RaiseException(message.GetString());
  }
  return nullptr;
}

// The callee a look-up found, checked as the interpreter checks a value it
// calls before the arguments run, with the object to call it on kept for
// "__vpz_call_found"; one reference for the code, or null with the error.
PLObject* TakeCallee(PLObject* value, PLObject* object) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (value != nullptr && target == nullptr) {
    t_pRunning->RaiseException(u"null を関数として呼び出そうとしています");
  } else if (target != nullptr && target->GetTypeCode() != typeFunction && target->GetTypeCode() != typeClass) {
    t_pRunning->RaiseException(u"関数ではないオブジェクトの関数の呼び出しです");
  }
  if (t_pRunning->HasException()) {
    t_pRunning->ReleaseObject(value);
    return nullptr;
  }
  PLObject::Retain(target);
  t_pRunning->ReleaseObject(value);
  t_pRun->m_callers.Add(PLObject::Retain(object));
  return target;
}

}  // namespace

// Slots: object, name: the callee of `object.name(arguments)` for
// "__vpz_call_found", taken before the arguments run.
const char16_t* MemberCallee(Context* processor, uint64_t* args) {
  PLObject* left = nullptr;
  const char16_t* name = nullptr;
  if (!ObjectAndName(processor, args, left, name)) {
    return AnswerValue(processor, 0);
  }
  PLObject* member = FindMemberOf(left, name);
  return AnswerHeldObject(processor, member != nullptr ? TakeCallee(member, left) : nullptr);
}

// Slots: class (the method's), name: `super.name`.
const char16_t* SuperMemberOf(Context* processor, uint64_t* args) {
  PLObject* type = nullptr;
  const char16_t* name = nullptr;
  PLClass* base = ObjectAndName(processor, args, type, name) ? SuperClassOf(type) : nullptr;
  PLObject* object = nullptr;
  return AnswerHeldObject(processor, base != nullptr ? NullValueFor(FindSuperMember(base, name, object)) : nullptr);
}

// Slots: object, name, callee: `object::name`, or with callee set the
// callee of `object::name(arguments)` (for "__vpz_call_found", on the
// class the member was found in).
const char16_t* ScopeMemberOf(Context* processor, uint64_t* args) {
  PLObject* left = nullptr;
  const char16_t* name = nullptr;
  if (!HasArgumentSlots(processor, 3) || !ObjectAndName(processor, args, left, name)) {
    return AnswerValue(processor, 0);
  }
  PLObject* container = nullptr;
  PLObject* member = FindMemberOf(left, name, true, &container);
  if (args[2] == 0) {
    return AnswerHeldObject(processor, NullValueFor(member));
  }
  return AnswerHeldObject(processor, member != nullptr ? TakeCallee(member, container) : nullptr);
}

// Slots: class (the method's), name: the callee of `super.name(arguments)`.
const char16_t* SuperCallee(Context* processor, uint64_t* args) {
  PLObject* type = nullptr;
  const char16_t* name = nullptr;
  PLClass* base = ObjectAndName(processor, args, type, name) ? SuperClassOf(type) : nullptr;
  PLObject* object = nullptr;
  PLObject* member = base != nullptr ? FindSuperMember(base, name, object) : nullptr;
  return AnswerHeldObject(processor, member != nullptr ? TakeCallee(member, object) : nullptr);
}

// Slots: callee (of "__vpz_super_callee" or "__vpz_name_callee"), count,
// arguments: the call on the object its look-up kept.
const char16_t* CallFoundCallee(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 1, count) || t_pRun->m_callers.GetLength() == 0) {
    return AnswerValue(processor, 0);
  }
  const unsigned last = t_pRun->m_callers.GetLength() - 1;
  PLObject* object = t_pRun->m_callers[last];
  t_pRun->m_callers.SetLength(last);
  PLObject* callee = LiveObjectAt(args, 0);
  ArgumentVector vector(args, 2, count);
  PLObject* result = nullptr;
  if (callee != nullptr && !t_pRunning->HasException()) {
    result = CallFound(callee, object, vector);
  }
  t_pRunning->ReleaseObject(object);
  return AnswerHeldObject(processor, NullValueFor(result));
}

// Slots: class (the method's), count, arguments: `super(arguments)`, the
// base class's constructor called on `this`.
const char16_t* CallSuperConstructor(Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 1, count)) {
    return AnswerValue(processor, 0);
  }
  PLObject* type = LiveObjectAt(args, 0);
  ArgumentVector vector(args, 2, count);
  PLClass* base = t_pRunning->HasException() ? nullptr : SuperClassOf(type);
  PLFunctionObject* constructor = base != nullptr ? base->GetConstructor() : nullptr;
  if (base != nullptr && constructor == nullptr) {
    t_pRunning->RaiseException(u"super クラスにコンストラクタは存在しません");
  }
  if (constructor == nullptr) {
    return AnswerValue(processor, 0);
  }
  PLObject* arguments = ArgumentArray(vector);
  PLObject* result = t_pRunning->HasException() ? nullptr
                                                : t_pRunning->CallFunctionWithArray(constructor, t_pRun->m_pSelf,
                                                                                    arguments, false, nullptr);
  t_pRunning->ReleaseObject(arguments);
  return AnswerHeldObject(processor, NullValueFor(result));
}

namespace {

// Whether the kept look-up scope is still a plain empty namespace nothing
// else holds (a look-up that called code which took the frame's scope, or
// declared into it, leaves one that is not).
bool IsUnusedScope(PLObject* scope) {
  if (scope->GetTypeCode() != typeNamespace || !scope->IsSoleReference() || scope->GetClass() != nullptr) {
    return false;
  }
  auto* table = static_cast<PLNamespace*>(scope);
  return table->GetMembers().GetCount() == 0 && table->GetParent() == nullptr && table->GetLinkedObject() == nullptr;
}

// A reference to the run's look-up scope, made anew when the kept one is
// no longer unused.
PLObject* LookupScope() {
  PLObject*& kept = t_pRun->m_pScopeOwner->m_pLookupScope;
  if (kept != nullptr && !IsUnusedScope(kept)) {
    t_pRunning->ReleaseObject(kept);
    kept = nullptr;
  }
  if (kept == nullptr) {
    kept = t_pRunning->NewNamespace();
  }
  return PLObject::Retain(kept);
}

// The frames the interpreter runs a method's body in, for the length of a
// look-up: the prototype's captured scope behind a barrier, then the call's
// own `this` with an empty scope (the compiled locals are none of the
// interpreter's).
class MethodFrames {
 public:
  explicit MethodFrames(PLFunctionPrototype* prototype) {
    t_pRunning->PushFrame(nullptr, PLObject::Retain(prototype->m_pCapturedScope), accessPrivate, true, prototype);
    t_pRunning->PushFrame(PLObject::Retain(t_pRun->m_pSelf), LookupScope(), accessPrivate, false, nullptr);
  }
  ~MethodFrames() {
    t_pRunning->PopFrame();
    t_pRunning->PopFrame();
  }
  MethodFrames(const MethodFrames&) = delete;
  MethodFrames& operator=(const MethodFrames&) = delete;
};

// Slots: prototype, symbol (host addresses in the function's code): what
// the name stands for as the interpreter evaluates it in the method's body
// (its variables, the members of `this` and of its class, the scope the
// method was defined in, the classes, then the constants and the undefined
// symbol); the object it was found in, for a call, in object.
PLObject* FindOuterName(const uint64_t* args, PLObject*& object) {
  object = nullptr;
  auto* prototype = reinterpret_cast<PLFunctionPrototype*>(static_cast<uintptr_t>(args[0]));
  const auto* symbol = reinterpret_cast<const PLCodeSymbol*>(static_cast<uintptr_t>(args[1]));
  if (PLObject* own = runtime::OwnMemberOfThis(t_pRun->m_pSelf, symbol)) {
    return own;
  }
  MethodFrames frames(prototype);
  t_pRunning->SetMemberContainer(nullptr);
  PLObject* value = t_pRunning->FindVariable(symbol);
  object = t_pRunning->TakeMemberContainer();
  if (value != nullptr || t_pRunning->HasException()) {
    return value;
  }
  if (PLClass* type = t_pRunning->GetMachine()->FindSymbolClass(symbol)) {
    return PLObject::Retain(type);
  }
  return PLParsedEvaluator::NameConstant(t_pRunning, symbol);
}

// Whether the slots name a prototype and a symbol and nothing failed yet.
bool NameSlots(Context* processor, const uint64_t* args) {
  return HasArgumentSlots(processor, 2) && args[0] != 0 && args[1] != 0 && !t_pRunning->HasException();
}

}  // namespace

const char16_t* OuterNameValue(Context* processor, uint64_t* args) {
  if (!NameSlots(processor, args)) {
    return AnswerValue(processor, 0);
  }
  PLObject* object = nullptr;
  PLObject* value = FindOuterName(args, object);
  t_pRunning->ReleaseObject(object);
  return AnswerHeldObject(processor, NullValueFor(value));
}

// Slots: prototype, symbol of a statement that begins with a name that is
// no local and goes on with an assignment: the interpreter reads such a
// name as the type of a declaration when it stands for a class, which has
// no name after it. Answers a truth: the statement raised.
const char16_t* NameStatement(Context* processor, uint64_t* args) {
  if (!NameSlots(processor, args)) {
    return AnswerValue(processor, t_pRunning->HasException() ? kTruth : 0);
  }
  PLObject* object = nullptr;
  PLObject* value = FindOuterName(args, object);
  t_pRunning->ReleaseObject(object);
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (target != nullptr && target->GetTypeCode() == typeClass && !t_pRunning->HasException()) {
    t_pRunning->RaiseException(u"定義名が記述されていません");
  }
  t_pRunning->ReleaseObject(value);
  return AnswerValue(processor, t_pRunning->HasException() ? kTruth : 0);
}

// Slots: prototype, symbol of a statement that begins with the name and
// goes on with an assignment: NameStatement's test, then, when it raised
// nothing, the name's value as OuterNameValue reads it (the target of the
// assignment) in the same call.
//
// A name in the own table of a plain `this` is found there by a pure
// look-up of the table, which both would make: it is made once.
const char16_t* NameTarget(Context* processor, uint64_t* args) {
  if (NameSlots(processor, args)) {
    const auto* symbol = reinterpret_cast<const PLCodeSymbol*>(static_cast<uintptr_t>(args[1]));
    if (PLObject* own = runtime::OwnMemberOfThis(t_pRun->m_pSelf, symbol)) {
      PLObject* target = own->Dereference();
      if (target == nullptr || target->GetTypeCode() != typeClass) {
        return AnswerHeldObject(processor, own);
      }
      t_pRunning->ReleaseObject(own);
      t_pRunning->RaiseException(u"定義名が記述されていません");
      return AnswerValue(processor, 0);
    }
  }
  NameStatement(processor, args);
  if (t_pRunning->HasException()) {
    return AnswerValue(processor, 0);
  }
  return OuterNameValue(processor, args);
}

// The callee of `name(arguments)` for "__vpz_call_found".
const char16_t* OuterNameCallee(Context* processor, uint64_t* args) {
  if (!NameSlots(processor, args)) {
    return AnswerValue(processor, 0);
  }
  PLObject* object = nullptr;
  PLObject* value = FindOuterName(args, object);
  if (value == nullptr && !t_pRunning->HasException()) {
    value = t_pRunning->NewPointer(nullptr, nullptr);
  }
  PLObject* callee = value != nullptr ? TakeCallee(value, object) : nullptr;
  t_pRunning->ReleaseObject(object);
  return AnswerHeldObject(processor, callee);
}

// Slots: prototype, symbol: the class of `(name) operand`, the name read
// as the interpreter reads it in the function's body before the operand
// runs. What the name gives must be the class itself (a variable holding
// one is a value in brackets); else the operand stands where an operator
// must be, the interpreter's error.
const char16_t* CastClassNamed(Context* processor, uint64_t* args) {
  if (!NameSlots(processor, args)) {
    return AnswerValue(processor, 0);
  }
  PLObject* object = nullptr;
  PLObject* value = FindOuterName(args, object);
  t_pRunning->ReleaseObject(object);
  if (value == nullptr || value->GetTypeCode() != typeClass) {
    if (!t_pRunning->HasException()) {
      t_pRunning->RaiseException(u"数式の書式エラー：項間に演算子がありません");
    }
    t_pRunning->ReleaseObject(value);
    return AnswerValue(processor, 0);
  }
  return AnswerHeldObject(processor, value);
}

// Slots: class, object, explicit flag: the class's own cast of the object,
// as the interpreter's cast applies it; nothing (no error) for no object.
const char16_t* CastObjectTo(Context* processor, uint64_t* args) {
  if (!HasArgumentSlots(processor, 3)) {
    return AnswerValue(processor, 0);
  }
  PLObject* type = LiveObjectAt(args, 0);
  PLObject* object = LiveObjectAt(args, 1);
  if (object == nullptr || type == nullptr || type->GetTypeCode() != typeClass || t_pRunning->HasException()) {
    return AnswerValue(processor, 0);
  }
  auto* target = static_cast<PLClass*>(type);
  PLObject* result = target->CastObject(t_pRunning, object, args[2] != 0 ? 1 : 0);
  if (result == nullptr && !t_pRunning->HasException()) {
    PLClass* from = object->GetValueClass();
    SSystem::SString message(from != nullptr ? from->GetName() : u"");
    message += u" から ";
    message += target->GetName();
    message += u" へキャストできません";
    t_pRunning->RaiseException(message.GetString());
  }
  return AnswerHeldObject(processor, result);
}

// Slots: object, class: `object instanceof class` as the interpreter's
// operator tests it (what the right side stands for must be a class); a
// truth.
const char16_t* OperatorInstanceOf(Context* processor, uint64_t* args) {
  PLObject* left = HasArgumentSlots(processor, 2) ? LiveObjectAt(args, 0) : nullptr;
  PLObject* right = HasArgumentSlots(processor, 2) ? LiveObjectAt(args, 1) : nullptr;
  if (t_pRunning->HasException()) {
    return AnswerValue(processor, 0);
  }
  PLObject* type = right != nullptr ? right->Dereference() : nullptr;
  if (type == nullptr || type->GetTypeCode() != typeClass) {
    t_pRunning->RaiseException(u"instanceof の右辺が型指定ではありません");
    return AnswerValue(processor, 0);
  }
  return AnswerValue(processor, left != nullptr && left->IsInstanceOf(static_cast<PLClass*>(type)) != nullptr ? kTruth : 0);
}

}  // namespace runtime
}  // namespace Palimor
