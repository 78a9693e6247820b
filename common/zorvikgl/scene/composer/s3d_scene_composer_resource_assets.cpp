// ZorvikGL::S3DSceneComposer::ResourceAssets.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"

#include <algorithm>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_image_rsrc_procedure.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_qgl_sub_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"

namespace ZorvikGL {

namespace {

// The asset kinds by index, as the listings number them.
constexpr const char16_t* kAssetKindNames[S3DSceneComposer::ResourceAssets::kKindCount] = {
    u"folder",       u"image",      u"audio",      u"movie",          u"model",              u"pose_lib",
    u"material_lib", u"shader_def", u"basic_form", u"script_palimor", u"script_quillasteen", u"binary",
};

// The model whose libraries an asset's model stands for.
S3DModelBuffer* LibraryModelOf(VKLObject* object) {
  // AttachResource and DetachResource both come through here, so they name, link and unlink the
  // libraries of the same root model. An object that is no model gives null.
  S3DModelBuffer* model = vkl_cast<S3DModelBuffer>(object);
  return model != nullptr ? model->GetRootModel() : nullptr;
}

template <class Library>
void UnlinkLibrary(Library& from, const Library* library) {
  // A negative index means the library is not linked, so unlinking one that was never attached, or
  // is already gone, does nothing.
  const int index = from.IndexOfLibrary(library);
  if (index >= 0) {
    from.DetachLibraryAt(static_cast<unsigned>(index));
  }
}

// Appends the names library reaches (see ListTextureIds), depth libraries
// down the chain. Own names are counted by count and read by nameAt.
template <class Library, class Count, class NameAt>
void ListLibraryNames(SSystem::SObjectArray<SSystem::SString>& ids, const Library& library, Count count,
                      NameAt nameAt, unsigned depth) {
  const SSystem::SString& prefix = library.GetLibraryName();
  for (unsigned i = 0; i < count(library); ++i) {
    SSystem::SString name;
    // A library named "m" with an entry "skin" yields "m#skin"; an unnamed library yields plain
    // "skin".
    if (!prefix.IsEmpty()) {
      name = prefix;
      name += u"#";
    }
    name += nameAt(library, i);
    ids.Add(new SSystem::SString(name));
  }
  // The test follows the library's own names, so one at the limit still lists its entries but
  // leads no further. This ends loops of parents and links. A library reached by two paths is
  // listed twice, which RemoveDuplicates can clear up afterwards.
  if (depth >= SSystem::kMaxLibraryChainDepth) {
    return;
  }
  if (const Library* parent = library.GetParentLibrary()) {
    ListLibraryNames(ids, *parent, count, nameAt, depth + 1);
  }
  for (unsigned i = 0; i < library.GetLibraryCount(); ++i) {
    if (const Library* link = library.GetLibraryAt(i)) {
      ListLibraryNames(ids, *link, count, nameAt, depth + 1);
    }
  }
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ResourceAssets, "ZorvikGL::S3DSceneComposer::ResourceAssets", VKLObject)

S3DSceneComposer::ResourceAssets::ResourceAssets(S3DSceneComposer* document)
    : m_pDocument(document), m_pModules(std::make_unique<QGLSubManager>(document)) {}

// Clearing must happen while entries and libraries are both alive: the models' pose libraries
// point back at m_libPose as their parent, and that pointer is reset only by detaching them.
S3DSceneComposer::ResourceAssets::~ResourceAssets() { Clear(); }

S3DSceneComposer::ResourceContainer* S3DSceneComposer::ResourceAssets::FindContainer(const char16_t* id) const {
  return FindContainerAt(id, 0);
}

S3DSceneComposer::ResourceContainer* S3DSceneComposer::ResourceAssets::FindContainerAt(const char16_t* id,
                                                                                       unsigned depth) const {
  // An own asset hides linked ones of the same id. The search goes depth first: everything the
  // first linked store reaches is tried before the second store is looked at.
  if (ResourceContainer* own = FindOwnContainer(id)) {
    return own;
  }
  // Stores that import each other would recurse forever without this limit. The own entries of a
  // store at the limit have been searched already.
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
  // Entries are sorted by id, not by container, so this is a linear search by address.
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    if (m_entries.GetValueAt(i) == container) {
      // The result points into the key held by m_entries, so it is good only while that entry
      // stays in its store.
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
  // The id alone picks the container, and the class is tested afterwards. If the own "hero" is an
  // image and a linked "hero" is a model, asking for the model gives null; the linked one is not
  // tried.
  return container != nullptr ? container->GetObjectOf(objectClass) : nullptr;
}

namespace {

template <class T>
T* ObjectAs(const S3DSceneComposer::ResourceAssets& store, const char16_t* id) {
  // As in FindObject, the first container with this id decides, and an object of another type
  // gives null rather than a further search.
  S3DSceneComposer::ResourceContainer* container = store.FindContainer(id);
  return container != nullptr ? vkl_cast<T>(container->GetObject()) : nullptr;
}

}  // namespace

S3DModelBuffer* S3DSceneComposer::ResourceAssets::GetModel(const char16_t* id) const {
  return ObjectAs<S3DModelBuffer>(*this, id);
}

ZGLImageObject* S3DSceneComposer::ResourceAssets::GetImage(const char16_t* id) const {
  return ObjectAs<ZGLImageObject>(*this, id);
}

ZGLAudioPlayer* S3DSceneComposer::ResourceAssets::GetAudio(const char16_t* id) const {
  return ObjectAs<ZGLAudioPlayer>(*this, id);
}

ZGLMediaPlayer* S3DSceneComposer::ResourceAssets::GetMovie(const char16_t* id) const {
  return ObjectAs<ZGLMediaPlayer>(*this, id);
}

S3DModelPoseLibrary* S3DSceneComposer::ResourceAssets::GetPoseLibrary(const char16_t* id) const {
  return ObjectAs<S3DModelPoseLibrary>(*this, id);
}

S3DMaterialLibrary* S3DSceneComposer::ResourceAssets::GetMaterialLibrary(const char16_t* id) const {
  return ObjectAs<S3DMaterialLibrary>(*this, id);
}

ZGLBasicFormParser* S3DSceneComposer::ResourceAssets::GetBasicForm(const char16_t* id) const {
  return ObjectAs<ZGLBasicFormParser>(*this, id);
}

SSystem::SByteBuffer* S3DSceneComposer::ResourceAssets::GetBinary(const char16_t* id) const {
  return ObjectAs<SSystem::SByteBuffer>(*this, id);
}

const char16_t* S3DSceneComposer::ResourceAssets::FindResourceIdOf(VKLObject* object) const {
  const VKLRuntimeClass* objectClass = object != nullptr ? object->GetRuntimeClass() : nullptr;
  // An object that does not cast to its own class would make the wanted address null in
  // FindResourceIdAt, and then any stored object that fails the same cast would count as a match.
  if (objectClass == nullptr || object->DynamicCast(objectClass) == nullptr) {
    return nullptr;
  }
  return FindResourceIdAt(object, objectClass, 0);
}

const char16_t* S3DSceneComposer::ResourceAssets::FindResourceIdAt(VKLObject* object,
                                                                   const VKLRuntimeClass* objectClass,
                                                                   unsigned depth) const {
  // Addresses are compared after casting both objects to the same class, since pointers to
  // different bases of one object may differ.
  void* wanted = object->DynamicCast(objectClass);
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    VKLObject* own = m_entries.GetValueAt(i)->GetObject();
    if (own != nullptr && own->DynamicCast(objectClass) == wanted) {
      return m_entries.GetKeyAt(i).GetString();
    }
  }
  if (depth >= SSystem::kMaxSceneImportDepth) {
    return nullptr;
  }
  for (const ResourceAssets* store : m_linked) {
    if (const char16_t* id = store->FindResourceIdAt(object, objectClass, depth + 1)) {
      return id;
    }
  }
  return nullptr;
}

void S3DSceneComposer::ResourceAssets::AttachResource(const char16_t* id, VKLObject* object) {
  if (object == nullptr) {
    return;
  }
  // The first matching type decides and the others are not tried. DetachResource tests the types
  // in the same order, so each object is undone by the branch that attached it.
  if (auto* image = vkl_cast<ZGLImageObject>(object)) {
    m_libTexture.AddBorrowedTexture(id, image);
  } else if (auto* poses = vkl_cast<S3DModelPoseLibrary>(object)) {
    m_libPose.AddLibrary(poses);
  } else if (auto* materials = vkl_cast<S3DMaterialLibrary>(object)) {
    m_libMaterial.AddLibrary(materials);
  } else if (S3DModelBuffer* model = LibraryModelOf(object)) {
    // The names are set before the libraries are linked in. For a model stored as "car", its
    // material "paint" is then reached from the store as "car#paint".
    model->m_libTexture.SetLibraryName(id);
    model->m_libMaterial.SetLibraryName(id);
    model->m_libPose.SetLibraryName(id);
    m_libTexture.AddLibrary(&model->m_libTexture);
    m_libMaterial.AddLibrary(&model->m_libMaterial);
    // Poses are tied the other way round from textures and materials: the model's library gets the
    // store's as its parent, and m_libPose gets no link to the model's.
    model->m_libPose.SetParentLibrary(&m_libPose);
  }
}

void S3DSceneComposer::ResourceAssets::DetachResource(const char16_t* id, VKLObject* object) {
  if (object == nullptr) {
    return;
  }
  if (auto* image = vkl_cast<ZGLImageObject>(object)) {
    // Own entries come first in the library's sequence.
    for (unsigned i = m_libTexture.GetOwnTextureCount(); i-- > 0;) {
      if (m_libTexture.GetOwnTextureIdAt(i) == (id != nullptr ? id : u"") &&
          m_libTexture.GetTextureAt(static_cast<int>(i)) == image) {
        m_libTexture.RemoveTextureAt(i);
      }
    }
  } else if (auto* poses = vkl_cast<S3DModelPoseLibrary>(object)) {
    UnlinkLibrary(m_libPose, poses);
  } else if (auto* materials = vkl_cast<S3DMaterialLibrary>(object)) {
    UnlinkLibrary(m_libMaterial, materials);
  } else if (S3DModelBuffer* model = LibraryModelOf(object)) {
    UnlinkLibrary(m_libTexture, &model->m_libTexture);
    UnlinkLibrary(m_libMaterial, &model->m_libMaterial);
    // The parent is cleared only while it is this store's library, so a parent set by someone else
    // since then is left alone.
    if (model->m_libPose.GetParentLibrary() == &m_libPose) {
      model->m_libPose.SetParentLibrary(nullptr);
    }
  }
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

int S3DSceneComposer::ResourceAssets::SetResourceObject(ResourceContainer* container, VKLObject* object) {
  // Ownership is checked first because GetResourceIdAt alone would also answer for containers of
  // linked stores. For an own container it finds the own entry before it looks at any link.
  const char16_t* id = OwnsContainer(container) ? GetResourceIdAt(container, 0) : nullptr;
  if (id == nullptr) {
    // The caller hands over object in every case, so it must not use or delete it after a failure.
    delete object;
    return 1;
  }
  // Setting the object already held changes nothing; going on would delete the very object that is
  // to be kept.
  if (object != container->GetObject()) {
    // Detaching comes before SetObject, which deletes the old object: DetachResource still has to
    // cast it and reach its libraries.
    DetachResource(id, container->GetObject());
    container->SetObject(object);
    AttachResource(id, object);
  }
  return 0;
}

void S3DSceneComposer::ResourceAssets::SetContainer(const char16_t* id, ResourceContainer* container) {
  const char16_t* key = id != nullptr ? id : u"";
  // The old object leaves the libraries before SetAt deletes its container, or they would keep
  // pointers to a deleted object.
  if (ResourceContainer* old = FindOwnContainer(key)) {
    DetachResource(key, old->GetObject());
  }
  m_entries.SetAt(key, container);
  if (container != nullptr) {
    AttachResource(key, container->GetObject());
  }
}

void S3DSceneComposer::ResourceAssets::ListResourceIds(SSystem::SObjectArray<SSystem::SString>& ids,
                                                       const VKLRuntimeClass* objectClass) const {
  ListResourceIdsAt(ids, objectClass, 0);
}

void S3DSceneComposer::ResourceAssets::ListResourceIdsAt(SSystem::SObjectArray<SSystem::SString>& ids,
                                                         const VKLRuntimeClass* objectClass, unsigned depth) const {
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    // Ids hidden by a nearer store are not filtered out: an id present both here and in a linked
    // store is appended twice.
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

void S3DSceneComposer::ResourceAssets::ListResourceNames(SSystem::SObjectArray<SSystem::SString>& ids,
                                                         unsigned kindIndex) const {
  // An index of 12 or more has no name, so nothing is appended. The name is fetched once and then
  // compared as text with each container's kind.
  if (const char16_t* kind = GetKindName(kindIndex)) {
    ListResourceNamesAt(ids, kind, 0);
  }
}

const char16_t* S3DSceneComposer::ResourceAssets::GetKindName(unsigned index) {
  return index < kKindCount ? kAssetKindNames[index] : nullptr;
}

void S3DSceneComposer::ResourceAssets::ListResourceNamesAt(SSystem::SObjectArray<SSystem::SString>& ids,
                                                           const char16_t* kind, unsigned depth) const {
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    if (m_entries.GetValueAt(i)->m_strKind == kind) {
      ids.Add(new SSystem::SString(m_entries.GetKeyAt(i)));
    }
  }
  if (depth >= SSystem::kMaxSceneImportDepth) {
    return;
  }
  for (const ResourceAssets* store : m_linked) {
    store->ListResourceNamesAt(ids, kind, depth + 1);
  }
}

void S3DSceneComposer::ResourceAssets::ListTextureIds(SSystem::SObjectArray<SSystem::SString>& ids,
                                                      const S3DTextureLibrary& library) {
  // Only own textures are counted, because the library's sequence goes on into linked ones, and
  // ListLibraryNames visits those itself under their own prefixes.
  ListLibraryNames(
      ids, library, [](const S3DTextureLibrary& l) { return l.GetOwnTextureCount(); },
      [](const S3DTextureLibrary& l, unsigned i) { return l.GetOwnTextureIdAt(i).GetString(); }, 0);
}

void S3DSceneComposer::ResourceAssets::ListMaterialIds(SSystem::SObjectArray<SSystem::SString>& ids,
                                                       const S3DMaterialLibrary& library) {
  ListLibraryNames(
      ids, library, [](const S3DMaterialLibrary& l) { return l.GetMaterialCount(); },
      [](const S3DMaterialLibrary& l, unsigned i) { return l.GetMaterialIDAt(i).GetString(); }, 0);
}

void S3DSceneComposer::ResourceAssets::ListPoseIds(SSystem::SObjectArray<SSystem::SString>& ids,
                                                   const S3DModelPoseLibrary& library) {
  ListLibraryNames(
      ids, library, [](const S3DModelPoseLibrary& l) { return l.GetPoseCount(); },
      [](const S3DModelPoseLibrary& l, unsigned i) { return l.GetPoseIdAt(i); }, 0);
}

void S3DSceneComposer::ResourceAssets::RemoveDuplicates(SSystem::SObjectArray<SSystem::SString>& ids) {
  const unsigned count = ids.GetLength();
  if (count == 0) {
    return;
  }
  // Sorting moves the pointers within the array; the strings themselves are not copied. The early
  // return above matters, as an empty array has no element 0 to take the address of.
  SSystem::SString** first = &ids[0];
  // Empty slots go last; texts in ordinal order.
  std::sort(first, first + count, [](const SSystem::SString* a, const SSystem::SString* b) {
    // A text sorts before an empty slot, and two empty slots count as equal, which gives std::sort
    // the strict ordering it requires.
    if (a == nullptr || b == nullptr) {
      return a != nullptr;
    }
    return SSystem::SString::Compare(a->GetString(), b->GetString()) < 0;
  });
  // With b, a, null, b the sort gives a, b, b, null. The loop keeps a and b, deletes the second b
  // and ends with kept at 2.
  unsigned kept = 0;
  for (unsigned i = 0; i < count; ++i) {
    SSystem::SString* text = first[i];
    // The slot is emptied before its text is kept or deleted, so no string is held by two slots
    // and the tail that SetLength cuts off holds only nulls. As kept never exceeds i, no unread
    // slot is overwritten.
    first[i] = nullptr;
    if (text != nullptr && (kept == 0 || !(*first[kept - 1] == *text))) {
      first[kept++] = text;
    } else {
      delete text;
    }
  }
  ids.SetLength(kept);
}

int S3DSceneComposer::ResourceAssets::CollectImageBuffers(const char16_t* id,
                                                          SSystem::SArray<ZGLImageBuffer*>& images) {
  ResourceContainer* container = FindContainer(id);
  if (container == nullptr) {
    return 0;
  }
  if (container->m_bPending) {
    return ResourceProcedure::resultNotReady;
  }
  if (auto* procedure = vkl_cast<ImageRsrcProcedure>(container->GetProcedure())) {
    // Buffers of the procedure's sources are added ahead of the asset's own frames. Only the
    // not-ready result stops the collection; any other lets the frames follow.
    if (procedure->ListSourceImages(this, images) == ResourceProcedure::resultNotReady) {
      return ResourceProcedure::resultNotReady;
    }
  }
  ZGLImageObject* image = vkl_cast<ZGLImageObject>(container->GetObject());
  if (image == nullptr) {
    return 0;
  }
  int half = 0;
  // Reading a frame's buffer requires selecting it, so the current frame and half are saved here
  // and put back after the loop. A negative frame means there is no selection to restore.
  const int selected = image->GetSelectedFrame(&half);
  const unsigned frames = image->GetFrameCount();
  for (unsigned frame = 0; frame < frames; ++frame) {
    // A frame that cannot be selected, or has no buffer, is skipped, so fewer buffers than frames
    // may be added. The added pointers still belong to the image.
    if (image->SelectFrame(frame, half) == 0) {
      if (ZGLImageBuffer* buffer = image->GetImageBuffer()) {
        images.Add(buffer);
      }
    }
  }
  if (selected >= 0) {
    image->SelectFrame(static_cast<unsigned>(selected), half);
  }
  return 0;
}

void S3DSceneComposer::ResourceAssets::RepointNestedBuffers(ZGLImageBuffer* target,
                                                            const SSystem::SArray<ZGLImageBuffer*>& buffers) {
  if (target == nullptr) {
    return;
  }
  for (unsigned i = 0; i < buffers.GetLength(); ++i) {
    ZGLImageBuffer* buffer = buffers[i];
    // The target must be skipped: its walk would end at once with level equal to target, and it
    // would become a view on itself.
    if (buffer == nullptr || buffer == target) {
      continue;
    }
    int32_t x = 0;
    int32_t y = 0;
    const ZGLImageBuffer* level = buffer;
    // The walk ends at the target, at a buffer without parent or at the depth limit, and only the
    // first case passes the test below. A buffer at (5, 6) in a parent that lies at (10, 20) in
    // target ends with x 15 and y 26.
    for (unsigned depth = 0; level->pParent != nullptr && level != target && depth < SSystem::kMaxLibraryChainDepth;
         ++depth) {
      x += level->rcView.x;
      y += level->rcView.y;
      level = level->pParent;
    }
    if (level == target) {
      // The view keeps the buffer's own width and height; only its origin is restated relative to
      // target, so buffers in between are no longer needed to reach the pixels.
      const ZGLImageRect rect = {x, y, buffer->width, buffer->height};
      zglReferImageBuffer(buffer, target, &rect);
    }
  }
}

void S3DSceneComposer::ResourceAssets::LinkStore(ResourceAssets* store) {
  // A store linked to itself would be searched again at every level down to the depth limit.
  if (store == nullptr || store == this) {
    return;
  }
  // This is a plain pointer, so store must stay alive until Clear forgets it. Modules and all
  // three libraries are linked in the same call, which gives them the same fallback order as the
  // asset look-ups.
  m_linked.push_back(store);
  m_pModules->LinkManager(store->m_pModules.get());
  m_libPose.AddLibrary(&store->m_libPose);
  m_libTexture.AddLibrary(&store->m_libTexture);
  m_libMaterial.AddLibrary(&store->m_libMaterial);
}

void S3DSceneComposer::ResourceAssets::Clear() {
  // The libraries first: they borrow what the entries own.
  ClearLibraries();
  m_entries.RemoveAll();
  m_linked.clear();
  // This drops the links but not the record of loans, so modules borrowed from a linked store's
  // manager can still be released to it.
  m_pModules->UnlinkAll();
}

void S3DSceneComposer::ResourceAssets::ClearLibraries() {
  // Detaching entry by entry, while the objects still exist, also resets the parent pointer in
  // each model's pose library, which emptying the store's own libraries would not do.
  for (unsigned i = 0; i < m_entries.GetLength(); ++i) {
    DetachResource(m_entries.GetKeyAt(i).GetString(), m_entries.GetValueAt(i)->GetObject());
  }
  m_libPose.RemoveAllPoses();
  m_libPose.RemoveAllLibraries();
  // What detaching the entries left behind goes here, including the links made by LinkStore. Each
  // removal moves the rest down, so index 0 is taken until the count is zero.
  while (m_libTexture.GetOwnTextureCount() != 0) {
    m_libTexture.RemoveTextureAt(0);
  }
  while (m_libTexture.GetLibraryCount() != 0) {
    m_libTexture.DetachLibraryAt(0);
  }
  while (m_libMaterial.GetMaterialCount() != 0) {
    m_libMaterial.RemoveMaterialAt(0);
  }
  while (m_libMaterial.GetLibraryCount() != 0) {
    m_libMaterial.DetachLibraryAt(0);
  }
}

}  // namespace ZorvikGL
