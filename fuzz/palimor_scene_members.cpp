// Calls the members of the scene-document script classes ("SceneComposition",
// "SceneItem", "SceneController", "SceneSequencer", "SceneProperty",
// "SceneParameter", "SceneComposer", "Scene", "Scene.Space") on a
// composition loaded through a composition manager, with arguments of the
// kinds the input chooses: nulls, small, huge and negative integers and
// indices, reals, item and controller tags (known and unknown), ids and
// paths, typed views of any length at any byte offset, structures cut
// short, keyframe records, and the scene objects themselves (items that
// later go included) in every slot. Between calls the input may run a frame
// of the scene (queued removals, the timeline, the controllers' updates).
// Half the calls go through overload selection, half straight to an
// overload's callback with whatever the input gave. Every call ends in a
// value or an exception (cleared); the sanitizers see any byte touched
// outside the script's views and any item used after it went.
//
//   scripts/fuzz.sh palimor_scene_members -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
//
// Input: operations of a target byte, a member byte, a mode-and-count byte,
// then per argument a kind byte followed by the bytes that kind reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "palimor_fuzz_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;
using ZorvikGL::S3DSceneComposer;

const char kDocument[] =
    "<scene><compositions><composition id='main' frames_per_sec='60' total_frames='1000'><space><children>"
    "<camera id='eye'/><light id='sun'/>"
    "<space id='a'><controllers><timeline_controller id='t'/></controllers><children><model id='m1'/>"
    "<light id='l1'/><space id='inner'><children><model id='deep'/></children></space></children></space>"
    "<space id='b'/><model id='m2'><controllers><collider_controller id='c'/></controllers></model>"
    "</children></space></composition></compositions></scene>";

const char16_t* const kParameterMembers[] = {
    u"getMatrix4DParameter", u"getMatrixParameter",   u"getVectorParameter",   u"getVector4DParameter",
    u"getVector2DParameter", u"getScalarParameter",   u"getIntegerParameter",  u"getBooleanParameter",
    u"getCommandParameter",  u"getBinaryParameter",   u"setMatrix4DParameter", u"setMatrixParameter",
    u"setVectorParameter",   u"setVector4DParameter", u"setVector2DParameter", u"setScalarParameter",
    u"setIntegerParameter",  u"setBooleanParameter",  u"setCommandParameter",  u"setBinaryParameter",
    u"colorFromVector",      u"vectorFromColor"};
const char16_t* const kPropertyMembers[] = {
    u"getItemIdentity",         u"setItemIdentity",       u"getParameterCount",     u"getParameterID",
    u"getParameterFriendlyName", u"getParameterDescription", u"findParameterID",     u"getParameterType",
    u"getParameterAttributes",  u"isParameterValidation", u"getParameterSequencer", u"createParameterSequencer",
    u"removeParameterSequencer"};
const char16_t* const kItemMembers[] = {
    u"getParentSpace",     u"getComposition",   u"getComposer",        u"getManager",
    u"getScene",           u"getSceneItemAs",   u"getChildItemCount",  u"getChildItemAt",
    u"getControllerCount", u"getControllerAt",  u"createController",   u"getControllerAs",
    u"getGlobalTransformation", u"getItemRotation", u"setItemRotation", u"getItemZoom",
    u"setItemZoom",        u"getItemPosition",  u"setItemPosition",    u"isItemVisible",
    u"setItemVisible"};
const char16_t* const kCompositionMembers[] = {u"postTimelineFrame", u"createSpaceChild", u"removeSpaceChild",
                                               u"delayRemoveItem"};
const char16_t* const kSequencerMembers[] = {u"getKeyFrameParameter", u"setKeyFrameParameter", u"getKeyFrameCount",
                                             u"insertKeyFrame",       u"removeKeyFrame",       u"updateAllFrameValues",
                                             u"orderKeyFrameIndex",   u"findKeyFrame"};
const char16_t* const kOtherMembers[] = {u"getRootSpace",       u"getChildAs",       u"getAssetImageAs",
                                         u"getAssetAudioAs",    u"getAssetModelAs",  u"getAssetPoseAs",
                                         u"getAssetMaterialAs"};

const char16_t* const kStructures[] = {u"Vector2D", u"Vector3D", u"Vector3D4", u"Matrix3D", u"Matrix4D",
                                       u"SceneSequencer.KeyFrameParam"};
const char16_t* const kTexts[] = {u"",      u"m1",    u"a",     u"inner", u"deep",  u"\\m2",  u"a\\m1",
                                  u"model", u"space", u"light", u"camera", u"collider_controller",
                                  u"timeline_controller", u"no_such", u"position", u"m11"};
const int32_t kElementKinds[] = {Palimor::elementUint8, Palimor::elementUint32, Palimor::elementInt32,
                                 Palimor::elementFloat32, Palimor::elementFloat64};

using PalimorFuzz::Bytes;

// The document, its composition in a scene, and the script objects.
struct Run {
  PLContext* context = nullptr;
  ZorvikGL::S3DScene scene;
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer* document = nullptr;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  std::vector<PLObject*> objects;  // the scene objects, grown by results
  std::vector<PLObject*> made;

  PLObject* Keep(PLObject* value) {
    if (value != nullptr) {
      made.push_back(value);
    }
    return value;
  }
  void Add(PLObject* object) {
    if (object != nullptr && objects.size() < 48) {
      objects.push_back(object);
    } else {
      context->ReleaseObject(object);
    }
  }
  void Frame() {
    scene.UpdateScene(16);
    scene.PrepareFrame(nullptr, 0, nullptr);
    scene.EndFrame();
  }
  ~Run() {
    for (PLObject* value : made) {
      context->ReleaseObject(value);
    }
    for (PLObject* object : objects) {
      context->ReleaseObject(object);
    }
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
    composition.reset();
    if (document != nullptr) {
      manager.ReleaseComposer(document);
    }
  }
};

PLObject* NewView(Run& run, Bytes& in) {
  const int32_t kind = kElementKinds[in.Next() % std::size(kElementKinds)];
  const uint32_t size = in.Next() * 2u;
  const uint32_t offset = in.Next() % 8;
  std::vector<uint8_t> bytes(size + offset);
  const uint8_t fill = in.Next();
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(fill + i * 41);
  }
  Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(run.context, bytes.data(), uint32_t(bytes.size()));
  return run.Keep(run.context->NewTypedArrayPointer(buffer, kind, offset, size));
}

PLObject* NewStructure(Run& run, Bytes& in) {
  Palimor::PLClass* type = run.context->FindClass(kStructures[in.Next() % std::size(kStructures)]);
  auto* structure = Palimor::AsStructureClass(type);
  if (structure == nullptr) {
    return nullptr;
  }
  const uint32_t cut = in.Next() % 3 == 0 ? in.Next() % 8 : 0;
  const uint32_t full = structure->GetSize();
  const uint32_t size = full > cut ? full - cut : 0;
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) {
    bytes[i] = in.Next();
  }
  Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(run.context, bytes.data(), size);
  return run.Keep(run.context->NewStructuredPointer(type, buffer, 0, size));
}

PLObject* NewArgument(Run& run, Bytes& in) {
  PLContext* context = run.context;
  switch (in.Next() % 10) {
    case 0:
      return nullptr;
    case 1:
      return run.Keep(context->NewInteger(int64_t(in.Next() % 40) - 4, 7));
    case 2: {
      const int64_t huge[] = {0x7FFFFFFF, -1, INT64_MIN, 0x100000001, 0x80000000, 1 << 20};
      return run.Keep(context->NewInteger(huge[in.Next() % std::size(huge)], 7));
    }
    case 3:
      return run.Keep(context->NewReal(int32_t(in.Next32()) / 64.0));
    case 4:
      return run.Keep(context->NewString(kTexts[in.Next() % std::size(kTexts)]));
    case 5:
      return NewView(run, in);
    case 6:
      return NewStructure(run, in);
    case 7:
    case 8:
      return run.objects.empty() ? nullptr : run.objects[in.Next() % run.objects.size()];
    default:
      return run.Keep(context->NewBoolean(in.Next() % 2 != 0));
  }
}

// The members of the class family of object.
void MembersOf(PLObject* object, const char16_t* const*& members, size_t& count, uint8_t choice) {
  Palimor::PLClass* type = object->GetClass();
  const bool item = type != nullptr && type->IsDerivedFromName(u"SceneItem");
  const bool property = type != nullptr && type->IsDerivedFromName(u"SceneProperty");
  const bool sequencer = type != nullptr && type->IsDerivedFromName(u"SceneSequencer");
  const bool composition = type != nullptr && type->IsDerivedFromName(u"SceneComposition");
  switch (choice % 5) {
    case 0:
      if (composition) {
        members = kCompositionMembers, count = std::size(kCompositionMembers);
        return;
      }
      [[fallthrough]];
    case 1:
      if (item) {
        members = kItemMembers, count = std::size(kItemMembers);
        return;
      }
      [[fallthrough]];
    case 2:
      if (sequencer) {
        members = kSequencerMembers, count = std::size(kSequencerMembers);
        return;
      }
      if (property) {
        members = kPropertyMembers, count = std::size(kPropertyMembers);
        return;
      }
      [[fallthrough]];
    case 3:
      members = kParameterMembers, count = std::size(kParameterMembers);
      return;
    default:
      members = kOtherMembers, count = std::size(kOtherMembers);
  }
}

// Whether value shows a scene engine object.
bool IsSceneObject(PLObject* value) {
  SSystem::SObject* engine = Palimor::GetNativeEngineObject(value);
  return engine != nullptr && Palimor::SceneClasses::ScriptClassOf(engine) != nullptr;
}

void Call(Run& run, Bytes& in) {
  const uint8_t pick = in.Next();
  if (pick == 0xFF) {
    run.Frame();
    return;
  }
  PLObject* self = run.objects[pick % run.objects.size()];
  const char16_t* const* members = nullptr;
  size_t memberCount = 0;
  MembersOf(self, members, memberCount, in.Next());
  const char16_t* name = members[in.Next() % memberCount];
  const uint8_t mode = in.Next();
  const int count = mode % 5;
  PLObject* args[4] = {};
  for (int i = 0; i < count; ++i) {
    args[i] = NewArgument(run, in);
  }
  PLContext* context = run.context;
  PLObject* result = nullptr;
  if ((mode & 0x80) == 0) {
    result = context->CallMethod(self, name, args, count, true, nullptr);
  } else if (Palimor::PLClass* type = self->GetClass()) {
    PLObject* entry = type->FindFunction(name);
    auto* function = entry != nullptr && entry->GetTypeCode() == Palimor::typeFunction
                         ? static_cast<Palimor::PLFunctionObject*>(entry)
                         : nullptr;
    if (function != nullptr && function->GetPrototypeCount() > 0) {
      Palimor::PLFunctionPrototype* prototype = function->GetPrototype(in.Next() % function->GetPrototypeCount());
      result = context->CallPrototype(prototype, self, args, count, true);
    }
  }
  context->ClearException();
  // Scene objects handed out become targets and arguments of later calls.
  if (result != nullptr && IsSceneObject(result)) {
    run.Add(result);
    return;
  }
  context->ReleaseObject(result);
}

Palimor::PLVirtualMachine* NewMachine() {
  static const bool started = (PalimorFuzz::Start(), true);
  (void)started;
  auto* made = new Palimor::PLVirtualMachine;
  made->RegisterBuiltinClasses(0x3F | 0x80);
  made->SetPolicy(SSystem::SScriptPolicy::Nothing());
  return made;
}

void Load(Run& run) {
  SSystem::SSmartBuffer file;
  file.Write(kDocument, sizeof kDocument - 1);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  run.document = run.manager.LoadComposer(u"fuzz.xml", &file);
  if (run.document == nullptr) {
    return;
  }
  run.composition.reset(
      run.document->CreateComposition(run.document->FindComposition(u"main", false), nullptr, false));
  if (run.composition == nullptr || run.scene.GetRootSpace().AddChildSpace(run.composition.get()) != 0) {
    return;
  }
  auto* composition = static_cast<S3DSceneComposer::Parameter*>(run.composition.get());
  run.Add(Palimor::NewSceneScriptObject(run.context, composition));
  run.Add(Palimor::NewSceneScriptObject(run.context, &run.scene));
  run.Add(Palimor::NewSceneScriptObject(run.context, run.document));
  for (const char16_t* id : {u"a", u"m1", u"m2", u"inner", u"deep", u"b"}) {
    run.Add(Palimor::NewSceneScriptObject(run.context, run.composition->FindItem(id)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) {
    return 0;
  }
  Palimor::PLVirtualMachine* machine = NewMachine();
  {
    PLContext context(machine);
    {
      Run run;
      run.context = &context;
      Load(run);
      Bytes in(data, size);
      for (int calls = 0; in.More() && calls < 64 && !run.objects.empty(); ++calls) {
        Call(run, in);
      }
      run.Frame();
    }
    context.ClearException();
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}
