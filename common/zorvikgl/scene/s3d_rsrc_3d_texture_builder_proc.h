// ZorvikGL::S3DRsrc3DTextureBuilderProc: the procedure of tag
// "texture3d_builder". It stacks every frame of its referenced images, in
// reference order and within one image in frame order, into one
// multi-frame image made as a 3D texture or a texture array, each frame at
// the top left of a slice as large as the largest frame (the rest of the
// slice zero). The sources are copied, never changed.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_rsrc_image_list_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DRsrc3DTextureBuilderProc : public S3DRsrcImageListProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrc3DTextureBuilderProc, S3DRsrcImageListProcBase)

 public:
  enum : uint32_t { rowTexArray, rowMipmap, rowCompressed, rowRefCount, rowFirstReference };

  S3DRsrc3DTextureBuilderProc();
  ~S3DRsrc3DTextureBuilderProc() override;
  static VKLObject* CreateObject();

  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;

  // The buffer flags of the stack the parameters ask for.
  uint32_t GetStackFlags() const;

  // No views are made of the result: nothing to list.
  int ListSourceImages(S3DSceneComposer::ResourceAssets* store, SSystem::SArray<ZGLImageBuffer*>& images) override;
  // resultNotReady while a source is pending; resultFailed when the stack
  // would pass the image caps; else the stack (a 16 x 16 image without any
  // texture flag when no source has a frame).
  int Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) override;

 private:
  bool m_bTexArray = false;
  bool m_bMipmap = true;
  bool m_bCompressed = true;
};

}  // namespace ZorvikGL
