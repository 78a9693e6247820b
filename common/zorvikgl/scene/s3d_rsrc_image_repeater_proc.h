// ZorvikGL::S3DRsrcImageRepeaterProc: the procedure of tag "image_rep". It
// tiles its source image x by y times into a new image, tiles in row order,
// and makes the source a view of the first tile, so that the source and the
// tiled image share one buffer (and one texture).
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_rsrc_image_source_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DRsrcImageRepeaterProc : public S3DRsrcImageSourceProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrcImageRepeaterProc, S3DRsrcImageSourceProcBase)

 public:
  enum : uint32_t { rowRepeatX = 1, rowRepeatY = 2 };
  static constexpr int32_t kMaxRepeat = 32;

  S3DRsrcImageRepeaterProc();
  ~S3DRsrcImageRepeaterProc() override;
  static VKLObject* CreateObject();

  // The repeats, held to 1 … 32.
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;

  // resultNotReady while the source is pending; resultFailed when it is
  // missing or the tiled image would pass the image caps; else the image.
  int Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) override;

 private:
  int32_t m_nRepeatX = 2;
  int32_t m_nRepeatY = 2;
};

}  // namespace ZorvikGL
