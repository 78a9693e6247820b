// The class "SceneComposer".
#include "common/palimor/classes/pl_scene_composer_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace Palimor {

// Gives scripts a scene document and lookups of its loaded assets by id. The constructor checks
// `this`, resolves its manager argument and attaches a new document that the script object owns.
// The getters share one template: it takes the frame lock, resolves the document and passes the id
// to FindAsset, which picks the library and wraps the result as a borrowed object. An id that
// finds nothing gives null rather than an error.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneComposerClass, "Palimor::PLSceneComposerClass", RGenericNativeObjectClass)

namespace SceneComposerNatives {

using ZorvikGL::S3DSceneComposer;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"SceneComposer";

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SceneClasses::SceneObject* native = SceneClasses::CheckConstructorThis(context, self, kClassName);
  if (native == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  auto* manager = Class3D::EngineArgument<ZorvikGL::S3DCompositionManager>(arguments, 0);
  // The signature defaults the argument to null, so a call without one gets this far and raises
  // here. Nothing has been attached yet, so there is nothing to undo.
  if (manager == nullptr) {
    return RaiseNative(context, u"SceneComposer.<init> の引数が SceneManager ではありません");
  }
  native->AttachOwned(new S3DSceneComposer(manager));
  // SceneObject's destructor lets go of the document in its own body, before the base class is
  // torn down, so this reference still holds the manager at that point.
  native->AddReferencedObject(arguments.GetObject(0));
  return nullptr;
}

// The asset kinds the getters hand out.
enum class Asset { image, audio, model, pose, material };

// The object of asset id as the script class shows it, or null.
PLObject* FindAsset(PLContext* context, S3DSceneComposer* document, Asset kind, const char16_t* id) {
  // Runs under the caller's frame lock, which has to cover both the lookup and the wrapping, since
  // `assets` is a reference into the document.
  S3DSceneComposer::ResourceAssets& assets = document->GetAssets();
  switch (kind) {
    case Asset::image: return SceneClasses::NewBorrowed(context, u"Image", assets.GetImage(id));
    case Asset::audio: return SceneClasses::NewBorrowed(context, u"AudioPlayer", assets.GetAudio(id));
    case Asset::model: {
      // A model is a render buffer and a vertex variant buffer: scripts
      // hold it by its render buffer.
      ZorvikGL::S3DRenderBufferInterface* model = assets.GetModel(id);
      // The pointer goes through S3DRenderBufferInterface before it becomes the SObject that
      // NewBorrowed takes, so the wrapper refers to the render buffer side of the model.
      return SceneClasses::NewBorrowed(context, u"ModelBuffer", model);
    }
    case Asset::pose: return SceneClasses::NewBorrowed(context, u"ModelPose", assets.PoseLibrary().FindPose(id, false));
    case Asset::material:
      return SceneClasses::NewBorrowed(context, u"Material", assets.MaterialLibrary().FindMaterial(id));
  }
  return nullptr;
}

// Inside this template Kind is the asset and hides the alias for PLNativeMethodKind, which the
// table below uses under the same name. Each instantiation is a plain function with the native
// signature, so the table can hold its address.
template <Asset Kind>
PLObject* GetAsset(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SceneClasses::FrameLock lock;
  auto* document = SceneClasses::LockedThis<S3DSceneComposer>(context, self, kClassName, lock);
  if (document == nullptr) {
    return nullptr;
  }
  // The string must stay a local here: FindAsset receives only a raw pointer into it.
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  return FindAsset(context, document, Kind, id.GetString());
}

const PLNativeMethod kMethods[] = {
    {u"getAssetImageAs", u"Image", u"String id = \"\"", &GetAsset<Asset::image>, Kind::constMethod, nullptr},
    {u"getAssetAudioAs", u"AudioPlayer", u"String id = \"\"", &GetAsset<Asset::audio>, Kind::constMethod, nullptr},
    {u"getAssetModelAs", u"ModelBuffer", u"String id = \"\"", &GetAsset<Asset::model>, Kind::constMethod, nullptr},
    {u"getAssetPoseAs", u"ModelPose", u"String id = \"\"", &GetAsset<Asset::pose>, Kind::constMethod, nullptr},
    {u"getAssetMaterialAs", u"Material", u"String id = \"\"", &GetAsset<Asset::material>, Kind::constMethod, nullptr},
};

}  // namespace SceneComposerNatives

void PLSceneComposerClass::DefineMembers(PLContext* context) {
  using namespace SceneComposerNatives;
  // The template is a SceneObject so that the instances copied from it are too;
  // CheckConstructorThis refuses any other kind of `this`.
  SetTemplate(new SceneClasses::SceneObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"SceneManager manager = null", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLSceneComposerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer>(object) != nullptr;
}

PLClass* MakeSceneComposerClass(PLClass* classClass, const char16_t* name) {
  return new PLSceneComposerClass(classClass, name);
}

}  // namespace Palimor
