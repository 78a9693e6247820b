// Palimor::PLRenderDeviceClass: the script class "RenderDevice", a native
// object holding a weak reference to an engine window, through whose
// run-time cast the window's render device is reached. The link becomes
// null when the window is deleted.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLRenderDeviceClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRenderDeviceClass, RGenericNativeObjectClass)

 public:
  PLRenderDeviceClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}
};

PLClass* MakeRenderDeviceClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
