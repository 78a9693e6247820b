// ZorvikGL::S3DSceneComposer::ImageRsrcProcedure: a procedure that makes an
// image from the images of other assets. Until those are there it answers
// "not ready", and so does the store when another procedure collects the
// frames of the image this one has yet to make.
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"

namespace ZorvikGL {

struct ZGLImageBuffer;

class ZORVIK_API S3DSceneComposer::ImageRsrcProcedure : public S3DSceneComposer::ResourceProcedure {
  VKL_DECLARE_RUNTIME_CLASS(ImageRsrcProcedure, ResourceProcedure)

 public:
  ImageRsrcProcedure() = default;
  ~ImageRsrcProcedure() override = default;

  // Appends the frames of the images the procedure reads from store (the
  // buffers stay their images'); resultNotReady while one is pending.
  virtual int ListSourceImages(ResourceAssets* store, SSystem::SArray<ZGLImageBuffer*>& images) = 0;
};

}  // namespace ZorvikGL
