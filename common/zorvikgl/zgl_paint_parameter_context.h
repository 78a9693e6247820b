// ZorvikGL::ZGLPaintParameterContext: the painter state shared by the
// concrete painters (target, viewport, transformation stack, paint flags)
// and every drawing operation that reduces to DrawImage: meshes, image
// triangles and image lists. Filling, DrawImage, Flush and Finish stay for
// the concrete painter.
//
// The stack and the flags are independent of the target: attaching and
// detaching keep them; only pops, ResetTransformation and destruction clear
// stack entries.
#pragma once

#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLPaintParameterContext : public ZGLPaintContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPaintParameterContext, ZGLPaintContextInterface)

 public:
  // No target, viewport {0, 0, 0, 0}, an empty stack, paintSmoothStretch.
  ZGLPaintParameterContext() = default;
  ZGLPaintParameterContext(const ZGLPaintParameterContext&) = delete;
  ZGLPaintParameterContext& operator=(const ZGLPaintParameterContext&) = delete;
  ~ZGLPaintParameterContext() override;

  ZGLImageObject* GetTargetImage() override { return m_pTarget; }
  ZGLImageObject* GetTargetZBuffer() override { return m_pZBuffer; }
  int GetViewPort(ZGLImageRect* out) override;
  // Stores target and z-buffer (borrowed) even when target is null, which
  // answers 3. The viewport becomes the target's size, intersected with view
  // when one is given: 1 when nothing is left (viewport {0, 0, 0, 0}, images
  // still attached). The z-buffer's size is not checked.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  // Forgets both images; the viewport keeps its value.
  int DetachTargetImage() override;
  // On an empty stack the same as pushing {affine, transparency}. The
  // transformation operations answer 3 for a missing affine or output.
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  // Writes the identity and answers 1 on an empty stack.
  int CurrentAffine(ZGLAffine* out) override;
  int CurrentTransparency() override;  // 0 on an empty stack
  // Pushes a copy of the top ({identity, 0} on an empty stack).
  int PushTransformation() override;
  int PopTransformation() override;  // 1 on an empty stack
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  uint64_t GetPaintFlags() override { return m_nPaintFlags; }
  // Two triangles per cell, each drawn polygon-shaped; every draw but the
  // last may be deferred and reordered. 3 without an image or a destination
  // mesh; otherwise 0, whatever the draws answered.
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  // The result of the last draw (0 for none); 3 when an array is missing.
  int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects) override;

  // Draws the source triangle of image onto the destination triangle.
  virtual int DrawImageTriangle(const S2DVector destination[3], const S2DVector source[3],
                                const ZGLPaintParam* param, ZGLImageObject* image);

 protected:
  // One level of the stack; the list runs from the top down.
  struct TransformEntry {
    TransformEntry* pNext;
    ZGLAffine affine;
    uint32_t nTransparency;  // 0 to 256
  };

  ZGLImageObject* m_pTarget = nullptr;  // borrowed
  ZGLImageObject* m_pZBuffer = nullptr;
  ZGLImageRect m_rcViewPort = {0, 0, 0, 0};
  TransformEntry* m_pTransform = nullptr;  // the top entry, or null
  uint64_t m_nPaintFlags = paintSmoothStretch;

 private:
  void PushEntry(const ZGLAffine& affine, uint32_t transparency);
};

}  // namespace ZorvikGL
