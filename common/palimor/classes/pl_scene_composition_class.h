// Palimor::PLSceneCompositionClass: the script class "SceneComposition"
// (base "SceneItem"), which refers to one live composition of a scene
// document (S3DSceneComposer::Composition, the root space of its items):
// a jump posted to its timeline, items created by tag under one of its
// spaces, and items removed at once or at its next frame update.
//
// "removeSpaceChild" takes the item out of the space that really holds it
// (the space given may be another one) and deletes it; an item the
// composition does not hold is left alone. Outside the frame the item goes
// at once; a script running inside the frame leaves it to the frame's
// collection, since the frame may still be walking it.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLSceneCompositionClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneCompositionClass, PLClass)

 public:
  PLSceneCompositionClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "SceneItem" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The template, the seek-mode constants and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine compositions may stand for a SceneComposition.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSceneCompositionClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
