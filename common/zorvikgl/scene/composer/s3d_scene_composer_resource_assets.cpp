// ZorvikGL::S3DSceneComposer::ResourceAssets.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"

#include "common/system/s_byte_buffer.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_qgl_sub_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ResourceAssets, "ZorvikGL::S3DSceneComposer::ResourceAssets", VKLObject)

S3DSceneComposer::ResourceAssets::ResourceAssets(S3DSceneComposer* document)
    : m_pDocument(document), m_pModules(std::make_unique<QGLSubManager>(document)) {}

S3DSceneComposer::ResourceAssets::~ResourceAssets() { Clear(); }

S3DSceneComposer::ResourceContainer* S3DSceneComposer::ResourceAssets::FindContainer(const char16_t* id) const {
  return FindContainerAt(id, 0);
}

S3DSceneComposer::ResourceContainer* S3DSceneComposer::ResourceAssets::FindContainerAt(const char16_t* id,
                                                                                       unsigned depth) const {
  if (ResourceContainer* own = FindOwnContainer(id)) {
    return own;
  }
  if (depth >= SSystem::kMaxSceneImportDepth) {
    return nullptr;
  }
  for (const ResourceAssets* store : m_linked) {
    if (ResourceContainer* found = store->FindContainerAt(id, depth + 1)) {
      return found;
    }
  }
  return nullptr;
}

const char16_t* S3DSceneComposer::ResourceAssets::GetResourceId(const ResourceContainer* container) const {
  return GetResourceIdAt(container, 0);
}

const char16_t* S3DSceneComposer::ResourceAssets::GetResourceIdAt(const ResourceContainer* container,
                                                                  unsigned depth) const {
  if (container == nullptr) {
    return nullptr;
  }
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    if (m_entries.GetValueAt(i) == container) {
      return m_entries.GetKeyAt(i).GetString();
    }
  }
  if (depth >= SSystem::kMaxSceneImportDepth) {
    return nullptr;
  }
  for (const ResourceAssets* store : m_linked) {
    if (const char16_t* id = store->GetResourceIdAt(container, depth + 1)) {
      return id;
    }
  }
  return nullptr;
}

VKLObject* S3DSceneComposer::ResourceAssets::FindObject(const char16_t* id, const VKLRuntimeClass* objectClass) const {
  ResourceContainer* container = FindContainer(id);
  return container != nullptr ? container->GetObjectOf(objectClass) : nullptr;
}

S3DModelBuffer* S3DSceneComposer::ResourceAssets::GetModel(const char16_t* id) const {
  return vkl_cast<S3DModelBuffer>(FindObject(id, &S3DModelBuffer::m_RuntimeClass));
}

SSystem::SByteBuffer* S3DSceneComposer::ResourceAssets::GetBinary(const char16_t* id) const {
  return vkl_cast<SSystem::SByteBuffer>(FindObject(id, &SSystem::SByteBuffer::m_RuntimeClass));
}

bool S3DSceneComposer::ResourceAssets::OwnsContainer(const ResourceContainer* container) const {
  for (unsigned i = 0; container != nullptr && i < m_entries.GetLength(); ++i) {
    if (m_entries.GetValueAt(i) == container) {
      return true;
    }
  }
  return false;
}

S3DSceneComposer::ResourceContainer* S3DSceneComposer::ResourceAssets::FindOwnContainer(const char16_t* id) const {
  return m_entries.GetAs(id != nullptr ? id : u"");
}

void S3DSceneComposer::ResourceAssets::SetContainer(const char16_t* id, ResourceContainer* container) {
  m_entries.SetAt(id != nullptr ? id : u"", container);
}

int S3DSceneComposer::ResourceAssets::SetResourceObject(ResourceContainer* container, VKLObject* object) {
  if (!OwnsContainer(container)) {
    delete object;
    return 1;
  }
  container->SetObject(object);
  return 0;
}

void S3DSceneComposer::ResourceAssets::ListResourceIds(SSystem::SObjectArray<SSystem::SString>& ids,
                                                       const VKLRuntimeClass* objectClass) const {
  ListResourceIdsAt(ids, objectClass, 0);
}

void S3DSceneComposer::ResourceAssets::ListResourceIdsAt(SSystem::SObjectArray<SSystem::SString>& ids,
                                                         const VKLRuntimeClass* objectClass, unsigned depth) const {
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    if (objectClass == nullptr || m_entries.GetValueAt(i)->GetObjectOf(objectClass) != nullptr) {
      ids.Add(new SSystem::SString(m_entries.GetKeyAt(i)));
    }
  }
  if (depth >= SSystem::kMaxSceneImportDepth) {
    return;
  }
  for (const ResourceAssets* store : m_linked) {
    store->ListResourceIdsAt(ids, objectClass, depth + 1);
  }
}

void S3DSceneComposer::ResourceAssets::LinkStore(ResourceAssets* store) {
  if (store != nullptr && store != this) {
    m_linked.push_back(store);
    m_pModules->LinkManager(store->m_pModules.get());
  }
}

void S3DSceneComposer::ResourceAssets::Clear() {
  m_entries.RemoveAll();
  m_linked.clear();
  m_pModules->UnlinkAll();
}

}  // namespace ZorvikGL
