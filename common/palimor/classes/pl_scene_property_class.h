// Palimor::PLScenePropertyClass: the script class "SceneProperty" (base
// "SceneParameter"), a native object over an engine
// S3DSceneComposer::ParameterProperty, an object with a descriptor table:
// its identity, its parameters' ids, names, descriptions, type codes and
// attribute bits, their search by id, and the sequencer of each parameter
// (returned, created or removed). It carries the type-code and attribute
// constants. "SceneItem" and "SceneController" derive from it.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLScenePropertyClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLScenePropertyClass, PLClass)

 public:
  PLScenePropertyClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "SceneParameter" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The template, the 52 constants and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine parameter properties may stand for a SceneProperty.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeScenePropertyClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
