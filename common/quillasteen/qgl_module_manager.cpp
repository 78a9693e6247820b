/*
 * Hands out counted modules from a cache sorted by key and decides when each one is deleted. A
 * load first tries the cache, then opens and parses a file and inserts the result. A module given
 * back for the last time moves to the released list but stays in the cache, where AcquireModule
 * can revive it; one displaced by a stream load waits in m_replaced instead. The cache and
 * m_replaced own their modules, while m_released only points into the cache. Methods call each
 * other with m_lock held, so the lock must be one its holder can enter again.
 */
#include "common/quillasteen/qgl_module_manager.h"

#include <algorithm>
#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLModuleManager, "QuillasteenGL::QGLModuleManager", SSystem::SObject)

QGLModuleManager::QGLModuleManager() : m_policy(SSystem::SScriptPolicy::Nothing()) {}

// The released list is not deleted from, because its modules are all in the cache as well and
// would be freed twice.
QGLModuleManager::~QGLModuleManager() {
  for (Entry& entry : m_cache) {
    delete entry.module;
  }
  for (QGLModule* module : m_replaced) {
    delete module;
  }
}

SSystem::SString QGLModuleManager::KeyOf(const char16_t* name) {
  SSystem::SString text(name != nullptr ? name : u"");
  SSystem::SString key(text.GetString() + text.GetFileNamePosition(u'\\'));
  key.MakeLower();
  return key;
}

bool QGLModuleManager::IsPlainRelativeName(const char16_t* name) {
  if (name == nullptr || name[0] == 0 || name[0] == u'/' || name[0] == u'\\') {
    return false;
  }
  // A ':' anywhere is a drive or a scheme.
  bool partStart = true;
  // A ".." counts only as a whole path part: "a/../b" is refused, while "a..b" and ".../b" pass.
  // The tests read one unit after the other and stop at the terminator, so a name ending in "." is
  // not read beyond its end.
  for (const char16_t* c = name; *c != 0; ++c) {
    if (*c == u':') {
      return false;
    }
    if (partStart && c[0] == u'.' && c[1] == u'.' && (c[2] == 0 || c[2] == u'/' || c[2] == u'\\')) {
      return false;
    }
    partStart = *c == u'/' || *c == u'\\';
  }
  return true;
}

void QGLModuleManager::SetPolicy(const SSystem::SScriptPolicy& policy) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_policy = policy;
}

SSystem::SScriptPolicy QGLModuleManager::GetPolicy() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_policy;
}

SSystem::SFileInterface* QGLModuleManager::OpenModuleFile(const char16_t* path) {
  if (!IsPlainRelativeName(path)) {
    // The lock covers the policy question only; opening the file needs no manager state.
    SSystem::SCriticalSection::Scope lock(m_lock);
    if (path == nullptr || path[0] == 0 || !m_policy.MayRead(path)) {
      return nullptr;
    }
  }
  return SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead);
}

std::vector<QGLModuleManager::Entry>::iterator QGLModuleManager::LowerBound(const SSystem::SString& key) {
  return std::lower_bound(m_cache.begin(), m_cache.end(), key, [](const Entry& entry, const SSystem::SString& k) {
    return SSystem::SString::Compare(entry.key.GetString(), k.GetString()) < 0;
  });
}

// Inserting at the lower bound keeps the keys in the order that the binary search needs.
void QGLModuleManager::InsertEntry(const SSystem::SString& key, QGLModule* module) {
  m_cache.insert(LowerBound(key), Entry{key, module});
}

void QGLModuleManager::RemoveFromReleased(QGLModule* module) {
  auto found = std::find(m_released.begin(), m_released.end(), module);
  if (found != m_released.end()) {
    m_released.erase(found);
  }
}

QGLModule* QGLModuleManager::LoadModule(const char16_t* name) {
  if (QGLModule* cached = AcquireModule(name)) {
    return cached;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  SSystem::SString key = KeyOf(name);
  std::unique_ptr<SSystem::SFileInterface> file(OpenModuleFile(name));
  // Only the file name gets the extension, not the key: "intro" read from intro.xmlqgl is cached
  // as "intro", so asking for "intro.xmlqgl" later loads a second module.
  if (file == nullptr && key.Find(u'.') < 0) {
    SSystem::SString withExtension(name);
    withExtension += u".xmlqgl";
    file.reset(OpenModuleFile(withExtension.GetString()));
  }
  if (file == nullptr) {
    return nullptr;
  }
  auto module = std::make_unique<QGLModule>();
  if (module->Load(file.get(), key.GetString()) != 0) {
    return nullptr;
  }
  // A new module starts with a count of 1, which is the reference the caller receives. The cache
  // itself holds no counted reference.
  InsertEntry(key, module.get());
  return module.release();
}

QGLModule* QGLModuleManager::LoadModuleFromStream(SSystem::SFileInterface* file, const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  SSystem::SString key = KeyOf(name);
  auto module = std::make_unique<QGLModule>();
  if (module->Load(file, key.GetString()) != 0) {
    return nullptr;
  }
  // The new module is parsed before the cache is touched, so a stream that fails to load leaves
  // the old module in place.
  auto found = LowerBound(key);
  if (found == m_cache.end() || found->key.Compare(key.GetString()) != 0) {
    InsertEntry(key, module.get());
    return module.release();
  }
  QGLModule* old = found->module;
  found->module = module.release();
  if (std::find(m_released.begin(), m_released.end(), old) != m_released.end()) {
    // Nobody refers to it: it goes now.
    RemoveFromReleased(old);
    delete old;
  } else {
    // Someone still holds the old module; the release that brings its count to zero deletes it
    // through RetireIfReplaced.
    m_replaced.push_back(old);
  }
  return found->module;
}

QGLModule* QGLModuleManager::AcquireModule(const char16_t* name) {
  SSystem::SString key = KeyOf(name);
  SSystem::SCriticalSection::Scope lock(m_lock);
  auto found = LowerBound(key);
  if (found == m_cache.end() || found->key.Compare(key.GetString()) != 0) {
    return nullptr;
  }
  // A module waiting in the released list has to leave it here, or a later trim could pick it
  // while the caller uses it.
  RemoveFromReleased(found->module);
  found->module->AddRef();
  return found->module;
}

bool QGLModuleManager::RetireIfReplaced(QGLModule* module) {
  auto found = std::find(m_replaced.begin(), m_replaced.end(), module);
  if (found == m_replaced.end()) {
    return false;
  }
  m_replaced.erase(found);
  delete module;
  return true;
}

void QGLModuleManager::TrimReleased() {
  // ReleaseModule trims before it inserts, so at 64 entries one goes out, one comes in, and the
  // length stays at 64.
  if (m_released.size() < kReleasedListLimit) {
    return;
  }
  QGLModule* oldest = m_released.back();
  m_released.pop_back();
  if (oldest->DropRef() > 0) {
    return;
  }
  // The search goes by pointer, since the cache is ordered by key and the released list stores no
  // keys.
  auto found = std::find_if(m_cache.begin(), m_cache.end(), [oldest](const Entry& e) { return e.module == oldest; });
  if (found != m_cache.end()) {
    m_cache.erase(found);
  }
  delete oldest;
}

int QGLModuleManager::ReleaseModule(QGLModule* module) {
  if (module == nullptr) {
    return 1;
  }
  if (module->DropRef() > 0) {
    return 0;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Only a cached module may enter the released list. One outside the cache is deleted if it
  // stands in m_replaced; an unknown pointer is merely compared, not followed.
  if (!ContainsModule(module)) {
    RetireIfReplaced(module);
    return 1;
  }
  TrimReleased();
  m_released.insert(m_released.begin(), module);
  return 0;
}

bool QGLModuleManager::ContainsModule(QGLModule* module) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return std::any_of(m_cache.begin(), m_cache.end(), [module](const Entry& e) { return e.module == module; });
}

unsigned QGLModuleManager::GetCachedCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_cache.size());
}

unsigned QGLModuleManager::GetReleasedCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_released.size());
}

}  // namespace QuillasteenGL
