// The class "Function".
#include "common/palimor/classes/pl_function_class.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLFunctionClass, "Palimor::PLFunctionClass", PLClass)

void PLFunctionClass::Initialize(PLContext* context) { InitializeWithBase(context, context->FindClass(u"HashMap")); }

PLClass* MakeFunctionClass(PLClass* classClass, const char16_t* name) { return new PLFunctionClass(classClass, name); }

}  // namespace Palimor
