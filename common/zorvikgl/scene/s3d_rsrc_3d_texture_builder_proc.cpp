// ZorvikGL::S3DRsrc3DTextureBuilderProc: frames stacked into slices.
#include "common/zorvikgl/scene/s3d_rsrc_3d_texture_builder_proc.h"

#include <algorithm>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Gathers the frames of the referenced images and copies each into its own slice of one new ARGB
// image. Execute collects first, sizes the stack by the largest width and height found, then
// selects slice after slice and converts one frame into it. The three Boolean parameters act only
// through GetStackFlags, read when a stack is made. The base class keeps the reference list and
// its rows.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DRsrc3DTextureBuilderProc, "ZorvikGL::S3DRsrc3DTextureBuilderProc",
                               &S3DRsrcImageListProcBase::m_RuntimeClass, &S3DRsrc3DTextureBuilderProc::CreateObject)

S3DRsrc3DTextureBuilderProc::S3DRsrc3DTextureBuilderProc() : S3DRsrcImageListProcBase(u"texture3d_builder") {
  // Rows are found by position, so these calls must keep the order of the enum: tex_array is 0,
  // ref_count 3.
  AddParameterDescriptor(u"tex_array", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant,
                         u"テクスチャアレイ", u"テクスチャアレイとして扱います。");
  AddParameterDescriptor(u"mipmap", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant, u"ミップマップ",
                         u"ミップマップテクスチャにします。");
  AddParameterDescriptor(u"compressed", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant,
                         u"圧縮テクスチャ化", u"圧縮テクスチャにします。");
  AddParameterDescriptor(u"ref_count", S3DSceneComposer::typeInteger,
                         S3DSceneComposer::attrConstant | S3DSceneComposer::attrDynamicValidation, u"参照画像数");
  // Comes after the fixed rows because the base takes the row count at this moment as the index of
  // the first reference row, which has to equal rowFirstReference.
  InitReferenceRows(rowRefCount, 1);
}

S3DRsrc3DTextureBuilderProc::~S3DRsrc3DTextureBuilderProc() = default;

VKLObject* S3DRsrc3DTextureBuilderProc::CreateObject() {
  return static_cast<S3DSceneComposer::ResourceProcedure*>(new S3DRsrc3DTextureBuilderProc);
}

bool S3DRsrc3DTextureBuilderProc::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowTexArray:
      return m_bTexArray;
    case rowMipmap:
      return m_bMipmap;
    case rowCompressed:
      return m_bCompressed;
    default:
      return false;
  }
}

void S3DRsrc3DTextureBuilderProc::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowTexArray:
      m_bTexArray = value;
      return;
    case rowMipmap:
      m_bMipmap = value;
      return;
    case rowCompressed:
      m_bCompressed = value;
      return;
    default:
      return;
  }
}

uint32_t S3DRsrc3DTextureBuilderProc::GetStackFlags() const {
  // Array and 3D texture exclude each other. With the default members the result is tiling, 3D,
  // mipmap and compressed.
  return bufferSampleTiling | (m_bTexArray ? bufferTextureArray : bufferTexture3D) |
         (m_bMipmap ? bufferForMipmapTexture : 0) | (m_bCompressed ? bufferCompressedTexture : 0);
}

int S3DRsrc3DTextureBuilderProc::ListSourceImages(S3DSceneComposer::ResourceAssets*,
                                                  SSystem::SArray<ZGLImageBuffer*>&) {
  return 0;
}

int S3DRsrc3DTextureBuilderProc::Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) {
  SSystem::SArray<SourceFrame> frames;
  // Nothing has been allocated yet, so a pending source can simply end the call with *object
  // untouched.
  if (CollectSourceFrames(store, frames, nullptr) == resultNotReady) {
    return resultNotReady;
  }
  if (frames.GetLength() == 0) {
    *object = NewImage(16, 16, formatARGB, 32, 0, 1, 0);
    return *object != nullptr ? resultDone : resultFailed;
  }
  int32_t width = 0, height = 0;
  for (const SourceFrame& frame : frames) {
    // Width and height are maximised apart: frames of 64 x 32 and 16 x 128 give slices of 64 x
    // 128, larger than either.
    width = std::max(width, frame.pBuffer->width);
    height = std::max(height, frame.pBuffer->height);
  }
  ZGLImage* stack = NewImage(width, height, formatARGB, 32, GetStackFlags(), frames.GetLength(), 1000);
  if (stack == nullptr) {
    return resultFailed;
  }
  for (unsigned i = 0; i < frames.GetLength(); ++i) {
    // The selection decides which slice GetImageBuffer hands out, so it must precede each copy.
    stack->SelectFrame(i, stereoRight);
    if (ZGLImageBuffer* slice = stack->GetImageBuffer()) {
      zglConvertImageBuffer(slice, frames[i].pBuffer, 0, 0, nullptr);
    }
  }
  // Leaves the finished stack on its first slice instead of the last one written.
  stack->SelectFrame(0, stereoRight);
  *object = stack;
  return resultDone;
}

}  // namespace ZorvikGL
