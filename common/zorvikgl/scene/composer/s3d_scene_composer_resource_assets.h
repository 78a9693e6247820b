// ZorvikGL::S3DSceneComposer::ResourceAssets: the asset store of one scene
// document: its assets by id, each in a ResourceContainer, and the stores of
// the documents it imports, to which every look-up falls back in link order.
// Linked stores are not owned: the importing document holds the imported
// documents through its import entries, which outlive the links.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace SSystem {
class SByteBuffer;
}

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ResourceAssets : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ResourceAssets, VKLObject)

 public:
  explicit ResourceAssets(S3DSceneComposer* document);
  ~ResourceAssets() override;
  ResourceAssets(const ResourceAssets&) = delete;
  ResourceAssets& operator=(const ResourceAssets&) = delete;

  S3DSceneComposer* GetDocument() const { return m_pDocument; }
  // The message-script modules of the document; a linked store's manager
  // is linked into it.
  QGLSubManager& GetModuleManager() { return *m_pModules; }

  // ---- look-ups: own entries first, then the linked stores in order
  virtual ResourceContainer* FindContainer(const char16_t* id) const;
  // The id under which container is stored, or null.
  virtual const char16_t* GetResourceId(const ResourceContainer* container) const;
  // The object of the asset id when it is of objectClass, else null.
  VKLObject* FindObject(const char16_t* id, const VKLRuntimeClass* objectClass) const;
  virtual S3DModelBuffer* GetModel(const char16_t* id) const;
  virtual SSystem::SByteBuffer* GetBinary(const char16_t* id) const;

  // ---- own entries
  ResourceContainer* FindOwnContainer(const char16_t* id) const;
  bool OwnsContainer(const ResourceContainer* container) const;
  // Takes container under id; an earlier container of that id is deleted.
  void SetContainer(const char16_t* id, ResourceContainer* container);
  // Gives container (an own entry) object; 1 when it is not an own entry
  // (object is then deleted).
  int SetResourceObject(ResourceContainer* container, VKLObject* object);
  unsigned GetCount() const { return m_entries.GetLength(); }
  const SSystem::SString& GetIdAt(unsigned index) const { return m_entries.GetKeyAt(index); }
  ResourceContainer* GetContainerAt(unsigned index) const { return m_entries.GetValueAt(index); }

  // Appends copies of the ids of the assets (own, then linked) whose object
  // is of objectClass (null: every asset).
  void ListResourceIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass) const;

  // Look-ups fall back to store (not owned) after the stores linked before.
  void LinkStore(ResourceAssets* store);
  unsigned GetLinkedStoreCount() const { return static_cast<unsigned>(m_linked.size()); }
  // Deletes every own entry and forgets the linked stores.
  void Clear();

 private:
  // The look-ups walk linked stores at most this deep, so that no chain of
  // links, however made, loops.
  ResourceContainer* FindContainerAt(const char16_t* id, unsigned depth) const;
  const char16_t* GetResourceIdAt(const ResourceContainer* container, unsigned depth) const;
  void ListResourceIdsAt(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass,
                         unsigned depth) const;

  S3DSceneComposer* m_pDocument;
  SSystem::SStrSortObjectArray<ResourceContainer> m_entries;
  std::vector<ResourceAssets*> m_linked;
  std::unique_ptr<QGLSubManager> m_pModules;
};

}  // namespace ZorvikGL
