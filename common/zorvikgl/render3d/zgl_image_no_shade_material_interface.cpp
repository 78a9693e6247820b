/*
 * Builds a set of fifteen S3DMaterial objects for an image the first time one is asked for,
 * attaches the set to the image, and from then on only picks from it. S3DGetImagePaintMaterial
 * turns 2D paint flags into surface flags, SelectMaterial gets the set through GetFromImage, and
 * SelectIndex turns the flags into an index. The order of kEntryFlags and the arithmetic in
 * SelectIndex describe the same layout, so neither can change alone. The update and invalidate
 * overrides do nothing and report 0.
 */
#include "common/zorvikgl/render3d/zgl_image_no_shade_material_interface.h"

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageNoShadeMaterialInterface, "ZorvikGL::ZGLImageNoShadeMaterialInterface",
                            ZGLImageBufferInterface)

const uint64_t ZGLImageNoShadeMaterialInterface::kEntryFlags[kMaterialCount] = {
    0x400,       0x20400,     0x40400,      0,           0x20000,
    0x40000,     0x20000400,  0x20020400,   0x20040400,  0x820000400,
    0x820020400, 0x820040400, 0x20000E00,   0x20020E00,  0x20040E00,
};

namespace {

// Every material shows its texture, casts no shadow and reflects nothing.
constexpr uint64_t kNoShadeCommonFlags = shadingTextureMapping | shadingNoShadowObject | shadingNoReflectObject;

}  // namespace

ZGLImageNoShadeMaterialInterface::ZGLImageNoShadeMaterialInterface(ZGLImageObject* image)
    : ZGLImageBufferInterface(interfaceKindNoShadeMaterial), m_pImage(image) {
  // One index runs through both the flag table and m_materials, which is what lets an index from
  // SelectIndex address the material built with the matching entry flags.
  for (int i = 0; i < kMaterialCount; ++i) {
    auto* material = new S3DMaterial;
    material->front.colorBase = {0xFFFFFF, 0};
    material->front.flagsShading = kEntryFlags[i] | kNoShadeCommonFlags;
    material->frontTextures[0].pImage = image;
    material->frontTextures[0].flagsTexture = textureMain;
    m_materials[i] = material;
  }
}

// The set owns its materials, so a pointer returned by SelectMaterial ends with the set. The image
// is only referred to and is not deleted here.
ZGLImageNoShadeMaterialInterface::~ZGLImageNoShadeMaterialInterface() {
  for (S3DMaterial* material : m_materials) {
    delete material;
  }
}

ZGLImageNoShadeMaterialInterface* ZGLImageNoShadeMaterialInterface::GetFromImage(ZGLImageObject* image,
                                                                                 ZGLImageRect* region) {
  if (image == nullptr) {
    return nullptr;
  }
  // Under the engine-wide lock, so that two threads asking at once attach
  // one set between them.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // Zeroed first, so that region receives defined values whatever the lookup writes.
  ZGLImageRect where = {0, 0, 0, 0};
  ZGLImageBufferInterface* found = image->FindBufferInterface(interfaceKindNoShadeMaterial, &where, false);
  if (found == nullptr) {
    auto* made = new ZGLImageNoShadeMaterialInterface(image);
    // Until the attach succeeds the new set belongs to this function, so a refusal deletes it and
    // the caller gets null even for a valid image.
    if (!image->AttachBufferInterface(made, true)) {
      delete made;
      return nullptr;
    }
    // The lookup is repeated instead of returning the new object directly, because it is also what
    // fills in where.
    found = image->FindBufferInterface(interfaceKindNoShadeMaterial, &where, false);
  }
  if (region != nullptr) {
    *region = where;
  }
  return vkl_cast<ZGLImageNoShadeMaterialInterface>(found);
}

// Each group starts at a multiple of 3 and the z-buffer variant adds 0, 1 or 2: dithering with
// shadingNoZBuffer gives 12 + 1 = 13. The order of the tests matters because callers set several
// bits together: vertex alpha with smoothing must give 6, and testing smoothing first would give
// 0.
int ZGLImageNoShadeMaterialInterface::SelectIndex(uint64_t flags) {
  int group = 3;
  if ((flags & shadingTextureDithering) != 0) {
    group = 12;
  } else if ((flags & shadingMakeBlendAdd) != 0) {
    group = 9;
  } else if ((flags & shadingVertexAlpha) != 0) {
    group = 6;
  } else if ((flags & shadingTextureSmoothing) != 0) {
    group = 0;
  }
  // With both z-buffer bits set this one wins, so in group 6 the result is 7 and not 8.
  if ((flags & shadingNoZBuffer) != 0) {
    return group + 1;
  }
  return (flags & shadingZBufferNoWrite) != 0 ? group + 2 : group;
}

S3DMaterial* ZGLImageNoShadeMaterialInterface::SelectMaterial(ZGLImageObject* image, ZGLImageRect* region,
                                                              uint64_t flags) {
  ZGLImageNoShadeMaterialInterface* materials = GetFromImage(image, region);
  return materials != nullptr ? materials->GetMaterial(SelectIndex(flags)) : nullptr;
}

int ZGLImageNoShadeMaterialInterface::InvalidateRect(ZGLImageBuffer*, const ZGLImageRect*) { return 0; }

int ZGLImageNoShadeMaterialInterface::UpdateFromImageBuffer(ZGLImageBuffer*) { return 0; }

int ZGLImageNoShadeMaterialInterface::UpdateToImageBuffer(ZGLImageBuffer*, int) { return 0; }

int ZGLImageNoShadeMaterialInterface::InvalidateAll() { return 0; }

bool ZGLImageNoShadeMaterialInterface::DropOnRebuild(ZGLImageBuffer*) { return false; }

bool ZGLImageNoShadeMaterialInterface::RefersToImage(ZGLImageObject* image) { return image == m_pImage; }

S3DMaterial* S3DGetImagePaintMaterial(ZGLImageObject* image, uint32_t paintFlags, uint64_t extraFlags) {
  uint64_t flags = extraFlags;
  // The no-write bit is tested first and so wins when both z-order bits are set. With neither, the
  // image is drawn without the z-buffer.
  if ((paintFlags & paintWithZOrderNoWrite) != 0) {
    flags |= shadingZBufferNoWrite;
  } else if ((paintFlags & paintWithZOrder) == 0) {
    flags |= shadingNoZBuffer;
  }
  // The additive function ignores paintUnsmoothStretch. For the other functions that bit leaves
  // out both vertex alpha and smoothing, which leads to group 3 unless extraFlags says otherwise.
  // Paint flags with no z-order bit, no additive function and no paintUnsmoothStretch give 6 + 1 =
  // index 7.
  if ((paintFlags & paintMaskFunction) == paintFunctionAdd) {
    flags |= shadingTextureSmoothing | shadingMakeBlendAdd;
  } else if ((paintFlags & paintUnsmoothStretch) == 0) {
    flags |= shadingVertexAlpha | shadingTextureSmoothing;
  }
  return ZGLImageNoShadeMaterialInterface::SelectMaterial(image, nullptr, flags);
}

namespace {

uint64_t ImageMaterialFrontFlags(const S3DMaterial* material) { return material->front.flagsShading; }

}  // namespace

// The 2D draw lists reach the unshaded materials through this record.
S3DImageMaterialResolver g_imageMaterialResolver = {S3DGetImagePaintMaterial, ImageMaterialFrontFlags};

}  // namespace ZorvikGL
