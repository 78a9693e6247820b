// Palimor::PLSceneParameterClass: the script class "SceneParameter", a
// native object over any engine S3DSceneComposer::Parameter (a parameter
// set, property, controller, item or keyframe sequencer of a scene
// document): its typed getters and setters by parameter index, converting
// between the engine's doubles and the scripts' float structures
// ("Matrix4D", "Matrix3D", "Vector3D", "Vector3D4", "Vector2D") element by
// element, its byte transfers, and the class functions "colorFromVector"
// and "vectorFromColor". "SceneSequencer" and "SceneProperty" derive from
// it; on a sequencer the index selects a keyframe.
//
// Every member holds the scene's frame lock while it reads or writes the
// parameter (see pl_scene_class_support.h).
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLSceneParameterClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneParameterClass, RGenericNativeObjectClass)

 public:
  PLSceneParameterClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, the methods and the two class functions.
  void DefineMembers(PLContext* context) override;
  // Engine parameters may stand for a SceneParameter.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSceneParameterClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
