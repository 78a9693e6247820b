// ZorvikGL::S3DSceneComposer::QGLSubManager: the message-script module
// manager of one document's asset store (the modules of its
// "script_quillasteen" assets). A module it has not loaded itself is looked
// for in the managers of the stores linked into its store (the imported
// documents'), one after another; a module one of them lent is given back
// to it. Module files open through the document first (its folder or
// archive, under the document policy); the plain openers after that only
// where the policy the manager holds (SetPolicy, the document's by default)
// lets the document read.
//
// The links are weak references kept in a lockable list under the
// manager's own lock, which is let go around each call into a linked
// manager, so links may go meanwhile.
#pragma once

#include <vector>

#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_lockable_object_array.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::QGLSubManager : public QuillasteenGL::QGLModuleManager {
  VKL_DECLARE_RUNTIME_CLASS(QGLSubManager, QuillasteenGL::QGLModuleManager)

 public:
  // document: the owner (not owned; null: modules open as the base opens them).
  explicit QGLSubManager(S3DSceneComposer* document);
  ~QGLSubManager() override;

  S3DSceneComposer* GetDocument() const { return m_pDocument; }
  // Modules fall back to linked (not owned) after the managers linked before.
  void LinkManager(QuillasteenGL::QGLModuleManager* linked);
  void UnlinkAll();
  unsigned GetLinkedCount();

  // Own cache first, then the linked managers in order.
  QuillasteenGL::QGLModule* AcquireModule(const char16_t* name) override;
  // An own module to the base; another to the linked manager holding it; 1
  // when none does.
  int ReleaseModule(QuillasteenGL::QGLModule* module) override;
  SSystem::SFileInterface* OpenModuleFile(const char16_t* path) override;

 private:
  // This manager's cache, or a linked manager's (and theirs), holds module.
  bool HoldsModule(QuillasteenGL::QGLModule* module);
  // Calls visit(manager) for each live linked manager in order, with the
  // list's lock let go around the call, until one answers true; false when
  // none did (or the links nest too deep).
  template <class Visit>
  bool VisitLinked(Visit&& visit);
  // The manager that lent module (one loan taken off the list), null when
  // it has gone or lent nothing; known tells the two apart.
  QuillasteenGL::QGLModuleManager* TakeLender(QuillasteenGL::QGLModule* module, bool& known);

  S3DSceneComposer* m_pDocument;
  SSystem::SCriticalSection m_csLinks;
  SSystem::SLockableObjectArray m_links;
  // Modules acquired through links, each with a weak reference to the
  // manager that lent it (same index), so that a loan goes back there even
  // after the link has gone.
  std::vector<QuillasteenGL::QGLModule*> m_lentModules;
  SSystem::SLockableObjectArray m_lenders;
};

}  // namespace ZorvikGL
