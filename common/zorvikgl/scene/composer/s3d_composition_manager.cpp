// ZorvikGL::S3DCompositionManager: registries, the document cache, loads in
// progress and the document policy.
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"
#include "linux/platform/pf_directories.h"

namespace ZorvikGL {

// Creates scene-document objects from tags, shares loaded documents by file name and keeps the
// policy under which their scripts run. A tag goes through FindRecord to a class record, whose
// creation function makes the object, and CastCreated checks its base. LoadComposer and
// ReleaseComposer form a pair over a use count, and both search this manager first and then its
// parents. Every change to folders or narrowings ends in ApplyPolicy, which rebuilds the policy
// from the stored lists and passes it to the script machine if there is one. The list of loads in
// progress is what stops a document from importing itself.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCompositionManager, "ZorvikGL::S3DCompositionManager", SSystem::SObject)

// The class groups scene scripts see: the system classes (files, threads,
// dates), the stream and archive classes, the 2D and the 3D value classes
// (the structures of script instance members among them) and the
// scene-document classes, through which a script walks and changes the
// composition it is bound to.
constexpr uint32_t kSceneScriptLibraries = 0x1 | 0x4 | 0x10 | 0x20 | 0x80;

// The tables of registrations (s3d_composition_manager_tags.cpp).
void RegisterComposerTags(S3DCompositionManager& manager);

// The writable folder has to be set before ApplyPolicy, which reads it. The tags are registered
// through virtual methods, but during construction these resolve to this class's own versions, so
// a subclass's overrides are not called for them.
S3DCompositionManager::S3DCompositionManager() {
  m_randomizer.InitializeSeed();
  RegisterComposerTags(*this);
  m_strWritable = GetDefaultWritableFolder();
  ApplyPolicy();
}

S3DCompositionManager::~S3DCompositionManager() {
  // A document's end gives its imports back, which may take further
  // entries out of the cache meanwhile.
  while (m_cache.GetLength() > 0) {
    // Documents are deleted here whatever their use count. The entry leaves the cache before its
    // document is deleted, so a nested ReleaseComposer cannot find it again, and the length is
    // read anew on each round because that nested call may have removed other entries.
    const unsigned last = m_cache.GetLength() - 1;
    S3DSceneComposer* document = m_cache.GetValueAt(last).pDocument;
    m_cache.RemoveAt(last);
    delete document;
  }
  // The machine goes after the documents, because a document that drops its folders on its way out
  // makes ApplyPolicy hand a new policy to m_pMachine.
  if (m_pMachine != nullptr) {
    m_pMachine->Shutdown();
    Palimor::PLObject::Release(m_pMachine);
  }
}

// Only the pointer is stored, so the record must outlive the manager. A null record or tag is
// refused with ~0u, which is no valid index. The recent slots need no reset after a registration,
// as FindRecord checks each guess against the key.
unsigned S3DCompositionManager::Register(Registry& registry, const Registration* record) {
  if (record == nullptr || record->pwszTag == nullptr) {
    return ~0u;
  }
  return registry.records.SetAt(record->pwszTag, record);
}

unsigned S3DCompositionManager::RegisterItem(const Registration* record) { return Register(m_items, record); }

unsigned S3DCompositionManager::RegisterController(const Registration* record) {
  return Register(m_controllers, record);
}

unsigned S3DCompositionManager::RegisterResourceProcedure(const Registration* record) {
  return Register(m_procedures, record);
}

S3DSceneComposer* S3DCompositionManager::CreateComposer() { return new S3DSceneComposer(this); }

// Hashes the tag into one of 16 slots and tries the index remembered there before searching the
// registry. For example "space" and "light" both fall into slot 6, so looking them up in turn
// makes each replace the other's guess: this costs a search but still gives the right record. The
// tag must not be null, as the hash loop reads it straight away.
const S3DCompositionManager::Registration* S3DCompositionManager::FindRecord(const Registry& registry,
                                                                           const char16_t* tag) {
  const auto& records = registry.records;
  unsigned length = 0;
  unsigned hash = 0;
  for (; tag[length] != 0; ++length) {
    hash = hash * 31 + tag[length];
  }
  std::atomic<unsigned>& recent = registry.recent[hash % kRecentTags];
  const unsigned guess = recent.load(std::memory_order_relaxed);
  // Slots start at 0, which is a valid guess only if the registry has a record; the range check
  // covers an empty registry.
  if (guess < records.GetLength()) {
    const SSystem::SString& key = records.GetKeyAt(guess);
    // The lengths are compared first, so memcmp reads no further than either text goes and a mere
    // prefix does not count as a match.
    if (key.GetLength() == length && std::memcmp(key.GetString(), tag, length * sizeof(char16_t)) == 0) {
      return records.GetValueAt(guess);
    }
  }
  const int found = records.Find(tag);
  if (found < 0) {
    return nullptr;
  }
  // Relaxed order is enough because the slot publishes no other data: an outdated index fails the
  // key check and leads to a search.
  recent.store(static_cast<unsigned>(found), std::memory_order_relaxed);
  return records.GetValueAt(static_cast<unsigned>(found));
}

VKLObject* S3DCompositionManager::CreateByTag(const Registry& registry, const char16_t* tag) {
  // FindRecord reads the tag's characters without a test, so null has to be turned away here.
  if (tag == nullptr) {
    return nullptr;
  }
  const Registration* record = FindRecord(registry, tag);
  if (record == nullptr || record->pClass == nullptr || record->pClass->m_pfnCreateObject == nullptr) {
    return nullptr;
  }
  return record->pClass->m_pfnCreateObject();
}

// The created object as Base, or null with the object deleted.
template <class Base>
static Base* CastCreated(VKLObject* object) {
  Base* result = vkl_cast<Base>(object);
  if (result == nullptr) {
    // This is also reached when nothing was created; deleting null does nothing.
    delete object;
  }
  return result;
}

S3DSceneComposer::ItemSerializer* S3DCompositionManager::CreateItem(const char16_t* tag) {
  return CastCreated<S3DSceneComposer::ItemSerializer>(CreateByTag(m_items, tag));
}

S3DSceneComposer::Controller* S3DCompositionManager::CreateController(const char16_t* tag) {
  return CastCreated<S3DSceneComposer::Controller>(CreateByTag(m_controllers, tag));
}

S3DSceneComposer::ResourceProcedure* S3DCompositionManager::CreateResourceProcedure(const char16_t* tag) {
  return CastCreated<S3DSceneComposer::ResourceProcedure>(CreateByTag(m_procedures, tag));
}

// Documents with the same file name in different folders share one key: "a/Room.x" and "b/room.x"
// both become "room.x", so while the first is cached, a load of the second returns the first. A
// null path is treated as an empty text.
SSystem::SString S3DCompositionManager::GetCacheKey(const char16_t* path) {
  SSystem::SString full(path != nullptr ? path : u"");
  SSystem::SString key = full.Middle(full.GetFileNamePosition());
  key.MakeLower();
  return key;
}

S3DSceneComposer* S3DCompositionManager::FindCached(const SSystem::SString& key) {
  unsigned depth = 0;
  // The depth limit also ends the walk if the parent links should form a ring.
  for (S3DCompositionManager* manager = this; manager != nullptr && depth < SSystem::kMaxSceneImportDepth;
       manager = manager->m_pParent, ++depth) {
    int index = manager->m_cache.Find(key.GetString());
    if (index >= 0) {
      S3DSceneComposer* document = manager->m_cache.GetValueAt(static_cast<unsigned>(index)).pDocument;
      // A hit counts as a new use, so the caller owes one ReleaseComposer for it.
      document->AddUse();
      return document;
    }
  }
  return nullptr;
}

// The order of the checks matters: a cached document is returned without touching the file, and an
// import cycle is refused before anything is opened. This method does not mark the key itself; the
// document does that while it reads. A null result means there is nothing to release.
S3DSceneComposer* S3DCompositionManager::LoadComposer(const char16_t* path, SSystem::SFileInterface* file) {
  const SSystem::SString key = GetCacheKey(path);
  if (S3DSceneComposer* cached = FindCached(key)) {
    return cached;
  }
  if (IsLoading(key.GetString())) {
    return nullptr;
  }
  // Kept apart from file so that only a file opened here is deleted; one passed in stays with the
  // caller, on success as on failure.
  SSystem::SFileInterface* opened = nullptr;
  if (file == nullptr) {
    opened = SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead);
    if (opened == nullptr) {
      return nullptr;
    }
    file = opened;
  }
  S3DSceneComposer* document = CreateComposer();
  const int result = document->LoadFromPath(file, path);
  delete opened;
  if (result != 0) {
    delete document;
    return nullptr;
  }
  // The document enters the cache only after it has loaded completely, so a half-read one cannot
  // be handed out. There is no AddUse here, unlike on a cache hit: the first use is covered by the
  // count the document was created with.
  m_cache.Insert(key.GetString(), CacheEntry{document});
  return document;
}

// Searches by pointer and not by key, through the same chain of managers as FindCached, since the
// document may be held by a parent. The result is 0 both when the count was merely lowered and
// when the document was deleted, so the caller must not use the pointer afterwards on the strength
// of it.
int S3DCompositionManager::ReleaseComposer(S3DSceneComposer* document) {
  unsigned depth = 0;
  for (S3DCompositionManager* manager = this; manager != nullptr && depth < SSystem::kMaxSceneImportDepth;
       manager = manager->m_pParent, ++depth) {
    for (unsigned i = 0; i < manager->m_cache.GetLength(); ++i) {
      if (manager->m_cache.GetValueAt(i).pDocument != document) {
        continue;
      }
      if (document->ReleaseUse() <= 0) {
        // Removed before the delete, because the document's end may release its imports through
        // this same method and shift the entries. The index i is not used again after that.
        manager->m_cache.RemoveAt(i);
        delete document;
      }
      return 0;
    }
  }
  return 1;
}

// Each true result must be matched by one EndLoading with the same key. A key left behind would
// make later loads of that document fail and use up one level of the nesting limit.
bool S3DCompositionManager::BeginLoading(const char16_t* key) {
  if (key == nullptr || IsLoading(key) || m_loading.size() >= SSystem::kMaxSceneImportDepth) {
    return false;
  }
  m_loading.emplace_back(key);
  return true;
}

void S3DCompositionManager::EndLoading(const char16_t* key) {
  if (key == nullptr) {
    return;
  }
  // Searching from the back finds the innermost load first; a key that is not marked is ignored.
  auto found = std::find(m_loading.rbegin(), m_loading.rend(), std::u16string(key));
  if (found != m_loading.rend()) {
    // A reverse iterator's base lies one element behind the one it refers to, so it is advanced
    // once first. With three entries and a match on the last, found.base() is the end, while
    // std::next(found).base() is the third entry, the one to erase.
    m_loading.erase(std::next(found).base());
  }
}

bool S3DCompositionManager::IsLoading(const char16_t* key) const {
  return key != nullptr && std::find(m_loading.begin(), m_loading.end(), std::u16string(key)) != m_loading.end();
}

// The policy is set before the new machine is returned, so no caller gets it without one; later
// changes reach it through ApplyPolicy. The manager keeps its reference, which the destructor
// releases.
Palimor::PLVirtualMachine* S3DCompositionManager::GetScriptMachine() {
  if (m_pMachine == nullptr) {
    m_pMachine = new Palimor::PLVirtualMachine;
    m_pMachine->RegisterBuiltinClasses(kSceneScriptLibraries);
    m_pMachine->SetPolicy(m_policy);
  }
  return m_pMachine;
}

bool S3DCompositionManager::AddReadableFolder(const char16_t* folder) {
  // The folder is tried on a throwaway policy first, so one that is refused gets into neither the
  // stored list nor the policy in force, and the stamp does not move.
  SSystem::SScriptPolicy probe = SSystem::SScriptPolicy::Nothing();
  if (folder == nullptr || !probe.AddReadableFolder(folder)) {
    return false;
  }
  m_hostReadable.emplace_back(folder);
  ++m_nPolicyStamp;
  ApplyPolicy();
  return true;
}

bool S3DCompositionManager::SetWritableFolder(const char16_t* folder) {
  m_strWritable = folder != nullptr ? folder : u"";
  ApplyPolicy();
  // An empty folder is a valid wish for no writable folder and succeeds. Otherwise the answer is
  // read from the finished policy, after the narrowings have been applied. The text given stays
  // stored even when the result is false.
  return m_strWritable.IsEmpty() || !m_policy.GetWritableFolder().empty();
}

void S3DCompositionManager::NarrowPolicy(const SSystem::SScriptPolicy& policy) {
  // The narrowing is kept and not just applied once, because ApplyPolicy starts from nothing each
  // time and would otherwise lose it at the next change of folders.
  m_narrowings.push_back(policy);
  ++m_nPolicyStamp;
  ApplyPolicy();
}

// One document may add several folders, each with its own entry. The document pointer serves only
// as a mark to find the entries again and is not followed here. The policy stamp stays as it is,
// since it does not track document folders.
void S3DCompositionManager::AddDocumentFolder(const S3DSceneComposer* document, const char16_t* folder) {
  if (folder == nullptr || *folder == 0) {
    return;
  }
  m_documentFolders.push_back(DocumentFolder{document, SSystem::SString(folder)});
  ApplyPolicy();
}

void S3DCompositionManager::DropDocumentFolders(const S3DSceneComposer* document) {
  const size_t before = m_documentFolders.size();
  m_documentFolders.erase(std::remove_if(m_documentFolders.begin(), m_documentFolders.end(),
                                         [document](const DocumentFolder& entry) { return entry.pDocument == document; }),
                          m_documentFolders.end());
  // The policy is rebuilt only if an entry was really removed, so dropping a document that added
  // no folder costs no rebuild.
  if (m_documentFolders.size() != before) {
    ApplyPolicy();
  }
}

// Rebuilds from Nothing instead of editing the old policy, so a dropped folder vanishes simply by
// no longer being added. If two documents added the same folder, it stays readable until both
// entries are gone.
void S3DCompositionManager::ApplyPolicy() {
  SSystem::SScriptPolicy policy = SSystem::SScriptPolicy::Nothing();
  for (const SSystem::SString& folder : m_hostReadable) {
    policy.AddReadableFolder(folder.GetString());
  }
  for (const DocumentFolder& entry : m_documentFolders) {
    policy.AddReadableFolder(entry.strFolder.GetString());
  }
  if (!m_strWritable.IsEmpty()) {
    policy.SetWritableFolder(m_strWritable.GetString());
  }
  // The narrowings must come last: applied to the complete set, they also limit folders that were
  // added after the narrowing was made.
  for (const SSystem::SScriptPolicy& narrowing : m_narrowings) {
    policy.Narrow(narrowing);
  }
  m_policy = policy;
  // Without a machine there is nothing to update; GetScriptMachine gives m_policy to the machine
  // when it makes one.
  if (m_pMachine != nullptr) {
    m_pMachine->SetPolicy(m_policy);
  }
}

SSystem::SString S3DCompositionManager::GetDefaultWritableFolder() {
  std::string home;
  if (!ZPlatform::DataHomeDirectory(home)) {
    // With no data directory the result is empty, and ApplyPolicy then sets no writable folder at
    // all.
    return SSystem::SString();
  }
  return SSystem::SString((home + "/composer").c_str());
}

}  // namespace ZorvikGL
