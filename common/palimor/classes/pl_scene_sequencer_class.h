// Palimor::PLSceneSequencerClass: the script class "SceneSequencer" (base
// "SceneParameter"), a native object over an engine
// S3DSceneComposer::Sequencer, the keyframe track of one parameter: its
// keyframes read, written, inserted and removed through the nested
// structure "SceneSequencer.KeyFrameParam" (PLKeyFrameParam, the engine's
// 16-byte keyframe record byte for byte), the search of a frame among
// them and the rebuild of the per-frame values. As a "SceneParameter" its
// index selects a keyframe's value.
//
// Insertions beyond the keyframe cap of the limits header change nothing.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLSceneSequencerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSceneSequencerClass, PLClass)

 public:
  class PLKeyFrameParam;

  static constexpr uint32_t kKeyFrameBytes = 16;

  PLSceneSequencerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "SceneParameter" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The template, the nested structure, "keyframeCorner" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine sequencers may stand for a SceneSequencer.
  bool AcceptsEngineObject(VKLObject* object) override;
};

class ZORVIK_API PLSceneSequencerClass::PLKeyFrameParam : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLKeyFrameParam, PLStructuredPointerClass)

 public:
  PLKeyFrameParam(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
  // iFrame, nFlags, speedIn, speedOut.
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeSceneSequencerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
