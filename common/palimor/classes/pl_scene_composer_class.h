// Palimor::PLSceneComposerClass: the script class "SceneComposer", a native
// object over an engine S3DSceneComposer (a scene document with its
// compositions, imports and loaded assets), from which scripts take loaded
// assets by id as "Image", "AudioPlayer", "ModelBuffer", "ModelPose" and
// "Material" objects that refer to them.
//
// "<init>" makes an empty document bound to the manager of its
// "SceneManager" argument and owned by the script object, which keeps that
// manager object referenced: the document keeps a plain pointer to its
// manager, so the manager must outlive it. "getComposer" of "SceneItem"
// hands out the document of an item without owning it.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLSceneComposerClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneComposerClass, RGenericNativeObjectClass)

 public:
  PLSceneComposerClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, "<init>" and the asset getters.
  void DefineMembers(PLContext* context) override;
  // Engine documents may stand for a SceneComposer.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSceneComposerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
