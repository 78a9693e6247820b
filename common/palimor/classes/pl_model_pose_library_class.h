// Palimor::PLModelPoseLibraryClass: the script class "ModelPoseLibrary", a
// native object over an engine S3DModelPoseLibrary: poses by id, loaded
// from a pose-library file (by path, where the machine's policy lets
// scripts read it, or from a stream) and handed out as borrowed
// "ModelPose" objects, which read as no pose once the library is gone.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLModelPoseLibraryClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLModelPoseLibraryClass, RGenericNativeObjectClass)

 public:
  PLModelPoseLibraryClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, "<init>" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine pose libraries may stand for a ModelPoseLibrary.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeModelPoseLibraryClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
