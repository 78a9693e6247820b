// Palimor::PLContext: calls and overload resolution.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_stack_guard.h"

namespace Palimor {

namespace {

// Argument vectors of up to this many elements live on the stack.
constexpr int kStackArguments = 31;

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

// The same into scope, the call's own empty table, through the prototype's
// prepared layout: the variables are made in parameter order as above and
// go into the table at once, in name order. A failure leaves the scope as
// the one-by-one binding would (the variables made so far defined).
bool BindLaidOutParameters(PLContext* context, PLFunctionPrototype* prototype,
                           const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                           PLObject* const* args, int count) {
  PLObject* made[PLFunctionPrototype::kLayoutParameters];
  const unsigned names = layout.nCount;
  for (unsigned i = 0; i < names; ++i) {
    PLObject* variable = context->HasException() ? nullptr : MakeParameter(context, prototype, static_cast<int32_t>(i), args, count);
    if (variable != nullptr) {
      made[i] = variable;
    }
    if (variable == nullptr || context->HasException()) {
      const unsigned defined = variable != nullptr ? i + 1 : i;
      for (unsigned k = 0; k < defined; ++k) {
        context->DefineOwnedVariable(prototype->m_paramNames[k]->GetString(), made[k]);
      }
      return false;
    }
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

// Binds the parameters in the callee's frame, whose namespace is scope;
// false after raising.
bool BindParameters(PLContext* context, PLFunctionPrototype* prototype, PLObject* scope, PLObject* const* args,
                    int count) {
  const PLFunctionPrototype::ParameterLayout* layout = prototype->GetParameterLayout();
  // Only a plain namespace has the type code (classes and the machine have their own).
  if (layout != nullptr && scope->GetTypeCode() == typeNamespace) {
    PLMemberTable& members = static_cast<PLNamespace*>(scope)->GetMembers();
    if (members.IsEmptySmall()) {
      return BindLaidOutParameters(context, prototype, *layout, members, args, count);
    }
  }
  return BindEachParameter(context, prototype, args, count);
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

PLObject* PLContext::CallInterpreted(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args,
                                     int count) {
  if (m_nCallDepth >= SSystem::kMaxScriptCallDepth ||
      SSystem::GetRemainingStackBytes() < SSystem::kMinScriptStackBytes) {
    RaiseException(u"関数の呼び出しが深すぎます");
    return nullptr;
  }
  PLPosition position = m_currentPosition;
  PLClass* currentClass = m_pCurrentClass;
  SetCurrentPosition(prototype->m_pCode, position.nOffset);
  PushFrame(nullptr, PLObject::Retain(prototype->m_pCapturedScope), accessPrivate, true, prototype);
  PLObject* frameThis = PLObject::Retain(self);
  if (self != nullptr && (prototype->m_nFlags & PLFunctionPrototype::flagConst) != 0) {
    frameThis = NewReference(frameThis);
    frameThis->SetModifiers(modifierConst);
  }
  PLObject* scope = NewNamespace();
  PushFrame(frameThis, scope, accessPrivate, false, nullptr);
  m_pCurrentClass = prototype->m_pThisClass;
  ++m_nCallDepth;
  bool bound = BindParameters(this, prototype, scope, args, count);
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
  PopFrame();
  PopFrame();
  m_pCurrentClass = currentClass;
  m_currentPosition = position;
  PLObject* result = TakeReturnValue();
  if (GetControlState() == controlReturn) {
    SetControlState(controlNone);
  }
  result = CastResult(this, prototype, result);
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
