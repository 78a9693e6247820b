// ZorvikGL::S3DRsrcImageBumpNormalProc: the normal map of a height image.
#include "common/zorvikgl/scene/s3d_rsrc_image_bump_normal_proc.h"

#include <memory>

#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

// Turns a height image into a normal map texture: the base class finds the source,
// S3DTextureLibrary fills a new image from it, and NormalizeToTexture prepares that image. The
// parameter methods only store values, which take effect at the next Execute.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DRsrcImageBumpNormalProc, "ZorvikGL::S3DRsrcImageBumpNormalProc",
                               &S3DRsrcImageSourceProcBase::m_RuntimeClass, &S3DRsrcImageBumpNormalProc::CreateObject)

S3DRsrcImageBumpNormalProc::S3DRsrcImageBumpNormalProc() : S3DRsrcImageSourceProcBase(u"bump_normal") {
  // The enum numbers these rows from 1, so they must be added in this order behind the single row
  // 0 that exists before them.
  AddParameterDescriptor(u"mipmap", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant, u"ミップマップ",
                         u"ミップマップテクスチャにします。");
  AddParameterDescriptor(u"compressed", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant,
                         u"圧縮テクスチャ化", u"圧縮テクスチャにします。");
  AddParameterDescriptor(u"height", S3DSceneComposer::typeScalar,
                         S3DSceneComposer::attrConstant | S3DSceneComposer::attrUIScalarSlider, u"高度係数", nullptr,
                         0.0, 5.0);
}

S3DRsrcImageBumpNormalProc::~S3DRsrcImageBumpNormalProc() = default;

VKLObject* S3DRsrcImageBumpNormalProc::CreateObject() {
  return static_cast<S3DSceneComposer::ResourceProcedure*>(new S3DRsrcImageBumpNormalProc);
}

bool S3DRsrcImageBumpNormalProc::GetBooleanParameter(uint32_t index) {
  return index == rowMipmap ? m_bMipmap : index == rowCompressed ? m_bCompressed : false;
}

void S3DRsrcImageBumpNormalProc::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowMipmap) {
    m_bMipmap = value;
  } else if (index == rowCompressed) {
    m_bCompressed = value;
  }
}

double S3DRsrcImageBumpNormalProc::GetScalarParameter(uint32_t index) { return index == rowHeight ? m_rHeight : 0.0; }

void S3DRsrcImageBumpNormalProc::SetScalarParameter(uint32_t index, double value) {
  if (index == rowHeight) {
    m_rHeight = value;
  }
}

uint32_t S3DRsrcImageBumpNormalProc::GetTextureFlags() const {
  // Tiling is set whatever the parameters say; with both members at their default of false it is
  // the only flag.
  return bufferSampleTiling | (m_bMipmap ? bufferForMipmapTexture : 0) | (m_bCompressed ? bufferCompressedTexture : 0);
}

int S3DRsrcImageBumpNormalProc::Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) {
  ZGLImageObject* source = nullptr;
  // A nonzero result is handed on as the result of Execute; source is used only after a zero.
  if (const int found = FindSource(store, &source)) {
    return found;
  }
  const ZGLSize size = source->GetSize();
  // Checked before the map is made, so a source too large costs no map. The map counts as one
  // frame of 32 bits.
  if (!FitsImageCaps(size.w, size.h, 1, 32)) {
    return resultFailed;
  }
  // Owned here until release() below, so the failure return frees a half-made map.
  auto map = std::make_unique<ZGLImage>();
  if (S3DTextureLibrary::MakeNormalMap(map.get(), source, static_cast<float>(m_rHeight)) != 0) {
    return resultFailed;
  }
  // Runs on the filled map, since it prepares the pixels MakeNormalMap has written.
  map->NormalizeToTexture(GetTextureFlags());
  *object = map.release();
  return resultDone;
}

}  // namespace ZorvikGL
