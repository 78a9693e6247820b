// ZorvikGL::S3DResourceAtlasTextureProc: the procedure of tag
// "atlas_texture". It packs every frame of its referenced images into one
// new image, each frame in a cell of its own inside a one-pixel ring, and
// then turns each source frame into a view of its cell: the sources keep
// their ids but draw from the atlas, so that many small images share one
// texture. Views into a source (the sources of an atlas packed here) move
// straight onto the new atlas, so atlases of atlases leave every image a
// view at its final place.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_rsrc_image_list_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DResourceAtlasTextureProc : public S3DRsrcImageListProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DResourceAtlasTextureProc, S3DRsrcImageListProcBase)

 public:
  // Row indices; the reference rows follow.
  enum : uint32_t { rowInitWidth, rowInitHeight, rowSizePot, rowClampBorder, rowRefCount, rowFirstReference };
  // Largest initial side.
  static constexpr int32_t kMaxInitialSide = 16384;

  S3DResourceAtlasTextureProc();
  ~S3DResourceAtlasTextureProc() override;
  // The creation function of the tag.
  static VKLObject* CreateObject();

  // "init_width" and "init_height", held to 1 … 16384, and "ref_count".
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;

  // resultNotReady while a source is pending; resultFailed when the atlas
  // would pass the image caps (nothing is changed then); else the atlas
  // (a 16 x 16 transparent image without any source frame).
  int Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) override;

 private:
  int32_t m_nInitWidth = 128;
  int32_t m_nInitHeight = 128;
  bool m_bSizePot = false;
  bool m_bClampBorder = false;
};

}  // namespace ZorvikGL
