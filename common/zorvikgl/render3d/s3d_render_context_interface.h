// ZorvikGL::S3DRenderContextInterface: what a window's view producer hands to
// the paint interfaces for one view: a 2D painter (every operation of
// ZGLPaintContextInterface) that also knows the stereo view it draws.
// Renderers of the 3D pipeline implement it.
#pragma once

#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

// Stereo views: both eyes, the right eye, the left eye.
constexpr int s3dMonoview = -1;
constexpr int s3dRightView = 0;
constexpr int s3dLeftView = 1;

// The operations are virtual in this order, after those of
// ZGLPaintContextInterface.
class ZORVIK_API S3DRenderContextInterface : public ZGLPaintContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderContextInterface, ZGLPaintContextInterface)

 public:
  // Draws from now on for view (s3dMonoview, s3dRightView, s3dLeftView). 0.
  virtual int SelectParallaxView(int view) = 0;
  virtual int CurrentParallaxView() = 0;
};

}  // namespace ZorvikGL
