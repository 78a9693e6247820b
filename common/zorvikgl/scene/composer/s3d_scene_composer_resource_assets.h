// ZorvikGL::S3DSceneComposer::ResourceAssets: the asset store of one scene
// document: its assets by id, each in a ResourceContainer, and the stores of
// the documents it imports, to which every look-up falls back in link order.
// Linked stores are not owned: the importing document holds the imported
// documents through its import entries, which outlive the links.
//
// The store also keeps the document's texture, material and pose libraries,
// through which items find images, materials and poses by name: an image
// asset is a texture under its id, a pose or material library asset is
// linked in, and a model asset's libraries are named by its id, so that a
// name inside model m resolves as "m#name". The libraries of linked stores
// are linked into these. The libraries only borrow what the assets own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace SSystem {
class SByteBuffer;
}

namespace ZorvikGL {

class ZGLAudioPlayer;
class ZGLBasicFormParser;
class ZGLImageObject;
class ZGLMediaPlayer;
struct ZGLImageBuffer;

class ZORVIK_API S3DSceneComposer::ResourceAssets : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ResourceAssets, VKLObject)

 public:
  // The asset kinds (the tags of asset elements) in the order their names
  // are compared: "folder" 0, "image", "audio", "movie", "model",
  // "pose_lib", "material_lib", "shader_def", "basic_form",
  // "script_palimor", "script_quillasteen", "binary" 11.
  static constexpr unsigned kKindCount = 12;
  // The kind of index, null past the table.
  static const char16_t* GetKindName(unsigned index);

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
  virtual ZGLImageObject* GetImage(const char16_t* id) const;
  virtual ZGLAudioPlayer* GetAudio(const char16_t* id) const;
  virtual ZGLMediaPlayer* GetMovie(const char16_t* id) const;
  virtual S3DModelPoseLibrary* GetPoseLibrary(const char16_t* id) const;
  virtual S3DMaterialLibrary* GetMaterialLibrary(const char16_t* id) const;
  virtual ZGLBasicFormParser* GetBasicForm(const char16_t* id) const;
  virtual SSystem::SByteBuffer* GetBinary(const char16_t* id) const;
  // The id of the first asset (own, then linked) whose object is object,
  // both taken as object's own class; null when none is.
  virtual const char16_t* FindResourceIdOf(VKLObject* object) const;

  // ---- the libraries (own texture, material and pose names first, then
  // those of the libraries linked in)
  S3DTextureLibrary& TextureLibrary() { return m_libTexture; }
  S3DMaterialLibrary& MaterialLibrary() { return m_libMaterial; }
  S3DModelPoseLibrary& PoseLibrary() { return m_libPose; }
  // What asset id's object gives the libraries, and its undoing: an image
  // is a texture under id, a pose or material library is linked in, and a
  // model's libraries take the name id and are linked in (its poses fall
  // back on the store's). Nothing for null.
  virtual void AttachResource(const char16_t* id, VKLObject* object);
  virtual void DetachResource(const char16_t* id, VKLObject* object);

  // ---- own entries
  ResourceContainer* FindOwnContainer(const char16_t* id) const;
  bool OwnsContainer(const ResourceContainer* container) const;
  // Takes container under id; an earlier container of that id is deleted.
  void SetContainer(const char16_t* id, ResourceContainer* container);
  // Gives container (an own entry) object, the old one detached from the
  // libraries and deleted, the new one attached; 1 when it is not an own
  // entry (object is then deleted).
  int SetResourceObject(ResourceContainer* container, VKLObject* object);
  unsigned GetCount() const { return m_entries.GetLength(); }
  const SSystem::SString& GetIdAt(unsigned index) const { return m_entries.GetKeyAt(index); }
  ResourceContainer* GetContainerAt(unsigned index) const { return m_entries.GetValueAt(index); }

  // Appends copies of the ids of the assets (own, then linked) whose object
  // is of objectClass (null: every asset).
  void ListResourceIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass) const;
  // Appends copies of the ids of the assets (own, then linked) of the kind
  // at kindIndex of the kind table ("folder" 0 … "binary" 11); nothing for
  // an index past it.
  void ListResourceNames(SSystem::SObjectArray<SSystem::SString>& ids, unsigned kindIndex) const;
  // Every name a library reaches: "library name#entry" when the library has
  // a name, else the entry, then those of its parent and of every library
  // linked to it.
  static void ListTextureIds(SSystem::SObjectArray<SSystem::SString>& ids, const S3DTextureLibrary& library);
  static void ListMaterialIds(SSystem::SObjectArray<SSystem::SString>& ids, const S3DMaterialLibrary& library);
  static void ListPoseIds(SSystem::SObjectArray<SSystem::SString>& ids, const S3DModelPoseLibrary& library);
  // The same for any of the three libraries (a library and the folders
  // linked to it, as "folder#entry").
  static void ListFolderEntryIds(SSystem::SObjectArray<SSystem::SString>& ids, const S3DTextureLibrary& library) {
    ListTextureIds(ids, library);
  }
  static void ListFolderEntryIds(SSystem::SObjectArray<SSystem::SString>& ids, const S3DMaterialLibrary& library) {
    ListMaterialIds(ids, library);
  }
  static void ListFolderEntryIds(SSystem::SObjectArray<SSystem::SString>& ids, const S3DModelPoseLibrary& library) {
    ListPoseIds(ids, library);
  }
  // Sorts the texts (ordinal) and deletes repeated ones.
  static void RemoveDuplicates(SSystem::SObjectArray<SSystem::SString>& ids);

  // For image procedures: appends the buffer of every frame of asset id's
  // image (the image's selection restored after). 0, also for an unknown id
  // or an asset without image; 5 while the asset is pending or its image
  // procedure's own sources are.
  int CollectImageBuffers(const char16_t* id, SSystem::SArray<ZGLImageBuffer*>& images);
  // Every buffer of buffers other than target whose chain of parents
  // reaches target becomes a view on target at the sum of the offsets
  // along the chain.
  static void RepointNestedBuffers(ZGLImageBuffer* target, const SSystem::SArray<ZGLImageBuffer*>& buffers);

  // Look-ups fall back to store (not owned) after the stores linked before;
  // its libraries are linked into this store's.
  void LinkStore(ResourceAssets* store);
  unsigned GetLinkedStoreCount() const { return static_cast<unsigned>(m_linked.size()); }
  // Deletes every own entry, forgets the linked stores and empties the
  // libraries.
  void Clear();

 private:
  // The look-ups walk linked stores at most this deep, so that no chain of
  // links, however made, loops.
  ResourceContainer* FindContainerAt(const char16_t* id, unsigned depth) const;
  const char16_t* GetResourceIdAt(const ResourceContainer* container, unsigned depth) const;
  void ListResourceIdsAt(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass,
                         unsigned depth) const;

  const char16_t* FindResourceIdAt(VKLObject* object, const VKLRuntimeClass* objectClass, unsigned depth) const;
  void ListResourceNamesAt(SSystem::SObjectArray<SSystem::SString>& ids, const char16_t* kind, unsigned depth) const;
  void ClearLibraries();

  S3DSceneComposer* m_pDocument;
  SSystem::SStrSortObjectArray<ResourceContainer> m_entries;
  std::vector<ResourceAssets*> m_linked;
  std::unique_ptr<QGLSubManager> m_pModules;
  S3DModelPoseLibrary m_libPose;
  S3DTextureLibrary m_libTexture;
  S3DMaterialLibrary m_libMaterial;
};

}  // namespace ZorvikGL
