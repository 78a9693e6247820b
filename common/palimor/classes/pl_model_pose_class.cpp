// The class "ModelPose".
#include "common/palimor/classes/pl_model_pose_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace Palimor {

// Gives scripts a pose object that reports its duration and frame rate and applies itself to a
// model. The natives share a lookup that yields null instead of raising, so a script object
// without an engine pose answers with fixed values or does nothing. The two ways of applying a
// pose are one template that differs only in the engine call at its end.
VKL_IMPLEMENT_RUNTIME_CLASS(PLModelPoseClass, "Palimor::PLModelPoseClass", RGenericNativeObjectClass)

namespace ModelPoseNatives {

using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DModelPose;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"ModelPose";
// Frames per second of a pose's 16.16 frame ratio, and the answer without
// a pose.
constexpr double kFrameRatioOne = 65536.0;
// Returned as it is, in frames per second, and not divided by the ratio above.
constexpr double kDefaultFramesPerSecond = 30.0;

// The pose of `this`, or null; nothing is raised.
S3DModelPose* PoseOf(PLObject* self) {
  // Differs from the check in Construct, which takes the context and the class name. Callers have
  // to handle null themselves.
  SSystem::SObject* engine = GetNativeEngineObject(self);
  return engine != nullptr ? vkl_cast<S3DModelPose>(engine) : nullptr;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    native->AttachNativeObject(new S3DModelPose);
  }
  return nullptr;
}

PLObject* GetAnimationTime(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  const S3DModelPose* pose = PoseOf(self);
  // Without a pose the duration is 0, so scripts get a number in either case.
  return context->NewInteger(pose != nullptr ? pose->m_nDuration : 0, integerInt64);
}

PLObject* GetFramePerSec(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  const S3DModelPose* pose = PoseOf(self);
  // Dividing by a double keeps the fraction: a ratio of 1605632 gives 1605632 / 65536 = 24.5
  // frames per second.
  return context->NewReal(pose != nullptr ? pose->m_nFrameRatio / kFrameRatioOne : kDefaultFramesPerSecond);
}

// The pose, the model, the weight and the time of the two applications;
// false (nothing to do) without a pose or a model.
bool PoseArguments(PLObject* self, PLObject* const* args, int count, S3DModelPose*& pose, S3DModelBuffer*& model,
                   double& weight, double& seconds) {
  // All four outputs are set even when the result is false. An omitted weight reads as 1.0 and an
  // omitted time as 0.0.
  PLArguments arguments(args, count);
  pose = PoseOf(self);
  model = Class3D::EngineArgument<S3DModelBuffer>(arguments, 0);
  weight = arguments.GetReal(1, 1.0);
  seconds = arguments.GetReal(2, 0.0);
  return pose != nullptr && model != nullptr;
}

// With false this is applyPoseTo, with true productPoseTo. The context is unnamed because nothing
// is raised here: a missing pose or model simply ends the call, and the script gets null either
// way.
template <bool Product>
PLObject* ApplyPose(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DModelPose* pose = nullptr;
  S3DModelBuffer* model = nullptr;
  double weight = 1.0, seconds = 0.0;
  if (PoseArguments(self, args, count, pose, model, weight, seconds)) {
    if (Product) {
      pose->ApplyRelativeTo(model, weight, seconds);
    } else {
      pose->ApplyTo(model, weight, seconds);
    }
  }
  return nullptr;
}

// Shared by both methods. The defaults repeat those in PoseArguments, so a change to one needs the
// same change in the other.
constexpr const char16_t* kApplyArguments = u"ModelBuffer model, double w = 1.0, double sec = 0.0";

const PLNativeMethod kMethods[] = {
    {u"getAnimationTime", u"int", u"", &GetAnimationTime, Kind::constMethod, nullptr},
    {u"getFramePerSec", u"double", u"", &GetFramePerSec, Kind::constMethod, nullptr},
    {u"applyPoseTo", nullptr, kApplyArguments, &ApplyPose<false>, Kind::constMethod, nullptr},
    {u"productPoseTo", nullptr, kApplyArguments, &ApplyPose<true>, Kind::constMethod, nullptr},
};

}  // namespace ModelPoseNatives

void PLModelPoseClass::DefineMembers(PLContext* context) {
  using namespace ModelPoseNatives;
  // The template has no engine pose, so PoseOf finds one only after Construct or a host has
  // supplied it.
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Accepts by runtime class and refuses null before the cast.
bool PLModelPoseClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DModelPose>(object) != nullptr;
}

PLClass* MakeModelPoseClass(PLClass* classClass, const char16_t* name) {
  return new PLModelPoseClass(classClass, name);
}

}  // namespace Palimor
