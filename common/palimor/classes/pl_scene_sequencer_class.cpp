// The class "SceneSequencer" and its structure "SceneSequencer.KeyFrameParam".
#include "common/palimor/classes/pl_scene_sequencer_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace Palimor {

// Lets scripts edit an engine keyframe track, passing whole keyframes as 16-byte structures. Each
// native takes the frame lock, resolves the sequencer, and then, for the three keyframe methods,
// asks KeyFrameArgument for the structure's bytes before calling the engine. Records cross by
// copy, so no engine record is aliased by script memory. The field table, the size assertion and
// the copies all depend on the one layout and have to change together.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneSequencerClass, "Palimor::PLSceneSequencerClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneSequencerClass::PLKeyFrameParam, "Palimor::PLSceneSequencerClass::PLKeyFrameParam",
                            PLStructuredPointerClass)

namespace SceneSequencerNatives {

using Sequencer = ZorvikGL::S3DSceneComposer::Sequencer;
using KeyFrame = Sequencer::KeyFrameParam;
using Kind = PLNativeMethodKind;
using SceneClasses::FrameLock;
using SceneClasses::IndexArgument;

// GetKeyFrame copies sizeof record bytes into a buffer that was requested as kKeyFrameBytes long.
// If the engine record grew to 20 bytes, that copy would run 4 bytes past the requested size, so
// the build stops instead.
static_assert(sizeof(KeyFrame) == PLSceneSequencerClass::kKeyFrameBytes);

constexpr const char16_t* kClassName = u"SceneSequencer";

// The order must follow the engine record, because the bytes are copied as one block with no
// matching by name. Swapping speedIn and speedOut here would exchange the two values in scripts
// without any error.
const Class3D::Field kKeyFrameFields[] = {
    {u"iFrame", u"int", 0},
    {u"nFlags", u"int", 0},
    {u"speedIn", u"float", 0},
    {u"speedOut", u"float", 0},
};

// The value comes from the engine's own enumerator, so scripts follow it if the engine changes the
// number.
const Class3D::Constant kConstants[] = {{u"keyframeCorner", Sequencer::keyframeCorner}};

Sequencer* LockedSequencer(PLContext* context, PLObject* self, FrameLock& lock) {
  return SceneClasses::LockedThis<Sequencer>(context, self, kClassName, lock);
}

// The keyframe argument's 16 bytes, or null after raising the member's
// argument text (fewer than two arguments, no usable structure).
uint8_t* KeyFrameArgument(PLContext* context, uintptr_t name, const PLArguments& arguments) {
  // The count is tested first, so argument 1 is fetched only when it was passed. The signature
  // gives the structure a null default, but a call that leaves it out still ends in the argument
  // error below.
  uint8_t* bytes = arguments.GetCount() >= 2
                       ? GetStructureArgumentBytes(arguments.Get(1), PLSceneSequencerClass::kKeyFrameBytes)
                       : nullptr;
  if (bytes == nullptr) {
    RaiseNativeText(context, PLNativeText::argumentInvalid, kClassName, NativeMethodName(name));
  }
  return bytes;
}

PLObject* GetKeyFrame(PLContext* context, uintptr_t name, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Sequencer* sequencer = LockedSequencer(context, self, lock);
  PLArguments arguments(args, count);
  // The argument is examined only once the sequencer is known, so a failed object lookup does not
  // raise the argument text as well. A null here therefore covers both failures, and one test
  // handles them.
  uint8_t* bytes = sequencer != nullptr ? KeyFrameArgument(context, name, arguments) : nullptr;
  if (bytes == nullptr) {
    return nullptr;
  }
  KeyFrame record;
  const bool found = sequencer->GetKeyFrameParameter(IndexArgument(arguments, 0), record);
  // The script's structure is written only on success. When the engine reports no such keyframe,
  // the method returns false and the caller's fields keep their earlier values.
  if (found) {
    std::memcpy(bytes, &record, sizeof record);
  }
  return context->NewBoolean(found);
}

PLObject* SetKeyFrame(PLContext* context, uintptr_t name, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Sequencer* sequencer = LockedSequencer(context, self, lock);
  PLArguments arguments(args, count);
  const uint8_t* bytes = sequencer != nullptr ? KeyFrameArgument(context, name, arguments) : nullptr;
  if (bytes == nullptr) {
    return nullptr;
  }
  // Loads a local copy of the record from the raw script bytes, so the engine is handed a proper
  // KeyFrame and not a cast pointer into script memory.
  const KeyFrame record = Class3D::LoadValue<KeyFrame>(bytes);
  return context->NewBoolean(sequencer->SetKeyFrameParameter(IndexArgument(arguments, 0), record));
}

PLObject* InsertKeyFrame(PLContext* context, uintptr_t name, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Sequencer* sequencer = LockedSequencer(context, self, lock);
  PLArguments arguments(args, count);
  const uint8_t* bytes = sequencer != nullptr ? KeyFrameArgument(context, name, arguments) : nullptr;
  if (bytes != nullptr) {
    sequencer->InsertKeyFrame(IndexArgument(arguments, 0), Class3D::LoadValue<KeyFrame>(bytes));
  }
  // Nothing is reported back, so a script that must know whether an insertion took effect, for
  // example at the keyframe cap, has to compare getKeyFrameCount before and after.
  return nullptr;
}

PLObject* GetKeyFrameCount(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  Sequencer* sequencer = LockedSequencer(context, self, lock);
  return sequencer != nullptr ? SceneClasses::NewCountResult(context, sequencer->GetKeyFrameCount()) : nullptr;
}

PLObject* RemoveKeyFrame(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Sequencer* sequencer = LockedSequencer(context, self, lock)) {
    sequencer->RemoveKeyFrame(IndexArgument(PLArguments(args, count), 0));
  }
  return nullptr;
}

PLObject* UpdateAllFrameValues(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  if (Sequencer* sequencer = LockedSequencer(context, self, lock)) {
    sequencer->UpdateAllFrameValues();
  }
  return nullptr;
}

PLObject* OrderKeyFrameIndex(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Sequencer* sequencer = LockedSequencer(context, self, lock);
  // The argument is a frame number, not a keyframe index, so it is read as a signed integer with
  // default 0 and does not go through IndexArgument. FindKeyFrame reads its frame the same way.
  return sequencer != nullptr ? SceneClasses::NewCountResult(
                                    context, sequencer->OrderKeyFrameIndex(PLArguments(args, count).GetInt(0, 0)))
                              : nullptr;
}

PLObject* FindKeyFrame(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Sequencer* sequencer = LockedSequencer(context, self, lock);
  return sequencer != nullptr
             ? context->NewInteger(sequencer->FindKeyFrame(PLArguments(args, count).GetInt(0, 0)), integerInt64)
             : nullptr;
}

constexpr const char16_t* kKeyFrameArguments = u"int i = 0, SceneSequencer.KeyFrameParam kfp = null";

const PLNativeMethod kMethods[] = {
    {u"getKeyFrameParameter", u"boolean", kKeyFrameArguments, &GetKeyFrame, Kind::constMethod, nullptr},
    {u"setKeyFrameParameter", u"boolean", kKeyFrameArguments, &SetKeyFrame, Kind::method, nullptr},
    {u"getKeyFrameCount", u"int", u"", &GetKeyFrameCount, Kind::constMethod, nullptr},
    {u"insertKeyFrame", nullptr, kKeyFrameArguments, &InsertKeyFrame, Kind::method, nullptr},
    {u"removeKeyFrame", nullptr, u"int i = 0", &RemoveKeyFrame, Kind::method, nullptr},
    {u"updateAllFrameValues", nullptr, u"", &UpdateAllFrameValues, Kind::method, nullptr},
    {u"orderKeyFrameIndex", u"int", u"int iFrame = 0", &OrderKeyFrameIndex, Kind::method, nullptr},
    {u"findKeyFrame", u"int", u"int iFrame = 0", &FindKeyFrame, Kind::method, nullptr},
};

}  // namespace SceneSequencerNatives

void PLSceneSequencerClass::PLKeyFrameParam::DefineMembers(PLContext* context) {
  using namespace SceneSequencerNatives;
  // The inherited structure members are defined first, then the four record fields.
  PLStructuredPointerClass::DefineMembers(context);
  Class3D::DefineFields(context, this, kKeyFrameFields, std::size(kKeyFrameFields));
}

void PLSceneSequencerClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"SceneParameter"));
}

void PLSceneSequencerClass::DefineMembers(PLContext* context) {
  using namespace SceneSequencerNatives;
  SetTemplate(new SceneClasses::SceneObject(this));
  // The nested class is added before the method table, whose signatures name it as
  // SceneSequencer.KeyFrameParam.
  Class3D::AddNestedClass(context, this, new PLKeyFrameParam(context->GetBuiltins().pClass, u"KeyFrameParam"));
  Class3D::DefineConstants(context, this, kConstants, std::size(kConstants));
  // The named registration matters: KeyFrameArgument turns the natives' uintptr_t argument into
  // the method name for its error text.
  DefineNamedNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Accepts the engine's Sequencer and classes derived from it, and refuses null before casting.
bool PLSceneSequencerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer::Sequencer>(object) != nullptr;
}

PLClass* MakeSceneSequencerClass(PLClass* classClass, const char16_t* name) {
  return new PLSceneSequencerClass(classClass, name);
}

}  // namespace Palimor
