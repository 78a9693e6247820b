// ZorvikGL::S3DCompositionManager: the root of a composer installation: the
// registries that turn element names of scene documents into classes (items,
// controllers, resource procedures), the cache of loaded documents shared by
// imports and sub-compositions, the script machine in which the documents'
// scene scripts compile, and a random generator.
//
// Documents are outside input. The manager's script machine runs under a
// document policy: no programs, no network; it reads the folders of the
// documents loaded through the manager (each added while its document loads
// and dropped when it goes) and the folders the host adds, and writes one
// folder the host names ("composer" in the user's data folder unless the
// host says otherwise). Hosts may narrow it; scripts never widen it.
//
// Imports nest at most kMaxSceneImportDepth deep, and a document that is
// being loaded is never loaded again from inside its own load (an import
// cycle): such an import is refused and reported by the importing document.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/codec/zcl_randomizer.h"
#include "common/system/s_object.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace Palimor {
class PLVirtualMachine;
}

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

class ZORVIK_API S3DCompositionManager : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DCompositionManager, SSystem::SObject)

 public:
  // A tag and the class it creates (through the class record's creation
  // function); records are static and belong to the class's table.
  struct Registration {
    const char16_t* pwszTag;
    const VKLRuntimeClass* pClass;
  };

  // The registrations of the built classes, then the document policy with
  // the default writable folder.
  S3DCompositionManager();
  ~S3DCompositionManager() override;
  S3DCompositionManager(const S3DCompositionManager&) = delete;
  S3DCompositionManager& operator=(const S3DCompositionManager&) = delete;

  // Each stores record under its tag (a tag registered again replaces the
  // earlier record) and returns its index in the registry.
  virtual unsigned RegisterItem(const Registration* record);
  virtual unsigned RegisterController(const Registration* record);
  virtual unsigned RegisterResourceProcedure(const Registration* record);

  // A new document bound to this manager; the caller owns it.
  virtual S3DSceneComposer* CreateComposer();
  // The object registered for tag, when it is of the registry's base;
  // null for an unknown tag, a class without creation function or an object
  // of another base (which is deleted). The caller owns the result.
  virtual S3DSceneComposer::ItemSerializer* CreateItem(const char16_t* tag);
  virtual S3DSceneComposer::Controller* CreateController(const char16_t* tag);
  virtual S3DSceneComposer::ResourceProcedure* CreateResourceProcedure(const char16_t* tag);

  // The cached document of path's file name (lower-cased; the folder is not
  // part of the key), its use count raised; else this manager's parent's;
  // else path read from file (null: opened for reading) and cached. Null
  // when it does not open or load, or while a document of that key is being
  // loaded (an import cycle).
  S3DSceneComposer* LoadComposer(const char16_t* path, SSystem::SFileInterface* file);
  // Lowers the use count of a cached document, deleting it at 0; 0 done, 1
  // when neither this manager nor a parent holds it.
  int ReleaseComposer(S3DSceneComposer* document);
  // The cache key of a document path: its file name, ASCII letters lower-cased.
  static SSystem::SString GetCacheKey(const char16_t* path);
  unsigned GetCachedCount() const { return m_cache.GetLength(); }

  // ---- loads in progress: a document marks its key while it reads
  // false (nothing marked) when key is being loaded already or the loads
  // nest kMaxSceneImportDepth deep.
  bool BeginLoading(const char16_t* key);
  void EndLoading(const char16_t* key);
  bool IsLoading(const char16_t* key) const;
  unsigned GetLoadingDepth() const { return static_cast<unsigned>(m_loading.size()); }

  S3DCompositionManager* GetParentManager() const { return m_pParent; }
  void SetParentManager(S3DCompositionManager* parent) { m_pParent = parent; }
  ZorvikCL::SCLRandomizer& GetRandomizer() { return m_randomizer; }

  // The machine that compiles and runs the documents' scene scripts, made
  // with its class library on first use and kept under the policy.
  Palimor::PLVirtualMachine* GetScriptMachine();
  // The longest a document's script may run at once (its script assets, a
  // script instance's constructor), in milliseconds; 0 (the default): no
  // limit. A script past it is stopped and reported.
  void SetScriptTimeLimit(uint32_t milliseconds) { m_nScriptTimeLimitMs = milliseconds; }
  uint32_t GetScriptTimeLimit() const { return m_nScriptTimeLimitMs; }
  // The machine when it was made already, else null.
  Palimor::PLVirtualMachine* GetExistingScriptMachine() const { return m_pMachine; }

  // ---- the document policy
  // A folder the documents' scripts and asset paths may read (false when it
  // cannot be resolved).
  bool AddReadableFolder(const char16_t* folder);
  // The one folder the scripts may write (null: none).
  bool SetWritableFolder(const char16_t* folder);
  // Narrows the policy for good; nothing the host narrowed comes back.
  void NarrowPolicy(const SSystem::SScriptPolicy& policy);
  // A document's folder is readable while the document is loaded.
  void AddDocumentFolder(const S3DSceneComposer* document, const char16_t* folder);
  void DropDocumentFolders(const S3DSceneComposer* document);
  // The policy now in force.
  const SSystem::SScriptPolicy& GetPolicy() const { return m_policy; }
  // The host's readable folders, as given.
  const std::vector<SSystem::SString>& GetHostReadableFolders() const { return m_hostReadable; }
  // Moves on whenever the host's readable folders change.
  uint32_t GetPolicyStamp() const { return m_nPolicyStamp; }
  // "composer" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
  static SSystem::SString GetDefaultWritableFolder();

 private:
  struct CacheEntry {
    S3DSceneComposer* pDocument;
  };
  struct DocumentFolder {
    const S3DSceneComposer* pDocument;
    SSystem::SString strFolder;
  };
  static constexpr unsigned kRecentTags = 16;
  // The records by tag and, for each slot of a tag's hash, the index of
  // the record last found through it: a document names a few tags
  // thousands of times. An index is only a guess, checked against the tag.
  struct Registry {
    SSystem::SStrSortArray<const Registration*> records;
    mutable std::atomic<unsigned> recent[kRecentTags] = {};
  };

  static unsigned Register(Registry& registry, const Registration* record);
  static const Registration* FindRecord(const Registry& registry, const char16_t* tag);
  static VKLObject* CreateByTag(const Registry& registry, const char16_t* tag);
  // The cached document of key here or in a parent, its count raised.
  S3DSceneComposer* FindCached(const SSystem::SString& key);
  // Rebuilds the policy from the host's folders, the documents' folders and
  // the narrowings, and hands it to the script machine.
  void ApplyPolicy();

  S3DCompositionManager* m_pParent = nullptr;
  Palimor::PLVirtualMachine* m_pMachine = nullptr;  // one reference, made on first use
  SSystem::SStrSortArray<CacheEntry> m_cache;
  ZorvikCL::SCLRandomizer m_randomizer;
  Registry m_items;
  Registry m_controllers;
  Registry m_procedures;
  std::vector<std::u16string> m_loading;
  std::vector<SSystem::SString> m_hostReadable;
  SSystem::SString m_strWritable;
  std::vector<DocumentFolder> m_documentFolders;
  std::vector<SSystem::SScriptPolicy> m_narrowings;
  SSystem::SScriptPolicy m_policy;
  uint32_t m_nPolicyStamp = 0;
  uint32_t m_nScriptTimeLimitMs = 0;
};

}  // namespace ZorvikGL
