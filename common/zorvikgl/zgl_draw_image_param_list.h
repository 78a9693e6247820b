// ZorvikGL::ZGLDrawImageParamList: image draws recorded for later painting.
// The sprite tree and scene items append the images of a frame under the
// list's current affine and transparency, then paint the list through a
// paint context in runs of entries that share one root image (an atlas, for
// instance), or turn each such run into one textured triangle mesh for a 3D
// render buffer.
//
// Entries point into the list's own affine and vertex stores; when a store
// grows and moves, the entries are re-based, so their pointers stay valid
// while the list lives and is not cleared. Images are borrowed.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

class ZGLImageObject;
class ZGLPaintContextInterface;

class ZORVIK_API ZGLDrawImageParamList : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDrawImageParamList, VKLObject)

 public:
  // One run of entries for DrawRunAsMesh.
  struct MeshRun {
    S3DRenderBufferInterface* pRenderBuffer;
    uint32_t maskExclusionLow;   // a material whose front-surface flags share
    uint32_t maskExclusionHigh;  // a bit with this mask is skipped
    int nEye;                    // 0 left, 1 right, other values: no eye
    unsigned count;
    const ZGLPaintParam* pParams;
    ZGLImageObject* const* pImages;
    const ZGLImageRect* pSourceRects;
  };

  ZGLDrawImageParamList() = default;
  ZGLDrawImageParamList(const ZGLDrawImageParamList&) = delete;
  ZGLDrawImageParamList& operator=(const ZGLDrawImageParamList&) = delete;
  ~ZGLDrawImageParamList() override;

  // Appends one draw of image (or sourceRect of it; all of it when null)
  // under the list affine and transparency. Nothing for a null image or draw.
  void AppendImage(const ZGLPaintParam* draw, ZGLImageObject* image, const ZGLImageRect* sourceRect);
  // Paints every entry in order, one DrawImageList call per run of
  // consecutive entries whose images lie in the same root image.
  void PaintTo(ZGLPaintContextInterface* context);
  // Adds one run as an indexed triangle list to its render buffer; nothing
  // for an empty run, a run without root image or material, or one whose
  // material is excluded.
  void DrawRunAsMesh(const MeshRun& run);
  // Empties the list, keeping the arrays' capacity, the affine and the
  // transparency.
  void Clear();

  unsigned GetCount() const { return m_arrayParams.GetLength(); }
  const ZGLPaintParam* GetParams() const { return m_arrayParams.GetData(); }
  ZGLImageObject* const* GetImages() const { return m_arrayImages.GetData(); }
  const ZGLImageRect* GetSourceRects() const { return m_arrayRects.GetData(); }

  // Apply to every draw appended afterwards; owners change them directly,
  // saving and restoring them around a child's appends.
  ZGLAffine m_affine = kIdentityAffine;
  uint32_t m_nTransparency = 0;  // 0 to 256

 private:
  // Copies into a store, re-basing the entries' pointers when it moves.
  const ZGLAffine* StoreAffine(const ZGLAffine& affine);
  const S2DVector* StoreVertices(const S2DVector* vertices, unsigned count);
  // Fills the work arrays with one run's mesh; the number of triangles.
  unsigned BuildRunMesh(const MeshRun& run);

  SSystem::SArray<ZGLPaintParam> m_arrayParams;
  SSystem::SArray<ZGLImageObject*> m_arrayImages;
  SSystem::SArray<ZGLImageRect> m_arrayRects;
  SSystem::SArray<ZGLAffine> m_arrayAffines;
  SSystem::SArray<S2DVector> m_arrayVertices;
  // Work arrays of the mesh conversion.
  SSystem::SArray<S3DVertexPosition> m_arrayMeshPositions;
  SSystem::SArray<S2DVector> m_arrayMeshUV;
  SSystem::SArray<S3DVertexColorPair> m_arrayMeshColors;
  SSystem::SArray<uint32_t> m_arrayMeshIndices;  // three a triangle
  SSystem::SArray<ZGLImageRect> m_arrayMeshRegions;
};

}  // namespace ZorvikGL
