// What the scene-document classes share.
#include "common/palimor/classes/pl_scene_class_support.h"

#include "common/system/s_sharable_mutex.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace Palimor {

namespace SceneClasses {

using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;

// Holds the scene locks for the length of a script call and keeps the link from a script object to
// its engine object. A member builds a FrameLock first; LockedThis then dereferences `this` and
// asks its SceneObject for the engine pointer, which also joins the scene's own lock where the
// engine-wide one does not cover it. SceneObject keeps its casts and the scene it found between
// calls, and a master releases its dependents before itself. Results go the other way, from an
// engine pointer through a class name to a borrowed SceneObject.
FrameLock::FrameLock() : m_bHeld(S3DScene::WaitFrameLock(nullptr, SSystem::WAIT_INFINITE) == 0) {}

bool FrameLock::IsInsideFrame() { return S3DScene::GetFrameLockCount(nullptr) > 0; }

// Releases in the reverse of the order taken: the joined scene lock, then the engine-wide one.
// Both members are set only when a wait returned 0, so a wait that failed is not matched by a
// release.
FrameLock::~FrameLock() {
  if (m_pJoined != nullptr) {
    if (m_bJoinedItem) {
      static_cast<S3DScene::Item*>(m_pJoined)->UnlockScene();
    } else {
      static_cast<S3DScene::Space*>(m_pJoined)->UnlockScene();
    }
  }
  if (m_bHeld) {
    S3DScene::ReleaseFrameLock(nullptr);
  }
}

namespace {

// Whether the frame of scene runs under the engine-wide mutex, which a
// held scope has already: the plain scene, and an object in none.
bool RunsUnderEngineLock(S3DScene* scene) {
  return scene == nullptr || scene->GetSharedMutex() == SSystem::g_mutexGlobal;
}

}  // namespace

void FrameLock::Join(void* item, void* space, S3DScene* scene) {
  // With the engine-wide lock held, a plain scene returns here and m_pJoined stays null; a scene
  // with its own mutex goes on to lock it. If the engine-wide wait failed, even a plain scene is
  // locked through its item or space.
  if (m_pJoined != nullptr || (item == nullptr && space == nullptr) || (m_bHeld && RunsUnderEngineLock(scene))) {
    return;
  }
  if (item != nullptr) {
    if (static_cast<S3DScene::Item*>(item)->LockScene(SSystem::WAIT_INFINITE) == 0) {
      m_pJoined = item;
      m_bJoinedItem = true;
    }
  } else if (static_cast<S3DScene::Space*>(space)->LockScene(SSystem::WAIT_INFINITE) == 0) {
    m_pJoined = space;
  }
}

VKL_IMPLEMENT_RUNTIME_CLASS(SceneObject, "Palimor::SceneClasses::SceneObject", PLNativeObject)

SceneObject::SceneObject(const SceneObject& other) : PLNativeObject(other), m_bOwns(other.m_bOwns) {
  // The copy starts with no kept parts and no dependents of its own. DependOn enters it in the
  // master's list beside the original, so releasing the master reaches both.
  if (other.m_pMaster != nullptr) {
    DependOn(other.m_pMaster);
  }
}

// The base's destructor lets go again and finds nothing left.
SceneObject::~SceneObject() { SceneObject::ReleaseNativeObject(); }

void SceneObject::AttachOwned(VKLObject* object) {
  m_bOwns = true;
  AttachNativeObject(object);
}

void SceneObject::DependOn(SceneObject* master) {
  // Leaving the old master first keeps this object in one list at most; a stale entry would let
  // the old master release an object that now depends on another.
  LeaveMaster();
  m_pMaster = master;
  master->m_dependents.Add(this);
  AddReferencedObject(master);
}

void SceneObject::LeaveMaster() {
  if (m_pMaster == nullptr) {
    return;
  }
  SSystem::SArray<SceneObject*>& dependents = m_pMaster->m_dependents;
  for (unsigned i = 0; i < dependents.GetLength(); ++i) {
    if (dependents[i] == this) {
      dependents.RemoveBetween(i, 1);
      break;
    }
  }
  m_pMaster = nullptr;
}

void SceneObject::ReleaseNativeObject() {
  // Each dependent leaves the list as it lets go.
  while (m_dependents.GetLength() > 0) {
    // The dependent's own release calls LeaveMaster, which removes it from this list and so ends
    // the loop. Taking the last entry means three dependents go as 2, 1, 0.
    m_dependents[m_dependents.GetLength() - 1]->ReleaseNativeObject();
  }
  LeaveMaster();
  if (m_bOwns) {
    // Any frame lock a borrowed dependent took for its release has ended with that call, so this
    // object adds none of its own while its engine object is deleted.
    PLNativeObject::ReleaseNativeObject();
    return;
  }
  FrameLock lock;
  PLNativeObject::ReleaseNativeObject();
}

SceneObject* CheckConstructorThis(PLContext* context, PLObject* self, const char16_t* className) {
  // Unlike LockedThis, this casts self without dereferencing it, and asks for no engine object,
  // since a constructor runs before one is attached.
  SceneObject* object = self != nullptr ? vkl_cast<SceneObject>(self) : nullptr;
  if (object == nullptr) {
    RaiseNativeText(context, PLNativeText::constructorThisIsNot, className);
  }
  return object;
}

PLGenericObject* SceneObject::NewEmptyCopy(PLContext*) { return new SceneObject(*this); }

SceneObject::KeptParts SceneObject::FindParts(SSystem::SObject* target, const VKLRuntimeClass* type) {
  KeptParts parts;
  parts.pEngine = EngineObjectOf(target);
  if (parts.pEngine == nullptr) {
    return parts;
  }
  // The casts yield void pointers, which may be turned back only into exactly the class asked for
  // here. A space is looked for only when the object is no item, so at most one of the two is set.
  parts.pItem = parts.pEngine->DynamicCast(&S3DScene::Item::m_RuntimeClass);
  parts.pSpace = parts.pItem == nullptr ? parts.pEngine->DynamicCast(&S3DScene::Space::m_RuntimeClass) : nullptr;
  // An owned object may leave its holder while the holder stays the
  // target: a holder's parts are found again at each use.
  if (!OwnsEngineObject()) {
    // For an owned object pTarget stays null, so the comparison in LockEngineObject fails at the
    // next call and the parts are searched afresh.
    parts.pTarget = target;
    parts.pType = type;
  }
  return parts;
}

// The stamp is read before the walk: a change during it shows at the next
// use.
S3DScene* SceneObject::KeptScene() {
  const uint64_t stamp = S3DScene::GetAttachmentStamp();
  // Needs pItem or pSpace set, which LockEngineObject checks first. bSceneKnown is separate
  // because null is a valid answer for an object in no scene, and a stamp of 0 would otherwise
  // match the initial value. With stamp 7 kept and 7 read, the walk is skipped; with 8 read, it
  // runs again.
  if (!m_kept.bSceneKnown || m_kept.nSceneStamp != stamp) {
    m_kept.pScene = m_kept.pItem != nullptr ? static_cast<S3DScene::Item*>(m_kept.pItem)->GetScene()
                                            : static_cast<S3DScene::Space*>(m_kept.pSpace)->GetScene();
    m_kept.nSceneStamp = stamp;
    m_kept.bSceneKnown = true;
  }
  return m_kept.pScene;
}

void* SceneObject::LockEngineObject(const VKLRuntimeClass* asked, FrameLock& lock) {
  SSystem::SObject* target = GetEngineReferenceTarget();
  if (target == nullptr) {
    return nullptr;
  }
  const VKLRuntimeClass* type = target->GetRuntimeClass();
  if (target != m_kept.pTarget || type != m_kept.pType) {
    // Replacing the whole struct also clears pAsked and bSceneKnown, so neither the cast nor the
    // scene of the former target survives.
    m_kept = FindParts(target, type);
  }
  // Asking the same target for another class repeats only this cast; the item, space and scene
  // found earlier stay. A failed cast is kept too, as a null pObject.
  if (asked != m_kept.pAsked) {
    m_kept.pAsked = asked;
    m_kept.pObject = m_kept.pEngine != nullptr ? m_kept.pEngine->DynamicCast(asked) : nullptr;
  }
  // The scene lock is joined only for an object that passed the cast, so a refused `this` leaves
  // lock as it was.
  if (m_kept.pObject != nullptr && (m_kept.pItem != nullptr || m_kept.pSpace != nullptr)) {
    lock.Join(m_kept.pItem, m_kept.pSpace, KeptScene());
  }
  return m_kept.pObject;
}

void* LockedThis(PLContext* context, PLObject* self, const VKLRuntimeClass* asked, const char16_t* className,
                 FrameLock& lock) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  auto* script = target != nullptr ? vkl_cast<SceneObject>(target) : nullptr;
  void* object = script != nullptr ? script->LockEngineObject(asked, lock) : nullptr;
  // A null self, an object that is no SceneObject, a lost target and the wrong engine class all
  // end in this one error.
  if (object == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, className);
  }
  return object;
}

uint32_t IndexArgument(const PLArguments& arguments, int index) {
  // A negative argument wraps: -1 becomes 4294967295.
  return static_cast<uint32_t>(arguments.GetInt(index, 0));
}

PLObject* NewBorrowed(PLContext* context, const char16_t* className, SSystem::SObject* engine) {
  PLClass* type = engine != nullptr ? context->FindClass(className) : nullptr;
  // m_bOwns stays false, so the new object later lets go of its reference under the frame lock,
  // whatever script class it is shown as.
  return type != nullptr ? new SceneObject(type, engine) : nullptr;
}

const char16_t* ScriptClassOf(SSystem::SObject* engine) {
  if (engine == nullptr) {
    return nullptr;
  }
  // The most derived class first: a composition is an item, an item and a
  // controller are properties, and all of them are parameters.
  if (vkl_cast<S3DSceneComposer::Composition>(engine) != nullptr) {
    return u"SceneComposition";
  }
  if (vkl_cast<S3DSceneComposer::ItemSerializer>(engine) != nullptr) {
    return u"SceneItem";
  }
  if (vkl_cast<S3DSceneComposer::Controller>(engine) != nullptr) {
    return u"SceneController";
  }
  if (vkl_cast<S3DSceneComposer::Sequencer>(engine) != nullptr) {
    return u"SceneSequencer";
  }
  if (vkl_cast<S3DSceneComposer::ParameterProperty>(engine) != nullptr) {
    return u"SceneProperty";
  }
  if (vkl_cast<S3DSceneComposer::Parameter>(engine) != nullptr) {
    return u"SceneParameter";
  }
  if (vkl_cast<S3DSceneComposer>(engine) != nullptr) {
    return u"SceneComposer";
  }
  if (vkl_cast<ZorvikGL::S3DCompositionManager>(engine) != nullptr) {
    return u"SceneManager";
  }
  if (vkl_cast<S3DScene>(engine) != nullptr) {
    return u"Scene";
  }
  // A space that is also a document item has already returned "SceneItem" above, so only other
  // spaces get this far.
  if (vkl_cast<S3DScene::Space>(engine) != nullptr) {
    return u"Scene.Space";
  }
  return nullptr;
}

}  // namespace SceneClasses

PLObject* NewSceneScriptObject(PLContext* context, SSystem::SObject* engine) {
  const char16_t* className = SceneClasses::ScriptClassOf(engine);
  return className != nullptr ? SceneClasses::NewBorrowed(context, className, engine) : nullptr;
}

}  // namespace Palimor
