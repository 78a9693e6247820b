// ZorvikGL::S3DParticleSerializer: the item of tag "particle_emitter". It
// owns a pool of particles that it ages, moves, absorbs and collides every
// scene update, emits new ones at its rate, and in the pre-render pass
// hands the live ones in one call to its render target, another item of
// its composition that draws them. It draws nothing itself. Other items
// (shooters, bullet controllers) put particles into it through
// EmitParticles.
//
// Every operation on the pool runs under the emitter's recursive lock; the
// target is called with that lock held, so the order is always emitter
// lock, then the target's own lock. The one random generator of the
// emitter is stepped under the same lock in a fixed order of draws, so a
// run replays exactly from a given seed.
#pragma once

#include <cstdint>

#include "common/codec/zcl_randomizer.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class ZORVIK_API S3DParticleSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DParticleSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using RenderTarget = S3DParticleRenderTarget;
  using InstanceEntry = S3DParticleInstanceEntry;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowRenderTarget = 19,
    rowUseDuration,
    rowLifeDuration,
    rowFadeIn,
    rowFadeOut,
    rowParticleZoom,
    rowZoomSpread,
    rowScaleEnd,
    rowAnimationSpeed,
    rowRotationType,
    rowRotationSpeed,
    rowUseFaceDir,
    rowFaceDir,
    rowLocalSpace,
    rowBlurFrames,
    rowBlurSupplement,
    rowUseMoveAspect,
    rowBaseAspectSpeed,
    rowEmissionDirection,
    rowEmissionBaseSpeed,
    rowEmissionMinAngle,
    rowEmissionAngle,
    rowEmissionCount,
    rowEmissionSpeed,
    rowEmissionSpread,
    rowEmissionScale,
    rowEmissionShape,
    rowAccelerationDirection,
    rowAccelerationVelocity,
    rowStreamDirection,
    rowStreamVelocity,
    rowAttenuation,
    rowWithCollision,
    rowWithExtinction,
    rowReaction,
    rowWithAbsorption,
    rowAbsorbAccel,
    rowAbsorbExAccel,
    rowAbsorbRadius,
  };
  static constexpr uint32_t kParticleRowCount = 58;
  static const PARAMETER_DESCRIPTOR_TABLE kParticleTable;

  // Physics flags.
  static constexpr uint32_t physicsCollision = 0x1;
  static constexpr uint32_t physicsExtinction = 0x2;
  static constexpr uint32_t physicsAbsorption = 0x4;
  // Particle flags.
  static constexpr uint32_t particleUseDuration = 0x1;
  static constexpr uint32_t particleRotation2D = 0x2;
  static constexpr uint32_t particleRotation3D = 0x4;
  static constexpr uint32_t particleUseFaceDir = 0x8;
  static constexpr uint32_t particleLocalSpace = 0x10;
  static constexpr uint32_t particleMoveAspect = 0x20;
  // The longest trail, in history positions.
  static constexpr uint32_t kHistoryLength = 4;

  struct EmissionParameters {
    S3DFloatVector direction{0.0f, -1.0f, 0.0f};
    S3DFloatVector baseVelocity{0.0f, 0.0f, 0.0f};
    float minAngle = 0.0f;
    float angleRange = 30.0f;
    float perSecond = 100.0f;
    float speed = 10.0f;
    float speedSpread = 0.5f;
    float areaSize = 1.0f;
    uint32_t shape = 0;  // 0 sphere, 1 disc
  };
  struct PhysicsParameters {
    uint32_t flags = 0;
    S3DFloatVector acceleration{0.0f, 9.8f, 0.0f};
    S3DFloatVector stream{0.0f, 0.0f, 0.0f};
    float attenuation = 0.99f;
    float reaction = 0.5f;
    float absorbAccel = 0.1f;
    float absorbExAccel = 0.1f;
    float absorbRadius = 0.1f;
  };
  struct ParticleParameters {
    uint32_t flags = 0;
    float lifeDuration = 1.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.5f;
    float zoom = 1.0f;
    float zoomSpread = 0.0f;
    float scaleEnd = 1.0f;
    float animationSpeed = 1.0f;
    float rotationSpeed = 0.0f;
    S3DFloatVector faceDir{0.0f, 0.0f, 1.0f};
    int32_t blurFrames = 0;
    float blurSupplement = 10.0f;
    float baseAspectSpeed = 1.0f;
  };
  struct Particle {
    S3DFloatVector position;
    S3DFloatVector velocity;
    S3DFloatVector rotation;
    S3DFloatVector spin;
    S3DFloatVector facing;
    ZGLColorEffect colour;
    float size;
    float age;
    float phase;
    float ageRate;
    uint32_t serial;
    uint32_t historyCount;
    S3DFloatVector history[kHistoryLength];
  };

  S3DParticleSerializer();
  ~S3DParticleSerializer() override;
  // The creation function of the "particle_emitter" tag.
  static VKLObject* CreateObject();

  // Appends count particles at position (scene space). Null direction,
  // base velocity and facing take the emitter's own (the facing (0, 0, 1)),
  // a null colour the item's colour effect. Emission stops at the pool's
  // cap.
  void EmitParticles(uint32_t count, const S3DVector& position, const float* direction, const float* base,
                     const float* facing, const ZGLColorEffect* colour, float sizeScale, float ageRate,
                     float speedScale, float speedOffset);
  // Emits the whole part of amount and, at random, one more; an amount
  // that is not a positive finite number emits nothing.
  void EmitForFrame(double amount);
  // The particles' step of elapsedMs, then the emission of the frame and
  // the controllers' update.
  void UpdateParticles(S3DScene* scene, uint32_t elapsedMs);
  // Hands the live particles to the render target.
  void DrawParticles(S3DScene* scene);

  void Update(S3DScene* scene, uint32_t elapsedMs) override { UpdateParticles(scene, elapsedMs); }
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;
  // The base's fan-out, then in the pre-render pass the hand-over.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- access for the items that feed the emitter and for tests
  SSystem::SCriticalSection& GetLock() { return m_lock; }
  // One unsigned draw in [0, 1) from the generator (under the lock).
  float DrawUnsigned();
  // The generator's seed; replays start from a set one.
  uint32_t GetSeed() const { return m_random.m_nState; }
  void SetSeed(uint32_t seed);
  void SetNextSerial(uint32_t serial);
  // The target as a render target, or null.
  RenderTarget* GetRenderTarget() const;
  // A copy of the pool, taken under the lock.
  SSystem::SArray<Particle> CopyParticles();
  uint32_t GetParticleCount();
  const EmissionParameters& GetEmission() const { return m_emission; }
  const PhysicsParameters& GetPhysics() const { return m_physics; }
  const ParticleParameters& GetParticleParameters() const { return m_particle; }

 private:
  struct DrawSetup;

  bool BindTarget();
  float DrawSigned();
  void StepParticles(float dt, float lifeLimit, float animationFactor, S3DScene* scene);
  // The collision rules; true when the particle vanishes.
  bool Collide(Particle& p, S3DScene* scene, const S3DSceneTransform* local);
  void GrowDrawArrays(uint32_t n, bool instanced, uint32_t trail, bool orientations, bool aspects);
  // The position, frame, colour and size of p at point w, position c; its
  // opacity byte.
  uint32_t DrawPoint(const Particle& p, const DrawSetup& setup, uint32_t w, uint32_t c);
  // The point with its orientation, instance record or trail.
  void DrawOne(const Particle& p, DrawSetup& setup, uint32_t& w, uint32_t& c);

  ZorvikCL::SCLRandomizer m_random;
  EmissionParameters m_emission;
  PhysicsParameters m_physics;
  ParticleParameters m_particle;
  // The directions and magnitudes the two vectors are kept from.
  S3DVector m_vAccelerationDirection{0.0, 1.0, 0.0};
  double m_fAccelerationVelocity = 9.8;
  S3DVector m_vStreamDirection{0.0, 0.0, 1.0};
  double m_fStreamVelocity = 0.0;
  SSystem::SString m_strTarget;
  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  uint32_t m_nNextSerial = 1;
  SSystem::SArray<Particle> m_arrayParticles;
  SSystem::SArray<S3DParticleVector> m_arrayPositions;
  SSystem::SArray<int32_t> m_arrayFrames;
  SSystem::SArray<ZGLColorEffect> m_arrayColours;
  SSystem::SArray<float> m_arraySizes;
  SSystem::SArray<S3DParticleVector> m_arrayOrientations;
  SSystem::SArray<float> m_arrayAspects;
  SSystem::SArray<InstanceEntry> m_arrayEntries;
  SSystem::SArray<S3DFloatMatrix> m_arrayMatrices;
  SSystem::SCriticalSection m_lock;
};

}  // namespace ZorvikGL
