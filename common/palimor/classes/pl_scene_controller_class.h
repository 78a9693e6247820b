// Palimor::PLSceneControllerClass: the script class "SceneController"
// (base "SceneProperty"), which refers to one controller attached to an
// item of a scene document (S3DSceneComposer::Controller). It adds no
// member: scripts hold and test controllers as their own class and reach
// their parameters through "SceneProperty".
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLSceneControllerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneControllerClass, PLClass)

 public:
  PLSceneControllerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "SceneProperty" as base class, then the template.
  void Initialize(PLContext* context) override;
  void DefineMembers(PLContext* context) override;
  // Engine controllers may stand for a SceneController.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSceneControllerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
