// ZorvikGL::S3DSceneComposer::QGLSubManager.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_qgl_sub_manager.h"

#include "common/system/s_limits.h"

namespace ZorvikGL {

// Finds script modules in the manager's own cache first and then in the managers linked to it, and
// remembers who lent each module found through a link. AcquireModule records a loan, and
// ReleaseModule takes that record off and sends the module back to the same lender. VisitLinked
// carries the searches across links, letting go of the list lock around each call. Because linked
// managers may search their own links in turn, a per-thread depth count ends loops. The links, the
// loans and their lenders share one lock, while file opening goes through the document and its
// policy instead.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::QGLSubManager, "ZorvikGL::S3DSceneComposer::QGLSubManager",
                            QuillasteenGL::QGLModuleManager)

namespace {

// How deep the calls into linked managers nest on this thread: links
// follow imports, which nest at most kMaxSceneImportDepth deep, so a deeper
// chain can only be a loop of links.
thread_local unsigned t_nLinkDepth = 0;

// Counts one level for as long as it lives, so every return from VisitLinked, early or not, gives
// the level back.
class LinkDepth {
 public:
  LinkDepth() { ++t_nLinkDepth; }
  ~LinkDepth() { --t_nLinkDepth; }
  LinkDepth(const LinkDepth&) = delete;
  LinkDepth& operator=(const LinkDepth&) = delete;
  static bool TooDeep() { return t_nLinkDepth >= SSystem::kMaxSceneImportDepth; }
};

}  // namespace

S3DSceneComposer::QGLSubManager::QGLSubManager(S3DSceneComposer* document) : m_pDocument(document) {}

S3DSceneComposer::QGLSubManager::~QGLSubManager() {
  UnlinkAll();
  SSystem::SCriticalSection::Scope lock(m_csLinks);
  m_lenders.RemoveAll();
}

void S3DSceneComposer::QGLSubManager::LinkManager(QuillasteenGL::QGLModuleManager* linked) {
  if (linked == nullptr || linked == this) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csLinks);
  m_links.Add(linked);
}

void S3DSceneComposer::QGLSubManager::UnlinkAll() {
  SSystem::SCriticalSection::Scope lock(m_csLinks);
  m_links.RemoveAll();
}

unsigned S3DSceneComposer::QGLSubManager::GetLinkedCount() {
  SSystem::SCriticalSection::Scope lock(m_csLinks);
  return m_links.GetLength();
}

template <class Visit>
bool S3DSceneComposer::QGLSubManager::VisitLinked(Visit&& visit) {
  // The test comes before the count goes up, so exactly kMaxSceneImportDepth visits can nest on a
  // thread. With A linked to B and B to A, a failed search bounces between them until this line
  // answers false.
  if (LinkDepth::TooDeep()) {
    return false;
  }
  LinkDepth depth;
  SSystem::SCriticalSection::Scope lock(m_csLinks);
  SSystem::SLockableObjectArray::Enumerator walk(&m_links, true);
  while (walk.MoveNext()) {
    auto* linked = vkl_cast<QuillasteenGL::QGLModuleManager>(walk.GetObject());
    if (linked == nullptr) {
      continue;
    }
    // The lock is dropped because visit may search the linked manager's own links and take its
    // lock. It is taken again before the walk goes on, as the enumerator and the scope's
    // destructor both expect it held.
    m_csLinks.Unlock();
    const bool done = visit(*linked);
    m_csLinks.Lock();
    if (done) {
      return true;
    }
  }
  return false;
}

bool S3DSceneComposer::QGLSubManager::HoldsModule(QuillasteenGL::QGLModule* module) {
  return ContainsModule(module) || VisitLinked([module](QuillasteenGL::QGLModuleManager& linked) {
           // ContainsModule is not overridden here, so a linked QGLSubManager is asked through
           // HoldsModule, which also covers the managers linked to it.
           auto* sub = vkl_cast<QGLSubManager>(&linked);
           return sub != nullptr ? sub->HoldsModule(module) : linked.ContainsModule(module);
         });
}

QuillasteenGL::QGLModule* S3DSceneComposer::QGLSubManager::AcquireModule(const char16_t* name) {
  if (QuillasteenGL::QGLModule* own = QGLModuleManager::AcquireModule(name)) {
    return own;
  }
  QuillasteenGL::QGLModule* found = nullptr;
  QuillasteenGL::QGLModuleManager* lender = nullptr;
  VisitLinked([&found, &lender, name](QuillasteenGL::QGLModuleManager& linked) {
    found = linked.AcquireModule(name);
    lender = &linked;
    return found != nullptr;
  });
  if (found != nullptr) {
    SSystem::SCriticalSection::Scope lock(m_csLinks);
    // The two pushes share one lock scope so that index i means the same loan in both lists. In a
    // chain A to B to C, B records C and A records B, so a release retraces the same steps.
    m_lentModules.push_back(found);
    m_lenders.Add(lender);
  }
  return found;
}

QuillasteenGL::QGLModuleManager* S3DSceneComposer::QGLSubManager::TakeLender(QuillasteenGL::QGLModule* module,
                                                                          bool& known) {
  SSystem::SCriticalSection::Scope lock(m_csLinks);
  // One entry goes per call, newest first, so a module acquired twice through links needs two
  // releases. Both lists lose the same index, which keeps them aligned.
  for (size_t i = m_lentModules.size(); i-- > 0;) {
    if (m_lentModules[i] == module) {
      known = true;
      auto* lender = vkl_cast<QuillasteenGL::QGLModuleManager>(m_lenders.GetObjectAt(static_cast<unsigned>(i)));
      m_lentModules.erase(m_lentModules.begin() + static_cast<std::ptrdiff_t>(i));
      m_lenders.RemoveAt(static_cast<unsigned>(i));
      return lender;
    }
  }
  known = false;
  return nullptr;
}

int S3DSceneComposer::QGLSubManager::ReleaseModule(QuillasteenGL::QGLModule* module) {
  if (module == nullptr || ContainsModule(module)) {
    return QGLModuleManager::ReleaseModule(module);
  }
  // A module lent through a link goes back to its lender, linked or not.
  bool known = false;
  if (QuillasteenGL::QGLModuleManager* lender = TakeLender(module, known)) {
    return lender->ReleaseModule(module);
  }
  if (known) {
    return 1;  // the lender has gone, and its modules with it
  }
  // No loan is on record here, so the linked managers are searched for a holder. The first one
  // that has the module releases it and ends the walk; 1 stays the answer when none does.
  int result = 1;
  VisitLinked([&result, module](QuillasteenGL::QGLModuleManager& linked) {
    auto* sub = vkl_cast<QGLSubManager>(&linked);
    if (sub != nullptr ? !sub->HoldsModule(module) : !linked.ContainsModule(module)) {
      return false;
    }
    result = linked.ReleaseModule(module);
    return true;
  });
  return result;
}

SSystem::SFileInterface* S3DSceneComposer::QGLSubManager::OpenModuleFile(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return nullptr;
  }
  if (m_pDocument != nullptr) {
    if (SSystem::SFileInterface* file = m_pDocument->OpenAssetFile(path)) {
      return file;
    }
    // The policy is taken from the document anew on each call that gets this far, so MayRead and
    // the base opener work with the document's present one.
    SetPolicy(m_pDocument->GetReadPolicy());
    // A relative name the document's opener did not find would open from
    // the process's folder: only where the policy lets the document read.
    if (!GetPolicy().MayRead(path)) {
      return nullptr;
    }
  }
  return QGLModuleManager::OpenModuleFile(path);
}

}  // namespace ZorvikGL
