// ZorvikGL::S3DSceneComposer::ResourceContainer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_image_rsrc_procedure.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ResourceContainer, "ZorvikGL::S3DSceneComposer::ResourceContainer",
                            VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ResourceProcedure, "ZorvikGL::S3DSceneComposer::ResourceProcedure",
                            VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ImageRsrcProcedure, "ZorvikGL::S3DSceneComposer::ImageRsrcProcedure",
                            S3DSceneComposer::ResourceProcedure)

S3DSceneComposer::ResourceContainer::ResourceContainer(const char16_t* kind, const char16_t* source,
                                                       const char16_t* path, const SSystem::SXMLDocument* options)
    : m_strKind(kind), m_strSource(source), m_strPath(path) {
  if (options != nullptr) {
    m_xmlOptions.CopyFrom(*options);
  }
}

S3DSceneComposer::ResourceContainer::~ResourceContainer() {
  delete m_pProcedure;
  delete m_pObject;
}

void S3DSceneComposer::ResourceContainer::SetObject(VKLObject* object) {
  if (object != m_pObject) {
    delete m_pObject;
    m_pObject = object;
  }
}

VKLObject* S3DSceneComposer::ResourceContainer::GetObjectOf(const VKLRuntimeClass* objectClass) const {
  if (m_pObject == nullptr || objectClass == nullptr) {
    return nullptr;
  }
  return m_pObject->IsKindOf(objectClass) ? m_pObject : nullptr;
}

void S3DSceneComposer::ResourceContainer::SetProcedure(ResourceProcedure* procedure) {
  if (procedure != m_pProcedure) {
    delete m_pProcedure;
    m_pProcedure = procedure;
  }
}

}  // namespace ZorvikGL
