// ZorvikGL::S3DBillboardSerializer: the "billboard" item, a batch of
// camera-facing quads cut from one image resource. Every frame the batch is
// emptied; the item's own quad at its origin is added while
// "billboard_visible" is set, and particle emitters that name it as their
// render target add one quad per particle. The batch is drawn in the item's
// own pass, or, while "mesh_target" names a dynamic mesh-buffer item,
// written into that item's first mesh in the prerender2 pass instead.
//
// Quads appended without an orientation face along the view direction of
// the scene's camera ("billboard_auto_dir") or along "billboard_normal",
// both carried into the item's space. Optional arrays that a hand-over
// leaves out are filled with neutral entries for the quads before it, so
// every array stays aligned with the positions; aspects are the exception:
// an aspect array that no caller gave stays empty and the shaper gets none.
//
// Locks: the item's recursive lock guards the per-quad arrays in the
// hand-overs; frame preparation and drawing run on the frame thread.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/scene/s3d_scene_billboard_item.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DBillboardSerializer : public S3DSceneComposerItemJoin<S3DScene::BillboardItem>,
                                          public S3DParticleRenderTarget {
  VKL_DECLARE_RUNTIME_CLASS(S3DBillboardSerializer, S3DScene::BillboardItem, S3DSceneComposer::ItemCommonSerializer,
                            S3DParticleRenderTarget)

 public:
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using Composition = S3DSceneComposer::Composition;

  enum : uint32_t {
    rowImage = 19,
    rowMeshTarget = 20,
    rowCenterX = 21,
    rowCenterY = 22,
    rowZoomX = 23,
    rowZoomY = 24,
    rowAngle = 25,
    rowZBias = 26,
    rowZOperation = 27,
    rowAlphaDithering = 28,
    rowVisible = 29,
    rowAutoDirection = 30,
    rowNormal = 31,
  };
  static constexpr uint32_t kBillboardRowCount = 32;
  static const PARAMETER_DESCRIPTOR_TABLE kBillboardTable;
  // The depth operations in the order they are listed.
  static const char16_t* const kZOperationNames[3];
  // The reference-resolution bits: the image asset, the mesh target path.
  static constexpr uint32_t kResolveImage = 0x1;
  static constexpr uint32_t kResolveMeshTarget = 0x2;

  S3DBillboardSerializer();
  ~S3DBillboardSerializer() override;
  static VKLObject* CreateObject();

  // ---- state
  const SSystem::SString& GetImageID() const { return m_strImage; }
  const SSystem::SString& GetMeshTargetID() const { return m_strMeshTarget; }
  S3DSceneComposer::ItemSerializer* GetMeshTarget() const { return m_refMeshTarget.Get(); }
  unsigned GetQuadCount() const { return m_arrayPositions.GetLength(); }
  SSystem::SCriticalSection& GetLock() { return m_lock; }

  // With an empty id: no target and no prerender2 visit. Otherwise the item
  // the id names in the composition, visited in prerender2; false (nothing
  // changed) without a composition or when the path names nothing.
  bool ResolveMeshTarget();
  // The image record from the image's size, the centre and the zoom (the
  // longer side zoom units long); nothing without an image.
  void UpdateImageMetrics();
  // The orientation entries from their count up to count, facing as new
  // quads face.
  void FillDefaultOrientations(unsigned count);
  // The quads written into mesh (4 vertices and 6 indices each) with the
  // image's frame rectangles; nothing without an image or quads, or when
  // the counts pass the primitive caps.
  void EmitQuadsToMeshTarget(S3DScene* scene, S3DVertexBufferInterface* mesh);

  // ---- the scene item
  // Empties the batch, then the own quad while "billboard_visible" is set.
  void PrepareFrame(S3DScene* scene) override;
  // In prerender2 the quads into the mesh target; then the controllers.
  void PrepareClass(S3DScene* scene, int renderClass) override;
  // Nothing without an image or while a mesh target is named (the
  // controllers still draw); else the batch through the mesh shaper.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // ---- the serializer
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // "image" and "mesh_target" look up a different id at once; an unknown
  // depth operation clears both depth bits.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // False for the rows a billboard does not use: zoom, the colour effect,
  // the render-state overrides, collision and the near and far hiding.
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The base pass; bit 0 looks the image up again, bit 1 the mesh target
  // (a failure adds bit 1 to the answer).
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- S3DParticleRenderTarget
  // The image's animation: its length in seconds; false without an image.
  bool GetAnimationDuration(double& seconds) override;
  int32_t GetAnimationFrameCount() override;
  // The inverse of the item's global matrix and that inverse applied to the
  // negated global position.
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  // count quads appended under the lock (held to the quad cap; the rest is
  // dropped); absent arrays are filled with neutral entries, orientations
  // with the default facing.
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float* aspects) override;
  bool IsInstanceTarget() override { return false; }
  void AppendParticleInstances(uint32_t, const S3DParticleVector*, const S3DParticleInstanceEntry*, const int32_t*,
                               const ZGLColorEffect*, const S3DFloatMatrix*) override {}

 private:
  // The image of the image id in the composition's document (none without
  // one), stored in the item.
  void LoadImage();
  // The direction new quads face, in the item's space.
  S3DFloatVector DefaultDirection();
  // The frame rectangles of the image (f entries, f at least 1).
  unsigned PrepareFrameRects();

  SSystem::SString m_strMeshTarget;
  SSystem::SSmartReference<S3DSceneComposer::ItemSerializer> m_refMeshTarget;
  SSystem::SString m_strImage;
  double m_centre[2] = {0.5, 0.5};
  double m_zoom[2] = {1.0, 1.0};
  bool m_flagVisible = true;
  bool m_flagAutoDirection = true;
  S3DVector m_vNormal{0.0, 0.0, -1.0};
  SSystem::SCriticalSection m_lock;
  SSystem::SArray<ZGLImageRect> m_arrayFrameRects;
};

}  // namespace ZorvikGL
