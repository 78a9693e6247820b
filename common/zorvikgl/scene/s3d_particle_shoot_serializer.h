// ZorvikGL::S3DParticleShootSerializer: the item of tag "particle_shooter".
// It has no particles of its own: every scene update it emits into a
// particle emitter of its composition, at its own place and orientation,
// with its own rate, direction, velocity and facing, so that one pool and
// one render target serve many sources. The emitter's generator decides
// the fractional part of the count, stepped under the emitter's lock.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

class S3DParticleSerializer;

class ZORVIK_API S3DParticleShootSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DParticleShootSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowParticleItem = 19,
    rowGenCount,
    rowCountPerFrame,
    rowUseSpaceScale,
    rowSizeScale,
    rowSpeedScale,
    rowEmissionSpeed,
    rowUseDirection,
    rowDirection,
    rowUseSpeed,
    rowSpeedDir,
    rowSpeed,
    rowUseFaceDir,
    rowFaceDir,
  };
  static constexpr uint32_t kShooterRowCount = 33;
  static const PARAMETER_DESCRIPTOR_TABLE kShooterTable;

  S3DParticleShootSerializer();
  ~S3DParticleShootSerializer() override;
  // The creation function of the "particle_shooter" tag.
  static VKLObject* CreateObject();

  // The bound item, or null; an item that is no emitter is bound but fed
  // nothing.
  ItemSerializer* GetTarget() const { return m_refTarget.Get(); }

  // The base update (controllers), then the emission of elapsedMs.
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  // Points the reference at what the path names; false when a non-empty
  // path names nothing.
  bool BindTarget();
  void Shoot(S3DParticleSerializer* emitter, uint32_t elapsedMs);

  SSystem::SString m_strTarget;
  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  bool m_flagCountPerFrame = false;
  bool m_flagUseSpaceScale = true;
  bool m_flagUseDirection = false;
  bool m_flagUseSpeed = false;
  bool m_flagUseFaceDir = false;
  double m_fGenCount = 0.0;
  double m_fSizeScale = 1.0;
  double m_fSpeedScale = 1.0;
  double m_fSpeedOffset = 0.0;
  S3DVector m_vDirection{0.0, 0.0, 1.0};
  S3DVector m_vSpeedDirection{0.0, 0.0, 1.0};
  double m_fSpeed = 0.0;
  S3DVector m_vFaceDirection{0.0, 0.0, -1.0};
};

}  // namespace ZorvikGL
