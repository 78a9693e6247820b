// Palimor::PLModelPoseClass: the script class "ModelPose", a native object
// over an engine S3DModelPose (joints by bone name, morphing and selector
// tracks over one duration) that scripts apply to a "ModelBuffer": blended
// towards the pose ("applyPoseTo") or composed onto the model's current
// bones ("productPoseTo"), each under the pose's own lock for its whole
// run, so one pose may be applied from several script threads.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLModelPoseClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLModelPoseClass, RGenericNativeObjectClass)

 public:
  PLModelPoseClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, "<init>" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine poses may stand for a ModelPose.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeModelPoseClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
