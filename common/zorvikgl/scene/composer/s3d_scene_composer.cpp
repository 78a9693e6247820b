// ZorvikGL::S3DSceneComposer: the document object, its styles and the
// creation of composition instances.
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer, "ZorvikGL::S3DSceneComposer", SSystem::SObject)

S3DSceneComposer::S3DSceneComposer() = default;

S3DSceneComposer::~S3DSceneComposer() = default;

SSystem::SXMLDocument* S3DSceneComposer::FindStyle(const char16_t* id) const {
  return id != nullptr ? m_styles.GetAs(id) : nullptr;
}

void S3DSceneComposer::SetStyle(const char16_t* id, SSystem::SXMLDocument* element) {
  m_styles.SetAt(id != nullptr ? id : u"", element);
}

S3DSceneComposer::Composition* S3DSceneComposer::CreateComposition(CompositionInfo* info, Composition* parent,
                                                                   bool instance) {
  if (info == nullptr) {
    return nullptr;
  }
  for (Composition* outer = parent; outer != nullptr; outer = outer->GetParentComposition()) {
    if (outer->GetInfo() == info) {
      return nullptr;
    }
  }
  auto* composition = new Composition(this, info, parent, instance);
  composition->ReadXML(this, composition, nullptr, info->m_xmlRootSpace);
  composition->ResolveReferences(composition, 2);
  composition->ResetTimeline();
  return composition;
}

S3DSceneComposer::ItemSerializer* S3DSceneComposer::CreateItem(const char16_t*) { return nullptr; }

S3DSceneComposer::Controller* S3DSceneComposer::CreateController(const char16_t*) { return nullptr; }

void S3DSceneComposer::ReportError(const char16_t*, const char16_t*, int, const char16_t*) {}

S3DModelBuffer* S3DSceneComposer::GetAssetModel(const char16_t*) { return nullptr; }

void S3DSceneComposer::ListAssetIds(SSystem::SObjectArray<SSystem::SString>&, const VKLRuntimeClass*) {}

S3DModelPoseLibrary* S3DSceneComposer::GetPoseLibrary() { return nullptr; }

}  // namespace ZorvikGL
