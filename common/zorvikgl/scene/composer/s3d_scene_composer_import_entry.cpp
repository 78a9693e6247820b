// ZorvikGL::S3DSceneComposer::ImportEntry.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"

namespace ZorvikGL {

// Ties one use of a cached document to an object's lifetime: the constructor just stores what it
// is given, and the destructor releases the composer through the manager.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ImportEntry, "ZorvikGL::S3DSceneComposer::ImportEntry", VKLObject)

S3DSceneComposer::ImportEntry::ImportEntry(const char16_t* path, S3DCompositionManager* manager,
                                           S3DSceneComposer* composer)
    : m_strPath(path), m_pManager(manager), m_pComposer(composer) {}

S3DSceneComposer::ImportEntry::~ImportEntry() {
  // The manager must therefore outlive the entry.
  if (m_pComposer != nullptr && m_pManager != nullptr) {
    m_pManager->ReleaseComposer(m_pComposer);
  }
}

}  // namespace ZorvikGL
