// ZorvikGL::S3DRsrcImageRepeaterProc: tiling and the view of the first
// tile.
#include "common/zorvikgl/scene/s3d_rsrc_image_repeater_proc.h"

#include <algorithm>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

// Builds a tiled copy of a source image and then lets the source draw from that copy. Execute
// finds the source through the base class, creates the enlarged image, copies the tiles, and only
// then re-points the source and the views into it. That order matters, because the tiles are read
// from the source's own pixels.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DRsrcImageRepeaterProc, "ZorvikGL::S3DRsrcImageRepeaterProc",
                               &S3DRsrcImageSourceProcBase::m_RuntimeClass, &S3DRsrcImageRepeaterProc::CreateObject)

S3DRsrcImageRepeaterProc::S3DRsrcImageRepeaterProc() : S3DRsrcImageSourceProcBase(u"image_rep") {
  // The base constructor has already added row 0, so these two calls must keep their order to
  // match rowRepeatX (1) and rowRepeatY (2).
  AddParameterDescriptor(u"x_repeat", S3DSceneComposer::typeInteger, S3DSceneComposer::attrConstant, u"ｘ反復数");
  AddParameterDescriptor(u"y_repeat", S3DSceneComposer::typeInteger, S3DSceneComposer::attrConstant, u"ｙ反復数");
}

S3DRsrcImageRepeaterProc::~S3DRsrcImageRepeaterProc() = default;

VKLObject* S3DRsrcImageRepeaterProc::CreateObject() {
  // The class has two base branches; the cast names the one through which the object becomes a
  // VKLObject pointer.
  return static_cast<S3DSceneComposer::ResourceProcedure*>(new S3DRsrcImageRepeaterProc);
}

int32_t S3DRsrcImageRepeaterProc::GetIntegerParameter(uint32_t index) {
  return index == rowRepeatX ? m_nRepeatX : index == rowRepeatY ? m_nRepeatY : 0;
}

void S3DRsrcImageRepeaterProc::SetIntegerParameter(uint32_t index, int32_t value) {
  // Execute relies on this range: 0 or a negative value becomes 1, and 100 becomes 32.
  const int32_t repeat = std::clamp(value, 1, kMaxRepeat);
  if (index == rowRepeatX) {
    m_nRepeatX = repeat;
  } else if (index == rowRepeatY) {
    m_nRepeatY = repeat;
  }
}

int S3DRsrcImageRepeaterProc::Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) {
  ZGLImageObject* source = nullptr;
  // Any nonzero code ends the call, so resultDone has to be zero for the tiling to go on.
  if (const int found = FindSource(store, &source)) {
    return found;
  }
  ZGLImageInfo info{};
  if (source->GetImageInfo(&info) != 0) {
    return resultFailed;
  }
  const int64_t w = info.width, h = info.height;
  // The products are taken in 64 bits and checked by NewImage. A 64 x 32 source repeated 3 by 2
  // needs 192 x 64, with its last tile at (128, 32).
  ZGLImage* tiled = NewImage(w * m_nRepeatX, h * m_nRepeatY, info.format, info.depth, 0, 1, 0);
  if (tiled == nullptr) {
    return resultFailed;
  }
  for (int32_t i = 0; i < m_nRepeatY; ++i) {
    for (int32_t j = 0; j < m_nRepeatX; ++j) {
      tiled->CopyImage(source, static_cast<int>(j * w), static_cast<int>(i * h), nullptr);
    }
  }
  *object = tiled;
  ZGLImageBuffer* target = tiled->GetImageBuffer();
  ZGLImageBuffer* buffer = source->GetImageBuffer();
  // The tiled image is already handed over, so without both records the call still succeeds and
  // just leaves the source unshared.
  if (target == nullptr || buffer == nullptr) {
    return resultDone;
  }
  // Views into the source move with it.
  SSystem::SArray<ZGLImageBuffer*> nested;
  store->CollectImageBuffers(GetSource().GetString(), nested);
  int half = 0;
  const int frame = source->GetSelectedFrame(&half);
  MoveIntoView({source, static_cast<unsigned>(std::max(frame, 0)), buffer}, target,
               {0, 0, buffer->width, buffer->height}, nested);
  S3DSceneComposer::ResourceAssets::RepointNestedBuffers(target, nested);
  return resultDone;
}

}  // namespace ZorvikGL
