// Palimor::PLSoundPlayerClass: the script class "SoundPlayer", direct PCM
// output over an engine ZGLSoundPlayerInterface (a ZGLSoundPlayer facade made
// by "<init>", or the engine player a listener is called by), with its nested
// classes "SoundPlayer.Format" (a plain object of four integers and the
// conversions between samples, bytes and milliseconds) and
// "SoundPlayer.Listener" (the base of script listeners; the engine calls
// their "onStream" when its stream buffer takes more data).
//
// Listener lifetime: a "SoundPlayer" keeps the listener it installed among
// its kept objects. Before it lets a listener go (replaced, set to null, or
// the player object finalised) it takes the listener out of the engine
// player and waits for a call still running on the player's stream thread,
// so no call reaches a released listener. A listener keeps itself alive for
// the length of each call, so a handler may replace itself: the "SoundPlayer"
// a handler is given borrows the player of the object that keeps the called
// listener, and a listener set through it is kept by that object.
//
// A handler may let go of the player that calls it (drop the script's last
// reference to it, or dispose of it): the engine player, still inside that
// call on its stream thread, is then deleted on a thread of its own once the
// call has returned, since it cannot stop and free itself from there.
#pragma once

#include <cstdint>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace ZorvikGL {
struct ZGLSoundFormat;
}

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLSoundPlayerClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSoundPlayerClass, RGenericNativeObjectClass)

 public:
  PLSoundPlayerClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The nested "Format" and "Listener", the constant, "<init>", the methods.
  void DefineMembers(PLContext* context) override;
  // ZGLSoundPlayerInterface objects may stand for a SoundPlayer.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The format record of a script object's members "format", "frequency",
  // "channels" and "bitsPerSample" (low 32 bits; 0 for a missing member).
  static ZorvikGL::ZGLSoundFormat ReadFormat(PLContext* context, PLObject* format);
  // Sets those four members of object to the record's fields (an exception
  // a setter raises is cleared).
  static void WriteFormat(PLContext* context, PLObject* object, const ZorvikGL::ZGLSoundFormat& format);

  class Listener;

  // The script object of a "SoundPlayer": a native object that, before it
  // lets its listener go, takes it out of the engine player and waits for a
  // call in progress.
  class ZORVIK_API PlayerObject : public PLNativeObject {
    VKL_DECLARE_RUNTIME_CLASS(PlayerObject, PLNativeObject)

   public:
    explicit PlayerObject(PLClass* owner, SSystem::SObject* engineObject = nullptr)
        : PLNativeObject(owner, engineObject) {}
    PlayerObject(const PlayerObject& other);
    ~PlayerObject() override;

    // The object a listener's handler is given: it keeps nothing itself; a
    // listener set through it replaces the one kept by the object that keeps
    // called (which must be alive for the length of this call).
    static PlayerObject* NewBorrowed(PLClass* owner, ZorvikGL::ZGLSoundPlayerInterface* player, Listener* called);

    // Takes the kept listener out of the engine player first.
    void ReleaseNativeObject() override;
    // The first kept listener, or null.
    Listener* FindListener() const;
    // Installs listener (null: none) in the engine player and keeps it; the
    // previous one is let go only after the engine no longer calls it. A
    // borrowed object does so for the keeper of its listener, if still kept.
    void SetListener(ZorvikGL::ZGLSoundPlayerInterface* player, Listener* listener);

   protected:
    PLGenericObject* NewEmptyCopy(PLContext* context) override;
    // An owned engine player let go of inside its own listener call on this
    // thread (a handler's dispose, or the last native call on the object
    // returning there) is handed to another thread for deletion: the
    // player's end waits for that call.
    void EndRelease(SSystem::SSyncReference* released) override;

   private:
    // Takes the kept listener out of the engine player (when it is the one
    // installed there) and lets it go.
    void DetachListener();
    // Under the keepers' lock: installs and keeps listener, stops keeping
    // the previous one and answers it with one reference added.
    Listener* InstallKept(ZorvikGL::ZGLSoundPlayerInterface* player, Listener* listener);
    void SetBorrowedListener(Listener* listener);

    Listener* m_pBorrowedFrom = nullptr;  // referenced; set only on a borrowed object
    int32_t m_nBorrowedCalls = 0;         // borrowed replacements still waiting (keepers' lock)
  };

  // A script listener: a plain script object that the engine player calls
  // on its stream thread; each call runs "onStream" of the object's class in
  // a context of its own on the machine that made the object.
  class ZORVIK_API Listener : public PLGenericObject, public ZorvikGL::ZGLSoundPlayerListener {
    VKL_DECLARE_RUNTIME_CLASS(Listener, PLGenericObject)

   public:
    Listener(PLClass* owner, PLVirtualMachine* machine) : PLGenericObject(owner, typeGenericObject), m_pMachine(machine) {}

    void OnStream(ZorvikGL::ZGLSoundPlayerInterface* player) override;

   protected:
    PLGenericObject* NewEmptyCopy(PLContext* context) override;

   private:
    PLVirtualMachine* m_pMachine;  // not referenced: the machine outlives its objects
  };

  class ZORVIK_API FormatClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(FormatClass, PLClass)

   public:
    FormatClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  class ZORVIK_API ListenerClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ListenerClass, PLClass)

   public:
    ListenerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeSoundPlayerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
