// ZorvikGL::S3DSceneComposer::ResourceContainer: one asset of a document's
// store: the loaded or generated object (or none) and what writes the asset
// back: its kind (the element's tag), its full source path (empty for
// generated assets), its "path" text and a copy of its "options" element,
// and the procedure that generates it, if any.
#pragma once

#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ResourceContainer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ResourceContainer, VKLObject)

 public:
  ResourceContainer(const char16_t* kind, const char16_t* source, const char16_t* path,
                    const SSystem::SXMLDocument* options);
  ~ResourceContainer() override;
  ResourceContainer(const ResourceContainer&) = delete;
  ResourceContainer& operator=(const ResourceContainer&) = delete;

  // The object, owned; null when the asset has none.
  VKLObject* GetObject() const { return m_pObject; }
  // Takes object; the previous one is deleted.
  void SetObject(VKLObject* object);
  // The object when it is of objectClass (or derives from it), else null.
  VKLObject* GetObjectOf(const VKLRuntimeClass* objectClass) const;

  ResourceProcedure* GetProcedure() const { return m_pProcedure; }
  // Takes procedure; the previous one is deleted.
  void SetProcedure(ResourceProcedure* procedure);

  SSystem::SString m_strKind;
  SSystem::SString m_strSource;
  SSystem::SString m_strPath;
  SSystem::SXMLDocument m_xmlOptions;
  bool m_bPending = false;

 private:
  VKLObject* m_pObject = nullptr;
  ResourceProcedure* m_pProcedure = nullptr;
};

}  // namespace ZorvikGL
