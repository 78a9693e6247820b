// ZorvikGL::S3DScene::BillboardItem: a scene item that draws a batch of
// textured quads of one image, facing the camera unless turns are given,
// through the mesh shaper. One entry per billboard in each array:
// positions (x, y, z and a fourth float the shaper carries) and frame
// indices are required; vertex colours, scales, turns (a direction and a
// roll) and stretches (which need the turns) are used only when they hold
// an entry for every billboard.
//
// The image is borrowed. Stored record: the item part, the image's
// identifier from the thread's saving mapper, the image record (28 bytes:
// a 32-bit slot in place of the image, the anchor, scale, angle and depth
// offset), the exclusion masks, then each array as a u32 count and its
// entries.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API S3DScene::BillboardItem : public S3DScene::Item {
  VKL_DECLARE_RUNTIME_CLASS(BillboardItem, S3DScene::Item)

 public:
  using ImageRecord = S3DMeshShaper::BILLBOARD_IMAGE;
  static constexpr unsigned kImageRecordBytes = 28;

  BillboardItem();
  ~BillboardItem() override;

  // Without the thread's saving mapper 1, before anything is written or
  // read. A short record, an overlong identifier or an array past the
  // limits header's cap: 1, with the arrays left empty and the rest as it
  // was. An identifier of no image leaves the image empty.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // The image, when set, as a plain resource (kind 0); then the listener's
  // forward.
  int PrepareResources(ResourceTarget* target, int param) override;
  // The batch in the item's space, facing the frame's camera; nothing when
  // the render flags meet the exclusion masks, without billboards or
  // without a frame index for each of them.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  void SetImage(ZGLImageObject* image) { m_image.image = image; }
  ZGLImageObject* GetImage() const { return m_image.image; }
  // Empties all six arrays (their buffers are kept for the next batch).
  void ClearBillboards();
  // The camera's axes (rows) and eye carried into the item's space: the
  // inverse of the item's global matrix times the scene's view rotation,
  // and the eye relative to the item (the item's origin seen from the
  // global origin without a scene).
  void GetViewInItemSpace(S3DScene* scene, S3DFloatMatrix& axes, S3DFloatVector& viewer) {
    ViewInItemSpace(this, scene, axes, viewer);
  }
  // The same for any item drawing camera-facing quads in its own space.
  static void ViewInItemSpace(Item* item, S3DScene* scene, S3DFloatMatrix& axes, S3DFloatVector& viewer);

  ImageRecord m_image;
  uint32_t m_maskExclusion[2] = {0, 0};
  SSystem::SArray<S3DVertexPosition> m_arrayPositions;
  SSystem::SArray<uint32_t> m_arrayFrames;
  SSystem::SArray<S3DVertexColorPair> m_arrayColors;
  SSystem::SArray<float> m_arrayScales;
  SSystem::SArray<S3DVertexPosition> m_arrayTurns;
  SSystem::SArray<float> m_arrayStretches;

 protected:
  S3DMeshShaper m_shaper;

 private:
  bool ReadArrays(SSystem::SFileInterface* file);
};

}  // namespace ZorvikGL
