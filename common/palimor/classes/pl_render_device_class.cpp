// The class "RenderDevice".
#include "common/palimor/classes/pl_render_device_class.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderDeviceClass, "Palimor::PLRenderDeviceClass", RGenericNativeObjectClass)

PLClass* MakeRenderDeviceClass(PLClass* classClass, const char16_t* name) {
  return new PLRenderDeviceClass(classClass, name);
}

}  // namespace Palimor
