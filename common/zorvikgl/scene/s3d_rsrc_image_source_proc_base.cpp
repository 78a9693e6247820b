// ZorvikGL::S3DRsrcImageSourceProcBase: the source row and its look-up.
#include "common/zorvikgl/scene/s3d_rsrc_image_source_proc_base.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"

namespace ZorvikGL {

// Keeps the name of one source asset and resolves it against the store whenever it is needed.
// Derived procedures call FindSource when they execute, while ListSourceImages collects the frame
// records behind the same name. No image pointer is kept between calls, so a changed name takes
// effect at the next look-up.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRsrcImageSourceProcBase, "ZorvikGL::S3DRsrcImageSourceProcBase", S3DRsrcImageProcBase)

S3DRsrcImageSourceProcBase::S3DRsrcImageSourceProcBase(const char16_t* tag) : S3DRsrcImageProcBase(tag) {
  AddParameterDescriptor(u"ref_image", S3DSceneComposer::typeCommand,
                         S3DSceneComposer::attrConstant | S3DSceneComposer::attrStringEnumeration, u"元画像");
}

S3DRsrcImageSourceProcBase::~S3DRsrcImageSourceProcBase() = default;

const char16_t* S3DRsrcImageSourceProcBase::GetCommandParameter(uint32_t index) {
  return index == rowSource ? m_strSource.GetString() : nullptr;
}

void S3DRsrcImageSourceProcBase::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowSource) {
    m_strSource = text != nullptr ? text : u"";
  }
}

bool S3DRsrcImageSourceProcBase::GetParameterEnumeration(uint32_t index,
                                                         SSystem::SObjectArray<SSystem::SString>& names) {
  // For other rows the test stops before the listing, leaving names untouched.
  return index == rowSource && ListImageAssets(names);
}

int S3DRsrcImageSourceProcBase::ListSourceImages(S3DSceneComposer::ResourceAssets* store,
                                                 SSystem::SArray<ZGLImageBuffer*>& images) {
  // Held across CollectImageBuffers, which may come back here through another procedure; a cycle
  // of references thus ends with 0 at the depth limit.
  const ListingScope scope;
  if (store == nullptr || scope.IsTooDeep()) {
    return 0;
  }
  return store->CollectImageBuffers(m_strSource.GetString(), images);
}

int S3DRsrcImageSourceProcBase::FindSource(S3DSceneComposer::ResourceAssets* store, ZGLImageObject** image) {
  *image = nullptr;
  if (store == nullptr) {
    return resultFailed;
  }
  S3DSceneComposer::ResourceContainer* container = store->FindContainer(m_strSource.GetString());
  // Tested before the image is fetched, so that a source still pending is reported as not ready
  // instead of failed.
  if (container != nullptr && container->m_bPending) {
    return resultNotReady;
  }
  *image = store->GetImage(m_strSource.GetString());
  return *image != nullptr ? resultDone : resultFailed;
}

}  // namespace ZorvikGL
