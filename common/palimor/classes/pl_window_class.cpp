// The class "Window".
#include "common/palimor/classes/pl_window_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLWindowClass, "Palimor::PLWindowClass", PLClass)

namespace WindowNatives {

// A RenderDevice referring to the window of `this` (weakly), or null.
PLObject* GetRenderDevice(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZorvikGL::ZGLAbstractWindow* window = PLWindowClass::LookUpWindow(self);
  PLClass* deviceClass = window != nullptr ? context->FindClass(u"RenderDevice") : nullptr;
  return deviceClass != nullptr ? new PLNativeObject(deviceClass, window) : nullptr;
}

const PLNativeMethod kMethods[] = {
    {u"getRenderDevice", u"RenderDevice", nullptr, &GetRenderDevice, PLNativeMethodKind::constMethod, nullptr},
};

}  // namespace WindowNatives

ZorvikGL::ZGLAbstractWindow* PLWindowClass::LookUpWindow(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ZorvikGL::ZGLAbstractWindow>(engine) : nullptr;
}

void PLWindowClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLNativeObject(this));
  DefineNativeMethods(context, this, WindowNatives::kMethods, std::size(WindowNatives::kMethods));
}

PLClass* MakeWindowClass(PLClass* classClass, const char16_t* name) { return new PLWindowClass(classClass, name); }

}  // namespace Palimor
