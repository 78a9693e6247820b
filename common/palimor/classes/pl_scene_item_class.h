// Palimor::PLSceneItemClass: the script class "SceneItem" (base
// "SceneProperty"), which refers to one item of a scene document (an
// S3DSceneComposer::ItemSerializer joined with its scene object): the walk
// through the document (parent space, composition, document, manager,
// scene, items by path, children spaces first), the item's controllers
// (counted, taken by position or id, created by tag) and its local
// transform and visibility. It carries the ids of the common item
// parameters as string constants. "SceneComposition" derives from it.
//
// Every member holds the scene's frame lock for its run: a controller
// added or a transform written never meets the frame halfway.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLSceneItemClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneItemClass, PLClass)

 public:
  PLSceneItemClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "SceneProperty" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The template, the parameter-id constants and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine item serializers may stand for a SceneItem.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSceneItemClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
