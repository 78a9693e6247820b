// Palimor::PLAudioPlayerClass: the script class "AudioPlayer", audio files
// played from scene scripts over an engine ZorvikGL::ZGLAudioPlayer (owned
// when made by "<init>" or "clonePlayer", borrowed when the engine hands a
// player out): opening by path (checked against the machine's policy first)
// or from an open file object (kept alive with the player object), play,
// loops, seeks, channel volumes with timed fades, and the 32 process-wide
// volume lines ("setLineVolume", "getLineVolume") a player's mask selects.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLAudioPlayerClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLAudioPlayerClass, RGenericNativeObjectClass)

 public:
  PLAudioPlayerClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The constants, "<init>", the methods and the two class functions.
  void DefineMembers(PLContext* context) override;
  // ZGLAudioPlayer objects may stand for an AudioPlayer.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeAudioPlayerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
