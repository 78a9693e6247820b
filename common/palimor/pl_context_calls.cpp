// Palimor::PLContext: calls and overload resolution.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"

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
    result = prototype->m_pfnNative(this, prototype->m_nUserData, self, args, count);
  } else {
    RaiseException(u"純粋仮想関数を呼び出しています");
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

}  // namespace Palimor
