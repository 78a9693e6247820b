// ZorvikGL::S3DBulletParticleController: the bullet controller of tag
// "bullet_particle". It puts particles into a "particle_emitter" item when
// bullets are fired, when they hit something, or all along their flight.
// Count, size and speed may follow the bullet's thickness; direction, base
// velocity and facing may follow the bullet's motion or the hit surface.
//
// Threads: every hook comes from the pool with its lock held; the
// controller takes its own lock (parameters and target), then the
// emitter's, whose generator it steps so that every feeder of one emitter
// draws from one sequence.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

class S3DParticleSerializer;

class ZORVIK_API S3DBulletParticleController : public S3DBulletItemInterface::BulletController {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletParticleController, S3DBulletItemInterface::BulletController)

 public:
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum Row : uint32_t {
    rowParticleTarget,
    rowGenerationCount,
    rowCountByThickness,
    rowTiming,
    rowFlightTracks,
    rowDirectionType,
    rowDirection,
    rowSpeedDirectionType,
    rowGenerationSpeed,
    rowSpeedScale,
    rowSpeedByThickness,
    rowZoomScale,
    rowZoomByThickness,
    rowFaceDirectionType,
    rowUseColor,
    rowColorMul,
    rowColorAdd,
    rowColorAlpha,
  };
  enum Timing : uint32_t { timingFire, timingBeamFire, timingHit, timingHitPre, timingHitNoPre, timingFlight,
                           timingPreMove };
  enum DirectionType : uint32_t { directionDefault, directionFront, directionBack, directionHitNormal,
                                  directionHitReflect, directionOption };
  static const char16_t* const kTimingNames[7];
  static const char16_t* const kDirectionNames[6];

  S3DBulletParticleController();
  ~S3DBulletParticleController() override;
  // The creation function of the "bullet_particle" tag.
  static VKLObject* CreateObject();

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // `color_mul` keeps the opacity byte; `color_add` is stored with none.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // `color_alpha` becomes the opacity byte, round(value × 255) within 0 … 255.
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // Unknown value texts give "fire" and "default".
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The colour rows only while `use_color` is set.
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  void OnBulletLaunched(S3DBulletItemInterface* pool, Bullet* bullet) override;
  void OnBulletHit(S3DBulletItemInterface* pool, ItemSerializer* item, S3DCollisionEntry* object,
                   const float point[3], const float normal[3], Bullet* bullet, uint32_t trailIndex) override;
  void OnUpdateBullets(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) override;

  // The particles of one event for one bullet; point and normal may be
  // null. A count whose thickness-scaled amount is not finite makes none.
  void GenerateParticles(uint32_t count, Bullet* bullet, const float* point, const float* normal, float seconds);
  // The direction a type selects: the default, the velocity, its negation,
  // the normal, the velocity reflected on the normal, or `direction`.
  S3DFloatVector ChooseDirection(uint32_t type, const S3DFloatVector& fallback, const S3DFloatVector& velocity,
                                 const float* normal) const;

  // The bound emitter, or null when the target is none or no emitter.
  S3DParticleSerializer* GetEmitter() const;
  const ZGLColorEffect& GetColorEffect() const { return m_colour; }

 private:
  struct Setup;

  void BindTarget(Composition* composition);
  // The whole part of amount, plus one when the fraction exceeds an
  // unsigned draw of the emitter's generator.
  static uint32_t CountOf(S3DParticleSerializer* emitter, double amount);
  void EmitOne(S3DParticleSerializer* emitter, Setup& setup, Bullet* bullet, const float* point,
               const float* normal, float seconds);

  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  SSystem::SString m_strTarget;
  int32_t m_nCount = 0;
  int32_t m_nFlightTracks = 1;
  uint32_t m_nTiming = timingFire;
  uint32_t m_nDirectionType = directionFront;
  uint32_t m_nSpeedDirectionType = directionBack;
  uint32_t m_nFaceDirectionType = directionDefault;
  S3DFloatVector m_vDirection{0.0f, -1.0f, 0.0f};
  double m_dCountByThickness = 0.0;
  double m_dZoomByThickness = 1.0;
  double m_dSpeedByThickness = 1.0;
  double m_dSpeed = 1.0;
  double m_dSpeedScale = 0.0;
  double m_dZoomScale = 1.0;
  bool m_flagColor = false;
  ZGLColorEffect m_colour{0xFFFFFFFFu, 0u};
  SSystem::SCriticalSection m_lock;
};

}  // namespace ZorvikGL
