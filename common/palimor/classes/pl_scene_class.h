// Palimor::PLSceneClass: the script class "Scene", a native object over an
// engine S3DScene (owned when "<init>" made it, referred to when a scene
// item handed it out), and its nested class "Scene.Space"
// (PLSceneClass::PLSpaceClass), which refers to one space of a scene: the
// root space or a child found by name below it. Neither loads, updates nor
// draws anything; they hand out references into the scene.
//
// A space's name is the identity of the document item that it is (a
// composition or a space of a scene document); plain scene spaces have
// none and are never found by name.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLSceneClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneClass, PLClass)

 public:
  class PLSpaceClass;

  PLSceneClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // The template, the nested class "Space", "<init>" and "getRootSpace".
  void DefineMembers(PLContext* context) override;
  // Engine scenes may stand for a Scene.
  bool AcceptsEngineObject(VKLObject* object) override;
};

class ZORVIK_API PLSceneClass::PLSpaceClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSpaceClass, PLClass)

 public:
  PLSpaceClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // The template and "getChildAs".
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeSceneClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
