// QuillasteenGL::QGLModuleManager: loads message-script modules and keeps
// them cached by key: the name's last path part in lower case (ASCII), so
// "Scene\Intro" and "other/INTRO" are one module; an extension given in the
// name is part of the key. A name that does not open and has no '.' in its
// key is tried again with ".xmlqgl".
//
// Modules are reference counted. One whose count falls to zero stays cached
// at the front of the released list; the 65th release pushes the oldest off
// the list and deletes it. A module that LoadModuleFromStream replaces
// leaves the cache but lives on until its last reference is given back.
//
// Module names come from scenarios and saved states, which are outside
// input: OpenModuleFile opens a plain relative name through the openers
// (environment, URL opener, disk), and a name that is absolute, climbs with
// ".." or carries a scheme only where the host's policy lets it read there
// (by default nowhere).
//
// The cache and the lists change under the manager's lock; reference counts
// change atomically, so modules may be released from any thread. The manager
// outlives every thread and module pointer that refers to its modules.
#pragma once

#include <vector>

#include "common/quillasteen/qgl_module.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_script_policy.h"

namespace QuillasteenGL {

class ZORVIK_API QGLModuleManager : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(QGLModuleManager, SSystem::SObject)

 public:
  static constexpr unsigned kReleasedListLimit = 64;

  QGLModuleManager();
  ~QGLModuleManager() override;
  QGLModuleManager(const QGLModuleManager&) = delete;
  QGLModuleManager& operator=(const QGLModuleManager&) = delete;

  // Each returns a module with one reference for the caller, or null.
  virtual QGLModule* LoadModule(const char16_t* name);
  // The file stays the caller's. A cached module of the same key is
  // replaced.
  virtual QGLModule* LoadModuleFromStream(SSystem::SFileInterface* file, const char16_t* name);
  // The cached module only; never reads a file.
  virtual QGLModule* AcquireModule(const char16_t* name);
  // Gives one reference back: 0 when references are left or the module
  // stays cached, 1 when it is not (or no longer) in the cache.
  virtual int ReleaseModule(QGLModule* module);
  // A file opened for reading, or null (see the policy above).
  virtual SSystem::SFileInterface* OpenModuleFile(const char16_t* path);

  bool ContainsModule(QGLModule* module);
  // Where names that are not plain relative ones may be read.
  void SetPolicy(const SSystem::SScriptPolicy& policy);
  SSystem::SScriptPolicy GetPolicy();

  // The cache key of a name.
  static SSystem::SString KeyOf(const char16_t* name);
  // True for a relative path that stays below its start: no root, no drive,
  // no scheme, no ".." part.
  static bool IsPlainRelativeName(const char16_t* name);

  // For tests: cached modules and the released list's length.
  unsigned GetCachedCount();
  unsigned GetReleasedCount();

 private:
  struct Entry {
    SSystem::SString key;
    QGLModule* module;  // owned
  };
  // The first entry whose key is not below key.
  std::vector<Entry>::iterator LowerBound(const SSystem::SString& key);
  void InsertEntry(const SSystem::SString& key, QGLModule* module);
  void RemoveFromReleased(QGLModule* module);
  // Deletes module when it is a replaced one whose count reached zero.
  bool RetireIfReplaced(QGLModule* module);
  // Drops the oldest released module when the list is full.
  void TrimReleased();

  SSystem::SCriticalSection m_lock;
  std::vector<Entry> m_cache;
  std::vector<QGLModule*> m_released;  // newest first
  std::vector<QGLModule*> m_replaced;  // out of the cache, still referenced
  SSystem::SScriptPolicy m_policy;
};

}  // namespace QuillasteenGL
