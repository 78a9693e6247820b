// The classes "Scene" and "Scene.Space".
#include "common/palimor/classes/pl_scene_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace Palimor {

// Exposes an engine scene to scripts as two classes, one for the scene itself and one nested in it
// for a single space. A script call arrives through a method table, takes a FrameLock, turns
// `this` into an engine pointer under it and wraps the space it finds as a borrowed object. The
// lock is declared before LockedThis and lives until the return, because the engine pointers are
// used only within that scope. A scene made by the constructor is owned by its script object,
// while spaces are handed out without ownership.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneClass, "Palimor::PLSceneClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneClass::PLSpaceClass, "Palimor::PLSceneClass::PLSpaceClass", PLClass)

namespace SceneNatives {

using ZorvikGL::S3DScene;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kSceneName = u"Scene";
constexpr const char16_t* kSpaceName = u"Scene.Space";

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (SceneClasses::SceneObject* native = SceneClasses::CheckConstructorThis(context, self, kSceneName)) {
    native->AttachOwned(new S3DScene);
  }
  return nullptr;
}

PLObject* GetRootSpace(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SceneClasses::FrameLock lock;
  S3DScene* scene = SceneClasses::LockedThis<S3DScene>(context, self, kSceneName, lock);
  return scene != nullptr ? SceneClasses::NewBorrowed(context, kSpaceName, &scene->GetRootSpace()) : nullptr;
}

// The name of a child space: the identity of the document item it is, or
// null for a plain scene space.
const char16_t* SpaceName(S3DScene::Space* space) {
  // The cast gives null for a plain space, so such a child has a null name and GetChildAs skips it
  // whatever id was asked.
  auto* serializer = vkl_cast<ZorvikGL::S3DSceneComposer::SpaceSerializer>(space);
  return serializer != nullptr ? serializer->GetItemIdentity() : nullptr;
}

PLObject* GetChildAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SceneClasses::FrameLock lock;
  S3DScene::Space* space = SceneClasses::LockedThis<S3DScene::Space>(context, self, kSpaceName, lock);
  if (space == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  // Only direct children are looked at, in index order: if children 1 and 3 share a name, child 1
  // is returned. A deeper space takes another call on the result.
  for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
    S3DScene::Space* child = space->GetChildSpace(i);
    const char16_t* name = child != nullptr ? SpaceName(child) : nullptr;
    if (name != nullptr && SSystem::SString::Compare(name, id.GetString()) == 0) {
      // The class is named outright rather than asked of ScriptClassOf, which tests for an item
      // before a space, so a child that is also a document item still comes back as "Scene.Space".
      return SceneClasses::NewBorrowed(context, kSpaceName, child);
    }
  }
  return nullptr;
}

const PLNativeMethod kSceneMethods[] = {
    {u"getRootSpace", u"Scene.Space", u"", &GetRootSpace, Kind::constMethod, nullptr},
};

const PLNativeMethod kSpaceMethods[] = {
    {u"getChildAs", u"Scene.Space", u"String id = \"\"", &GetChildAs, Kind::constMethod, nullptr},
};

}  // namespace SceneNatives

void PLSceneClass::DefineMembers(PLContext* context) {
  using namespace SceneNatives;
  SetTemplate(new SceneClasses::SceneObject(this));
  // The nested name has to agree with kSpaceName: NewBorrowed looks up "Scene.Space" and returns
  // null when no such class is found.
  Class3D::AddNestedClass(context, this, new PLSpaceClass(context->GetBuiltins().pClass, u"Space"));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kSceneMethods, std::size(kSceneMethods));
}

bool PLSceneClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DScene>(object) != nullptr;
}

void PLSceneClass::PLSpaceClass::DefineMembers(PLContext* context) {
  using namespace SceneNatives;
  SetTemplate(new SceneClasses::SceneObject(this));
  DefineNativeMethods(context, this, kSpaceMethods, std::size(kSpaceMethods));
}

PLClass* MakeSceneClass(PLClass* classClass, const char16_t* name) { return new PLSceneClass(classClass, name); }

}  // namespace Palimor
