// Palimor::PLContext: calls and overload resolution.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_stack_guard.h"

namespace Palimor {

namespace {

// Argument vectors of up to this many elements live on the stack.
constexpr int kStackArguments = 31;

// Call scopes are kept for reuse at call depths below this one: deeper
// recursion makes its scopes as they come, and a context never keeps more.
constexpr int32_t kKeptScopeDepth = 64;
// Scopes kept per depth: calls at one depth that alternate between two
// prototypes (two hooks of one object) each find theirs.
constexpr unsigned kKeptScopeWays = 2;

bool Accepts(const PLFunctionPrototype* prototype, PLObject* const* args, int count) {
  int32_t parameters = prototype->GetParameterCount();
  if (count > parameters && (prototype->m_nFlags & PLFunctionPrototype::flagVariadic) == 0) {
    return false;
  }
  for (int32_t i = count; i < parameters; ++i) {
    if (prototype->GetDefault(i) == nullptr) {
      return false;
    }
  }
  int32_t typed = count < parameters ? count : parameters;
  for (int32_t i = 0; i < typed; ++i) {
    PLClass* type = prototype->m_paramTypes[i];
    if (type != nullptr && !type->IsInstance(args[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

PLObject* PLContext::CallFunctionWithArray(PLFunctionObject* function, PLObject* self, PLObject* arguments, bool cast,
                                           int* matched) {
  int count = arguments != nullptr ? arguments->GetElementCount() : 0;
  PLObject* onStack[kStackArguments];
  SSystem::SArray<PLObject*> onHeap;
  PLObject** args = onStack;
  if (count > kStackArguments) {
    onHeap.SetLength(static_cast<unsigned>(count));
    args = onHeap.GetData();
  }
  for (int i = 0; i < count; ++i) {
    args[i] = arguments->GetElement(this, i);
  }
  PLObject* result = CallOverloadedFunction(function, self, args, count, cast, matched);
  for (int i = 0; i < count; ++i) {
    ReleaseObject(args[i]);
  }
  return result;
}

PLObject* PLContext::CallOverloadedFunction(PLFunctionObject* function, PLObject* self, PLObject* const* args,
                                            int count, bool cast, int* matched) {
  int32_t overloads = function != nullptr ? function->GetPrototypeCount() : 0;
  for (int32_t i = 0; i < overloads; ++i) {
    PLFunctionPrototype* prototype = function->GetPrototype(i);
    if (Accepts(prototype, args, count)) {
      if (matched != nullptr) {
        *matched = 1;
      }
      return CallPrototype(prototype, self, args, count, cast);
    }
  }
  if (matched != nullptr) {
    *matched = 0;
    return nullptr;
  }
  RaiseException(u"関数の呼び出しで引数がプロトタイプに一致しません");
  return nullptr;
}

namespace {

// The variable of one parameter: a typed one a new instance of its type that
// value is assigned into, an untyped one a Pointer to value itself.
PLObject* NewParameter(PLContext* context, PLClass* type, PLObject* value) {
  if (type == nullptr) {
    return context->NewPointer(PLObject::Retain(value), nullptr);
  }
  if (value == nullptr) {
    return context->NewPointer(nullptr, type);
  }
  PLObject* variable = NewTypedVariable(context, type);
  if (variable != nullptr) {
    context->ReleaseObject(variable->Assign(context, value));
  }
  return variable;
}

// The variable of parameter index: the argument, else its default, else a
// null Pointer for an untyped one; null after raising (a typed parameter
// without argument or default) or when the variable could not be made.
PLObject* MakeParameter(PLContext* context, PLFunctionPrototype* prototype, int32_t index, PLObject* const* args,
                        int count) {
  PLClass* type = index < prototype->GetParameterCount() ? prototype->m_paramTypes[index] : nullptr;
  if (index < count) {
    return NewParameter(context, type, args[index]);
  }
  if (PLObject* fallback = prototype->GetDefault(index)) {
    PLObject* copy = type != nullptr ? fallback->Clone(context) : nullptr;
    PLObject* variable = NewParameter(context, type, type != nullptr ? copy : fallback);
    context->ReleaseObject(copy);
    return variable;
  }
  if (type != nullptr) {
    context->RaiseException(u"関数の引数が不足しています");
    return nullptr;
  }
  return context->NewPointer(nullptr, nullptr);
}

// Binds the parameters one by one in the callee's frame; false after raising.
bool BindEachParameter(PLContext* context, PLFunctionPrototype* prototype, PLObject* const* args, int count) {
  int32_t names = static_cast<int32_t>(prototype->m_paramNames.GetLength());
  for (int32_t i = 0; i < names && !context->HasException(); ++i) {
    PLObject* variable = MakeParameter(context, prototype, i, args, count);
    if (variable == nullptr) {
      return false;
    }
    context->DefineOwnedVariable(prototype->m_paramNames[i]->GetString(), variable);
  }
  return !context->HasException();
}

// The parameters' variables made in parameter order into made (as the
// one-by-one binding makes them); false after raising or when one could not
// be made, with made's first madeCount entries the variables made so far.
bool MakeLaidOutParameters(PLContext* context, PLFunctionPrototype* prototype, unsigned names,
                           PLObject* const* args, int count, PLObject** made, unsigned& madeCount) {
  madeCount = 0;
  for (unsigned i = 0; i < names; ++i) {
    PLObject* variable = context->HasException() ? nullptr : MakeParameter(context, prototype, static_cast<int32_t>(i), args, count);
    if (variable != nullptr) {
      made[madeCount++] = variable;
    }
    if (variable == nullptr || context->HasException()) {
      return false;
    }
  }
  return true;
}

// After a failed making: the variables made so far defined one by one.
void DefineMadeParameters(PLContext* context, PLFunctionPrototype* prototype, PLObject* const* made,
                          unsigned madeCount) {
  for (unsigned k = 0; k < madeCount; ++k) {
    context->DefineOwnedVariable(prototype->m_paramNames[k]->GetString(), made[k]);
  }
}

// The same into scope, the call's own empty table, through the prototype's
// prepared layout: the variables are made in parameter order as above and
// go into the table at once, in name order. A failure leaves the scope as
// the one-by-one binding would (the variables made so far defined).
bool BindLaidOutParameters(PLContext* context, PLFunctionPrototype* prototype,
                           const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                           PLObject* const* args, int count) {
  PLObject* made[PLFunctionPrototype::kLayoutParameters];
  const unsigned names = layout.nCount;
  unsigned madeCount = 0;
  if (!MakeLaidOutParameters(context, prototype, names, args, count, made, madeCount)) {
    DefineMadeParameters(context, prototype, made, madeCount);
    return false;
  }
  const SSystem::SString* ordered[PLFunctionPrototype::kLayoutParameters];
  PLObject* values[PLFunctionPrototype::kLayoutParameters];
  for (unsigned i = 0; i < names; ++i) {
    ordered[i] = prototype->m_paramNames[layout.order[i]];
    values[i] = made[layout.order[i]];
  }
  scope.FillSorted(context, ordered, layout.hashes, values, names);
  return true;
}

// The Pointer a parameter's entry of a kept scope still holds (no target,
// nothing else holding it), taken out of the entry and, for an untyped
// parameter, aimed at its value: the argument, else its default, else
// nothing. Null when the entry holds none or the parameter is typed (its
// cell released: a typed parameter gets a variable of its class).
PLObject* RetargetKeptCell(PLContext* context, PLFunctionPrototype* prototype, int32_t index, PLClass* type,
                           PLMemberTable::Entry* entry, PLObject* const* args, int count) {
  PLObject* cell = entry->m_pValue;
  entry->m_pValue = nullptr;
  if (cell == nullptr || type != nullptr) {
    context->ReleaseObject(cell);
    return nullptr;
  }
  PLObject* value = index < count ? args[index] : prototype->GetDefault(index);
  context->ReleaseObject(static_cast<PLPointer*>(cell)->ExchangeTarget(PLObject::Retain(value)));
  return cell;
}

// The same into a kept scope whose entries carry the layout's names: an
// untyped parameter's value goes into the cell its entry kept, the other
// variables are made as above. A failure empties the table first (the
// cells not used yet go), so that the scope ends as the one-by-one binding
// leaves it.
bool BindKeptParameters(PLContext* context, PLFunctionPrototype* prototype,
                        const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                        PLObject* const* args, int count) {
  const unsigned names = layout.nCount;
  PLMemberTable::Entry* const* entries = scope.GetSmallEntries(names);
  PLObject* made[PLFunctionPrototype::kLayoutParameters];
  unsigned madeCount = 0;
  const int32_t typed = prototype->GetParameterCount();
  for (unsigned i = 0; i < names; ++i) {
    const auto index = static_cast<int32_t>(i);
    PLObject* variable = nullptr;
    if (!context->HasException()) {
      PLClass* type = index < typed ? prototype->m_paramTypes[index] : nullptr;
      variable = RetargetKeptCell(context, prototype, index, type, entries[layout.places[i]], args, count);
      if (variable == nullptr) {
        variable = MakeParameter(context, prototype, index, args, count);
      }
    }
    if (variable != nullptr) {
      made[madeCount++] = variable;
    }
    if (variable == nullptr || context->HasException()) {
      scope.ResetValues(context);
      DefineMadeParameters(context, prototype, made, madeCount);
      return false;
    }
  }
  for (unsigned i = 0; i < names; ++i) {
    entries[i]->m_pValue = made[layout.order[i]];
  }
  scope.NoteChange();
  return true;
}

// Binds the parameters in the callee's frame, whose namespace is scope (a
// kept one when kept, laid out by layout); false after raising. key gets
// what the scope may be kept by at the call's end (no layout serial when it
// may not).
bool BindParameters(PLContext* context, PLFunctionPrototype* prototype,
                    const PLFunctionPrototype::ParameterLayout* layout, PLObject* scope, bool kept,
                    PLObject* const* args, int count, PLContext::ScopeKey& key) {
  key.nLayoutSerial = 0;
  // Only a plain namespace has the type code (classes and the machine have their own).
  if (layout == nullptr || scope->GetTypeCode() != typeNamespace) {
    return BindEachParameter(context, prototype, args, count);
  }
  PLMemberTable& members = static_cast<PLNamespace*>(scope)->GetMembers();
  bool bound;
  if (kept) {
    bound = BindKeptParameters(context, prototype, *layout, members, args, count);
  } else if (members.IsEmptySmall()) {
    bound = BindLaidOutParameters(context, prototype, *layout, members, args, count);
  } else {
    return BindEachParameter(context, prototype, args, count);
  }
  if (bound) {
    key = {layout->nSerial, layout->nCount, members.GetVersion()};
  }
  return bound;
}

// What of a call's scope is kept for the next call: a Pointer that nothing
// else holds and that is no typed variable's loses its target and stays as
// a cell the pool would have reset it to; any other value is released.
void EndKeptValue(PLContext* context, PLMemberTable::Entry* entry) {
  PLObject* value = entry->m_pValue;
  if (value != nullptr && value->GetTypeCode() == typePointer && value->IsSoleReference() &&
      static_cast<PLPointer*>(value)->GetDeclaredClass() == nullptr) {
    value->Reset(context);
    value->SetClass(nullptr);
    return;
  }
  entry->m_pValue = nullptr;
  context->ReleaseObject(value);
}

// The call-time error of a break or continue that left the body.
void RaiseLeftoverJump(PLContext* context) {
  int32_t state = context->GetControlState();
  if (state == controlBreak) {
    context->RaiseException(u"break 文が反復文の内側にありません");
  } else if (state == controlContinue) {
    context->RaiseException(u"continue 文が反復文の内側にありません");
  } else {
    return;
  }
  context->SetControlState(controlNone);
}

// The result cast to the prototype's return class.
PLObject* CastResult(PLContext* context, PLFunctionPrototype* prototype, PLObject* result) {
  PLClass* type = prototype->m_pReturnClass;
  if (result == nullptr || type == nullptr || context->HasException()) {
    return result;
  }
  PLObject* cast = type->CastObject(context, result, 0);
  if (cast != nullptr) {
    context->ReleaseObject(result);
    return cast;
  }
  if (!context->HasException()) {
    PLClass* from = result->GetValueClass();
    SSystem::SString message(from != nullptr ? from->GetName() : u"null");
    message += u" から ";
    message += type->GetName();
    message += u" へキャストできません";
    context->RaiseException(message.GetString());
  }
  return result;
}

}  // namespace

PLObject* PLContext::TakeKeptScope(int32_t depth, uint64_t layoutSerial) {
  const unsigned first = static_cast<unsigned>(depth) * kKeptScopeWays;
  for (unsigned at = first; at < first + kKeptScopeWays && at < m_keptScopes.GetLength(); ++at) {
    KeptScope& kept = m_keptScopes[at];
    if (kept.pScope != nullptr && kept.nLayoutSerial == layoutSerial) {
      PLObject* scope = kept.pScope;
      kept.pScope = nullptr;
      return scope;
    }
  }
  return nullptr;
}

void PLContext::EndCallScope(PLObject* scope, int32_t depth, const ScopeKey& key) {
  // Nothing else holds the scope (no closure captured it) and its table
  // still has exactly the parameters' entries its binding made.
  bool keep = key.nLayoutSerial != 0 && depth < kKeptScopeDepth && scope != nullptr && scope->IsSoleReference() &&
              scope->GetTypeCode() == typeNamespace;
  auto* own = static_cast<PLNamespace*>(scope);
  keep = keep && own->GetLinkedObject() == nullptr && own->GetParent() == nullptr &&
         own->GetMembers().GetVersion() == key.nVersion;
  PLMemberTable::Entry* const* entries = keep ? own->GetMembers().GetSmallEntries(key.nNames) : nullptr;
  if (entries == nullptr) {
    ReleaseObject(scope);
    return;
  }
  own->GetMembers().NoteChange();
  for (unsigned i = 0; i < key.nNames; ++i) {
    EndKeptValue(this, entries[i]);
  }
  // Ending the values may have run script code that kept scopes of its own
  // at this depth: those kept first stay.
  const unsigned first = static_cast<unsigned>(depth) * kKeptScopeWays;
  if (first + kKeptScopeWays > m_keptScopes.GetLength()) {
    m_keptScopes.SetLength(first + kKeptScopeWays);
  }
  for (unsigned at = first; at < first + kKeptScopeWays; ++at) {
    KeptScope& slot = m_keptScopes[at];
    if (slot.pScope == nullptr) {
      slot.pScope = scope;
      slot.nLayoutSerial = key.nLayoutSerial;
      return;
    }
  }
  ReleaseObject(scope);
}

// PopFrame of the call's scope frame, whose frame below is the call's own
// barrier frame without `this`: a `this` of the call's ends and none is
// current until the barrier frame goes too.
bool PLContext::TakeTopFrame(Frame& frame) {
  const unsigned count = m_frames.GetLength();
  if (count == 0) {
    return false;
  }
  frame = m_frames[count - 1];
  m_frames.SetLength(count - 1);
  // The frame below is the top again: its stamp is the context's, as after
  // PopFrame, so that name answers made under it hold again.
  m_nFrameStamp = count > 1 ? m_frames[count - 2].nStackStamp : 0;
  return true;
}

void PLContext::PopCallScopeFrame(int32_t depth, const ScopeKey& key) {
  Frame frame{};
  if (!TakeTopFrame(frame)) {
    return;
  }
  ReleaseClosureCycles(frame.pNamespace);
  if (frame.pThis != nullptr) {
    PLObject* old = m_pThis;
    m_pThis = nullptr;
    ReleaseObject(old);
  }
  EndCallScope(frame.pNamespace, depth, key);
  ReleaseObject(frame.pThis);
}

// PopFrame of the call's barrier frame: the `this` current before the call
// is current again. The frames below hold it and are as they were, so it is
// the one PopFrame's walk down to the next barrier would find. The closures
// of the captured scope are only looked at when no frame of the caller's
// call holds that scope too: each closure link a cycle counts is a
// reference of its own, so with a frame's among the others they never
// account for all of them (a recursive call finds its scope in its caller's
// barrier frame).
void PLContext::PopCallBarrierFrame(PLObject* callerThis) {
  Frame frame{};
  if (!TakeTopFrame(frame)) {
    return;
  }
  if (!CallerFramesHold(frame.pNamespace)) {
    ReleaseClosureCycles(frame.pNamespace);
  }
  PLObject* old = m_pThis;
  m_pThis = PLObject::Retain(callerThis);
  ReleaseObject(old);
  ReleaseObject(frame.pNamespace);
  ReleaseObject(frame.pThis);
}

bool PLContext::CallerFramesHold(PLObject* scope) const {
  if (scope == nullptr) {
    return false;
  }
  for (unsigned i = m_frames.GetLength(); i-- > 0;) {
    const Frame& frame = m_frames[i];
    if (frame.pNamespace == scope) {
      return true;
    }
    if (frame.bBarrier) {
      return false;
    }
  }
  return false;
}

void PLContext::ReleaseKeptScopes() {
  SSystem::SArray<KeptScope> kept;
  kept.Swap(m_keptScopes);
  for (KeptScope& entry : kept) {
    ReleaseObject(entry.pScope);
  }
}

PLObject* PLContext::CallInterpreted(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args,
                                     int count) {
  if (m_nCallDepth >= SSystem::kMaxScriptCallDepth ||
      SSystem::GetRemainingStackBytes() < SSystem::kMinScriptStackBytes) {
    RaiseException(u"関数の呼び出しが深すぎます");
    return nullptr;
  }
  PLPosition position = m_currentPosition;
  PLClass* currentClass = m_pCurrentClass;
  PLObject* callerThis = m_pThis;
  SetCurrentPosition(prototype->m_pCode, position.nOffset);
  PushFrame(nullptr, PLObject::Retain(prototype->m_pCapturedScope), accessPrivate, true, prototype);
  PLObject* frameThis = PLObject::Retain(self);
  if (self != nullptr && (prototype->m_nFlags & PLFunctionPrototype::flagConst) != 0) {
    frameThis = NewReference(frameThis);
    frameThis->SetModifiers(modifierConst);
  }
  const int32_t depth = m_nCallDepth;
  const PLFunctionPrototype::ParameterLayout* layout = prototype->GetParameterLayout();
  PLObject* scope = layout != nullptr ? TakeKeptScope(depth, layout->nSerial) : nullptr;
  const bool kept = scope != nullptr;
  if (!kept) {
    scope = NewNamespace();
  }
  PushFrame(frameThis, scope, accessPrivate, false, nullptr);
  m_pCurrentClass = prototype->m_pThisClass;
  ++m_nCallDepth;
  ScopeKey key{};
  bool bound = BindParameters(this, prototype, layout, scope, kept, args, count, key);
  if (m_pDebugListener != nullptr) {
    m_pDebugListener->OnEnterFunction(this, prototype);
  }
  if (bound && m_pException == nullptr) {
    if (prototype->m_pCode != nullptr) {
      PLCodeStream body(prototype->m_pCode);
      ExecuteStatements(this, body, nullptr);
    } else {
      RaiseException(u"純粋仮想関数を呼び出しています");
    }
  }
  --m_nCallDepth;
  RaiseLeftoverJump(this);
  PopCallScopeFrame(depth, key);
  PopCallBarrierFrame(callerThis);
  m_pCurrentClass = currentClass;
  m_currentPosition = position;
  PLObject* result = TakeReturnValue();
  if (GetControlState() == controlReturn) {
    SetControlState(controlNone);
  }
  if (prototype->m_pReturnClass != nullptr) {
    result = CastResult(this, prototype, result);
  }
  if (m_pDebugListener != nullptr && m_pException == nullptr) {
    m_pDebugListener->OnLeaveFunction(this, FindScriptOf(position.pNode), position.nOffset);
  }
  return result;
}

PLObject* PLContext::CallPrototype(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args, int count,
                                   bool cast) {
  bool constThis = false;
  if (self != nullptr) {
    constThis = self->IsConst();
    self = self->Dereference();
  }
  CallStateGuard guard(this);
  // The callee's expressions nest from zero: the cap is per call.
  int32_t evaluateDepth = m_nEvaluateDepth;
  m_nEvaluateDepth = 0;
  struct DepthRestore {
    int32_t& depth;
    int32_t saved;
    ~DepthRestore() { depth = saved; }
  } restore{m_nEvaluateDepth, evaluateDepth};
  if (constThis && (prototype->m_nFlags & PLFunctionPrototype::flagConst) == 0) {
    RaiseException(u"const ポインタから非 const な関数を呼び出しています");
    return nullptr;
  }
  PLObject::MonitorOwner owner;
  bool synchronized = (prototype->m_nFlags & PLFunctionPrototype::flagSynchronized) != 0 && self != nullptr;
  if (synchronized && self->EnterMonitor(owner, this) != 0) {
    return nullptr;
  }
  PLObject* result = nullptr;
  if (prototype->m_pfnNative != nullptr) {
    // A native object closed on another thread meanwhile keeps its engine
    // object until the call is done with it.
    PLNativeObject::CallHold hold(self);
    result = prototype->m_pfnNative(this, prototype->m_nUserData, self, args, count);
  } else if ((__atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_RELAXED) == PLFunctionPrototype::kNoCompiledEntry &&
              m_pMachine->GetCompileOptions() == 0) ||
             !CallCompiledPrototype(this, prototype, self, args, count, result)) {
    result = CallInterpreted(prototype, self, args, count);
  } else {
    result = CastResult(this, prototype, result);
  }
  if (synchronized) {
    self->ExitMonitor(this);
  }
  return result;
}

PLObject* PLContext::CallMethod(PLObject* object, const char16_t* name, PLObject* const* args, int count, bool cast,
                                int* found) {
  PLObject* self = object != nullptr ? object->Dereference() : nullptr;
  if (self == nullptr) {
    RaiseException(u"null への不正なメソッド呼び出しです");
    return nullptr;
  }
  return CallClassMethod(self, self->GetClass(), name, args, count, cast, found);
}

PLObject* PLContext::CallClassMethod(PLObject* self, PLClass* type, const char16_t* name, PLObject* const* args,
                                     int count, bool cast, int* found) {
  PLObject* entry = type != nullptr ? PLObject::Retain(type->FindFunction(name)) : nullptr;
  if (entry == nullptr || entry->GetTypeCode() != typeFunction) {
    ReleaseObject(entry);
    if (found != nullptr) {
      *found = 0;
      return nullptr;
    }
    SSystem::SString message(name);
    message += u" メソッドが見つかりません";
    RaiseException(message);
    return nullptr;
  }
  if (found != nullptr) {
    *found = 1;
  }
  PLObject* result = CallOverloadedFunction(static_cast<PLFunctionObject*>(entry), self, args, count, cast, nullptr);
  ReleaseObject(entry);
  return result;
}

// --- host entries

void PLContext::RunCode(PLCodeStream& code, PLObject* self) {
  PushFrame(PLObject::Retain(self), NewScopeLink(nullptr, accessPublic, PLObject::Retain(m_pMachine)), accessPublic,
            true, nullptr);
  ExecuteStatements(this, code, nullptr);
  PopFrame();
}

PLObject* PLContext::CallFunction(PLFunctionObject* function, PLObject* self, PLObject* const* args, int count,
                                  SSystem::SParserErrorInterface* listener) {
  PushFrame(PLObject::Retain(self), PLObject::Retain(m_pMachine), accessPublic, true, nullptr);
  PLObject* result = CallOverloadedFunction(function, self, args, count, true, nullptr);
  if (listener != nullptr) {
    ReportException(listener);
  }
  PopFrame();
  return result;
}

}  // namespace Palimor
