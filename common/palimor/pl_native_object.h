// Palimor::PLNativeObject: the script value that stands for an engine object.
// It refers to the engine object weakly (the reference clears when the object
// dies elsewhere) or owns it through an SSystem::SSmartObject holder (the
// object dies with the holder's last reference). It can keep other script
// objects alive as long as it lives, such as the handlers its engine object
// calls back.
//
// The engine reference is linked and unlinked under SSystem::g_csmutexGlobal
// (engine objects die on other threads) and read without it; the kept
// references and the members belong to the script thread using the object.
// A native call on the object holds what it owns: a release meanwhile (a
// "close" on another script thread) unlinks the target at once, and the
// holder dies when the last call on the object returns.
#pragma once

#include <atomic>

#include "common/palimor/pl_generic_object.h"
#include "common/system/s_array.h"
#include "common/system/s_reference.h"

namespace Palimor {

class ZORVIK_API PLNativeObject : public PLGenericObject {
  VKL_DECLARE_RUNTIME_CLASS(PLNativeObject, PLGenericObject)

 public:
  // Implemented by engine objects that keep a back reference to their script
  // object.
  class ZORVIK_API ObjectListener : public VKLObject {
    VKL_DECLARE_RUNTIME_CLASS(ObjectListener, VKLObject)

   public:
    // The native object lets go of an engine object it only referenced.
    virtual void OnNativeObjectDetached(PLNativeObject* object) = 0;
    // The native object lets go of the holder that owns the engine object,
    // which dies unless it was taken out.
    virtual void OnNativeObjectReleased(PLNativeObject* object) = 0;
  };

  // Keeps what `self` (a native object; anything else is left alone) owns
  // alive while a native call on it runs.
  class ZORVIK_API CallHold {
   public:
    explicit CallHold(PLObject* self);
    ~CallHold();
    CallHold(const CallHold&) = delete;
    CallHold& operator=(const CallHold&) = delete;

   private:
    PLNativeObject* m_pObject;
  };

  // Referencing engineObject (may be null: empty).
  explicit PLNativeObject(PLClass* owner, SSystem::SObject* engineObject = nullptr);
  // Same class, same engine reference target; no kept references, no members.
  PLNativeObject(const PLNativeObject& other);
  ~PLNativeObject() override;

  // Owns object from now on, through a new holder (an earlier target is let
  // go of without notice).
  void AttachNativeObject(VKLObject* object);
  // Takes the owned object out of the holder (the caller owns it; null when
  // the holder is empty or its object is no SSystem::SObject, which is then
  // deleted); a referenced target is answered and stays attached.
  SSystem::SObject* DetachNativeObject();
  // Refers to object from now on (weakly; null: empty), letting go of the
  // earlier target, a holder emptied by DetachNativeObject included.
  void ReferenceNativeObject(SSystem::SObject* object);
  // Tells a listening engine object, then lets go of the target (once the
  // native calls on the object have returned). Classes whose engine object
  // calls back into scripts take their handlers out of it first.
  virtual void ReleaseNativeObject();
  // The engine object: the holder's object, the referenced target, or null.
  SSystem::SObject* GetEngineObject() const;
  // The target as attached (a holder or the engine object), or null.
  SSystem::SObject* GetEngineReferenceTarget() const;
  // Whether the target is a holder (which owns the engine object, if any).
  bool OwnsEngineObject() const;

  // Keeps object (one reference added; null is recorded as null).
  void AddReferencedObject(PLObject* object);
  // Releases the first record of object; others stay.
  void RemoveReferencedObject(PLObject* object);
  // Releases every kept reference.
  void ReleaseReferencedObjects(PLContext* context);
  int32_t GetReferencedObjectCount() const { return static_cast<int32_t>(m_referenced.GetLength()); }
  // The kept object at index (borrowed), or null.
  PLObject* GetReferencedObject(int32_t index) const {
    return index >= 0 && index < GetReferencedObjectCount() ? m_referenced[static_cast<unsigned>(index)].pObject
                                                            : nullptr;
  }

  // Equal to a native object with the same engine object; to null when it
  // has none.
  bool Equals(PLObject* other) override;
  // A native object's members are its own table's, as a plain object's, in
  // every class of native object: statements that read the table itself
  // (the native method step) answer what this does.
  PLObject* GetMember(PLContext* context, const char16_t* name) final {
    return PLGenericObject::GetMember(context, name);
  }
  void Reset(PLContext* context) override;

 protected:
  PLGenericObject* NewEmptyCopy(PLContext* context) override;
  // Lets go of a released target's last link, once no native call on the
  // object holds it (deleted here by default; a class whose engine object
  // cannot end on this thread hands it elsewhere).
  virtual void EndRelease(SSystem::SSyncReference* released);
  // The engine object behind an attached target (a holder's object, or the
  // target itself), or null.
  static SSystem::SObject* EngineObjectOf(SSystem::SObject* target);

 private:
  struct KeptReference {
    PLObject* pObject;     // one reference, or null
    PLContext* pContext;   // releasing context, or null
  };

  void EnterCall();
  void LeaveCall();
  // Moves the references of released targets out (under the global lock);
  // the caller deletes them outside it.
  void TakeReleases(SSystem::SArray<SSystem::SSyncReference*>& released);
  void EndReleases(SSystem::SArray<SSystem::SSyncReference*>& released);

  SSystem::SSyncReference m_engine;
  SSystem::SArray<KeptReference> m_referenced;
  std::atomic<int32_t> m_nCalls{0};
  std::atomic<bool> m_bReleasePending{false};
  // Targets released while calls held them, each linked once more so that
  // it lives on; under the global lock.
  SSystem::SArray<SSystem::SSyncReference*> m_releasing;
};

}  // namespace Palimor
