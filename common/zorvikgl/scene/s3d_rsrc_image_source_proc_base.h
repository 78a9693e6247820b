// ZorvikGL::S3DRsrcImageSourceProcBase: an image procedure made from one
// image asset, named by its parameter "ref_image" (row 0): the image
// repeater and the bump-normal procedure. The source's frames are the
// procedure's source images.
#pragma once

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DRsrcImageSourceProcBase : public S3DRsrcImageProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrcImageSourceProcBase, S3DRsrcImageProcBase)

 public:
  static constexpr uint32_t rowSource = 0;

  // Adds the "ref_image" row.
  explicit S3DRsrcImageSourceProcBase(const char16_t* tag);
  ~S3DRsrcImageSourceProcBase() override;

  const SSystem::SString& GetSource() const { return m_strSource; }
  // Row 0; other indices null and ignored.
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // The image assets for row 0; false for the others.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The store's CollectImageBuffers of the source.
  int ListSourceImages(S3DSceneComposer::ResourceAssets* store, SSystem::SArray<ZGLImageBuffer*>& images) override;

 protected:
  // resultNotReady while the source is pending, resultFailed when it names
  // no image; else resultDone with *image the source's image.
  int FindSource(S3DSceneComposer::ResourceAssets* store, ZGLImageObject** image);

 private:
  SSystem::SString m_strSource;
};

}  // namespace ZorvikGL
