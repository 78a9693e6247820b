// ZorvikGL::ZGLImageNoShadeMaterialInterface: the fifteen unshaded materials
// an image is drawn with through a 3D renderer (image draws, billboards,
// sprite quads), one per combination of drawing options, attached to the
// image under kind 3 so that they are built once and found on every draw.
// Each shows the image's texture without light: the default surface with a
// white base, texture mapping, no shadow and no reflection, plus its entry
// flags, and slot 0 holding the image.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer_interface.h"

namespace ZorvikGL {

class S3DMaterial;

class ZORVIK_API ZGLImageNoShadeMaterialInterface : public ZGLImageBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageNoShadeMaterialInterface, ZGLImageBufferInterface)

 public:
  static constexpr int kMaterialCount = 15;
  // The entry flags of the fifteen materials, in order: three groups of the
  // plain, no-z-buffer and no-z-write variants each (smoothing, plain,
  // vertex alpha, additive, dithering).
  static const uint64_t kEntryFlags[kMaterialCount];

  explicit ZGLImageNoShadeMaterialInterface(ZGLImageObject* image);
  ~ZGLImageNoShadeMaterialInterface() override;

  // The interface attached to image, made and attached on first use; region
  // (when given) receives where image lies in the buffer that holds it.
  // Null for a null image.
  static ZGLImageNoShadeMaterialInterface* GetFromImage(ZGLImageObject* image, ZGLImageRect* region);
  // The material for surface flags: the group by dithering, then additive
  // blending, then vertex alpha, then smoothing, else plain; within it the
  // no-z-buffer variant, else the no-z-write one, else the plain one.
  static S3DMaterial* SelectMaterial(ZGLImageObject* image, ZGLImageRect* region, uint64_t flags);
  // The index SelectMaterial takes for flags.
  static int SelectIndex(uint64_t flags);

  S3DMaterial* GetMaterial(int index) const { return m_materials[index]; }

  int InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) override;
  int UpdateFromImageBuffer(ZGLImageBuffer* record) override;
  int UpdateToImageBuffer(ZGLImageBuffer* record, int value) override;
  int InvalidateAll() override;
  // Kept when the buffer is rebuilt; deleted with the image it was made for.
  bool DropOnRebuild(ZGLImageBuffer* record) override;
  bool RefersToImage(ZGLImageObject* image) override;

 private:
  S3DMaterial* m_materials[kMaterialCount];
  ZGLImageObject* m_pImage;
};

// The unshaded material of image for 2D paint flags (the z-buffer variants
// from the z-order flags, the blend group from the paint function) and
// extra surface flags; the engine's image-material resolver.
ZORVIK_API S3DMaterial* S3DGetImagePaintMaterial(ZGLImageObject* image, uint32_t paintFlags, uint64_t extraFlags);

}  // namespace ZorvikGL
