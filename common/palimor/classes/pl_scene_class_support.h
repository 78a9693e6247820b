// What the scene-document classes ("Scene", "SceneManager",
// "SceneComposer", "SceneParameter", "SceneSequencer", "SceneProperty",
// "SceneController", "SceneItem", "SceneComposition") share: the scene's
// frame lock held for a member's run, the engine object of `this` taken
// under it, borrowed result objects and the host's entry that wraps an
// engine object in a script object of the class that shows it.
//
// The scene's frame (its update, the queued removals, the drawing) runs on
// the render device's worker thread under the frame lock; a script thread
// reads and changes compositions, items, controllers and sequencers only
// while it holds that lock too. The lock is taken before the weak reference
// of `this` is resolved, so an item the frame deletes cannot go between the
// `this` check and its use. A script that runs inside the frame (an item's
// script instance) already holds the lock and re-enters it without waiting.
#pragma once

#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_types.h"
#include "common/system/s_array.h"
#include "common/system/s_object.h"

namespace ZorvikGL {
class S3DScene;
}

namespace Palimor {

namespace SceneClasses {

class SceneObject;

// The frame lock of the scene for a scope: the engine-wide frame lock at
// once, and the own lock of the scene that a joined item or space is in.
class ZORVIK_API FrameLock {
 public:
  FrameLock();
  ~FrameLock();
  FrameLock(const FrameLock&) = delete;
  FrameLock& operator=(const FrameLock&) = delete;

  // Whether the calling thread holds the frame lock already (asked before
  // a scope takes it): a script running inside the frame, where objects
  // taken out of the scene are deleted at the next frame collection, not at
  // once.
  static bool IsInsideFrame();

 private:
  friend class SceneObject;

  // Also the scene lock of the item or the space (a scene item's or space's
  // parts) in scene: once per scope; neither adds nothing, nor does a scene
  // whose frame runs under the engine-wide mutex already held.
  void Join(void* item, void* space, ZorvikGL::S3DScene* scene);

  bool m_bHeld;
  // The item or the space whose scene lock is held, and which of them.
  void* m_pJoined = nullptr;
  bool m_bJoinedItem = false;
};

// The script objects of the scene classes (their templates, and so every
// instance and copy, and every result). They let go of their engine object
// under the frame lock: the frame deletes items, controllers and sequencers
// under it, and the last detach of a weak reference asks its target a
// question, which must not meet the target's destructor on the frame's
// thread.
class ZORVIK_API SceneObject : public PLNativeObject {
  VKL_DECLARE_RUNTIME_CLASS(SceneObject, PLNativeObject)

 public:
  explicit SceneObject(PLClass* owner, SSystem::SObject* engine = nullptr) : PLNativeObject(owner, engine) {}
  // A copy made from a master's dependent is one too.
  SceneObject(const SceneObject& other);
  ~SceneObject() override;

  // Owns object from now on (the constructors' engine objects): an owned
  // object is let go of without the frame lock, since deleting it (a
  // manager's machine stopping its threads) may wait for script threads
  // that want the lock.
  void AttachOwned(VKLObject* object);
  // This object's engine object was made from master's (a document from
  // its manager) and uses it to the end: master stays referenced by this
  // object, and master lets go of this object's engine object before its
  // own (a "dispose" of the manager), after which the members here refuse
  // as on any object let go of. Both objects belong to the script thread
  // using them, as kept references do.
  void DependOn(SceneObject* master);
  // Lets go of the dependents' engine objects, then of its own.
  void ReleaseNativeObject() override;
  PLGenericObject* NewEmptyCopy(PLContext* context) override;

  // The engine object as asked (a class record of its), its scene lock
  // joined to lock; null when there is none or it is no asked. Under the
  // frame lock, which lock holds already.
  void* LockEngineObject(const VKLRuntimeClass* asked, FrameLock& lock);

 private:
  // What was found of one referenced engine object. It holds while the
  // reference's target is the same object of the same own class: an object
  // that dies clears the reference, and one made later at the same address
  // is looked at again unless it is of the same class, whose parts lie where
  // the kept ones do. The scene of an item or a space holds while the
  // scene's attachment stamp stays; the object as a class, until another
  // class is asked.
  struct KeptParts {
    SSystem::SObject* pTarget = nullptr;
    const VKLRuntimeClass* pType = nullptr;
    SSystem::SObject* pEngine = nullptr;  // the holder's object or the target
    void* pItem = nullptr;                // as a scene item, or null
    void* pSpace = nullptr;               // as a scene space (when no item), or null
    const VKLRuntimeClass* pAsked = nullptr;
    void* pObject = nullptr;  // the engine object as pAsked
    ZorvikGL::S3DScene* pScene = nullptr;
    uint64_t nSceneStamp = 0;
    bool bSceneKnown = false;
  };

  void LeaveMaster();
  KeptParts FindParts(SSystem::SObject* target, const VKLRuntimeClass* type);
  // The scene of the kept item or space, found again when attachments
  // changed since.
  ZorvikGL::S3DScene* KeptScene();

  // Read and written under the frame lock.
  KeptParts m_kept;

  bool m_bOwns = false;
  SceneObject* m_pMaster = nullptr;
  SSystem::SArray<SceneObject*> m_dependents;
};

// `this` of a scene class's constructor, or null after raising the
// constructor form.
SceneObject* CheckConstructorThis(PLContext* context, PLObject* self, const char16_t* className);

// `this`'s engine object as T, its scene lock joined; null after raising
// "this が " className " ではありません".
void* LockedThis(PLContext* context, PLObject* self, const VKLRuntimeClass* asked, const char16_t* className,
                 FrameLock& lock);
template <class T>
T* LockedThis(PLContext* context, PLObject* self, const char16_t* className, FrameLock& lock) {
  return static_cast<T*>(LockedThis(context, self, &T::m_RuntimeClass, className, lock));
}

// The parameter index of the argument at index (absent or no number: 0),
// as the engine takes it.
uint32_t IndexArgument(const PLArguments& arguments, int index);

// A new String of text, or null for null.
inline PLObject* NewTextResult(PLContext* context, const char16_t* text) {
  return text != nullptr ? context->NewString(text) : nullptr;
}

// A 64-bit Integer of an unsigned 32-bit engine count.
inline PLObject* NewCountResult(PLContext* context, uint32_t value) {
  return context->NewInteger(static_cast<int64_t>(value), integerInt64);
}

// A new native object of className referring to engine without owning it;
// null for null or a missing class.
PLObject* NewBorrowed(PLContext* context, const char16_t* className, SSystem::SObject* engine);

// The script class that shows engine: "SceneComposition", "SceneItem",
// "SceneController", "SceneSequencer", "SceneProperty", "SceneParameter",
// "SceneComposer", "SceneManager", "Scene" or "Scene.Space"; null for
// anything else.
ZORVIK_API const char16_t* ScriptClassOf(SSystem::SObject* engine);

}  // namespace SceneClasses

// The host's entry (and the members' own way for their results): a new
// script object of the class that shows engine (see ScriptClassOf),
// referring to it without owning it; null for null, an object no scene
// class shows, or a machine without the scene classes. Composer items are
// passed as their S3DSceneComposer::Parameter part.
ZORVIK_API PLObject* NewSceneScriptObject(PLContext* context, SSystem::SObject* engine);

}  // namespace Palimor
