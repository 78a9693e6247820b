// ZorvikGL::S3DSceneComposer::ImportEntry: one imported document of a scene
// document: the import's full path (its "src" joined to the importing
// document's assets folder and normalised), the manager whose document
// cache holds it, and the imported document (null when it did not load; the
// entry stays so that the import is written back). The entry holds one use
// of the document, which its end gives back to the manager.
#pragma once

#include "common/system/s_string.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ImportEntry : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ImportEntry, VKLObject)

 public:
  ImportEntry(const char16_t* path, S3DCompositionManager* manager, S3DSceneComposer* composer);
  ~ImportEntry() override;
  ImportEntry(const ImportEntry&) = delete;
  ImportEntry& operator=(const ImportEntry&) = delete;

  SSystem::SString m_strPath;
  S3DCompositionManager* m_pManager;
  S3DSceneComposer* m_pComposer;
};

}  // namespace ZorvikGL
