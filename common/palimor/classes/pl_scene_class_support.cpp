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

FrameLock::FrameLock() : m_bHeld(S3DScene::WaitFrameLock(nullptr, SSystem::WAIT_INFINITE) == 0) {}

bool FrameLock::IsInsideFrame() { return S3DScene::GetFrameLockCount(nullptr) > 0; }

FrameLock::~FrameLock() {
  if (m_pJoined != nullptr) {
    if (m_bJoinedItem) {
      vkl_cast<S3DScene::Item>(m_pJoined)->UnlockScene();
    } else {
      vkl_cast<S3DScene::Space>(m_pJoined)->UnlockScene();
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

void FrameLock::Join(SSystem::SObject* engine) {
  if (m_pJoined != nullptr || engine == nullptr) {
    return;
  }
  if (auto* item = vkl_cast<S3DScene::Item>(engine)) {
    if (m_bHeld && RunsUnderEngineLock(item->GetScene())) {
      return;
    }
    if (item->LockScene(SSystem::WAIT_INFINITE) == 0) {
      m_pJoined = engine;
      m_bJoinedItem = true;
    }
  } else if (auto* space = vkl_cast<S3DScene::Space>(engine)) {
    if (m_bHeld && RunsUnderEngineLock(space->GetScene())) {
      return;
    }
    if (space->LockScene(SSystem::WAIT_INFINITE) == 0) {
      m_pJoined = engine;
    }
  }
}

VKL_IMPLEMENT_RUNTIME_CLASS(SceneObject, "Palimor::SceneClasses::SceneObject", PLNativeObject)

SceneObject::SceneObject(const SceneObject& other) : PLNativeObject(other), m_bOwns(other.m_bOwns) {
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
    m_dependents[m_dependents.GetLength() - 1]->ReleaseNativeObject();
  }
  LeaveMaster();
  if (m_bOwns) {
    PLNativeObject::ReleaseNativeObject();
    return;
  }
  FrameLock lock;
  PLNativeObject::ReleaseNativeObject();
}

SceneObject* CheckConstructorThis(PLContext* context, PLObject* self, const char16_t* className) {
  SceneObject* object = self != nullptr ? vkl_cast<SceneObject>(self) : nullptr;
  if (object == nullptr) {
    RaiseNativeText(context, PLNativeText::constructorThisIsNot, className);
  }
  return object;
}

PLGenericObject* SceneObject::NewEmptyCopy(PLContext*) { return new SceneObject(*this); }

uint32_t IndexArgument(const PLArguments& arguments, int index) {
  return static_cast<uint32_t>(arguments.GetInt(index, 0));
}

PLObject* NewBorrowed(PLContext* context, const char16_t* className, SSystem::SObject* engine) {
  PLClass* type = engine != nullptr ? context->FindClass(className) : nullptr;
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
