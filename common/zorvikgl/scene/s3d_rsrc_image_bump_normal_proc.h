// ZorvikGL::S3DRsrcImageBumpNormalProc: the procedure of tag "bump_normal".
// It reads its source image as a height map (its brightness) and makes a
// normal map of the same size, prepared as a tiling texture.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_rsrc_image_source_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DRsrcImageBumpNormalProc : public S3DRsrcImageSourceProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrcImageBumpNormalProc, S3DRsrcImageSourceProcBase)

 public:
  enum : uint32_t { rowMipmap = 1, rowCompressed = 2, rowHeight = 3 };

  S3DRsrcImageBumpNormalProc();
  ~S3DRsrcImageBumpNormalProc() override;
  static VKLObject* CreateObject();

  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // "height", stored as given (the slider's range only advises editors).
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;

  // The buffer flags the texture preparation gets.
  uint32_t GetTextureFlags() const;

  // resultNotReady while the source is pending; resultFailed when it is
  // missing, unreadable or its map would pass the image caps.
  int Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) override;

 private:
  double m_rHeight = 1.0;
  bool m_bMipmap = false;
  bool m_bCompressed = false;
};

}  // namespace ZorvikGL
