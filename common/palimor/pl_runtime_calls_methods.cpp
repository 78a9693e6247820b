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

}  // namespace

namespace runtime {

bool CallMethodDirectly(PLContext* context, const char16_t* name, PLObject* self, PLObject* const* args, int count,
                        PLObject*& result) {
  result = nullptr;
  if (self == nullptr) {
    return false;
  }
  // A receiver held through a variable's reference or a pointer is held
  // for the call, as the interpreter holds it: a store into the variable
  // on another thread may release it meanwhile.
  const int32_t code = self->GetTypeCode();
  const bool through = code == typeReference || code == typePointer;
  PLObject* receiver = through ? AcquireDereferenced(context, self) : self->Dereference();
  PLClass* type = receiver != nullptr ? receiver->GetClass() : nullptr;
  MethodSite* site = type != nullptr ? ResolveSite(context, name, type) : nullptr;
  PLFunctionPrototype* prototype = site != nullptr ? site->prototype : nullptr;
  bool ran = false;
  if (prototype != nullptr && HasCompiledEntry(prototype) && count == prototype->GetParameterCount() &&
      prototype->Accepts(args, count) && (!self->IsConst() || (prototype->m_nFlags & PLFunctionPrototype::flagConst) != 0)) {
    // The function keeps the prototype while the call may change the class.
    PLObject* function = PLObject::Retain(site->function);
    {
      PLContext::CallStateGuard guard(context);
      ran = CallCompiledPrototype(context, prototype, receiver, args, count, result);
    }
    context->ReleaseObject(function);
  }
  if (through) {
    context->ReleaseObject(receiver);
  }
  return ran;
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
