// ZorvikGL::ZGLPaintContextInterface: the contract every 2D painter of the
// engine implements. A painter paints into a target image (with an optional
// z-buffer image) inside a viewport, keeps a stack of affine
// transformations each carrying a transparency, keeps a word of paint
// flags, and fills and draws images, image meshes and lists of images.
//
// Results: 0 success, 1 failure, 3 nothing to do or a required argument
// missing (no image, no target). Painters have no lock: one thread uses a
// painter at a time.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

class ZGLImageObject;

// The operations are virtual in this order, after those of SSystem::SObject.
class ZORVIK_API ZGLPaintContextInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPaintContextInterface, SSystem::SObject)

 public:
  virtual ZGLImageObject* GetTargetImage() = 0;
  virtual ZGLImageObject* GetTargetZBuffer() = 0;
  virtual int GetViewPort(ZGLImageRect* out) = 0;
  // Binds the painter to target (and zBuffer, may be null) inside view (the
  // whole target when null).
  virtual int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) = 0;
  virtual int DetachTargetImage() = 0;
  // Combines the top of the stack with affine (applied first) and
  // transparency.
  virtual int AppendTransformation(const ZGLAffine* affine, unsigned transparency) = 0;
  // Replaces the top of the stack.
  virtual int SetTransformation(const ZGLAffine* affine, unsigned transparency) = 0;
  virtual int CurrentAffine(ZGLAffine* out) = 0;
  virtual int CurrentTransparency() = 0;
  virtual int PushTransformation() = 0;
  virtual int PopTransformation() = 0;
  virtual int ResetTransformation() = 0;
  // Stores all 64 bits and returns them.
  virtual uint64_t SetPaintFlags(uint64_t flags) = 0;
  virtual uint64_t GetPaintFlags() = 0;
  // clearFlags: clearTargetColor, clearTargetZBuffer, or 0 for both.
  virtual int FillClearTarget(uint32_t argb, uint64_t clearFlags) = 0;
  virtual int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                            unsigned flags) = 0;
  virtual int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) = 0;
  virtual int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) = 0;
  // Draws the image through a mesh of widthMesh x heightMesh cells: the
  // destination grid and the source grid (an even division of the source
  // clip when null) each hold (widthMesh + 1) x (heightMesh + 1) points row
  // by row.
  virtual int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
                       unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
                       const ZGLImageRect* sourceClip) = 0;
  // count draws: consecutive parameter records, parallel images and source
  // rectangles (or none).
  virtual int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                            const ZGLImageRect* sourceRects) = 0;
  virtual int Flush() = 0;
  virtual int Finish() = 0;

 protected:
  // DrawImageList as one DrawImage after another: the result of the last
  // (0 for none); 3 when an array is missing.
  int DrawEachImage(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects);
  // One DrawImage of the image's source triangle onto the destination
  // triangle (clipped to it); 3 without the points or the parameter.
  int DrawTriangleOfImage(const S2DVector destination[3], const S2DVector source[3], const ZGLPaintParam* param,
                          ZGLImageObject* image);
  // DrawMesh as two DrawImage triangles a cell; every draw but the mesh's
  // last may be delayed and reordered. 3 without an image, points or
  // parameter; 0 otherwise.
  int DrawMeshAsTriangles(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
                          unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
                          const ZGLImageRect* sourceClip);
};

}  // namespace ZorvikGL
