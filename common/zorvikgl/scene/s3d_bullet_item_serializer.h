// ZorvikGL::S3DBulletItemSerializer: the item of tag "bullet". It embeds
// one bullet pool, configures it from its parameters, advances it every
// scene update (in scene coordinates: identity transformation), registers
// its bullets for being hit in the collision step, and in the pre-render
// pass has its bullet controllers draw them. Batteries fire into it; bullet
// controllers attached to it become listeners of its pool.
//
// The class questions answer for the pool too: the cast to
// S3DBulletItemInterface yields the embedded pool.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"

namespace ZorvikGL {

class ZORVIK_API S3DBulletItemSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletItemSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using Controller = S3DSceneComposer::Controller;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowEnableCollider = 19,
    rowColliderClasses,
    rowEnableCollision,
    rowCollisionClasses,
    rowColliderTrackCount,
    rowColliderRadius,
    rowEnablePierce,
    rowEnableDirection,
    rowEnableLaser,
    rowEnableMultiHit,
    rowMaxTrackCount,
    rowBulletLife,
    rowBeamMaxLength,
    rowLaserPreTime,
    rowLaserPreThickness,
    rowLaserPreAlpha,
    rowLaserFlashTime,
    rowLaserFlashThickness,
    rowBulletFadeout,
    rowHitInterval,
  };
  static constexpr uint32_t kBulletRowCount = 39;
  static const PARAMETER_DESCRIPTOR_TABLE kBulletTable;

  S3DBulletItemSerializer();
  // The pool goes first (its bullets deleted, nobody told).
  ~S3DBulletItemSerializer() override;
  // The creation function of the "bullet" tag.
  static VKLObject* CreateObject();

  S3DBulletItemInterface& GetPool() { return m_pool; }

  // The pool's frame of elapsedMs, then the controllers' update.
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;
  // The pool's draw in the pre-render pass, then the controllers' hooks.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;
  // The registration for being hit, then the controllers' hooks.
  void OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  // Bullet controllers join and leave the pool's listeners.
  void OnControllerAdded(Controller* controller) override;
  void OnControllerRemoved(Controller* controller) override;

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  // A new trail capacity deletes every bullet: records are sized by it.
  void SetTrailCapacity(int32_t value);

  S3DBulletItemInterface m_pool;
};

}  // namespace ZorvikGL
