// The class "SceneManager".
#include "common/palimor/classes/pl_scene_manager_class.h"

#include <iterator>

#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"

namespace Palimor {

// Lets a script construct an engine composition manager without arguments, or hold one that the
// engine already has. The template is a SceneObject, and the constructor attaches the new manager
// to the object it runs on.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneManagerClass, "Palimor::PLSceneManagerClass", RGenericNativeObjectClass)

namespace SceneManagerNatives {

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (SceneClasses::SceneObject* native = SceneClasses::CheckConstructorThis(context, self, u"SceneManager")) {
    // The script object owns this manager, unlike the borrowed references other scene classes hand
    // out. Nothing is allocated when the check of this fails.
    native->AttachOwned(new ZorvikGL::S3DCompositionManager);
  }
  return nullptr;
}

}  // namespace SceneManagerNatives

void PLSceneManagerClass::DefineMembers(PLContext* context) {
  SetTemplate(new SceneClasses::SceneObject(this));
  // Static, so pointers to the table stay valid after this call returns.
  static const PLNativeConstructor kConstructors[] = {{u"", &SceneManagerNatives::Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
}

bool PLSceneManagerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DCompositionManager>(object) != nullptr;
}

PLClass* MakeSceneManagerClass(PLClass* classClass, const char16_t* name) {
  return new PLSceneManagerClass(classClass, name);
}

}  // namespace Palimor
