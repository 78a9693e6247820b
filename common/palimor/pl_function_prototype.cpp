// Palimor::PLFunctionPrototype: one callable's description.
#include "common/palimor/pl_function_prototype.h"

#include "common/palimor/pl_object.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLFunctionPrototype, "Palimor::PLFunctionPrototype", VKLObject)

PLFunctionPrototype::PLFunctionPrototype(const PLFunctionPrototype& other)
    : VKLObject(),
      m_nFlags(other.m_nFlags),
      m_paramTypes(other.m_paramTypes),
      m_defaults(other.m_defaults),
      m_pReturnClass(other.m_pReturnClass),
      m_pCapturedScope(PLObject::Retain(other.m_pCapturedScope)),
      m_pCode(other.m_pCode),
      m_nCompiledEntry(other.m_nCompiledEntry),
      m_pfnNative(other.m_pfnNative),
      m_nUserData(other.m_nUserData),
      m_pFunction(other.m_pFunction),
      m_pThisClass(other.m_pThisClass),
      m_pDescription(other.m_pDescription) {
  for (const SSystem::SString* name : other.m_paramNames) {
    m_paramNames.Add(new SSystem::SString(*name));
  }
  for (PLObject* value : m_defaults) {
    PLObject::Retain(value);
  }
}

PLFunctionPrototype::~PLFunctionPrototype() {
  ReleaseCapturedScope();
  for (PLObject* value : m_defaults) {
    PLObject::Release(value);
  }
}

void PLFunctionPrototype::ReleaseCapturedScope() {
  PLObject* scope = m_pCapturedScope;
  m_pCapturedScope = nullptr;
  PLObject::Release(scope);
}

PLObject* PlaceholderNativeCallback(PLContext*, uintptr_t, PLObject*, PLObject* const*, int) { return nullptr; }

}  // namespace Palimor
