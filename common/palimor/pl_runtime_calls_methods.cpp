// The runtime's method calls of compiled code that go straight to the
// callee's compiled entry: what a call site's name finds in the receiver's
// class is resolved once and kept while no class of the process changes
// (the machine-wide class stamp: every change of a function table, and the
// end of a class, moves it on).
#include <memory>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"

namespace Palimor {
namespace {

// One call site's method: the receiver's class, its function of the name
// and that function's one prototype, as they were at stamp. Each thread
// keeps its own, so no other thread changes an entry under a call.
struct MethodSite {
  SSystem::SString name;
  PLClass* type = nullptr;
  uint64_t stamp = 0;
  PLFunctionObject* function = nullptr;
  PLFunctionPrototype* prototype = nullptr;
};

constexpr unsigned kMethodSites = 64;
// The table itself is allocated at a thread's first method call: a library
// loaded at run time finds only a small room for its thread-local data.
thread_local std::unique_ptr<MethodSite[]> t_pMethodSites;

// The name's text lives in the compiled function's code: the same text,
// the same site (and one entry serves every site of a name).
MethodSite& SiteOf(const char16_t* name) {
  if (!t_pMethodSites) {
    t_pMethodSites = std::make_unique<MethodSite[]>(kMethodSites);
  }
  return t_pMethodSites[(reinterpret_cast<uintptr_t>(name) >> 4) % kMethodSites];
}

// Whether the interpreter's call of the prototype on a receiver of type
// would come down to its compiled code and nothing else: a public method
// of one prototype, no native, not synchronized (the monitor is the
// interpreter's to take), answering `var` (no cast). What depends on the
// arguments and the receiver is tested for each call.
bool CallsCompiledCodeOnly(PLContext* context, PLObject* function, PLFunctionPrototype*& prototype) {
  if (function == nullptr || function->GetTypeCode() != typeFunction || function->GetAccess() != accessPublic) {
    return false;
  }
  auto* methods = static_cast<PLFunctionObject*>(function);
  if (methods->GetPrototypeCount() != 1) {
    return false;
  }
  prototype = methods->GetPrototype(0);
  PLClass* returned = prototype->m_pReturnClass;
  return prototype->m_pfnNative == nullptr && (prototype->m_nFlags & PLFunctionPrototype::flagSynchronized) == 0 &&
         (returned == nullptr || returned == context->GetBuiltins().pVar);
}

bool HasCompiledEntry(const PLFunctionPrototype* prototype) {
  const uint64_t entry = __atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_ACQUIRE);
  return entry != PLFunctionPrototype::kNoCompiledEntry && entry != PLCompiler::kRefusedEntry;
}

// The site's entry for a receiver of type, filled anew when it is of
// another class, name or stamp; null when the call must take the general
// path.
MethodSite* ResolveSite(PLContext* context, const char16_t* name, PLClass* type) {
  MethodSite& site = SiteOf(name);
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  if (site.type == type && site.stamp == stamp && site.name == name) {
    return site.prototype != nullptr ? &site : nullptr;
  }
  site.name = name;
  site.type = type;
  site.stamp = stamp;
  site.function = nullptr;
  site.prototype = nullptr;
  PLObject* function = type->FindFunction(name);
  PLFunctionPrototype* prototype = nullptr;
  if (CallsCompiledCodeOnly(context, function, prototype)) {
    site.function = static_cast<PLFunctionObject*>(function);
    site.prototype = prototype;
    return &site;
  }
  return nullptr;
}

// The object a call's `this` slot stands for. One held through a
// variable's reference or a pointer is held for the call (held set), as the
// interpreter holds it: a store into the variable on another thread may
// release it meanwhile.
PLObject* ReceiverOf(PLContext* context, PLObject* self, bool& held) {
  const int32_t code = self->GetTypeCode();
  held = code == typeReference || code == typePointer;
  return held ? AcquireDereferenced(context, self) : self->Dereference();
}

// The site whose prototype the call of the name on receiver (through self)
// with the arguments comes down to, compiled; null for the general path.
MethodSite* DirectSite(PLContext* context, const char16_t* name, PLObject* self, PLObject* receiver,
                       PLObject* const* args, int count) {
  PLClass* type = receiver != nullptr ? receiver->GetClass() : nullptr;
  MethodSite* site = type != nullptr ? ResolveSite(context, name, type) : nullptr;
  PLFunctionPrototype* prototype = site != nullptr ? site->prototype : nullptr;
  if (prototype == nullptr || !HasCompiledEntry(prototype) || count != prototype->GetParameterCount() ||
      !prototype->Accepts(args, count) ||
      (self->IsConst() && (prototype->m_nFlags & PLFunctionPrototype::flagConst) == 0)) {
    return nullptr;
  }
  return site;
}

}  // namespace

namespace runtime {

bool CallMethodDirectly(PLContext* context, const char16_t* name, PLObject* self, PLObject* const* args, int count,
                        PLObject*& result) {
  result = nullptr;
  if (self == nullptr) {
    return false;
  }
  bool held = false;
  PLObject* receiver = ReceiverOf(context, self, held);
  MethodSite* site = DirectSite(context, name, self, receiver, args, count);
  bool ran = false;
  if (site != nullptr) {
    // The function keeps the prototype while the call may change the class.
    PLObject* function = PLObject::Retain(site->function);
    {
      PLContext::CallStateGuard guard(context);
      ran = CallCompiledPrototype(context, site->prototype, receiver, args, count, result);
    }
    context->ReleaseObject(function);
  }
  if (held) {
    context->ReleaseObject(receiver);
  }
  return ran;
}

// The calling code runs the method's code itself, on the run's processor:
// the run stands for the method (its `this` and class, as a run of its own
// would) until LeaveMethod. A context with a control state or a return
// value to keep across the call (which a run of its own would keep), a
// call as deep as a nested run may go, or anything else the general path
// decides otherwise, takes that path.
const char16_t* EnterMethod(QYSZorvik2Processor::Context* processor, uint64_t* args) {
  int count = 0;
  if (!CallCount(processor, args, 1, count) || args[0] == 0 || args[2] == 0) {
    return AnswerValue(processor, 0);
  }
  const auto* name = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(args[0]));
  PLObject* self = LiveObjectAt(args, 2);
  ArgumentVector vector(args, 3, count);
  PLContext* context = t_pRunning;
  if (self == nullptr || context->HasException() || context->GetControlState() != controlNone ||
      context->HasReturnValue() || CompiledDepth() >= SSystem::kMaxScriptCallDepth) {
    return AnswerValue(processor, 0);
  }
  bool held = false;
  PLObject* receiver = ReceiverOf(context, self, held);
  MethodSite* site = DirectSite(context, name, self, receiver, vector.Data(), vector.Count());
  uint64_t entry = 0;
  if (site == nullptr || !FindCompiledEntry(context, site->prototype, vector.Data(), vector.Count(), entry)) {
    if (held) {
      context->ReleaseObject(receiver);
    }
    return AnswerValue(processor, 0);
  }
  PLRunningContext* run = t_pRun;
  run->m_methods.push_back({run->m_pSelf, run->m_pClass, PLObject::Retain(site->function),
                            context->GetCurrentPosition(), run->m_held.GetLength()});
  if (held) {
    run->m_held.Add(receiver);
  }
  run->m_pSelf = receiver;
  run->m_pClass = site->prototype->m_pThisClass;
  CountCompiledDepth(1);
  // A code block's entry may have a low half of 0: it goes back in the
  // count's slot, and acc answers whether there is one.
  args[1] = entry;
  args[2] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(receiver));
  return AnswerValue(processor, kTruth);
}

const char16_t* LeaveMethod(QYSZorvik2Processor::Context* processor, uint64_t* args) {
  PLRunningContext* run = t_pRun;
  if (!HasArgumentSlots(processor, 1) || run->m_methods.empty()) {
    return AnswerValue(processor, 0);
  }
  const PLRunningContext::MethodCall call = run->m_methods.back();
  run->m_methods.pop_back();
  PLContext* context = t_pRunning;
  run->m_pSelf = call.pSelf;
  run->m_pClass = call.pClass;
  CountCompiledDepth(-1);
  context->SetCurrentPosition(call.position);
  const int32_t state = context->GetControlState();
  if (state != controlStop && state != controlNone) {
    context->SetControlState(controlNone);
  }
  // The result leaves the method's references for the caller's; the rest
  // goes back.
  auto* result = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(args[0]));
  bool found = result == nullptr;
  for (unsigned i = call.nHeld; i < run->m_held.GetLength(); ++i) {
    PLObject* object = run->m_held[i];
    if (!found && object == result) {
      found = true;
      continue;
    }
    context->ReleaseObject(object);
  }
  run->m_held.SetLength(call.nHeld);
  context->ReleaseObject(call.pFunction);
  if (!found) {
    context->RaiseException(u"不正なオブジェクトアドレスです");
    return AnswerValue(processor, 0);
  }
  return AnswerHeldObject(processor, NullValueFor(result));
}

void EndRunMethods(PLRunningContext& run) {
  for (const PLRunningContext::MethodCall& call : run.m_methods) {
    run.m_pContext->ReleaseObject(call.pFunction);
    CountCompiledDepth(-1);
  }
  run.m_methods.clear();
}

PLObject* OwnMemberOfThis(PLObject* self, const PLCodeSymbol* symbol) {
  if (self == nullptr || self->GetRuntimeClass() != &PLGenericObject::m_RuntimeClass) {
    return nullptr;
  }
  const SSystem::SString& name = symbol->m_strName;
  PLMemberTable::Entry* entry =
      static_cast<PLGenericObject*>(self)->GetMembers().FindEntry(name.GetString(), name.GetLength(), symbol->m_nHash);
  PLObject* value = entry != nullptr ? entry->m_pValue : nullptr;
  return value != nullptr && !IsPlaceholder(value) ? PLObject::Retain(value) : nullptr;
}

}  // namespace runtime
}  // namespace Palimor
