// ZorvikGL::S3DMultiInstanceSerializer: the item of tag "multi_instance".
// It owns instances (its instance data text plus what its controllers
// contribute) but draws nothing itself: in the pre-render pass it hands
// them, moved into the target's space and coloured by its own colour
// effect, to the item named by "instancing_target", either an instancing
// item (drawn there as that item's own) or a particle render target (one
// point or instance per instance). It can be placed and animated apart from
// the item that draws the geometry, and several can feed one target.
//
// The lists are built under the item's holder lock; the target is called
// after the lock is released, so two items that feed each other cannot
// block each other. Queries forwarded to the target (the model, the
// collider, script objects) stop at an item already on the forwarding path.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class ZORVIK_API S3DMultiInstanceSerializer : public S3DSceneComposer::ItemBasicSerializer,
                                              public S3DInstancingItemInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DMultiInstanceSerializer, S3DSceneComposer::ItemBasicSerializer,
                            S3DInstancingItemInterface)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t { rowTarget = 19, rowInstancing = 20, rowInstanceRotate = 21, rowInstanceZoom = 22 };
  static constexpr uint32_t kMultiInstanceRowCount = 23;
  static const PARAMETER_DESCRIPTOR_TABLE kMultiInstanceTable;

  S3DMultiInstanceSerializer();
  ~S3DMultiInstanceSerializer() override;
  // The creation function of the "multi_instance" tag.
  static VKLObject* CreateObject();

  const SSystem::SString& GetTargetPath() const { return m_strTarget; }
  ItemSerializer* GetTarget() const;
  // The instances handed over in the last pre-render pass, in this item's
  // space.
  const SSystem::SArray<S4DMatrix>& GetDrawMatrices() const { return m_arrayDrawMatrices; }
  const SSystem::SArray<ZGLColorEffect>& GetDrawColours() const { return m_arrayDrawColours; }

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // "instancing": no buffer the size needed (20 + 72·n), 16 bytes the
  // header, exactly the size needed header and record; other sizes 0.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  // "instancing": header and record, refused (0) unless tagged 256, at
  // least 20 bytes and as long as its count needs (counted in 64 bits),
  // within the cap. Accepted: 16 plus the header's size field.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;

  // ---- the item
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  Palimor::PLObject* GetScriptInstance(const char16_t* className) override;
  S3DVertexBufferInterface* GetModel() override;
  S3DCollider* GetCollider() override;
  // The base's behaviour; the reset (mode 3) also collects and hands the
  // draw list to the potential-instancing controllers.
  void OnTimelineSeek(double frame, int32_t mode) override;
  // Collects the instances of the frame.
  void PrepareFrame(S3DScene* scene) override;
  // The base's fan-out; in the pre-render pass the hand-over.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;

  // ---- S3DInstancingItemInterface
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                       void* source) override;
  S3DItemInstancingSerializer* GetInstancingSerializer() override { return &m_instancing; }

  // Finds the item of the target path in the item's composition; false
  // when the path names none (an empty path clears the target).
  bool ResolveTarget();
  // Own (unless collected-only) then collected instances into the draw
  // arrays.
  void BuildDrawList();

 private:
  // The target as an item serializer other than this item, or null.
  ItemSerializer* ForwardingTarget() const;
  void HandOver();
  void PrepareParticlePoints(S3DParticleRenderTarget* target, bool points);
  // Trace line of an instance data text or record over the cap.
  void ReportOverCap();

  SSystem::SString m_strTarget;
  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  SSystem::SArray<S4DMatrix> m_arrayDrawMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayDrawColours;
  SSystem::SArray<S4DMatrix> m_arrayPushedMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayCombinedColours;
  SSystem::SArray<S3DFloatMatrix> m_arrayPointMatrices;
  SSystem::SArray<S3DParticleVector> m_arrayPointPositions;
  SSystem::SArray<S3DParticleVector> m_arrayPointOrientations;
  SSystem::SArray<float> m_arrayPointSizes;
  SSystem::SArray<S3DParticleInstanceEntry> m_arrayPointEntries;
  S3DItemInstancingSerializer m_instancing;
};

}  // namespace ZorvikGL
