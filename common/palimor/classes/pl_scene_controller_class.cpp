// The class "SceneController".
#include "common/palimor/classes/pl_scene_controller_class.h"

#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace Palimor {

// Lets scripts hold engine controllers as a class of their own, which sets up a template object
// but no methods, so work on a controller's values goes through the base class.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneControllerClass, "Palimor::PLSceneControllerClass", PLClass)

void PLSceneControllerClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"SceneProperty"));
}

void PLSceneControllerClass::DefineMembers(PLContext*) { SetTemplate(new SceneClasses::SceneObject(this)); }

// Null is refused before the cast, and an engine object of another type fails the cast.
bool PLSceneControllerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer::Controller>(object) != nullptr;
}

PLClass* MakeSceneControllerClass(PLClass* classClass, const char16_t* name) {
  return new PLSceneControllerClass(classClass, name);
}

}  // namespace Palimor
