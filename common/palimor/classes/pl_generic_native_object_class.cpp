// The base of the native classes that wrap engine objects.
#include "common/palimor/classes/pl_generic_native_object_class.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(RGenericNativeObjectClass, "Palimor::RGenericNativeObjectClass", RNativeObjectClass)

void RGenericNativeObjectClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->GetBuiltins().pNativeObject);
}

}  // namespace Palimor
