// Function types.
#include "common/palimor/classes/pl_generic_function_class.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLGenericFunctionClass, "Palimor::PLGenericFunctionClass", PLFunctionClass)

PLGenericFunctionClass::~PLGenericFunctionClass() { delete m_pPrototype; }

void PLGenericFunctionClass::Initialize(PLContext* context) { InitializeWithBase(context, context->GetBuiltins().pFunction); }

void PLGenericFunctionClass::ReleaseMembers() {
  PLClass::ReleaseMembers();
  if (m_pPrototype != nullptr) {
    m_pPrototype->ReleaseCapturedScope();
  }
}

}  // namespace Palimor
