// ZorvikGL::S3DMultiModelSerializer: the "multi_model" item, a dynamic
// model drawn once per instance. The model is posed once per frame and
// every instance shows that pose. Instances come from its own instance data
// ("instancing"), from its controllers and the items that push instances
// into it, and from the particles of emitters that name it as their render
// target; dynamic models that name it as their variant target are drawn
// inside each instance.
//
// Each frame: the pose and the collection of the instances (frame
// preparation), the variants appended by other items (class 2), the draw
// list culled, turned toward the camera and sorted (class 3), then drawing,
// which its multi-renderer controllers may take over in part or whole.
//
// A new item holds one instance, the identity, so that it draws like a
// dynamic model at its origin.
//
// Locks: the instance holder's recursive lock guards the own, collected and
// drawn instances; frame preparation, the class-3 preparation, drawing,
// pushes and the particle hand-overs take it. The model's variant list has
// the model's own lock. The model's lock is taken only to refresh its bone
// matrices, never around a controller's drawing.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class ZORVIK_API S3DMultiModelSerializer : public S3DDynamicModelSerializer,
                                           public S3DParticleRenderTarget,
                                           public S3DInstancingItemInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DMultiModelSerializer, S3DDynamicModelSerializer, S3DParticleRenderTarget,
                            S3DInstancingItemInterface)

 public:
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowInstancing = 30,
    rowInstanceRotate = 31,
    rowInstanceZoom = 32,
    rowCollisionAlpha = 33,
    rowForceFaceMethod = 34,
    rowSortingMethod = 35,
    rowCullingMethod = 36,
    rowCullingNearZ = 37,
    rowCullingFarZ = 38,
    rowCullingOffset = 39,
    rowCullingAngleGap = 40,
  };
  static constexpr uint32_t kMultiModelRowCount = 41;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kMultiModelTable;

  enum : int32_t { faceNone = 0, faceRotationY = 1, faceBillboard = 2 };
  struct FaceMethodName {
    const char16_t* name;
    int32_t value;
  };
  static const FaceMethodName kFaceMethodNames[3];

  // The passes of the draw calls (the request's pass word).
  enum : int { passOwn = 0, passCollected = 1, passVariantsOnly = 2 };

  S3DMultiModelSerializer();
  ~S3DMultiModelSerializer() override;
  static VKLObject* CreateObject();

  const char* GetClassName() const override;

  // ---- the item
  // Poses the model, collects the instances and empties the model's
  // variant list for the variants of this frame.
  void PrepareFrame(S3DScene* scene) override;
  // The dynamic model's hook; in class 3 the draw list (facing, culling,
  // sorting).
  void PrepareClass(S3DScene* scene, int renderClass) override;
  // The lists chosen, each drawn through DrawInstances (by mesh runs when
  // the item has mesh masks); the controllers' draw last.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;
  // One collider per instance whose opacity reaches the collision alpha, or
  // the collision model drawn once per instance.
  void AddCollisionGeometry(S3DScene* scene, S3DRenderBufferInterface* collision) override;

  // Offers the instances to the enabled multi-renderer controllers in order
  // (one answering 0 has drawn them all), then draws the ranges they left.
  // A range of no instances is drawn only when the model has variants.
  void DrawInstances(S3DScene* scene, S3DRenderContextInterface* context, int pass, uint32_t flagsLow,
                     uint32_t flagsHigh, int32_t first, int32_t end, uint32_t count, const S4DMatrix* matrices,
                     const ZGLColorEffect* colours, const S3DItemInstancingSerializer::DepthKey* keys,
                     uint32_t opaque);

  // ---- the serializer
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // "instancing": no buffer, 20 + 72·n; 16 bytes, the header alone; the
  // exact size, header and record; other sizes 0.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // "instancing": refused (0, nothing changed) unless tagged 256 and as
  // long as its count needs, within the instance cap.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // False for the free toon and outline rows and for "vdraw_target" (a
  // multi model is never a variant of another).
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // As the dynamic model; the reset (mode 3) also collects the instances
  // again for the potential-instancing controllers.
  void OnTimelineSeek(double frame, int32_t mode) override;

  // ---- S3DParticleRenderTarget
  bool GetAnimationDuration(double& seconds) override;
  int32_t GetAnimationFrameCount() override;
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  // One instance per particle (up to the instance cap): its basis turned so
  // that local z follows the orientation's axis, rolled by its angle, scaled
  // by its size and across by its aspect; at its position.
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float* aspects) override;
  bool IsInstanceTarget() override;
  // One instance per entry at its first position with the given basis.
  void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                               const S3DParticleInstanceEntry* entries, const int32_t* frames,
                               const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) override;

  // ---- S3DInstancingItemInterface
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                       void* source) override;
  S3DItemInstancingSerializer* GetInstancingSerializer() override { return &m_instancing; }

  // ---- state
  int32_t GetFaceMethod() const { return m_nFaceMethod; }
  int32_t GetCollisionAlpha() const { return m_nCollisionAlpha; }
  // Whether the model had variants at the last class-3 preparation.
  bool HasVariants() const { return m_flagVariants; }
  // The facing matrix of the camera orientation (rows c0 … c8) for a
  // method: "rotation_y" keeps the turn about the vertical axis; false when
  // that turn is undefined (the camera looking straight up or down).
  static bool MakeFacingMatrix(int32_t method, const S3DMatrix& camera, S3DFloatMatrix& out);
  // Whether a variant model of bounding radius radius at the global
  // position is out of this item's culled view (never without culling).
  bool CullsVariant(S3DScene* scene, const S3DVector& position, double radius);

 private:
  // Whether the draw list (culling, sorting, facing, variants) decides
  // what is drawn.
  bool UsesDrawList() const;
  // The draw list prepared for this frame's view.
  void PrepareDrawList(S3DScene* scene);
  // The two lists drawn over meshes [first, end).
  void DrawLists(S3DScene* scene, S3DRenderContextInterface* context, uint32_t flagsLow, uint32_t flagsHigh,
                 int32_t first, int32_t end);
  // The lists drawn for every run of meshes that the masks accept.
  void DrawMeshRuns(S3DScene* scene, S3DRenderContextInterface* context, uint32_t flagsLow, uint32_t flagsHigh);
  bool IsMeshSelected(S3DVertexBufferInterface* model, unsigned mesh) const;
  // The model draws one range of a request.
  void DrawRange(S3DRenderContextInterface* context, uint32_t flagsLow, uint32_t flagsHigh, int32_t first,
                 int32_t end, uint32_t count, const S4DMatrix* matrices, const S3DVertexColorPair* colours);
  // The work arrays sized for count hand-over instances (held to the cap),
  // their colours given or neutral; the count. The caller holds the lock.
  uint32_t PrepareWorkInstances(uint32_t count, const ZGLColorEffect* colours);
  void AppendWorkInstances(uint32_t count);
  void CollectAgain();

  S3DItemInstancingSerializer m_instancing;
  SSystem::SArray<S4DMatrix> m_arrayParticleMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayParticleColours;
  int32_t m_nCollisionAlpha = 255;
  int32_t m_nFaceMethod = faceNone;
  double m_dCullingOffset = 0.0;
  double m_dCullingAngleGap = 0.0;
  bool m_flagVariants = false;
};

}  // namespace ZorvikGL
