// Palimor::PLSceneManagerClass: the script class "SceneManager", a native
// object over an engine S3DCompositionManager, the registry that makes
// scene documents, items and controllers by tag. "<init>" makes one that
// the script object owns; "getManager" of "SceneItem" hands out the
// manager of an item's document without owning it. A script needs one to
// construct a "SceneComposer".
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLSceneManagerClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneManagerClass, RGenericNativeObjectClass)

 public:
  PLSceneManagerClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template and "<init>".
  void DefineMembers(PLContext* context) override;
  // Engine composition managers may stand for a SceneManager.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSceneManagerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
